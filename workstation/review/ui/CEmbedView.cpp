/*
 * Draws an averaged beat over a grid, with six markers that can be dragged sideways. The beat, the
 * marker array and the gain and speed indices belong to the caller and are held as pointers, so
 * they must outlive their use here, and a change to them needs a repaint. FirstSample, Scale and
 * OriginX define one mapping from samples to pixels, which painting, hit testing and dragging
 * share. A drag writes straight into the marker array; releasing the button on the marker calls
 * onRemeasure.
 */
#include "workstation/review/ui/CEmbedView.h"

#include "workstation/core/LeadNames.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <cmath>

namespace {

const wxColour kBackground(240, 255, 255);
const wxColour kFine(255, 224, 223);
const wxColour kCoarse(240, 143, 143);
const wxColour kBaseline(240, 50, 50);
const wxColour kWave(42, 103, 222);
const wxColour kMarkers[6] = {{0, 160, 0}, {0, 160, 0}, {200, 0, 0}, {200, 0, 0}, {0, 0, 200}, {0, 0, 200}};
// Order follows the marker array: index k is the same point in the names, the colours and
// m_pMarkers.
const char* const kMarkerNames[6] = {"Pon", "Poff", "QRSon", "QRSoff", "Ton", "Toff"};

} // namespace

CEmbedView::CEmbedView(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CEmbedView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CEmbedView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CEmbedView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CEmbedView::OnMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CEmbedView::OnCaptureLost, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Refresh(false);
        e.Skip();
    });
}

void CEmbedView::SetLead(int lead)
{
    m_nShownLead = lead;
    Refresh(false);
}

void CEmbedView::SetBeat(const int16_t* beat, int samples, int meanRR, int leadCount)
{
    m_pBeat = beat;
    m_nSamples = samples;
    m_nMeanRR = meanRR;
    m_nLeadCount = leadCount;
    Refresh(false);
}

void CEmbedView::SetGainSpeed(const int* gainIndex, const int* speedIndex)
{
    m_pGainIndex = gainIndex;
    m_pSpeedIndex = speedIndex;
}

// An index outside the list, such as -1 for no selection, gives 0; Draw then omits the curve and
// DragMarkerTo returns before dividing by it.
double CEmbedView::SpeedFactor(int index)
{
    return index == 0 ? 0.5 : index == 1 ? 1.0 : 0.0;
}

double CEmbedView::GainFactor(int index)
{
    static constexpr double kGains[5] = {2, 5, 8, 10, 15};
    return index >= 0 && index < 5 ? kGains[index] : 0.0;
}

// A short cycle does not start at sample 0: a mean RR of 420 gives 350, below 400, so the view
// begins 10 samples before m_nPOnset. A mean RR of 600 gives 500, and the view begins at 0.
int CEmbedView::FirstSample() const
{
    const int v = m_nMeanRR * 5 / 6;
    return 400 - v > 0 ? std::max(0, m_nPOnset - 10) : 0;
}

// The stretch added to 395 is five sixths of the mean RR, but at most 60 % of the beat. For 1000
// samples a mean RR of 480 ends at 400 + 395 = 795, and 900 ends at 600 + 395 = 995.
int CEmbedView::EndSample() const
{
    const int v = m_nMeanRR * 5 / 6;
    const int end = (m_nSamples * 0.6 - v > 0 ? v : static_cast<int>(m_nSamples * 0.6)) + 395;
    return std::min(end, m_nSamples - 1);
}

double CEmbedView::Scale() const
{
    return SpeedFactor(m_pSpeedIndex != nullptr ? *m_pSpeedIndex : 1);
}

int CEmbedView::OriginX() const
{
    // The fiducial point sits at 40 % of the width.
    return static_cast<int>(GetClientSize().x * 0.4 - Scale() * (m_nFiducial - FirstSample()));
}

int CEmbedView::MarkerX(int k) const
{
    if (m_pMarkers == nullptr || k < 0 || k >= 6)
        return -1000;
    return OriginX() + static_cast<int>((m_pMarkers[k] - FirstSample()) * Scale());
}

void CEmbedView::DragMarkerTo(int k, int x)
{
    const double scale = Scale();
    if (m_pMarkers == nullptr || k < 0 || k >= 6 || scale <= 0)
        return;
    // Reverses MarkerX: with scale 0.5, origin 20 and first sample 100, x 70 is sample 200. The
    // clamp holds the marker within the drawn stretch.
    const int sample = static_cast<int>((x - OriginX()) / scale) + FirstSample();
    m_pMarkers[k] = std::clamp(sample, FirstSample(), EndSample());
    Refresh(false);
}

// Where the 16-pixel grips overlap the later marker wins, since the loop does not stop at the
// first match.
int CEmbedView::HitMarker(int x) const
{
    int hit = -1;
    for (int k = 0; k < 6; ++k) {
        const int mx = MarkerX(k);
        if (x >= mx - 8 && x < mx + 8)
            hit = k;
    }
    return hit;
}

void CEmbedView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CEmbedView::Draw(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kBackground));
    dc.Clear();
    dc.SetPen(wxPen(kFine));
    for (int x = 0; x < size.x; x += 4)
        if ((x / 4) % 5 != 0)
            dc.DrawLine(x, 0, x, size.y);
    for (int y = 0; y < size.y; y += 4)
        if ((y / 4) % 5 != 0)
            dc.DrawLine(0, y, size.x, y);
    dc.SetPen(wxPen(kCoarse));
    for (int x = 0; x < size.x; x += 20)
        dc.DrawLine(x, 0, x, size.y);
    for (int y = 0; y < size.y; y += 20)
        dc.DrawLine(0, y, size.x, y);
    const int yc = size.y * 2 / 3;
    dc.SetPen(wxPen(kBaseline, 1, wxPENSTYLE_SHORT_DASH));
    dc.DrawLine(0, yc, size.x, yc);

    const double scale = Scale();
    const int speedIndex = m_pSpeedIndex != nullptr ? *m_pSpeedIndex : 1;
    const int gainIndex = m_pGainIndex != nullptr ? *m_pGainIndex : 3;
    const double gain = GainFactor(gainIndex);
    if (m_pBeat != nullptr && m_nLeadCount > 0 && scale > 0) {
        dc.SetPen(wxPen(kWave, 1));
        const int first = FirstSample(), end = EndSample();
        for (int lead = 0; lead < m_nLeadCount; ++lead) {
            if (m_nShownLead != kAllLeads && lead != m_nShownLead)
                continue;
            std::vector<wxPoint> points;
            // One point per pixel rather than per sample: at scale 0.5, pixel 10 takes sample
            // first + 20.
            for (int i = 0; (end - first) * scale > i; ++i) {
                const int n = std::min(static_cast<int>(i / scale) + first, m_nSamples - 1);
                const int v = m_pBeat[static_cast<size_t>(n) * m_nLeadCount + lead];
                // 2048 is the level that falls on the baseline; a value 100 above it at gain 10 is
                // drawn about 90 pixels higher.
                points.emplace_back(OriginX() + i, static_cast<int>(yc - (v - 2048) * 0.09 * gain));
            }
            if (points.size() > 1)
                dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
    }
    ForgetDrawnTexts();
    dc.SetFont(wxFont(wxFontInfo(9)));
    dc.SetTextForeground(*wxBLACK);
    DrawKeptText(dc,
                 ReviewText("IDS_TXT_048") +
                     wxString::Format("%d%s", static_cast<int>(scale * 250), ReviewText("IDC_UNIT_SPEED")),
                 size.x / 5, size.y * 3 / 4);
    DrawKeptText(dc,
                 ReviewText("IDS_TXT_049") +
                     wxString::Format("%d%s", static_cast<int>(gain * 10), ReviewText("IDC_UNIT_GAIN")),
                 size.x / 5, size.y * 3 / 4 + 20);
    const wxString leadName = m_nShownLead >= 0 && m_nShownLead < m_nLeadCount ? g_leadNames[m_nShownLead] : "ALL";
    dc.SetFont(wxFont(wxFontInfo(14).Bold()));
    DrawKeptText(dc, leadName, size.x / 5, size.y / 4 - 20);
    if (m_pMarkers != nullptr) {
        // Each name at its marker in one of two rows, inside the pane (the
        // T end lies near its right edge in a narrow window) and clear of
        // the names placed before it; a name is never left out.
        dc.SetFont(wxFont(wxFontInfo(8)));
        const int row = dc.GetTextExtent("Pon").y;
        const wxRect pane(size);
        for (int k = 0; k < 6; ++k) {
            const int x = MarkerX(k);
            const wxSize text = dc.GetTextExtent(kMarkerNames[k]);
            const int left = std::clamp(x - 8, 0, std::max(size.x - text.x, 0));
            // Even markers start in the upper row and odd ones in the lower. The row is swapped
            // when the preferred place is not clear and the other is; if neither is clear, the
            // name stays in its own row.
            int top = (k % 2) * row;
            if (!IsClear(wxRect(wxPoint(left, top), text), pane) &&
                IsClear(wxRect(wxPoint(left, row - top), text), pane))
                top = row - top;
            dc.SetPen(wxPen(kMarkers[k], k == m_nDragMarker || k == m_nHoverMarker ? 3 : 1));
            dc.DrawLine(x, top + text.y, x, size.y);
            dc.SetTextForeground(kMarkers[k]);
            DrawKeptText(dc, kMarkerNames[k], left, top);
        }
    }
}

void CEmbedView::OnLeftDown(wxMouseEvent& event)
{
    m_nDragMarker = HitMarker(event.GetX());
    if (m_nDragMarker >= 0 && !HasCapture())
        CaptureMouse();
    event.Skip();
}

void CEmbedView::OnMotion(wxMouseEvent& event)
{
    if (m_nDragMarker >= 0 && event.LeftIsDown() && !event.ShiftDown() && !event.ControlDown()) {
        DragMarkerTo(m_nDragMarker, event.GetX());
        return;
    }
    const int hover = HitMarker(event.GetX());
    // Reacting to a change of the hovered marker spares a repaint at every mouse move. The tooltip
    // keys run from IDS_TXT_057 to IDS_TXT_062.
    if (hover != m_nHoverMarker) {
        m_nHoverMarker = hover;
        SetCursor(hover >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
        SetToolTip(hover >= 0 ? ReviewText(("IDS_TXT_0" + std::to_string(57 + hover)).c_str()) : wxString());
        Refresh(false);
    }
}

void CEmbedView::OnLeftUp(wxMouseEvent& event)
{
    if (HasCapture())
        ReleaseMouse();
    // Copied because the member is cleared before the test. A release away from the marker, say
    // beyond the range where the clamp held it, does not measure; the moved point then stays in
    // the array until the owner measures or reloads it.
    const int dragged = m_nDragMarker;
    m_nDragMarker = -1;
    if (dragged >= 0 && HitMarker(event.GetX()) == dragged && onRemeasure)
        onRemeasure();
    Refresh(false);
}

// An interrupted drag ends without measuring, and the capture is already gone, so there is nothing
// to release.
void CEmbedView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_nDragMarker = -1;
    Refresh(false);
}
