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
#include <thread>

namespace {

constexpr int kMaxStrips = 7;
constexpr int kFrameWaitMs = 5;
constexpr int kFrameWaits = 170;

// The rest of the bottom text after the waves: a partly filled block takes
// the following lines; then whole blocks while the text goes on.
int FinishRhythmPage(PrintBlock& block, int endLine)
{
    if (block.steps > 0) {
        const int free = block.Free();
        int line = g_nX;
        if (g_nX < endLine - free)
            CART_LOG("wave end,bottom string not end\n");
        for (int k = 0; k < free; ++k, line += PRT_POINT) {
            if (g_nX + k < endLine)
                block.TakeStep(line);
            else
                ++block.steps;
        }
        g_nX += free * PRT_POINT;
        return block.Send();
    }
    while (g_nX < endLine - g_nPerSend) {
        for (int k = 0; k < g_nPerSend; ++k)
            block.TakeStep(g_nX + k * PRT_POINT);
        g_nX += g_nPerSend;
        if (block.Send() != 0)
            return 1;
    }
    if (g_nX < endLine) {
        const int wanted = endLine - g_nX;
        for (int k = 0; k < g_nPerSend; ++k) {
            if (k < wanted)
                block.TakeStep(g_nX + k * PRT_POINT);
            else
                ++block.steps;
        }
        g_nX += g_nPerSend;
        return block.Send();
    }
    return 0;
}

} // namespace

int PrintRhythm(PrintTask* task, int lines, uint8_t* bitmap)
{
    const int n = std::clamp(lines, 2, kMaxStrips);
    const int lead = std::clamp(task->rhythmLead, 0, kPrintLeads - 1);
    const int step = 800 / (2 * n);
    int16_t centres[kPrintLeads] = {};
    int16_t labels[kPrintLeads] = {};
    for (int k = 0; k < n; ++k) {
        centres[k] = static_cast<int16_t>((2 * k + 1) * step);
        labels[k] = static_cast<int16_t>(centres[k] - 32);
    }
    int gain = task->gain;
    if (g_Settings.printarrange == 0) {
        int16_t all[2 * kPrintLeads] = {};
        RecentAmplitudes(all);
        const int position = ChannelPagePosition(lead);
        int16_t strips[2 * kPrintLeads] = {};
        for (int k = 0; k < n; ++k) {
            strips[2 * k] = all[2 * position];
            strips[2 * k + 1] = all[2 * position + 1];
        }
        ArrangeRows(strips, n, 0, 2, kThermalDots, &gain, centres, labels);
    }
    PrintBlock block;
    if (PrintOneSignal(task->speed, gain, kThermalDots, block.bytes, bitmap, 1, centres, 0, n, 0, 0) != 0)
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
    if (g_Settings.demo == 1 && task->speed >= 2)
        top += " DEMO";
    int bottomWidth = DrawPrintText(bottom, 790, PRT_POINT);
    DrawPrintText(top, 0, PRT_POINT);
    for (int k = 0; k < n; ++k) {
        const long start = static_cast<long>(k) * task->nSubDots;
        char text[16];
        std::snprintf(text, sizeof text, "%02ld:%02ld", start / 60000, (start / 1000) % 60);
        outtextxy(text, g_nX, labels[k]);
    }
    CART_LOG("chBottom:%s\n", bottom.c_str());

    LeadMarkState marks[kMaxStrips];
    int slow = 0;
    int waits = 0;
    bool skipNext = false;
    const int older = (n - 1) * task->nSubDots;
    for (int t = 0;;) {
        if (printabort)
            return g_bForceStop ? 2 : 0;
        if (g_bForceStop)
            return 2;
        if (t >= task->nDots) {
            if (FinishRhythmPage(block, SIGNAL_LEN + g_dot * bottomWidth) != 0)
                return 1;
            return g_bForceStop ? 2 : 0;
        }
        if (t >= task->nBufDots) {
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
            std::lock_guard<std::mutex> lock(g_FrameLock);
            for (int k = 0; k < n && task->frames; ++k) {
                const int f = t - (n - 1 - k) * task->nSubDots;
                values[k] = task->frames[f].lead[lead];
                paces[k] = task->paceSwitch && task->pace ? task->pace[f] : 0;
                offs[k] = task->leadOff ? task->leadOff[f] : 0;
                overs[k] = task->overload ? task->overload[f] : 0;
                stepPace |= paces[k];
            }
        }
        const bool resampled = GetPrintLeadSample(values, t, task->paceSwitch ? &stepPace : nullptr) == 1;
        bool print = resampled || stepPace;
        if (skipNext) {
            print = false;
            skipNext = false;
        } else if (print && (task->speed == 0 || task->speed == 2)) {
            ++slow;
            if (slow % 5 == 0) {
                slow = 0;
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
            DrawRhythmColumns(values, n, gain, centres, lead, task->paceSwitch ? paces : nullptr);
            block.TakeStep(g_nX - PRT_POINT);
        }
        ++t;
        if (block.Full() && block.Send() != 0)
            return 1;
        if (g_nX >= kThermalLines - kBlockBytes * PRT_POINT) {
            g_nX = 0;
            resetdraw_split(0);
            bottomWidth = 0;
        }
    }
}
