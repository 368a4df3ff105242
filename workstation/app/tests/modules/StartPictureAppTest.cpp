// The start view's picture in the running workstation: its two lines are
// written in the interface's language (screenshots start-picture-*.png).
//
// What went wrong before: the lines were part of the picture, so the
// Chinese start page showed "Resting ECG workstation" and "Choose a case in
// the list above..." in English.
#include "workstation/app/CEcgView.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <wx/image.h>
#include <wx/init.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The picture's band of its first line (the picture is 800 x 600; the line
// stands at y 170, from x 64), as the screen shows it.
wxImage TitleBand(wxWindow* view)
{
    const wxSize size = view->GetClientSize();
    const wxPoint origin = view->ClientToScreen(wxPoint(0, 0));
    const wxRect band(origin.x + size.x * 64 / 800, origin.y + size.y * 165 / 600, size.x / 2, size.y * 40 / 600);
    return GrabScreenRect(band);
}

int DifferingPixels(const wxImage& a, const wxImage& b)
{
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return -1;
    int count = 0;
    const unsigned char* p = a.GetData();
    const unsigned char* q = b.GetData();
    for (int i = 0; i < a.GetWidth() * a.GetHeight() * 3; i += 3)
        count += std::abs(p[i] - q[i]) + std::abs(p[i + 1] - q[i + 1]) + std::abs(p[i + 2] - q[i + 2]) > 90;
    return count;
}

} // namespace

TEST(StartPicture, ItsLinesAreInTheInterfacesLanguage)
{
    AnalysedProgramFolder program("0000001");
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config()))
        << "no display (run the window tests under xvfb-run)";
    CQuillon2App& app = wxGetApp();
    ASSERT_TRUE(app.CallOnInit());
    ASSERT_TRUE(RunEventLoopUntil([&] { return app.m_startFrame != nullptr; }));
    CEcgView* view = app.m_startFrame->GetStartView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->IsPictureLoaded());
    wxWindow* window = view->GetViewWindow();
    ASSERT_TRUE(RunEventLoopUntil([&] { return window->IsShownOnScreen() && window->GetClientSize().y > 200; }));
    window->Refresh();
    window->Update();
    SaveWindowPicture(window, "start-picture-english.png");
    const wxImage english = TitleBand(window);
    ASSERT_TRUE(english.IsOk());

    app.SetLanguage("Chinese", true);
    window->Refresh();
    window->Update();
    // The band changes once the view has painted its lines in Chinese.
    EXPECT_TRUE(RunEventLoopUntil([&] { return DifferingPixels(english, TitleBand(window)) > 50; }, 5000))
        << "the picture's line stayed as it was in English";
    SaveWindowPicture(window, "start-picture-chinese.png");

    app.SetLanguage("English", true);
    app.GetMainFrame()->Close(true);
    RunEventLoopUntil([&] { return app.GetTopWindow() == nullptr; }, 3000);
    app.OnExit();
    wxEntryCleanup();
}
