// The workstation started for real with one analysed case: the start page's
// 12-Lead ECG command opens the case's review in place of the start page,
// and closing the review brings the start page back with the edits kept.
#include "platform/AdoDatabase.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/StartCommands.h"
#include "workstation/app/commands/ReviewCommand.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/ui/CCHANSFrame.h"

#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

constexpr const char* kCaseId = "0000001";

// A program folder with the case database and one analysed 12-lead case.
class ProgramFolder {
public:
    ProgramFolder()
    {
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name == "Language" || entry.path().extension() == ".jpg" || entry.path().extension() == ".sys")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini",
                              "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=English\n[OPENCASE]\nLastID=" +
                                  std::string(kCaseId) + "\n");
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        EXPECT_TRUE(registry.SetDword("Setting\\Interface", "Remark", 1));
        CADODatabase db;
        EXPECT_TRUE(OpenCaseDatabase(db, Dir() + "/")) << db.GetLastError();
        CASE_INFO record;
        record.CaseID = kCaseId;
        record.CaseName = "Alice Smith";
        record.CaseSex = "1";
        record.CheckTime = MakeDate(2024, 3, 5, 10, 20, 1);
        record.SampleFasion = "10";
        EXPECT_TRUE(InsertCase(db, record, Dir() + "/")) << db.GetLastError();
        const std::string folder = CaseFolder();
        fs::create_directories(folder);
        fs::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", folder + "/ecg.kdx");
        const std::string command =
            std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + folder + "\" 12 >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }
    std::string CaseFolder() const { return m_folder / (std::string("Archive/") + kCaseId); }

private:
    TempFolder m_folder;
};

// Answers every modal dialog with OK at once.
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }

protected:
    int Enter(wxDialog*) override { return wxID_OK; }
    void Exit(wxDialog*) override {}
};

void RunLoopFor(int ms)
{
    wxEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(ms);
    loop.Run();
}

void SaveScreen(wxWindow* window, const std::string& name)
{
    const wxRect rect = window->GetScreenRect();
    wxImage image(rect.width, rect.height);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XImage* shot = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, static_cast<unsigned>(rect.width),
                             static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    if (shot != nullptr) {
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(artifacts);
    EXPECT_TRUE(image.SaveFile(wxString::FromUTF8(artifacts + "/" + name), wxBITMAP_TYPE_PNG));
}

CWaveDoc* OpenReview(CQuillon2App& app)
{
    CMultiDocTemplate* tmpl = FindDocTemplate(*app.GetDocManager(), kTemplateReview);
    if (tmpl == nullptr)
        return nullptr;
    for (wxDocument* doc : app.GetDocManager()->GetDocumentsVector())
        if (doc->GetDocumentTemplate() == tmpl)
            return dynamic_cast<CWaveDoc*>(doc);
    return nullptr;
}

} // namespace

TEST(ReviewFromStartPage, TwelveLeadCommandOpensTheCaseAndClosingKeepsTheEdits)
{
    ProgramFolder program;
    SetProgramFolder(program.Dir());
    CRegistryStore::Instance().SetFolder(program.Config());
    wxApp::SetInstance(new CQuillon2App);
    static char name[] = "Corvella";
    static char* args[] = {name, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, args)) << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    app.m_commandWindows.review = [](CQuillon2App& a) { RunReview(a, false); };
    app.m_commandWindows.caliperDialog = RunCaliperCommand;
    ASSERT_TRUE(app.CallOnInit());
    DialogAnswers answers;
    RunLoopFor(500);
    ASSERT_NE(app.m_startFrame, nullptr);
    ASSERT_EQ(app.m_curCase.CaseID, kCaseId);

    wxCommandEvent command(wxEVT_MENU, ModuleCommand(kFirstModuleNumber));
    app.ProcessEvent(command);
    RunLoopFor(800);
    CWaveDoc* doc = OpenReview(app);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(app.m_curModule, 0);
    EXPECT_EQ(app.m_startFrame, nullptr);
    EXPECT_EQ(doc->Model().State(), DiagnosisState::Loaded);
    SaveScreen(app.GetMainFrame(), "review-from-start-page.png");

    doc->Pane()->GetAdviceView();
    doc->Model().m_global.m_nHR = 71;
    doc->Pane()->onClose();
    RunLoopFor(800);
    EXPECT_EQ(OpenReview(app), nullptr);
    EXPECT_EQ(app.m_curModule, -1);
    EXPECT_NE(app.m_startFrame, nullptr);
    CReviewModel again;
    ASSERT_TRUE(again.Open(MakeCasePaths(program.CaseFolder()), 12, ReviewSettings {}));
    EXPECT_EQ(again.m_global.m_nHR, 71);
    EXPECT_FALSE(app.m_curCase.CaseRemark.empty()); // the interpretation became the remark

    app.GetMainFrame()->Close(true);
    RunLoopFor(300);
    app.OnExit();
    wxEntryCleanup();
}
