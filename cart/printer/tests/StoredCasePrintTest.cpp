// Print of a stored case (the review screen's Print): the case's files
// through the chosen layout and its result pages onto the paper; a case
// that is not there ends the job with the file error and frees the
// recorder.
#include "cart/base/Settings.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/tests/PaperMarkers.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

class StoredCasePrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        std::filesystem::create_directories(folder.Program("archive"));
        synthetic::WriteCase(folder.Program("archive/20260101120000"), 12);
        SetPrinterStateSink([this](int state) {
            std::lock_guard<std::mutex> guard(lock);
            states.push_back(state);
        });
        SetPaperCapture(&paper);
        printerfree = 1;
    }
    void TearDown() override
    {
        SetPaperCapture(nullptr);
        SetPrinterStateSink(nullptr);
        g_Settings = DeviceSettings();
    }
    void RunJob(const char* id, int style, int subDots = 2500)
    {
        PrintTask task;
        task.kind = kPrintStoredCase;
        task.nStyle = style;
        task.speed = 4;
        task.gain = 2;
        task.nSubDots = subDots;
        std::snprintf(task.szID, sizeof task.szID, "%s", id);
        ASSERT_EQ(PrintBegin(&task), 1);
        for (int wait = 0; wait < 2000 && (printerfree == 0 || GetPrintTask()->printing); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(printerfree.load(), 1);
    }

    CartFolder folder;
    std::vector<uint8_t> paper;
    std::mutex lock;
    std::vector<int> states;
};

TEST_F(StoredCasePrintTest, LayoutAndResultPagesComeOut)
{
    RunJob("20260101120000", 3); // "Auto 4x3": three columns of four rows
    // Three lead-ins and columns of 3000 frames (2400 lines), then the
    // average-beat page of the analysis the job made.
    EXPECT_GT(paper.size() / 104, 3u * (324u + 2400u) + 1500u);
    EXPECT_TRUE(std::filesystem::exists(folder.Program("archive/20260101120000.app")));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(states.back(), kPrinterReady);
}

// A 10-s recording in "Auto 2x6+1" with the strip limit's 3000 frames a
// group: the six groups and their gaps do not fit in 10 s, so each group
// takes the (10000 - 5 x 324) / 6 = 1396 frames it has with gaps of 324,
// the strip's gaps the 324 frames left (it stands still over the rest of
// the names' paper), all six print, and the strip ends with the recording.
TEST_F(StoredCasePrintTest, AShortRecordPrintsEveryGroupOfTwoBySixWithStrip)
{
    synthetic::WriteMarkerCase(folder.Program("archive/20261216121157"), 10000);
    g_BkSettings.noanaly = 1;
    RunJob("20261216121157", 6, 3000);
    paper_markers::PageTime page;
    page.cols = 6;
    page.strip = true;
    page.caseFrames = 10000;
    page.groupFrames = 1396;
    page.firsts = {0, 0, 0, 0, 0, 0};
    page.gapFrames = 324;
    paper_markers::ExpectPageTime(paper, page, "2x6+1 of 10 s");
    std::filesystem::create_directories(ARTIFACT_DIR);
    WritePaperPng(std::string(ARTIFACT_DIR) + "/cart-print-stored-2x6-strip-10s.png", paper);
}

// The review's print key sends that record to "Auto 6x2" of 3 s, every
// group over the same frames.
TEST_F(StoredCasePrintTest, TheReviewPrintsATenSecondRecordInSixByTwo)
{
    synthetic::WriteMarkerCase(folder.Program("archive/20261216121157"), 10000);
    g_BkSettings.noanaly = 1;
    g_Settings.printsyncmode = 1;
    const StoredPrintChoice choice = ChooseStoredPrint(6, 10000);
    ASSERT_TRUE(choice.synchronous);
    g_Settings.printsyncmode = 0;
    RunJob("20261216121157", choice.style, choice.subDots);
    paper_markers::PageTime page;
    page.cols = 2;
    page.caseFrames = 10000;
    page.groupFrames = 3000;
    page.firsts = {0, 0};
    paper_markers::ExpectPageTime(paper, page, "6x2 of 10 s");
    std::filesystem::create_directories(ARTIFACT_DIR);
    WritePaperPng(std::string(ARTIFACT_DIR) + "/cart-print-review-6x2-10s.png", paper);
}

TEST_F(StoredCasePrintTest, AMissingCaseEndsWithAFileError)
{
    RunJob("20260101999999", 3);
    EXPECT_TRUE(paper.empty());
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_NE(std::find(states.begin(), states.end(), kPrinterFileError), states.end());
}

} // namespace
