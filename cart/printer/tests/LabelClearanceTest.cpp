// Every label on the wave pages stands clear on paper: inside its ink box,
// widened by a millimetre each way, the paper holds the label's own dots
// and nothing else (no trace, mark, pulse or other label).
// Real waves at the gains and speeds that ran traces through the labels:
// 6.25 mm/s at 20/10 mm/mV and 50 mm/s at 20 mm/mV, with the rows at
// their fixed places so that tall waves reach the labels.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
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
#include <sstream>
#include <string>
#include <vector>

namespace {

using paper_markers::kDots;
using paper_markers::kLine;
using paper_markers::kLinesPerMm;
constexpr int kColstep[] = {16, 16, 8, 8, 4, 2, 2};
const char* const kGainTexts[] = {"2.5mm/mV", "5mm/mV", "10mm/mV", "20mm/mV", "40mm/mV", "10/5mm/mV", "20/10mm/mV"};
const char* const kGainNumbers[] = {"2.5", "5", "10", "20", "40", "10/5", "20/10"};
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
    const long from = x + label.cFirst * label.colstep - 2 * label.colstep;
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
        for (long x = 0; x + label.Lines() <= lines; ++x) {
            const long at = x + label.cFirst * label.colstep;
            if ((Bits32(paper, at, p0) & rows) == want && ClearAt(paper, label, x, p0))
                return true;
        }
    }
    return false;
}

struct Page {
    PaperLayout layout;
    int columns;
    bool stored;
};

class LabelClearance : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Settings.printarrange = 1;
        synthetic::WriteCase(base, 30);
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_nPrintStart = 0;
    }

    std::vector<uint8_t> Render(const Page& page, int speed, int gain, const std::string& artifact, int frames)
    {
        PaperOptions options;
        options.layout = page.layout;
        options.columns = page.columns;
        options.speed = speed;
        options.gain = gain;
        options.subDots = frames;
        options.strips = 3;
        options.storedCase = page.stored;
        std::vector<uint8_t> paper;
        EXPECT_EQ(RenderCasePaper(base, options, &paper), 0) << artifact;
        if (!artifact.empty()) {
            std::filesystem::create_directories(ARTIFACT_DIR);
            const std::vector<uint8_t> pitch(paper.size() / kLine, static_cast<uint8_t>(kLinesPerMm[speed]));
            EXPECT_TRUE(WritePaperPngToScale(std::string(ARTIFACT_DIR) + "/" + artifact, paper, pitch));
        }
        return paper;
    }

    // One of the forms stands clear with its box between top and bottom.
    void ExpectClear(const std::vector<uint8_t>& paper, const std::vector<std::string>& forms, int top, int bottom,
                     int speed, const std::string& name)
    {
        for (const std::string& form : forms)
            if (FoundClear(paper, Label(form, kColstep[speed]), top, bottom))
                return;
        ADD_FAILURE() << name << ": \"" << forms.front() << "\" does not stand clear";
    }

    void CheckColumnPage(const Page& page, int speed, int gain, const std::string& artifact)
    {
        std::ostringstream out;
        out << (page.layout == PaperLayout::Auto ? "auto " : "auto+1 ") << page.columns << " columns"
            << (page.stored ? " stored" : " live") << " speed " << speed << " gain " << gain;
        const std::string name = out.str();
        const std::vector<uint8_t> paper = Render(page, speed, gain, artifact, 3000);
        const bool strip = page.layout == PaperLayout::AutoRhythm;
        const int rows = 12 / page.columns;
        const int slots = strip ? rows + 1 : rows;
        const std::string gainText = kGainTexts[gain];
        ExpectClear(paper, {"AUTO " + gainText, "AUTO  " + gainText, gainText, kGainNumbers[gain]}, 0, 40, speed,
                    name + ", top text");
        std::string unused;
        std::string bottom;
        std::string filter;
        PrintLabel(&unused, &bottom, &filter, gain, speed, kLabelAuto, page.stored ? 10 : 0, 0);
        ExpectClear(paper, {bottom}, 780, kDots, speed, name + ", speed and filter text");
        for (int lead = 0; lead < 12; ++lead) {
            const int baseline = (2 * (lead % rows) + 1) * kDots / (2 * slots);
            ExpectClear(paper, {kNames[lead]}, baseline - 64, baseline, speed, name + ", lead " + kNames[lead]);
        }
        if (strip) {
            const int rhythm = kDots - kDots / (2 * slots);
            ExpectClear(paper, {std::string("II ") + gainText}, rhythm - 80, rhythm, speed, name + ", rhythm label");
        }
    }

    CartFolder folder;
    const std::string base = synthetic::CaseIn(folder.Program("archive"));
};

TEST_F(LabelClearance, ColumnPageLabelsStandClearOfTheTraces)
{
    const Page pages[] = {
        {PaperLayout::Auto, 2, false},       {PaperLayout::Auto, 3, false},       {PaperLayout::Auto, 4, false},
        {PaperLayout::Auto, 6, false},       {PaperLayout::Auto, 12, false},      {PaperLayout::AutoRhythm, 2, false},
        {PaperLayout::AutoRhythm, 3, false}, {PaperLayout::AutoRhythm, 4, false}, {PaperLayout::AutoRhythm, 6, false},
        {PaperLayout::Auto, 3, true},        {PaperLayout::AutoRhythm, 3, true},  {PaperLayout::AutoRhythm, 6, true},
    };
    for (const Page& page : pages) {
        const bool named = page.columns == 3 && !page.stored;
        const std::string kind = page.layout == PaperLayout::Auto ? "auto-4x3" : "auto-rhythm-4x3";
        CheckColumnPage(page, 1, 6, named ? "cart-print-labels-" + kind + "-6.25-20-10.png" : "");
        CheckColumnPage(page, 5, 3, named ? "cart-print-labels-" + kind + "-50-20.png" : "");
    }
}

// Tall waves (three times the case's, R up to 4.8 mV) at every speed and
// at the gains whose traces reach the labels: the review print (Auto 4x3),
// the live Auto 4x3 and the four columns of cart_print_case.
TEST_F(LabelClearance, ColumnPageLabelsStandClearAtEverySpeedAndGain)
{
    std::vector<int16_t> frames = synthetic::Frames(30);
    for (int16_t& v : frames)
        v = static_cast<int16_t>(std::clamp(3 * v, -32000, 32000));
    synthetic::WriteFrames(base, frames);
    const Page pages[] = {{PaperLayout::Auto, 3, true}, {PaperLayout::Auto, 3, false}, {PaperLayout::Auto, 4, false}};
    for (int speed = 0; speed <= 6; ++speed)
        for (const int gain : {2, 3, 6})
            for (const Page& page : pages)
                CheckColumnPage(page, speed, gain,
                                std::string("cart-print-labels-tall-") + (page.stored ? "review" : "live") + "-" +
                                    std::to_string(page.columns) + "col-speed" + std::to_string(speed) + "-gain" +
                                    std::to_string(gain) + ".png");
    // The average-beat page (25 and 50 mm/s): its dotted fiducial lines
    // and beats pass the lead names, gain and speed texts.
    for (const int speed : {4, 5})
        for (const int gain : {2, 3, 6})
            for (const int columns : {2, 3, 4}) {
                const std::string name = "average " + std::to_string(columns) + " columns speed " +
                                         std::to_string(speed) + " gain " + std::to_string(gain);
                const std::vector<uint8_t> paper =
                    Render({PaperLayout::Average, columns, false}, speed, gain,
                           "cart-print-labels-tall-average-" + std::to_string(columns) + "col-speed" +
                               std::to_string(speed) + "-gain" + std::to_string(gain) + ".png",
                           3000);
                ExpectClear(paper, {kGainTexts[gain]}, 0, 40, speed, name + ", gain text");
                ExpectClear(paper, {speed == 4 ? "  25mm/s" : "  50mm/s"}, 780, kDots, speed, name + ", speed text");
                const int rows = 12 / columns;
                for (int lead = 0; lead < 12; ++lead) {
                    const int centre = (2 * (lead % rows) + 1) * (kDots / (2 * rows));
                    ExpectClear(paper, {kNames[lead]}, centre - 64, centre + 4, speed, name + ", lead " + kNames[lead]);
                }
            }
}

// The rhythm page's texts: its top and bottom texts and the time of each
// line beside the line's baseline.
TEST_F(LabelClearance, RhythmPageLabelsStandClearOfTheTraces)
{
    for (const bool stored : {false, true})
        for (const auto& [speed, gain] : {std::pair<int, int> {1, 6}, std::pair<int, int> {5, 3}}) {
            const std::string name = std::string(stored ? "stored" : "live") + " rhythm speed " +
                                     std::to_string(speed) + " gain " + std::to_string(gain);
            const Page page {PaperLayout::Rhythm, 2, stored};
            // Lines long enough for the page's texts at 6.25 mm/s.
            const std::vector<uint8_t> paper =
                Render(page, speed, gain, stored && speed == 1 ? "cart-print-labels-rhythm-6.25-20-10.png" : "", 8000);
            const std::string gainText = kGainTexts[gain];
            ExpectClear(paper, {stored ? "RHYTHM  II  " + gainText : "RHYTHM II " + gainText}, 0, 40, speed,
                        name + ", top text");
            std::string unused;
            std::string bottom;
            std::string filter;
            PrintLabel(&unused, &bottom, &filter, gain, speed, kLabelAuto, stored ? 10 : 0, 0);
            if (stored)
                bottom = std::string(speed == 1 ? "6.25mm/s  " : "50mm/s  ") + "REVIEW " + filter;
            ExpectClear(paper, {bottom}, 780, kDots, speed, name + ", speed and filter text");
            // Three lines of 8000 frames: 00:00, 00:08, 00:16, a sixth of
            // the stored page's 832 dots apart (of 800 on the live page).
            const int step = (stored ? kDots : 800) / 6;
            const char* const times[] = {"00:00", "00:08", "00:16"};
            for (int k = 0; k < 3; ++k) {
                const int baseline = (2 * k + 1) * step;
                ExpectClear(paper, {times[k]}, baseline - 64, baseline, speed, name + ", time " + times[k]);
            }
        }
}

} // namespace
