// The Import dialog opened first thing after start-up, as a new user would
// open it, on a 1024x768 screen under a window manager. At that first
// opening it once lay at 512,422 with its Start button off the screen (the
// later openings were centred): it is centred on the main window from its
// first opening. A program of its own: only a fresh start shows the fault.
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CorvellaProgram.h"
#include "workstation/app/tests/support/PacedSteps.h"
#include "workstation/app/tests/support/VirtualScreen.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/interchange/ui/CDlgDownloadCase.h"

#include <wx/button.h>
#include <wx/display.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Starts the whole program inside one test, on a private X screen and a scratch program folder,
// and measures where its Import dialog lands. The test performs the application's start, run and
// exit calls itself, so the application macro is the form without a main. The work is a queue of
// timed steps that runs while OnRun holds the event loop: they open the dialog, copy its geometry
// into locals of the test, then close the dialog and the main window. The expectations read those
// locals once the loop has ended.
wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Scans the live top-level windows on every call, so the same function serves to wait for the
// dialog to appear and, by returning null, for it to be gone.
CDlgDownloadCase* OpenImportDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<CDlgDownloadCase*>(window); dialog != nullptr && dialog->IsShown())
            return dialog;
    return nullptr;
}

} // namespace

TEST(ImportDialogFirstOpening, IsCentredOnTheMainWindowAt1024x768)
{
    // The screen and its window manager must be up before the program starts, because its windows
    // open on that display.
    VirtualScreen screen(kWidth, kHeight);
    ASSERT_TRUE(screen.IsUp()) << "Xvfb did not start";
    ASSERT_TRUE(screen.StartWindowManager()) << "openbox did not start (scripts/setup installs it)";
    TempFolder folder;
    fs::copy(std::string(PROGRAM_DIR) + "/Language", folder / "Language", fs::copy_options::recursive);
    fs::create_directories(folder / "import");
    std::ofstream(folder / "Settings.ini") << "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=English\n";
    const std::string config = folder / "config/Norvane/Corvel V2.0.2";
    ASSERT_TRUE(CRegistryStore(config).SetString("Version", "Versioninfo", "V2.0.2"));
    ASSERT_TRUE(EnterWorkstation<CCorvellaProgram>(folder.Path(), config));
    CQuillon2App& app = wxGetApp();
    ASSERT_TRUE(app.CallOnInit());
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);

    wxRect placed, main;
    bool startOnScreen = false;
    // Captures by reference and computes at the call, so it means something only after the steps
    // have filled both rectangles. Halving is in whole pixels: a dialog 601 wide at x 211 has its
    // centre at 211 + 300 = 511, against 512 for a main window spanning 0 to 1024, hence the
    // tolerance of 1 below.
    const auto offCentre = [&] {
        const wxPoint a = placed.GetPosition() + placed.GetSize() / 2;
        const wxPoint b = main.GetPosition() + main.GetSize() / 2;
        return wxSize(std::abs(a.x - b.x), std::abs(a.y - b.y));
    };
    PacedSteps steps(
        std::vector<PacedSteps::Wait> {
            {[&] { return frame->IsShown() && frame->IsMaximized(); }, "the main window maximised"},
            {[&] {
                 // Posted rather than called directly: a modal dialog run inside the step would
                 // keep the step from returning until the dialog closed.
                 wxTheApp->CallAfter([&app] { app.Import(); });
                 return true;
             },
             ""},
            {[&] { return OpenImportDialog() != nullptr; }, "the Import dialog"},
            // The window manager maps and places it, then the dialog's own
            // placement follows: the place must hold.
            {[&] { return true; }, ""},
            {[&] { return true; }, ""},
            {[&] {
                 CDlgDownloadCase* dialog = OpenImportDialog();
                 // Without a dialog the step still finishes, so the main window gets closed;
                 // startOnScreen stays false and fails the test at the end.
                 if (dialog == nullptr)
                     return true;
                 placed = dialog->GetScreenRect();
                 // The part of the main window the screen shows.
                 main = frame->GetScreenRect().Intersect(wxDisplay(0u).GetClientArea());
                 auto* start = dynamic_cast<wxButton*>(dialog->FindWindow(CDlgDownloadCase::kIdStart));
                 startOnScreen = start != nullptr && wxRect(0, 0, kWidth, kHeight).Contains(start->GetScreenRect());
                 fs::create_directories(std::string(PROGRAM_DIR) + "/../test-artifacts");
                 GrabScreenRect(wxRect(0, 0, kWidth, kHeight))
                     .SaveFile(std::string(PROGRAM_DIR) + "/../test-artifacts/import-dialog-first-opening.png",
                               wxBITMAP_TYPE_PNG);
                 dialog->EndModal(wxID_CANCEL);
                 return true;
             },
             ""},
            {[&] { return OpenImportDialog() == nullptr; }, "the dialog closed"},
            {[&] {
                 frame->Close(true);
                 return true;
             },
             ""},
        },
        700);
    // Must come before OnRun, which does not return until the event loop ends.
    steps.Start();
    app.OnRun();
    EXPECT_LE(offCentre().x, 1) << "the dialog at " << placed.x << "," << placed.y << " " << placed.width << "x"
                                << placed.height << ", the main window's part on the screen " << main.x << "," << main.y
                                << " " << main.width << "x" << main.height;
    EXPECT_LE(offCentre().y, 1) << "the dialog at " << placed.x << "," << placed.y << " " << placed.width << "x"
                                << placed.height << ", the main window's part on the screen " << main.x << "," << main.y
                                << " " << main.width << "x" << main.height;
    // Centring alone is not enough: a dialog 1100 wide at x -38 has its centre at 512 yet
    // overhangs both edges.
    EXPECT_TRUE(wxRect(0, 0, kWidth, kHeight).Contains(placed)) << "on the screen";
    EXPECT_TRUE(startOnScreen) << "its Start button on the screen";
    // OnExit comes before wxEntryCleanup, which destroys the application object.
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}
