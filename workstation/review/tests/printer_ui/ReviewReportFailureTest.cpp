// The 12-lead review's electronic report (Print with "Produce an electronic
// report" and "Drop the paper report" ticked) and its Send, when the report
// cannot be made: the status bar and a box say why, as a paper print does,
// and the log keeps the reason, in English and Chinese (screenshots
// review-report-failed-*.png). Before, the status bar said only that the
// report could not be made, the electronic report showed no box, and the
// Send's box gave no reason.
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/tests/support/MessageBoxTexts.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/tests/support/UserNotices.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/review/tests/ui/ReviewOpening.h"
#include "workstation/review/ui/CCHANSFrame.h"
#include "workstation/review/ui/CChanView.h"
#include "workstation/review/ui/ReviewPrinting.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/docmdi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Store = CSystemSettingStore;

// A case folder with the 12-lead demo recording, analysed by the
// re-analysis driver as a recorded case is. Results: false when it failed.
bool MakeAnalysedCase(const std::string& caseFolder)
{
    std::filesystem::create_directories(caseFolder);
    std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", caseFolder + "/ecg.kdx",
                               std::filesystem::copy_options::overwrite_existing);
    // Both paths are quoted so that a space in either survives the shell. The driver's output is
    // thrown away, so its exit status alone tells whether the analysis worked.
    const std::string command =
        std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + caseFolder + "\" 12 >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs the review against a temporary program folder and a CUPS test queue. The settings, case
// paths and language are globals shared with other tests, so SetUp saves what it changes and
// TearDown puts it back.
class ReviewReportFailure : public ::testing::Test {
protected:
    // The queue is started first, before any global is touched: a skip here, or a failed analysis
    // below, leaves manager null and savedNumbers empty, and TearDown reads those two to know how
    // far this got.
    void SetUp() override
    {
        std::string whyNot;
        // A report printer whose driver fails with its own reason.
        if (!queue.Start(cupsFolder.Path(), whyNot, true))
            GTEST_SKIP() << whyNot;
        // The language files still come from the real program directory, while the program folder
        // moves to the temporary one, where the test writes its Printers.ini.
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        SetProgramFolder(folder.Path());
        ASSERT_TRUE(MakeAnalysedCase(caseFolder));
        savedPaths = g_casePaths;
        SetCurrentCasePaths(caseFolder);
        info.CaseID = "0000001";
        info.CaseName = "Alice Smith";
        // TearDown restores these by index, so the order here and there must stay the same.
        // UsePrinterPDF is saved too, though it is the test that sets it, row by row.
        savedNumbers = {Store::NoPaper,      Store::PrintPic,      Store::PicRptType, Store::UsePrinterPDF,
                        Store::SingleReport, Store::SelectPrinter, Store::CreateaEcg};
        savedFolder = Store::PrintSavePath;
        Store::NoPaper = 1;
        Store::PrintPic = 1;
        Store::PicRptType = 0;
        Store::SingleReport = 1;
        Store::SelectPrinter = 0;
        Store::CreateaEcg = 0;
        // The sink is set before the frame exists, hence the null check. The text is kept in
        // status for the test and also shown in the frame, so that the saved pictures carry it.
        SetStatusTextSink([this](const std::string& text) {
            status = text;
            if (parent != nullptr)
                parent->SetStatusText(wxString::FromUTF8(status));
        });
        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Corvella", wxPoint(0, 0), wxSize(1024, 768));
        parent->CreateStatusBar();
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        RunEventLoopFor(150);
    }
    void TearDown() override
    {
        SetMainWindowSink(nullptr);
        // Documents close while their frame still lives. wxWidgets puts off deleting a destroyed
        // frame until the event loop runs, so the loop must turn before the manager that the frame
        // uses is deleted.
        if (manager != nullptr) {
            manager->CloseDocuments(true);
            parent->Destroy();
            RunEventLoopFor(150);
            delete manager;
        }
        // Empty means SetUp stopped before saving; restoring then would index past the end and
        // overwrite the globals with blanks.
        if (!savedNumbers.empty()) {
            Store::NoPaper = savedNumbers[0];
            Store::PrintPic = savedNumbers[1];
            Store::PicRptType = savedNumbers[2];
            Store::UsePrinterPDF = savedNumbers[3];
            Store::SingleReport = savedNumbers[4];
            Store::SelectPrinter = savedNumbers[5];
            Store::CreateaEcg = savedNumbers[6];
            Store::PrintSavePath = savedFolder;
            g_casePaths = savedPaths;
        }
        g_language.Load("English");
        SetProgramFolder("");
        queue.Stop();
    }

    CWaveDoc* Open() { return OpenReviewOn(*manager, caseFolder, folder.Path() + "/", info); }

    // Must stay declared before caseFolder, whose initialiser calls folder.File: members are
    // initialised in order of declaration.
    TempFolder folder {"reviewfail"};
    TempFolder cupsFolder {"reviewfailcups"};
    const std::string caseFolder = folder.File("Archive/0000001");
    CCupsTestQueue queue;
    CASE_INFO info;
    CasePaths savedPaths;
    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
    std::string status;
    std::vector<int> savedNumbers;
    std::string savedFolder;
};

} // namespace

// Opens one review per language and runs the four causes on it in turn, so a failed output must
// also leave the review able to run the next.
TEST_F(ReviewReportFailure, TheStatusBarAndABoxGiveTheReason)
{
    // A plain file as a parent makes creating blocked/reports fail. The temporary stream closes at
    // the end of the statement, so the file is on disk before any output runs.
    std::ofstream(folder.File("blocked")) << "a file where the report folder would be";
    ASSERT_TRUE(WriteFileAtomically(folder.File("Printers.ini"),
                                    std::string("[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                                "[SPECIFYPRINTERS]\nPrinter00=") +
                                        CCupsTestQueue::kReasonedFailQueue + "\n"));
    struct Cause {
        const char* name;
        ReviewOutput command;
        std::string folder; // PrintSavePath
        bool printerPdf;    // UsePrinterPDF
        std::string reason; // what the user and the log must read
    };
    // The folder put at this path holds another, so it is not empty and a simple remove or rename
    // cannot clear it away. It is there for the failing-driver Send as well, which must still
    // report the driver's reason.
    const std::string sentPdf = caseFolder + "/ECG.pdf";
    const std::vector<Cause> causes = {
        {"electronic report, unmakeable folder", ReviewOutput::Print, folder.File("blocked/reports"), false,
         folder.File("blocked/reports")},
        {"electronic report, failing driver", ReviewOutput::Print, folder.File("reports"), true,
         CCupsTestQueue::kReasonedFailReason},
        {"send, failing driver", ReviewOutput::Send, folder.File("reports"), true, CCupsTestQueue::kReasonedFailReason},
        {"send, its file taken by a folder", ReviewOutput::Send, folder.File("reports"), false, sentPdf},
    };
    // The Send's PDF cannot be written where a folder holds its name.
    std::filesystem::create_directories(sentPdf + "/kept");
    std::vector<std::string> reportFiles;
    std::vector<std::string> reportKinds;
    const ReviewOutputContext context {folder.Path() + "/", info, reportFiles, reportKinds};
    for (const char* language : {"English", "Chinese"}) {
        // A missing text would come back empty and weaken the comparisons below, so both are
        // checked before use.
        ASSERT_GT(g_language.Load(language), 0);
        const std::string notMade = g_language.GetString("IDS_TXT_PRINTERROR");
        const std::string pdfNotMade = g_language.GetString("IDS_TXT_460");
        ASSERT_FALSE(notMade.empty());
        ASSERT_FALSE(pdfNotMade.empty());
        CWaveDoc* doc = Open();
        ASSERT_NE(doc, nullptr);
        for (const Cause& cause : causes) {
            SCOPED_TRACE(std::string(language) + ", " + cause.name);
            Store::PrintSavePath = cause.folder;
            Store::UsePrinterPDF = cause.printerPdf ? 1 : 0;
            status.clear();
            // Rows share reasons, and both languages run them, so the log's length beforehand
            // separates what this output adds from the same words logged earlier.
            const size_t logged = ProgramLogText().size();
            MessageBoxTexts boxes;
            RunReviewOutput(context, *doc->Pane(), cause.command);
            // The box's first line differs between Send and Print, but the status bar is expected
            // to read notMade for both.
            const std::string& heading = cause.command == ReviewOutput::Send ? pdfNotMade : notMade;
            ASSERT_NO_FATAL_FAILURE(
                ExpectFailureTold(cause.reason, status, notMade, boxes.texts, heading + "\n", logged));
            if (cause.command == ReviewOutput::Send && cause.printerPdf)
                SaveWindowPicture(parent, std::string("review-report-failed-") +
                                              (language[0] == 'E' ? "english" : "chinese") + ".png");
        }
        manager->CloseDocument(doc);
        RunEventLoopFor(150);
    }
    // The folder may be absent or present but empty. The existence test comes first because
    // is_empty throws on a missing path.
    EXPECT_FALSE(std::filesystem::exists(folder.File("reports")) && !std::filesystem::is_empty(folder.File("reports")));
    // The list is shared by all eight runs, four causes in two languages, so one report wrongly
    // listed by any of them shows here.
    EXPECT_TRUE(reportFiles.empty());
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
}
