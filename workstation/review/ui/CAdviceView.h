#pragma once

// The advice pane of the review: the interpretation text the physician
// edits, the term dictionary to build it from, the case's key measurements
// with the values outside their normal ranges in red, and the lock that
// keeps the pane beside the waves.

#include "workstation/report/ui/CSelWord.h"

#include <wx/panel.h>
#include <wx/weakref.h>

#include <string>

class CReviewModel;
class ClistCtrlEx;
class CGlossaryCombo;
class wxTextCtrl;
class wxToggleButton;
class wxListEvent;

class CAdviceView : public wxPanel {
public:
    static constexpr int kMaxTextChars = 1000;

    CAdviceView(wxWindow* parent, CReviewModel& model, const std::string& programDir, bool female);
    ~CAdviceView() override;

    void FillParamList();
    wxString GetAdviceText() const;
    void SetAdviceText(const wxString& text);
    // Appends a chosen text on a new line when the result stays below the
    // limit (the CR LF counted). Results: true when added.
    bool AppendChosenText(const wxString& text);
    int IsLocked() const { return m_bLockAdvice; }
    // The program's word-selection dialog that the Dictionary button shows
    // (none: the button does nothing).
    void SetWordDialog(CSelWord* dialog) { m_wordDialog = dialog; }
    // Dictionary: shows the hidden word-selection dialog with this view as
    // its receiver; a shown one stays as it is.
    void OnDictionary();

private:
    void OnEndEdit(wxListEvent& event);
    void OnInsertTerm();
    void OnLock();

    CReviewModel& m_model;
    std::string m_programDir;
    bool m_female;
    wxTextCtrl* m_text = nullptr;
    CGlossaryCombo* m_terms = nullptr;
    ClistCtrlEx* m_list = nullptr;
    wxToggleButton* m_lock = nullptr;
    wxWeakRef<CSelWord> m_wordDialog;
    int m_bLockAdvice = 1;
};
