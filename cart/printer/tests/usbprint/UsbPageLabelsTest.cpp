// The A4 page's labels hide nothing: the page printed with its lead names
// and its speed, gain and filter line holds every wave, mark and pulse dot
// of the page printed without them. Each stands where neither wave nor
// pulse lies, near the start of its row (left of the grid when the row's
// start has no room): inside its ink box, widened by a millimetre (24 dots
// at 600 dpi), the page holds its own dots alone, the grid passing under
// it. Waves three times the synthetic case's, at every speed and at the
// gains whose traces reach the names; and every label the page places at
// every speed and gain. The calibration pulse stands on no wave.
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/gui/PngFile.h"
#include "cart/printer/PageBitmap.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/UsbPrintPage.h"
#include "support/TestPages.h"
#include "../SyntheticCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kCaseId = "20260315093000";
constexpr int kMarginDots = 24;
constexpr int kZoom = 2;
const char* const kNames[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
const char* const kSpeedTexts[] = {"5mm/s ", "6.25mm/s ", "10mm/s ", "12.5mm/s ", "25mm/s ", "50mm/s "};
const char* const kGainTexts[] = {"2.5mm/mV", "5mm/mV", "10mm/mV", "20mm/mV", "40mm/mV", "10/5mm/mV", "20/10mm/mV"};

// The dots of a text put at drawing (x, y) of the page: row r of the
// emboldened font image (r = 0 its top) at y + 2r, column c at x + 2c, x
// taken down to a whole byte; and its ink box widened by the margin.
struct PageLabel {
    std::set<std::pair<int, int>> dots;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;

    PageLabel(const std::string& text, int x, int y)
    {
        int width = 0;
        int height = 0;
        uint8_t* image = GetPrintTextBitmap(text.c_str(), &width, &height);
        EXPECT_NE(image, nullptr) << text;
        if (!image)
            return;
        const int columnBytes = (height + 7) / 8;
        std::vector<uint8_t> bold(image, image + static_cast<size_t>(width) * columnBytes);
        std::free(image);
        for (int c = 0; c < width; ++c)
            for (int k = 1; k <= textbold && c + k < width; ++k)
                for (int b = 0; b < columnBytes; ++b)
                    bold[static_cast<size_t>(c * columnBytes + b)] |=
                        bold[static_cast<size_t>((c + k) * columnBytes + b)];
        const int left = x / 8 * 8;
        int cLow = width, cHigh = -1, rLow = height, rHigh = -1;
        for (int c = 0; c < width; ++c)
            for (int r = 0; r < 8 * columnBytes; ++r) {
                if (!(bold[static_cast<size_t>(c * columnBytes + columnBytes - 1 - r / 8)] & (1 << (r % 8))))
                    continue;
                cLow = std::min(cLow, c);
                cHigh = std::max(cHigh, c);
                rLow = std::min(rLow, r);
                rHigh = std::max(rHigh, r);
                for (int a = 0; a < kZoom; ++a)
                    for (int b = 0; b < kZoom; ++b)
                        dots.insert({left + c * kZoom + b, y + r * kZoom + a});
            }
        x0 = left + cLow * kZoom - kMarginDots;
        x1 = left + (cHigh + 1) * kZoom - 1 + kMarginDots;
        y0 = y + rLow * kZoom - kMarginDots;
        y1 = y + (rHigh + 1) * kZoom - 1 + kMarginDots;
    }
};

class UsbPageLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCartPaths();
        SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
        savedSettings = g_Settings;
        savedBk = g_BkSettings;
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        std::filesystem::create_directories(folder.File("archive"));
        std::vector<int16_t> frames = synthetic::Frames(12);
        for (int16_t& v : frames)
            v = static_cast<int16_t>(std::clamp(3 * v, -32000, 32000));
        synthetic::WriteFrames(folder.File("archive/") + kCaseId, frames);
        SetPrinterStateSink([](int) {});
    }
    void TearDown() override
    {
        SetPrinterStateSink(nullptr);
        g_Settings = savedSettings;
        g_BkSettings = savedBk;
        ResetCartPaths();
    }
    TempFolder folder;
    DeviceSettings savedSettings;
    BkSettings savedBk;
};

// Drawing dot (x, y) is page dot y of row 7013 - x.
bool Drawn(const std::vector<uint8_t>& page, int x, int y)
{
    return PageDot(page.data(), y, kPageRows - 1 - x);
}

// The page around the names, at full size, for a look.
void WriteNamesSnapshot(const std::string& path, const std::vector<uint8_t>& page)
{
    const int x0 = 140, x1 = 1240, y0 = 1268, y1 = 4700;
    const int width = x1 - x0, height = y1 - y0;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFFFFFF);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Drawn(page, x, y))
                pixels[static_cast<size_t>(y - y0) * width + static_cast<size_t>(x - x0)] = 0;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WritePng(path, width, height, pixels.data(), width);
}

// Where the label stands clear, its top left within the room the page
// gives it (x along the page, a multiple of 8 dots); none found: -1.
std::pair<int, int> FindClear(const std::vector<uint8_t>& page, const std::string& text, int xMin, int xMax, int yMin,
                              int yMax)
{
    const PageLabel label(text, 0, 0);
    const std::vector<std::pair<int, int>> dots(label.dots.begin(), label.dots.end());
    for (int x = xMin / 8 * 8; x <= xMax; x += 8)
        for (int y = yMin; y <= yMax; ++y) {
            bool whole = true;
            for (size_t i = 0; whole && i < dots.size(); ++i)
                whole = Drawn(page, x + dots[i].first, y + dots[i].second);
            if (!whole)
                continue;
            int strangers = 0;
            for (int dy = label.y0; dy <= label.y1 && strangers == 0; ++dy)
                for (int dx = label.x0; dx <= label.x1 && strangers == 0; ++dx)
                    strangers += Drawn(page, x + dx, y + dy) != (label.dots.count({dx, dy}) != 0);
            if (strangers == 0)
                return {x, y};
        }
    return {-1, -1};
}

constexpr const char* kQrsFirstId = "20260315093200";

// 12 s of the synthetic waves from a beat's QRS on (its P wave left off),
// so that every lead starts with a QRS.
void WriteQrsFirstCase(const std::string& base)
{
    std::vector<int16_t> frames = synthetic::Frames(13);
    frames.erase(frames.begin(), frames.begin() + 200 * 12);
    frames.resize(12000 * 12);
    synthetic::WriteFrames(base, frames);
}

// The page of a case as it prints (or without its labels' dots), and
// where its labels went.
std::vector<uint8_t> RenderPage(const std::string& archive, const char* id, int speed, int gain, bool labels,
                                std::vector<PlacedLabel>* placed = nullptr)
{
    const DeviceSettings saved = g_Settings;
    g_Settings.storagedevice = 1;
    SetCartPath(CartPathId::UsbArchiveDir, archive + "/");
    PrintTask task;
    std::snprintf(task.szID, sizeof task.szID, "%s", id);
    task.speed = speed;
    task.gain = gain;
    std::vector<uint8_t> page;
    setrasterorder(1);
    if (initdraw(7014, 4760, 1)) {
        g_drawbmp.labelDots = labels;
        g_drawbmp.placedLabels = placed;
        if (DrawUsbPage(&task, UsbPageOptions()))
            page = TurnPrintBitmapToPage();
        closedraw();
    }
    g_Settings = saved;
    return page;
}

std::vector<uint8_t> BarePage(const std::string& archive, int speed, int gain)
{
    return RenderPage(archive, kCaseId, speed, gain, false);
}

TEST_F(UsbPageLabels, LabelsHideNothingAndStandClearOfGridTracesAndPulse)
{
    for (int speed = 0; speed <= 5; ++speed)
        for (const int gain : {2, 3, 6}) {
            const std::string name = "speed " + std::to_string(speed) + " gain " + std::to_string(gain);
            UsbPageOptions options;
            std::vector<uint8_t> page;
            std::string job;
            ASSERT_EQ(RenderUsbCase(folder.File("archive"), kCaseId, kPrintTypePcl5, options, &page, &job, speed, gain),
                      0)
                << name;
            ASSERT_EQ(page.size(), kPageBytes);
            if (gain == 6 || speed == 4)
                WriteNamesSnapshot(std::string(TEST_OUTPUT_DIR) + "/cart-usbprint-page-names-speed" +
                                       std::to_string(speed) + "-gain" + std::to_string(gain) + ".png",
                                   page);
            const std::vector<uint8_t> bare = BarePage(folder.File("archive"), speed, gain);
            ASSERT_EQ(bare.size(), page.size()) << name;
            size_t hidden = 0;
            for (size_t i = 0; i < page.size(); ++i)
                hidden += (bare[i] & ~page[i]) != 0;
            EXPECT_EQ(hidden, 0u) << name << ": bytes of the page's waves, marks or pulse hidden by a label";
            // Name p near its row's start: its centre line (the rows share
            // the grid's 28 squares of 118 dots), from the page's left
            // margin to 25 mm into the grid.
            for (int p = 0; p < 12; ++p) {
                const int centre = 1268 + (3333 + 6666 * p) / 24;
                const std::pair<int, int> at = FindClear(page, kNames[p], 160, 1092, centre - 140, centre + 60);
                EXPECT_GE(at.first, 0) << name << ": \"" << kNames[p] << "\" does not stand clear near its row";
            }
            // A case without a patient row names the band alone; printed
            // from the review screen. Under the waves.
            const std::string bottom = std::string(kSpeedTexts[speed]) + " " + kGainTexts[gain] + " 0.05-150Hz REVIEW";
            EXPECT_GE(FindClear(page, bottom, 160, 1092, 4491, 4680).first, 0)
                << name << ": \"" << bottom << "\" does not stand clear";
        }
}

// Every label the page places, at every speed and gain: within its ink
// box widened by a millimetre the page holds the label's own dots alone
// (no wave, mark, pulse, grid dot or other label).
TEST_F(UsbPageLabels, EveryPlacedLabelStandsClearAtEverySpeedAndGain)
{
    // Besides the tall waves, real ones from a QRS on.
    WriteQrsFirstCase(folder.File("archive/") + kQrsFirstId);
    for (const char* id : {kCaseId, kQrsFirstId})
        for (int speed = 0; speed < kPrintSpeeds; ++speed)
            for (int gain = 0; gain < kPrintGains; ++gain) {
                const std::string name =
                    std::string(id) + " speed " + std::to_string(speed) + " gain " + std::to_string(gain);
                std::vector<PlacedLabel> placed;
                const std::vector<uint8_t> page = RenderPage(folder.File("archive"), id, speed, gain, true, &placed);
                ASSERT_EQ(page.size(), kPageBytes) << name;
                // Twelve names and the bottom line.
                EXPECT_EQ(placed.size(), 13u) << name;
                for (const PlacedLabel& label : placed) {
                    const PageLabel image(label.text, 0, 0);
                    // Where the image's origin went: its ink box's corner.
                    const int dx = label.box.x0 - (image.x0 + kMarginDots);
                    const int dy = label.box.y0 - (image.y0 + kMarginDots);
                    int strangers = 0;
                    for (int y = label.box.y0 - kMarginDots; y <= label.box.y1 + kMarginDots; ++y)
                        for (int x = label.box.x0 - kMarginDots; x <= label.box.x1 + kMarginDots; ++x)
                            strangers += Drawn(page, x, y) != (image.dots.count({x - dx, y - dy}) != 0);
                    EXPECT_EQ(strangers, 0) << name << ": \"" << label.text << "\" at (" << label.box.x0 << ", "
                                            << label.box.y0 << ") meets other dots";
                }
            }
}

// The 1 mV pulse stands on no trace: a case whose every lead starts with a
// QRS (aVF's under the pulse before) against the same page of a case at
// rest. Around the pulse (found on the resting page by its rising stroke,
// the pulse's full height above its base at y 2934) the two pages are
// alike but for the lead names, which find their own places.
TEST_F(UsbPageLabels, TheCalibrationPulseStandsOnNoTrace)
{
    constexpr const char* kRestId = "20260315093100";
    constexpr int kBase = 2934;
    constexpr int kHeights[] = {59, 118, 236, 472, 944, 236, 472};
    // Pulse widths by speed index (the last for 100 mm/s, printed at 25).
    constexpr int kWidths[] = {23, 29, 47, 59, 118, 236, 118};
    WriteQrsFirstCase(folder.File("archive/") + kQrsFirstId);
    synthetic::WriteFrames(folder.File("archive/") + kRestId, std::vector<int16_t>(12000 * 12, 0));
    for (int speed = 0; speed < kPrintSpeeds; ++speed)
        for (const int gain : {1, 2, 3, 5, 6}) {
            const std::string name = "speed " + std::to_string(speed) + " gain " + std::to_string(gain);
            std::vector<PlacedLabel> labels;
            const std::vector<uint8_t> page =
                RenderPage(folder.File("archive"), kQrsFirstId, speed, gain, true, &labels);
            std::vector<PlacedLabel> restLabels;
            const std::vector<uint8_t> rest =
                RenderPage(folder.File("archive"), kRestId, speed, gain, true, &restLabels);
            ASSERT_EQ(page.size(), kPageBytes) << name;
            ASSERT_EQ(rest.size(), kPageBytes) << name;
            labels.insert(labels.end(), restLabels.begin(), restLabels.end());
            auto named = [&labels](int x, int y) {
                for (const PlacedLabel& label : labels)
                    if (x >= label.box.x0 && x <= label.box.x1 && y >= label.box.y0 && y <= label.box.y1)
                        return true;
                return false;
            };
            int rising = -1;
            for (int x = 0; x < 2000 && rising < 0; ++x) {
                bool whole = true;
                for (int y = kBase - kHeights[gain] + 2; y <= kBase - 2 && whole; ++y)
                    whole = Drawn(rest, x, y);
                if (whole)
                    rising = x;
            }
            ASSERT_GE(rising, 0) << name << ": no pulse on the resting page";
            // Its 23 dots of baseline before and after it, and a millimetre
            // around them.
            int differ = 0;
            for (int y = kBase - kHeights[gain] - kMarginDots; y <= kBase + 3 + kMarginDots; ++y)
                for (int x = rising - 23 - kMarginDots; x <= rising + kWidths[speed] / 2 + 3 + 23 + kMarginDots; ++x)
                    differ += !named(x, y) && Drawn(page, x, y) != Drawn(rest, x, y);
            EXPECT_EQ(differ, 0) << name << ": a trace runs through the pulse at x " << rising;
        }
}

} // namespace
