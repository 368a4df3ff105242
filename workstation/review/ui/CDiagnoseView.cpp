/*
 * Shows a case's averaged beat beside its measurements and lets the user correct them. The model
 * holds the data: the lists get copies of its values, while the wave pane works on the model's own
 * beat and edit points, so a dragged marker changes the edit points directly. A released marker
 * leads to Remeasure, a typed value to OnEndEdit, and both report through onRecordsChanged.
 * LoadFromModel has to run once the case is open, since the constructor creates blank rows.
 */
#include "workstation/review/ui/CDiagnoseView.h"

#include "workstation/controls/ui/ClistCtrlEx.h"
#include "workstation/core/LeadNames.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/ui/CEmbedView.h"
#include "workstation/review/ui/CTermDialog.h"
#include "workstation/review/ui/CardicalElectricAxis.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

// Names repeat because amplitudes are shown twice: columns up to 15 in uV and 16 to 24 in the
// IDC_UNIT_MM unit, as the last row set by FillMeasureList states.
const char* const kTableHeaders[25] = {"Lead", "Type", "P+",   "P-",   "Q",    "R",  "S",  "R'", "S'",
                                       "STj",  "ST20", "ST40", "ST60", "ST80", "T+", "T-", "P+", "P-",
                                       "Q",    "R",    "S",    "R'",   "S'",   "T+", "T-"};

wxString UnitText(int kind, int row)
{
    if (kind == 1)
        return ReviewText("IDC_UNIT_MM");
    if (kind == 2)
        return ReviewText("IDS_TXT_026");
    return CReviewModel::ParamUnitText(row);
}

} // namespace

CDiagnoseView::CDiagnoseView(wxWindow* parent, CReviewModel& model) : wxPanel(parent, wxID_ANY), m_model(model)
{
    m_nCurLead = std::clamp(model.Settings().DefaultLead, 0, std::max(0, model.LeadCount() - 1));
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(this, wxID_ANY, ReviewText("IDS_TXT_038")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    m_comboSpeed = new wxChoice(this, 326);
    // Entry order matters in both choices, because the pane turns the selected index into a
    // factor: speed index 0 is half a pixel per sample, and gain index 3 is 100 here and factor 10
    // there.
    for (const char* speed : {"125", "250"})
        m_comboSpeed->Append(wxString(speed) + ReviewText("IDC_UNIT_SPEED"));
    top->Add(m_comboSpeed, 0, wxALL, 2);
    top->Add(new wxStaticText(this, wxID_ANY, ReviewText("IDS_TXT_039")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    m_comboGain = new wxChoice(this, 325);
    for (const char* gain : {"20", "50", "80", "100", "150"})
        m_comboGain->Append(wxString(gain) + ReviewText("IDC_UNIT_GAIN"));
    top->Add(m_comboGain, 0, wxALL, 2);
    top->Add(new wxStaticText(this, wxID_ANY, ReviewText("IDS_TXT_LEAD")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    for (int i = 0; i < 19; ++i) {
        // Buttons beyond the lead count are created too, but hidden, so OnSelectLead can set all
        // 18 without a null check.
        m_leadButtons[i] =
            new wxToggleButton(this, 296 + i, i < 18 ? g_leadNames[i] : "ALL", wxDefaultPosition, wxSize(40, -1));
        m_leadButtons[i]->Show(i == 18 || i < model.LeadCount());
        top->Add(m_leadButtons[i], 0, wxALL, 1);
        m_leadButtons[i]->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) { OnSelectLead(i); });
    }

    m_embed = new CEmbedView(this);
    // The pane keeps these two addresses and reads them while painting; the choice handlers below
    // therefore store the new index first and call SetLead to get a repaint.
    m_embed->SetGainSpeed(&m_nGain, &m_nSpeed);
    m_embed->onRemeasure = [this] { Remeasure(); };
    m_axis = new CardicalElectricAxis(this, 324);
    m_axis->SetAngleSource(m_axisAngles);
    m_listParams = new ClistCtrlEx(this, 295, wxDefaultPosition, wxSize(242, -1));
    m_listParams->InsertColumn(0, ReviewText("IDS_TXT_012"), wxLIST_FORMAT_CENTER, 130);
    m_listParams->InsertColumn(1, ReviewText("IDS_TXT_013"), wxLIST_FORMAT_CENTER, 100);
    m_btnDiagnose = new wxButton(this, 2273, ReviewText("IDS_TXT_DIAGNOSE"));
    m_btnDiagnose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDiagnose(); });
    m_listMeasure = new ClistCtrlEx(this, 315, wxDefaultPosition, wxDefaultSize, wxLC_REPORT);
    for (int c = 0; c < 25; ++c)
        m_listMeasure->InsertColumn(c, kTableHeaders[c], wxLIST_FORMAT_RIGHT, 46);
    m_listParams->Bind(wxEVT_LIST_END_LABEL_EDIT, &CDiagnoseView::OnEndEdit, this);
    m_comboSpeed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nSpeed = m_comboSpeed->GetSelection();
        m_embed->SetLead(m_bSingleLead ? m_nCurLead : CEmbedView::kAllLeads);
    });
    m_comboGain->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nGain = m_comboGain->GetSelection();
        m_embed->SetLead(m_bSingleLead ? m_nCurLead : CEmbedView::kAllLeads);
    });

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(m_axis, 0, wxALL, 2);
    right->Add(m_listParams, 1, wxEXPAND | wxALL, 2);
    right->Add(m_btnDiagnose, 0, wxEXPAND | wxALL, 2);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(m_embed, 3, wxEXPAND | wxALL, 2);
    left->Add(m_listMeasure, 2, wxEXPAND | wxALL, 2);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(left, 1, wxEXPAND);
    body->Add(right, 0, wxEXPAND);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND);
    all->Add(body, 1, wxEXPAND);
    SetSizer(all);

    for (int row = 0; row < CReviewModel::kParamRows; ++row)
        m_listParams->InsertRow(row, "");
    // One row more than there are leads: the last one carries the units. The fill methods set cell
    // texts and add no rows.
    for (int lead = 0; lead <= model.LeadCount(); ++lead)
        m_listMeasure->InsertRow(lead, "");
}

// The edit points are loaded before the pane gets them. The beat is null unless the case is
// loaded, which leaves the grid without a curve. OnSelectLead then sets the buttons and fills the
// parameter list.
void CDiagnoseView::LoadFromModel()
{
    m_axis->SetZeroTo360(m_model.Settings().SetAxis != 0);
    m_comboSpeed->SetSelection(m_nSpeed);
    m_comboGain->SetSelection(m_nGain);
    m_model.LoadEditPoints();
    m_embed->SetMarkerArray(m_model.m_editPoints);
    m_embed->SetBeat(m_model.State() == DiagnosisState::Loaded ? m_model.m_averageBeat.data() : nullptr, 1000,
                     m_model.m_meanRR, m_model.LeadCount());
    m_embed->SetGlobalPoints(m_model.m_global.Points());
    m_embed->SetLead(m_nCurLead);
    OnSelectLead(m_nCurLead);
    FillMeasureList();
}

// Selecting a lead while ALL is on changes the parameter list but leaves all leads drawn. An index
// at or beyond the lead count, other than 18, keeps the current lead.
void CDiagnoseView::OnSelectLead(int index)
{
    if (index == 18) {
        m_bSingleLead = !m_bSingleLead;
        m_embed->SetLead(m_bSingleLead ? m_nCurLead : CEmbedView::kAllLeads);
    } else if (index >= 0 && index < m_model.LeadCount()) {
        m_nCurLead = index;
        if (m_bSingleLead)
            m_embed->SetLead(m_nCurLead);
    }
    // A toggle button flips itself when clicked, so the states are set again from the members;
    // otherwise a click on the current lead would leave it unpressed.
    for (int i = 0; i < 18; ++i)
        m_leadButtons[i]->SetValue(i == m_nCurLead);
    m_leadButtons[18]->SetValue(!m_bSingleLead);
    // Points dragged but not yet measured are dropped.
    m_model.LoadEditPoints();
    m_embed->Refresh(false);
    FillParamList();
}

void CDiagnoseView::FillParamList()
{
    const int lead = m_nCurLead;
    for (int row = 0; row < CReviewModel::kParamRows; ++row) {
        wxString label =
            ReviewText(CReviewModel::ParamKey(row)) + "(" + UnitText(CReviewModel::ParamUnitKind(row), row) + ")";
        // Rows from 10 on carry the lead's name. The max keeps the modulo from dividing by zero
        // when the case has no leads.
        if (row >= 10)
            label += wxString(" (") + g_leadNames[lead % std::max(1, m_model.LeadCount())] + ")";
        m_listParams->SetCellText(row, 0, label.utf8_string());
        m_listParams->SetCellText(
            row, 1, m_model.State() == DiagnosisState::Loaded ? m_model.ParamValue(row, lead) : std::string());
    }
    // An axis of 0 is none, as the lists show it.
    const int32_t axis = m_model.m_global.m_nQRSAxis;
    // Tenths of a degree become radians: 450 is 45 degrees, about 0.785. NaN marks the missing
    // axis, since 0 would be a valid angle.
    m_axisAngles[1] = axis == 0 ? std::nan("") : axis * kPi / 10 / 180;
    m_axis->Refresh(false);
}

void CDiagnoseView::FillMeasureList()
{
    const bool loaded = m_model.State() == DiagnosisState::Loaded;
    for (int lead = 0; lead < m_model.LeadCount(); ++lead) {
        const auto cells = m_model.MeasureRow(lead);
        for (int c = 0; c < 25; ++c)
            m_listMeasure->SetCellText(lead, c, c == 0 || loaded ? cells[static_cast<size_t>(c)] : std::string());
    }
    const int units = m_model.LeadCount();
    m_listMeasure->SetCellText(units, 0, ReviewText("IDS_TXT_UNITS").utf8_string());
    for (int c = 1; c < 25; ++c)
        m_listMeasure->SetCellText(units, c, c <= 15 ? "uV" : ReviewText("IDC_UNIT_MM").utf8_string());
}

void CDiagnoseView::Remeasure()
{
    // Taken before the model measures again, because m_conclusion may change then; comparing it
    // with the edited text afterwards tells whether the user has written something else.
    const wxString before = wxString::FromUTF8(m_model.m_conclusion);
    m_model.Remeasure();
    FillParamList();
    FillMeasureList();
    // The interpretation follows the new measurement unless the physician
    // has written his own; that stays as typed.
    const auto same = [](wxString a, wxString b) {
        a.Replace("\r\n", "\n");
        b.Replace("\r\n", "\n");
        return a == b;
    };
    if (getAdviceText && setAdviceText && same(getAdviceText(), before))
        setAdviceText(wxString::FromUTF8(m_model.m_conclusion));
    if (onRecordsChanged)
        onRecordsChanged();
}

void CDiagnoseView::OnEndEdit(wxListEvent& event)
{
    if (event.IsEditCancelled())
        return;
    const int row = static_cast<int>(event.GetIndex());
    const std::string text = event.GetLabel().utf8_string();
    if (event.GetColumn() != 1)
        return;
    // A refused entry puts the stored value back into the cell; an accepted one stays as typed and
    // is reported to onRecordsChanged.
    if (!m_model.EditParam(row, text, m_nCurLead)) {
        wxMessageBox(ReviewText("IDS_TXT_NOTNUMBER"), "Corvella", wxOK | wxICON_WARNING, this);
        m_listParams->SetCellText(row, 1, m_model.ParamValue(row, m_nCurLead));
        return;
    }
    m_listParams->SetCellText(row, 1, text);
    if (onRecordsChanged)
        onRecordsChanged();
}

void CDiagnoseView::OnDiagnose()
{
    const wxString text = getAdviceText ? getAdviceText() : wxString();
    // The automatic conclusion is passed as a callback, so it is worked out when the dialog calls
    // for it. Cancelling leaves the interpretation as it was.
    CTermDialog dialog(this, text, [this] { return wxString::FromUTF8(m_model.AutoConclusion()); });
    if (dialog.ShowModal() == wxID_OK && setAdviceText)
        setAdviceText(dialog.GetText());
}
