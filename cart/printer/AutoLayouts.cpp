#include "cart/printer/ThermalLayouts.h"

#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/printer/ColumnLabels.h"
#include "cart/printer/LabelPlacement.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/LeadStateMarks.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecentFrames.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Text columns (two characters' cells, 4 mm) between two labels of one band.
constexpr int kLabelGapColumns = 32;

// Bitmap lines within one block of the end are carried to line 0.
// Results: the lines they moved back (0: none).
int CheckBitmapEnd(int* bottomWidth)
{
    if (g_nX < BitmapLines() - kBlockBytes * PRT_POINT)
        return 0;
    const int moved = g_nX;
    resetdraw_split(g_nX);
    g_nX = 0;
    if (bottomWidth)
        *bottomWidth = 0;
    return moved;
}

struct Sample {
    PrintFrame frame {};
    uint8_t pace = 0;
    uint16_t leadOff = 0;
    uint16_t overload = 0;
};

Sample ReadSample(const PrintTask* task, int index)
{
    Sample s;
    std::lock_guard<std::mutex> lock(g_FrameLock);
    if (!task->frames || index < 0 || index >= task->nBufDots)
        return s;
    s.frame = task->frames[index];
    if (task->paceSwitch && task->pace)
        s.pace = task->pace[index];
    if (task->leadOff)
        s.leadOff = task->leadOff[index];
    if (task->overload)
        s.overload = task->overload[index];
    return s;
}

// Sends a partly filled block, its free steps taken from the bitmap lines
// that follow (they carry the rest of a label) while they are wanted.
int FinishPageBlock(PrintBlock& block, int endLine)
{
    const int free = block.Free();
    if (block.steps == 0 || free <= 0)
        return 0;
    int line = g_nX;
    if (g_nX < endLine - free) {
        CART_LOG("wave end, bottom string not end\n");
        for (int k = 0; k < free; ++k, line += PRT_POINT)
            block.TakeStep(line);
    } else if (g_nX < endLine) {
        const int wanted = endLine - g_nX;
        for (int k = 0; k < free; ++k, line += PRT_POINT) {
            if (k < wanted)
                block.TakeStep(line);
            else
                ++block.steps;
        }
    }
    g_nX += free * PRT_POINT;
    return block.Send();
}

// Ends a column before the next one's lead-in: a partly filled block goes
// out with its free steps carrying a label on while one runs over them
// (the lines skipped between columns would cut it); otherwise blank, and 5
// lines skipped.
int EndColumn(PrintBlock& block, int* textAhead)
{
    if (*textAhead > 0) {
        const int from = g_nX;
        if (FinishPageBlock(block, g_nX + *textAhead) != 0)
            return 1;
        *textAhead -= g_nX - from;
        return 0;
    }
    if (block.steps > 0 && block.Send() != 0)
        return 1;
    g_nX += 5;
    *textAhead -= 5;
    return 0;
}

void FillCentres(int rows, int slots, int nameOffset, int16_t* centres, int16_t* names)
{
    for (int lead = 0; lead < kPrintLeads; ++lead) {
        centres[lead] = static_cast<int16_t>(TraceRowCentre(lead % rows, slots));
        names[lead] = static_cast<int16_t>(centres[lead] - nameOffset);
    }
}

// The names of the page's 12 positions.
std::vector<std::string> PageLeadNames(bool additionalLeads)
{
    std::vector<std::string> texts;
    for (int p = 0; p < kPrintLeads; ++p)
        texts.push_back(PrintLeadName(p, additionalLeads));
    return texts;
}

// The traces of a group's rows from line traceStart on: frames of the
// group (those not recorded yet within the rows' amplitudes).
void AddGroupTraces(const PrintTask* task, const LeadGroup& group, const int16_t* centres, int gain,
                    const int16_t* amplitudes, int traceStart, Surroundings* around)
{
    for (int p = group.firstLead; p < group.firstLead + group.rows && p < kPrintLeads; ++p)
        around->traces.push_back(TaskTraceAhead(*task, traceStart, group.firstFrame, group.firstFrame + group.frames,
                                                amplitudes, p, centres[p], gain));
}

// Each row's name where no trace or pulse is (PlaceRowLabel), the last
// row's room ending halfway to below (the strip's baseline; 0 for none).
// Results: their ink.
std::vector<LabelBox> PlaceLeadNames(int first, int rows, const int16_t* baselines, int below, bool additional,
                                     int leadIn, int traceStart, const Surroundings& around)
{
    std::vector<LabelBox> placed;
    for (int i = first; i < first + rows && i < kPrintLeads; ++i)
        placed.push_back(PlaceRowLabel(PrintLeadName(i, additional), baselines[i], i > first ? baselines[i - 1] : 0,
                                       i + 1 < first + rows ? baselines[i + 1] : below, leadIn, traceStart, around));
    return placed;
}

// The strip's band at the print position while it runs under a gap's
// names: a millimetre below every name whose ink (and a quarter of a
// millimetre along the paper around it) the next sample's stroke would
// reach.
RowBand StripBandUnder(const std::vector<LabelBox>& names)
{
    RowBand band = kTraceArea;
    const int reach = 2 * g_dot + 4 + PRT_POINT;
    for (const LabelBox& box : names)
        if (box.x1 >= box.x0 && g_nX + PRT_POINT + reach >= box.x0 && g_nX - reach <= box.x1)
            band.top = std::max(band.top, box.y1 + 9);
    return band;
}

// Lines the strip prints over a gap from frame t on, slow the slow-speed
// count there (a pace flag, which keeps a sample, is not foreseen).
int GapLines(int t, int slow, int speedIndex, int gapFrames)
{
    int lines = 0;
    for (int u = t; u < t + gapFrames; ++u) {
        if (u == 0 || u % 5 == 2)
            continue;
        if ((speedIndex == 0 || speedIndex == 2) && ++slow % 5 == 0) {
            slow = 0;
            continue;
        }
        lines += PRT_POINT;
    }
    return lines;
}

bool SlowSpeedDrop(int speedIndex, int* count, bool paced)
{
    if (speedIndex != 0 && speedIndex != 2)
        return false;
    ++*count;
    if (*count % 5 == 0 && !paced) {
        *count = 0;
        return true;
    }
    return false;
}

int RhythmPairOf(const int16_t* amplitudes, int lead, int16_t* pair)
{
    const int position = ChannelPagePosition(lead);
    pair[0] = amplitudes[2 * position];
    pair[1] = amplitudes[2 * position + 1];
    return position;
}

// A stored case's first top text: "AUTO" and the gain (two blanks before a
// whole-number gain on the pages without rhythm strip); the gain alone at
// the slowest speeds on short strips.
std::string ReviewAutoText(int gainIndex, int speedIndex, bool twoBlanks)
{
    const std::string gain = GainText(gainIndex);
    if (gain.empty() || ((speedIndex == 0 || speedIndex == 1) && g_Settings.printlength <= 3))
        return gain;
    const bool whole = gainIndex >= 1 && gainIndex <= 4;
    return std::string(whole && twoBlanks ? "AUTO  " : "AUTO ") + gain;
}

// The bottom label of a stored case (speed, "REVIEW", filters).
std::string ReviewBottomText(const PrintTask* task, int gainIndex)
{
    std::string unused;
    std::string bottom;
    std::string filter;
    PrintLabel(&unused, &bottom, &filter, gainIndex, task->speed, kLabelAuto,
               task->storedFilterCode != 0 ? task->storedFilterCode : 10, 0);
    return bottom;
}

// Amplitudes of the first frames of a stored case's record file, whatever
// the print's start.
void LeadingAmplitudes(const PrintTask* task, int count, int16_t* amplitudes)
{
    const std::string path = PrintCaseDirectory() + task->szID + (task->additionalLeads ? ".recg" : ".ecg");
    std::vector<PrintFrame> frames(static_cast<size_t>(std::max(count, 0)));
    int got = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        got = static_cast<int>(std::fread(frames.data(), sizeof(PrintFrame), frames.size(), file));
        std::fclose(file);
    }
    FillAmplitudes(frames.data(), got, amplitudes);
}

} // namespace

int SendLabelTail(PrintBlock& block, int ahead)
{
    if (block.steps > 0) {
        const int from = g_nX;
        if (FinishPageBlock(block, g_nX + std::max(ahead, 0)) != 0)
            return 1;
        ahead -= g_nX - from;
    }
    while (ahead > 0) {
        // What is still to go moves to the bitmap's start with the label.
        if (g_nX >= BitmapLines() - kBlockBytes * PRT_POINT) {
            resetdraw_split(g_nX);
            g_nX = 0;
        }
        for (int k = 0; k < g_nPerSend; ++k) {
            if (k * PRT_POINT < ahead)
                block.TakeStep(g_nX + k * PRT_POINT);
            else
                ++block.steps;
        }
        g_nX += g_nPerSend * PRT_POINT;
        ahead -= g_nPerSend * PRT_POINT;
        if (block.Send() != 0)
            return 1;
    }
    return 0;
}

int PageBitmapLines(const PrintTask* task, bool stored)
{
    auto columns = [](const std::string& text) {
        int width = 0;
        int height = 0;
        std::free(GetPrintTextBitmap(text.c_str(), &width, &height));
        return width;
    };
    const int speed = std::clamp(task->speed, 0, kPrintSpeeds - 1);
    std::string top;
    std::string bottom;
    std::string filter;
    PrintLabel(&top, &bottom, &filter, task->gain, speed, kLabelAuto, 0, task->filterCode);
    if (stored)
        bottom = ReviewBottomText(task, task->gain);
    // The longest lead name, with the gain: the strip's label; the rhythm
    // page's top text.
    const std::string gain = GainText(task->gain);
    const int topBand = std::max(columns(top), columns("RHYTHM  -aVR  " + gain + " DEMO"));
    const int bottomBand = columns("-aVR " + gain) + kLabelGapColumns + columns(bottom);
    // The widest lead-in: the names or the rhythm lines' times after the
    // pulses.
    std::vector<std::string> rowLabels = PageLeadNames(false);
    for (const char* name : {"-aVR", "V3R", "00:00"})
        rowLabels.push_back(name);
    const int leadIn = LabelLeadInLines(speed, 6, rowLabels);
    const int lines = leadIn + SpeedPenOf(speed).colstep * (std::max(topBand, bottomBand) + 2) + kBlockLines;
    return std::max(GetMaxTopAndBottomLength(task, stored ? 1 : 0), lines);
}

int StripLimit()
{
    static constexpr int kLimits[] = {3000, 4000, 5000, 6000, 8000, 10000, 15000, 20000, 25000};
    return kLimits[std::clamp(g_Settings.printlength, 0, 8)];
}

int RhythmStripLimit()
{
    static constexpr int kLimits[] = {10000, 15000, 20000, 25000, 30000};
    return kLimits[std::clamp(g_Settings.printrlength, 0, 4)];
}

int DrawPrintText(const std::string& text, int y, int endMargin, int ahead)
{
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap(text.c_str(), &width, &height);
    if (!image)
        return 0;
    // The label's box starts ahead of g_nX, its ink up to a margin later;
    // what is not sent yet moves to the bitmap's start with it.
    if (g_nX + ahead + g_dot * (width + 2) >= BitmapLines() - endMargin) {
        resetdraw_split(g_nX);
        g_nX = 0;
    }
    PlaceLabel(image, g_nX + ahead, y, width, height, text);
    return width;
}

LabelBox PlaceRowLabel(const std::string& text, int baseline, int above, int below, int leadIn, int traceStart,
                       const Surroundings& around)
{
    LabelRoom room;
    room.fromLine = leadIn;
    room.preferredLine = std::max(leadIn, traceStart - LabelBoxLines(text));
    room.toLine = traceStart + SIGNAL_LEN;
    // Just clear of the trace at rest on the baseline; never into the top
    // text's band (a later gain text comes there after the names).
    room.preferredDot = baseline - 6;
    room.highestDot = std::max(kTopTextClearDot, above > 0 ? (above + baseline) / 2 : 0);
    room.lowestDot = below > 0 ? (baseline + below) / 2 : kThermalDots - 1;
    return PlaceLabelClear(text, room, around);
}

int WaitForPrintFrames(PrintTask* task, int frames)
{
    int waits = 0;
    for (int seen = task->nBufDots; task->nBufDots < std::min(frames, task->nDots);) {
        if (g_bForceStop)
            return 2;
        if (printabort)
            return 0;
        if (task->nBufDots != seen) {
            seen = task->nBufDots;
            waits = 0;
        } else if (++waits > kFrameWaits) {
            PostPrinterState(kPrinterNoAnswer);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameWaitMs));
    }
    return 0;
}

int LabelLeadFrames(const std::vector<std::string>& texts, int speedIndex)
{
    int longest = 0;
    for (const std::string& text : texts)
        longest = std::max(longest, LabelBoxLines(text));
    // The trace under a label in the lead-in's place or slid along after it.
    return static_cast<int>((2 * SIGNAL_LEN + longest) / TraceLinesPerFrame(speedIndex)) + 10;
}

namespace {

// The column layouts of a live recording or, with review, of a stored case
// loaded into the task.
int AutoPage(PrintTask* task, int cols, uint8_t* bitmap, bool review)
{
    if (cols <= 0 || kPrintLeads % cols != 0)
        cols = 2;
    const int rows = kPrintLeads / cols;
    int16_t centres[kPrintLeads];
    int16_t names[kPrintLeads];
    FillCentres(rows, rows, 32, centres, names);
    const int sync = g_Settings.printsyncmode == 1 ? 1 : 0;
    const int limit = review ? std::max(task->nSubDots, 1) : StripLimit();
    // What the page may read: a stored case's loaded span, a live
    // recording's planned length.
    const int available = review ? task->nBufDots.load() : task->nDots;
    LeadGroupPlan plan = PlanLeadGroups(cols, false, sync, limit, available);
    CART_LOG("PrintAuto %dX%d\n", rows, cols);
    CART_LOG("ptask->nDots:%d ptask->nSubDots:%d\n", task->nDots, task->nSubDots);
    if (review && plan.groupFrames <= 0) {
        CART_LOG("no frames to print\n");
        PostPrinterState(kPrinterFileError);
        return 1;
    }
    // Every column's lead-in holds its names after the pulses.
    const int leadIn = LabelLeadInLines(task->speed, rows, PageLeadNames(task->additionalLeads != 0));

    if (!review) {
        // The frames under the first names are there when they are placed.
        std::vector<std::string> texts;
        for (int p = 0; p < rows; ++p)
            texts.push_back(PrintLeadName(p, task->additionalLeads));
        const int waited = WaitForPrintFrames(task, plan.groups[0].firstFrame + LabelLeadFrames(texts, task->speed));
        if (waited != 0)
            return waited;
    }
    int gain = task->gain;
    int16_t amplitudes[2 * kPrintLeads] = {};
    if (review) {
        std::lock_guard<std::mutex> lock(g_FrameLock);
        FillAmplitudes(task->frames, task->nBufDots, amplitudes);
    } else {
        RecentAmplitudes(amplitudes);
    }
    if (g_Settings.printarrange == 0)
        ArrangeRows(amplitudes, rows, 0, kTraceArea.top, kTraceArea.bottom, &gain, centres, names);
    PrintBlock block;
    if (PrintOneSignal(task->speed, gain, kTraceArea.bottom, block.bytes, bitmap, 0, centres, 0, rows, 0, 0,
                       kTraceArea.top) != 0)
        return 1;
    if (g_bForceStop)
        return 2;
    std::string top;
    std::string bottom;
    std::string filter;
    PrintLabel(&top, &bottom, &filter, gain, task->speed, kLabelAuto, 0, task->filterCode);
    if (review) {
        top = ReviewAutoText(gain, task->speed, true);
        bottom = ReviewBottomText(task, gain);
    }
    top =
        FitColumnLabel(top, gain, FramePaperLines(plan.groupFrames, task->speed) + (cols > 1 ? 5 + leadIn : 0), g_dot);
    // The texts where the trace starts, the names in the lead-in, before
    // it goes out.
    int bottomWidth = DrawPrintText(bottom, 790, PRT_POINT, leadIn);
    // Lines of the texts still ahead of the print position: the paper runs
    // on under them to their ends.
    int textAhead = leadIn + g_dot * (bottomWidth + 2);
    if (!top.empty())
        textAhead = std::max(textAhead, leadIn + g_dot * (DrawPrintText(top, 0, PRT_POINT, leadIn) + 2));
    {
        Surroundings around;
        AddGroupTraces(task, plan.groups[0], centres, gain, amplitudes, g_nX + leadIn, &around);
        PlaceLeadNames(0, rows, centres, 0, task->additionalLeads, g_nX, g_nX + leadIn, around);
    }
    if (SendLeadIn(leadIn) != 0)
        return 1;
    textAhead -= leadIn;

    int slow = 0;
    LeadMarkState marks;
    // A live column 0 never waits for the sampling thread: when the print
    // catches up with the recording the column ends there, and the page's
    // groups take its length.
    int columnLength = 0;
    for (int i = 0; i < plan.groups[0].frames; ++i) {
        if (g_bForceStop)
            return 2;
        if (printabort)
            break;
        const int index = plan.groups[0].firstFrame + i;
        if (!review && index >= task->nBufDots)
            break;
        columnLength = i + 1;
        Sample s = ReadSample(task, index);
        if (!GetPrintLeadSample(s.frame.lead, i, task->paceSwitch ? &s.pace : nullptr))
            continue;
        if (SlowSpeedDrop(task->speed, &slow, s.pace == 1))
            continue;
        if (g_BkSettings.markoverlost == 1)
            MarkLeadStates(s.leadOff, s.overload, 0, rows, centres, &marks);
        DrawLeadColumns(s.frame.lead, 0, rows, gain, centres, s.pace, TraceAreaBands());
        textAhead -= PRT_POINT;
        block.TakeStep(g_nX - PRT_POINT);
        if (block.Full() && block.Send() != 0)
            return 1;
        CheckBitmapEnd(&bottomWidth);
    }
    if (columnLength < plan.groupFrames)
        plan = PlanLeadGroups(cols, false, sync, columnLength, available);
    const int length = plan.groupFrames;
    if (cols > 1 && EndColumn(block, &textAhead) != 0)
        return 1;

    bool logged = false;
    for (int c = 1; c < cols; ++c) {
        const LeadGroup& group = plan.groups[c];
        const int first = group.firstLead;
        gain = task->gain;
        {
            std::lock_guard<std::mutex> lock(g_FrameLock);
            FillAmplitudes(task->frames, std::min(task->nDots, task->nBufDots.load()), amplitudes);
        }
        if (g_Settings.printarrange == 0)
            ArrangeRows(amplitudes, rows, first, kTraceArea.top, kTraceArea.bottom, &gain, centres, names);
        ClearPreviousPoints();
        marks = LeadMarkState();
        if (g_nX + leadIn > BitmapLines() - 1 - 5 * PRT_POINT) {
            resetdraw_split(g_nX);
            g_nX = 0;
        }
        if (PrintOneSignal(task->speed, gain, kTraceArea.bottom, block.bytes, bitmap, 0, centres, first, rows, 0, 0,
                           kTraceArea.top) != 0)
            return 1;
        if (g_bForceStop)
            return 2;
        const std::string text = FitColumnLabel(
            GainText(gain), gain, FramePaperLines(length, task->speed) + (c < cols - 1 ? 5 + leadIn : 0), g_dot);
        if (!text.empty())
            textAhead = std::max(textAhead, leadIn + g_dot * (DrawPrintText(text, 0, leadIn, leadIn) + 2));
        {
            Surroundings around;
            AddGroupTraces(task, group, centres, gain, amplitudes, g_nX + leadIn, &around);
            PlaceLeadNames(first, rows, centres, 0, task->additionalLeads, g_nX, g_nX + leadIn, around);
        }
        if (SendLeadIn(leadIn) != 0)
            return 1;
        textAhead -= leadIn;
        for (int i = 0; i < group.frames && !g_bForceStop; ++i) {
            const int index = group.firstFrame + i;
            // A frame the recording does not hold yet is not made up.
            if (!review && index >= task->nBufDots)
                break;
            Sample s = ReadSample(task, index);
            if (!GetPrintLeadSample(s.frame.lead, i, task->paceSwitch ? &s.pace : nullptr))
                continue;
            if (SlowSpeedDrop(task->speed, &slow, s.pace == 1))
                continue;
            if (g_BkSettings.markoverlost == 1)
                MarkLeadStates(s.leadOff, s.overload, first, rows, centres, &marks);
            DrawLeadColumns(s.frame.lead, first, rows, gain, centres, s.pace, TraceAreaBands());
            textAhead -= PRT_POINT;
            block.TakeStep(g_nX - PRT_POINT);
            if (block.Full() && block.Send() != 0)
                return 1;
            CheckBitmapEnd(&bottomWidth);
        }
        if (!logged) {
            CART_LOG("g_dot:%d bottomw:%d SIGNAL_LEN:%d g_nPerSend:%d nPrintDots:%d\n", g_dot, bottomWidth, SIGNAL_LEN,
                     g_nPerSend, length);
            logged = true;
        }
        if (c < cols - 1 && EndColumn(block, &textAhead) != 0)
            return 1;
        if (g_bForceStop)
            return 2;
    }
    if (g_bForceStop)
        return 2;
    // The bottom text runs on whole past the last column.
    if (SendLabelTail(block, textAhead) != 0)
        return 1;
    const int printed = review ? GetFileDot(task->szID) : limit;
    PrintKong_AutoAddTopAndBottom(block.bytes, bottomWidth, signalsent * (cols - 1) + printed * cols, task->speed,
                                  bitmap);
    return 0;
}

int AutoStripPage(PrintTask* task, int cols, uint8_t* bitmap, bool review)
{
    if (cols != 2 && cols != 3 && cols != 4 && cols != 6)
        cols = 2;
    const int rows = kPrintLeads / cols;
    const int slots = rows + 1;
    int16_t centres[kPrintLeads];
    int16_t names[kPrintLeads];
    FillCentres(rows, slots, 28, centres, names);
    const int sync = g_Settings.printsyncmode == 1 ? 1 : 0;
    // The strip runs on between two groups while the next group's lead-in
    // passes, its names after its pulses. A stored record too short for
    // that gives the strip fewer frames there: it stands still over the
    // names rather than the groups losing their trace.
    const int gapFrames = StripGapFrames(task->speed);
    const LeadGroupPlan plan = PlanLeadGroups(cols, true, sync, task->nSubDots > 0 ? task->nSubDots : StripLimit(),
                                              review ? task->nBufDots.load() : task->nDots, gapFrames);
    const int stripGapFrames = plan.gapFrames;
    if (review && plan.groupFrames <= 0) {
        CART_LOG("no frames to print\n");
        PostPrinterState(kPrinterFileError);
        return 1;
    }
    const int subDots = plan.groupFrames;
    const int rhythmLead = std::clamp(task->rhythmLead, 0, kPrintLeads - 1);
    const int rhythmPosition = ChannelPagePosition(rhythmLead);
    const std::string rhythmName = PrintLeadName(rhythmPosition, task->additionalLeads);
    const std::vector<std::string> pageNames = PageLeadNames(task->additionalLeads != 0);
    const int leadIn = LabelLeadInLines(task->speed, rows, pageNames);
    if (!review) {
        // The frames under the first group's names are there when they are
        // placed, and those under a later group's names a gap ahead of the
        // strip.
        const int waited = WaitForPrintFrames(task, LabelLeadFrames(pageNames, task->speed) + gapFrames);
        if (waited != 0)
            return waited;
    }
    int rhythmCentre = TraceRowCentre(slots - 1, slots);
    int bandEnd = kTraceArea.top + (kTraceArea.bottom - kTraceArea.top) * (slots - 1) / slots;
    int pageGain = task->gain;
    int groupGain = task->gain;
    int16_t amplitudes[2 * kPrintLeads] = {};
    if (review)
        LeadingAmplitudes(task, task->nSubDots, amplitudes);
    else
        RecentAmplitudes(amplitudes);
    if (g_Settings.printarrange == 0) {
        int16_t pair[2];
        RhythmPairOf(amplitudes, task->rhythmLead, pair);
        for (int group = 0; group < cols; ++group) {
            int gain = task->gain;
            int16_t tmpCentres[kPrintLeads];
            int16_t tmpNames[kPrintLeads];
            const int centre = ArrangeRowsUnderStrip(amplitudes, rows, group * rows, pair, &gain, tmpCentres, tmpNames);
            if (gain < pageGain || group == 0) {
                pageGain = std::min(gain, pageGain);
                rhythmCentre = centre;
            }
        }
        bandEnd = rhythmCentre - (GainTenths(pageGain) * std::max<int>(pair[0], 0) * 20 / 10000 + 32);
        groupGain = task->gain;
        ArrangeRows(amplitudes, rows, 0, kTraceArea.top, bandEnd, &groupGain, centres, names);
    }
    // The strip's trace from frame t on, its sample of frame t at line.
    auto stripAhead = [&](int t, int line) {
        return TaskTraceAhead(*task, line, t, review ? plan.frames : task->nDots, amplitudes, rhythmPosition,
                              rhythmCentre, pageGain);
    };

    PrintBlock block;
    PrintOneSignalAdditional(task->speed, groupGain, bandEnd, centres, rows, pageGain, rhythmCentre, kTraceArea.top,
                             kTraceArea.bottom);
    if (g_bForceStop)
        return 2;
    std::string top;
    std::string bottom;
    std::string filter;
    PrintLabel(&top, &bottom, &filter, groupGain, task->speed, kLabelAuto, 0, task->filterCode);
    if (review) {
        top = ReviewAutoText(groupGain, task->speed, false);
        bottom = ReviewBottomText(task, groupGain);
        CART_LOG("chBottom = %s\n", bottom.c_str());
    }
    // A group's label has the group's lines and a gap's up to the next
    // label; after the last group the paper runs on until it ends, so a
    // short last group keeps its gain.
    auto groupLabel = [&](const std::string& text, int gain) {
        return FitColumnLabel(text, gain, FramePaperLines(subDots + gapFrames, task->speed), g_dot);
    };
    top = groupLabel(top, groupGain);
    // The texts where the traces start: the top text, and under the strip
    // its label, then the speed and filters; the names in the lead-in
    // after the pulses, before it goes out.
    const int stripWidth = DrawPrintText(rhythmName + " " + GainText(pageGain), 790, PRT_POINT, leadIn);
    int bottomWidth = DrawPrintText(bottom, 790, PRT_POINT, leadIn + g_dot * (stripWidth + kLabelGapColumns));
    bottomWidth += stripWidth + kLabelGapColumns;
    // Lines of the labels still ahead of the print position.
    int textAhead = leadIn + g_dot * (bottomWidth + 2);
    if (!top.empty())
        textAhead = std::max(textAhead, leadIn + g_dot * (DrawPrintText(top, 0, PRT_POINT, leadIn) + 2));
    {
        Surroundings around;
        around.traces.push_back(stripAhead(0, g_nX + leadIn));
        AddGroupTraces(task, plan.groups[0], centres, groupGain, amplitudes, g_nX + leadIn, &around);
        PlaceLeadNames(0, rows, centres, rhythmCentre, task->additionalLeads, g_nX, g_nX + leadIn, around);
    }
    CART_LOG("SIGNAL_LEN:%d g_nPerSend:%d PRT_POINT:%d\n", SIGNAL_LEN, g_nPerSend, PRT_POINT);
    if (SendLeadIn(leadIn) != 0)
        return 1;
    textAhead -= leadIn;

    enum Phase { kFirstGroup, kGap, kLaterGroup };
    Phase phase = kFirstGroup;
    int counter = 0;
    int first = 0;
    int groupFrame = 0;
    int slow = 0;
    LeadMarkState groupMarks;
    LeadMarkState rhythmMarks;
    // The names of the group whose gap the strip runs under, and the line
    // where that group's trace starts.
    std::vector<LabelBox> gapNames;
    int traceStart = 0;
    const int tickBase = names[rows - 1];

    auto paceTick = [&]() {
        for (int k = 0; k < 2; ++k) {
            moveto(g_nX + k, tickBase + 58);
            lineto(g_nX + k, tickBase + 82);
        }
    };
    // What lies ahead moves back with the bitmap's lines.
    auto carry = [&](int moved) {
        for (LabelBox& box : gapNames) {
            box.x0 -= moved;
            box.x1 -= moved;
        }
        traceStart -= moved;
    };
    // A later group's frames go through a filter of their own, fed with the
    // strip's indexes: the rows print a column exactly when the strip prints
    // a sample, so rows and strip run at the paper's speed together.
    PrintSampleFilter groupFilter;

    for (int t = 0;; ++t) {
        if (printabort) {
            if (g_bForceStop)
                return 2;
            break;
        }
        if (g_bForceStop)
            return 2;
        if (t >= task->nBufDots || (review && t >= plan.frames))
            break;
        if ((phase == kFirstGroup || phase == kLaterGroup) && counter == subDots) {
            first += rows;
            if (first > kPrintLeads - 1)
                break;
            groupGain = task->gain;
            if (g_Settings.printarrange == 0)
                ArrangeRows(amplitudes, rows, first, kTraceArea.top, bandEnd, &groupGain, centres, names);
            const int gapLines = GapLines(t, slow, task->speed, gapFrames);
            if (g_nX + gapLines + SIGNAL_LEN >= BitmapLines() - PRT_POINT) {
                resetdraw_split(g_nX);
                g_nX = 0;
            }
            if (PrintOneSignal(task->speed, groupGain, bandEnd, nullptr, bitmap, 0, centres, first, rows, 0, 0,
                               kTraceArea.top) != 0)
                return 1;
            // The names in the gap after the pulses, before the gap's lines
            // go out; the strip passes under them.
            traceStart = g_nX + gapLines;
            Surroundings around;
            AddGroupTraces(task, plan.groups[first / rows], centres, groupGain, amplitudes, traceStart, &around);
            gapNames =
                PlaceLeadNames(first, rows, centres, rhythmCentre, task->additionalLeads, g_nX, traceStart, around);
            phase = kGap;
            counter = 0;
            groupFrame = 0;
        } else if (phase == kGap && counter == stripGapFrames) {
            if (stripGapFrames < gapFrames && g_nX < traceStart) {
                // The rest of the names' paper, the strip standing still:
                // no line joins its trace across it.
                while (g_nX < traceStart) {
                    block.TakeStep(g_nX);
                    g_nX += PRT_POINT;
                    textAhead -= PRT_POINT;
                    if (block.Full() && block.Send() != 0)
                        return 1;
                    carry(CheckBitmapEnd(&bottomWidth));
                }
                ClearSinglePreviousPoint();
            }
            const std::string label = groupLabel(GainText(groupGain), groupGain);
            if (!label.empty())
                textAhead = std::max(textAhead, g_dot * (DrawPrintText(label, 0, SIGNAL_LEN + PRT_POINT) + 2));
            groupMarks = LeadMarkState();
            ClearPreviousPoints();
            groupFilter.Start(ReadSample(task, plan.groups[first / rows].firstFrame).frame.lead);
            phase = kLaterGroup;
            counter = 0;
        }
        Sample s = ReadSample(task, t);
        const bool accepted = GetPrintLeadSample(s.frame.lead, t, task->paceSwitch ? &s.pace : nullptr) == 1;
        Sample g;
        if (phase == kLaterGroup) {
            g = ReadSample(task, plan.groups[first / rows].firstFrame + groupFrame);
            groupFilter.Next(g.frame.lead, t, task->paceSwitch ? &g.pace : nullptr);
        }
        const bool paced = s.pace == 1 || (phase == kLaterGroup && g.pace == 1);
        if (accepted && !SlowSpeedDrop(task->speed, &slow, paced)) {
            if (g_BkSettings.markoverlost == 1)
                MarkOneLead(s.leadOff, s.overload, rhythmLead, rhythmCentre, &rhythmMarks, false);
            const RowBand stripBand = phase == kGap ? StripBandUnder(gapNames) : kTraceArea;
            DrawSingleLeadColumn(s.frame.lead, rhythmLead, pageGain, rhythmCentre, s.pace, &stripBand);
            textAhead -= PRT_POINT;
            if (phase == kGap) {
                block.TakeStep(g_nX);
                g_nX += PRT_POINT;
            } else {
                const Sample& shown = phase == kFirstGroup ? s : g;
                if (g_BkSettings.markoverlost == 1)
                    MarkLeadStates(shown.leadOff, shown.overload, first, rows, centres, &groupMarks);
                DrawLeadColumns(shown.frame.lead, first, rows, groupGain, centres, 0, TraceAreaBands());
                if (shown.pace)
                    paceTick();
                block.TakeStep(g_nX - PRT_POINT);
            }
        }
        ++counter;
        if (phase == kLaterGroup)
            ++groupFrame;
        if (block.Full() && block.Send() != 0)
            return 1;
        carry(CheckBitmapEnd(&bottomWidth));
    }
    if (g_bForceStop)
        return 2;
    // The bottom band's labels run on whole past the page's waves.
    if (SendLabelTail(block, textAhead) != 0)
        return 1;
    PrintKong_AutoAddTopAndBottom(block.bytes, bottomWidth, review ? GetFileDot(task->szID) : task->nDots, task->speed,
                                  bitmap);
    return g_bForceStop ? 2 : 0;
}

} // namespace

int PrintAuto(PrintTask* task, int cols, uint8_t* bitmap)
{
    return AutoPage(task, cols, bitmap, false);
}

int PrintAuto_Additional(PrintTask* task, int cols, uint8_t* bitmap)
{
    return AutoStripPage(task, cols, bitmap, false);
}

int PrintFileAuto(PrintTask* task, int cols, uint8_t* bitmap)
{
    CART_LOG(g_Settings.printsyncmode == 1 ? "%dX%d continuous\n" : "%dX%d synchronous\n",
             kPrintLeads / std::max(cols, 1), cols);
    return AutoPage(task, cols, bitmap, true);
}

int PrintFileAuto_Additional(PrintTask* task, int cols, uint8_t* bitmap)
{
    return AutoStripPage(task, cols, bitmap, true);
}
