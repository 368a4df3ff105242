#pragma once

// A dialog whose OK saves into the case, run modally as its command runs
// it, with OK pressed once it stands and then a way out taken while it is
// still open, as a user does after a save was refused.

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <functional>
#include <string>
#include <vector>

enum class WayOut { Cancel, Escape, CloseBox };

inline const char* WayOutName(WayOut way)
{
    switch (way) {
    case WayOut::Cancel:
        return "Cancel";
    case WayOut::Escape:
        return "Escape";
    case WayOut::CloseBox:
        return "close box";
    }
    return "";
}

struct SavingDialogRun {
    int result = 0;                 // what ShowModal gave
    std::vector<std::string> boxes; // the texts of the boxes it showed
    bool closedByOk = false;        // OK's save ended it (nothing was refused)
    bool stuck = false;             // the way out left it open: the test ended it
};

namespace detail {

// Lets `dialog` show, answers every other modal box with OK keeping its
// text, and runs `script` once the dialog stands.
class SavingDialogHook : public wxModalDialogHook {
public:
    SavingDialogHook(wxDialog& dialog, SavingDialogRun& run, std::function<void()> script)
        : m_dialog(dialog), m_run(run), m_script(std::move(script))
    {
        Register();
    }
    ~SavingDialogHook() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        if (dialog == &m_dialog) {
            m_dialog.CallAfter(m_script);
            return wxID_NONE;
        }
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            m_run.boxes.push_back(box->GetMessage().utf8_string());
        else
            m_run.boxes.push_back("(a dialog)");
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}

private:
    wxDialog& m_dialog;
    SavingDialogRun& m_run;
    std::function<void()> m_script;
};

inline void Click(wxDialog& dialog, int id)
{
    auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
    if (button == nullptr)
        return;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

} // namespace detail

// `beforeOk` runs just before OK is pressed and `afterOk` just after (a
// refusal that lasts only for the press).
inline SavingDialogRun RunSavingDialog(wxDialog& dialog, WayOut way, const std::function<void()>& beforeOk = {},
                                       const std::function<void()>& afterOk = {})
{
    SavingDialogRun run;
    const auto script = [&dialog, &run, way, beforeOk, afterOk] {
        if (beforeOk)
            beforeOk();
        detail::Click(dialog, wxID_OK);
        if (afterOk)
            afterOk();
        if (!dialog.IsModal()) {
            run.closedByOk = true;
            return;
        }
        switch (way) {
        case WayOut::Cancel:
            detail::Click(dialog, wxID_CANCEL);
            break;
        case WayOut::Escape: {
            wxKeyEvent escape(wxEVT_CHAR_HOOK);
            escape.m_keyCode = WXK_ESCAPE;
            escape.SetEventObject(&dialog);
            dialog.GetEventHandler()->ProcessEvent(escape);
            break;
        }
        case WayOut::CloseBox:
            dialog.Close();
            break;
        }
        // Never left waiting on a dialog that would not go.
        if (dialog.IsModal()) {
            run.stuck = true;
            dialog.EndModal(wxID_ABORT);
        }
    };
    detail::SavingDialogHook hook(dialog, run, script);
    run.result = dialog.ShowModal();
    return run;
}
