// Every thermal layout of one synthetic case, rendered into the recorder's
// paper exactly as the head would receive it, against reference strips.
// The strips are also left in build/test-artifacts/cart-print-*.png to be
// looked at. CORVELLA_UPDATE_PRINT_REFERENCES=1 rewrites the references.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/StoredCaseBuffers.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// One live layout to print. The name serves twice: with its dashes it forms the PNG file names,
// and with underscores it names the test. The speed is an index into the paper speeds, so 4 is 25
// mm/s and 5 is 50 mm/s.
struct LayoutCase {
    const char* name;
    PaperLayout layout;
    int speed;
};

class LayoutReferenceTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        // Set after the defaults are restored, which would otherwise wipe it. 1 is the value the
        // stored cases below use for the continuous mode.
        g_Settings.printsyncmode = 1;
        std::filesystem::create_directories(folder.File("archive"));
        base = folder.File("archive/20260101120000");
        synthetic::WriteCase(base, 16, 5000);
    }
    // The settings are globals shared by the whole test program, so they go back to their defaults
    // here.
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
    }

    CartFolder folder;
    std::string base;
};

// Compares a paper with its reference PNG byte by byte, or rewrites the reference. A failed ASSERT
// leaves only this function, not the calling test, so both parameterized tests call it as their
// last step.
void ExpectReferencePaper(const std::vector<uint8_t>& paper, const char* caseName)
{
    ASSERT_FALSE(paper.empty());
    // A paper line is 104 bytes, 8 dots to a byte: 832 dots across the head.
    ASSERT_EQ(paper.size() % 104, 0u);
    const std::string name = std::string("cart-print-") + caseName + ".png";
    const LayoutCase c {caseName, PaperLayout::Auto, 0};
    std::filesystem::create_directories(ARTIFACT_DIR);
    // Written before the comparison, so a paper that fails it can still be looked at.
    EXPECT_TRUE(WritePaperPng(std::string(ARTIFACT_DIR) + "/" + name, paper));

    const std::string reference = std::string(REFERENCE_DIR) + "/" + name;
    // Only the variable's presence counts: set to 0 it still rewrites the reference, and nothing
    // is compared in that run.
    if (std::getenv("CORVELLA_UPDATE_PRINT_REFERENCES")) {
        ASSERT_TRUE(WritePaperPng(reference, paper));
        return;
    }
    std::vector<uint8_t> expected;
    ASSERT_TRUE(ReadPaperPng(reference, &expected)) << reference;
    // Must stop the test on a mismatch, as the loop below indexes both papers with the same i.
    ASSERT_EQ(paper.size(), expected.size()) << "lines of " << c.name;
    size_t firstDifference = paper.size();
    for (size_t i = 0; i < paper.size() && firstDifference == paper.size(); ++i)
        if (paper[i] != expected[i])
            firstDifference = i;
    EXPECT_EQ(firstDifference, paper.size()) << c.name << " differs first at line " << firstDifference / 104;
}

TEST_P(LayoutReferenceTest, PaperMatchesTheReference)
{
    const LayoutCase& c = GetParam();
    PaperOptions options;
    options.layout = c.layout;
    options.speed = c.speed;
    options.gain = 2;
    // Samples at 1000 a second, so 2.5 s of the record.
    options.subDots = 2500;
    std::vector<uint8_t> paper;
    ASSERT_EQ(RenderCasePaper(base, options, &paper), 0);
    ExpectReferencePaper(paper, c.name);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutReferenceTest,
                         ::testing::Values(LayoutCase {"auto-25", PaperLayout::Auto, 4},
                                           LayoutCase {"auto-50", PaperLayout::Auto, 5},
                                           LayoutCase {"auto-rhythm-25", PaperLayout::AutoRhythm, 4},
                                           LayoutCase {"rhythm-25", PaperLayout::Rhythm, 4},
                                           LayoutCase {"rhythm-50", PaperLayout::Rhythm, 5},
                                           LayoutCase {"average-25", PaperLayout::Average, 4},
                                           LayoutCase {"stmap-25", PaperLayout::StMap, 4}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "auto-rhythm-25" becomes "auto_rhythm_25".
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// The stored-case layouts as the review screen prints them: from a start
// inside the case, "REVIEW" labels, a time text per rhythm line, and in
// the continuous mode one running record index for the page.
struct StoredCase {
    const char* name;
    PaperLayout layout;
    int speed;
    // Goes into printsyncmode: 0 for the synchronous pages, 1 for the continuous one.
    int syncMode;
    // Where the print begins, in milliseconds from the start of the case.
    int start;
};

class StoredLayoutReferenceTest : public ::testing::TestWithParam<StoredCase> {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        std::filesystem::create_directories(folder.Program("archive"));
        base = folder.Program("archive/20260101120000");
        synthetic::WriteCase(base, 16, 5000);
    }
    void TearDown() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        // Rendering a stored case leaves its start in this global, so it is cleared for the next
        // test.
        g_nPrintStart = 0;
    }

    CartFolder folder;
    std::string base;
};

TEST_P(StoredLayoutReferenceTest, PaperMatchesTheReference)
{
    const StoredCase& c = GetParam();
    // Belongs here rather than in SetUp, which has just restored the defaults, and must come
    // before the render.
    g_Settings.printsyncmode = c.syncMode;
    PaperOptions options;
    options.layout = c.layout;
    options.speed = c.speed;
    options.gain = 2;
    options.subDots = 2500;
    options.storedCase = true;
    options.start = c.start;
    std::vector<uint8_t> paper;
    ASSERT_EQ(RenderCasePaper(base, options, &paper), 0);
    ExpectReferencePaper(paper, c.name);
}

INSTANTIATE_TEST_SUITE_P(StoredCases, StoredLayoutReferenceTest,
                         ::testing::Values(StoredCase {"file-rhythm-25", PaperLayout::Rhythm, 4, 0, 3000},
                                           StoredCase {"file-auto-sync-25", PaperLayout::Auto, 4, 0, 2000},
                                           StoredCase {"file-auto-continuous-5", PaperLayout::Auto, 0, 1, 2000},
                                           StoredCase {"file-auto-rhythm-25", PaperLayout::AutoRhythm, 4, 0, 2000}),
                         [](const ::testing::TestParamInfo<StoredCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-')
                                     ch = '_';
                             return name;
                         });

// Three lines of 2500 ms need 7500 ms. From 14000 they would end at 21500, past the 16000 ms of
// the case, so the start moves back to 8500.
TEST(StoredCaseRhythm, ATooLateStartPrintsTheLastWholeLines)
{
    CartFolder folder;
    // Without a fixture, the test restores the global settings itself.
    g_Settings = DeviceSettings();
    g_BkSettings = BkSettings();
    std::filesystem::create_directories(folder.Program("archive"));
    const std::string base = folder.Program("archive/20260101120000");
    synthetic::WriteCase(base, 16);
    PaperOptions options;
    options.layout = PaperLayout::Rhythm;
    options.strips = 3;
    options.subDots = 2500;
    options.storedCase = true;
    options.start = 14000;
    std::vector<uint8_t> late;
    ASSERT_EQ(RenderCasePaper(base, options, &late), 0);
    // Read before the second render, which sets the start again.
    EXPECT_EQ(g_nPrintStart, 16000 - 7500) << "back from the case's end by the three lines";
    // The latest start that fits: 8500 + 7500 = 16000. Asked for directly it needs no moving, so
    // equal papers show that the late start printed exactly these lines.
    options.start = 8500;
    std::vector<uint8_t> there;
    ASSERT_EQ(RenderCasePaper(base, options, &there), 0);
    EXPECT_EQ(late, there);
    g_nPrintStart = 0;
}

} // namespace
