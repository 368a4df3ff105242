#pragma once

// Every message box of the program in the interface's language: while an
// object of this class lives, each box that opens (wxMessageBox's too)
// takes the language's texts for its buttons (TranslateMessageBoxButtons)
// before it shows. The program's object lives as long as its application.

#include <wx/modalhook.h>

class CMessageBoxLanguage : public wxModalDialogHook {
public:
    CMessageBoxLanguage() { Register(); }
    CMessageBoxLanguage(const CMessageBoxLanguage&) = delete;
    CMessageBoxLanguage& operator=(const CMessageBoxLanguage&) = delete;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};
