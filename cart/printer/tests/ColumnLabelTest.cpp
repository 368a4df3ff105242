// The labels of the automatic column layouts on paper: the first top text,
// every column's gain text and the speed-and-filter text stand whole and
// clear (no other label, pulse or paper end cuts into them) at every speed
// and gain, live and stored. A flat case (every lead at +0.25 mV) keeps the
// traces out of the label bands, so what is found there is labels and
// pulses only; its traces are straight lines whose length along the paper
// tells the frames each column shows.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/ColumnLabels.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/tests/PaperMarkers.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kLine = 104;
// Recorder line pitch (lines a millimetre) and text column step by speed.
constexpr int kLinesPerMm[] = {128, 128, 64, 64, 32, 16, 16};
constexpr int kColstep[] = {16, 16, 8, 8, 4, 2, 2};
const char* const kGainTexts[] = {"2.5mm/mV", "5mm/mV", "10mm/mV", "20mm/mV", "40mm/mV", "10/5mm/mV", "20/10mm/mV"};
const char* const kGainNumbers[] = {"2.5", "5", "10", "20", "40", "10/5", "20/10"};
// Byte bands of a 32-dot text at dot row 0 (top) and 790 (bottom).
constexpr int kTopBand = 100;
constexpr int kBottomBand = 1;

// The lines a text leaves in its 4-byte band, as the text primitive lays
// it: emboldened columns, colstep lines each, the last at least 4.
std::vector<uint32_t> TextLines(const std::string& text, int colstep)
{
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap(text.c_str(), &width, &height);
    EXPECT_EQ(height, 32) << text;
    std::vector<uint32_t> columns(static_cast<size_t>(width));
    for (int c = 0; c < width; ++c)
        for (int k = 0; k < 4; ++k)
            columns[c] |= uint32_t(image[c * 4 + k]) << (8 * k);
    std::free(image);
    for (int c = 0; c < width; ++c)
        for (int b = 1; b <= textbold && c + b < width; ++b)
            columns[c] |= columns[c + b];
    std::vector<uint32_t> lines;
    for (int c = 0; c < width; ++c)
        lines.insert(lines.end(), c + 1 < width ? colstep : std::max(colstep, 4), columns[c]);
    return lines;
}

uint32_t BandAt(const std::vector<uint8_t>& paper, size_t line, int band)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= uint32_t(paper[line * kLine + band + k]) << (8 * k);
    return v;
}

// First line at or after from where the text stands whole; -1 when nowhere.
long Find(const std::vector<uint8_t>& paper, int band, const std::vector<uint32_t>& text, size_t from)
{
    const size_t lines = paper.size() / kLine;
    for (size_t x = from; x + text.size() <= lines; ++x) {
        size_t i = 0;
        while (i < text.size() && BandAt(paper, x + i, band) == text[i])
            ++i;
        if (i == text.size())
            return static_cast<long>(x);
    }
    return -1;
}

struct Found {
    std::string text;
    long at = -1;
    size_t length = 0;
};

// The earliest of the candidate texts from line from on (the longer one
// where two start together).
Found FindFirst(const std::vector<uint8_t>& paper, int band, const std::vector<std::string>& candidates, int colstep,
                size_t from)
{
    Found best;
    for (const std::string& text : candidates) {
        const std::vector<uint32_t> lines = TextLines(text, colstep);
        const long at = Find(paper, band, lines, from);
        if (at >= 0 && (best.at < 0 || at < best.at || (at == best.at && lines.size() > best.length)))
            best = {text, at, lines.size()};
    }
    return best;
}

// Blank band lines next to the label on either side, up to limit.
std::pair<long, long> BlankAround(const std::vector<uint8_t>& paper, int band, const Found& label, long limit)
{
    const long lines = static_cast<long>(paper.size() / kLine);
    long before = 0;
    while (before < limit && label.at - before - 1 >= 0 && BandAt(paper, label.at - before - 1, band) == 0)
        ++before;
    const long end = label.at + static_cast<long>(label.length);
    long after = 0;
    while (after < limit && end + after < lines && BandAt(paper, end + after, band) == 0)
        ++after;
    if (label.at - before == 0)
        before = limit;
    if (end + after == lines)
        after = limit;
    return {before, after};
}

struct PageCase {
    PaperLayout layout;
    int columns;
    bool stored;
    int printlength;
    int seconds = 40; // of the record; a 10-s one has each column's frames counted
};

std::string Name(const PageCase& c, int speed, int gain)
{
    std::ostringstream out;
    out << (c.layout == PaperLayout::Auto ? "auto " : "auto+1 ") << c.columns << " columns"
        << (c.stored ? " stored" : " live") << " printlength " << c.printlength << " record " << c.seconds
        << " s speed " << speed << " gain " << gain;
    return out.str();
}

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << (c.layout == PaperLayout::Auto ? "auto " : "auto+1 ") << c.columns << (c.stored ? " stored" : " live")
         << " printlength " << c.printlength << " record " << c.seconds << " s";
}

// Dots a lead at +0.25 mV stands above its baseline: a tenth of a
// millimetre per mV of the gain times 0.25 x 8 dots; chest leads at half
// the gain on the split gains.
int RestDots(int gain, int position)
{
    static constexpr int kTenths[] = {25, 50, 100, 200, 400, 100, 200};
    const int tenths = (gain == 5 || gain == 6) && position >= 6 ? kTenths[gain] / 2 : kTenths[gain];
    return tenths / 5;
}

// Runs of ink along the dot row, longer than a calibration pulse's top
// (at most 180 lines): each a column's trace.
std::vector<long> TraceRuns(const std::vector<uint8_t>& paper, int dot)
{
    std::vector<long> runs;
    long run = 0;
    const size_t lines = paper.size() / kLine;
    for (size_t line = 0; line <= lines; ++line) {
        if (line < lines && paper_markers::Ink(paper, line, dot)) {
            ++run;
            continue;
        }
        if (run > 200)
            runs.push_back(run);
        run = 0;
    }
    return runs;
}

class ColumnLabelPaper : public ::testing::TestWithParam<PageCase> {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }
    void WriteRecord(int seconds)
    {
        // Flat: the traces stay near their rows' centres, out of the label
        // bands.
        synthetic::WriteFrames(base, std::vector<int16_t>(static_cast<size_t>(seconds) * 1000 * 12, 100));
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_nPrintStart = 0;
    }

    // Every label of one page whole and clear; failures name the page.
    void CheckPage(const PageCase& c, int speed, int gain)
    {
        const std::string name = Name(c, speed, gain);
        g_Settings.printlength = c.printlength;
        PaperOptions options;
        options.layout = c.layout;
        options.columns = c.columns;
        options.speed = speed;
        options.gain = gain;
        options.storedCase = c.stored;
        std::vector<uint8_t> paper;
        ASSERT_EQ(RenderCasePaper(base, options, &paper), 0) << name;
        const int colstep = kColstep[speed];
        // A quarter millimetre of blank band on each side.
        const long margin = kLinesPerMm[speed] / 4;

        const std::string gainText = kGainTexts[gain];
        const std::vector<std::string> first = {"AUTO " + gainText, "AUTO  " + gainText, gainText, kGainNumbers[gain]};
        const std::vector<std::string> later = {gainText, kGainNumbers[gain]};
        size_t from = 0;
        for (int column = 0; column < c.columns; ++column) {
            const Found label = FindFirst(paper, kTopBand, column == 0 ? first : later, colstep, from);
            ASSERT_GE(label.at, 0) << name << ": no whole label for column " << column;
            const auto [before, after] = BlankAround(paper, kTopBand, label, margin);
            EXPECT_TRUE(before >= margin && after >= margin)
                << name << ": column " << column << " label \"" << label.text << "\" at line " << label.at
                << " has other ink " << before << " lines before and " << after << " after it";
            from = static_cast<size_t>(label.at) + label.length;
        }
        EXPECT_LT(FindFirst(paper, kTopBand, later, colstep, from).at, 0) << name << ": a label too many";

        std::string unused;
        std::string bottom;
        std::string filter;
        PrintLabel(&unused, &bottom, &filter, gain, speed, kLabelAuto, c.stored ? 10 : 0, 0);
        const Found label = FindFirst(paper, kBottomBand, {bottom}, colstep, 0);
        ASSERT_GE(label.at, 0) << name << ": speed and filter text \"" << bottom << "\" not whole";
        const auto [before, after] = BlankAround(paper, kBottomBand, label, margin);
        EXPECT_TRUE(before >= margin && after >= margin) << name << ": speed and filter text has other ink " << before
                                                         << " lines before and " << after << " after it";
        if (c.seconds == 10)
            ExpectColumnFrames(paper, c, speed, gain, name);
    }

    // Every column of every row shows at least the frames the record gives
    // a column with 324-frame gaps between the strip's groups (3000 asked,
    // (10000 - (columns - 1) x 324) / columns when that is less): the
    // names' room between two groups takes none of the leads' trace.
    void ExpectColumnFrames(const std::vector<uint8_t>& paper, const PageCase& c, int speed, int gain,
                            const std::string& name)
    {
        const bool strip = c.layout == PaperLayout::AutoRhythm;
        const int rows = 12 / c.columns;
        const int slots = strip ? rows + 1 : rows;
        const int least = strip ? std::min(3000, (c.seconds * 1000 - (c.columns - 1) * 324) / c.columns) : 3000;
        for (int k = 0; k < rows; ++k) {
            // Row k of the groups whose traces stand at a level, in paper
            // order (the split gains halve the chest leads').
            std::map<int, std::vector<int>> groupsAt;
            for (int g = 0; g < c.columns; ++g)
                groupsAt[std::clamp(paper_markers::RowBaseline(k, slots) - RestDots(gain, g * rows + k), 41,
                                    784 - g_Settings.printwidth - 1)]
                    .push_back(g);
            for (const auto& [level, groups] : groupsAt) {
                const std::vector<long> runs = TraceRuns(paper, level);
                ASSERT_EQ(runs.size(), groups.size()) << name << ", row " << k << ": traces at dot " << level;
                for (size_t i = 0; i < runs.size(); ++i)
                    EXPECT_GE(runs[i] / paper_markers::LinesPerFrame(speed), least - 10)
                        << name << ", row " << k << " column " << groups[i] << ": " << runs[i] << " lines";
            }
        }
    }

    CartFolder folder;
    const std::string base = synthetic::CaseIn(folder.Program("archive"));
};

class ColumnLabelPicture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }
    CartFolder folder;
    const std::string base = synthetic::CaseIn(folder.Program("archive"));
};

// Each layout of the table in its own test, so that a busy machine's
// slowness spreads over them.
TEST_P(ColumnLabelPaper, EveryLabelStandsWholeAndClearAtEverySpeedAndGain)
{
    const PageCase& page = GetParam();
    WriteRecord(page.seconds);
    for (int speed = 0; speed <= 6; ++speed)
        for (int gain = 0; gain <= 6; ++gain)
            CheckPage(page, speed, gain);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ColumnLabelPaper,
    ::testing::Values(PageCase {PaperLayout::Auto, 2, false, 0}, PageCase {PaperLayout::Auto, 3, false, 0},
                      PageCase {PaperLayout::Auto, 4, false, 0}, PageCase {PaperLayout::Auto, 6, false, 0},
                      PageCase {PaperLayout::Auto, 12, false, 0}, PageCase {PaperLayout::AutoRhythm, 2, false, 0},
                      PageCase {PaperLayout::AutoRhythm, 3, false, 0}, PageCase {PaperLayout::AutoRhythm, 4, false, 0},
                      PageCase {PaperLayout::AutoRhythm, 6, false, 0}, PageCase {PaperLayout::Auto, 3, true, 0},
                      PageCase {PaperLayout::Auto, 6, true, 0}, PageCase {PaperLayout::AutoRhythm, 3, true, 0},
                      PageCase {PaperLayout::AutoRhythm, 6, true, 0}, PageCase {PaperLayout::Auto, 4, false, 4},
                      PageCase {PaperLayout::AutoRhythm, 3, false, 4}, PageCase {PaperLayout::AutoRhythm, 2, true, 4},
                      // A 10-s record, each column's frames counted.
                      PageCase {PaperLayout::AutoRhythm, 2, true, 0, 10},
                      PageCase {PaperLayout::AutoRhythm, 3, true, 0, 10},
                      PageCase {PaperLayout::AutoRhythm, 4, true, 0, 10},
                      PageCase {PaperLayout::AutoRhythm, 6, true, 0, 10}, PageCase {PaperLayout::Auto, 4, true, 0, 10}),
    [](const ::testing::TestParamInfo<PageCase>& info) {
        const PageCase& c = info.param;
        return std::string(c.layout == PaperLayout::Auto ? "Auto" : "AutoStrip") + std::to_string(c.columns) +
               (c.stored ? "Stored" : "Live") + "Length" + std::to_string(c.printlength) + "Record" +
               std::to_string(c.seconds) + "s";
    });

// Hand derivation at 6.25 mm/s (16 lines a text column, 16 columns a
// character): "20/10mm/mV" takes 2560 lines, "20/10" 1280, the clearance
// 128. A 3006-frame group of 4x3+1 prints at least 2403 lines, and the
// next pulses come 51 lines into its gap.
TEST(ColumnLabelFit, AnOverWideLabelTakesTheFirstShorterFormThatFits)
{
    EXPECT_EQ(LabelLines("20/10mm/mV", 16), 2560);
    EXPECT_EQ(LabelClearance(16), 128);
    struct Case {
        std::string text;
        int gain;
        int room;
        const char* expected;
    };
    const Case cases[] = {
        {"20/10mm/mV", 6, 2403 + 51, "20/10"},
        {"20/10mm/mV", 6, 2560 + 128, "20/10mm/mV"},
        {"20/10mm/mV", 6, 2560 + 127, "20/10"},
        {"AUTO 20/10mm/mV", 6, 15 * 256 + 128, "AUTO 20/10mm/mV"},
        {"AUTO 20/10mm/mV", 6, 15 * 256 + 127, "20/10mm/mV"},
        {"AUTO  10mm/mV", 2, 7 * 256 + 128, "10mm/mV"},
        {"2.5mm/mV", 0, 3 * 256 + 128, "2.5"},
        {"20/10mm/mV", 6, 5 * 256 + 127, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitColumnLabel(c.text, c.gain, c.room, 16), c.expected) << c.text << " in " << c.room;
}

// The 4x3+1 page at 6.25 mm/s and 20/10 mm/mV with real waves, to be looked
// at, at the paper's own proportions.
TEST_F(ColumnLabelPicture, SlowSplitGainStripPageIsLeftToLookAt)
{
    synthetic::WriteCase(base, 30);
    PaperOptions options;
    options.layout = PaperLayout::AutoRhythm;
    options.columns = 3;
    options.speed = 1;
    options.gain = 6;
    std::vector<uint8_t> paper;
    ASSERT_EQ(RenderCasePaper(base, options, &paper), 0);
    std::filesystem::create_directories(ARTIFACT_DIR);
    const std::vector<uint8_t> pitch(paper.size() / kLine, 128);
    EXPECT_TRUE(
        WritePaperPngToScale(std::string(ARTIFACT_DIR) + "/cart-print-auto-rhythm-4x3-6.25-20-10.png", paper, pitch));
}

} // namespace
