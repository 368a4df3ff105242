#pragma once

// Answers every modal dialog of a test with OK at once and keeps the texts
// and titles of the message boxes among them, in order.

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <string>
#include <vector>

class MessageBoxTexts : public wxModalDialogHook {
public:
    MessageBoxTexts() { Register(); }
    std::vector<std::string> texts;
    std::vector<std::string> titles;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            texts.push_back(box->GetMessage().utf8_string());
            titles.push_back(box->GetTitle().utf8_string());
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};
