// The labels of the wave pages hide nothing of the record: each adds its
// dots where no trace, mark or pulse passes, so a page printed with its
// labels holds every dot of the same page printed without them. Where the
// page has room a label stands clear: inside its ink box, widened by a
// millimetre above it and after it along the paper (a quarter of a
// millimetre below and before), the paper holds its own dots alone.
// Fixtures with a beat at the page's start, real waves and waves three
// times as tall, at every speed and at the gains whose traces reach the
// labels; the rows at their fixed places. And every label a page places,
// as it records them (the top and bottom texts, the column gains, the lead
// names, the strip's label, the rhythm lines' times), stands whole on the
// paper where no trace, pulse, mark or other label touches it, in every
// print style at every speed and gain.
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintLabels.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/tests/PaperMarkers.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using paper_markers::kDots;
using paper_markers::kLine;
using paper_markers::kLinesPerMm;
constexpr int kColstep[] = {16, 16, 8, 8, 4, 2, 2};
const char* const kGainTexts[] = {"2.5mm/mV", "5mm/mV", "10mm/mV", "20mm/mV", "40mm/mV", "10/5mm/mV", "20/10mm/mV"};
const char* const kNames[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

bool Ink(const std::vector<uint8_t>& paper, long line, int dot)
{
    return line >= 0 && paper_markers::Ink(paper, static_cast<size_t>(line), dot);
}

// A label as the text primitive lays it along the paper: column c of the
// emboldened image on colstep lines from c x colstep on (the last at
// least 4), bit q of a column q dots up from the band's bottom.
struct Label {
    std::string text;
    std::vector<uint32_t> columns;
    int colstep = 1;
    int qLow = 32, qHigh = -1, cFirst = -1, cLast = -1;

    Label(const std::string& t, int step) : text(t), colstep(step)
    {
        int width = 0;
        int height = 0;
        uint8_t* image = GetPrintTextBitmap(text.c_str(), &width, &height);
        EXPECT_EQ(height, 32) << text;
        columns.assign(static_cast<size_t>(width), 0);
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 4; ++k)
                columns[c] |= uint32_t(image[c * 4 + k]) << (8 * (3 - k));
        std::free(image);
        for (int c = 0; c < width; ++c)
            for (int b = 1; b <= textbold && c + b < width; ++b)
                columns[c] |= columns[c + b];
        for (int c = 0; c < width; ++c)
            for (int q = 0; q < 32; ++q)
                if (columns[c] & (0x80000000u >> q)) {
                    qLow = std::min(qLow, q);
                    qHigh = std::max(qHigh, q);
                    cFirst = cFirst < 0 ? c : cFirst;
                    cLast = c;
                }
    }
    int Lines() const { return (static_cast<int>(columns.size()) - 1) * colstep + std::max(4, colstep); }
    // The label's dot q at line offset i.
    bool Dot(int i, int q) const
    {
        if (i < 0 || i >= Lines() || q < 0 || q > 31)
            return false;
        const size_t c = std::min(columns.size() - 1, static_cast<size_t>(i / colstep));
        return (columns[c] & (0x80000000u >> q)) != 0;
    }
};

// Bits p0 .. p0 + 31 of a paper line, p0 the most significant.
uint32_t Bits32(const std::vector<uint8_t>& paper, long line, int p0)
{
    uint64_t window = 0;
    for (int k = 0; k < 5; ++k) {
        const int byte = p0 / 8 + k;
        window = (window << 8) | (byte < static_cast<int>(kLine) ? paper[static_cast<size_t>(line) * kLine + byte] : 0);
    }
    return static_cast<uint32_t>(window >> (8 - p0 % 8));
}

// The label placed from line x with its bit q at bit position p0 + q (dot
// 832 - p0 - q) stands clear: in its ink box and a millimetre around it
// (8 dots above, 8 text columns after it) the paper holds its dots alone,
// so that no trace comes near enough to seem to touch or cross it. Below
// and before it a quarter of a millimetre: a lead's name sits on its
// row's baseline, and the lines before a label were drawn before it (a
// lead-in's pulses).
bool ClearAt(const std::vector<uint8_t>& paper, const Label& label, long x, int p0)
{
    const int bottom = kDots - p0; // dot of q = 0
    const int margin = 8 * label.colstep;
    // Nothing is before the paper's first line.
    const long from = std::max(0L, x + label.cFirst * label.colstep - 2 * label.colstep);
    const long to = x + label.cLast * label.colstep + std::max(4, label.colstep) - 1 + margin;
    if (from < 0 || to >= static_cast<long>(paper.size() / kLine))
        return false;
    for (long line = from; line <= to; ++line)
        for (int q = label.qLow - 2; q <= label.qHigh + 8; ++q)
            if (Ink(paper, line, bottom - q) != label.Dot(static_cast<int>(line - x), q))
                return false;
    return true;
}

// Whether the label stands clear somewhere with its ink box between dots
// top and bottom.
bool FoundClear(const std::vector<uint8_t>& paper, const Label& label, int top, int bottom)
{
    if (label.cFirst < 0)
        return false;
    const long lines = static_cast<long>(paper.size() / kLine);
    const uint32_t rows = (0xFFFFFFFFu >> label.qLow) & ~(label.qHigh >= 31 ? 0u : 0xFFFFFFFFu >> (label.qHigh + 1));
    const uint32_t want = label.columns[static_cast<size_t>(label.cFirst)] & rows;
    for (int p0 = 0; p0 + 32 <= kDots; ++p0) {
        if (kDots - p0 - label.qHigh < top || kDots - p0 - label.qLow > bottom)
            continue;
        // Its first inked column first, then the whole box.
        // A label may begin before the paper with columns it does not ink.
        for (long x = -static_cast<long>(label.cFirst) * label.colstep; x + label.Lines() <= lines; ++x) {
            const long at = x + label.cFirst * label.colstep;
            if ((Bits32(paper, at, p0) & rows) == want && ClearAt(paper, label, x, p0))
                return true;
        }
    }
    return false;
}

// Where a placed label stands on the paper: the first lines of its whole
// images at its rows (bit p0 of a line its bit 0), and of those the ones
// that stand clear, the paper within their ink box and a quarter of a
// millimetre around it (2 dots across, 2 text columns along) holding the
// label's own dots alone.
struct Standing {
    std::vector<long> whole;
    std::vector<long> clear;
};

Standing FindStanding(const std::vector<uint8_t>& paper, const Label& label, int p0)
{
    Standing found;
    if (label.cFirst < 0)
        return found;
    const long lines = static_cast<long>(paper.size() / kLine);
    const int step = label.colstep;
    const long inkFrom = label.cFirst * step;
    const long inkTo = label.cLast * step + std::max(4, step) - 1;
    const uint32_t rows = (0xFFFFFFFFu >> label.qLow) & ~(label.qHigh >= 31 ? 0u : 0xFFFFFFFFu >> (label.qHigh + 1));
    const int bottom = kDots - p0;
    for (long x = -inkFrom; x + inkTo < lines; ++x) {
        bool whole = true;
        for (long i = inkFrom; whole && i <= inkTo; ++i) {
            const uint32_t want =
                label.columns[std::min(label.columns.size() - 1, static_cast<size_t>(i / step))] & rows;
            whole = (Bits32(paper, x + i, p0) & want) == want;
        }
        if (!whole)
            continue;
        found.whole.push_back(x);
        bool clear = true;
        for (long i = inkFrom - 2 * step; clear && i <= inkTo + 2 * step; ++i)
            for (int q = label.qLow - 2; clear && q <= label.qHigh + 2; ++q)
                clear = Ink(paper, x + i, bottom - q) == label.Dot(static_cast<int>(i), q);
        if (clear)
            found.clear.push_back(x);
    }
    return found;
}

// Every label the page placed stands whole and clear. Results: the
// failures, each naming the label and what it meets.
std::vector<std::string> LabelsNotStanding(const std::vector<uint8_t>& paper, const std::vector<PlacedLabel>& placed,
                                           int speed)
{
    std::vector<std::string> failures;
    // Labels of the same text on the same rows stand at as many places.
    std::map<std::pair<std::string, int>, int> wanted;
    for (const PlacedLabel& label : placed) {
        const Label image(label.text, kColstep[speed]);
        const int p0 = kDots - label.box.y1 - image.qLow;
        if (label.box.y0 < 1 || label.box.y1 > kDots || kDots - p0 - image.qHigh != label.box.y0) {
            failures.push_back("\"" + label.text + "\" placed across the paper's edge (dots " +
                               std::to_string(label.box.y0) + " .. " + std::to_string(label.box.y1) + ")");
            continue;
        }
        wanted[{label.text, p0}] += 1;
    }
    for (const auto& [key, count] : wanted) {
        const Label image(key.first, kColstep[speed]);
        const Standing found = FindStanding(paper, image, key.second);
        if (static_cast<int>(found.clear.size()) >= count)
            continue;
        std::ostringstream out;
        out << "\"" << key.first << "\" at dots " << kDots - key.second - image.qHigh << " .. "
            << kDots - key.second - image.qLow << ": " << count << " placed, " << found.clear.size()
            << " standing clear";
        if (found.whole.size() > found.clear.size()) {
            out << "; touched at line";
            for (const long x : found.whole)
                if (std::find(found.clear.begin(), found.clear.end(), x) == found.clear.end())
                    out << " " << x + image.cFirst * image.colstep;
        } else {
            out << "; not whole on the paper";
        }
        failures.push_back(out.str());
    }
    return failures;
}

struct Page {
    PaperLayout layout;
    int columns; // rhythm page: its lines
    bool stored;
};

std::string PageName(const Page& page, int speed, int gain)
{
    std::ostringstream out;
    out << (page.layout == PaperLayout::Auto         ? "auto"
            : page.layout == PaperLayout::AutoRhythm ? "auto+strip"
            : page.layout == PaperLayout::Rhythm     ? "rhythm"
                                                     : "average")
        << "-" << page.columns << (page.stored ? "-stored" : "-live") << "-speed" << speed << "-gain" << gain;
    return out.str();
}

const Page kPages[] = {
    {PaperLayout::Auto, 2, false},       {PaperLayout::Auto, 3, false},       {PaperLayout::Auto, 4, false},
    {PaperLayout::Auto, 6, false},       {PaperLayout::Auto, 12, false},      {PaperLayout::AutoRhythm, 2, false},
    {PaperLayout::AutoRhythm, 3, false}, {PaperLayout::AutoRhythm, 4, false}, {PaperLayout::AutoRhythm, 6, false},
    {PaperLayout::Rhythm, 3, false},     {PaperLayout::Auto, 3, true},        {PaperLayout::AutoRhythm, 3, true},
    {PaperLayout::AutoRhythm, 6, true},  {PaperLayout::Rhythm, 3, true},
};

// Frames of 12 leads: the synthetic waves times scale, from a beat's QRS on
// (its P wave left off the page), so that the page's first samples are a
// QRS under the labels at the traces' start.
std::vector<int16_t> QrsFirst(int seconds, int scale)
{
    std::vector<int16_t> frames = synthetic::Frames(seconds + 1);
    frames.erase(frames.begin(), frames.begin() + 200 * 12);
    frames.resize(static_cast<size_t>(seconds) * 1000 * 12);
    for (int16_t& v : frames)
        v = static_cast<int16_t>(std::clamp(scale * v, -32000, 32000));
    return frames;
}

class LabelClearance : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Settings.printarrange = 1;
        // The labels in the text the cart prints (start-up sets it).
        textbold = PrintTextBold(LanguageCharset());
        synthetic::WriteCase(base, 30);
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_nPrintStart = 0;
        textbold = 2;
    }

    std::vector<uint8_t> Render(const Page& page, int speed, int gain, bool labels, int frames)
    {
        PaperOptions options;
        options.layout = page.layout;
        options.columns = page.layout == PaperLayout::Rhythm ? 4 : page.columns;
        options.strips = page.layout == PaperLayout::Rhythm ? page.columns : 3;
        options.speed = speed;
        options.gain = gain;
        options.subDots = frames;
        options.storedCase = page.stored;
        options.labels = labels;
        std::vector<uint8_t> paper;
        EXPECT_EQ(RenderCasePaper(base, options, &paper), 0) << PageName(page, speed, gain);
        return paper;
    }

    void WriteArtifact(const std::vector<uint8_t>& paper, int speed, const std::string& name)
    {
        std::filesystem::create_directories(ARTIFACT_DIR);
        const std::vector<uint8_t> pitch(paper.size() / kLine, static_cast<uint8_t>(kLinesPerMm[speed]));
        EXPECT_TRUE(
            WritePaperPngToScale(std::string(ARTIFACT_DIR) + "/cart-print-labels-" + name + ".png", paper, pitch));
    }

    // The page with and without its labels: the labelled paper has every
    // dot of the bare one (the same lines, the labels' dots added).
    void ExpectNothingHidden(const Page& page, int speed, int gain, int frames, const std::string& artifact)
    {
        const std::string name = PageName(page, speed, gain);
        const std::vector<uint8_t> labelled = Render(page, speed, gain, true, frames);
        const std::vector<uint8_t> bare = Render(page, speed, gain, false, frames);
        if (!artifact.empty())
            WriteArtifact(labelled, speed, artifact);
        ASSERT_EQ(labelled.size(), bare.size()) << name;
        size_t hidden = 0;
        size_t first = labelled.size();
        for (size_t i = 0; i < bare.size(); ++i)
            if (bare[i] & ~labelled[i]) {
                hidden += 1;
                first = std::min(first, i);
            }
        EXPECT_EQ(hidden, 0u) << name << ": dots of the record hidden, the first at line " << first / kLine;
        EXPECT_NE(labelled, bare) << name << ": the labels printed";
    }

    // One of the forms stands clear with its ink between dots top and
    // bottom.
    void ExpectClear(const std::vector<uint8_t>& paper, const std::vector<std::string>& forms, int top, int bottom,
                     int speed, const std::string& name)
    {
        for (const std::string& form : forms)
            if (FoundClear(paper, Label(form, kColstep[speed]), top, bottom))
                return;
        ADD_FAILURE() << name << ": \"" << forms.front() << "\" does not stand clear";
    }

    // Every lead name (or rhythm line's time) and the strip's label stand
    // clear within their row: between halfway to the baselines above and
    // below (the top text's band and the paper's bottom edge at the ends).
    void ExpectRowLabelsClear(const Page& page, int speed, int gain, int frames)
    {
        const std::string name = PageName(page, speed, gain);
        const std::vector<uint8_t> paper = Render(page, speed, gain, true, frames);
        std::vector<int> baselines;
        std::vector<std::string> texts;
        if (page.layout == PaperLayout::Rhythm) {
            for (int k = 0; k < page.columns; ++k) {
                baselines.push_back(paper_markers::RowBaseline(k, page.columns));
                char time[16];
                std::snprintf(time, sizeof time, "%02d:%02d", k * frames / 60000, (k * frames / 1000) % 60);
                texts.push_back(time);
            }
        } else {
            const int rows = 12 / page.columns;
            const int slots = page.layout == PaperLayout::AutoRhythm ? rows + 1 : rows;
            for (int k = 0; k < slots; ++k)
                baselines.push_back(paper_markers::RowBaseline(k, slots));
            for (int lead = 0; lead < rows; ++lead)
                texts.push_back(kNames[lead]);
            // The strip's label under it, beside the bottom text.
            if (page.layout == PaperLayout::AutoRhythm)
                texts.push_back(std::string("II ") + kGainTexts[gain]);
        }
        if (page.columns == 3)
            WriteArtifact(paper, speed, name);
        for (size_t k = 0; k < texts.size(); ++k) {
            const int top = k > 0 ? (baselines[k - 1] + baselines[k]) / 2 : 41;
            const int bottom = k + 1 < baselines.size() ? (baselines[k] + baselines[k + 1]) / 2 : kDots - 1;
            ExpectClear(paper, {texts[k]}, top, bottom, speed, name + ", label \"" + texts[k] + "\"");
            if (page.layout == PaperLayout::Auto || page.layout == PaperLayout::AutoRhythm)
                for (int c = 1; c < page.columns && k < static_cast<size_t>(12 / page.columns); ++c)
                    ExpectClear(paper, {kNames[c * (12 / page.columns) + static_cast<int>(k)]}, top, bottom, speed,
                                name + ", column " + std::to_string(c) + " row " + std::to_string(k));
        }
    }

    // The page of options renders, places labels, and every one stands
    // whole and clear; failures name the page.
    void ExpectEveryLabelStanding(PaperOptions options, const std::string& name)
    {
        std::vector<PlacedLabel> placed;
        options.placedLabels = &placed;
        std::vector<uint8_t> paper;
        ASSERT_EQ(RenderCasePaper(base, options, &paper), 0) << name;
        EXPECT_FALSE(placed.empty()) << name;
        const std::vector<std::string> failures = LabelsNotStanding(paper, placed, options.speed);
        for (size_t k = 0; k < failures.size() && k < 4; ++k)
            ADD_FAILURE() << name << ": " << failures[k];
        if (options.gain == 2 && options.speed <= 3 && !options.storedCase &&
            (options.layout == PaperLayout::Rhythm || options.columns == 2))
            WriteArtifact(paper, options.speed, name);
    }

    CartFolder folder;
    const std::string base = synthetic::CaseIn(folder.Program("archive"));
};

class LabelsAtSpeed : public LabelClearance, public ::testing::WithParamInterface<int> {};

// A QRS at the start of every column, group and rhythm line, real and three
// times as tall: no label hides a dot of it.
TEST_P(LabelsAtSpeed, NoLabelHidesADotOfTheRecord)
{
    const int speed = GetParam();
    for (const int scale : {1, 3}) {
        synthetic::WriteFrames(base, QrsFirst(30, scale));
        for (const Page& page : kPages)
            for (const int gain : {2, 3, 6}) {
                const bool named = scale == 3 && gain == 6 && page.columns == 3 && !page.stored;
                ExpectNothingHidden(page, speed, gain, 3000,
                                    named ? PageName(page, speed, gain) + "-tall" : std::string());
            }
    }
}

// Speed indexes 0 .. 6: 5, 6.25, 10, 12.5, 25, 50 and 100 mm/s.
INSTANTIATE_TEST_SUITE_P(Speeds, LabelsAtSpeed, ::testing::Range(0, 7));

// The average-beat page at the speeds of the result pages: its beats and
// their dotted marks, a QRS near the window's start.
TEST_F(LabelClearance, NoLabelHidesADotOfTheAverageBeats)
{
    for (const int scale : {1, 3}) {
        synthetic::WriteFrames(base, QrsFirst(30, scale));
        std::filesystem::remove(base + ".app");
        for (const int speed : {4, 5})
            for (const int gain : {2, 3, 6})
                for (const int columns : {2, 3, 4})
                    ExpectNothingHidden({PaperLayout::Average, columns, false}, speed, gain, 3000,
                                        scale == 1 && gain == 2
                                            ? PageName({PaperLayout::Average, columns, false}, speed, gain)
                                            : std::string());
    }
}

// Real waves at 10 mm/mV with a QRS at every start: at 25, 50 and 100 mm/s
// the lead-in holds each name beside the calibration pulses, or the name
// stands above its trace; the rhythm lines' times likewise.
TEST_F(LabelClearance, RowLabelsStandClearWhereThePageHasRoom)
{
    synthetic::WriteFrames(base, QrsFirst(30, 1));
    for (const int speed : {4, 5, 6})
        for (const Page& page : kPages)
            ExpectRowLabelsClear(page, speed, 2, 3000);
}

// Every print style, live and stored (the layout the print threads take
// for it), at every paper speed and gain: each label the page places (the
// top and bottom texts, the column gains, the lead names, the strip's
// label, the rhythm lines' times) stands whole, where no trace, pulse,
// mark or other label touches it.
class EveryLabel : public LabelClearance, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLabel, StandsWholeWhereNothingElseIs)
{
    const int style = GetParam();
    const PrintStyleLayout layout = LayoutOfPrintStyle(style);
    synthetic::WriteCase(base, 40);
    for (const bool stored : {false, true})
        for (int speed = 0; speed < kPrintSpeeds; ++speed)
            for (int gain = 0; gain < kPrintGains; ++gain) {
                PaperOptions options;
                options.layout = layout.rhythm  ? PaperLayout::Rhythm
                                 : layout.strip ? PaperLayout::AutoRhythm
                                                : PaperLayout::Auto;
                options.columns = layout.columns;
                options.strips = layout.rhythm ? layout.lines : 3;
                options.speed = speed;
                options.gain = gain;
                options.storedCase = stored;
                // A stored case's row naming every filter: the longest
                // bottom text, which runs past the bitmap's end at 5 mm/s.
                options.filterCode = stored ? 1324 : 0;
                ExpectEveryLabelStanding(options, "style" + std::to_string(style) + (stored ? "-stored" : "-live") +
                                                      "-speed" + std::to_string(speed) + "-gain" +
                                                      std::to_string(gain));
            }
}

INSTANTIATE_TEST_SUITE_P(Styles, EveryLabel, ::testing::Range(0, kPrintStyles));

// Rhythm lines of 20 s at 5 mm/s run past the bitmap's end while the
// longest bottom text still runs: the bitmap's rest is carried on, the
// texts come out whole.
TEST_F(LabelClearance, LabelsOfRhythmLinesLongerThanTheBitmapStandWhole)
{
    synthetic::WriteCase(base, 40);
    for (const bool stored : {false, true}) {
        PaperOptions options;
        options.layout = PaperLayout::Rhythm;
        options.strips = 2;
        options.speed = 0;
        options.subDots = 20000;
        options.storedCase = stored;
        options.filterCode = stored ? 1324 : 0;
        ExpectEveryLabelStanding(options, stored ? "rhythm-2x20s-stored" : "rhythm-2x20s-live");
    }
}

// The average-beat page (printed at 25 or 50 mm/s whatever the job's
// speed) in its 2, 3 and 4 columns, with and without its marks, at every
// gain: each label stands whole where nothing else is.
TEST_F(LabelClearance, EveryLabelOfTheAverageBeatPageStandsWholeWhereNothingElseIs)
{
    synthetic::WriteFrames(base, QrsFirst(30, 1));
    std::filesystem::remove(base + ".app");
    for (const int speed : {4, 5})
        for (const int columns : {2, 3, 4})
            for (const int marks : {0, 1})
                for (int gain = 0; gain < kPrintGains; ++gain) {
                    PaperOptions options;
                    options.layout = PaperLayout::Average;
                    options.columns = columns;
                    options.marks = marks;
                    options.speed = speed;
                    options.gain = gain;
                    ExpectEveryLabelStanding(options, "average-" + std::to_string(columns) + "-marks" +
                                                          std::to_string(marks) + "-speed" + std::to_string(speed) +
                                                          "-gain" + std::to_string(gain));
                }
}

} // namespace
