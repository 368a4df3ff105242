// The 12-lead review's Print, Preview and Send read the case folder as it
// stood and wrote into it by path: with a re-analysis put in place while
// the review was open, the page showed the new analysis's measurements and
// wave under the conclusion and position the review showed, the electronic
// report's case XML and aECG file and Send's PDF and count went into the
// new analysis. Every output of the review is of the analysis it opened,
// read from a copy of its own, or refused with the words that say why; and
// what another program wrote meanwhile is never written over.

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/tests/support/FolderFiles.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/tests/support/MessageBoxTexts.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/review/tests/ReviewCaseSupport.h"
#include "workstation/review/tests/ui/ReviewOpening.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/review/ui/CChanView.h"
#include "workstation/review/ui/ReviewPrinting.h"
#include "workstation/reportpages/ReportFiles.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/docmdi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Store = CSystemSettingStore;
using Files = std::map<std::string, std::string>;

// Files put in place as another writer puts them (a re-analysis, another
// program's results), the rest of the folder as it was.
void PutInPlace(const std::string& caseFolder, const std::string& kind,
                const std::function<void(const std::string& work)>& write)
{
    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(caseFolder, kind));
    write(stage.Work());
    ASSERT_TRUE(stage.Commit());
}

class ReviewCommandState : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        ASSERT_GT(g_language.Load("English"), 0);
        SetProgramFolder(folder.Path());
        ASSERT_EQ(MakeAnalysedCase(folder.Path() + "/Archive", "0000001", 12), caseFolder);
        pristine = folder.Path() + "/pristine";
        fs::copy(caseFolder, pristine);
        savedPaths = g_casePaths;
        SetCurrentCasePaths(caseFolder);
        info.CaseID = "0000001";
        info.CaseName = "Alice Smith";
        saved = {Store::NoPaper,       Store::PrintPic,     Store::PicRptType,
                 Store::UsePrinterPDF, Store::SingleReport, Store::CreateaEcg};
        savedFolder = Store::PrintSavePath;
        // Print makes the electronic report alone, with its aECG file; Send
        // lists its PDF.
        Store::NoPaper = 1;
        Store::PrintPic = 1;
        Store::PicRptType = 0;
        Store::UsePrinterPDF = 0;
        Store::SingleReport = 1;
        Store::CreateaEcg = 1;
        Store::PrintSavePath = reports;
        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Corvella", wxPoint(0, 0), wxSize(1024, 768));
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        RunEventLoopFor(150);
    }
    void TearDown() override
    {
        if (manager != nullptr) {
            manager->CloseDocuments(true);
            parent->Destroy();
            RunEventLoopFor(150);
            delete manager;
        }
        if (!saved.empty()) {
            Store::NoPaper = saved[0];
            Store::PrintPic = saved[1];
            Store::PicRptType = saved[2];
            Store::UsePrinterPDF = saved[3];
            Store::SingleReport = saved[4];
            Store::CreateaEcg = saved[5];
            Store::PrintSavePath = savedFolder;
            g_casePaths = savedPaths;
        }
        g_language.Load("English");
        SetProgramFolder("");
    }

    CWaveDoc* Open()
    {
        fs::remove_all(caseFolder);
        fs::remove_all(reports);
        fs::copy(pristine, caseFolder);
        return OpenReviewOn(*manager, caseFolder, folder.Path() + "/", info);
    }

    // Every output of the review, each on a review opened on the case as
    // made, with `change` put in place while it is open; `check` is given
    // the case's files before and after the output, the boxes shown and
    // the report folder's files.
    void EveryOutputAfter(const std::function<void()>& change,
                          const std::function<void(ReviewOutput what, const Files& before, const Files& after,
                                                   const std::vector<std::string>& boxes,
                                                   const std::vector<std::string>& reportFiles)>& check)
    {
        std::vector<std::string> listed, kinds;
        const ReviewOutputContext context {folder.Path() + "/", info, listed, kinds};
        for (const ReviewOutput what : {ReviewOutput::Preview, ReviewOutput::Print, ReviewOutput::Send}) {
            SCOPED_TRACE(static_cast<int>(what));
            CWaveDoc* doc = Open();
            ASSERT_NE(doc, nullptr);
            change();
            const Files before = FolderFiles(caseFolder);
            MessageBoxTexts boxes;
            RunReviewOutput(context, *doc->Pane(), what);
            RunEventLoopFor(50);
            check(what, before, FolderFiles(caseFolder), boxes.texts, FolderNames(reports));
            manager->CloseDocument(doc);
            RunEventLoopFor(150);
        }
    }

    TempFolder folder;
    const std::string caseFolder = folder.Path() + "/Archive/0000001";
    const std::string reports = folder.Path() + "/reports";
    std::string pristine;
    CASE_INFO info;
    CasePaths savedPaths;
    std::vector<int> saved;
    std::string savedFolder;
    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
};

} // namespace

// A re-analysis put in place while the review is open: no output of the
// review shows or writes anything, and one box says the report was not
// made and why (once the close's words, which spoke of changes not saved).
TEST_F(ReviewCommandState, EveryOutputAfterAReanalysisIsRefusedWithWhy)
{
    const std::string why = g_language.GetString("IDS_TXT_WHY_REANALYSED");
    EveryOutputAfter(
        [this] {
            // The next analysis finds one beat fewer.
            PutInPlace(caseFolder, kAnalysisStageKind, [](const std::string& work) {
                const std::string beats = work + "/qrs.kdx";
                std::string records;
                ASSERT_EQ(ReadWholeFile(beats, records), FileReadResult::Ok);
                fs::remove(beats);
                ASSERT_TRUE(WriteFileAtomically(beats, records.substr(504)));
            });
        },
        [&](ReviewOutput what, const Files& before, const Files& after, const std::vector<std::string>& boxes,
            const std::vector<std::string>& reportFiles) {
            EXPECT_TRUE(after == before) << "written into the new analysis";
            EXPECT_EQ(boxes, std::vector<std::string> {MakeReportNotMadeTexts(why, what == ReviewOutput::Send).box});
            EXPECT_TRUE(reportFiles.empty());
        });
}

// After a report was made, the status bar kept "The report was made." when
// the next Print, Preview or Send was refused: the user took the refused
// report for made. A refused output puts its own line there.
TEST_F(ReviewCommandState, ARefusedOutputLeavesNoWordOfTheReportBeforeInTheStatusBar)
{
    std::vector<std::string> status;
    struct Sink {
        explicit Sink(std::vector<std::string>& texts)
        {
            SetMainWindowSink([&texts](const UserMessage& message) {
                const StatusProgressCommand command = DecodeStatusProgress(message);
                if (command.kind == StatusProgressCommand::Kind::Text)
                    texts.push_back(command.text);
            });
        }
        ~Sink() { SetMainWindowSink(nullptr); }
    } sink(status);
    std::vector<std::string> listed, kinds;
    const ReviewOutputContext context {folder.Path() + "/", info, listed, kinds};
    const std::string notMade = MakeReportNotMadeTexts(g_language.GetString("IDS_TXT_WHY_REANALYSED")).status;
    for (const ReviewOutput what : {ReviewOutput::Preview, ReviewOutput::Print, ReviewOutput::Send}) {
        SCOPED_TRACE(static_cast<int>(what));
        CWaveDoc* doc = Open();
        ASSERT_NE(doc, nullptr);
        MessageBoxTexts boxes;
        RunReviewOutput(context, *doc->Pane(), ReviewOutput::Print);
        RunEventLoopFor(50);
        ASSERT_FALSE(status.empty());
        ASSERT_EQ(status.back(), g_language.GetString("IDS_TXT_PRINTSUCCEED"));
        PutInPlace(caseFolder, kAnalysisStageKind, [](const std::string& work) {
            const std::string beats = work + "/qrs.kdx";
            std::string records;
            ASSERT_EQ(ReadWholeFile(beats, records), FileReadResult::Ok);
            fs::remove(beats);
            ASSERT_TRUE(WriteFileAtomically(beats, records.substr(504)));
        });
        RunReviewOutput(context, *doc->Pane(), what);
        RunEventLoopFor(50);
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back(), notMade);
        manager->CloseDocument(doc);
        RunEventLoopFor(150);
    }
}

// Another program's results and report count put in place while the review
// is open: the outputs are made of the analysis the review opened, read as
// the case stands when they are made, and nothing the other program wrote
// is lost: Send's count goes on from the other program's.
TEST_F(ReviewCommandState, WhatAnotherProgramWroteIsNeverLost)
{
    const std::string results(128, 'p');
    EveryOutputAfter(
        [&] {
            PutInPlace(caseFolder, kModuleStageKind, [&](const std::string& work) {
                ASSERT_TRUE(WriteFileAtomically(work + "/pacepm.kdx", results));
                ASSERT_TRUE(WriteFileAtomically(work + "/Rptlog.ini", "[RPT_TYPE_NUM]\nECG=7\n"));
            });
        },
        [&](ReviewOutput what, const Files& before, const Files& after, const std::vector<std::string>& boxes,
            const std::vector<std::string>& reportFiles) {
            ASSERT_EQ(after.count("pacepm.kdx"), 1u);
            EXPECT_TRUE(after.at("pacepm.kdx") == results);
            const std::set<std::string> written = ChangedFiles(before, after);
            const int count = CIniFile(caseFolder + "/Rptlog.ini").GetInt("RPT_TYPE_NUM", "ECG", 0);
            switch (what) {
            case ReviewOutput::Preview:
                EXPECT_TRUE(boxes.empty());
                EXPECT_TRUE(written.empty());
                EXPECT_TRUE(reportFiles.empty());
                EXPECT_EQ(count, 7);
                break;
            case ReviewOutput::Print:
                // The report with its XML and aECG files; the case XML
                // brought up to date.
                EXPECT_TRUE(boxes.empty()) << boxes.front();
                EXPECT_EQ(reportFiles.size(), 3u);
                EXPECT_EQ(written, (std::set<std::string> {"0000001.xml"}));
                EXPECT_EQ(count, 7);
                break;
            case ReviewOutput::Send:
                // Asked first, the other program's report counted.
                EXPECT_EQ(boxes, std::vector<std::string> {g_language.GetString("IDS_TXT_REPORTTIP")});
                EXPECT_EQ(written, (std::set<std::string> {"ECG.pdf", "Rptlog.ini"}));
                EXPECT_EQ(count, 8);
                break;
            }
        });
}

// The review's report dropped its measurement XML without a word when the
// case XML could not be brought up to date: the hospital system waited for
// a file that never came. The report is made, and one box says the XML was
// not, naming the file and why.
TEST_F(ReviewCommandState, AReportWhoseMeasurementXmlIsNotWrittenSaysWhichFileAndWhy)
{
    std::vector<std::string> listed, kinds;
    const ReviewOutputContext context {folder.Path() + "/", info, listed, kinds};
    CWaveDoc* doc = Open();
    ASSERT_NE(doc, nullptr);
    const std::string caseXml = caseFolder + "/0000001.xml";
    ASSERT_TRUE(WriteFileAtomically(caseXml, "<CaseInfo><Name>Alice Smith</CaseInfo>\n"));
    MessageBoxTexts boxes;
    RunReviewOutput(context, *doc->Pane(), ReviewOutput::Print);
    RunEventLoopFor(50);
    const std::vector<std::string> reportFiles = FolderNames(reports);
    ASSERT_EQ(reportFiles.size(), 2u) << ::testing::PrintToString(reportFiles); // the report and its aECG file
    ASSERT_EQ(boxes.texts.size(), 1u) << ::testing::PrintToString(boxes.texts);
    EXPECT_EQ(boxes.texts[0].rfind(g_language.GetString("IDS_TXT_INFOXML_NOTMADE") + "\n", 0), 0u) << boxes.texts[0];
    EXPECT_NE(boxes.texts[0].find("cannot bring " + caseXml + " up to date: "), std::string::npos) << boxes.texts[0];
    manager->CloseDocument(doc);
    RunEventLoopFor(150);
}
