/*
 * Builds two dialogs that hold the user's input in their controls until the caller takes it. The
 * auto-check dialog shows two percentages on sliders with a label beside each, and copies them to
 * its public members on OK. The conclusion dialog fills a multi-line box and returns its content
 * as UTF-8. Texts looked up in the language table fall back to English.
 */
#include "workstation/modules/latepotential/ui/SaecgDialogs.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/latepotential/CCalcVLP.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// An empty entry counts as missing and gives the English text.
wxString LangText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

} // namespace

CVLPAutoCheckDlg::CVLPAutoCheckDlg(wxWindow* parent, int maxPercent, int minPercent)
    : wxDialog(parent, wxID_ANY, "Input", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    // Created in the order of the section's keys: the two groups, the
    // Default and OK buttons.
    auto* upper = new wxStaticBoxSizer(wxVERTICAL, this, "Maximal R-R Limit");
    m_max = new wxSlider(upper->GetStaticBox(), kIdMaxSlider, kAutoCheckDefaultPercent, kAutoCheckMinPercent,
                         kAutoCheckMaxPercent, wxDefaultPosition, wxSize(240, -1));
    m_maxLabel = new wxStaticText(upper->GetStaticBox(), kIdMaxLabel, "", wxDefaultPosition, wxSize(60, -1));
    auto* upperRow = new wxBoxSizer(wxHORIZONTAL);
    upperRow->Add(m_max, 1, wxEXPAND | wxALL, 4);
    upperRow->Add(m_maxLabel, 0, wxALIGN_CENTRE_VERTICAL | wxALL, 4);
    upper->Add(upperRow, 0, wxEXPAND);
    auto* lower = new wxStaticBoxSizer(wxVERTICAL, this, "Minimal R-R Limit");
    m_min = new wxSlider(lower->GetStaticBox(), kIdMinSlider, kAutoCheckDefaultPercent, kAutoCheckMinPercent,
                         kAutoCheckMaxPercent, wxDefaultPosition, wxSize(240, -1));
    m_minLabel = new wxStaticText(lower->GetStaticBox(), kIdMinLabel, "", wxDefaultPosition, wxSize(60, -1));
    auto* lowerRow = new wxBoxSizer(wxHORIZONTAL);
    lowerRow->Add(m_min, 1, wxEXPAND | wxALL, 4);
    lowerRow->Add(m_minLabel, 0, wxALIGN_CENTRE_VERTICAL | wxALL, 4);
    lower->Add(lowerRow, 0, wxEXPAND);
    auto* byDefault = new wxButton(this, kIdDefault, "&Default");
    auto* ok = new wxButton(this, wxID_OK, "&OK");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(byDefault, 0, wxALL, 4);
    buttons->AddStretchSpacer(1);
    buttons->Add(ok, 0, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(upper, 0, wxEXPAND | wxALL, 6);
    sizer->Add(lower, 0, wxEXPAND | wxALL, 6);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(sizer);
    TranslateDialog(this, "IDD_VLP_FORM1");

    // The sliders were created at the default percentage and the labels empty; this puts the
    // caller's values into both.
    SetSliders(maxPercent, minPercent);
    m_max->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { UpdateLabels(); });
    m_min->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { UpdateLabels(); });
    byDefault->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefault(); });
    // The handler does not skip the event, so wxDialog's own treatment of wxID_OK does not run and
    // OnOK alone ends the dialog.
    ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
}

// The members are read back from the sliders, so they hold the value after clamping and not the
// argument. SetValue sends no slider event, which is why the labels are updated by hand.
void CVLPAutoCheckDlg::SetSliders(int maxPercent, int minPercent)
{
    m_max->SetValue(ClampAutoCheckPercent(maxPercent));
    m_min->SetValue(ClampAutoCheckPercent(minPercent));
    m_nMaxPercent = m_max->GetValue();
    m_nMinPercent = m_min->GetValue();
    UpdateLabels();
}

// A which of 0 means the upper limit, other values the lower. The number comes from the slider and
// not from the member, so the label follows a drag before OK: position 12 reads "12%" with the
// fallback text.
wxString CVLPAutoCheckDlg::LabelText(int which) const
{
    const wxSlider* slider = which == 0 ? m_max : m_min;
    return wxString::Format("%d", slider->GetValue()) + LangText("IDS_TXT_346", "%");
}

void CVLPAutoCheckDlg::UpdateLabels()
{
    m_maxLabel->SetLabel(LabelText(0));
    m_minLabel->SetLabel(LabelText(1));
}

// SetSliders writes the members too, so Default takes effect in them at once, whereas a dragged
// slider reaches them only through OnOK.
void CVLPAutoCheckDlg::OnDefault()
{
    SetSliders(kAutoCheckDefaultPercent, kAutoCheckDefaultPercent);
}

// EndModal may be called only while the modal loop runs. A dialog driven without ShowModal gets
// the return code and is not closed here.
void CVLPAutoCheckDlg::OnOK()
{
    m_nMaxPercent = m_max->GetValue();
    m_nMinPercent = m_min->GetValue();
    if (IsModal())
        EndModal(wxID_OK);
    else
        SetReturnCode(wxID_OK);
}

CVLPConclusionDlg::CVLPConclusionDlg(wxWindow* parent, const std::string& text)
    : wxDialog(parent, wxID_ANY, "Conclusion", wxDefaultPosition, wxSize(520, 320),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    m_text = new wxTextCtrl(this, kIdText, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    LimitTextLength(m_text, CModuleFormView::kMaxConclusionChars);
    // ChangeValue, unlike SetValue, sends no text event, so filling the box is not taken for
    // typing.
    m_text->ChangeValue(wxString::FromUTF8(text));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 6);
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, LangText("IDS_TXT_VLP_OK", "OK")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, LangText("IDS_TXT_CANCEL", "Cancel")));
    // Realize arranges the buttons in the platform's order and must follow the last AddButton.
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 6);
    SetSizer(sizer);
    SetTitle(LangText("IDS_TXT_VLP_CONCLUSION", "Conclusion"));
}

// The text lives in the control alone, so the caller has to read it before the dialog is
// destroyed, and use it only after wxID_OK.
std::string CVLPConclusionDlg::EditText() const
{
    return m_text->GetValue().utf8_string();
}

void CVLPConclusionDlg::SetEditText(const std::string& text)
{
    m_text->ChangeValue(wxString::FromUTF8(text));
}
