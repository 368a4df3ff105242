// The main window's status bar in a frame narrower than the screen: the
// clock was cut to "12:0..." once the frame was 900 pixels wide or less,
// where the window is no longer maximised and the bar draws its size grip
// into the clock's pane. Every time of day shows whole at any width the
// frame allows (screenshots main-statusbar-*.png).
#include "workstation/app/CMainFrame.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/core/ui/UserMessageEvent.h"

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

TEST(MainFrameStatusBar, TheClockIsWholeAtEveryWidth)
{
    auto* manager = new wxDocManager;
    auto* frame = new CMainFrame(manager, {}, false);
    frame->Show();
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    // The widest time of each digit, and a time the report showed cut.
    std::vector<wxString> times = {"12:08:30"};
    for (char d = '0'; d <= '9'; ++d)
        times.push_back(wxString::Format("%c%c:%c%c:%c%c", d, d, d, d, d, d));
    for (const int width : {1024, 900, CMainFrame::kMinWidth_px}) {
        SCOPED_TRACE(width);
        frame->SetSize(0, 0, width, 700);
        RunEventLoopFor(200);
        wxRect pane;
        ASSERT_TRUE(status->GetFieldRect(kPaneClock, pane));
        // The bar writes its text 2 pixels in from the pane's edges, and
        // keeps it 2 pixels clear of the size grip it draws into the last
        // pane while the frame is not maximised.
        int room = pane.width - 2 * 2;
        if (status->HasFlag(wxSTB_SIZEGRIP) && !frame->IsMaximized())
            room -= status->GetClientSize().y - 2 + 2;
        for (const wxString& time : times) {
            status->SetStatusText(time, kPaneClock);
            EXPECT_LE(status->GetTextExtent(time).x, room) << time << " in a clock pane of " << pane.width;
        }
        status->SetStatusText("12:08:30", kPaneClock);
        SaveWindowPicture(status, "main-statusbar-" + std::to_string(width) + ".png");
    }
    frame->Destroy();
    RunEventLoopFor(100);
    delete manager;
}

// A hint as long as ST level's shows whole in the message pane of a frame
// at its smallest while no progress is shown; the progress bar takes its
// pane back while it shows. What went wrong before: the empty progress
// pane kept its 300 pixels and cut the hint to "... c...".
TEST(MainFrameStatusBar, TheMessagePaneTakesTheProgressPaneWhileNoProgressShows)
{
    auto* manager = new wxDocManager;
    auto* frame = new CMainFrame(manager, {}, false);
    frame->Show();
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    frame->SetSize(0, 0, CMainFrame::kMinWidth_px, CMainFrame::kMinHeight_px);
    ASSERT_TRUE(RunEventLoopUntil([&] { return frame->GetSize().x == CMainFrame::kMinWidth_px; }, 5000));
    const wxString hint = "Click or N, P: beat; Home, End: page ends; right-click a box: lead, the trend: compare beat";
    frame->SetStatusText(hint, kPaneMessage);
    const auto pane = [status](int number) {
        wxRect rect;
        status->GetFieldRect(number, rect);
        return rect;
    };
    const auto progress = [frame](int op, std::intptr_t value) {
        SendUserMessage(frame->GetEventHandler(), WM_STATUS_PROGRESS, op, value);
    };
    // The bar writes its text 2 pixels in from the pane's edges.
    EXPECT_GE(pane(kPaneMessage).width - 2 * 2, status->GetTextExtent(hint).x);
    SaveWindowPicture(status, "main-statusbar-hint.png");

    progress(kProgressShow, 1);
    EXPECT_TRUE(frame->GetProgressBar()->IsShown());
    // (The field's rectangle is the pane less its borders.)
    EXPECT_GE(pane(kPaneProgress).width, CMainFrame::kProgressPaneWidth_px - 8);
    EXPECT_TRUE(pane(kPaneProgress).Intersects(frame->GetProgressBar()->GetRect()));
    progress(kProgressShow, 0);
    EXPECT_FALSE(frame->GetProgressBar()->IsShown());
    EXPECT_GE(pane(kPaneMessage).width - 2 * 2, status->GetTextExtent(hint).x);

    frame->Destroy();
    RunEventLoopFor(100);
    delete manager;
}

namespace {

// The letter after a single '&' of a menu text, 0 when there is none.
wxChar MnemonicOf(const wxString& label)
{
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&')
            continue;
        if (label[i + 1] != '&')
            return label[i + 1];
        ++i;
    }
    return 0;
}

} // namespace

// The main menu in each interface language. What went wrong before: the
// toolkit gave New Patient, Exit and About its own English hints ("Create
// a new document" for New Patient) in the Chinese interface too, and two
// items of one menu shared a mnemonic (R for HRV and Reanalyse, V for VCG
// and TVCG; D for Case Download and Database Management), so the key
// reached only the first.
TEST(MainFrameMenus, EveryHintIsInTheInterfacesLanguageAndNoTwoItemsOfAMenuShareAKey)
{
    const std::string savedDir = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    for (const char* name : {"English", "Chinese"}) {
        SCOPED_TRACE(name);
        CLanguage language;
        ASSERT_GT(language.Load(name), 0);
        auto* manager = new wxDocManager;
        auto* frame = new CMainFrame(manager, {}, false);
        frame->TranslateMenus(language);
        wxMenuBar* bar = frame->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        std::set<wxChar> barKeys;
        for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
            const wxChar key = wxToupper(MnemonicOf(bar->GetMenuLabel(m)));
            EXPECT_TRUE(barKeys.insert(key).second) << bar->GetMenuLabel(m);
            std::set<wxChar> keys;
            for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
                if (item->IsSeparator())
                    continue;
                const wxString label = item->GetItemLabel();
                const wxChar itemKey = wxToupper(MnemonicOf(label));
                EXPECT_NE(itemKey, 0) << label;
                EXPECT_TRUE(keys.insert(itemKey).second) << label << " shares its key";
                if (std::string(name) == "Chinese") {
                    const wxString help = item->GetHelp();
                    EXPECT_FALSE(std::any_of(
                        help.begin(), help.end(),
                        [](wxUniChar c) { return c < 128 && std::isalpha(static_cast<int>(c.GetValue())); }))
                        << label << ": " << help;
                }
            }
        }
        // The hint New Patient shows tells what the command does.
        wxMenuItem* newPatient = frame->FindItemInMenuBar(wxID_NEW);
        ASSERT_NE(newPatient, nullptr);
        EXPECT_EQ(newPatient->GetHelp().utf8_string(), language.GetString("IDS_HINT_NEWPATIENT"));
        frame->Destroy();
        RunEventLoopFor(100);
        delete manager;
    }
    g_languageDir = savedDir;
}
