/*
 * Paints the FCG module's four tabs on a black window and turns mouse actions there into changes
 * of the shared spectra. Tab 0 shows lead scores as bars and circles, tab 1 the lead pair with the
 * panels calculated from it, and the other two the power spectra of six leads each. Drawing also
 * stores the rectangles of the plot, legends and harmonic markers, and the mouse handlers test
 * against these, so a hit refers to the last painted layout. Zooming, dragging the first marker or
 * choosing a lead changes the calculation object and then asks for a repaint. Lead scores are
 * recalculated when the left button is released, and two optional callbacks tell the owner about
 * new scores or a new pair.
 */
#include "workstation/modules/spectral/ui/FcgTabView.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/LeadNames.h"
#include "workstation/modules/spectral/FcgViewState.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>

namespace {

const wxColour kLightBlue(150, 150, 255);
const wxColour kLeadAColour(255, 0, 255); // magenta: lead A's legend and curve
const wxColour kGrid(128, 128, 128);
// The harmonic markers: orange, green, yellow, magenta, blue.
const wxColour kMarkerColours[5] = {wxColour(255, 128, 0), wxColour(0, 200, 0), wxColour(255, 255, 0),
                                    wxColour(255, 0, 255), wxColour(0, 128, 255)};
// Wider windows leave free space beside the spectrum plots instead of stretching them past this
// many pixels.
constexpr int kLargestPlotWidth = 625;

// Falls back to the English wording when the language table yields an empty string; either text is
// decoded as UTF-8.
wxString FcgText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

// The size is given in pixels, like the layout distances it has to fit between.
wxFont SmallFont()
{
    return wxFont(wxFontInfo(wxSize(0, 13)).Family(wxFONTFAMILY_SWISS));
}

wxFont BoldFont()
{
    return wxFont(wxFontInfo(wxSize(0, 15)).Family(wxFONTFAMILY_SWISS).Bold());
}

// The palette colour of a score column (c = 50 + column), entry 0 unlit.
wxColour ScoreColour(int c)
{
    // From c = 50 to 255 the green brightens; 256 gives yellow (255, 255, 0), and from there green
    // fades towards red. The last of 445 columns has c = 494 and so the colour (255, 17, 0).
    if (c <= 0)
        return wxColour(50, 50, 50);
    return c < 256 ? wxColour(0, static_cast<unsigned char>(c), 0)
                   : wxColour(255, static_cast<unsigned char>(std::clamp(511 - c, 0, 255)), 0);
}

} // namespace

CFcgTabView::CFcgTabView(wxWindow* parent, CFcgSpectra& spectra, int tab)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE), m_spectra(spectra),
      m_tab(tab)
{
    // wxAutoBufferedPaintDC in OnPaint needs this style; it also stops the system from erasing the
    // background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFcgTabView::OnPaint, this);
    Bind(wxEVT_SET_CURSOR, &CFcgTabView::OnSetCursor, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) { LeftDown(e.GetPosition()); });
    // A double click counts as a second click.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { LeftDown(e.GetPosition()); });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { LeftUp(); });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) { RightDown(); });
    Bind(wxEVT_RIGHT_DCLICK, [this](wxMouseEvent&) { RightDown(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { MouseMove(e.GetPosition()); });
    // wxWidgets requires a window that captures the mouse to handle losing it. The capture is
    // already gone here, so only the flag is reset and nothing is released.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        FitScaleToRows();
        e.Skip();
    });
    // One handler serves the entries of both lead popups. The last id of the range is inclusive,
    // hence the - 1.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& e) { ChooseLeadCommand(e.GetId()); }, fcg_view::kFirstLeadCommand,
        fcg_view::kFirstLeadCommand + fcg_view::kLeadCommandCount - 1);
}

// A client height of 768 gives rows of (768 - 20) / 6 = 124 pixels and plots of 89. At 230 the
// result is 0 and below that it can be negative, so a caller has to check it.
int CFcgTabView::LeadRowPlotHeight(int clientHeight)
{
    // As DrawLeadSpectra lays the rows out: the frame 5 pixels in, six rows
    // below a 10-pixel head, each plot 15 pixels below its row's top and 20
    // above its foot.
    const int rowHeight = (clientHeight - 10 - 10) / 6;
    return rowHeight - 35;
}

// Runs on each resize but acts just on the two lead-spectra tabs, and only until the user zooms:
// LeftDown and RightDown clear scaleFollowsSize. The scale belongs to the shared calculation, so
// the curves of tab 1 use the new value too.
void CFcgTabView::FitScaleToRows()
{
    if (!m_spectra.scaleFollowsSize || !m_spectra.calc || (m_tab != 2 && m_tab != 3))
        return;
    const int plot = LeadRowPlotHeight(GetClientSize().y);
    // A window too low for a plot keeps its present scale.
    if (plot <= 0)
        return;
    // The fit is given the scale from opening, not the current one, so a series of resizes does
    // not build on its own earlier results.
    const double scale = fcg_view::FitScaleToPlot(Calc(), plot, m_spectra.openedScale);
    if (scale != Calc().m_dScale) {
        Calc().m_dScale = scale;
        Refresh();
    }
}

// x is the middle of the text and y its top. The width is measured with the font now set in the
// DC, so the font must be selected before the call.
void CFcgTabView::CentredText(wxDC& dc, const wxString& text, int x, int y)
{
    DrawKeptText(dc, text, x - dc.GetTextExtent(text).x / 2, y);
}

// x is the right edge of the text; as in CentredText, the font must already be set.
void CFcgTabView::RightText(wxDC& dc, const wxString& text, int x, int y)
{
    DrawKeptText(dc, text, x - dc.GetTextExtent(text).x, y);
}

void CFcgTabView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

// Takes any wxDC, so the painting does not depend on a paint event; OnPaint merely supplies a
// buffered one. The whole tab is laid out anew from the client size on each call.
void CFcgTabView::Draw(wxDC& dc)
{
    ForgetDrawnTexts();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxRect client = GetClientRect();
    // Without a calculation, or below 40 pixels either way, the window stays plain black, and the
    // stored hit rectangles keep their old values.
    if (!m_spectra.calc || client.width < 40 || client.height < 40)
        return;
    dc.SetBackgroundMode(wxTRANSPARENT);
    switch (m_tab) {
    case 0:
        DrawScores(dc, client);
        break;
    case 1:
        DrawPair(dc, client);
        break;
    default:
        DrawLeadSpectra(dc, client);
        break;
    }
}

void CFcgTabView::DrawMessage(wxDC& dc, const wxRect& client, const wxString& text)
{
    dc.SetFont(BoldFont());
    dc.SetTextForeground(wxColour(255, 200, 120));
    CentredText(dc, text, client.x + client.width / 2, client.y + client.height / 2);
}

// --- Tab 0: scores on the lead circles ---------------------------------

namespace {

// Score rows in a block `height` high whose names are `textHeight` high:
// 23 pixels where there is room, fewer where there is not.
int ScoreRowHeight(int height, int textHeight)
{
    // The fixed part is a 5-pixel margin, the headings and the 13-pixel colour scale; the
    // remainder is shared by 13 rows. With names 16 high, a block of 320 gives (320 - 34) / 13 =
    // 22. The lower limit of 1 keeps a tiny block from getting rows of zero or negative height.
    return std::clamp((height - (5 + textHeight + 13)) / 13, 1, 23);
}

} // namespace

void CFcgTabView::DrawScores(wxDC& dc, const wxRect& client)
{
    constexpr int kBlockGap = 10;
    const wxRect area = wxRect(client).Deflate(5);
    dc.SetFont(SmallFont());
    const int textHeight = dc.GetCharHeight();
    // The limb-lead block over the chest-lead block while each block's rows
    // are as high as their names; side by side where they are not.
    const int half = (area.height - kBlockGap) / 2;
    // Taking names 16 pixels high: a client height of 768 leaves halves of 374, rows reach the
    // full 23 and the blocks are stacked. At 400 the halves are 190, rows would be 12, and the
    // blocks go side by side with the full height each.
    if (ScoreRowHeight(half, textHeight) >= textHeight) {
        DrawScorePanel(dc, wxRect(area.x, area.y, area.width, half), 1);
        // Placed from the bottom edge, so an odd pixel lost in halving widens the gap instead of
        // leaving a strip below. GetBottom is the last row inside the rectangle, hence the + 1.
        DrawScorePanel(dc, wxRect(area.x, area.GetBottom() + 1 - half, area.width, half), 0);
    } else {
        const int width = (area.width - kBlockGap) / 2;
        DrawScorePanel(dc, wxRect(area.x, area.y, width, area.height), 1);
        DrawScorePanel(dc, wxRect(area.GetRight() + 1 - width, area.y, width, area.height), 0);
    }
}

void CFcgTabView::DrawScorePanel(wxDC& dc, const wxRect& panel, int block)
{
    // block 1: the limb-lead circle (records 13 .. 25), 0: the chest leads.
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(panel);
    dc.SetFont(SmallFont());
    const int tmH = dc.GetCharHeight();
    const int first = block == 1 ? 13 : 0;
    int names = 0;
    // The widest of the 13 names sets the left margin of the bars, and below it also decides
    // whether the circle has room for its names.
    for (int r = 0; r < 13; ++r)
        names = std::max(names, dc.GetTextExtent(kFcgFindingNames[first + r]).x);
    const int x0 = panel.x + names + 9, y0 = panel.y + 5;
    // The colour scale and the bars span 445 columns where the block has
    // room, fewer where it has not; a column stands for the same score.
    constexpr int kScaleColumns = 445;
    constexpr int kLamp_px = 14;
    const int columns = std::clamp(panel.GetRight() - x0 - kLamp_px - 10, 40, kScaleColumns);
    // Converts a drawn column to its place on the full scale, so colours and bar lengths keep
    // their meaning in a narrow block: with 222 columns, column 111 stands for 222 of 445.
    const auto scale = [columns](int i) { return i * kScaleColumns / columns; };
    const int rowHeight = ScoreRowHeight(panel.height, tmH);
    // Full rows of 23 carry bars of 16 pixels; lower rows give about two thirds to the bar, for
    // example 8 of 12.
    const int barHeight = std::max(1, rowHeight < 23 ? rowHeight - rowHeight / 3 : 16);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int i = 0; i < columns; ++i) {
        dc.SetBrush(wxBrush(ScoreColour(50 + scale(i))));
        dc.DrawRectangle(x0 + i, y0 + tmH, 1, 13);
    }
    const CCalcFcg& calc = Calc();
    for (int r = 0; r < 13; ++r) {
        const int lead = kFcgFindingLeads[first + r];
        // The lead number is tested first, so the arrays are not read for a lead the case does not
        // have. Such a lead, like one without a score, gets an unlit bar.
        const bool scored = lead < calc.m_nLeads && calc.m_bScored[static_cast<size_t>(lead)];
        const int score = scored ? calc.m_nScore[static_cast<size_t>(lead)] : 0;
        const int rowY = y0 + tmH + 15 + r * rowHeight;
        for (int i = 0; i < columns; i += 4) {
            // A score of 50 corresponds to 208 scale columns. At full width its last lit segment
            // is column 204 with c = 254, still green; higher scores run on into yellow and red.
            dc.SetBrush(wxBrush(ScoreColour(scale(i) < score * 208 / 50.0 ? 50 + scale(i) : 0)));
            dc.DrawRectangle(x0 + i, rowY, 2, barHeight);
        }
        const int labelY = y0 + tmH + 13 + r * rowHeight;
        if (m_spectra.parameterFile && scored) {
            // A score equal to the limit still gets the green lamp; only one above it turns red.
            dc.SetBrush(score > CCalcFcg::kAbnormalScore ? *wxRED_BRUSH : *wxGREEN_BRUSH);
            dc.DrawEllipse(x0 + columns + 4, labelY + 2, std::min(kLamp_px, rowHeight), std::min(kLamp_px, rowHeight));
        } else {
            // A lead without a score shows no lamp: nothing to judge it by.
            dc.SetTextForeground(kGrid);
            DrawKeptText(dc, "--", x0 + columns + 4, labelY);
        }
        dc.SetTextForeground(*wxWHITE);
        RightText(dc, kFcgFindingNames[first + r], x0 - 3, labelY);
    }
    dc.SetTextForeground(*wxWHITE);
    // Text is aligned to end at the given column but moved right if it would otherwise start less
    // than 2 pixels inside the panel, as can happen with long translations in a narrow block.
    const auto heading = [&](const wxString& text, int right) {
        RightText(dc, text, std::max(right, panel.x + 2 + dc.GetTextExtent(text).x), y0 - 3);
    };
    // 111 and 333 lie near one quarter and three quarters of the 445 columns, and shrink with the
    // scale: with 222 columns the first falls at 55.
    heading(FcgText("IDS_TXT_066", "Normal"), x0 + 111 * columns / kScaleColumns);
    heading(FcgText("IDS_TXT_067", "Abnormal"), x0 + 333 * columns / kScaleColumns);

    // The circle the rows stand for, right of the lamps, where its names
    // have room around it.
    const int pictureLeft = x0 + columns + 25;
    const int side = std::min(panel.GetRight() - pictureLeft - 8, panel.height - 40);
    const int cx = pictureLeft + side / 2, cy = panel.y + panel.height / 2 + 10, radius = side * 2 / 5;
    // Leaves the circle out when its names would crowd. With names 40 wide it needs a radius of
    // 64, that is a square of 160 pixels. A negative side, when the bars use up the panel, also
    // ends here.
    if (radius < names * 3 / 2 + 4)
        return;
    dc.SetFont(BoldFont());
    dc.SetTextForeground(kLightBlue);
    CentredText(dc, FcgText("IDS_TXT_068", "Lead order"), cx, std::max(panel.y + 2, cy - radius - 40));
    dc.SetFont(SmallFont());
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The circle has 12 places for a block of 13 rows, so the last row appears only among the
    // bars.
    for (int i = 0; i < 12; ++i) {
        // Positions 0 .. 11 of the circle, 30 degrees apart; the row names
        // in the order the bars list them.
        const double a = (block == 1 ? 180.0 : -90.0) + i * 30.0;
        // Device y grows downwards, so increasing angles run clockwise. The limb circle starts at
        // the left and reaches the top at i = 3 (270 degrees); the chest circle starts at the top.
        const double rad = a * 3.14159265358979 / 180.0;
        const int x = cx + static_cast<int>(std::cos(rad) * radius), y = cy + static_cast<int>(std::sin(rad) * radius);
        dc.DrawLine(cx, cy, x, y);
        const int lead = kFcgFindingLeads[first + i];
        const bool scored = lead < calc.m_nLeads && calc.m_bScored[static_cast<size_t>(lead)];
        const bool abnormal = scored && calc.m_nScore[static_cast<size_t>(lead)] > CCalcFcg::kAbnormalScore;
        dc.SetTextForeground(!scored ? kGrid : abnormal ? *wxRED : *wxGREEN);
        const wxString name = kFcgFindingNames[first + i];
        const wxSize extent = dc.GetTextExtent(name);
        DrawKeptText(dc, name, cx + static_cast<int>(std::cos(rad) * (radius + 14)) - extent.x / 2,
                     cy + static_cast<int>(std::sin(rad) * (radius + 10)) - extent.y / 2);
    }
    dc.DrawCircle(cx, cy, radius);
}

// --- Tab 1: the lead pair -----------------------------------------------

void CFcgTabView::DrawPowerCurve(wxDC& dc, int lead, int left, int width, int baseline, int top, const wxColour& colour)
{
    const CCalcFcg& calc = Calc();
    // Without the parameter file or with a lead outside the stored spectra no curve is drawn, so
    // callers may pass such a lead number as it is.
    if (!m_spectra.parameterFile || lead < 0 || lead >= std::min(calc.m_nLeads, CCalcFcg::kMaxLeads))
        return;
    const auto& power = calc.m_fPower[static_cast<size_t>(lead)];
    wxPoint points[CCalcFcg::kPowerBins];
    for (int i = 0; i < CCalcFcg::kPowerBins; ++i) {
        // A NaN or infinite power is drawn as zero, which keeps the curve unbroken.
        const double v = std::isfinite(power[static_cast<size_t>(i)]) ? power[static_cast<size_t>(i)] : 0.0;
        // The scale is pixels per unit of power: at 200, a value of 0.1 rises 20 pixels. The limit
        // of 1e6 comes before the conversion because a double too large for int has undefined
        // behaviour there; the next line then flattens peaks at the plot's top.
        const int y = baseline - static_cast<int>(std::min(v * calc.m_dScale, 1e6));
        points[i] = wxPoint(left + i * width / CCalcFcg::kPowerBins, std::max(y, top));
    }
    dc.SetPen(wxPen(colour));
    dc.DrawLines(CCalcFcg::kPowerBins, points);
}

// Draws the power spectra of both leads in the upper quarter, which need the parameter file only,
// then the derived panels below, which also need the ECG samples.
void CFcgTabView::DrawPair(wxDC& dc, const wxRect& client)
{
    const wxRect frame = wxRect(client).Deflate(5);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(frame);
    CCalcFcg& calc = Calc();
    const int t = frame.y + 15, h = frame.GetBottom() - t;
    const int half = frame.width / 2;
    const wxRect panel0(frame.x, frame.y, frame.width, t + h / 4 - frame.y);
    dc.DrawRectangle(panel0);

    // Panel 0: the pair's power spectra.
    const int x0 = panel0.x + 50, plotTop = panel0.y + 30, baseline = panel0.GetBottom() - 40;
    const int width = std::max(50, std::min(kLargestPlotWidth, panel0.width - 130));
    // Kept for MouseMove, which turns the pointer position into the readout and repaints the strip
    // above this rectangle.
    m_plot = wxRect(x0, plotTop, width, std::max(1, baseline - plotTop));
    dc.SetFont(SmallFont());
    dc.SetPen(wxPen(kGrid, 1, wxPENSTYLE_DOT));
    for (const int y : {baseline - m_plot.height / 2, plotTop})
        dc.DrawLine(x0, y, x0 + width, y);
    dc.SetPen(*wxGREEN_PEN);
    dc.DrawLine(x0, plotTop, x0, baseline);
    dc.DrawLine(x0, baseline, x0 + width, baseline);
    dc.SetTextForeground(*wxGREEN);
    // 125 steps cover 25 Hz, so a tick is 0.2 Hz, a longer one marks each full hertz, and every
    // 25th carries a label: i = 75 is written as 15.
    for (int i = 0; i <= 125; ++i) {
        const int x = x0 + i * width / 125;
        dc.SetPen(*wxGREEN_PEN);
        dc.DrawLine(x, baseline, x, baseline + (i % 5 == 0 ? 5 : 3));
        if (i % 25 == 0) {
            CentredText(dc, wxString::Format("%d", i / 5), x, baseline + 5);
            if (i > 0) {
                dc.SetPen(wxPen(kGrid, 1, wxPENSTYLE_DOT));
                dc.DrawLine(x, plotTop, x, baseline);
            }
        }
    }
    const auto legend = [&](const wxRect& box, const wxColour& colour, int lead) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(box);
        dc.SetTextForeground(colour);
        // The range is tested before the array is read; a lead outside it is shown as "--" without
        // a sign. The minus marks a lead that enters the pair inverted.
        const bool inverted = lead >= 0 && lead < CCalcFcg::kMaxLeads && calc.m_bInverted[static_cast<size_t>(lead)];
        const wxString name = lead >= 0 && lead < 12 ? wxString(g_leadNames[lead]) : wxString("--");
        CentredText(dc, (inverted ? "-" : "") + name, box.GetRight() + 25, box.y - 2);
    };
    // Both legend boxes are stored because LeftDown opens the lead popup for the one that is hit.
    // In a low panel the second moves up to stay 20 pixels above the foot.
    m_legendB = wxRect(panel0.GetRight() - 65, panel0.y + 30, 10, 10);
    m_legendA = wxRect(panel0.GetRight() - 65, panel0.y + std::min(120, panel0.height - 20), 10, 10);
    legend(m_legendB, *wxYELLOW, calc.m_nLeadB);
    legend(m_legendA, kLeadAColour, calc.m_nLeadA);
    dc.SetFont(BoldFont());
    dc.SetTextForeground(*wxGREEN);
    CentredText(dc, FcgText("IDS_TXT_070", "Frequency (Hz)"), x0 + width / 2, baseline + 18);
    dc.SetTextForeground(kLightBlue);
    CentredText(dc, FcgText("IDS_TXT_072", "Power spectra of the lead pair"), x0 + width / 2, panel0.y + 5);
    dc.SetTextForeground(*wxGREEN);
    dc.DrawRotatedText(FcgText("IDS_TXT_071", "Power"), x0 - 40, (plotTop + baseline) / 2 + 20, 90);
    // Lead A is drawn second and covers lead B where the curves coincide.
    DrawPowerCurve(dc, calc.m_nLeadB, x0, width, baseline, plotTop, *wxYELLOW);
    DrawPowerCurve(dc, calc.m_nLeadA, x0, width, baseline, plotTop, kLeadAColour);
    if (!m_readout.empty()) {
        dc.SetFont(BoldFont());
        dc.SetTextForeground(wxColour(200, 255, 200));
        // The readout needs a solid background to stay legible over the heading it can overlap;
        // transparent mode is restored for the texts that follow.
        dc.SetBackgroundMode(wxSOLID);
        dc.SetTextBackground(*wxBLACK);
        DrawKeptText(dc, m_readout, x0 + 10, plotTop - 20);
        dc.SetBackgroundMode(wxTRANSPARENT);
    }

    // The spectra above are already drawn at this point, so a case whose samples cannot be read
    // still shows them, with the message in place of the lower panels.
    if (!m_spectra.spectraRead) {
        DrawMessage(dc, wxRect(frame.x, panel0.GetBottom(), frame.width, frame.GetBottom() - panel0.GetBottom()),
                    FcgText("IDS_TXT_433", "The ECG samples of this case cannot be read for the FCG spectra."));
        return;
    }
    // Runs on each paint and has to come before the panels, which take their arrays, counts and
    // maxima from the calculation; this way they follow the pair and signs chosen last.
    calc.CalcCrossSpectrum();
    const wxRect left1(frame.x, t + h / 4, half, h / 4);
    const wxRect left2(frame.x, t + h / 2, half, h / 4);
    // The lowest panel takes whatever the divisions by four left over, so it ends on the frame.
    const wxRect left3(frame.x, t + 3 * h / 4, half, frame.GetBottom() - (t + 3 * h / 4));
    const wxRect right4(frame.x + half, t + h / 4, frame.width - half, h / 4);
    const wxRect right5(frame.x + half, t + h / 2, frame.width - half, frame.GetBottom() - (t + h / 2));
    // The last argument is the value that spans the whole plot height. Phase has its base line in
    // the middle, so 360 covers -180 to 180; a coherence of 1 with scale 2 reaches half the
    // height.
    DrawPanel(dc, left1, calc.m_fPhase.data(), calc.m_nPhaseCount, 1, FcgText("IDS_TXT_341", "Phase (degrees)"), 360.0);
    DrawPanel(dc, left2, calc.m_fLogMag.data(), calc.m_nLogMagCount, 2, FcgText("IDS_TXT_342", "Log magnitude"), 10.0);
    DrawPanel(dc, left3, calc.m_fCoherence.data(), calc.m_nCoherenceCount, 5, FcgText("IDS_TXT_343", "Coherence"), 2.0);
    DrawPanel(dc, right4, calc.m_fCrossCorr.data(), calc.m_nCrossCorrCount, 3,
              FcgText("IDS_TXT_344", "Cross-correlation"), calc.m_fCrossCorrMax);
    // With no impulse response the panel is left out altogether, frame included.
    if (calc.m_pImpulse)
        DrawPanel(dc, right5, calc.m_pImpulse.get(), calc.m_nImpulseCount, 4,
                  FcgText("IDS_TXT_152", "Impulse response"), calc.m_fImpulseMax * 1.3);
}

// Draws frame, axes, caption and curve of one derived quantity. The kind, 1 to 5, selects the
// position of the axes and the labels, and kind - 1 is the index under which the number of plotted
// points is stored.
void CFcgTabView::DrawPanel(wxDC& dc, const wxRect& panel, const float* data, int count, int kind,
                            const wxString& caption, double scale)
{
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(panel);
    // Margins of 40 pixels, less in a low panel so that a plot remains.
    const int mv = std::min(40, panel.height / 4);
    const int x0 = panel.x + 40, x1 = panel.GetRight() - 50, y0 = panel.y + mv, y1 = panel.GetBottom() - mv;
    // Too small a panel keeps just its frame. Past this test y0 is below y1, which the clamp of
    // the curve further down relies on.
    if (x1 - x0 < 20 || y1 - y0 < 4)
        return;
    // Kinds 3 and 4 have the vertical axis in the middle of the plot, the others at its left edge.
    const int origin = kind == 3 || kind == 4 ? (x0 + x1) / 2 : x0;
    // Phase is signed and gets a centred base line; log magnitude and coherence rise from the
    // bottom; correlation and impulse response sit three quarters down, leaving a quarter for
    // negative swings.
    const int base = kind == 1 ? (y0 + y1) / 2 : kind == 2 || kind == 5 ? y1 : (y0 + 3 * y1) / 4;
    dc.SetPen(*wxGREEN_PEN);
    dc.DrawLine(origin, y0, origin, kind == 1 || kind == 4 ? y1 : base);
    dc.DrawLine(x0, base, x1, base);
    dc.SetFont(SmallFont());
    dc.SetTextForeground(*wxGREEN);
    for (int i = 0; i <= 25; ++i) {
        const int x = x0 + i * (x1 - x0) / 25;
        dc.DrawLine(x, base, x, base + (i % 5 == 0 ? 8 : 3));
        if ((kind == 1 || kind == 2) && i % 5 == 0)
            DrawKeptText(dc, wxString::Format("%d", i), x + 5 - 4, base + 8);
    }
    if (kind == 1 || kind == 2)
        DrawKeptText(dc, "Hz", x1 + 10, base - 5);
    dc.SetFont(BoldFont());
    dc.SetTextForeground(wxColour(150, 200, 255));
    DrawKeptText(dc, caption, panel.x + 5, panel.y + 3);
    // Axes and caption are already drawn, so a panel without data remains recognisable. It leaves
    // its entry in panelPoints unchanged.
    if (!m_spectra.parameterFile || data == nullptr || count <= 0)
        return;
    const int span = x1 - x0;
    const auto value = [&](int i) {
        // The index is clamped because the position calculations below go through doubles; values
        // that are not finite count as zero.
        const float v = data[std::clamp(i, 0, count - 1)];
        return std::isfinite(v) ? static_cast<double>(v) : 0.0;
    };
    // With more samples than pixels the passed scale is replaced by one from the sampled values.
    // Dividing by 0.75 makes the largest of them exactly fill the three quarters above the base
    // line.
    if (kind == 3 && count > span) {
        double largest = 0.0;
        for (int j = 0; j < span; ++j)
            largest = std::max(largest, std::fabs(value(static_cast<int>(static_cast<double>(count) / span * j))));
        scale = largest / 0.75;
    }
    const auto y = [&](double v) {
        // A zero scale, as for an all-zero correlation, gives a flat line on the base instead of a
        // division by zero.
        const double dy = scale != 0.0 && std::isfinite(scale) ? (y1 - y0) * v / scale : 0.0;
        return std::clamp(base - static_cast<int>(std::clamp(dy, -1e6, 1e6)), y0, y1);
    };
    std::vector<wxPoint> points {wxPoint(x0, y(value(0)))};
    // Few samples are all plotted, spread over the width: 250 samples on 500 pixels stand 2 pixels
    // apart.
    if (count <= span) {
        for (int i = 1; i < count; ++i)
            points.emplace_back(x0 + static_cast<int>(static_cast<double>(span) / count * i), y(value(i)));
        m_spectra.panelPoints[static_cast<size_t>(kind - 1)] = count;
    } else {
        // Otherwise one sample is taken for every second pixel: with 1000 samples on 500 pixels, j
        // = 1 reads sample 4 and j = 2 sample 8. Samples in between are not drawn, so a narrow
        // peak can be missing from the curve.
        for (int j = 1; j < span / 2; ++j)
            points.emplace_back(x0 + 2 * j, y(value(static_cast<int>(2.0 * count / span * j))));
        m_spectra.panelPoints[static_cast<size_t>(kind - 1)] = span / 2;
    }
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLines(static_cast<int>(points.size()), points.data());
}

// --- Tabs 2 and 3: the lead spectra ---------------------------------------

void CFcgTabView::DrawMarker(wxDC& dc, int x, int y, int harmonic, int height)
{
    // A downward triangle of 13 x height pixels in the harmonic's colour.
    const wxPoint triangle[3] = {wxPoint(x, y + 2), wxPoint(x + 12, y + 2),
                                 wxPoint(x + 6, y + std::max(6, height - 4))};
    dc.SetPen(*wxBLACK_PEN);
    // Harmonics count from 0 here, so the fundamental is orange; the clamp keeps the index inside
    // the five colours.
    dc.SetBrush(wxBrush(kMarkerColours[std::clamp(harmonic, 0, 4)]));
    dc.DrawPolygon(3, triangle);
}

void CFcgTabView::DrawLeadSpectra(wxDC& dc, const wxRect& client)
{
    const wxRect frame = wxRect(client).Deflate(5);
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(frame);
    const CCalcFcg& calc = Calc();
    const int firstLead = m_tab == 2 ? 0 : 6;
    const int rows = 6;
    const int h = frame.height;
    for (int r = 0; r < rows; ++r) {
        // Multiplying before dividing spreads the rounding over the rows: with 748 pixels they
        // start at 0, 124, 249, 374, 498 and 623, so the last one does not drift upwards.
        const int rowTop = frame.y + 10 + (h - 10) * r / rows;
        const int rowHeight = (h - 10) / rows;
        const int rowLeft = frame.x + 15, rowRight = frame.GetRight() - 15;
        // Uses the same function as FitScaleToRows, so the height drawn here and the height the
        // scale was fitted to stay equal.
        const int x0 = rowLeft + 40, plotTop = rowTop + 15, baseline = plotTop + LeadRowPlotHeight(client.height);
        // The 85 pixels kept free on the right hold the "Hz" unit and the column of harmonic
        // values.
        const int width = std::max(50, std::min(kLargestPlotWidth, rowRight - x0 - 85));
        const int x1 = x0 + width;
        const int lead = firstLead + r;
        dc.SetFont(SmallFont());
        dc.SetPen(*wxGREEN_PEN);
        dc.SetTextForeground(*wxGREEN);
        dc.DrawLine(x0, plotTop, x0, baseline);
        dc.DrawLine(x0, baseline, x1, baseline);
        for (int i = 0; i <= 125; ++i) {
            const int x = x0 + i * width / 125;
            dc.SetPen(*wxGREEN_PEN);
            dc.DrawLine(x, baseline, x, baseline + (i % 5 == 0 ? 5 : 3));
            if (i % 25 == 0) {
                CentredText(dc, wxString::Format("%d", i / 5), x, baseline + 5);
                if (i > 0) {
                    dc.SetPen(wxPen(kGrid, 1, wxPENSTYLE_DOT));
                    dc.DrawLine(x, plotTop, x, baseline);
                }
            }
        }
        // Ticks stand 20 pixels apart, and the loop runs one step past the top. In a plot of 89
        // pixels j = 0 to 4 get labels, while j = 5 is moved to the plot's top and draws only the
        // dotted closing line.
        for (int j = 0; j <= 9 && baseline - 20 * (j - 1) > plotTop; ++j) {
            const int y = std::max(baseline - 20 * j, plotTop);
            if (baseline - 20 * j > plotTop) {
                dc.SetPen(*wxGREEN_PEN);
                dc.DrawLine(x0 - 3, y, x0, y);
                // The inverse of the scaling in DrawPowerCurve: at 200 pixels per unit the third
                // tick, 60 pixels up, reads 0.300.
                RightText(dc, wxString::Format("%.3f", 20.0 * j / calc.m_dScale), x0 - 8, y - 7);
            }
            if (j > 0) {
                dc.SetPen(wxPen(kGrid, 1, wxPENSTYLE_DOT));
                dc.DrawLine(x0, y, x1, y);
            }
        }
        CentredText(dc, "uW", x0 - 18, std::max(rowTop - 8, plotTop - 20));
        // The unit ends above the row of frequencies under the axis.
        CentredText(dc, "Hz", x1 + 10, baseline + 4 - dc.GetTextExtent("Hz").y);
        dc.SetTextForeground(*wxWHITE);
        CentredText(dc, g_leadNames[lead], x0 + width / 2, std::max(rowTop, plotTop - 15));
        DrawPowerCurve(dc, lead, x0, width, baseline, plotTop, *wxWHITE);

        const int fundamental = calc.m_nFundamental;
        // Only the first row has markers over its curve. Their geometry is stored so that LeftDown
        // can find the handle and MouseMove can turn a pointer position back into a bin.
        if (r == 0) {
            m_markerLeft = x0;
            m_markerTop = plotTop - 23;
            m_plotWidth = width;
            for (int k = 1; k <= 5; ++k) {
                // Uses the same bin-to-pixel formula as the curve, so a marker's tip points at its
                // harmonic; the - 6 centres the 13-pixel triangle.
                m_markers[static_cast<size_t>(k - 1)] = wxRect(x0 + k * fundamental * width / CCalcFcg::kPowerBins - 6,
                                                               std::max(frame.y + 1, m_markerTop), 13, 22);
                if (fundamental > 0)
                    DrawMarker(dc, m_markers[static_cast<size_t>(k - 1)].x, m_markers[static_cast<size_t>(k - 1)].y,
                               k - 1);
            }
        }
        // The values of harmonics 1 to 5 beside the plot.
        const int s = rowHeight < 125 ? (125 - rowHeight) / 5 : 0;
        // Rows below 125 pixels pull the list together: a height of 90 gives a step of 13. It
        // stops at 11, and the font shrinks along with the step.
        const int step = std::max(11, 20 - s);
        dc.SetFont(wxFont(wxFontInfo(wxSize(0, std::min(13, step))).Family(wxFONTFAMILY_SWISS)));
        for (int k = 1; k <= 5; ++k) {
            const int y = plotTop + (k - 2) * step;
            DrawMarker(dc, x1 + 15, y, k - 1, std::min(22, step));
            dc.SetTextForeground(*wxWHITE);
            const bool known = fundamental > 0 && lead < calc.m_nLeads;
            CentredText(dc,
                        known ? wxString::Format(
                                    "%5.3f", calc.m_fHarmonic[static_cast<size_t>(lead)][static_cast<size_t>(k - 1)])
                              : wxString("--"),
                        x1 + 55, y);
        }
    }
}

// --- Mouse and popups -----------------------------------------------------

void CFcgTabView::LeftDown(const wxPoint& at)
{
    if (!m_spectra.calc)
        return;
    CCalcFcg& calc = Calc();
    if (m_tab >= 2) {
        // The first marker alone can be dragged; the other four are multiples of it and follow. A
        // click anywhere else on these tabs zooms in.
        if (m_markers[0].Contains(at) && calc.m_nFundamental > 0) {
            m_dragging = true;
            // With the capture, moves and the release still arrive when the pointer leaves the
            // window. Capturing twice is an error in wxWidgets, hence the test.
            if (!HasCapture())
                CaptureMouse();
            return;
        }
        calc.m_dScale = fcg_view::ZoomIn(calc.m_dScale);
        // From the first manual zoom on, FitScaleToRows leaves the scale alone.
        m_spectra.scaleFollowsSize = false;
        Refresh();
    } else if (m_tab == 1) {
        // The upper legend offers the limb leads, the lower one the chest leads.
        if (m_legendB.Contains(at))
            ShowLeadPopup(true, at);
        else if (m_legendA.Contains(at))
            ShowLeadPopup(false, at);
    }
}

// Any release of the left button comes here, after a drag or a plain click and on each tab.
void CFcgTabView::LeftUp()
{
    m_dragging = false;
    // Releasing a capture the window does not hold would trigger an assertion in wxWidgets.
    if (HasCapture())
        ReleaseMouse();
    if (!m_spectra.calc)
        return;
    // A drag changes the fundamental at every step but leaves the scores as they are; they are
    // brought up to date once, here, before the owner is told.
    Calc().CalcLeadScores();
    if (onScoresChanged)
        onScoresChanged();
}

void CFcgTabView::RightDown()
{
    // Zooming out exists only on the lead-spectra tabs; elsewhere a right click does nothing.
    if (!m_spectra.calc || m_tab < 2)
        return;
    Calc().m_dScale = fcg_view::ZoomOut(Calc().m_dScale);
    m_spectra.scaleFollowsSize = false;
    Refresh();
}

void CFcgTabView::MouseMove(const wxPoint& at)
{
    if (!m_spectra.calc)
        return;
    if (m_dragging && m_tab >= 2) {
        // Left edge and width come from the last painted first row, the one that carries the
        // handle.
        const int bin = fcg_view::BinAt(at.x, m_markerLeft, m_plotWidth);
        // The calculation refuses a fundamental whose harmonics have no
        // spectrum (bins 0 .. 2) or lie beyond the strip: the last one stays.
        if (bin >= 0 && bin * 5 < CCalcFcg::kPowerBins && bin != Calc().m_nFundamental && Calc().SetFundamental(bin))
            Refresh(false);
        return;
    }
    if (m_tab == 1) {
        // Stays empty when the pointer is outside the plot, which wipes the old text. X runs over
        // 25 Hz: 125 pixels into a plot of 625 reads 5.0. Y runs from 0 to 10 over the plot
        // height, whatever the zoom.
        wxString readout;
        if (m_plot.Contains(at) && m_plot.width > 0 && m_plot.height > 0)
            readout = wxString::Format("X: %.1f   Y: %.1f", (at.x - m_plot.x) * 25.0 / m_plot.width,
                                       (m_plot.GetBottom() - at.y) * 10.0 / m_plot.height);
        // Repaints only when the text differs, and then only the strip above the plot where
        // DrawPair puts it.
        if (readout != m_readout) {
            m_readout = readout;
            RefreshRect(wxRect(m_plot.x, m_plot.y - 22, 420, 22), false);
        }
    }
}

void CFcgTabView::OnSetCursor(wxSetCursorEvent& event)
{
    if (m_tab < 2) {
        event.Skip();
        return;
    }
    wxRect handle = m_markers[0];
    // The hand appears over the middle 5 of the marker's 13 pixels, although LeftDown accepts the
    // full width.
    handle.Deflate(4, 0);
    event.SetCursor(wxCursor(handle.Contains(event.GetX(), event.GetY()) ? wxCURSOR_HAND : wxCURSOR_MAGNIFIER));
}

// Each lead gets two neighbouring entries, upright and inverted, and the chest entries follow the
// 12 limb ones in the id range. Chest entry 5 thus has the id offset 17 and stands for lead 8 with
// a minus. The choice arrives as a menu event in ChooseLeadCommand.
void CFcgTabView::ShowLeadPopup(bool limb, const wxPoint& at)
{
    wxMenu menu;
    const int first = fcg_view::kFirstLeadCommand + (limb ? 0 : 12);
    for (int i = 0; i < 12; ++i) {
        const int lead = (limb ? 0 : 6) + i / 2;
        menu.Append(first + i, wxString(i % 2 == 1 ? "-" : "") + g_leadNames[lead]);
    }
    PopupMenu(&menu, at);
}

void CFcgTabView::ChooseLeadCommand(int command)
{
    fcg_view::LeadChoice choice;
    if (!m_spectra.calc || !fcg_view::ChooseLead(command, choice))
        return;
    (choice.limb ? m_spectra.limbItem : m_spectra.chestItem) = choice.item;
    // Read before ApplyLeadChoice alters the calculation; afterwards the old pair could no longer
    // be compared with the choice.
    const int32_t pairLead = choice.limb ? Calc().m_nLeadB : Calc().m_nLeadA;
    const bool changes =
        Calc().m_bInverted[static_cast<size_t>(choice.lead)] != choice.inverted || pairLead != choice.lead;
    const bool read = fcg_view::ApplyLeadChoice(Calc(), choice);
    // The result counts only if the choice altered the pair or a sign and the case has that lead;
    // otherwise the earlier state of spectraRead stays, and with it the panels or the message.
    if (changes && choice.lead < Calc().m_nLeads)
        m_spectra.spectraRead = read;
    // The owner is told after pair, menu item and read state are all updated, so it sees the new
    // values.
    if (onPairChanged)
        onPairChanged();
    Refresh();
}
