// The dialogs and boxes a program must end over: three loops one inside the
// other (a dialog, a dialog it opens, the toolkit's message box that one
// opens) close from the innermost out, one a call; a dialog at work that
// refuses is asked again; once new ones are refused, a box asked for
// answers Cancel without showing.
#include "workstation/core/ui/CModalStack.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Counts the dialogs that show (registered before the stack, it is asked
// after it and so sees none the stack refuses).
class Shown : public wxModalDialogHook {
public:
    Shown() { Register(); }
    int open = 0;
    int entered = 0;

protected:
    int Enter(wxDialog*) override
    {
        ++open;
        ++entered;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { --open; }
};

} // namespace

TEST(ModalStack, ClosesTheInnermostFirstAtAnyDepthAndThenRefusesEveryNewOne)
{
    Shown shown;
    CModalStack stack;
    std::vector<std::string> returned;
    int boxAnswer = 0, innerAnswer = 0, outerAnswer = 0, laterAnswer = 0;
    int entersAtRefusal = 0;

    wxDialog outer(nullptr, wxID_ANY, "outer");
    wxDialog inner(&outer, wxID_ANY, "inner");
    // A dialog at work refuses to close twice before it lets go.
    int refusals = 2;
    inner.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& event) {
        if (refusals > 0 && event.CanVeto()) {
            --refusals;
            event.Veto();
            return;
        }
        inner.EndModal(wxID_CANCEL);
    });

    // The stack's calls, a tick apart, once all three show.
    wxTimer ticks;
    bool refused = false;
    ticks.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!refused) {
            if (shown.open < 3)
                return;
            EXPECT_TRUE(stack.AnyShowing());
            stack.RefuseNew();
            entersAtRefusal = shown.entered;
            refused = true;
        }
        if (!stack.CloseInnermost() && !stack.AnyShowing())
            ticks.Stop();
    });
    ticks.Start(50);
    // A loop left running (one closed out of turn loses its end) fails the
    // test and is ended, so the test never hangs.
    wxTimer watchdog;
    const auto start = std::chrono::steady_clock::now();
    bool overdue = false;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            return;
        if (!overdue)
            ADD_FAILURE() << "the dialogs did not close";
        overdue = true;
        ticks.Stop();
        stack.CloseInnermost();
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive(); loop != nullptr && loop->IsRunning())
            loop->Exit(wxID_ABORT);
    });
    watchdog.Start(500);

    wxTheApp->CallAfter([&] {
        wxTheApp->CallAfter([&] {
            boxAnswer = wxMessageBox("innermost", "box", wxOK | wxCANCEL);
            returned.push_back("box");
        });
        innerAnswer = inner.ShowModal();
        returned.push_back("inner");
        // Asked for once the stack refuses: never shows.
        laterAnswer = wxMessageBox("after the signal", "box", wxOK | wxCANCEL);
    });
    outerAnswer = outer.ShowModal();
    returned.push_back("outer");
    // The last tick finds nothing open.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ticks.IsRunning() && std::chrono::steady_clock::now() < end)
        wxTheApp->Yield(true);
    ticks.Stop();
    watchdog.Stop();

    EXPECT_EQ(returned, (std::vector<std::string> {"box", "inner", "outer"}));
    EXPECT_EQ(boxAnswer, wxCANCEL);
    EXPECT_EQ(innerAnswer, wxID_CANCEL);
    EXPECT_EQ(outerAnswer, wxID_CANCEL);
    EXPECT_EQ(refusals, 0) << "the dialog at work was not asked again";
    EXPECT_EQ(laterAnswer, wxCANCEL);
    EXPECT_EQ(shown.entered, entersAtRefusal) << "a box showed after new ones were refused";
    EXPECT_FALSE(stack.AnyShowing());
    EXPECT_FALSE(stack.CloseInnermost());
}
