/*
 * Paints one plot pane, of the kind given at construction, from a calculation it shares with the
 * form's other panes. A paint clears the pane, draws the title and hands the plot rectangle to one
 * drawing method, which lays out axes and data on the same grid. Texts placed earlier in a paint
 * take precedence over later axis values, so the drawing order matters. On the trend a click picks
 * a segment, which a callback reports to the owner.
 */
#include "workstation/modules/variability/ui/CHRVDotView.h"

#include "workstation/review/ui/ReviewTexts.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>

namespace {

const wxColour kTitleColour(144, 151, 255);
const wxColour kLabelColour(250, 251, 255);
const wxColour kGrey(96, 96, 96);
const wxColour kGreen(0, 255, 0);
const wxColour kYellow(255, 255, 128);

// Indexed by Kind, so the order has to follow the enum; a further kind also needs a wider clamp in
// Title().
const char* const kTitleKeys[8] = {"IDS_TXT_121", "IDS_TXT_122", "IDS_TXT_280", "IDS_TXT_119", "IDS_TXT_120", "",
                                   "IDS_TXT_281", "IDS_TXT_106"};

wxFont LabelFont()
{
    return wxFont(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS));
}

wxFont TitleFont()
{
    return wxFont(wxFontInfo(wxSize(0, 14)).Family(wxFONTFAMILY_SWISS).Bold());
}

// The spectrum's colour ramp, red over yellow and green to blue, n 0 .. 249.
wxColour RampColour(int n)
{
    if (n <= 24)
        return wxColour(static_cast<unsigned char>(255 - 3 * n), static_cast<unsigned char>(10 * n), 0);
    // Red is down to 3 at n = 84; two steps more would take it below zero and wrap in the cast.
    if (n <= 84)
        return wxColour(static_cast<unsigned char>(255 - 3 * n), 255, 0);
    // Runs from (30, 169, 0) at n = 85 to (30, 5, 205) at n = 249. Green would pass below zero at
    // n = 255, so the caller caps n.
    return wxColour(30, static_cast<unsigned char>(254 - n), static_cast<unsigned char>((5 * n - 425) / 4));
}

} // namespace

CHRVDotView::CHRVDotView(wxWindow* parent, int kind)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxFULL_REPAINT_ON_RESIZE),
      m_kind(kind)
{
    // wxAutoBufferedPaintDC in OnPaint needs this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(120, 100));
    Bind(wxEVT_PAINT, &CHRVDotView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CHRVDotView::OnLeftDown, this);
}

void CHRVDotView::SetDisplay(std::shared_ptr<const HrvDisplay> display)
{
    // Null is allowed: the axes are drawn without data, the spectrum with a flat line.
    // Refresh(false) leaves out the erase because OnPaint clears the pane itself.
    m_display = std::move(display);
    Refresh(false);
}

void CHRVDotView::SetSelectedSegment(int segment)
{
    // DrawTachogram indexes segmentEnds with m_segment, so a value outside the segments is dropped
    // here. The callback is not called, so a choice passed from pane to pane cannot come back
    // round.
    if (segment < 0 || segment >= kHrvSegments || segment == m_segment)
        return;
    m_segment = segment;
    Refresh(false);
}

void CHRVDotView::LabelLeft(wxDC& dc, const wxString& text, int x, int y)
{
    const wxSize size = dc.GetTextExtent(text);
    DrawTextIfClear(dc, text, x - size.x, y - size.y / 2, wxRect(GetClientSize()));
}

void CHRVDotView::LabelBelow(wxDC& dc, const wxString& text, int x, int y)
{
    const wxSize size = dc.GetTextExtent(text);
    DrawTextIfClear(dc, text, x - size.x / 2, y, wxRect(GetClientSize()));
}

wxString CHRVDotView::Title() const
{
    const char* key = kTitleKeys[std::clamp(m_kind, 0, 7)];
    return *key == '\0' ? wxString() : ReviewText(key);
}

wxRect CHRVDotView::PlotRect() const
{
    // A pane of 400 by 300 pixels gives the corners (40, 30) and (379, 269), both inside the
    // rectangle: 340 wide and 240 high, provided the title needs no more than the top tenth.
    const wxSize size = GetClientSize();
    const int w = size.x, h = size.y;
    // Below the title in a low pane.
    int top = h / 10;
    if (const wxString title = Title(); !title.empty()) {
        const wxFont font = TitleFont();
        int titleHeight = 0;
        GetTextExtent(title, nullptr, &titleHeight, nullptr, nullptr, &font);
        top = std::max(top, 3 + titleHeight + 4);
    }
    // Keeps the bottom under the top when the pane is lower than its title, so the height stays
    // positive.
    return wxRect(wxPoint(w / 10, top), wxPoint(w - w / 20 - 1, std::max(top + 1, h - h / 10 - 1)));
}

int CHRVDotView::SegmentAt(int x) const
{
    if (m_kind != kTrend)
        return -1;
    const wxRect plot = PlotRect();
    // Nine columns of five minutes across the plot; the first eight are
    // the segments; both edges of a segment belong to none.
    const double column = plot.width / 9.0;
    // With the plot at x = 40 and 340 wide, a column is 37.8 pixels: 41 .. 77 is segment 0, 78 ..
    // 115 is segment 1, and from 343 on the ninth column gives -1.
    for (int i = 0; i < kHrvSegments; ++i)
        if (plot.x + column * i < x && x < plot.x + column * (i + 1))
            return i;
    return -1;
}

void CHRVDotView::OnLeftDown(wxMouseEvent& event)
{
    const int segment = SegmentAt(event.GetX());
    if (segment >= 0 && segment != m_segment) {
        // Set before the callback, so a listener asking SelectedSegment() gets the new value.
        m_segment = segment;
        Refresh(false);
        if (onSegmentChosen)
            onSegmentChosen(segment);
    }
    event.Skip();
}

void CHRVDotView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Has to come before the first text of this paint, or the places noted last time would keep
    // the axis values away.
    ForgetDrawnTexts();
    const wxRect client(GetClientSize());
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (m_kind == kEmpty)
        return;
    DrawTitle(dc, client);
    dc.SetFont(LabelFont());
    dc.SetTextForeground(kLabelColour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxRect plot = PlotRect();
    switch (m_kind) {
    case kPoincare:
    case kDifferences:
        DrawScatter(dc, plot);
        break;
    case kSpectrum:
        DrawSpectrum(dc, plot);
        break;
    case kRRHistogram:
    case kDiffHistogram:
        DrawHistogram(dc, plot);
        break;
    case kTachogram:
        DrawTachogram(dc, plot);
        break;
    case kTrend:
        DrawTrend(dc, plot);
        break;
    default:
        break;
    }
}

void CHRVDotView::DrawTitle(wxDC& dc, const wxRect& client)
{
    const wxString title = Title();
    if (title.empty())
        return;
    dc.SetFont(TitleFont());
    dc.SetTextForeground(kTitleColour);
    const wxSize size = dc.GetTextExtent(title);
    DrawKeptText(dc, title, client.x + (client.width - size.x) / 2, client.y + 3);
}

void CHRVDotView::DrawScatter(wxDC& dc, const wxRect& plot)
{
    const int labelHeight = dc.GetTextExtent("0").y;
    // Ten cells each way in a square that fits the plot and its labels.
    const int c = std::max(2, std::min(plot.width / 11, (plot.height - labelHeight) * 2 / 21));
    const int left = plot.x + c, top = plot.y + c / 2, side = 10 * c;
    const int bottom = top + side;
    for (int i = 0; i <= 10; ++i) {
        dc.SetPen(wxPen(i == 5 ? *wxWHITE : kGrey, 1));
        dc.DrawLine(left + i * c, top, left + i * c, bottom + 1);
        dc.DrawLine(left, top + i * c, left + side + 1, top + i * c);
    }
    static const char* const kLabels[2][6] = {{"2000", "1600", "1200", "800", "400", "0"},
                                              {"1000", "600", "200", "-200", "-600", "-1000"}};
    const int k = m_kind == kPoincare ? 0 : 1;
    // Every other label where the cells are too narrow for all of them.
    const int labelWidth = dc.GetTextExtent(kLabels[k][5]).x + 4;
    const int step = labelWidth > 2 * c ? 4 : 2;
    // One row of texts, highest value first, serves both axes: the vertical reads it forwards, the
    // horizontal backwards. In the Poincare plot i = 4 puts 1200 beside its line and 800 under it.
    for (int i = 0; i <= 10; i += 2) {
        if (i % step == 0)
            LabelBelow(dc, kLabels[k][5 - i / 2], left + i * c, bottom + 3);
        LabelLeft(dc, kLabels[k][i / 2], left - 4, top + i * c);
    }
    if (!m_display)
        return;
    // 2000 ms across the square, whatever its size.
    const double scale = side / 2000.0;
    dc.SetClippingRegion(wxRect(left, top, side + 1, side + 1));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kGreen));
    const std::vector<int16_t>& v = m_kind == kPoincare ? m_display->results.rr : m_display->results.diff;
    // A dot pairs a value with the next one, and i + 1 < size lets an empty series draw nothing.
    // In a square of 210 pixels, 800 ms followed by 1000 ms lands 84 pixels from the left edge and
    // 105 above the bottom.
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        int x = 0, y = 0;
        if (m_kind == kPoincare) {
            x = left + static_cast<int>(v[i] * scale);
            y = bottom - static_cast<int>(v[i + 1] * scale);
        } else {
            // Differences have their zero in the middle: a rise followed by a fall goes right of
            // the centre and below it.
            x = left + side / 2 + static_cast<int>(v[i] * scale);
            y = top + side / 2 - static_cast<int>(v[i + 1] * scale);
        }
        dc.DrawRectangle(x, y, 2, 2);
    }
    dc.DestroyClippingRegion();
}

void CHRVDotView::DrawSpectrum(wxDC& dc, const wxRect& area)
{
    // Room for the density labels on the left.
    const int labelWidth = dc.GetTextExtent("00000").x;
    // Whole-pixel cells, four across and five up, keep ticks and axes aligned; the plot may end a
    // few pixels short of its area.
    const int w = std::max(1, (area.width - labelWidth / 2) / 4), r = std::max(1, area.height / 5);
    const wxRect plot(area.x + labelWidth / 2, area.y, 4 * w, 5 * r);
    const int left = plot.x, top = plot.y, bottom = plot.y + plot.height;
    // The colour ramp behind the curve.
    for (int x = 1; x < plot.width; ++x) {
        dc.SetPen(wxPen(RampColour(std::min(249, x * 250 / plot.width)), 1));
        dc.DrawLine(left + x, top, left + x, bottom);
    }
    const std::vector<double> columns =
        m_display ? HrvSpectrumColumns(m_display->results.spectrum) : std::vector<double>(kHrvSpectrumColumns, 0.0);
    // The curve divides by this, so HrvAxisCeiling has to return more than zero even for columns
    // of zeros, and the columns must not be empty.
    const double ceiling = HrvAxisCeiling(*std::max_element(columns.begin(), columns.end()));
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(left, top, left, bottom);
    dc.DrawLine(left, bottom, left + plot.width, bottom);
    // The density's unit beside the title, the frequency's at the axis end:
    // before the values, which give way to them.
    const wxRect client(GetClientSize());
    const wxString density = wxString::FromUTF8("ms\xC2\xB2/Hz");
    if (!DrawTextIfClear(dc, density, 3, 3, client)) {
        // Under the title where the pane is too narrow for both in a row.
        const wxFont font = TitleFont();
        int titleHeight = 0;
        GetTextExtent(Title(), nullptr, &titleHeight, nullptr, nullptr, &font);
        DrawTextIfClear(dc, density, 3, 3 + titleHeight + 1, client);
    }
    const wxString hz = "Hz";
    DrawTextIfClear(dc, hz, left + plot.width - dc.GetTextExtent(hz).x, bottom - dc.GetTextExtent(hz).y - 1, client);
    for (int k = 0; k <= 5; ++k) {
        const int y = top + k * r;
        dc.DrawLine(left - 3, y, left, y);
        LabelLeft(dc, HrvAxisLabel(ceiling * (5 - k) / 5), left - 4, y);
    }
    // These labels are fixed at 0.0 .. 0.4, while the band edges below are placed by
    // kHrvSpectrumTop_Hz; the two have to change together.
    for (int k = 0; k <= 4; ++k) {
        dc.DrawLine(left + k * w, bottom, left + k * w, bottom + 3);
        LabelBelow(dc, wxString::Format("%.1f", k / 10.0), left + k * w, bottom + 3);
    }
    // The band edges at 0.04 and 0.15 Hz.
    dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
    for (double edge : {0.04, 0.15}) {
        const int x = left + static_cast<int>(edge / kHrvSpectrumTop_Hz * plot.width);
        dc.DrawLine(x, top, x, bottom);
    }
    std::vector<wxPoint> curve;
    curve.reserve(columns.size());
    for (size_t j = 0; j < columns.size(); ++j) {
        const double height = std::min(columns[j] / ceiling * plot.height, static_cast<double>(plot.height));
        curve.emplace_back(left + static_cast<int>(j * plot.width / columns.size()),
                           bottom - static_cast<int>(std::lround(height)));
    }
    dc.SetPen(wxPen(*wxWHITE, 2));
    dc.DrawLines(static_cast<int>(curve.size()), curve.data());
}

void CHRVDotView::DrawHistogram(wxDC& dc, const wxRect& area)
{
    const bool rr = m_kind == kRRHistogram;
    const int colWidth = std::max(1, (area.width - 20) / 10), rowHeight = std::max(1, area.height / 10);
    const wxRect plot(area.x + 20, area.y, 10 * colWidth, 10 * rowHeight);
    const int left = plot.x, bottom = plot.y + plot.height;
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(left, plot.y, left, bottom);
    dc.DrawLine(left, bottom, left + plot.width, bottom);
    for (int i = 0; i <= 10; ++i) {
        const int y = plot.y + i * rowHeight;
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(left - 3, y, left, y);
        if (i % 2 == 0)
            LabelLeft(dc, wxString::Format("%d", (rr ? 20 : 80) * (10 - i)), left - 5, y);
        const int x = left + i * colWidth;
        dc.DrawLine(x, bottom, x, bottom + 3);
        if (i % 2 == 0)
            LabelBelow(dc, wxString::Format("%d", 200 * i - (rr ? 0 : 1000)), x, bottom + 3);
        if (i > 0 && i < 10) {
            dc.SetPen(wxPen(kGrey, 1, wxPENSTYLE_DOT));
            dc.DrawLine(left, y, left + plot.width, y);
        }
    }
    if (!m_display)
        return;
    // A counter per pixel column, 2000 ms across the plot; values outside
    // the axis count nowhere.
    std::vector<int> counts(static_cast<size_t>(plot.width), 0);
    const auto& pairs = rr ? m_display->results.rrHistogram : m_display->results.diffHistogram;
    for (const HrvHistogramPair& pair : pairs) {
        // Differences are shifted so that -1000 falls on the left edge; +999 is the last one
        // counted. The 64-bit sum keeps the shift from overflowing.
        const int64_t value = static_cast<int64_t>(pair.value) + (rr ? 0 : 1000);
        if (value < 0 || value >= 2000)
            continue;
        // Neighbouring values share a counter in a plot narrower than 2000 pixels: at 320 pixels,
        // 800 .. 806 ms add up in column 128.
        counts[static_cast<size_t>(value * plot.width / 2000)] += pair.count;
    }
    const double full = rr ? 200.0 : 800.0;
    dc.SetPen(wxPen(kGreen, 1));
    for (int x = 0; x < plot.width; ++x) {
        const int c = counts[static_cast<size_t>(x)];
        if (c <= 0)
            continue;
        // Bars taller than the axis are cut at its top. In a plot 240 high, 50 intervals make a
        // bar of 60 pixels, 50 differences one of 15.
        const int height = std::min(plot.height, static_cast<int>(std::lround(c * plot.height / full)));
        dc.DrawLine(left + x, bottom, left + x, bottom - height);
    }
}

void CHRVDotView::DrawTachogram(wxDC& dc, const wxRect& area)
{
    const int textHeight = dc.GetTextExtent("0").y;
    const int colWidth = std::max(1, area.width / 7);
    const int rowHeight = std::max(1, (area.height - textHeight) / 20);
    const wxRect plot(area.x, area.y + textHeight / 2, 7 * colWidth, 20 * rowHeight);
    const int left = plot.x, bottom = plot.y + plot.height;
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(left, plot.y, left, bottom);
    dc.DrawLine(left, bottom, left + plot.width, bottom);
    for (int i = 0; i <= 20; ++i) {
        const int y = plot.y + i * rowHeight;
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(left - 3, y, left, y);
        if (i % 2 == 0)
            LabelLeft(dc, wxString::Format("%d", 100 * (20 - i)), left - 5, y);
        if (i > 0 && i < 20 && i % 2 == 1) {
            dc.SetPen(wxPen(kGrey, 1, wxPENSTYLE_DOT));
            dc.DrawLine(left, y, left + plot.width, y);
        }
    }
    dc.SetPen(*wxWHITE_PEN);
    for (int i = 0; i <= 7; ++i) {
        const int x = left + i * colWidth;
        dc.DrawLine(x, bottom, x, bottom + 3);
        LabelBelow(dc, wxString::Format("%d", 100 * i), x, bottom + 3);
    }
    if (!m_display)
        return;
    const auto& ends = m_display->segmentEnds;
    // An end is the index one past the segment's last beat, so a segment begins where the one
    // before it ends.
    const int first = m_segment == 0 ? 0 : ends[static_cast<size_t>(m_segment - 1)];
    const int last = ends[static_cast<size_t>(m_segment)];
    const std::vector<int16_t>& rr = m_display->results.rr;
    // One column per beat, 700 beats across; 2000 ms up.
    dc.SetPen(wxPen(kGreen, 1));
    dc.SetClippingRegion(plot);
    // rr[i - 1] is taken as the interval ending at beat i, so starting at first + 1 leaves out the
    // one reaching in from the segment before. With ends 350 and 720, segment 1 draws rr[350] ..
    // rr[718]. The size check stops at the end of a shorter series; beats past the 700th fall to
    // the clipping.
    for (int i = first + 1; i < last && static_cast<size_t>(i - 1) < rr.size(); ++i) {
        const int x = left + static_cast<int>(static_cast<int64_t>(i - first) * plot.width / 700);
        const int top =
            bottom - static_cast<int>(static_cast<int64_t>(rr[static_cast<size_t>(i - 1)]) * plot.height / 2000);
        dc.DrawLine(x, bottom - 1, x, top);
    }
    dc.DestroyClippingRegion();
}

void CHRVDotView::DrawTrend(wxDC& dc, const wxRect& plot)
{
    const int left = plot.x, bottom = plot.y + plot.height;
    const double column = plot.width / 9.0; // five minutes
    // The chosen segment first, under the curve.
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(wxBrush(wxColour(0, 0, 255)));
    // Uses the same column width as SegmentAt(), so the marked area is the one that takes the
    // click.
    const int x0 = left + static_cast<int>(column * m_segment);
    dc.DrawRectangle(x0 + 1, plot.y + 1, static_cast<int>(column) - 1, plot.height - 1);
    for (int i = 0; i <= 12; ++i) {
        // Multiplying before dividing spreads the remainder over the rows, and the last line falls
        // exactly on the axis.
        const int y = plot.y + i * plot.height / 12;
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(left - 3, y, left, y);
        LabelLeft(dc, wxString::Format("%d", 10 * (12 - i)), left - 5, y);
        if (i > 0 && i < 12) {
            dc.SetPen(wxPen(kGrey, 1, wxPENSTYLE_DOT));
            dc.DrawLine(left, y, left + plot.width, y);
        }
    }
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(left, plot.y, left, bottom);
    dc.DrawLine(left, bottom, left + plot.width, bottom);
    for (int i = 0; i <= 9; ++i) {
        const int x = left + static_cast<int>(column * i);
        dc.DrawLine(x, bottom, x, bottom + 3);
        LabelBelow(dc, wxString::Format("%d", 5 * i), x, bottom + 3);
    }
    if (!m_display)
        return;
    // A 4-s column per 1/75 of five minutes; the line stops after the last
    // column that holds a beat.
    const std::vector<int>& trend = m_display->trend;
    int lastColumn = -1;
    for (int c = 0; c < static_cast<int>(trend.size()); ++c)
        if (trend[static_cast<size_t>(c)] >= 0)
            lastColumn = c;
    std::vector<wxPoint> points;
    for (int c = 0; c <= lastColumn; ++c) {
        // A negative entry before the last beat is a gap; it is drawn at 0, so the line drops to
        // the axis instead of breaking.
        const int rate = std::max(0, trend[static_cast<size_t>(c)]);
        // A rate of 60 lies half way up, rates above 120 on the top edge. Across, c = 150 is ten
        // minutes, two of the nine columns, or 75 pixels in a plot 340 wide.
        const int y = bottom - static_cast<int>(std::min(rate, 120) * static_cast<int64_t>(plot.height) / 120);
        points.emplace_back(left + static_cast<int>(column * c / 75), y);
    }
    // A line needs two points, so a trend without beats leaves the axes alone.
    if (points.size() >= 2) {
        dc.SetPen(wxPen(kYellow, 1));
        dc.DrawLines(static_cast<int>(points.size()), points.data());
    }
}
