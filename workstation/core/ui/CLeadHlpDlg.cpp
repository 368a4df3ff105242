#include "workstation/core/ui/CLeadHlpDlg.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

#include <algorithm>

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

constexpr int kMargin_px = 10;
// Room the window's title bar, border and button row take beside the frame.
constexpr int kChrome_px = 120;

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

std::string LeadHelpPictureNameIn(const std::string& name, const CLanguage& language)
{
    const std::string suffix = ".jpg";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return name;
    const std::string own = language.GetString("IDS_LEADHLP_PICTURE", {name.substr(0, name.size() - suffix.size())});
    return IsPlainFileName(own) ? own : name;
}

CLeadHlpDlg::CLeadHlpDlg(wxWindow* parent, const std::string& programDir, int leadStandard)
    : wxDialog(parent, wxID_ANY, "Leads Placement", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER)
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

    // The interface language's own picture; the program folder's common
    // one where the language has none.
    for (int i = 0; i < 4; ++i) {
        const std::string name = LeadHelpPictureName(leadStandard, i);
        if (!name.empty() && !m_pictures[i].LoadFromFile(programDir + LeadHelpPictureNameIn(name)))
            m_pictures[i].LoadFromFile(programDir + name);
    }

    // The picture above; below it the switch and the lead choice on the
    // left, Start and Cancel on the right. Hidden controls take no room.
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_switch, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * kMargin_px);
    for (auto* radio : m_radios)
        buttons->Add(radio, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kMargin_px);
    buttons->AddStretchSpacer(1);
    buttons->Add(m_start, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kMargin_px);
    buttons->Add(m_cancel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, kMargin_px);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_frame, 1, wxEXPAND | wxALL, kMargin_px);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, kMargin_px);
    SetSizer(sizer);

    m_frame->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_frame->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintPicture(); });
    m_switch->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSwitchLeads(); });
    for (auto* radio : m_radios)
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnLeadChoice(); });
    Bind(wxEVT_INIT_DIALOG, &CLeadHlpDlg::OnInitDialog, this);
}

int CLeadHlpDlg::ShowModal()
{
    // The toolkit sends the init event only after the window is mapped; a
    // size set then reached the window manager too late now and then, and
    // the dialog stayed at its default size with a small picture.
    Arrange();
    return wxDialog::ShowModal();
}

void CLeadHlpDlg::OnInitDialog(wxInitDialogEvent& event)
{
    event.Skip();
    Arrange();
}

void CLeadHlpDlg::Arrange()
{
    if (m_arranged)
        return;
    m_arranged = true;
    TranslateDialog(this, kSection);
    UpdateCaption();

    const bool viewer = m_browseOnly != 0;
    m_start->Show(!viewer);
    m_switch->Show(viewer);
    // Enter starts the recording; in the viewer it closes the picture.
    (viewer ? m_cancel : m_start)->SetDefault();
    if (viewer) {
        m_cancel->SetLabel(Text("IDS_TXT_287"));
        m_switch->SetLabel(Text(m_showFrank == 1 ? "IDS_LEADHLP_12" : "IDS_LEADHLP_3"));
        for (int i = 0; i < 3; ++i) {
            // The language file names the lead counts; its section keeps
            // them with the other texts of the dialog.
            if (m_radios[i]->GetLabel().empty())
                m_radios[i]->SetLabel(kRadioTexts[i]);
            m_radios[i]->SetValue(i == m_leadChoice);
            m_radios[i]->Show(m_showFrank != 1);
        }
    }

    // The frame's inside at the pictures' size, plus the margins and the
    // button row.
    const wxSize frame = PictureFrameSize() + (m_frame->GetSize() - m_frame->GetClientSize());
    m_frame->SetMinSize(frame);
    const wxSize wanted = GetSizer()->CalcMin();
    m_frame->SetMinSize(wxSize(kWidth_px / 2, kHeight_px / 2));
    KeepRowInside();
    SetClientSize(wxSize(std::max(wanted.x, GetMinClientSize().x), std::max(wanted.y, GetMinClientSize().y)));
    Layout();
    CentreOnScreen();
}

void CLeadHlpDlg::KeepRowInside()
{
    const wxSize min = GetSizer()->CalcMin();
    SetMinClientSize(min);
    const wxSize client = GetClientSize();
    if (client.x < min.x || client.y < min.y)
        SetClientSize(wxSize(std::max(client.x, min.x), std::max(client.y, min.y)));
}

wxSize CLeadHlpDlg::PictureFrameSize() const
{
    wxSize size(kWidth_px, kHeight_px);
    for (const CPictureImage& picture : m_pictures) {
        if (picture.IsLoaded()) {
            size = picture.GetSizeInPixels();
            break;
        }
    }
    // Shrunk, keeping the picture's shape, to what the screen holds.
    const int screen = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetClientArea();
    const double room =
        std::min(1.0, std::min(double(area.width - kChrome_px) / size.x, double(area.height - kChrome_px) / size.y));
    if (room > 0.0 && room < 1.0)
        size = wxSize(static_cast<int>(size.x * room), static_cast<int>(size.y * room));
    return size;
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
    const CPictureImage* picture = CurrentPicture();
    if (picture == nullptr)
        return;
    // Scaled as a whole, never beyond its own size, centred in the frame.
    const wxSize client = m_frame->GetClientSize();
    const wxSize own = picture->GetSizeInPixels();
    const double scale = std::min({1.0, double(client.x) / own.x, double(client.y) / own.y});
    const wxSize drawn(static_cast<int>(own.x * scale), static_cast<int>(own.y * scale));
    picture->Render(dc, wxRect(wxPoint((client.x - drawn.x) / 2, (client.y - drawn.y) / 2), drawn));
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
    KeepRowInside();
    Layout();
    m_frame->Refresh();
}

void CLeadHlpDlg::OnLeadChoice()
{
    for (int i = 0; i < 3; ++i) {
        if (m_radios[i]->GetValue())
            m_leadChoice = i;
    }
    // The title names the leads the picture shows.
    UpdateCaption();
    m_frame->Refresh();
}
