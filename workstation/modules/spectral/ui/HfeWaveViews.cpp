/*
 * Paints the magnified beat panes and the rhythm strip, and lets a right click toggle marks on the
 * shown beat. A setter stores the new position and asks for a repaint; the paint handler then
 * fetches the samples through the shared result's files. The panes also write beat, gain and marks
 * into that result, while the strip holds it as const and just reads. A changed mark is reported
 * through onMarkChanged, so that the owner can update its counts.
 */
#include "workstation/modules/spectral/ui/HfeWaveViews.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/spectral/HfeReview.h"
#include "workstation/modules/spectral/HfeResult.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>
#include <vector>

namespace {

const wxColour kPaper(240, 255, 255);
const wxColour kLabel(0, 0, 255);
const wxColour kMarker(10, 180, 50);

// The kinds of marks: their bit and the language key of their name.
struct MarkKind {
    int bit;
    const char* key;
    const char* english;
};
// The order is tied to the menu ids: entry k gets the id kIdNotching + k, and OnRightDown
// subtracts kIdNotching to find the entry again. The same order gives the rows of the mark names
// in a pane.
constexpr MarkKind kMarkKinds[kHfeMarkKinds] = {
    {HFE_MARK_NOTCHING, "IDS_TXT_102", "Notching"},
    {HFE_MARK_SLURRING, "IDS_TXT_103", "Slurring"},
    {HFE_MARK_BEADING, "IDS_TXT_104", "Beading"},
};

wxString LanguageText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

wxFont LabelFont()
{
    return wxFont(wxFontInfo(wxSize(0, 15)).Family(wxFONTFAMILY_SWISS).Light());
}

void DrawTrace(wxDC& dc, const std::vector<wxPoint>& points)
{
    // A polyline needs two points, so an empty or one-sample trace draws nothing.
    if (points.size() < 2)
        return;
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.DrawLines(static_cast<int>(points.size()), points.data());
}

} // namespace

CHFWaveView::CHFWaveView(wxWindow* parent, std::shared_ptr<CHfeResult> result, int pane)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxBORDER_SIMPLE),
      m_result(std::move(result)), m_nPane(pane)
{
    // wxAutoBufferedPaintDC needs this background style. The vertical scroll rate of 1 makes
    // scroll units equal to pixels, which CentreBaseline relies on.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(0, 1);
    SetVirtualSize(-1, kPictureHeight);
    Bind(wxEVT_PAINT, &CHFWaveView::OnPaint, this);
    Bind(wxEVT_RIGHT_DOWN, &CHFWaveView::OnRightDown, this);
    // The baseline's place follows the pane height, so a resize has to scroll again. Skip lets the
    // scrolled window do its own size handling too.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        SetVirtualSize(-1, kPictureHeight);
        CentreBaseline();
        event.Skip();
    });
}

// A pane 200 pixels high has its baseline at y = 200 of the picture; scrolled by 100, it appears
// at 100.
void CHFWaveView::CentreBaseline()
{
    // The baseline lies at the pane's height in the picture: scrolled by
    // half a pane it sits in the middle, the texts below it.
    Scroll(0, GetClientSize().y / 2);
}

// The clamped beat also goes into the shared result, where LoadFromDocument finds it when the
// review is reopened.
void CHFWaveView::SetBeat(int beat)
{
    m_nBeat = HfeClampBeat(beat, HfeBeatCount(m_result->BeatFile()));
    m_result->SetCurrentBeat(m_nBeat);
    Refresh();
}

void CHFWaveView::SetGain(int gainIndex)
{
    m_nGain = std::clamp(gainIndex, 0, kHfeGainSteps - 1);
    m_result->SetGainIndex(m_nGain);
    Refresh();
}

// The offset is taken unchecked; OnPaint and OnRightDown test the resulting lead themselves.
void CHFWaveView::SetGroup(int offset)
{
    m_nGroupOffset = offset;
    Refresh();
}

// Any answer but 1 from the result counts as no change: no repaint, no callback.
bool CHFWaveView::ToggleMark(int bit)
{
    if (m_result->ToggleMark(m_nBeat, Lead(), bit) != 1)
        return false;
    Refresh();
    if (onMarkChanged)
        onMarkChanged();
    return true;
}

void CHFWaveView::OnRightDown(wxMouseEvent& event)
{
    wxMenu menu;
    for (int k = 0; k < kHfeMarkKinds; ++k)
        menu.AppendCheckItem(kIdNotching + k, LanguageText(kMarkKinds[k].key, kMarkKinds[k].english));
    TranslateMenu(&menu, "IDR_HFDLG_POPUP");
    // A pane past the last lead, or a case without beats, still opens the menu, but with its
    // entries greyed.
    const bool valid = Lead() < m_result->GetLeadCount() && m_nBeat < m_result->GetBeatCount();
    for (int k = 0; k < kHfeMarkKinds; ++k) {
        menu.Enable(kIdNotching + k, valid);
        menu.Check(kIdNotching + k, m_result->HasMark(m_nBeat, Lead(), kMarkKinds[k].bit) == 1);
    }
    const int chosen = GetPopupMenuSelectionFromUser(menu, event.GetPosition());
    // A dismissed menu returns wxID_NONE, which this range test drops. Choosing 1472 gives index
    // 1, slurring.
    if (chosen >= kIdNotching && chosen <= kIdBeading)
        ToggleMark(kMarkKinds[chosen - kIdNotching].bit);
}

void CHFWaveView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so the code below draws in picture coordinates.
    DoPrepareDC(dc);
    ForgetDrawnTexts();
    const wxSize client = GetClientSize();
    const int height = client.y;
    const wxRect picture(0, 0, std::max(client.x, 1), kPictureHeight);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(picture);
    DrawGridPaper(dc, picture);

    const int lead = Lead();
    const int leads = m_result->GetLeadCount();
    // Such a pane stays as blank grid paper; the test also guards the index into g_leadNames.
    if (lead < 0 || lead >= leads || lead >= kLeadNameCount)
        return;
    dc.SetFont(LabelFont());
    dc.SetTextForeground(kLabel);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Rows of a thirteenth of the pane, never lower than the text: the
    // lead, gain and speed below the baseline, the marks above it.
    const int line = dc.GetCharHeight();
    // For a pane of 260 and a text height of 16 the step is 20, with the lead name at 270, the
    // gain at 290 and the speed at 310.
    const int step = std::max(height / 13, line);
    const std::string unit = g_language.GetString("IDC_UNIT_GAIN");
    const int labels = height + step / 2;
    DrawKeptText(dc, g_leadNames[lead], 10, labels);
    DrawKeptText(dc, wxString::FromUTF8(HfeGainCaption(m_nGain, unit.empty() ? "mm/mV" : unit)), 10, labels + step);
    DrawKeptText(dc, "25 cm/s", 10, labels + 2 * step);
    const CHfeResult& result = *m_result;
    const int markStep = std::max(height / 10, line);
    // The rows must end above the lead name. In the same pane markStep is 26, and the smaller of
    // 202 and 270 - 78 = 192 wins, giving rows at 192, 218 and 244.
    const int marks = std::min(7 * height / 9, labels - kHfeMarkKinds * markStep);
    for (int k = 0; k < kHfeMarkKinds; ++k)
        if (result.HasMark(m_nBeat, lead, kMarkKinds[k].bit) == 1)
            DrawKeptText(dc, LanguageText(kMarkKinds[k].key, kMarkKinds[k].english), 10, marks + k * markStep);

    HfeBeatWindow window;
    // The labels are drawn before this, so they stay visible when the samples cannot be loaded.
    if (!LoadHfeBeatWindow(m_result->SampleFile(), m_result->BeatFile(), m_nBeat, lead, leads, window))
        return;
    const int n = static_cast<int>(window.values.size());
    // Centres the window: 200 samples in a pane 300 wide start at x = 50. A longer window starts
    // at a negative x and is cut at both sides.
    const int left = client.x / 2 - n / 2;
    std::vector<wxPoint> points;
    points.reserve(window.values.size());
    for (int i = 0; i < n; ++i)
        points.emplace_back(left + i, HfeSampleY(height, m_nGain, window.values[static_cast<size_t>(i)]));
    DrawTrace(dc, points);
}

CHFSingleWaveView::CHFSingleWaveView(wxWindow* parent, int leads, std::shared_ptr<const CHfeResult> result)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE), m_nLeads(leads),
      m_result(std::move(result)), m_nLead(leads > kHfeStripLead ? kHfeStripLead : 0)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CHFSingleWaveView::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh();
        event.Skip();
    });
}

void CHFSingleWaveView::SetBeat(int beat)
{
    // Unlike the panes, the strip leaves the result's current beat alone.
    m_nBeat = HfeClampBeat(beat, HfeBeatCount(m_result->BeatFile()));
    Refresh();
}

void CHFSingleWaveView::SetLead(int lead)
{
    // The inner max keeps the upper bound at 0 when there are no leads, since std::clamp needs low
    // <= high.
    m_nLead = std::clamp(lead, 0, std::max(m_nLeads - 1, 0));
    Refresh();
}

void CHFSingleWaveView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxRect r(wxPoint(0, 0), GetClientSize());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(r);
    DrawGridPaper(dc, r);
    const int64_t position = HfeBeatPosition(m_result->BeatFile(), m_nBeat, m_nLead);
    if (position < 0 || r.width <= 0)
        return;
    const HfeStripPage page = HfeStripPageOf(position, r.width);
    const std::vector<int16_t> columns =
        LoadHfeStripColumns(m_result->SampleFile(), m_result->RawFile(), m_result->PaceFile(), page, m_nLead, m_nLeads);
    // Two thirds down the strip: a height of 120 gives 60 + 20 = 80. The fixed gain index 0 below
    // keeps the strip independent of the panes' gain.
    const int baseline = r.y + r.height / 2 + r.height / 6;
    std::vector<wxPoint> points;
    points.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        points.emplace_back(r.x + static_cast<int>(i), HfeSampleY(baseline, 0, columns[i]));
    DrawTrace(dc, points);
    // 200 ms either side of the beat.
    dc.SetPen(wxPen(kMarker, 1, wxPENSTYLE_DOT));
    // A column covers 10 ms, so 20 columns make the 200 ms: a beat at column 150 gets lines at 130
    // and 170. DrawLine leaves out its end point, hence the bottom + 1.
    for (const int x : {r.x + page.beatColumn - 20, r.x + page.beatColumn + 20})
        dc.DrawLine(x, r.y, x, r.GetBottom() + 1);
    if (m_nLead < kLeadNameCount) {
        dc.SetFont(LabelFont());
        dc.SetTextForeground(kLabel);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(g_leadNames[m_nLead], r.x + 4, r.y + 2);
    }
}
