/*
 * Analyses a case again in a caliper session and shows the resulting averaged beat with six
 * draggable markers. The mouse handlers and buttons change the session, then the captions and a
 * repaint read it back. m_nShownLead, the button row and the lead list describe the lead on
 * display, and FillLeadChoices rebuilds them when the lead system changes. Accept has the session
 * write the files; it is reached from the OK button or, with autoAccept, from a deferred call. The
 * module result methods go through Refresher, which first sets the lead count in use.
 */
#include "workstation/review/ui/CDlgScaler.h"

#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

namespace {

const wxColour kLeadColours[18] = {{0, 0, 0},       {0, 128, 255},  {128, 0, 0},     {128, 128, 0},   {0, 128, 0},
                                   {0, 0, 128},     {128, 0, 128},  {128, 128, 128}, {64, 0, 255},    {128, 64, 0},
                                   {0, 64, 128},    {0, 64, 64},    {128, 128, 64},  {255, 128, 192}, {0, 128, 192},
                                   {128, 128, 192}, {255, 128, 64}, {0, 128, 128}};
const wxColour kMarkerColours[6] = {{0, 160, 0}, {0, 160, 0}, {200, 0, 0}, {200, 0, 0}, {0, 0, 200}, {0, 0, 200}};

} // namespace

CDlgScaler::CDlgScaler(wxWindow* parent, const CasePaths& paths, int sampleFashion, const AnalysisSettings& analysis,
                       const InterpretationSettings& interpretation, bool autoAccept, bool paced)
    : wxDialog(parent, wxID_ANY, ReviewText("IDS_TXT_REANALYSE"), wxDefaultPosition, wxSize(980, 660),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_refresh(12, paced, paths), m_sampleFashion(sampleFashion)
{
    // Set ahead of Open, because Open already runs the analysis.
    m_session.SetPaced(paced);
    m_opened = m_session.Open(paths, sampleFashion, analysis, interpretation);
    m_analysis = analysis;
    m_nShownLead = analysis.DetectLeadFor(m_session.Shown().leadSystem, m_session.Shown().channels);
    auto* leads = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 19; ++i) {
        m_leadOn[i] =
            new wxToggleButton(this, 1293 + i, i < 18 ? wxString(g_leadNames[i]) : ReviewText("IDS_SCALER_ALL"),
                               wxDefaultPosition, wxSize(40, -1));
        leads->Add(m_leadOn[i], 0, wxALL, 1);
        // Lead buttons act as a radio group: the clicked one becomes the shown lead and the rest
        // are released. The loop leaves button 18 alone, so it keeps its own state, which
        // OnPaintWaves reads to draw all leads.
        m_leadOn[i]->Bind(wxEVT_TOGGLEBUTTON, [this, i](wxCommandEvent&) {
            if (i < 18)
                m_nShownLead = i;
            for (int k = 0; k < 18; ++k)
                m_leadOn[k]->SetValue(k == m_nShownLead);
            m_waves->Refresh(false);
        });
    }
    leads->Add(new wxStaticText(this, wxID_ANY, ReviewText("IDS_TXT_ANALYSISLEAD")), 0,
               wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    m_leadChoice = new wxChoice(this, 1291);
    leads->Add(m_leadChoice, 0, wxALL, 1);
    m_leadChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        m_nShownLead = m_leadChoice->GetSelection();
        for (int k = 0; k < 18; ++k)
            m_leadOn[k]->SetValue(k == m_nShownLead);
        m_waves->Refresh(false);
    });
    m_waves = new wxWindow(this, 1292, wxDefaultPosition, wxSize(700, 480), wxBORDER_SIMPLE);
    // wxAutoBufferedPaintDC in OnPaintWaves requires this background style.
    m_waves->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_waves->Bind(wxEVT_PAINT, &CDlgScaler::OnPaintWaves, this);
    m_captions = new wxStaticText(this, wxID_ANY, "");
    m_btnVcg = new wxButton(this, 1317, ReviewText(m_session.FrankShown() ? "IDS_TXT_319" : "IDS_TXT_320"));
    m_btnVcg->Enable(m_session.BothRecorded());
    auto* analyse = new wxButton(this, 1316, ReviewText("IDS_TXT_ANALYSE"));
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(m_captions, 1, wxEXPAND | wxALL, 6);
    right->Add(m_btnVcg, 0, wxEXPAND | wxALL, 4);
    right->Add(analyse, 0, wxEXPAND | wxALL, 4);
    right->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 4);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(m_waves, 1, wxEXPAND | wxALL, 4);
    body->Add(right, 0, wxEXPAND);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(leads, 0, wxALL, 4);
    sizer->Add(body, 1, wxEXPAND);
    TranslateStockButtons(this);
    SetSizer(sizer);

    analyse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_session.Analyse();
        UpdateCaptions();
        m_waves->Refresh(false);
    });
    m_btnVcg->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_session.ShowFrank(!m_session.FrankShown());
        // The other lead system has its own leads, so the analysis lead is looked up again before
        // FillLeadChoices clamps and displays it.
        m_nShownLead = m_analysis.DetectLeadFor(m_session.Shown().leadSystem, m_session.Shown().channels);
        m_btnVcg->SetLabel(ReviewText(m_session.FrankShown() ? "IDS_TXT_319" : "IDS_TXT_320"));
        FillLeadChoices();
    });
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Without Skip the dialog's own OK handling does not run, so a failed Accept leaves it
            // open for another try.
            if (Accept())
                EndModal(wxID_OK);
        },
        wxID_OK);
    // The grip reaches from 4 pixels left of a marker to 11 right of it, and the lowest-numbered
    // marker wins where grips overlap. With marker column 120 and first column 20 the marker
    // stands at x 100; a press at 105 stores an offset of -5.
    m_waves->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        for (int k = 0; k < 6; ++k) {
            const int column = m_session.MarkerColumn(k) - m_session.FirstColumn();
            if (event.GetX() >= column - 4 && event.GetX() < column + 12) {
                m_dragMarker = k;
                m_grabOffset = column - event.GetX();
                m_waves->CaptureMouse();
                return;
            }
        }
    });
    m_waves->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        if (m_dragMarker < 0 || !event.LeftIsDown() || event.ShiftDown() || event.ControlDown())
            return;
        // The offset keeps the marker from jumping to the pointer: x 105 gives 105 - 5 + 20, again
        // column 120.
        m_session.DragMarker(m_dragMarker, event.GetX() + m_grabOffset + m_session.FirstColumn());
        UpdateCaptions();
        m_waves->Refresh(false);
    });
    const auto endDrag = [this] {
        if (m_waves->HasCapture())
            m_waves->ReleaseMouse();
        m_dragMarker = -1;
        m_grabOffset = 0;
    };
    m_waves->Bind(wxEVT_LEFT_UP, [endDrag](wxMouseEvent&) { endDrag(); });
    // The capture is already gone here, so the drag is just forgotten; wxWidgets expects a window
    // that captures the mouse to handle this event.
    m_waves->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_dragMarker = -1;
        m_grabOffset = 0;
    });
    FillLeadChoices();
    // Deferred, because EndModal needs the modal loop, which starts after the constructor returns.
    // When Accept fails, the dialog stays up for the user.
    if (autoAccept && m_opened)
        CallAfter([this] {
            if (Accept())
                EndModal(wxID_OK);
        });
}

CDlgScaler::~CDlgScaler()
{
    m_session.Close();
}

// Fails at once when the case did not open or neither lead system is present. When Confirm fails,
// the session's failure lines are listed below the message.
bool CDlgScaler::Accept()
{
    if (!m_opened || (!m_session.HasWilson() && !m_session.HasFrank()))
        return false;
    if (!m_session.Confirm()) {
        wxString files;
        for (const std::string& failure : m_session.SaveFailureLines())
            files += "\n" + wxString::FromUTF8(failure);
        wxMessageBox(ReviewText("IDS_TXT_SAVEFAILED") + files, "Corvella", wxOK | wxICON_ERROR, this);
        return false;
    }
    return true;
}

int CDlgScaler::GetLeadCount(bool frank) const
{
    return frank ? 3 : CCaliperSession::WilsonLeadCount(m_sampleFashion);
}

// Sets the lead count at every call, since the Frank button can change the shown system in
// between. If the session shows no channels, GetLeadCount supplies the number for that system.
CModuleRefresh& CDlgScaler::Refresher()
{
    m_refresh.SetLeadCount(m_session.Shown().channels > 0 ? m_session.Shown().channels
                                                          : GetLeadCount(m_session.FrankShown()));
    return m_refresh;
}

bool CDlgScaler::RefreshModuleResults(int leadCount)
{
    return Refresher().RefreshModuleResults(leadCount);
}

bool CDlgScaler::WriteHrvResult(const std::string& path)
{
    return Refresher().WriteHrvResult(path);
}

bool CDlgScaler::WriteHfeResult(int beats, const std::string& path)
{
    return Refresher().WriteHfeResult(beats, path);
}

bool CDlgScaler::WriteVcgResult(const std::string& path)
{
    return Refresher().WriteVcgResult(path);
}

bool CDlgScaler::WriteQtResult(int beats, const std::string& path)
{
    return Refresher().WriteQtResult(beats, path);
}

bool CDlgScaler::WriteVlpResult(int beats, const std::string& path)
{
    return Refresher().WriteVlpResult(beats, path);
}

bool CDlgScaler::WriteHrtResult(const std::string& path)
{
    return Refresher().WriteHrtResult(path);
}

bool CDlgScaler::ResetStleResult(const std::string& path)
{
    return Refresher().ResetStleResult(path);
}

bool CDlgScaler::ResetTvcgResult(int beats, const std::string& path)
{
    return Refresher().ResetTvcgResult(beats, path);
}

bool CDlgScaler::WriteFcgResult(int leadCount)
{
    return Refresher().WriteFcgResult(leadCount);
}

void CDlgScaler::FillLeadChoices()
{
    const int channels = m_session.Shown().channels;
    for (int i = 0; i < 18; ++i) {
        m_leadOn[i]->Show(i < channels);
        if (m_session.FrankShown() && i < 3)
            m_leadOn[i]->SetLabel(i == 0 ? "X" : i == 1 ? "Y" : "Z");
        else if (i < 18)
            m_leadOn[i]->SetLabel(g_leadNames[i]);
    }
    // Going from 12 leads to 3 turns a shown lead of 10 into 2. With no channels the lead becomes
    // 0 and the list stays empty.
    m_nShownLead = std::clamp(m_nShownLead, 0, std::max(channels - 1, 0));
    m_leadChoice->Clear();
    // Filled from the button labels in lead order, so a list index is also a lead index.
    for (int i = 0; i < channels && i < 18; ++i)
        m_leadChoice->Append(m_leadOn[i]->GetLabel());
    if (channels > 0)
        m_leadChoice->SetSelection(m_nShownLead);
    for (int k = 0; k < 18; ++k)
        m_leadOn[k]->SetValue(k == m_nShownLead);
    Layout();
    UpdateCaptions();
    m_waves->Refresh(false);
}

// Speed and gain are fixed texts that belong to the constants in OnPaintWaves, two samples per
// column and the factor 5, and have to change with them. A negative interval stands for no value.
void CDlgScaler::UpdateCaptions()
{
    int intervals[6];
    m_session.MarkerIntervals(intervals);
    const char* labels[6] = {"IDS_SCALER_PWIDTH", "IDS_SCALER_PR",     "IDS_SCALER_QRS",
                             "IDS_SCALER_ST",     "IDS_SCALER_TWIDTH", "IDS_SCALER_QT"};
    wxString text = ReviewText("IDS_SCALER_SPEED") + "\t125 " + ReviewText("IDC_UNIT_SPEED") + "\n" +
                    ReviewText("IDS_SCALER_GAIN") + "\t50 " + ReviewText("IDC_UNIT_GAIN");
    for (int i = 0; i < 6; ++i)
        text += "\n" + ReviewText(labels[i]) + "\t" +
                (intervals[i] < 0 ? wxString("--") : wxString::Format("%d ms", intervals[i]));
    m_captions->SetLabel(text);
}

void CDlgScaler::OnPaintWaves(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(m_waves);
    const wxSize size = m_waves->GetClientSize();
    dc.SetBackground(wxBrush(wxColour(239, 247, 255)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(208, 223, 240)));
    for (int x = 0; x < size.x; x += 20)
        dc.DrawLine(x, 0, x, size.y);
    for (int y = 0; y < size.y; y += 20)
        dc.DrawLine(0, y, size.x, y);
    dc.SetPen(wxPen(wxColour(159, 192, 224)));
    for (int x = 0; x < size.x; x += 100)
        dc.DrawLine(x, 0, x, size.y);
    for (int y = 0; y < size.y; y += 100)
        dc.DrawLine(0, y, size.x, y);
    const int cy = size.y / 2;
    dc.SetPen(wxPen(wxColour(0, 128, 255), 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawLine(0, cy, size.x, cy);
    const CaliperLeadSet& set = m_session.Shown();
    if (!set.loaded || set.beat.empty())
        return;
    const int first = m_session.FirstColumn(), end = m_session.EndColumn();
    const int channels = set.channels;
    // The sample halfway between m_nPOff and m_nQrsOn gives each curve its zero level, so leads
    // with different offsets share the centre line. Values of 340 and 360 give sample 350; the
    // clamp keeps the index inside the beat's 1000 samples.
    const int reference = std::clamp((set.global.m_nQrsOn + set.global.m_nPOff) / 2, 0, 999);
    for (int lead = 0; lead < channels; ++lead) {
        if (lead != m_nShownLead && !m_leadOn[18]->GetValue())
            continue;
        // Samples are interleaved by lead: sample s of a lead is at s * channels + lead, and the
        // beat must hold 1000 samples per lead.
        const int ref = set.beat[static_cast<size_t>(reference) * channels + lead];
        std::vector<wxPoint> points;
        // A column stands for two samples, which is why c stops below 500. A value 200 above the
        // reference lies about 90 pixels above the centre.
        for (int c = first; c < end && 2 * c < 1000; ++c) {
            const int v = set.beat[static_cast<size_t>(2 * c) * channels + lead];
            points.emplace_back(c - first, cy - static_cast<int>((v - ref) * 0.09 * 5));
        }
        dc.SetPen(wxPen(kLeadColours[lead % 18]));
        if (points.size() > 1)
            dc.DrawLines(static_cast<int>(points.size()), points.data());
    }
    // Drawn last so that the markers lie over the curves, at the same x the mouse handler tests
    // against.
    for (int k = 0; k < 6; ++k) {
        const int x = m_session.MarkerColumn(k) - first;
        dc.SetPen(wxPen(kMarkerColours[k], 2));
        dc.DrawLine(x, 0, x, size.y);
    }
}
