/*
 * Prints six leads at a time as a running strip from records that arrive one by one, until the
 * recording ends, a stop is asked for or a step fails. Each record carries its settings along with
 * its samples; when these change, a new strip is set up with rows, labels and lead-in. Drawing
 * then goes on column by column into a PrintBlock that is sent when full. The flag ok tracks
 * failures, and the loop's exits all lead to the same cleanup.
 */
#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/printer/LeadStateMarks.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecentFrames.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kRows = 6;
constexpr int kShortReads = 81;
// Rows are 138 dots apart, and each name position is 32 less than its baseline (69 - 32 = 37).
constexpr int16_t kFixedBaselines[kRows] = {69, 207, 345, 483, 621, 759};
constexpr int16_t kFixedNames[kRows] = {37, 175, 313, 451, 589, 727};

struct ManualRecord {
    int first = 0;
    int32_t count = 0;
    uint16_t word = 0;
    int16_t values[kRows] = {};
    uint8_t pace = 0;
    uint16_t leadOff = 0;
    uint16_t overload = 0;
};

// Unpacks a 28-byte record with memcpy, which needs no alignment and keeps the host's byte order.
// The first lead is 6 when byte 0 is 6 or more, otherwise 0, so 3 gives 0 and 9 gives 6.
ManualRecord Parse(const uint8_t* bytes)
{
    ManualRecord r;
    r.first = bytes[0] == 3 ? 0 : bytes[0] == 9 ? 6 : (bytes[0] >= 6 ? 6 : 0);
    std::memcpy(&r.count, bytes + 4, 4);
    std::memcpy(&r.word, bytes + 8, 2);
    std::memcpy(r.values, bytes + 10, 12);
    r.pace = bytes[22];
    std::memcpy(&r.leadOff, bytes + 24, 2);
    std::memcpy(&r.overload, bytes + 26, 2);
    return r;
}

} // namespace

void PrintManualThread(PrintTask* task)
{
    task->printing = 1;
    PostPrinterState(kPrinterPrinting);
    bool ok = initdraw(GetMaxTopAndBottomLength(task, 0), kThermalDots, 1) != nullptr;
    int speed = task->speed;
    ok = ok && RunStartSequence(speed);
    task->buffering = 1;
    g_nX = 0;
    g_dot = setpenbyspeed(speed);
    if (ok && !OpenManualRecords()) {
        CART_LOG("\n open manual printfile error when printing!\n");
        PostPrinterState(kPrinterFileError);
        ok = false;
    }
    task->nBufDots = 0;
    PrintBlock block;
    int16_t baselines[kPrintLeads] = {};
    int16_t names[kPrintLeads] = {};
    LeadMarkState marks;
    ManualRecord previous;
    bool first = true;
    int gain = task->gain;
    int sampleCount = 0;
    int slow = 0;
    int shortReads = 0;
    int read = 0;
    bool ended = false;
    while (ok && !printabort && !g_bForceStop) {
        // nBufDots is the number of records ready to read. Having caught up ends the print once
        // buffering is off; until then the thread sleeps 1 ms and looks again.
        if (read >= task->nBufDots) {
            if (!task->buffering) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        uint8_t bytes[28];
        const int got = ReadManualRecord(read, bytes);
        if (got != 28) {
            std::printf("nRead = %d\n", got);
            // The same record is tried again, since read has not moved. A good read does not reset
            // the count, so the 81st short read of the whole job ends it.
            if (++shortReads >= kShortReads) {
                PostPrinterState(kPrinterNoAnswer);
                ok = false;
            }
            continue;
        }
        const ManualRecord r = Parse(bytes);
        ++read;
        if (first || r.word != previous.word || r.first != previous.first || r.count != previous.count) {
            std::printf("Setting changed!!!!!!!\n");
            // Forgetting marks and previous points makes the new strip mark its off leads again
            // and keeps its trace from joining the old one.
            marks = LeadMarkState();
            ClearPreviousPoints();
            // The word packs gain in bits 0 to 2, speed in 3 to 5 and filter in 6 to 8: 162 means
            // gain 2, speed 4, filter 2.
            const int newSpeed = (r.word >> 3) & 7;
            gain = r.word & 7;
            const int filter = (r.word >> 6) & 7;
            if (!first && newSpeed != speed) {
                if (ChangeSpeed(newSpeed, 0) != 0) {
                    CART_LOG("\n*******Change Speed Error*******\n");
                    ok = false;
                    break;
                }
                g_dot = setpenbyspeed(newSpeed);
                SetSpeedConstants(newSpeed);
            }
            speed = newSpeed;
            // Steps gathered so far belong to the old strip and must go out before the bitmap is
            // reset.
            if (block.steps > 0 && block.Send() != 0) {
                ok = false;
                break;
            }
            resetdraw_split(g_nX);
            g_nX = 0;
            int16_t amplitudes[2 * kPrintLeads] = {};
            RecentAmplitudes(amplitudes);
            if (g_Settings.printarrange == 0) {
                ArrangeRows(amplitudes, kRows, r.first, 2, kThermalDots - 2, &gain, baselines, names);
            } else {
                for (int k = 0; k < kRows; ++k) {
                    baselines[r.first + k] = kFixedBaselines[k];
                    names[r.first + k] = kFixedNames[k];
                }
            }
            CART_LOG("prestartlead:%d\n", r.first);
            // The lead-in's pulses (none at 200 mm/mV), then the texts
            // where the trace starts and the names in the lead-in or over
            // the trace, before the lead-in goes out.
            const int leadIn = g_Settings.manual200 ? 0 : SIGNAL_LEN;
            if (g_Settings.manual200) {
                gain = 7;
            } else if (PrintOneSignal(speed, gain, kThermalDots, block.bytes, nullptr, 0, baselines, r.first, kRows, 0,
                                      0) != 0) {
                ok = false;
                break;
            }
            std::string top;
            std::string bottom;
            std::string filterText;
            PrintLabel(&top, &bottom, &filterText, gain, speed, kLabelManual, 0, filter);
            DrawPrintText(bottom, 790, PRT_POINT, leadIn);
            DrawPrintText(top, 0, PRT_POINT, leadIn);
            // The strip's frames come as it prints: its rows are taken to
            // stay within the recent frames' amplitudes.
            Surroundings around;
            // All six traces are listed before a label is placed, so each placement is given every
            // row. Highs and lows alternate in amplitudes: channel 7 has entries 14 and 15.
            for (int k = 0; k < kRows; ++k) {
                TraceAhead trace;
                trace.firstLine = g_nX + leadIn;
                trace.linesPerFrame = TraceLinesPerFrame(speed);
                trace.endFrame = INT_MAX;
                trace.bandHigh = amplitudes[2 * (r.first + k)];
                trace.bandLow = amplitudes[2 * (r.first + k) + 1];
                trace.position = r.first + k;
                trace.baseline = baselines[r.first + k];
                trace.gain = gain;
                around.traces.push_back(trace);
            }
            for (int k = 0; k < kRows; ++k)
                PlaceRowLabel(PrintLeadName(r.first + k, task->additionalLeads), baselines[r.first + k],
                              k > 0 ? baselines[r.first + k - 1] : 0, k + 1 < kRows ? baselines[r.first + k + 1] : 0,
                              g_nX, g_nX + leadIn, around);
            if (leadIn > 0 && SendLeadIn() != 0) {
                ok = false;
                break;
            }
            sampleCount = 0;
            slow = 0;
            previous = r;
            first = false;
        }
        // The six values go to their own channels and the rest stays 0, because the baselines are
        // indexed by channel too.
        int16_t frame[kPrintLeads] = {};
        std::memcpy(frame + r.first, r.values, sizeof r.values);
        uint8_t pace = r.pace;
        if (!GetPrintLeadSample(frame, sampleCount++, &pace))
            continue;
        // At speeds 0 and 2 every fifth sample is dropped, so 1000 become 800. A fifth sample with
        // pace 1 is kept, and the next drop is then due five samples later.
        if ((speed == 0 || speed == 2) && ++slow % 5 == 0 && pace != 1) {
            slow = 0;
            continue;
        }
        if (g_BkSettings.markoverlost)
            MarkLeadStates(r.leadOff, r.overload, r.first, kRows, names, &marks);
        DrawLeadColumns(frame, r.first, kRows, gain, baselines, pace);
        block.TakeStep(g_nX - PRT_POINT);
        if (g_nX >= kThermalLines - kBlockBytes * PRT_POINT) {
            resetdraw_split(g_nX);
            g_nX = 0;
        }
        if (block.Full() && block.Send() != 0)
            ok = false;
    }
    // After a failure neither the feed nor the ready state is sent.
    if (ok || ended) {
        if (PrintKong(block.bytes, 4, speed))
            PostPrinterState(kPrinterReady);
    }
    // Failed and stopped prints come through here too. printerfree and printing change after the
    // records and the bitmap are closed, so the next job does not find them in use.
    ResetPulseCounter();
    SetSpeedConstants(4);
    CloseManualRecords();
    closedraw();
    StartNoPaperThread();
    g_bPrintEnd = 1;
    task->buffering = 0;
    printerfree = 1;
    task->printing = 0;
}
