#include "workstation/core/ui/CLeadHlpDlg.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/radiobut.h>

namespace {

constexpr const char* kSection = "IDD_LEADHLP_DLG";
constexpr int ID_PICTURE_FRAME = 1313;
constexpr int ID_SWITCH_LEADS = 202;
constexpr int ID_LEADS_12 = 2304;

constexpr const char* kPictureNames[2][4] = {
    {"wilson_help_12.jpg", "wilson_help_15.jpg", "wilson_help_18.jpg", "frank_help.jpg"},
    {"wilson_help_12_A.jpg", "wilson_help_15_A.jpg", "wilson_help_18_A.jpg", "frank_help_A.jpg"},
};
constexpr const char* kWilsonCaptions[3] = {"IDS_LEAD_12", "IDS_LEAD_15", "IDS_LEAD_18"};
constexpr const char* kRadioTexts[3] = {"12Leads", "15Leads", "18Leads"};

// Layout of the 518 x 400 window: the picture frame with its margins and the
// button row below it.
constexpr int kMargin_px = 10;
constexpr int kButtonWidth_px = 90;
constexpr int kButtonHeight_px = 28;
constexpr int kSwitchWidth_px = 170;

wxString Text(const char* key)
{
    return wxString::FromUTF8(g_language.GetString(key));
}

} // namespace

std::string LeadHelpPictureName(int leadStandard, int picture)
{
    if (leadStandard < 0 || leadStandard > 1 || picture < 0 || picture > 3)
        return std::string();
    return kPictureNames[leadStandard][picture];
}

CLeadHlpDlg::CLeadHlpDlg(wxWindow* parent, const std::string& programDir, int leadStandard)
    : wxDialog(parent, wxID_ANY, "Leads Placement", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU)
{
    // Children in the order of the language section's IDC numbers.
    m_frame = new wxPanel(this, ID_PICTURE_FRAME, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN);
    m_start = new wxButton(this, wxID_OK, "&Start");
    m_cancel = new wxButton(this, wxID_CANCEL, "&Cancel");
    m_switch = new wxButton(this, ID_SWITCH_LEADS, "Frank Corrected Leads");
    for (int i = 0; i < 3; ++i)
        m_radios[i] = new wxRadioButton(this, ID_LEADS_12 + i, kRadioTexts[i], wxDefaultPosition, wxDefaultSize,
                                        i == 0 ? wxRB_GROUP : 0);
    m_switch->Hide();
    for (auto* radio : m_radios)
        radio->Hide();

    for (int i = 0; i < 4; ++i) {
        const std::string name = LeadHelpPictureName(leadStandard, i);
        if (!name.empty())
            m_pictures[i].LoadFromFile(programDir + name);
    }

    m_frame->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_frame->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintPicture(); });
    m_switch->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSwitchLeads(); });
    for (auto* radio : m_radios)
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnLeadChoice(); });
    Bind(wxEVT_INIT_DIALOG, &CLeadHlpDlg::OnInitDialog, this);
}

void CLeadHlpDlg::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    TranslateDialog(this, kSection);
    UpdateCaption();

    SetClientSize(wxSize(kWidth_px, kHeight_px));
    const wxSize client = GetClientSize();
    const int rowY = client.y - kMargin_px - kButtonHeight_px;
    m_frame->SetSize(kMargin_px, kMargin_px, client.x - 2 * kMargin_px, rowY - 2 * kMargin_px);
    m_cancel->SetSize(client.x - kMargin_px - kButtonWidth_px, rowY, kButtonWidth_px, kButtonHeight_px);
    m_start->SetSize(client.x - 2 * (kMargin_px + kButtonWidth_px), rowY, kButtonWidth_px, kButtonHeight_px);
    CentreOnScreen();

    if (m_browseOnly != 0) {
        m_cancel->SetLabel(Text("IDS_TXT_287"));
        m_switch->SetSize(2 * kMargin_px, rowY, kSwitchWidth_px, kButtonHeight_px);
        m_switch->SetLabel(Text(m_showFrank == 1 ? "IDS_LEADHLP_12" : "IDS_LEADHLP_3"));
        m_switch->Show();
        m_start->Hide();
        int x = 2 * kMargin_px + kSwitchWidth_px + 2 * kMargin_px;
        for (int i = 0; i < 3; ++i) {
            m_radios[i]->SetLabel(kRadioTexts[i]);
            const wxSize best = m_radios[i]->GetBestSize();
            m_radios[i]->SetSize(x, rowY + 5, best.x, best.y);
            m_radios[i]->SetValue(i == m_leadChoice);
            m_radios[i]->Show(m_showFrank != 1);
            x += best.x + kMargin_px;
        }
    }
}

void CLeadHlpDlg::UpdateCaption()
{
    if (m_showFrank == 0 && m_leadChoice >= 0 && m_leadChoice < 3)
        SetTitle(Text(kWilsonCaptions[m_leadChoice]));
    else if (m_showFrank == 1)
        SetTitle(Text("IDS_LEAD_3"));
}

const CPictureImage* CLeadHlpDlg::CurrentPicture() const
{
    const CPictureImage* picture = nullptr;
    if (m_showFrank == 0 && m_leadChoice >= 0 && m_leadChoice < 3)
        picture = &m_pictures[m_leadChoice];
    else if (m_showFrank == 1)
        picture = &m_pictures[3];
    return picture != nullptr && picture->IsLoaded() ? picture : nullptr;
}

void CLeadHlpDlg::OnPaintPicture()
{
    wxAutoBufferedPaintDC dc(m_frame);
    dc.SetBackground(wxBrush(m_frame->GetBackgroundColour()));
    dc.Clear();
    if (const CPictureImage* picture = CurrentPicture())
        picture->Render(dc, wxRect(m_frame->GetClientSize()));
}

void CLeadHlpDlg::OnSwitchLeads()
{
    m_showFrank = m_showFrank == 0 ? 1 : 0;
    if (m_showFrank == 0) {
        for (auto* radio : m_radios)
            radio->Show();
        m_switch->SetLabel(Text("IDS_LEADHLP_3"));
    } else {
        m_switch->SetLabel(Text("IDS_LEADHLP_12"));
        for (auto* radio : m_radios)
            radio->Hide();
    }
    UpdateCaption();
    m_frame->Refresh();
}

void CLeadHlpDlg::OnLeadChoice()
{
    for (int i = 0; i < 3; ++i) {
        if (m_radios[i]->GetValue())
            m_leadChoice = i;
    }
    m_frame->Refresh();
}
