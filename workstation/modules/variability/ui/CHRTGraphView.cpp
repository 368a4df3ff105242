/*
 * Shows a case's turbulence results as a chart beside a text panel and writes them back to the
 * case. Load fills the shared state: the calculator m_calc, the contents m_contents, the beat
 * counts and the flags m_noEvents and m_average. Stepping and switching to the average change that
 * state and ask for a repaint, and OnPaint draws from it. PanelRows is the one list of panel
 * texts, used both to measure the panel and to draw it. Load has to come before a save, since Save
 * and StoreFound write what it left and return at once without a case.
 */
#include "workstation/modules/variability/ui/CHRTGraphView.h"

#include "workstation/core/NumberUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

namespace {

// Blue serves neutral rows and the curve, red a risk value out of range. This green marks the mean
// row under the average chart; the panel's rows in range use a green of their own.
const wxColour kBlue(0, 0, 200);
const wxColour kRed(200, 0, 0);
const wxColour kGreen(0, 150, 0);

// A label and its value in one row: "label: value".
wxString Row(const char* key, const wxString& value)
{
    return ReviewText(key) + ": " + value;
}

} // namespace

// The paint background style is what wxAutoBufferedPaintDC requires in OnPaint. The full repaint
// on resize is needed because chart scale and panel width both follow the client size.
// UpdateMinSize can run before a case is loaded: m_noEvents starts true, so PanelRows gives its
// full set of rows with dashes for the values.
CHRTGraphView::CHRTGraphView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    UpdateMinSize();
    Bind(wxEVT_PAINT, &CHRTGraphView::OnPaint, this);
}

// Order matters: Init finds the events in m_calc before FindHrtFile uses them to accept or compute
// the contents, and m_noEvents is read from the same calculator. A null case resets the results,
// so nothing of the previous case stays on show.
void CHRTGraphView::Load(int leadCount, std::shared_ptr<CCaseReadState> state, const std::string& age)
{
    m_case = std::move(state);
    m_age = HrtAgeYears(age);
    if (m_case == nullptr) {
        m_calc = CCalcHRT();
        m_counts = HrtBeatCounts {};
        m_contents = HrtFileContents {};
        m_noEvents = true;
        Refresh(false);
        return;
    }
    m_counts = CountHrtBeats(*m_case);
    m_calc.Init(leadCount, *m_case);
    m_found = FindHrtFile(m_calc, *m_case, m_contents);
    m_noEvents = m_calc.GetEventCount() < 1;
    // The contents are emptied but m_found is kept: StoreFound passes it on later so that a stale
    // file can be removed.
    if (m_noEvents)
        m_contents = HrtFileContents {};
    m_average = false;
    Refresh(false);
}

// The step starts from the event m_calc stands on, also while the average is shown. A successful
// step leaves the average; a failed one keeps it. The test of m_noEvents comes first so that
// StepHrtFile is not called without events.
bool CHRTGraphView::Step(int step)
{
    const bool stepped = !m_noEvents && StepHrtFile(m_calc, step, m_contents);
    if (stepped)
        m_average = false;
    Refresh(false);
    return stepped;
}

void CHRTGraphView::ShowAverage()
{
    if (m_noEvents)
        return;
    m_average = true;
    Refresh(false);
}

// Callers start the waves one beat earlier, so 57 here selects beat 56; the 0 for the average or
// no events has to be clamped by them.
int CHRTGraphView::ShownFirstBeat() const
{
    return m_noEvents || m_average ? 0 : m_calc.GetCurrentEventBeat();
}

// The outcome Load left in m_found tells StoreHrtFile what there is to do. After a success it
// becomes Read, as the case then agrees with the contents; after a failure it stays, so a later
// call can try again.
CaseSaveOutcome CHRTGraphView::StoreFound(std::string* error)
{
    if (m_case == nullptr)
        return CaseSaveOutcome::Saved;
    // The reason is gathered locally so that the log gets it even when the caller passes no error
    // string.
    std::string why;
    const CaseSaveOutcome stored = StoreHrtFile(*m_case, m_found, m_contents, &why);
    if (stored != CaseSaveOutcome::Saved) {
        WriteLog("HRT模块: the HRT results could not be written: " + why);
        if (error != nullptr)
            *error = why;
    }
    m_found = HrtFileOutcome::Read;
    return stored;
}

// Writes the contents whether or not Load computed them, because stepping changes the stored
// event. Once written, m_found is Read, so a following StoreFound starts from a file that is up to
// date.
CaseSaveOutcome CHRTGraphView::Save(std::string* error)
{
    if (m_case == nullptr)
        return CaseSaveOutcome::Saved;
    // Opening wrote nothing: a stale file of a case without events goes now.
    if (m_noEvents)
        return StoreFound(error);
    std::string why;
    const CaseSaveOutcome saved = SaveHrtFile(*m_case, m_contents, &why);
    if (saved == CaseSaveOutcome::Saved)
        m_found = HrtFileOutcome::Read;
    if (saved != CaseSaveOutcome::Saved) {
        WriteLog("HRT模块: the HRT results could not be written: " + why);
        if (error != nullptr)
            *error = why;
    }
    return saved;
}

// The kept texts are forgotten first because the drawing below records them again; otherwise those
// of earlier paints would pile up. The panel font must be set before PanelWidth, which measures
// with the DC's current font. Example: in a view 1000 px wide with a widest row of 180 px, 15 +
// 180 + 4 = 199 is raised to a fifth, 200, and the chart gets 800.
void CHRTGraphView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    ForgetDrawnTexts();
    dc.SetBackground(wxBrush(wxColour(240, 240, 240)));
    dc.Clear();
    const wxSize size = GetClientSize();
    dc.SetFont(PanelFont());
    const int split = size.x - PanelWidth(dc, size.x);
    DrawChart(dc, wxRect(0, 0, split, size.y));
    DrawPanel(dc, wxRect(split, 0, size.x - split, size.y));
}

// The height is in pixels, and the width 0 leaves the character width to the font. A screen of 600
// lines or fewer takes the smaller type, as does a platform that cannot tell its screen height and
// returns -1.
wxFont CHRTGraphView::PanelFont() const
{
    const int screenLines = wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
    return wxFont(wxFontInfo(wxSize(0, screenLines > 600 ? 13 : 11)).Family(wxFONTFAMILY_SWISS));
}

// Builds the same 14 rows with or without events, putting dashes or 0 where there is no value. The
// panel's height therefore does not depend on the number of rows a case would fill. The average or
// the shown event supplies the values, as m_average says.
std::vector<CHRTGraphView::PanelRow> CHRTGraphView::PanelRows() const
{
    const bool none = m_noEvents;
    const HrtResult& r = m_average ? m_contents.average : m_contents.event;
    const wxString dashes = "----";
    // The risk rows: green where the value is in its normal range.
    const wxColour green(0, 160, 0);
    const HrtRiskRows normal = HrtNormalRows(r, m_age);
    // Without events the range flags come from empty contents and mean nothing, so blue overrides
    // them.
    const auto colour = [&](bool inRange) { return none ? kBlue : (inRange ? green : kRed); };
    // The stored onset is a fraction: -0.025 shows as -2.50 %. The event index counts from 0 and
    // is shown from 1. The slope's start is a window position, and taking 2 off gives the number
    // under the chart's axis: position 5 shows as 3. A start of 0 or less means there is no slope
    // run, hence dashes.
    return {
        {Row("IDS_TXT_HRT3", wxString::Format("%d", m_counts.total)), kBlue, false},
        {Row("IDS_TXT_HRT4", wxString::Format("%d", m_counts.normal)), kBlue, false},
        {Row("IDS_TXT_HRT5", wxString::Format("%d", m_counts.ventricular)), kBlue, false},
        {Row("IDS_TXT_HRT6", wxString::Format("%d", none ? 0 : m_contents.eventCount)), kBlue, true},
        {none        ? ReviewText("IDS_TXT_HRT23")
         : m_average ? ReviewText("IDS_TXT_HRT7")
                     : ReviewText("IDS_TXT_HRT8") + wxString::Format(" %d", m_contents.eventIndex + 1),
         kBlue, false},
        // TO in percent, TS in ms per RR interval.
        {Row("IDS_TXT_HRT9", none ? dashes : wxString::Format("%.2f %%", r.to * 100)), kBlue, false},
        {Row("IDS_TXT_HRT10", none ? dashes : wxString::Format("%.2f ms/RR", r.ts)), kBlue, false},
        {Row("IDS_TXT_HRT11", none || r.slopeStart <= 0 ? dashes : wxString::Format("%d", r.slopeStart - 2)), kBlue,
         true},
        {ReviewText("IDS_TXT_HRT18"), kBlue, false},
        {Row("IDS_TXT_HRT12", none ? dashes : wxString::Format("%.2f %%", r.to * 100)), colour(normal.onset), false},
        {Row("IDS_TXT_HRT13", none ? dashes : wxString::Format("%.2f ms/RR", r.ts)), colour(normal.slope), false},
        {Row("IDS_TXT_HRT14", none || m_age == kUnknownAge ? dashes : wxString::Format("%d", m_age)),
         m_age == kUnknownAge ? kBlue : colour(normal.age), false},
        {Row("IDS_TXT_HRT16", none ? dashes : wxString::Format("%d", r.heartRate)), colour(normal.heartRate), false},
        {Row("IDS_TXT_HRT15", none ? dashes : wxString::Format("%.2f ms", r.deviation)), colour(normal.deviation),
         false},
    };
}

// Measures with the font set in the DC, which must be PanelFont. Where half the view is the limit,
// rows can be wider than the panel and DrawPanel breaks them: at 300 px, a need of 199 is cut to
// 150.
int CHRTGraphView::PanelWidth(wxDC& dc, int clientWidth) const
{
    int widest = 0;
    for (const PanelRow& row : PanelRows())
        widest = std::max(widest, dc.GetTextExtent(row.text).x);
    // Its rows whole where the chart keeps half the view; at least a fifth.
    return std::clamp(kPanelTextLeft_px + widest + kPanelTextRight_px, clientWidth / 5, clientWidth / 2);
}

int CHRTGraphView::PanelLineHeight(wxDC& dc) const
{
    // Chinese characters stand higher than digits.
    int height = dc.GetTextExtent("10000").y;
    for (const PanelRow& row : PanelRows())
        height = std::max(height, dc.GetTextExtent(row.text).y);
    return height + 1;
}

int CHRTGraphView::PanelHeight(wxDC& dc) const
{
    const int lineHeight = PanelLineHeight(dc);
    int height = kPanelTop_px + kPanelTop_px;
    for (const PanelRow& row : PanelRows())
        height += lineHeight + (row.separatorAfter ? kSeparator_px : 0);
    return height;
}

void CHRTGraphView::UpdateMinSize()
{
    // This runs outside a paint event, so a client DC does the measuring; it needs the panel font
    // set, or the height would be that of the window's default font.
    wxClientDC dc(this);
    dc.SetFont(PanelFont());
    // Every row of the panel shows: the splitter keeps this pane as high.
    SetMinSize(wxSize(300, std::max(kLeastHeight_px, PanelHeight(dc))));
}

// Draws the axes, the level before the premature beat, the ranges and number rows when the average
// is shown, then the curve and the red lines. Later parts lie over earlier ones, so the order
// decides what stays visible.
void CHRTGraphView::DrawChart(wxDC& dc, const wxRect& area)
{
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (m_noEvents) {
        dc.SetFont(wxFont(wxFontInfo(wxSize(0, 18)).Family(wxFONTFAMILY_SWISS)));
        dc.SetTextForeground(*wxBLACK);
        DrawKeptText(dc, ReviewText("IDS_TXT_HRT23"), area.x + area.width / 3, area.y + area.height / 2);
        return;
    }
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, 12)).Family(wxFONTFAMILY_SWISS)));
    const wxSize text = dc.GetTextExtent("10000");
    const int cx = text.x, cy = text.y;
    // The bottom margin leaves one and a half text lines for the axis numbers, and three more for
    // the average's rows. With text 12 px high that is 54 px: the rows start 16 px below the axis
    // and end at 52.
    const wxRect plot(wxPoint(area.x + cx, area.y + cy),
                      wxPoint(area.GetRight() - cx / 4, area.GetBottom() - (m_average ? cy * 9 / 2 : cy * 3 / 2)));
    // Six steps of 300 ms run from 300 at the bottom to 2100 at the top. With a plot 240 px high a
    // step is 40 px, so 900 ms lies 80 px above the axis. Window position k stands at tick k + 1,
    // because tick 0 is the axis itself.
    const double yStep = plot.height / 6.0, xStep = plot.width / 23.0;
    const int left = plot.x, bottom = plot.GetBottom();
    const auto Y = [&](double v) { return bottom - static_cast<int>((v / 300.0 - 1) * yStep); };
    const auto X = [&](double k) { return left + static_cast<int>((k + 1) * xStep); };

    dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
    dc.SetTextForeground(*wxBLACK);
    for (int t = 0; t <= 6; ++t) {
        const int y = bottom - static_cast<int>(t * yStep);
        // DrawLine leaves out its end point, so -2 to +3 gives five pixels centred on the axis.
        if (t > 0)
            dc.DrawLine(left - 2, y, left + 3, y);
        const wxString label = wxString::Format("%d", 300 + 300 * t);
        const wxSize size = dc.GetTextExtent(label);
        DrawKeptText(dc, label, left - size.x - 3, y - size.y / 2);
        if (t == 6)
            DrawKeptText(dc, "RR (ms)", left + 4, y - size.y / 2);
    }
    for (int t = 0; t <= 23; ++t) {
        const int x = left + static_cast<int>(t * xStep);
        if (t > 0)
            dc.DrawLine(x, bottom - 2, x, bottom + 3);
        // The labels run from -3 to 20. Window position 0 is at tick 1 and so reads -2; position 2
        // reads 0.
        const wxString label = wxString::Format("%d", t - 3);
        DrawKeptText(dc, label, x - dc.GetTextExtent(label).x / 2, bottom + 3);
    }
    dc.DrawLine(left, Y(2100), left, bottom);
    dc.DrawLine(left, bottom, left + static_cast<int>(23 * xStep), bottom);

    const HrtFileContents& c = m_contents;
    const HrtFileContents::Window& rr = m_average ? c.meanRR : c.eventRR;
    const HrtResult& result = m_average ? c.average : c.event;
    // The level before the premature beat.
    dc.SetPen(wxPen(wxColour(127, 127, 127), 1, wxPENSTYLE_DOT));
    // The mean of positions 0 and 1, in whole milliseconds: 801 and 800 give 800. The line crosses
    // the whole plot so that the later beats can be compared with it.
    const int before = Y((rr[0] + rr[1]) / 2);
    dc.DrawLine(left, before, plot.GetRight(), before);

    if (m_average) {
        // Each position's range, and its maximum, mean and minimum in rows.
        const int rowTop = bottom + cy + 4;
        // Maximum, mean, minimum: the values array further down must keep this order, and row 1,
        // the mean, is the green one in both loops.
        const char* const captions[3] = {"IDS_TXT_HRT20", "IDS_TXT_HRT22", "IDS_TXT_HRT21"};
        for (int row = 0; row < 3; ++row) {
            dc.SetTextForeground(row == 1 ? kGreen : *wxBLACK);
            const wxString caption = ReviewText(captions[row]);
            DrawKeptText(dc, caption, std::max(area.x + 1, left - dc.GetTextExtent(caption).x - 3), rowTop + row * cy);
        }
        // Each number within its position's step: a narrow chart takes a
        // smaller type.
        unsigned widest = 0;
        for (int k = 0; k < kHrtWindowLength; ++k)
            widest = std::max({widest, c.maxRR[static_cast<size_t>(k)], c.meanRR[static_cast<size_t>(k)],
                               c.minRR[static_cast<size_t>(k)]});
        // The largest number stands for the rest. The type shrinks one pixel at a time from the 12
        // set above down to 8 at the least, until the number leaves 2 px of its step free. The row
        // spacing keeps the height of the 12 px type.
        for (int pixels = 12; pixels > 8 && dc.GetTextExtent(wxString::Format("%u", widest)).x > xStep - 2; --pixels)
            dc.SetFont(wxFont(wxFontInfo(wxSize(0, pixels - 1)).Family(wxFONTFAMILY_SWISS)));
        dc.SetPen(wxPen(kBlue, 1));
        for (int k = 0; k < kHrtWindowLength; ++k) {
            const int x = X(k);
            const int top = Y(c.maxRR[static_cast<size_t>(k)]), low = Y(c.minRR[static_cast<size_t>(k)]);
            dc.DrawLine(x - 2, top, x + 3, top);
            dc.DrawLine(x, top, x, low);
            dc.DrawLine(x - 2, low, x + 3, low);
            const unsigned values[3] = {c.maxRR[static_cast<size_t>(k)], c.meanRR[static_cast<size_t>(k)],
                                        c.minRR[static_cast<size_t>(k)]};
            for (int row = 0; row < 3; ++row) {
                dc.SetTextForeground(row == 1 ? kGreen : *wxBLACK);
                const wxString value = wxString::Format("%u", values[row]);
                DrawKeptText(dc, value, x - dc.GetTextExtent(value).x / 2, rowTop + row * cy);
            }
        }
    }

    // The tachogram.
    dc.SetPen(wxPen(kBlue, 1));
    dc.SetBrush(*wxBLACK_BRUSH);
    std::vector<wxPoint> points;
    for (int k = 0; k < kHrtWindowLength; ++k)
        points.emplace_back(X(k), Y(rr[static_cast<size_t>(k)]));
    dc.DrawLines(static_cast<int>(points.size()), points.data());
    // The dots come after the line so that they cover its corners; the offset of 4 centres each 8
    // px dot on its point.
    for (const wxPoint& p : points)
        dc.DrawEllipse(p.x - 4, p.y - 4, 8, 8);

    // The level after it (positions 4 and 5) and the TS line over its run,
    // the line's value at window position k being TS x k + intercept.
    dc.SetPen(wxPen(wxColour(230, 0, 0), 2));
    // Positions 2 and 3 count towards neither level; they lie between the two means.
    const int after = Y((rr[4] + rr[5]) / 2);
    dc.DrawLine(X(4), after, X(5), after);
    // A start of 0 means no slope was found, so no line is drawn. The end is inclusive: start plus
    // run length minus 1. With TS 6.5, intercept 780 and start 5 the line begins at 812.5 ms.
    if (result.slopeStart > 0) {
        const int s = result.slopeStart, e = s + kHrtSlopeRun - 1;
        dc.DrawLine(X(s), Y(result.ts * s + result.intercept), X(e), Y(result.ts * e + result.intercept));
    }
}

// Sets the panel font again because DrawChart left its own in the DC, then draws a grey and a
// white line as a raised left edge and the rows from top to bottom.
void CHRTGraphView::DrawPanel(wxDC& dc, const wxRect& area)
{
    dc.SetFont(PanelFont());
    const int lineHeight = PanelLineHeight(dc);
    const int left = area.x + 5;
    dc.SetPen(wxPen(wxColour(128, 128, 128)));
    dc.DrawLine(left, area.y, left, area.GetBottom());
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(left + 1, area.y, left + 1, area.GetBottom());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    int y = area.y + kPanelTop_px;
    const int x = area.x + kPanelTextLeft_px;
    // A row; a text wider than the panel goes on over further rows, broken
    // at blanks where it has them.
    const auto line = [&](const wxString& text, const wxColour& colour) {
        dc.SetTextForeground(colour);
        // Uses the same margins as PanelWidth, so a panel that got its full width breaks no row:
        // 219 px leaves 200 for a widest row of 200. At least 20 px are assumed in a very narrow
        // panel.
        const int width = std::max(20, area.GetRight() + 1 - kPanelTextRight_px - x);
        wxString rest = text;
        while (!rest.empty()) {
            size_t fit = rest.length();
            // At least one character is taken each time, so the loop ends even where a single
            // character is too wide.
            while (fit > 1 && dc.GetTextExtent(rest.Left(fit)).x > width)
                --fit;
            if (fit < rest.length()) {
                // Breaks after the last blank that fits; the blank stays on the upper line and is
                // stripped when drawn. If 11 characters of "TS: 5.20 ms/RR" fit, the blank at
                // index 8 gives "TS: 5.20" and then "ms/RR".
                const size_t blank = rest.Left(fit).find_last_of(' ');
                if (blank != wxString::npos && blank > 0)
                    fit = blank + 1;
            }
            DrawKeptText(dc, rest.Left(fit).Strip(wxString::trailing), x, y);
            rest = rest.Mid(fit);
            y += lineHeight;
        }
    };
    for (const PanelRow& row : PanelRows()) {
        line(row.text, row.colour);
        if (row.separatorAfter) {
            dc.SetPen(wxPen(wxColour(128, 128, 128)));
            dc.DrawLine(x, y + 2, area.GetRight() - 4, y + 2);
            y += kSeparator_px;
        }
    }
}
