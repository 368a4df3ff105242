// A module's Print that makes only the electronic report ("Produce an
// electronic report" and "Drop the paper report" ticked) and cannot make it:
// the status bar and a box say why, as the paper road does, and the log
// keeps the reason, in English and Chinese (screenshots
// module-print-failed-*.png). Before, the status bar said only that the
// report could not be made, and a job that could not be gathered said
// nothing at all.
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/tests/support/UserNotices.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The document templates are linked in with the start page's windows, which
// name the application object; these tests never open them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

using Store = CSystemSettingStore;

// A module form whose page is a frame, or whose job cannot be gathered.
class TestForm : public CModuleFormView {
public:
    using CModuleFormView::CModuleFormView;
    int ReportPart() const override { return 0; }
    std::string gatherError; // not empty: the job cannot be gathered, for this reason

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override
    {
        job.drawPage = [](CReportDC& dc, const ReportRect& page, int) {
            dc.Rectangle(page.left + 300, page.top + 300, page.right - 300, page.bottom - 300);
            return true;
        };
        error = gatherError;
        return gatherError.empty();
    }
};

class ModulePrintFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        if (!ToolAvailable("gs") || !ToolAvailable("qpdf"))
            GTEST_SKIP() << "ghostscript and qpdf are needed (scripts/setup installs them)";
        // A printer is installed: Print goes on to the electronic report.
        if (!queue.Start(cupsFolder.Path(), whyNot, true))
            GTEST_SKIP() << whyNot;
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        SetProgramFolder(folder.Path());
        std::filesystem::create_directories(folder.Path() + "/0000001");
        host.info.CaseID = "0000001";
        host.info.CaseName = "Alice Smith";
        host.programFolder = folder.Path() + "/";
        host.archiveFolder = folder.Path();
        saved = {Store::NoPaper, Store::PrintPic, Store::PicRptType, Store::UsePrinterPDF, Store::SingleReport};
        savedFolder = Store::PrintSavePath;
        Store::NoPaper = 1;
        Store::PrintPic = 1;
        Store::PicRptType = 0;
        // The form's status texts go to its frame's status bar.
        SetStatusTextSink([this](const std::string& text) {
            status = text;
            if (frame != nullptr)
                frame->SetStatusText(wxString::FromUTF8(status));
        });
    }
    void TearDown() override
    {
        SetMainWindowSink(nullptr);
        Store::NoPaper = saved[0];
        Store::PrintPic = saved[1];
        Store::PicRptType = saved[2];
        Store::UsePrinterPDF = saved[3];
        Store::SingleReport = saved[4];
        Store::PrintSavePath = savedFolder;
        if (frame != nullptr)
            frame->Destroy();
        RunEventLoopFor(150);
        g_language.Load("English");
        SetProgramFolder("");
        queue.Stop();
    }

    TestForm* Open()
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Module", wxPoint(0, 0), wxSize(1024, 768));
        frame->CreateStatusBar();
        form = new TestForm(frame, host, *host.registry.FindById("hrv"), 12, ModuleFormOptions {true, true, true});
        // The state of the case a module view's load hands its form.
        auto state = std::make_shared<CCaseReadState>();
        EXPECT_TRUE(ReadModuleCaseState(host, *state));
        form->SetCaseState(state);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(form, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Layout();
        RunEventLoopFor(150);
        return form;
    }

    void Press(int id)
    {
        wxWindow* button = frame->FindWindow(id);
        ASSERT_NE(button, nullptr);
        wxCommandEvent press(wxEVT_BUTTON, id);
        press.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(press);
    }
    void PressPrint() { Press(TestForm::kIdPrint); }

    TempFolder folder {"modprintfail"};
    TempFolder cupsFolder {"modprintfailcups"};
    CCupsTestQueue queue;
    TestModuleHost host;
    wxFrame* frame = nullptr;
    TestForm* form = nullptr;
    std::string status;
    std::vector<int> saved;
    std::string savedFolder;
};

} // namespace

TEST_F(ModulePrintFailure, TheStatusBarAndABoxGiveTheReason)
{
    std::ofstream(folder.File("blocked")) << "a file where the report folder would be";
    ASSERT_TRUE(WriteFileAtomically(folder.File("Printers.ini"),
                                    std::string("[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                                "[SPECIFYPRINTERS]\nPrinter00=") +
                                        CCupsTestQueue::kReasonedFailQueue + "\n"));
    struct Cause {
        const char* name;
        std::string folder; // PrintSavePath
        bool printerPdf;    // UsePrinterPDF
        std::string gather; // the form's reason not to gather the job
        std::string reason; // what the user and the log must read
    };
    const std::vector<Cause> causes = {
        {"unmakeable folder", folder.File("blocked/reports"), false, "", folder.File("blocked/reports")},
        {"failing driver", folder.File("reports"), true, "", CCupsTestQueue::kReasonedFailReason},
        {"nothing to report", folder.File("reports"), false, "the case has no beats", "the case has no beats"},
    };
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_GT(g_language.Load(language), 0);
        const std::string notMade = g_language.GetString("IDS_TXT_PRINTERROR");
        ASSERT_FALSE(notMade.empty());
        Open();
        std::vector<std::string> boxes;
        form->onAsk = [&boxes](const wxString& text, long) {
            boxes.push_back(text.utf8_string());
            return wxID_OK;
        };
        for (const Cause& cause : causes) {
            SCOPED_TRACE(std::string(language) + ", " + cause.name);
            Store::PrintSavePath = cause.folder;
            Store::UsePrinterPDF = cause.printerPdf ? 1 : 0;
            form->gatherError = cause.gather;
            boxes.clear();
            status.clear();
            const size_t logged = ProgramLogText().size();
            PressPrint();
            ASSERT_NO_FATAL_FAILURE(ExpectFailureTold(cause.reason, status, notMade, boxes, notMade, logged));
            if (cause.printerPdf)
                SaveWindowPicture(frame, std::string("module-print-failed-") +
                                             (language[0] == 'E' ? "english" : "chinese") + ".png");
        }
        EXPECT_FALSE(std::filesystem::exists(folder.File("reports")) &&
                     !std::filesystem::is_empty(folder.File("reports")));
        frame->Destroy();
        frame = nullptr;
        RunEventLoopFor(150);
    }
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
}

// Send that cannot make its PDF: the status bar and the box give the reason
// too. Before, the status bar said only that the report could not be made
// and the box held no reason at all.
TEST_F(ModulePrintFailure, SendGivesTheReason)
{
    Store::SingleReport = 1;
    // A folder where the case's PDF would go, so the PDF cannot be written.
    const std::string pdfPath = folder.Path() + "/0000001/HRV.pdf";
    std::filesystem::create_directories(pdfPath);
    std::ofstream(pdfPath + "/keep") << "a file in the way";
    struct Cause {
        const char* name;
        std::string gather; // the form's reason not to gather the job
        std::string reason; // what the user and the log must read
    };
    const std::vector<Cause> causes = {
        {"PDF path taken", "", pdfPath},
        {"nothing to report", "the case has no beats", "the case has no beats"},
    };
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_GT(g_language.Load(language), 0);
        const std::string notMade = g_language.GetString("IDS_TXT_PRINTERROR");
        const std::string pdfNotMade = g_language.GetString("IDS_TXT_460");
        ASSERT_FALSE(notMade.empty());
        ASSERT_FALSE(pdfNotMade.empty());
        Open();
        std::vector<std::string> boxes;
        form->onAsk = [&boxes](const wxString& text, long) {
            boxes.push_back(text.utf8_string());
            return wxID_OK;
        };
        for (const Cause& cause : causes) {
            SCOPED_TRACE(std::string(language) + ", " + cause.name);
            form->gatherError = cause.gather;
            boxes.clear();
            status.clear();
            const size_t logged = ProgramLogText().size();
            Press(TestForm::kIdSend);
            ASSERT_NO_FATAL_FAILURE(ExpectFailureTold(cause.reason, status, notMade, boxes, pdfNotMade, logged));
        }
        frame->Destroy();
        frame = nullptr;
        RunEventLoopFor(150);
    }
    EXPECT_TRUE(std::filesystem::exists(pdfPath + "/keep"));
}
