// The recorder's byte stream through the simulated recorder: what reaches
// the paper is exactly the strip the layout drew, also when the paper runs
// out in the middle of a job and comes back.
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/desktop/PtyDevice.h"
#include "cart/desktop/ThermalRecorderSimulator.h"
#include "cart/gui/PngFile.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

class ThermalRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(command.IsOpen() && head.IsOpen());
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Settings.printsyncmode = 1;
        std::filesystem::create_directories(folder.File("archive"));
        base = folder.File("archive/20260101120000");
        synthetic::WriteCase(base, 12, 4000);
        SetPrinterStateSink([this](int state) {
            std::lock_guard<std::mutex> lock(statesLock);
            states.push_back(state);
        });
        recorder.Start();
        ASSERT_GT(OpenSpiPort(head.SlavePath().c_str(), 0, command.SlavePath().c_str(), 115200), 0);
    }
    void TearDown() override
    {
        ClosePrinter();
        recorder.Stop();
        SetPrinterStateSink(nullptr);
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }
    std::vector<uint8_t> Reference(const PaperOptions& options)
    {
        std::vector<uint8_t> paper;
        EXPECT_EQ(RenderCasePaper(base, options, &paper), 0);
        return paper;
    }
    std::vector<int> States()
    {
        std::lock_guard<std::mutex> lock(statesLock);
        return states;
    }

    CartFolder folder;
    CPtyDevice command;
    CPtyDevice head;
    CThermalRecorderSimulator recorder {command.Master(), head.Master()};
    std::string base;
    std::mutex statesLock;
    std::vector<int> states;
};

TEST_F(ThermalRecorderTest, VersionAnswerIsRead)
{
    EXPECT_STREQ(printerversion, "V0201509");
}

TEST_F(ThermalRecorderTest, PaperReproducesTheDrawnStripExactly)
{
    for (PaperLayout layout : {PaperLayout::Auto, PaperLayout::Rhythm}) {
        PaperOptions options;
        options.layout = layout;
        options.subDots = 2500;
        const std::vector<uint8_t> expected = Reference(options);
        EXPECT_TRUE(Reference(options) == expected) << "a second job prints the same: nothing of the first stays";
        recorder.ClearPaper();
        CancelNoPaperThread();
        ASSERT_EQ(RenderCasePaper(base, options, nullptr), 0);
        for (int wait = 0; wait < 200 && recorder.Paper().size() < expected.size(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<uint8_t> printed = recorder.Paper();
        ASSERT_EQ(printed.size(), expected.size());
        size_t first = 0;
        while (first < printed.size() && printed[first] == expected[first])
            ++first;
        EXPECT_EQ(first, printed.size()) << "first difference at line " << first / 104;
    }
}

TEST_F(ThermalRecorderTest, PaperOutPausesTheJobWithoutALostOrDoubledLine)
{
    PaperOptions options;
    options.subDots = 2500;
    const std::vector<uint8_t> expected = Reference(options);
    recorder.ClearPaper();
    CancelNoPaperThread();
    recorder.SetPaperOutAfterBlocks(40);
    std::thread refill([this] {
        for (int wait = 0; wait < 500 && !recorder.PaperOut(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        recorder.SetPaperOut(false);
    });
    const int result = RenderCasePaper(base, options, nullptr);
    refill.join();
    ASSERT_EQ(result, 0);
    for (int wait = 0; wait < 200 && recorder.Paper().size() < expected.size(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::vector<uint8_t> printed = recorder.Paper();
    ASSERT_EQ(printed.size(), expected.size());
    EXPECT_TRUE(printed == expected);
    const std::vector<int> seen = States();
    const auto out = std::find(seen.begin(), seen.end(), kPrinterPaperOut);
    ASSERT_NE(out, seen.end());
    EXPECT_NE(std::find(out, seen.end(), kPrinterPrinting), seen.end()) << "the job told the screens it goes on";
}

// A strip printed at 25 mm/s is 32 lines to the millimetre; its picture is
// 8 pixels to the millimetre along the paper as across it (it was four
// times too long), so a 1 mV calibration pulse of 5 mm by 10 mm is 40 by
// 80 pixels.
TEST_F(ThermalRecorderTest, StripPictureKeepsThePapersProportions)
{
    PaperOptions options;
    options.subDots = 2500;
    options.speed = 4;
    const std::vector<uint8_t> expected = Reference(options);
    recorder.ClearPaper();
    CancelNoPaperThread();
    ASSERT_EQ(RenderCasePaper(base, options, nullptr), 0);
    for (int wait = 0; wait < 200 && recorder.Paper().size() < expected.size(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const CThermalRecorderSimulator::Printed printed = recorder.TakePaper();
    ASSERT_EQ(printed.lines.size(), expected.size());
    ASSERT_EQ(printed.linesPerMm.size(), printed.lines.size() / 104);
    EXPECT_TRUE(std::all_of(printed.linesPerMm.begin(), printed.linesPerMm.end(), [](uint8_t p) { return p == 32; }));
    EXPECT_TRUE(recorder.Paper().empty()) << "taken off the paper";

    const std::string file = folder.File("strip.png");
    ASSERT_TRUE(WritePaperPngToScale(file, printed.lines, printed.linesPerMm));
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(ReadPng(file, &width, &height, &pixels));
    EXPECT_EQ(height, 832);
    EXPECT_EQ(width, static_cast<int>((printed.lines.size() / 104 + 3) / 4));
}

// A patients.db beside the case whose row keeps a filter code.
void WritePatientRow(const std::string& folder, const char* id, int filterCode)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/patients.db").c_str(), &db), SQLITE_OK);
    const std::string sql = "CREATE TABLE patients (szID TEXT, iFilter INTEGER);"
                            "INSERT INTO patients VALUES ('" +
                            std::string(id) + "', " + std::to_string(filterCode) + ");";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The picture cart_print_case draws is the paper the desktop recorder
// prints for the case from the review screen, in the cart's English print
// text: at the slow speeds too, where a text column is 16 lines (a line
// pixel each, the labels were smeared along the paper), its labels are as
// wide as on the recorder's paper, pixel for pixel, and its filter text is
// the one the recorder prints for the case's row (it printed the band,
// "0.05-150Hz", where the recorder printed the row's filters).
TEST_F(ThermalRecorderTest, PrintCasePictureIsTheRecordersPaper)
{
    struct BoldKept {
        const int bold = textbold;
        ~BoldKept() { textbold = bold; }
    } kept;
    textbold = PrintTextBold(LanguageCharset());
    // Mains 50 Hz, drift 1 Hz, low pass 100 Hz.
    WritePatientRow(folder.File("archive"), "20260101120000", 1032);
    for (const int speed : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE("speed index " + std::to_string(speed));
        PaperOptions options;
        options.subDots = 2500;
        options.speed = speed;
        options.gain = 6;
        options.storedCase = true;
        options.filterCode = 1032;
        recorder.ClearPaper();
        CancelNoPaperThread();
        ASSERT_EQ(RenderCasePaper(base, options, nullptr), 0);
        const size_t lines = Reference(options).size();
        for (int wait = 0; wait < 500 && recorder.Paper().size() < lines; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const CThermalRecorderSimulator::Printed printed = recorder.TakePaper();
        ASSERT_EQ(printed.lines.size(), lines);
        const std::string paperFile = folder.File("paper.png");
        ASSERT_TRUE(WritePaperPngToScale(paperFile, printed.lines, printed.linesPerMm));

        const std::string toolFile = folder.File("tool.png");
        const std::string command = std::string(CART_PRINT_CASE_PROGRAM) + " " + base + " auto " + toolFile +
                                    " Speed=" + std::to_string(speed) + " Gain=6 Frames=2500 Sync=1 > " +
                                    folder.File("tool.txt") + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);

        int paperWidth = 0, paperHeight = 0, toolWidth = 0, toolHeight = 0;
        std::vector<uint32_t> paperPixels, toolPixels;
        ASSERT_TRUE(ReadPng(paperFile, &paperWidth, &paperHeight, &paperPixels));
        ASSERT_TRUE(ReadPng(toolFile, &toolWidth, &toolHeight, &toolPixels));
        // The top text "AUTO 20/10mm/mV" lies in the first 34 pixel rows:
        // the pixel columns it inks measure its glyphs along the paper.
        const auto textColumns = [](const std::vector<uint32_t>& pixels, int width) {
            int inked = 0;
            for (int x = 0; x < width; ++x)
                for (int y = 0; y < 34; ++y)
                    if ((pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == 0) {
                        ++inked;
                        break;
                    }
            return inked;
        };
        EXPECT_EQ(textColumns(toolPixels, toolWidth), textColumns(paperPixels, paperWidth));
        EXPECT_EQ(toolWidth, paperWidth);
        EXPECT_EQ(toolHeight, paperHeight);
        EXPECT_TRUE(toolPixels == paperPixels);
    }
}

// The letters of cart_print_case's bottom text stand apart at the slow
// speeds as on the recorder's paper: across the lower half of "5mm/s" the
// three stems of each "m" stand apart (it printed "mm" as a solid block,
// each column emboldened by two more than the cart's print text).
TEST_F(ThermalRecorderTest, PrintCaseTextIsLegibleAtTheSlowSpeeds)
{
    const char* const texts[] = {"5mm/s", "6.25mm/s", "10mm/s", "12.5mm/s"};
    for (int speed = 0; speed <= 3; ++speed) {
        SCOPED_TRACE(texts[speed]);
        const std::string toolFile = folder.File("tool.png");
        const std::string command = std::string(CART_PRINT_CASE_PROGRAM) + " " + base + " auto " + toolFile +
                                    " Speed=" + std::to_string(speed) + " Gain=2 Frames=2500 > " +
                                    folder.File("tool.txt") + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(ReadPng(toolFile, &width, &height, &pixels));
        auto ink = [&](int x, int y) {
            return x >= 0 && x < width && (pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF) == 0;
        };
        // The bottom text's band (dot rows 793 .. 824), a pixel a text
        // column, its first characters 16 columns each.
        int first = width;
        for (int y = 793; y <= 824; ++y)
            for (int x = 0; x < first; ++x)
                if (ink(x, y))
                    first = x;
        const int characters = static_cast<int>(std::strlen(texts[speed]));
        int strokes = 0;
        for (int y = 805; y <= 818; ++y) {
            int row = 0;
            for (int x = first; x < first + 16 * characters; ++x)
                row += ink(x, y) && !ink(x - 1, y);
            strokes = std::max(strokes, row);
        }
        // At least a stroke a character, three for each "m".
        EXPECT_GE(strokes, characters + 4);
    }
}

} // namespace
