/*
 * Paints a colour scale, the coloured stripes of each beat and lead, the lead names and a frame.
 * ShowBeats computes the map and keeps it in m_map; OnPaint only turns the stored indices into
 * colours, so a repaint needs no case data. The map's height follows the window, and stripes,
 * names and frame are all derived from that one height.
 */
#include "workstation/modules/repolarisation/ui/CQTColorView.h"

#include "workstation/core/LeadNames.h"
#include "workstation/modules/repolarisation/ui/QtStleTexts.h"

#include <wx/dcbuffer.h>

#include <algorithm>

namespace {

constexpr unsigned char kScale[kQtMapColours][3] = {
    {20, 21, 69},   {17, 20, 73},   {26, 27, 83},    {49, 39, 100},   {60, 40, 107},   {72, 63, 130},
    {68, 69, 136},  {71, 85, 156},  {70, 102, 175},  {79, 123, 194},  {81, 135, 199},  {81, 143, 204},
    {87, 154, 207}, {95, 160, 198}, {107, 160, 193}, {123, 163, 175}, {136, 165, 143}, {158, 180, 116},
    {176, 188, 90}, {205, 205, 85}, {218, 202, 80},  {232, 183, 65},  {232, 164, 55},  {234, 132, 45},
    {237, 93, 36},  {240, 48, 21},  {245, 31, 21},   {250, 25, 19},   {251, 22, 13},   {255, 20, 10},
};
constexpr int kMapLeft = 24;
constexpr int kMapTop = 35;
constexpr int kMapHeight = 300;

} // namespace

CQTColorView::CQTColorView(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kWidth_px, kHeight_px), wxBORDER_NONE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(kWidth_px, kLeastHeight_px));
    SetMaxSize(wxSize(kWidth_px, kHeight_px));
    Bind(wxEVT_PAINT, &CQTColorView::OnPaint, this);
}

// An index outside the scale takes the nearest end, so 35 gives the colour of 29 and -1 that of 0.
wxColour CQTColorView::Colour(int k)
{
    const int i = std::clamp(k, 0, kQtMapColours - 1);
    return wxColour(kScale[i][0], kScale[i][1], kScale[i][2]);
}

void CQTColorView::ShowBeats(const std::shared_ptr<const CCaseReadState>& state, int leads, int firstBeat)
{
    // The beats may be the same while the case changed (a re-analysis).
    m_leads = leads;
    m_firstBeat = firstBeat;
    // A null state stores an empty map, so the stripes of an earlier case do not stay on screen.
    m_map = state != nullptr ? ComputeQtColourMap(*state, leads, firstBeat) : QtColourMapData {};
    Refresh(false);
}

void CQTColorView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // Without an outline the brush alone colours the narrow rectangles; a pen would cover those
    // one pixel wide.
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int k = 0; k < kQtMapColours; ++k) {
        dc.SetBrush(wxBrush(Colour(k)));
        // Thirty swatches of 3 pixels run from x = 150 to 239, which is why "High" is centred on
        // 240 below.
        dc.DrawRectangle(150 + 3 * k, 2, 3, 15);
    }
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(wxFont(wxFontInfo(9).Bold()));
    dc.SetTextForeground(wxColour(150, 150, 255));
    dc.DrawText(QtStleText("IDS_TXT_181", "QT colour map"), 8, 3);
    dc.SetFont(wxFont(wxFontInfo(7)));
    dc.SetTextForeground(*wxWHITE);
    const wxString low = QtStleText("IDS_QT_LOW", "Low"), high = QtStleText("IDS_QT_HIGH", "High");
    dc.DrawText(low, 150 - dc.GetTextExtent(low).x / 2 + 6, 19);
    dc.DrawText(high, 240 - dc.GetTextExtent(high).x / 2, 19);

    // A window 345 pixels high has 308 left and is held to 300; one of 100 gives 63. The result is
    // never negative.
    const int height = std::min(kMapHeight, std::max(size.y - kMapTop - 2, 0));
    for (int b = 0; b < kQtMapBeats; ++b) {
        const auto& beat = m_map[static_cast<size_t>(b)];
        for (int lead = 0; lead < static_cast<int>(beat.size()); ++lead) {
            const QtMapStripe stripe = QtColourMapStripe(lead, b, m_leads, height);
            const auto& columns = beat[static_cast<size_t>(lead)];
            for (int x = 0; x < static_cast<int>(columns.size()) && x < kQtMapColumns; ++x) {
                const uint8_t index = columns[static_cast<size_t>(x)];
                // Columns without data keep the black background.
                if (index == kQtMapNoData)
                    continue;
                dc.SetBrush(wxBrush(Colour(index)));
                // At least one pixel high, so a stripe rounded down to nothing in a low window
                // still shows.
                dc.DrawRectangle(kMapLeft + x, kMapTop + stripe.top, 1, std::max(stripe.height, 1));
            }
        }
    }
    dc.SetFont(wxFont(wxFontInfo(7)));
    dc.SetTextForeground(*wxWHITE);
    for (int lead = 0; lead < m_leads && lead < kLeadNameCount; ++lead) {
        // With 12 leads and a height of 300, lead 3 starts at 35 + 75 = 110.
        const int top = kMapTop + lead * height / std::max(m_leads, 1);
        const wxString name = g_leadNames[lead];
        dc.DrawText(name, kMapLeft - 3 - dc.GetTextExtent(name).x, top);
    }
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // One pixel outside the map on each side, so the frame covers no data.
    dc.DrawRectangle(kMapLeft - 1, kMapTop - 1, kQtMapColumns + 2, height + 2);
}
