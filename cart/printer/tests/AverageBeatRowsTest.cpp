// A beat taller than its row on the average-beat page stays in its row:
// the stylus stops at the row's edge, never over the captions or the next
// row's trace.
#include "cart/analysis/AppFile.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

constexpr int kLineBytes = kThermalDots / 8;

// Four columns of three rows; lead (page position) tall gets a QRS of
// `millivolts` (negative: a deep S wave), every other lead is flat.
std::vector<uint8_t> RenderPage(CartFolder& folder, int tall, double millivolts)
{
    auto app = std::make_unique<AppFileContents>();
    for (int f = 0; f < kBeatWindowFrames; ++f)
        if (tall >= 0 && f >= 500 && f < 540)
            app->beat[f * kLeadCount + tall] = static_cast<int16_t>(millivolts * 400 * (20 - std::abs(f - 520)) / 20);
    app->beatMarks.mark[3] = 600;
    app->beatMarks.mark[28] = 900;
    const std::string path = folder.File("case.app");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << EncodeAppFile(*app);
    std::vector<uint8_t> paper;
    SetPaperCapture(&paper);
    EXPECT_NE(initdraw(kThermalLines, kThermalDots, 1), nullptr);
    g_nX = 0;
    // As the print thread before its result pages: the pen starts afresh,
    // not where an earlier page left it.
    ClearPreviousPoints();
    PrintTask task;
    task.speed = 4;
    task.gain = 2;
    EXPECT_EQ(PrintAverageQrsFrom(path, &task, 4, 0, nullptr), 0);
    closedraw();
    SetPaperCapture(nullptr);
    return paper;
}

// Dot row y as the layout draws it (1 at the paper's gain-caption edge).
bool Dot(const std::vector<uint8_t>& paper, size_t line, int y)
{
    const int p = kThermalDots - y;
    return paper[line * kLineBytes + size_t(p / 8)] & (0x80 >> (p % 8));
}

int DotsIn(const std::vector<uint8_t>& paper, int y0, int y1)
{
    int dots = 0;
    for (size_t line = 0; line < paper.size() / kLineBytes; ++line)
        for (int y = y0; y <= y1; ++y)
            dots += Dot(paper, line, y);
    return dots;
}

TEST(AverageBeatRowsTest, ATallBeatIsHeldAtItsRowsEdge)
{
    CartFolder folder;
    g_Settings = DeviceSettings();
    g_Settings.printarrange = 1;
    const std::vector<uint8_t> flat = RenderPage(folder, -1, 0);
    const struct {
        int lead;
        double millivolts;
        int y0, y1; // dots the trace must not reach (beyond its row)
        int edge;   // the row's edge, where the trace is held
        const char* what;
    } cases[] = {
        // The caption's 32 dots and the millimetre kept clear under it.
        {0, 4.0, 1, 40, 41, "I: the gain caption"},
        {9, 4.0, 1, 40, 41, "V4: the gain caption of the last column"},
        {1, 4.0, 1, 275, 276, "II: the row above"},
        {1, -4.0, 552, 831, 551, "II: the row below"},
        {2, -4.0, 791, 831, 790, "III: the speed caption"},
        {5, -4.0, 1, 551, 831, "aVF: down to the paper's edge"},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> paper = RenderPage(folder, c.lead, c.millivolts);
        ASSERT_EQ(paper.size(), flat.size()) << c.what;
        size_t changed = 0;
        for (size_t line = 0; line < paper.size() / kLineBytes; ++line)
            for (int y = c.y0; y <= c.y1; ++y)
                changed += Dot(paper, line, y) != Dot(flat, line, y);
        EXPECT_EQ(changed, 0u) << c.what;
        EXPECT_GT(DotsIn(paper, c.edge, c.edge), DotsIn(flat, c.edge, c.edge) + 4) << c.what << ": held at the edge";
    }
    g_Settings = DeviceSettings();
}

} // namespace
