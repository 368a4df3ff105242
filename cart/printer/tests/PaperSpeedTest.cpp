// A clinician measures intervals on the paper: every trace of every layout
// runs at the paper's speed. A 72 bpm case (R peaks 60 / 72 s apart) is
// printed through each layout, live and stored, at every speed; its picture
// at the paper's proportions (8 pixels a millimetre) is read back, the R
// peaks of every row found in its pixels, and each interval between two
// beats must be 60 / 72 s x the speed x 8 pixels, within one pixel.
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/tests/PaperMarkers.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using paper_markers::kDots;
using paper_markers::kLine;
using paper_markers::kLinesPerMm;
using paper_markers::kMmPerSecond;

constexpr double kBpm = 72;
constexpr int kCaseFrames = 30000;
constexpr int kGroupFrames = 2500;
constexpr double kFirstBeat = 400;
// R peaks of 1.5 mV printed at 5 mm/mV: 60 dots above the baseline, higher
// than any calibration pulse at that gain (40 dots).
constexpr double kPeakMv = 1.5;
constexpr int kGain = 1;
constexpr int kPeakDots = 60;
constexpr int kPeakThreshold = 48;

// The paper at its own proportions, 8 pixels a millimetre both ways: a
// line n printed at linesPerMm lies in pixel column n x 8 / linesPerMm.
struct Picture {
    int width = 0;
    std::vector<uint8_t> ink; // column by column, kDots each

    Picture(const std::vector<uint8_t>& paper, int linesPerMm)
    {
        const long lines = static_cast<long>(paper.size() / kLine);
        width = static_cast<int>((lines * 8 + linesPerMm - 1) / linesPerMm);
        ink.assign(static_cast<size_t>(width) * kDots, 0);
        for (long n = 0; n < lines; ++n)
            for (int dot = 0; dot < kDots; ++dot)
                if (paper_markers::Ink(paper, static_cast<size_t>(n), dot))
                    ink[static_cast<size_t>(n * 8 / linesPerMm) * kDots + static_cast<size_t>(dot)] = 1;
    }
    bool Ink(int x, int y) const
    {
        return x >= 0 && x < width && y >= 0 && y < kDots &&
               ink[static_cast<size_t>(x) * kDots + static_cast<size_t>(y)];
    }
};

// How high the trace resting on a baseline climbs in each pixel column:
// the inked dots joined (8 ways) to those at its rest level; text or a
// pulse standing apart from the trace are not reached. Columns the trace
// does not reach hold baseline + 1.
std::vector<int> TraceTops(const Picture& picture, int baseline)
{
    const int top = std::max(0, baseline - kPeakDots - 20);
    const int bottom = std::min(kDots - 1, baseline + 10);
    const int rows = bottom - top + 1;
    std::vector<uint8_t> seen(static_cast<size_t>(picture.width) * static_cast<size_t>(rows), 0);
    std::vector<std::pair<int, int>> open;
    auto visit = [&](int x, int y) {
        if (x < 0 || x >= picture.width || y < top || y > bottom || !picture.Ink(x, y))
            return;
        uint8_t& mark =
            seen[static_cast<size_t>(y - top) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)];
        if (!mark) {
            mark = 1;
            open.emplace_back(x, y);
        }
    };
    for (int x = 0; x < picture.width; ++x)
        for (int y = baseline - 2; y <= baseline + 4; ++y)
            visit(x, y);
    std::vector<int> tops(static_cast<size_t>(picture.width), baseline + 1);
    while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        tops[static_cast<size_t>(x)] = std::min(tops[static_cast<size_t>(x)], y);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                visit(x + dx, y + dy);
    }
    return tops;
}

// The R peaks of one row, in pixels along the paper: the middle of the
// highest columns of each run of columns whose trace climbs past the
// threshold.
std::vector<double> PeakPixels(const Picture& picture, int baseline)
{
    const std::vector<int> tops = TraceTops(picture, baseline);
    std::vector<double> peaks;
    int x = 0;
    while (x < picture.width) {
        if (tops[static_cast<size_t>(x)] > baseline - kPeakThreshold) {
            ++x;
            continue;
        }
        int highest = kDots;
        int from = x;
        int to = x;
        for (; x < picture.width && tops[static_cast<size_t>(x)] <= baseline - kPeakThreshold; ++x) {
            const int top = tops[static_cast<size_t>(x)];
            if (top < highest) {
                highest = top;
                from = to = x;
            } else if (top == highest) {
                to = x;
            }
        }
        peaks.push_back((from + to) / 2.0);
    }
    return peaks;
}

// Beats a window of frames holds, and so the intervals it shows.
int BeatsIn(int from, int frames)
{
    int beats = 0;
    for (double beat : synthetic::BeatFrames(kCaseFrames, kBpm, kFirstBeat))
        beats += beat >= from + 20 && beat < from + frames - 20;
    return beats;
}

struct Row {
    int baseline;
    int intervals; // between two beats of one window, worked out from the case
};

struct Page {
    PaperLayout layout;
    int columns; // auto layouts; rhythm lines for the rhythm page
    bool stored;
};

std::string Name(const Page& page, int speed)
{
    std::ostringstream out;
    out << (page.layout == PaperLayout::Auto         ? "auto"
            : page.layout == PaperLayout::AutoRhythm ? "auto+strip"
                                                     : "rhythm")
        << "-" << page.columns << (page.stored ? "-stored" : "-live") << "-speed" << speed;
    return out.str();
}

// The rows of a page away from the top and bottom texts, with the
// intervals their windows of frames show (every group of a synchronous
// page shows frames 0 .. 2499, the strip and the rhythm lines the frames
// after one another).
std::vector<Row> RowsOf(const Page& page, int speed)
{
    std::vector<Row> rows;
    auto add = [&](int baseline, int intervals) {
        if (baseline - kPeakDots - 8 > 40 && baseline + 8 < 780)
            rows.push_back({baseline, intervals});
    };
    if (page.layout == PaperLayout::Rhythm) {
        for (int k = 0; k < page.columns; ++k)
            add(paper_markers::RowBaseline(k, page.columns), BeatsIn(k * kGroupFrames, kGroupFrames) - 1);
        return rows;
    }
    const int rowsPerGroup = 12 / page.columns;
    const bool strip = page.layout == PaperLayout::AutoRhythm;
    const int slots = strip ? rowsPerGroup + 1 : rowsPerGroup;
    for (int k = 0; k < rowsPerGroup; ++k)
        add(paper_markers::RowBaseline(k, slots), page.columns * (BeatsIn(0, kGroupFrames) - 1));
    if (strip)
        add(paper_markers::RowBaseline(slots - 1, slots),
            BeatsIn(0, page.columns * kGroupFrames + (page.columns - 1) * StripGapFrames(speed)) - 1);
    return rows;
}

class PaperSpeed : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Settings.printarrange = 1;
        g_Settings.printsyncmode = 0;
        // The texts as the cart prints them (start-up sets it).
        textbold = PrintTextBold(LanguageCharset());
        synthetic::WriteSpikeCase(base, kCaseFrames, kBpm, kFirstBeat, kPeakMv);
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_nPrintStart = 0;
        textbold = 2;
    }

    void Check(const Page& page, int speed)
    {
        const std::string name = Name(page, speed);
        PaperOptions options;
        options.layout = page.layout;
        options.columns = page.layout == PaperLayout::Rhythm ? 4 : page.columns;
        options.strips = page.columns;
        options.speed = speed;
        options.gain = kGain;
        options.subDots = kGroupFrames;
        options.storedCase = page.stored;
        std::vector<uint8_t> paper;
        ASSERT_EQ(RenderCasePaper(base, options, &paper), 0) << name;
        std::filesystem::create_directories(ARTIFACT_DIR);
        EXPECT_TRUE(WritePaperPngToScale(std::string(ARTIFACT_DIR) + "/cart-print-speed-" + name + ".png", paper,
                                         std::vector<uint8_t>(paper.size() / kLine, uint8_t(kLinesPerMm[speed]))));
        const Picture picture(paper, kLinesPerMm[speed]);

        const double expected = 60.0 / kBpm * kMmPerSecond[speed] * 8;
        for (const Row& row : RowsOf(page, speed)) {
            const std::vector<double> peaks = PeakPixels(picture, row.baseline);
            int measured = 0;
            for (size_t i = 1; i < peaks.size(); ++i) {
                const double interval = peaks[i] - peaks[i - 1];
                // Intervals across a group's end or a lead-in are not beats.
                if (interval < 0.85 * expected || interval > 1.15 * expected)
                    continue;
                ++measured;
                EXPECT_NEAR(interval, expected, 1.0)
                    << name << ", row at dot " << row.baseline << ": interval " << i << " at pixel " << peaks[i - 1];
            }
            EXPECT_GE(measured, row.intervals) << name << ", row at dot " << row.baseline << ": intervals measured";
        }
    }

    CartFolder folder;
    const std::string base = synthetic::CaseIn(folder.Program("archive"));
};

TEST_P(PaperSpeed, EveryIntervalOnThePaperIsTheRecordingsInEveryLayout)
{
    const Page pages[] = {
        {PaperLayout::Auto, 2, false},       {PaperLayout::Auto, 3, false},       {PaperLayout::Auto, 4, false},
        {PaperLayout::Auto, 6, false},       {PaperLayout::Auto, 12, false},      {PaperLayout::AutoRhythm, 2, false},
        {PaperLayout::AutoRhythm, 3, false}, {PaperLayout::AutoRhythm, 4, false}, {PaperLayout::AutoRhythm, 6, false},
        {PaperLayout::Rhythm, 3, false},     {PaperLayout::Auto, 3, true},        {PaperLayout::Auto, 6, true},
        {PaperLayout::AutoRhythm, 2, true},  {PaperLayout::AutoRhythm, 3, true},  {PaperLayout::AutoRhythm, 4, true},
        {PaperLayout::AutoRhythm, 6, true},  {PaperLayout::Rhythm, 3, true},
    };
    for (const Page& page : pages)
        Check(page, GetParam());
}

// Speed indexes 0 .. 6: 5, 6.25, 10, 12.5, 25, 50 and 100 mm/s.
INSTANTIATE_TEST_SUITE_P(Speeds, PaperSpeed, ::testing::Range(0, 7));

} // namespace
