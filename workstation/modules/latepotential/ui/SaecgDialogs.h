#pragma once

// The SAECG form's two dialogs: the auto-check dialog, which sets the RR
// band of the automatic beat selection (3 to 23 % above and below the mean
// RR, 10 % each by default), and the conclusion editor, whose OK takes the
// edited text and whose Cancel (or closing) changes nothing.

#include <wx/dialog.h>

#include <string>

class wxSlider;
class wxStaticText;
class wxTextCtrl;

class CVLPAutoCheckDlg : public wxDialog {
public:
    static constexpr int kIdMaxSlider = 2128;
    static constexpr int kIdMinSlider = 2129;
    static constexpr int kIdMaxLabel = 2130;
    static constexpr int kIdMinLabel = 2131;
    static constexpr int kIdDefault = 2126;

    CVLPAutoCheckDlg(wxWindow* parent, int maxPercent, int minPercent);

    // The sliders' positions (OK copies them into these).
    int m_nMaxPercent = 10;
    int m_nMinPercent = 10;

    void SetSliders(int maxPercent, int minPercent);
    void OnDefault();
    void OnOK();
    wxString LabelText(int which) const;

private:
    void UpdateLabels();

    wxSlider* m_max = nullptr;
    wxSlider* m_min = nullptr;
    wxStaticText* m_maxLabel = nullptr;
    wxStaticText* m_minLabel = nullptr;
};

class CVLPConclusionDlg : public wxDialog {
public:
    static constexpr int kIdText = 312;

    CVLPConclusionDlg(wxWindow* parent, const std::string& text);

    // The edited text; what OK hands back.
    std::string EditText() const;
    void SetEditText(const std::string& text);

private:
    wxTextCtrl* m_text = nullptr;
};
