/*
 * Finds the spot on the paper where a label meets the least ink, and draws it there. Each paper
 * line becomes a bit set of dots, which Ground fills from the bitmap, from the announced marks and
 * from an estimate of the traces still to come. PlaceLabelClear slides the label's box over those
 * sets, keeps the best score and hands the text image to AddLabelDots. The globals g_drawbmp,
 * colstep and g_Settings are read along the way, so they must already describe the page being
 * drawn.
 */
#include "cart/printer/LabelPlacement.h"

#include "cart/base/Settings.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kAboveDots = 8;
constexpr int kBelowDots = 4;
constexpr int kBeforeColumns = 2;
constexpr int kAfterColumns = 8;
constexpr int kWords = (kThermalDots + 63) / 64;

using Dots = std::array<uint64_t, kWords>;

// Both ends are inclusive and clipped to the paper, so a run wholly outside it, or one with from
// above to, sets nothing. Ground relies on this and passes unclipped ends.
void SetRun(Dots& dots, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, kThermalDots - 1);
    for (int y = from; y <= to; ++y)
        dots[static_cast<size_t>(y / 64)] |= uint64_t(1) << (y % 64);
}

// Counts set dots from..to inclusive, one 64-bit word at a time. For 60..70 it takes 4 bits of
// word 0 (60..63), then 7 bits of word 1 (64..70).
int CountRun(const Dots& dots, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, kThermalDots - 1);
    int count = 0;
    for (int y = from; y <= to;) {
        const int word = y / 64;
        const int last = std::min(to, word * 64 + 63);
        uint64_t bits = dots[static_cast<size_t>(word)] >> (y % 64);
        const int span = last - y + 1;
        // A full word needs no mask, and shifting a 64-bit value by 64 would be undefined.
        if (span < 64)
            bits &= (uint64_t(1) << span) - 1;
        count += std::popcount(bits);
        y = last + 1;
    }
    return count;
}

// What lies on lines [first, first + count): the bitmap's dots and the
// ink and traces still to come, dot y of a line at bit y.
std::vector<Dots> Ground(int first, int count, const Surroundings& around)
{
    std::vector<Dots> ground(static_cast<size_t>(std::max(count, 0)));
    const int bytes = g_drawbmp.bytesperline;
    const int bits = bytes * 8;
    for (int i = 0; i < count; ++i) {
        const int line = first + i;
        // Lines outside the bitmap keep an empty set, so ink and traces can still be added to them
        // below.
        if (!g_drawbmp.bits || line < 0 || line >= g_drawbmp.lines)
            continue;
        const uint8_t* row = g_drawbmp.bits + static_cast<size_t>(line) * static_cast<size_t>(bytes);
        for (int b = 0; b < bytes; ++b) {
            if (!row[b])
                continue;
            // Bits run against the dots: bit 8 * b + k from the row's start is dot bits - (8 * b +
            // k). PlaceLabelClear uses the same mapping backwards for p0, so the two must change
            // together.
            for (int k = 0; k < 8; ++k)
                if (row[b] & (0x80 >> k))
                    SetRun(ground[static_cast<size_t>(i)], bits - (8 * b + k), bits - (8 * b + k));
        }
    }
    for (const InkAhead& ink : around.ink)
        for (int line = std::max(ink.x0, first); line <= std::min(ink.x1, first + count - 1); ++line)
            SetRun(ground[static_cast<size_t>(line - first)], ink.y0, ink.y1);
    // A segment reaches printwidth dots below its point and the pen a dot
    // further, and steep ones widen along the paper by up to 4 lines.
    const int widen = 4 + PRT_POINT;
    for (const TraceAhead& trace : around.traces) {
        if (trace.endFrame <= trace.firstFrame || trace.linesPerFrame <= 0)
            continue;
        const int reach = widen + trace.slack;
        for (int i = 0; i < count; ++i) {
            const double x = first + i - trace.firstLine;
            const int from = static_cast<int>(std::floor((x - reach) / trace.linesPerFrame)) - 2 + trace.firstFrame;
            const int to = static_cast<int>(std::ceil((x + reach) / trace.linesPerFrame)) + 2 + trace.firstFrame;
            const int f0 = std::max(from, trace.firstFrame);
            const int f1 = std::min(to, trace.endFrame - 1);
            if (f0 > f1)
                continue;
            int high = INT_MIN;
            int low = INT_MAX;
            // Without frames, known lies before f0: the loop reads nothing and the band alone
            // decides. A range that straddles knownFrames combines the recorded values with the
            // band.
            const int known = trace.frames ? std::min(f1, trace.knownFrames - 1) : f0 - 1;
            for (int f = f0; f <= known; ++f) {
                const int v = PagePositionValue(trace.frames[f].lead, trace.position);
                high = std::max(high, v);
                low = std::min(low, v);
            }
            if (known < f1) {
                high = std::max(high, static_cast<int>(trace.bandHigh));
                low = std::min(low, static_cast<int>(trace.bandLow));
            }
            // A band given with its high under its low would turn the run upside down and SetRun
            // would drop it.
            high = std::max(high, low);
            // Larger values stand at smaller dot numbers, so the highest value gives the top of
            // the run.
            const int top = trace.baseline - ValueDots(high, trace.position, trace.gain) - 1;
            const int bottom = trace.baseline - ValueDots(low, trace.position, trace.gain) + g_Settings.printwidth + 2;
            SetRun(ground[static_cast<size_t>(i)], std::max(top, trace.clampTop - 1),
                   std::min(bottom, trace.clampBottom + 1));
        }
    }
    return ground;
}

} // namespace

int LabelBoxLines(const std::string& text)
{
    return LabelBoxLinesAt(text, colstep);
}

// Must give the same length as boxLines in PlaceLabelClear when the step equals colstep. With step
// 2 and ink in columns 0..30 it is (2 + 30 + 8) * 2 + 4 = 84 lines. Text without ink takes 0
// lines.
int LabelBoxLinesAt(const std::string& text, int textColstep)
{
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap(text.c_str(), &width, &height);
    const LabelInk ink = InkOfLabel(image, width, height);
    std::free(image);
    if (ink.Empty())
        return 0;
    const int step = std::max(textColstep, 1);
    return (kBeforeColumns + ink.cLast - ink.cFirst + kAfterColumns) * step + std::max(4, step);
}

// The result borrows task.frames rather than copying it, so the frames must outlive the
// TraceAhead. The amplitudes hold two values per position, high then low, so the array must reach
// index 2 * position + 1.
TraceAhead TaskTraceAhead(const PrintTask& task, int firstLine, int firstFrame, int endFrame, const int16_t* amplitudes,
                          int position, int baseline, int gain)
{
    TraceAhead trace;
    trace.firstLine = firstLine;
    trace.linesPerFrame = TraceLinesPerFrame(task.speed);
    trace.frames = task.frames;
    trace.firstFrame = firstFrame;
    trace.endFrame = endFrame;
    trace.knownFrames = task.nBufDots;
    trace.bandHigh = amplitudes[2 * position];
    trace.bandLow = amplitudes[2 * position + 1];
    trace.position = position;
    trace.baseline = baseline;
    trace.gain = gain;
    trace.clampTop = kTraceArea.top;
    trace.clampBottom = kTraceArea.bottom;
    return trace;
}

double TraceLinesPerFrame(int speedIndex)
{
    const double printed = speedIndex == 0 || speedIndex == 2 ? 0.64 : 0.8;
    return printed * SpeedConstantsOf(speedIndex).point;
}

LabelBox PlaceLabelClear(const std::string& text, const LabelRoom& room, const Surroundings& around)
{
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap(text.c_str(), &width, &height);
    const LabelInk ink = InkOfLabel(image, width, height);
    // Leaves before anything is drawn, so the image is freed here. Ground reads the bitmap as byte
    // rows, which only holds for raster order 0.
    if (ink.Empty() || !g_drawbmp.bits || g_drawbmp.rasterorder != 0) {
        std::free(image);
        return LabelBox();
    }
    const int step = std::max(colstep, 1);
    const int inkLines = (ink.cLast - ink.cFirst) * step + std::max(4, step);
    const int boxLines = kBeforeColumns * step + inkLines + kAfterColumns * step;
    const int inkDots = ink.qHigh - ink.qLow + 1;
    const int fromLine = std::min(room.fromLine, room.toLine);
    const int toLine = std::max(room.fromLine, room.toLine);
    // The box starting at toLine still reads boxLines sets, hence the extra length beyond the room
    // itself.
    const std::vector<Dots> ground = Ground(fromLine, toLine - fromLine + boxLines, around);
    const int lowest = std::min(room.lowestDot, kThermalDots - 1);
    // The scan moves the ink's lowest dot, so the room's upper limit is shifted by the ink's
    // height: highestDot 100 with 20 ink dots gives 119, and the ink fills 100..119. In a room
    // lower than the ink, highest meets lowest and one height is tried.
    const int highest = std::clamp(room.highestDot + inkDots - 1, 0, lowest);

    // A spot is judged by the dots its letters would meet, then those its
    // margins would, then its cost in eighths of a millimetre (a dot
    // across, a text column along).
    struct Score {
        int letters = INT_MAX;
        int margins = INT_MAX;
        long cost = LONG_MAX;
        bool operator<(const Score& other) const
        {
            if (letters != other.letters)
                return letters < other.letters;
            if (margins != other.margins)
                return margins < other.margins;
            return cost < other.cost;
        }
    };
    Score best;
    int bestLine = room.preferredLine;
    int bestDot = std::clamp(room.preferredDot, highest, lowest);
    // Start lines advance by whole text columns from fromLine, so preferredLine itself is tried
    // only when it lies a multiple of step away.
    for (int x = fromLine; x <= toLine; x += step) {
        // The box's lines are merged into one set before counting, so a dot position counts once
        // however many lines have ink there. The merge does not depend on the height, so it is
        // done once per start line.
        Dots under {};
        Dots letters {};
        for (int i = 0; i < boxLines; ++i) {
            const Dots& line = ground[static_cast<size_t>(x - fromLine + i)];
            // The letters' lines are widened by one line at each end, so that ink merely touching
            // a letter counts against it.
            const bool inked = i >= kBeforeColumns * step - 1 && i <= kBeforeColumns * step + inkLines;
            for (int w = 0; w < kWords; ++w) {
                under[static_cast<size_t>(w)] |= line[static_cast<size_t>(w)];
                if (inked)
                    letters[static_cast<size_t>(w)] |= line[static_cast<size_t>(w)];
            }
        }
        const long along = std::labs(static_cast<long>(x - room.preferredLine)) / step;
        for (int bottom = lowest; bottom >= highest; --bottom) {
            Score score;
            // With step 2, a spot 8 lines off and 3 dots below the preferred place costs 4 + 6 =
            // 10; 3 dots above it costs 4 + 3 = 7.
            const long across =
                bottom > room.preferredDot ? 2L * (bottom - room.preferredDot) : room.preferredDot - bottom;
            score.cost = along + across;
            // Once a clear spot is found, only a cheaper one can beat it, so the counting is
            // skipped for the others.
            if (best.letters == 0 && best.margins == 0 && score.cost >= best.cost)
                continue;
            // The ink fills bottom - inkDots + 1 .. bottom; one more dot is tested on either side.
            score.letters = CountRun(letters, bottom - inkDots, bottom + 1);
            score.margins = CountRun(under, bottom - inkDots + 1 - kAboveDots, bottom + kBelowDots);
            // Strictly better only: on a tie the earlier line stays, and on the same line the
            // larger dot number.
            if (score < best) {
                best = score;
                bestLine = x;
                bestDot = bottom;
            }
        }
    }
    const int firstColumnLine = bestLine + kBeforeColumns * step - ink.cFirst * step;
    const int p0 = g_drawbmp.bytesperline * 8 - bestDot - ink.qLow;
    return AddLabelDots(image, width, height, firstColumnLine, p0, text.c_str());
}
