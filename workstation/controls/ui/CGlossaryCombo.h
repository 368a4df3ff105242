#pragma once

// The term dictionary in a window: CGlossaryCombo offers the terms, most
// used first, and counts each use; CEditTermDlg adds, deletes and orders
// them. Both keep the term file through CTermDictionary (its rules hold:
// no save over a file that failed to load, merge before every save,
// atomic replacement). The term file is the program folder joined with the
// name the language file gives for IDS_FILE_SYS.

#include "workstation/controls/TermDictionary.h"

#include <wx/choice.h>
#include <wx/dialog.h>

#include <string>

class wxListBox;
class wxTextCtrl;

// Results: the term file's path; "" when the language names no plain file.
std::string TermFilePath(const std::string& programDir);

class CGlossaryCombo : public wxChoice {
public:
    CGlossaryCombo(wxWindow* parent, wxWindowID id, std::string programDir, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Reads the term file into the list. A missing or unreadable file leaves
    // the list as it was. Results: true.
    bool LoadGlossary();
    // Results: the selected term; "" when nothing is selected.
    std::string GetSelectedText() const;
    // One use of entry `index`: its count grows and it moves up past terms
    // used less. Results: false for a negative index; true otherwise.
    bool CountUse(int index);
    // Writes the terms and counts back (merged with the file).
    // Results: true when written; false when nothing was loaded that may be
    // saved, or the file could not be replaced.
    bool SaveGlossary();

    const TermList& GetTerms() const { return m_terms.Entries(); }

private:
    void Fill(int selection);

    std::string m_programDir;
    CTermDictionary m_terms;
};

class CEditTermDlg : public wxDialog {
public:
    static constexpr int kTermEditId = 1054;
    static constexpr int kTermListId = 1055;
    static constexpr int kAddId = 1052;
    static constexpr int kDeleteId = 1053;
    static constexpr int kMoveTopId = 2124;
    static constexpr int kMoveUpId = 2125;
    static constexpr int kMoveDownId = 2126;
    static constexpr int kMoveBottomId = 2127;

    CEditTermDlg(wxWindow* parent, const std::string& programDir);

    // Command handlers, public for the tests.
    void OnAdd();
    void OnDelete();
    void OnMove(int command);
    // OK: saves and ends with wxID_OK. Results: false (the dialog stays)
    // when the file cannot be written.
    bool OnOK();

    const TermList& GetTerms() const { return m_terms.Entries(); }
    wxListBox* GetListBox() const { return m_listTerms; }
    wxTextCtrl* GetTermEdit() const { return m_termEdit; }

protected:
    virtual void ShowMessage(const std::string& text);

private:
    void Fill(int selection);
    int Selection() const;

    CTermDictionary m_terms;
    TermFileStatus m_loadStatus;
    wxTextCtrl* m_termEdit = nullptr;
    wxListBox* m_listTerms = nullptr;
};
