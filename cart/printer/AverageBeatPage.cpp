/*
 * Prints the averaged beat of each lead on the thermal strip, with the leads spread over two to
 * four columns that follow one another along the paper. The beat and its six marks come from an
 * app file. Row centres and gains are settled for the whole page first; then each column gets its
 * pulse, captions and lead names before its trace goes out block by block. The position g_nX is
 * shared with the drawing helpers, so the order of calls matters.
 */
#include "cart/analysis/AppFile.h"
#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintCaseHooks.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kBeatFrames = kBeatWindowFrames;

// The speed caption's dot row in the first column.
constexpr int kSpeedCaptionRow = 790;
// The millimetre kept clear under the gain caption.
constexpr int kCaptionClearDots = 8;

// Each row of a column gets the dots between its neighbours' midlines; the
// top row starts under the gain caption and the millimetre kept clear
// around it, the first column's bottom row ends above the speed caption.
void ColumnBands(int first, int rows, bool speedCaption, const int16_t* centres, RowBand* bands)
{
    for (int r = 0; r < rows; ++r) {
        const int lead = first + r;
        bands[lead].top = r == 0 ? kPrintFontCell + 1 + kCaptionClearDots : (centres[lead - 1] + centres[lead]) / 2;
        // Neighbouring bands meet without overlapping: centres 100 and 300 have their midline at
        // 200, so the upper band ends at 199 and the lower one starts at 200.
        bands[lead].bottom = r + 1 < rows   ? (centres[lead] + centres[lead + 1]) / 2 - 1
                             : speedCaption ? kSpeedCaptionRow
                                            : kThermalDots - 1;
    }
}

// A dotted mark across each row, within its band (so that it stays off
// the captions).
void MarkColumn(int first, int rows, const int16_t* centres, const RowBand* bands)
{
    // Dots run upwards in steps of four: an unclipped centre of 300 gets 340, 336 and so on to
    // 264. g_nX is left where it was.
    for (int r = first; r < first + rows; ++r)
        for (int y = std::min(centres[r] + 40, bands[r].bottom - 1); y >= std::max(centres[r] - 36, bands[r].top);
             y -= 4) {
            bigdot(g_nX, y);
            bigdot(g_nX + 1, y);
        }
}

} // namespace

// The path is plain concatenation, so the case directory has to end in its own separator.
int PrintAverageQrs(PrintTask* task, int cols, int marks, uint8_t* bitmap)
{
    return PrintAverageQrsFrom(PrintCaseDirectory() + task->szID + ".app", task, cols, marks, bitmap);
}

// Returns 0 when the page is printed, but also when the app file can't be read and nothing is
// printed; 1 when sending fails; 2 when a forced stop is seen.
int PrintAverageQrsFrom(const std::string& appPath, PrintTask* task, int cols, int marks, uint8_t* bitmap)
{
    auto app = std::make_unique<AppFileContents>();
    std::string refused;
    if (!ReadAppFile(appPath, *app, &refused)) {
        if (!refused.empty())
            CART_LOG("%s; no average beat page\n", refused.c_str());
        return 0;
    }
    // The upper limit matches the four entries of gains, and the lower one keeps the division for
    // rows away from zero.
    cols = std::clamp(cols, 2, 4);
    PrintBlock block;
    PrintKong(block.bytes, 1, task->speed);

    const int16_t* words = app->beatMarks.mark;
    const int f1 = words[1], f2 = words[2], f3 = words[3], f4 = words[4], f5 = words[27], f6 = words[28];
    // The print runs from half of f3 to midway between f6 and the window's end. In a window of
    // 1000 frames, f3 = 200 and f6 = 700 give start 100 and length 850 - 100 = 750. The limits
    // keep start + length inside the window and turn a negative length into an empty trace.
    const int start = std::clamp(f3 / 2, 0, kBeatFrames - 1);
    int length = (f6 + kBeatFrames) / 2 - start;
    if (length >= kBeatFrames - start)
        length = kBeatFrames - start - 1;
    length = std::max(length, 0);
    // Marks become offsets from the first printed frame; one that falls outside 0 to length - 1
    // matches no frame in the trace loop.
    const int markAt[] = {f3 - start, f4 - start, f1 - start, f2 - start, f5 - start, f6 - start};

    const int rows = kPrintLeads / cols;
    int16_t centres[kPrintLeads];
    int16_t names[kPrintLeads];
    for (int lead = 0; lead < kPrintLeads; ++lead) {
        const int k = lead % rows;
        // Centres sit at odd multiples of half a row height: three rows lie at about 1/6, 3/6 and
        // 5/6 of the paper width.
        centres[lead] = static_cast<int16_t>((2 * k + 1) * (kThermalDots / (2 * rows)));
        names[lead] = static_cast<int16_t>(centres[lead] - 32);
    }
    std::vector<PrintFrame> beat(kBeatFrames);
    for (int f = 0; f < kBeatFrames; ++f)
        for (int lead = 0; lead < kPrintLeads; ++lead)
            beat[static_cast<size_t>(f)].lead[lead] = app->beat[f * kPrintLeads + lead];
    int gains[4];
    int16_t amplitudes[2 * kPrintLeads] = {};
    // Only the printed stretch of the beat counts towards the amplitudes.
    FillAmplitudes(beat.data() + start, length, amplitudes);
    for (int c = 0; c < cols; ++c) {
        // Each column starts from the task's gain and has its own entry, because the arranging is
        // handed a pointer to it.
        gains[c] = task->gain;
        if (g_Settings.printarrange == 0)
            ArrangeRows(amplitudes, rows, c * rows, 2, kThermalDots, &gains[c], centres, names);
    }
    RowBand bands[kPrintLeads];
    for (int c = 0; c < cols; ++c) {
        const int first = c * rows;
        // Has to follow the arranging above, since the bands are derived from the centres.
        ColumnBands(first, rows, c == 0, centres, bands);
        PrintOneSignal(task->speed, gains[c], kThermalDots, block.bytes, bitmap, 0, centres, first, rows, 1, 0);
        if (c == 0)
            DrawPrintText(task->speed < 5 ? "  25mm/s" : "  50mm/s", kSpeedCaptionRow, PRT_POINT, SIGNAL_LEN);
        const std::string gain = GainText(gains[c]);
        if (!gain.empty())
            DrawPrintText(gain, 0, PRT_POINT, SIGNAL_LEN);
        {
            // The names where neither the beats nor their marks pass: in the
            // lead-in beside the pulses or above the beat's highest point.
            const int traceStart = g_nX + SIGNAL_LEN;
            const double linesPerFrame = TraceLinesPerFrame(task->speed);
            Surroundings around;
            for (int lead = first; lead < first + rows; ++lead) {
                TraceAhead trace;
                trace.firstLine = traceStart;
                trace.linesPerFrame = linesPerFrame;
                // Each mark keeps its two frames off the paper.
                trace.slack = marks ? 12 * PRT_POINT : 0;
                // Points into beat, which therefore must not be resized while the names are being
                // placed.
                trace.frames = beat.data();
                trace.firstFrame = start;
                trace.endFrame = start + length;
                trace.knownFrames = start + length;
                trace.position = lead;
                trace.baseline = centres[lead];
                trace.gain = gains[c];
                trace.clampTop = bands[lead].top;
                trace.clampBottom = bands[lead].bottom;
                around.traces.push_back(trace);
                for (int m = 0; marks && m < 6; ++m) {
                    const int line = traceStart + static_cast<int>(markAt[m] * linesPerFrame);
                    around.ink.push_back({line - 16, line + 16, std::max(centres[lead] - 36, bands[lead].top),
                                          std::min(centres[lead] + 41, bands[lead].bottom)});
                }
            }
            // A separate loop, so that every name is placed against the traces and marks of all
            // the column's rows. A 0 stands for a missing neighbour above or below.
            for (int lead = first; lead < first + rows; ++lead)
                PlaceRowLabel(PrintLeadName(lead, task->additionalLeads), centres[lead],
                              lead > first ? centres[lead - 1] : 0, lead + 1 < first + rows ? centres[lead + 1] : 0,
                              g_nX, traceStart, around);
        }
        if (SendLeadIn() != 0)
            return 1;
        if (g_bForceStop)
            return 2;
        for (int i = 0; i < length; ++i) {
            // A mark takes the place of the beat for two frames, m and m + 1, and those frames
            // take no step in the block.
            const bool marked =
                marks && std::any_of(std::begin(markAt), std::end(markAt), [i](int m) { return i == m || i == m + 1; });
            if (marked) {
                MarkColumn(first, rows, centres, bands);
            } else {
                // Works on a copy, so beat stays as loaded for the columns still to come. Only a
                // result of 1 draws a column and takes a step.
                PrintFrame frame = beat[static_cast<size_t>(start + i)];
                if (GetPrintLeadSample(frame.lead, i, nullptr) == 1) {
                    DrawLeadColumns(frame.lead, first, rows, gains[c], centres, 0, bands);
                    block.TakeStep(g_nX - PRT_POINT);
                }
            }
            if (g_nX >= kThermalLines - kBlockBytes * PRT_POINT) {
                g_nX = 0;
                resetdraw_split(0);
            }
            if (block.Full() && block.Send() != 0)
                return 1;
        }
        // A partly filled block is padded and sent, or the end of the trace would stay behind in
        // it. With five steps free, five more are taken and g_nX moves on by five times PRT_POINT.
        if (block.steps > 0) {
            const int free = block.Free();
            for (int k = 0; k < free; ++k)
                block.TakeStep(g_nX - PRT_POINT + k * PRT_POINT);
            if (block.Send() != 0)
                return 1;
            g_nX += PRT_POINT * free;
            if (g_nX >= kThermalLines - kBlockBytes * PRT_POINT) {
                g_nX = 0;
                resetdraw_split(0);
            }
        }
        if (g_bForceStop)
            return 2;
    }
    return PrintKong(block.bytes, 1, task->speed) ? 0 : 1;
}
