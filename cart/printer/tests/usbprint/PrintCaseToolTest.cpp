// cart_print_case prints as the cart: its USB page holds the statements
// the cart's conclusion files give (it once looked for them beside the
// program and printed an empty Conclusions box), a missing file is named,
// and its rhythm lines and column layouts are those the review screen
// prints for the record's length.
#include "cart/base/CartPaths.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/gui/PngFile.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/ReportPages.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/UsbPrintPage.h"
#include "support/TestPages.h"
#include "../SyntheticCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kCaseId = "20260315093000";

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

Picture ReadPicture(const std::string& path)
{
    Picture p;
    EXPECT_TRUE(ReadPng(path, &p.width, &p.height, &p.pixels)) << path;
    return p;
}

bool operator==(const Picture& a, const Picture& b)
{
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

class PrintCaseTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCartPaths();
        SetCartPath(CartPathId::RuntimeDir, folder.File("run"));
        std::filesystem::create_directories(folder.File("archive"));
        // The cart the tool stands for: factory settings, the build's cart
        // folder, its English texts.
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        SetCartPath(CartPathId::ProgramDir, CART_DIR);
        ASSERT_EQ(LoadLanguage("English"), 1);
        textbold = PrintTextBold(LanguageCharset());
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_nPrintStart = 0;
        textbold = 2;
        ResetCartPaths();
    }
    int Tool(const std::string& arguments)
    {
        return RunCommand(std::string(CART_PRINT_CASE_PATH) + " " + base + " " + arguments + " > " +
                          folder.File("tool.txt") + " 2>&1");
    }
    std::string ToolOutput() const { return ReadWholeFile(folder.File("tool.txt")); }
    // The paper the review prints for options, as a picture at the
    // paper's proportions.
    Picture Paper(const PaperOptions& options)
    {
        std::vector<uint8_t> paper;
        EXPECT_EQ(RenderCasePaper(base, options, &paper), 0);
        const std::vector<uint8_t> pitch(paper.size() / 104,
                                         static_cast<uint8_t>(PaperLinesPerMm(PaperSpeedIndex(options))));
        EXPECT_TRUE(WritePaperPngToScale(folder.File("cart.png"), paper, pitch));
        return ReadPicture(folder.File("cart.png"));
    }
    // The USB page the cart prints with the program folder given.
    Picture UsbPage(const std::string& programFolder)
    {
        SetCartPath(CartPathId::ProgramDir, programFolder);
        UsbPageOptions options;
        options.text = ReportText;
        std::vector<uint8_t> page;
        std::string job;
        EXPECT_EQ(RenderUsbCase(folder.Path() + "/archive", kCaseId, kPrintTypePcl5, options, &page, &job, 4, 2), 0);
        SetCartPath(CartPathId::ProgramDir, CART_DIR);
        EXPECT_TRUE(WriteUsbPagePng(folder.File("cart.png"), page.data()));
        return ReadPicture(folder.File("cart.png"));
    }

    TempFolder folder;
    const std::string base = folder.File("archive/") + kCaseId;
};

TEST_F(PrintCaseTool, UsbPageHoldsTheCartsStatements)
{
    synthetic::WriteCase(base, 12);
    ASSERT_EQ(Tool("usb-pcl5 " + folder.File("job.pcl")), 0) << ToolOutput();
    const Picture tool = ReadPicture(folder.File("job.pcl.png"));
    EXPECT_TRUE(tool == UsbPage(CART_DIR));
    // Without the conclusion files the page differs: the statements are on it.
    std::filesystem::create_directories(folder.File("bare"));
    EXPECT_FALSE(tool == UsbPage(folder.File("bare")));

    // A cart folder without them: named, no page.
    std::filesystem::remove(folder.File("job.pcl.png"));
    EXPECT_EQ(Tool("usb-pcl5 " + folder.File("job.pcl") + " CartFolder=" + folder.File("bare")), 4);
    EXPECT_NE(ToolOutput().find(folder.File("bare") + "/conclusion.en"), std::string::npos) << ToolOutput();
    EXPECT_FALSE(std::filesystem::exists(folder.File("job.pcl.png")));
}

// The review prints a 70-s record as "Rhythm 7" in lines of the rhythm
// length, 10 s each (it once printed lines of the 3-s automatic length),
// and a 10-s record asked as "Auto 2x6+1" (18 s at least) as "Auto 6x2" of
// 3 s.
TEST_F(PrintCaseTool, LayoutsAreThoseTheReviewPrints)
{
    synthetic::WriteCase(base, 70);
    ASSERT_EQ(Tool("rhythm " + folder.File("tool.png") + " Strips=7"), 0) << ToolOutput();
    PaperOptions rhythm;
    rhythm.layout = PaperLayout::Rhythm;
    rhythm.strips = 7;
    rhythm.subDots = 10000;
    rhythm.storedCase = true;
    EXPECT_TRUE(ReadPicture(folder.File("tool.png")) == Paper(rhythm));

    synthetic::WriteCase(base, 10);
    ASSERT_EQ(Tool("auto-rhythm " + folder.File("tool.png") + " Columns=6"), 0) << ToolOutput();
    PaperOptions columns;
    columns.layout = PaperLayout::Auto;
    columns.columns = 2;
    columns.subDots = 3000;
    columns.storedCase = true;
    EXPECT_TRUE(ReadPicture(folder.File("tool.png")) == Paper(columns));
}

} // namespace
