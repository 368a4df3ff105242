/*
 * Prints one lead as two to seven lines that follow one another in time, either while frames still
 * arrive or from a stored case. Both entry points go through RhythmPage: it fixes the frames per
 * line, draws pulses and labels, sends the lead-in and then steps through the newest line's time,
 * drawing all rows together at each printed step. The steps collect in a PrintBlock that is sent
 * when full, while the shared bitmap position g_nX starts over near the bitmap's end.
 */
#include "cart/printer/ThermalLayouts.h"

#include "cart/base/CartLog.h"
#include "cart/base/UiTextTable.h"
#include "cart/base/Settings.h"
#include "cart/printer/LeadStateMarks.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/RecentFrames.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxStrips = 7;

// Speed texts of a stored case's bottom label.
std::string ReviewSpeedText(int speedIndex)
{
    static const char* const kTexts[] = {"5mm/s  ",  "6.25mm/s  ", "10mm/s  ", "12.5mm/s  ",
                                         "25mm/s  ", "50mm/s  ",   "100mm/s  "};
    // An index outside 0 to 6 prints as 25mm/s. The trailing blanks part the speed from the word
    // REVIEW put behind it.
    return speedIndex >= 0 && speedIndex <= 6 ? kTexts[speedIndex] : "25mm/s  ";
}

// The paper after a stored case's rhythm page at the two slowest speeds:
// the following bitmap lines, block by block.
int FeedRhythmTail(PrintBlock& block, int speedIndex)
{
    if ((speedIndex != 0 && speedIndex != 1) || g_Settings.printrlength > 2)
        return 0;
    // This makes 128 blocks for a printlength of 2 or more, otherwise 192. A failed send ends the
    // feed but not the page, as each path returns 0.
    const int blocks = 16 * (g_Settings.printlength >= 2 ? 8 : 12);
    for (int b = 0; b < blocks && !g_bForceStop; ++b) {
        block.Clear();
        for (int k = 0; k < g_nPerSend; ++k) {
            block.TakeStep(g_nX);
            g_nX += PRT_POINT;
            // The position starts over a few steps before the last bitmap line, so that the next
            // step does not read past it.
            if (g_nX > BitmapLines() - 1 - 5 * PRT_POINT) {
                resetdraw_split(g_nX);
                g_nX = 0;
            }
        }
        if (block.Send() != 0) {
            CART_LOG("OK_PRINT_NEXT error\n");
            return 0;
        }
    }
    return 0;
}

// The rhythm page of a live recording (frames arrive while it prints) or,
// with review, of a stored case loaded whole into the task.
int RhythmPage(PrintTask* task, int lines, uint8_t* bitmap, bool review)
{
    const int n = std::clamp(lines, 2, kMaxStrips);
    const int lead = std::clamp(task->rhythmLead, 0, kPrintLeads - 1);
    // The lines follow one another in time; a recording shorter than the
    // page shortens every line alike, so that no line runs past its end.
    const int available = review ? task->nBufDots.load() : task->nDots;
    // 7000 frames on three lines give 7000 / 3 = 2333 for each, unless nSubDots is smaller.
    const int lineFrames = std::max(0, std::min(task->nSubDots, available / n));
    int16_t centres[kPrintLeads] = {};
    int16_t labels[kPrintLeads] = {};
    for (int k = 0; k < n; ++k) {
        centres[k] = static_cast<int16_t>(TraceRowCentre(k, n));
        labels[k] = static_cast<int16_t>(centres[k] - 32);
    }
    // Each line's time in the lead-in after the pulses.
    std::vector<std::string> times;
    for (int k = 0; k < n; ++k) {
        const long start = static_cast<long>(k) * lineFrames;
        char text[16];
        // 1000 frames make a second: a line that starts at frame 65000 is marked 01:05.
        std::snprintf(text, sizeof text, "%02ld:%02ld", start / 60000, (start / 1000) % 60);
        times.push_back(text);
    }
    const int leadIn = LabelLeadInLines(task->speed, n, times);
    const int older = (n - 1) * lineFrames;
    const int end = older + lineFrames;
    // A live page waits for its older lines before its lead-in, and for the
    // newest line's frames under its time: the paper then runs from the
    // pulses to the last wave without standing still (a pause would print
    // as a gap), and the times stand clear of the traces.
    if (!review) {
        const int waited = WaitForPrintFrames(task, older + LabelLeadFrames({"00:00"}, task->speed));
        if (waited != 0 || printabort)
            return waited;
    }
    // A copy, since ArrangeRows gets a pointer to it and can change it; pulses, labels and columns
    // must all use the gain and centres as arranged.
    int gain = task->gain;
    const int position = ChannelPagePosition(lead);
    int16_t all[2 * kPrintLeads] = {};
    if (review) {
        std::lock_guard<std::mutex> lock(g_FrameLock);
        FillAmplitudes(task->frames, std::min(task->nBufDots.load(), 3001), all);
    } else {
        RecentAmplitudes(all);
    }
    if (g_Settings.printarrange == 0) {
        int16_t strips[2 * kPrintLeads] = {};
        for (int k = 0; k < n; ++k) {
            strips[2 * k] = all[2 * position];
            strips[2 * k + 1] = all[2 * position + 1];
        }
        ArrangeRows(strips, n, 0, kTraceArea.top, kTraceArea.bottom, &gain, centres, labels);
    }
    PrintBlock block;
    if (PrintOneSignal(task->speed, gain, kTraceArea.bottom, block.bytes, bitmap, 0, centres, 0, n, 0, 0,
                       kTraceArea.top) != 0)
        return 1;
    if (g_bForceStop)
        return 2;

    std::string top;
    std::string bottom;
    std::string filter;
    PrintLabel(&top, &bottom, &filter, gain, task->speed, kLabelAuto, 0, task->filterCode);
    const char* rhythmWord = UiText(TextGroup::PrintedReport, "RHYTHM");
    top = std::string(*rhythmWord ? rhythmWord : "RHYTHM") + " " +
          PrintLeadName(ChannelPagePosition(lead), task->additionalLeads) + " " + GainText(gain);
    if (review) {
        const std::string gainText = GainText(gain);
        top = "RHYTHM  " + std::string(PrintLeadName(ChannelPagePosition(lead), task->additionalLeads)) +
              (gainText.empty() ? "" : "  " + gainText);
        CART_LOG("chTop:%s\n", top.c_str());
        std::string unused;
        // Names the filter code stored with the case, or code 10 where that is 0. Only filter is
        // kept from this call, as bottom is replaced right after.
        PrintLabel(&unused, &bottom, &filter, gain, task->speed, kLabelAuto,
                   task->storedFilterCode != 0 ? task->storedFilterCode : 10, 0);
        bottom = ReviewSpeedText(task->speed) + "REVIEW " + filter;
    } else if (g_Settings.demo == 1 && task->speed >= 2) {
        top += " DEMO";
    }
    const int bottomWidth = DrawPrintText(bottom, 790, PRT_POINT, leadIn);
    const int topWidth = DrawPrintText(top, 0, PRT_POINT, leadIn);
    // Lines of the texts still ahead of the print position: the paper runs
    // on under them to their ends.
    int ahead = leadIn + g_dot * (std::max(bottomWidth, topWidth) + 2);
    // The traces of all rows are gathered before the first label is placed, because each label is
    // placed with all of them in view.
    Surroundings around;
    for (int k = 0; k < n; ++k)
        around.traces.push_back(TaskTraceAhead(*task, g_nX + leadIn, k * lineFrames, (k + 1) * lineFrames, all,
                                               position, centres[k], gain));
    for (int k = 0; k < n; ++k)
        PlaceRowLabel(times[static_cast<size_t>(k)], centres[k], k > 0 ? centres[k - 1] : 0,
                      k + 1 < n ? centres[k + 1] : 0, g_nX, g_nX + leadIn, around);
    CART_LOG("chBottom:%s\n", bottom.c_str());
    if (SendLeadIn(leadIn) != 0)
        return 1;
    ahead -= leadIn;

    LeadMarkState marks[kMaxStrips];
    int slow = 0;
    int waits = 0;
    bool skipNext = false;
    // A stored case starts right at the newest line; a live page first counts up through the older
    // frames without drawing.
    for (int t = review ? older : 0;;) {
        if (printabort)
            return g_bForceStop ? 2 : 0;
        if (g_bForceStop)
            return 2;
        if (t >= end) {
            if (SendLabelTail(block, ahead) != 0)
                return 1;
            if (review && FeedRhythmTail(block, task->speed) != 0)
                return 1;
            return g_bForceStop ? 2 : 0;
        }
        // waits measures a single standstill, as it goes back to 0 with each frame that has
        // arrived. The end is tested before this, so the page does not wait for a frame past its
        // last.
        if (!review && t >= task->nBufDots) {
            if (++waits > kFrameWaits) {
                PostPrinterState(kPrinterNoAnswer);
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameWaitMs));
            continue;
        }
        waits = 0;
        if (t < older) {
            ++t;
            continue;
        }
        int16_t values[kPrintLeads] = {};
        uint8_t paces[kPrintLeads] = {};
        uint16_t offs[kPrintLeads] = {};
        uint16_t overs[kPrintLeads] = {};
        uint8_t stepPace = 0;
        {
            // The values are copied out under the lock, which is free again before drawing and
            // sending, so a slow recorder does not hold it.
            std::lock_guard<std::mutex> lock(g_FrameLock);
            for (int k = 0; k < n && task->frames; ++k) {
                // Rows share one step but lie lineFrames apart in time: with three rows of 2000
                // frames, t = 4500 reads frames 500, 2500 and 4500.
                const int f = t - (n - 1 - k) * lineFrames;
                if (f >= task->nBufDots)
                    continue;
                values[k] = task->frames[f].lead[lead];
                paces[k] = task->paceSwitch && task->pace ? task->pace[f] : 0;
                offs[k] = task->leadOff ? task->leadOff[f] : 0;
                overs[k] = task->overload ? task->overload[f] : 0;
                stepPace |= paces[k];
            }
        }
        const bool resampled = GetPrintLeadSample(values, t, task->paceSwitch ? &stepPace : nullptr) == 1;
        // A frame with a pace mark gets a column even when the resampler gives none, or the mark
        // would be lost.
        bool print = resampled || stepPace;
        if (review) {
            // Speeds 0 and 2 drop each fifth column. Four of five is the ratio of 5 to 6.25 and of
            // 10 to 12.5 mm/s, the neighbouring speeds in ReviewSpeedText. A column with a pace
            // mark stays.
            if (print && (task->speed == 0 || task->speed == 2) && ++slow % 5 == 0) {
                slow = 0;
                print = stepPace != 0;
            }
        } else if (skipNext) {
            print = false;
            skipNext = false;
        } else if (print && (task->speed == 0 || task->speed == 2)) {
            ++slow;
            if (slow % 5 == 0) {
                slow = 0;
                // A pace mark on the fifth column is printed on a live page too, but the next
                // frame is passed over in its place.
                if (stepPace)
                    skipNext = true;
                else
                    print = false;
            }
        }
        if (print) {
            if (g_BkSettings.markoverlost == 1)
                for (int k = 0; k < n; ++k)
                    MarkOneLead(offs[k], overs[k], lead, centres[k], &marks[k], true);
            DrawRhythmColumns(values, n, gain, centres, lead, task->paceSwitch ? paces : nullptr, &kTraceArea);
            // The block takes the PRT_POINT lines just behind g_nX, where the columns of this step
            // were drawn.
            block.TakeStep(g_nX - PRT_POINT);
            ahead -= PRT_POINT;
        }
        ++t;
        if (block.Full() && block.Send() != 0)
            return 1;
        // What is still to go (the texts' rest) moves to the bitmap's start.
        if (g_nX >= BitmapLines() - kBlockBytes * PRT_POINT) {
            resetdraw_split(g_nX);
            g_nX = 0;
        }
    }
}

} // namespace

int PrintRhythm(PrintTask* task, int lines, uint8_t* bitmap)
{
    return RhythmPage(task, lines, bitmap, false);
}

int PrintFileRhythm(PrintTask* task, uint8_t* bitmap)
{
    // Styles 9 to 14 stand for 7 down to 2 lines: style 12 gives 16 - 12 = 4. The clamp keeps
    // other styles within what RhythmPage can hold.
    const int lines = 16 - std::clamp(task->nStyle, 9, 14);
    CART_LOG("rhythm page: %d lines of %d samples\n", lines, task->nSubDots);
    return RhythmPage(task, lines, bitmap, true);
}
