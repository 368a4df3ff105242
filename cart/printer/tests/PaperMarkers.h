// Reading a column layout's time off its paper: the marker case of
// SyntheticCase.h rests at +0.25 mV in every lead and dips to -0.5 mV at
// markers whose gaps all differ, so the markers a row shows tell which
// frames of the case it shows. A marker f frames after another lies f x
// (lines a millimetre x millimetres a second / 1000) lines after it.
#pragma once

#include "cart/printer/LeadGroups.h"
#include "cart/printer/WaveColumns.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace paper_markers {

inline constexpr size_t kLine = 104;
inline constexpr int kDots = 832;
// Recorder line pitch (lines a millimetre) and paper speed by speed index.
inline constexpr int kLinesPerMm[] = {128, 128, 64, 64, 32, 16, 16};
inline constexpr double kMmPerSecond[] = {5, 6.25, 10, 12.5, 25, 50, 100};
// A marker's first frame lies at least this far inside the window that
// shows it (the fixture's own check).
inline constexpr int kEdge = 30;

// Row k's baseline of a page of slots rows: the rows share the trace area
// between the top and the bottom labels' bands evenly, each on its middle.
inline int RowBaseline(int k, int slots)
{
    return kTraceArea.top + (2 * k + 1) * (kTraceArea.bottom - kTraceArea.top) / (2 * slots);
}

inline bool Ink(const std::vector<uint8_t>& paper, size_t line, int dot)
{
    const int p = kDots - dot;
    if (p < 0 || p >= kDots || line >= paper.size() / kLine)
        return false;
    return (paper[line * kLine + static_cast<size_t>(p / 8)] & (0x80 >> (p % 8))) != 0;
}

// Lines where a marker starts in the row of a baseline: ink 12 to 22 dots
// below it (the rest level lies 20 dots above it, a marker's floor 40
// below), a marker's two edges taken as one. The edges of the row's
// calibration pulses (strokes from 40 dots above the baseline to 40 below)
// and the lines next to them are not looked at.
inline std::vector<long> MarkerLines(const std::vector<uint8_t>& paper, int baseline)
{
    const long lines = static_cast<long>(paper.size() / kLine);
    std::vector<bool> nearPulse(static_cast<size_t>(lines), false);
    for (long x = 0; x < lines; ++x) {
        bool edge = true;
        for (int d = baseline - 36; d <= baseline + 36 && edge; d += 4)
            edge = Ink(paper, static_cast<size_t>(x), d);
        if (edge)
            for (long k = std::max(0L, x - 20); k < std::min(lines, x + 21); ++k)
                nearPulse[static_cast<size_t>(k)] = true;
    }
    std::vector<long> found;
    long last = -1000;
    for (size_t x = 0; x < paper.size() / kLine; ++x) {
        bool hit = false;
        for (int d = baseline + 12; d <= baseline + 22 && !hit; ++d)
            hit = Ink(paper, x, d);
        if (!hit || nearPulse[x])
            continue;
        if (static_cast<long>(x) > last + 24)
            found.push_back(static_cast<long>(x));
        last = static_cast<long>(x);
    }
    return found;
}

// The last line with ink near a row's trace (rest level to marker floor).
inline long LastTraceLine(const std::vector<uint8_t>& paper, int baseline)
{
    for (long x = static_cast<long>(paper.size() / kLine) - 1; x >= 0; --x)
        for (int d = baseline - 22; d <= baseline + 44; ++d)
            if (Ink(paper, static_cast<size_t>(x), d))
                return x;
    return -1;
}

// Paper lines a frame takes at a speed index.
inline double LinesPerFrame(int speed)
{
    return kLinesPerMm[speed] * kMmPerSecond[speed] / 1000.0;
}

// The markers of frames [from, from + frames) of a case of caseFrames
// frames, as offsets from the window's start.
inline std::vector<int> WindowMarkers(int caseFrames, int from, int frames, const std::string& name)
{
    std::vector<int> inside;
    for (int m : synthetic::MarkerFrames(caseFrames)) {
        const int offset = m - from;
        EXPECT_TRUE(offset <= -kEdge || offset >= kEdge) << name << ": marker " << m << " at a window start";
        EXPECT_TRUE(offset < frames - kEdge || offset >= frames) << name << ": marker " << m << " at a window end";
        if (offset >= 0 && offset < frames)
            inside.push_back(offset);
    }
    return inside;
}

// One row's markers against the groups' windows, in page order.
inline void ExpectRow(const std::vector<long>& seen, const std::vector<std::vector<int>>& windows, double linesPerFrame,
                      const std::string& what)
{
    size_t expectedCount = 0;
    for (const auto& window : windows)
        expectedCount += window.size();
    ASSERT_EQ(seen.size(), expectedCount) << what << ": markers on paper";
    size_t at = 0;
    for (size_t g = 0; g < windows.size(); ++g) {
        const std::vector<int>& window = windows[g];
        for (size_t j = 1; j < window.size(); ++j) {
            const double expected = (window[j] - window[0]) * linesPerFrame;
            const double actual = static_cast<double>(seen[at + j] - seen[at]);
            EXPECT_NEAR(actual, expected, 4 + expected * 0.003)
                << what << ", group " << g << ": marker " << j << " of its window";
        }
        at += window.size();
    }
}

struct PageTime {
    int cols = 2;
    bool strip = false;
    int speed = 4;
    int caseFrames = 0;
    int pageStart = 0; // the page's first frame in the case
    int groupFrames = 0;
    std::vector<int> firsts; // each group's first frame, from the page's first
    // The strip's frames between two groups; -1: the gap the names ask for
    // at the speed. With fewer the strip stands still over the rest of each
    // gap's paper, so each of its stretches keeps the time on its own.
    int gapFrames = -1;
};

// Every row of every group, and the strip, against the frames the page
// is to show; the strip ends with its frames (no rest line past them).
inline void ExpectPageTime(const std::vector<uint8_t>& paper, const PageTime& page, const std::string& name)
{
    const int rows = 12 / page.cols;
    const int slots = page.strip ? rows + 1 : rows;
    const double linesPerFrame = LinesPerFrame(page.speed);
    std::vector<std::vector<int>> windows;
    for (int first : page.firsts)
        windows.push_back(WindowMarkers(page.caseFrames, page.pageStart + first, page.groupFrames, name));
    for (const auto& window : windows)
        ASSERT_GE(window.size(), 2u) << name << ": the fixture gives every group two markers";
    for (int k = 0; k < rows; ++k) {
        const int baseline = RowBaseline(k, slots);
        ExpectRow(MarkerLines(paper, baseline), windows, linesPerFrame, name + ", row " + std::to_string(k));
    }
    if (!page.strip)
        return;
    const int fullGap = StripGapFrames(page.speed);
    const int gap = page.gapFrames < 0 ? fullGap : page.gapFrames;
    std::vector<int> stretchFirsts = {0};
    std::vector<int> stretchFrames = {page.cols * page.groupFrames + (page.cols - 1) * gap};
    if (gap < fullGap) {
        stretchFirsts.clear();
        stretchFrames.clear();
        for (int c = 0; c < page.cols; ++c) {
            stretchFirsts.push_back(c * (page.groupFrames + gap));
            stretchFrames.push_back(page.groupFrames + (c + 1 < page.cols ? gap : 0));
        }
    }
    const int rhythm = RowBaseline(slots - 1, slots);
    std::vector<std::vector<int>> stretches;
    for (size_t k = 0; k < stretchFirsts.size(); ++k)
        stretches.push_back(WindowMarkers(page.caseFrames, page.pageStart + stretchFirsts[k], stretchFrames[k], name));
    const std::vector<long> seen = MarkerLines(paper, rhythm);
    ExpectRow(seen, stretches, linesPerFrame, name + ", rhythm strip");
    const std::vector<int>& last = stretches.back();
    if (!last.empty() && seen.size() >= last.size()) {
        const double expectedEnd = (stretchFrames.back() - last[0]) * linesPerFrame;
        EXPECT_NEAR(static_cast<double>(LastTraceLine(paper, rhythm) - seen[seen.size() - last.size()]), expectedEnd,
                    6 + expectedEnd * 0.003)
            << name << ": the strip's end";
    }
}

} // namespace paper_markers
