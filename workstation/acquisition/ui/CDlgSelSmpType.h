#pragma once
// The sampling-type dialog: which lead systems New Patient records, how
// long, in which order, with or without a pacemaker, and whether the X/Y/Z
// leads are derived. The choice is kept in Settings.ini [SIGNALS]; a
// Settings.xml beside the program can preset it.

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxSpinCtrl;

class CDlgSelSmpType : public wxDialog {
public:
    CDlgSelSmpType(wxWindow* parent, const std::string& programDir);

    // OK: checks and stores the choice. Results: false when the dialog stays
    // open (no part chosen, a time out of range).
    bool Accept();
    void UpdateControls();
    void OnOrder(int first);

    int m_nWilsonLeads = 0;
    int m_bFrank = 0;
    int m_bWilsonTimed = 0;
    int m_bFrankTimed = 0;
    int m_nWilsonSeconds = 60;
    int m_nFrankSeconds = 60;
    std::string m_strPace = "0";
    int m_nFirstPart = 0;
    int m_bDeriveVcg = 0;
    bool m_showLimitTime = false;

    wxChoice* m_cbPace = nullptr;
    wxCheckBox* m_derive = nullptr;
    wxCheckBox* m_wilson = nullptr;
    wxChoice* m_cbWilsonType = nullptr;
    wxCheckBox* m_wilsonTimed = nullptr;
    wxSpinCtrl* m_spinWilson = nullptr;
    wxCheckBox* m_frank = nullptr;
    wxChoice* m_cbFrankType = nullptr;
    wxCheckBox* m_frankTimed = nullptr;
    wxSpinCtrl* m_spinFrank = nullptr;
    wxButton* m_btnFirstWilson = nullptr;
    wxButton* m_btnFirstFrank = nullptr;

private:
    std::string m_programDir;
    bool m_showWilson = true;
    bool m_showFrank = true;
};
