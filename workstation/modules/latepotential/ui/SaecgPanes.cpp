/*
 * Paints the four SAECG panes and turns mouse and keyboard input into calls on the form. The trend
 * and the strip show the beats with the form's selection flags; the averaged leads and the time or
 * frequency pane show the analysis. A press picks a marker, a drag or an arrow key hands its new
 * position to the form, and the next paint reads the result back through m_form. The lead pane's
 * channel also decides which lead the frequency map shows, so that pane is repainted with it.
 */
#include "workstation/modules/latepotential/ui/SaecgPanes.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/latepotential/SaecgMeasures.h"
#include "workstation/modules/latepotential/ui/CVLPFormView.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/bitmap.h>
#include <wx/dcbuffer.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns averaged counts into microvolts in both analysis panes: 100 counts are 225 uV.
constexpr double kUvPerCount = 2.25;

wxString LangText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

// lead indexes three-element tables without a check, so it must be 0 to 2; a channel of 3, meaning
// all leads, has to be resolved by the caller. With strip set the name gets its prefix, as in
// "Ch.X".
wxString LeadName(int lead, bool strip)
{
    static const char* const kStandard[3] = {"X", "Y", "Z"};
    static const char* const kOther[3] = {"Vx", "Vy", "Vz"};
    const char* name = CSystemSettingStore::FrankStandard != 0 ? kStandard[lead] : kOther[lead];
    return strip ? wxString("Ch.") + name : wxString(name);
}

// The size is in pixels, not points, because the panes place their texts at fixed pixel offsets. A
// width of 0 leaves the glyph width to the platform.
wxFont PaneFont(int pixels, bool bold)
{
    wxFont font(wxFontInfo().Family(wxFONTFAMILY_SWISS));
    font.SetPixelSize(wxSize(0, pixels));
    if (bold)
        font.SetWeight(wxFONTWEIGHT_SEMIBOLD);
    return font;
}

// The grid of the analysis panes: squares of kPaneGrid_px.
void DrawPaneGrid(wxDC& dc, const wxRect& r)
{
    // GetRight and GetBottom name the last pixel inside the rectangle and DrawLine leaves out its
    // end point, hence the + 1 in the end coordinates.
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
    for (int x = r.x; x < r.GetRight() + 4; x += kPaneGrid_px)
        dc.DrawLine(x, r.y, x, r.GetBottom() + 1);
    for (int y = r.y; y < r.GetBottom() + kPaneGrid_px; y += kPaneGrid_px)
        dc.DrawLine(r.x, y, r.GetRight() + 1, y);
}

// The panes place sample i at x0 + i, and their mouse reads it back so.
static_assert(kPanePixelsPerMs == 1);

// "Speed: 20 ms/div": the division the grid draws.
wxString SpeedLabel()
{
    return LangText("IDS_TXT_048", "Speed: ") + wxString::Format("%d ms/div", PaneDivision_ms());
}

// Both bounds are exclusive: a mark at 100 is taken from 96 to 104.
bool Near(int x, int mark)
{
    return x > mark - 5 && x < mark + 5;
}

// A case recorded without the Frank leads leaves the panes empty: the
// pane says why, in its middle, wrapped to its width.
std::vector<SaecgNoteLine> DrawNoFrankNote(wxDC& dc, const wxRect& pane)
{
    // Each drawn line is returned with its rectangle. A pane of 20 pixels or less in either
    // direction has no room inside the margins and gives an empty list.
    std::vector<SaecgNoteLine> drawn;
    const wxRect room = wxRect(pane).Deflate(10);
    if (room.IsEmpty())
        return drawn;
    dc.SetFont(PaneFont(16, true));
    const std::vector<wxString> lines =
        WrapTextToWidth(dc, LangText("IDS_TVCG_NOFRANK", "This case has no Frank (X, Y, Z) recording."), room.width);
    // The heights are summed first so that the block is centred as a whole: three lines of 20
    // pixels in a room 200 high start 70 pixels down. A block higher than the room starts at its
    // top.
    int height = 0;
    for (const wxString& line : lines)
        height += dc.GetTextExtent(line).y;
    int y = room.y + std::max(0, (room.height - height) / 2);
    dc.SetTextForeground(wxColour(255, 200, 0));
    for (const wxString& line : lines) {
        const wxSize extent = dc.GetTextExtent(line);
        const wxRect at(room.x + std::max(0, (room.width - extent.x) / 2), y, extent.x, extent.y);
        dc.DrawText(line, at.x, at.y);
        drawn.push_back({line, at});
        y += extent.y;
    }
    return drawn;
}

} // namespace

// The frequency map fills its off-screen picture with this colour too, so that the picture matches
// the cleared pane around it.
wxColour SaecgPaneBackground()
{
    return wxColour(0, 60, 60);
}

// --- RR trend -------------------------------------------------------------

CVLPRRTrendView::CVLPRRTrendView(wxWindow* parent, CVLPFormView& form)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 160)), m_form(form)
{
    // wxAutoBufferedPaintDC needs this style. The system then erases nothing before a paint, so
    // Draw has to clear the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVLPRRTrendView::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        ClickAt(event.GetX(), event.GetY());
        event.Skip();
    });
}

// The left 80 pixels belong to the scale's labels. Width and height are kept at 1 or more, so a
// pane that has no size yet still gives a usable rectangle.
wxRect CVLPRRTrendView::PlotRect() const
{
    const wxSize size = GetClientSize();
    constexpr int kLabels = 80;
    return wxRect(kLabels, 0, std::max(size.x - kLabels, 1), std::max(size.y, 1));
}

int CVLPRRTrendView::ColumnWidth() const
{
    // A short recording's bars are widened to be seen; a long one keeps a
    // pixel a beat.
    const int n = std::max(m_form.Recording().BeatCount(), 1);
    // For a plot 1000 pixels wide, 300 beats get 3 pixels each, 50 beats get 8 instead of 20, and
    // 5000 beats get 1 instead of 0. ClickAt divides by this width, so it must not be 0.
    return std::clamp(PlotRect().width / n, 1, 8);
}

// Moves the cursor without telling the form, unlike ClickAt, so the form can call it without being
// called back. A negative beat becomes 0.
void CVLPRRTrendView::SetCurrentBeat(int beat)
{
    m_nCurBeat = std::max(beat, 0);
    Refresh(false);
}

int CVLPRRTrendView::ClickAt(int x, int y)
{
    const int n = m_form.Recording().BeatCount();
    if (n <= 0)
        return -1;
    const wxRect plot = PlotRect();
    // With 3-pixel columns a click at x 200 gives (200 - 80) / 3, beat 40. A click in the label
    // margin clamps to beat 0 and one right of the last bar to the last beat; the cursor moves in
    // these cases too, but the strip turns only for a click inside the plot.
    m_nCurBeat = std::clamp((x - plot.x) / ColumnWidth(), 0, n - 1);
    if (plot.Contains(x, y))
        m_form.ShowBeat(m_nCurBeat);
    Refresh(false);
    return m_nCurBeat;
}

void CVLPRRTrendView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CVLPRRTrendView::Draw(wxDC& dc)
{
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxRect plot = PlotRect();
    // The height is twelve steps of 100 ms with 300 ms at the bottom, so line i stands for 300 +
    // 100 * i ms. The odd lines up to 9 are labelled: 400, 600, 800, 1000 and 1200 ms.
    const double step = size.y / 12.0;
    dc.SetFont(PaneFont(12, false));
    dc.SetTextForeground(*wxWHITE);
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1));
    for (int i = 1; i <= 11; ++i) {
        const int y = RoundToInt(size.y - i * step);
        dc.DrawLine(plot.x - 5, y, plot.GetRight() + 1, y);
        if (i % 2 == 1 && i < 11) {
            const wxString label = wxString::Format("%d ms", i * 100 + 300);
            const wxSize t = dc.GetTextExtent(label);
            dc.DrawText(label, plot.x - 8 - t.x, y - t.y / 2);
        }
    }
    // These lines are 100 pixels apart whatever the bar width, so they mark no fixed number of
    // beats: 25 at 4 pixels a bar, 100 at 1 pixel.
    for (int p = 0; p < plot.width; p += 100)
        dc.DrawLine(plot.x + p, 0, plot.x + p, size.y);
    dc.SetTextForeground(wxColour(144, 152, 255));
    dc.SetFont(PaneFont(14, true));
    dc.DrawText(LangText("IDS_TXT_314", "RR trend"), 4, 2);

    // One column per beat; a beat out of the selection leaves its column empty.
    const double perMs = plot.height / 12.0 / 100.0;
    const std::vector<VlpBeat>& beats = m_form.Recording().Beats();
    const std::vector<int>& flags = m_form.Flags();
    const int w = ColumnWidth();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(128, 255, 255)));
    // Beats beyond the right edge are not drawn. The flags may be shorter than the beat table; a
    // beat without a flag counts as not selected.
    for (size_t i = 0; i < beats.size() && static_cast<int>(i) * w < plot.width; ++i) {
        if (i >= flags.size() || flags[i] == 0 || beats[i].rr_ms <= 0)
            continue;
        const int x = plot.x + static_cast<int>(i) * w;
        // Same scale as the lines above: in a plot 240 pixels high 1 ms is 0.2 pixel, so an RR of
        // 800 ms gives a bar of 100 pixels. An RR of 300 ms or less gives no bar.
        const int h = static_cast<int>((beats[i].rr_ms - 300) * perMs);
        if (h > 0)
            dc.DrawRectangle(x, plot.GetBottom() + 1 - h, std::max(w - 1, 1), h);
    }
    dc.SetPen(wxPen(wxColour(255, 0, 0), 1));
    // Centres the cursor on its bar: an 8-pixel column holds a 7-pixel bar and a gap, and (8 - 1)
    // / 2 = 3 is the bar's middle.
    const int cursor = plot.x + m_nCurBeat * w + (w - 1) / 2;
    dc.DrawLine(cursor, plot.y, cursor, plot.GetBottom() + 1);
}

// --- Recording strip ----------------------------------------------------

CVLPWaveView::CVLPWaveView(wxWindow* parent, CVLPFormView& form) : wxWindow(parent, wxID_ANY), m_form(form)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVLPWaveView::OnPaint, this);
    // A double click toggles once more: the two clicks leave the beat as it was.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        ClickAt(event.GetPosition());
        event.Skip();
    });
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
        ClickAt(event.GetPosition());
        event.Skip();
    });
    // The width sets how many columns a page holds, so the tabs are counted again before the
    // repaint. The loaded columns need no reset here, as LoadPageColumns compares the width
    // itself.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        m_form.RebuildPageTabs();
        Refresh(false);
        event.Skip();
    });
}

// One pixel shows one column of the recording, so this is also the number of columns in a row. It
// is at least 1 because the page and row calculations divide by it.
int CVLPWaveView::StripWidth() const
{
    return std::max(GetClientSize().x - kLeftMargin - kRightMargin, 1);
}

// Pixels left over by the division stay unused below the last row, and BeatAt rejects clicks
// there.
int CVLPWaveView::RowHeight() const
{
    return std::max(GetClientSize().y / kRows, 1);
}

int CVLPWaveView::PageCount() const
{
    // Before the pane has its width (a strip narrower than 80 pixels) the
    // recording counts as one page; the size event counts again.
    if (GetClientSize().x - kLeftMargin - kRightMargin < 80)
        return 1;
    // Rounds up so that a part-filled last page counts: at 6000 columns a page, 12001 columns give
    // (12001 + 5999) / 6000 = 3 pages. An empty recording still has one.
    const int64_t perPage = int64_t {kRows} * StripWidth();
    const int64_t columns = m_form.Recording().ColumnCount();
    return static_cast<int>(std::max<int64_t>(1, (columns + perPage - 1) / perPage));
}

// The page is clamped to the count at the present width, so a page number from a narrower strip
// lands on the last page. beat is stored unchecked; one outside the table simply matches no label
// in Draw.
void CVLPWaveView::SetPage(int beat, int page)
{
    m_nCurBeat = beat;
    m_nPage = std::clamp(page, 0, PageCount() - 1);
    Refresh(false);
}

// Dividing by the strip width gives the row within the whole recording, and dividing that by kRows
// gives the page. A negative column, for a beat that has none, leads to page 0.
int CVLPWaveView::PageOfBeat(int beat) const
{
    const int64_t column = m_form.Recording().ColumnOfBeat(beat);
    return column < 0 ? 0 : static_cast<int>(column / StripWidth() / kRows);
}

void CVLPWaveView::ShowBeat(int beat)
{
    // An index outside the table leaves the page and the highlighted beat as they were.
    if (beat < 0 || beat >= m_form.Recording().BeatCount())
        return;
    m_nCurBeat = beat;
    m_nPage = PageOfBeat(beat);
    Refresh(false);
}

// Reverses the placing done in Draw: pixel to row, row and page to column, column to beat. It must
// change together with the layout there.
int CVLPWaveView::BeatAt(const wxPoint& point) const
{
    const int W = StripWidth();
    const int h = RowHeight();
    const int x = point.x - kLeftMargin;
    if (x < 0 || x >= W || point.y < 0 || point.y >= h * kRows)
        return -1;
    // The upper and lower 10 pixels of a row take no clicks, so that one near a dividing line does
    // not toggle a beat of the wrong row.
    const int row = point.y / h;
    const int yInRow = point.y % h;
    if (yInRow < 10 || yInRow >= h - 10)
        return -1;
    // Columns are numbered through the recording, row after row and page after page. If kRows were
    // 6, then with 1000 columns a row, page 2, row 1 and x 50 would give (12 + 1) * 1000 + 50 =
    // 13050.
    const int64_t column = (int64_t {kRows} * m_nPage + row) * W + x;
    // The last page may end inside a row; the empty part to its right holds no beat.
    if (column >= m_form.Recording().ColumnCount())
        return -1;
    return m_form.Recording().BeatAtColumn(column);
}

int CVLPWaveView::ClickAt(const wxPoint& point)
{
    const int beat = BeatAt(point);
    if (beat < 0)
        return -1;
    // The clicked beat becomes the current one before the form is told, so a repaint made during
    // ToggleBeat already highlights it. No repaint is requested here.
    m_nCurBeat = beat;
    m_form.ToggleBeat(beat);
    return beat;
}

// Keeps the columns of one page, identified by page and strip width, so repaints for a changed
// flag or current beat read nothing from the recording. At the end of the recording m_nColumnsRead
// is smaller than a full page, and Draw relies on it to stop in time.
void CVLPWaveView::LoadPageColumns()
{
    const int W = StripWidth();
    if (m_nLoadedPage == m_nPage && m_nLoadedWidth == W)
        return;
    const int64_t first = int64_t {kRows} * m_nPage * W;
    m_nColumnsRead = m_form.Recording().ReadColumns(first, kRows * W, m_columns);
    m_nLoadedPage = m_nPage;
    m_nLoadedWidth = W;
    ++m_nColumnReads;
}

void CVLPWaveView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CVLPWaveView::Draw(wxDC& dc)
{
    const wxColour grey(60, 60, 60);
    dc.SetBackground(wxBrush(grey));
    dc.Clear();
    // Both records describe a single paint, so they are emptied before the early return below as
    // well.
    m_noteLines.clear();
    ForgetDrawnTexts();
    const CSaecgRecording& recording = m_form.Recording();
    if (recording.SampleCount() == 0) {
        m_noteLines = DrawNoFrankNote(dc, wxRect(GetClientSize()));
        return;
    }
    LoadPageColumns();
    const std::vector<int>& flags = m_form.Flags();
    const int W = StripWidth();
    const int h = RowHeight();
    const int64_t pageFirst = int64_t {kRows} * m_nPage * W;
    const wxPen selected(wxColour(255, 255, 255), 1);
    const wxPen excluded(wxColour(100, 100, 100), 1);
    const wxRect client(GetClientSize());
    const StripRowLayout layout = LayOutRows(dc);
    for (int row = 0; row < kRows; ++row) {
        const int rowTop = row * h;
        const int64_t rowFirst = pageFirst + int64_t {row} * W;
        // What the rows above have left of the columns read, held between 0 and W: 2300 columns at
        // 1000 a row give 1000, 1000, 300 and then 0, and a row with 0 is skipped.
        const int inRow = static_cast<int>(std::clamp<int64_t>(m_nColumnsRead - int64_t {row} * W, 0, W));
        if (inRow <= 0)
            continue;
        // The row's start time and the lead names in the left margin.
        dc.SetTextForeground(wxColour(0, 255, 255));
        // The division by 1000 rests on 1000 samples a second: sample 3725000 is second 3725 and
        // prints as 01:02:05. Fractions of a second are dropped.
        const int64_t secs = rowFirst * CSaecgRecording::kSamplesPerColumn / 1000;
        const wxString time = wxString::Format("%02d:%02d:%02d", static_cast<int>(secs / 3600),
                                               static_cast<int>(secs % 3600 / 60), static_cast<int>(secs % 60));
        dc.SetFont(layout.timeFont);
        const int timeX = layout.compact ? 2 : kLeftMargin / 2 - dc.GetTextExtent(time).x / 2;
        DrawKeptText(dc, time, timeX, rowTop + layout.timeTop);
        dc.SetFont(layout.nameFont);
        // Always drawn: a name left out leaves a lead unnamed (the window
        // tests catch any that cross).
        for (int k = 0; k < 3; ++k) {
            const wxString name = LeadName(k, true);
            const int x = layout.compact ? kLeftMargin - 3 - dc.GetTextExtent(name).x
                                         : kLeftMargin / 2 - dc.GetTextExtent(name).x / 2;
            DrawKeptText(dc, name, x, rowTop + layout.nameTop[k]);
        }

        // Whether each column's beat is selected, then each lead as runs of
        // one pen (a run shares its first point with the one before).
        std::vector<char> on(static_cast<size_t>(inRow));
        // A column that belongs to no beat, or to a beat without a flag, is drawn like an excluded
        // one.
        for (int j = 0; j < inRow; ++j) {
            const int beat = recording.BeatAtColumn(rowFirst + j);
            on[j] = beat >= 0 && static_cast<size_t>(beat) < flags.size() && flags[beat] != 0;
        }
        std::vector<wxPoint> run;
        for (int k = 0; k < 3; ++k) {
            const int y0 = rowTop + layout.LaneY(k);
            const auto point = [&](int j) {
                // The buffer starts at the page's first column, not the recording's, and holds the
                // three leads of a column side by side.
                const size_t at = (static_cast<size_t>(row) * W + j) * 3 + k;
                // 40 units make one pixel, so a value of 400 lifts the trace by 10. The clamp cuts
                // high peaks at the row's edges, which keeps them out of the neighbouring rows.
                return wxPoint(kLeftMargin + j, std::clamp(y0 - m_columns[at] / 40, rowTop, rowTop + h - 1));
            };
            // Starting at 1 leaves a point to the left for each run, so DrawLines gets at least
            // two points; a row of a single column draws nothing. States 1 1 0 0 give the runs 0
            // to 1 and 1 to 3: the step between two states takes the later state's pen, and the
            // trace has no gap.
            for (int j = 1; j < inRow;) {
                const char state = on[j];
                run.assign(1, point(j - 1));
                while (j < inRow && on[j] == state)
                    run.push_back(point(j++));
                dc.SetPen(state ? selected : excluded);
                dc.DrawLines(static_cast<int>(run.size()), run.data());
            }
        }
    }
    // RR labels above each beat of the page, centred between it and the
    // beat before; the current beat on yellow.
    dc.SetFont(layout.labelFont);
    const std::vector<VlpBeat>& beats = recording.Beats();
    const int64_t pageEnd = pageFirst + int64_t {kRows} * W;
    for (size_t i = 0; i < beats.size(); ++i) {
        // Beats at samples 10000 and 10800 put the second label at sample 10400, then divided down
        // to a column. The first beat has no predecessor, so its label goes one RR interval before
        // it. The 64-bit sum cannot overflow for late positions.
        int64_t centre =
            i > 0 ? (int64_t {beats[i - 1].position} + beats[i].position) / 2 / CSaecgRecording::kSamplesPerColumn
                  : (int64_t {beats[0].position} - beats[0].rr_ms) / CSaecgRecording::kSamplesPerColumn;
        if (centre < pageFirst || centre >= pageEnd)
            continue;
        const wxString label = wxString::Format("%d", beats[i].rr_ms);
        const wxSize t = dc.GetTextExtent(label);
        const int64_t rowStart = W * (centre / W);
        // Keeps a label near the row's start out of the left margin: with 1000 columns a row, a
        // centre at 3005 and a label 20 wide, the centre moves to 3010 and the label begins
        // exactly at the strip's edge.
        centre = std::max(centre, rowStart + t.x / 2);
        const int row = static_cast<int>((centre - pageFirst) / W);
        const int x = kLeftMargin + static_cast<int>(centre - rowStart) - t.x / 2;
        const int y = row * h + layout.labelBottom - t.y;
        // A label with no room beside its neighbour is left out.
        if (!IsClear(wxRect(x, y, t.x, t.y), client))
            continue;
        const bool on = i < flags.size() && flags[i] != 0;
        if (static_cast<int>(i) == m_nCurBeat) {
            // The yellow patch has to be painted before the label's text, which it would otherwise
            // cover.
            dc.SetBrush(wxBrush(wxColour(255, 255, 0)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(x, y, t.x, t.y);
        }
        // These darker colours are for the yellow patch; beats without it get the lighter pair
        // just below.
        dc.SetTextForeground(on ? wxColour(0, 160, 0) : wxColour(100, 100, 100));
        if (static_cast<int>(i) != m_nCurBeat)
            dc.SetTextForeground(on ? wxColour(0, 255, 0) : wxColour(140, 140, 140));
        DrawKeptText(dc, label, x, y);
    }
    dc.SetPen(wxPen(wxColour(90, 90, 90), 1));
    for (int row = 1; row < kRows; ++row)
        dc.DrawLine(kLeftMargin, row * h, kLeftMargin + W, row * h);
    m_layout = layout;
}

// Works out fonts and vertical offsets for one row, counted from the row's top, so one result
// serves the rows of a paint. Measuring changes the dc's font, and the caller therefore has to set
// a font again before it draws text.
CVLPWaveView::StripRowLayout CVLPWaveView::LayOutRows(wxDC& dc) const
{
    const int h = RowHeight();
    StripRowLayout layout;
    // Goes down from the largest size a pixel at a time until the sample text fits the room or the
    // least size is reached, where it may still be too high. It leaves the chosen font set in the
    // dc; the text measurements that follow its calls depend on that.
    const auto fontOfHeight = [&dc](int largest, int least, int room) {
        int pixels = largest;
        dc.SetFont(PaneFont(pixels, false));
        while (pixels > least && dc.GetTextExtent("Ch.X0").y > room)
            dc.SetFont(PaneFont(--pixels, false));
        return dc.GetFont();
    };
    // A row a quarter of whose height holds the RR labels keeps the lanes
    // between its quarters, the labels ending 18 pixels down, the time at
    // the top of the margin and each name beside its lane.
    if (h / 4 >= 18) {
        // Reached from a row height of 72 pixels. A row of 100 gives a laneTop of 25 and a
        // laneStep of (100 - 50) / 3 = 16.
        layout.labelFont = PaneFont(12, false);
        layout.timeFont = layout.labelFont;
        layout.labelBottom = 18;
        layout.laneTop = h / 4;
        layout.laneStep = (h - 2 * (h / 4)) / 3;
        layout.timeTop = 2;
        layout.nameFont = fontOfHeight(12, 8, layout.laneStep);
        const int name = dc.GetTextExtent("Ch.X").y;
        for (int k = 0; k < 3; ++k)
            layout.nameTop[k] = layout.LaneY(k) - name / 2;
        return layout;
    }
    // A lower row (the main window at its smallest) would draw the labels
    // over lead X and the names over each other: the labels get a band of
    // their height over the lanes, the time the margin's left and the
    // names its right, one under the other as near their lanes as they fit.
    layout.compact = true;
    layout.labelFont = fontOfHeight(11, 8, std::max(h / 4, 10));
    layout.labelBottom = dc.GetTextExtent("0").y + 1;
    // The lanes share what the label band leaves. In a row of 48 with digits 12 pixels high,
    // labelBottom is 13, laneTop 14 and laneStep (48 - 14 - 2) / 3 = 10.
    layout.laneTop = layout.labelBottom + 1;
    layout.laneStep = std::max((h - layout.laneTop - 2) / 3, 1);
    layout.timeFont = fontOfHeight(10, 8, h / 3);
    layout.timeTop = 1;
    layout.nameFont = fontOfHeight(11, 7, std::max((h - 2) / 3, 1));
    const int name = dc.GetTextExtent("Ch.X").y;
    // top is the first free pixel under the names placed so far: a name stands at its lane if that
    // is low enough, otherwise directly below the name before it.
    int top = 1;
    for (int k = 0; k < 3; ++k) {
        layout.nameTop[k] = std::max(layout.LaneY(k) - name / 2, top);
        top = layout.nameTop[k] + name;
    }
    // Pushed past the row's foot: the names move up together.
    const int over = layout.nameTop[2] + name - (h - 1);
    // A third name at 40 and 11 high in a row of 48 gives 40 + 11 - 47 = 4, so the three names
    // move up by 4. Moving them by the same amount keeps them from overlapping.
    for (int k = 0; over > 0 && k < 3; ++k)
        layout.nameTop[k] -= over;
    return layout;
}

namespace {

// The marker panes' input: a press takes the marker under the mouse, a drag
// moves it (a pane with no marker taken ignores the drag), the arrows step
// it, Tab takes the next; the focus shows in the pane.
template <class Pane>
void BindMarkerInput(Pane* pane)
{
    // Key events go to the focused window, so the press takes the focus for the arrow keys that
    // may follow. Only x is passed on, because the markers are vertical lines.
    pane->Bind(wxEVT_LEFT_DOWN, [pane](wxMouseEvent& event) {
        pane->SetFocus();
        pane->PressAt(event.GetX());
        event.Skip();
    });
    // The mouse is not captured, so a release outside the pane does not arrive here. Testing the
    // button keeps a plain move from dragging the marker afterwards.
    pane->Bind(wxEVT_MOTION, [pane](wxMouseEvent& event) {
        if (event.LeftIsDown())
            pane->DragTo(event.GetX());
        event.Skip();
    });
    pane->Bind(wxEVT_LEFT_UP, [pane](wxMouseEvent& event) {
        pane->Release();
        event.Skip();
    });
    // The panes are created with wxWANTS_CHARS, which lets the arrows and Tab arrive here. Handled
    // keys are not skipped, so they do not move the focus to another control; other keys go on to
    // the default handling.
    pane->Bind(wxEVT_KEY_DOWN, [pane](wxKeyEvent& event) {
        switch (event.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_DOWN:
            pane->ArrowKey(-1);
            break;
        case WXK_RIGHT:
        case WXK_UP:
            pane->ArrowKey(1);
            break;
        case WXK_TAB:
            pane->ArrowKey(0);
            break;
        default:
            event.Skip();
        }
    });
    // The highlight of the selected marker depends on HasFocus, so gaining or losing the focus
    // needs a repaint.
    for (auto type : {wxEVT_SET_FOCUS, wxEVT_KILL_FOCUS})
        pane->Bind(type, [pane](wxFocusEvent& event) {
            pane->Refresh(false);
            event.Skip();
        });
}

} // namespace

// --- Averaged leads ------------------------------------------------------

CVLPXYZView::CVLPXYZView(wxWindow* parent, CVLPFormView& form)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 189), wxWANTS_CHARS), m_form(form)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVLPXYZView::OnPaint, this);
    BindMarkerInput(this);
    Bind(wxEVT_RIGHT_DOWN, &CVLPXYZView::OnRightDown, this);
    // The channel is the distance of the menu id from kIdChannelX, 0 to 2 for one lead and 3 for
    // all, so the four ids must stay consecutive and in this order.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { SetChannel(event.GetId() - kIdChannelX); }, kIdChannelX,
        kIdChannelAll);
}

// A drag is ended because its number changes meaning with the mode: 2 is the QRS offset in time
// mode and the window start in frequency mode.
void CVLPXYZView::SetTimeMode(bool time)
{
    m_bTimeMode = time;
    m_nDrag = 0;
    Refresh(false);
}

void CVLPXYZView::SetChannel(int channel)
{
    m_nChannel = std::clamp(channel, 0, 3);
    Refresh(false);
    // The frequency map reads its lead from this pane's channel. The form may not have that pane,
    // hence the test.
    if (CVLPTimeOrFreView* spectrum = m_form.SpectrumPane())
        spectrum->Refresh(false);
}

// Centres a plot 600 pixels wide: a pane of 1000 starts it at 200, and one narrower than 600
// starts it at 0. PlotLeft uses the same formula, so in panes of equal width the same sample
// stands at the same x.
int CVLPXYZView::LeadLeft() const
{
    const int width = GetClientSize().x;
    return std::max((width - 600) / 2, 0);
}

void CVLPXYZView::PressAt(int x)
{
    CVlpAnalysis& a = m_form.Analysis();
    const int x0 = LeadLeft();
    if (m_bTimeMode) {
        // The onset is tested first and wins where the two markers lie close together. A press
        // near neither leaves the selection, so the arrows go on moving the marker picked before.
        if (Near(x, x0 + a.m_nShowQrsOn)) {
            m_nSelected = 1;
            m_nDrag = 1;
        } else if (Near(x, x0 + a.m_nShowQrsOff)) {
            m_nSelected = 2;
            m_nDrag = 2;
        }
    } else if (Near(x, x0 + a.WindowStart())) {
        m_nDrag = 2;
    }
    Refresh(false);
}

void CVLPXYZView::DragTo(int x)
{
    CVlpAnalysis& a = m_form.Analysis();
    // The reverse of Draw's x0 + sample. Nothing limits it here: a mouse left of the plot gives a
    // negative sample, and in time mode that goes to the form as it is.
    const int sample = x - LeadLeft();
    if (m_bTimeMode) {
        if (m_nDrag == 1)
            m_form.SetLeadMarkers(sample, a.m_nShowQrsOff);
        else if (m_nDrag == 2)
            m_form.SetLeadMarkers(a.m_nShowQrsOn, sample);
    } else if (m_nDrag == 2) {
        // The limits are worked out on local copies, and the analysis changes only through the
        // form's setters. The onset is passed back as well, because the window start is limited
        // together with it.
        int onset = a.m_nShowQrsOn;
        int start = sample;
        ClampWindowStart(onset, start);
        m_form.SetLeadMarkers(onset, a.m_nShowQrsOff);
        m_form.SetWindowStart(start);
    }
}

void CVLPXYZView::ArrowKey(int step)
{
    CVlpAnalysis& a = m_form.Analysis();
    if (m_bTimeMode) {
        // Any selection other than 1 moves the offset.
        if (m_nSelected == 1)
            m_form.SetLeadMarkers(a.m_nShowQrsOn + step, a.m_nShowQrsOff);
        else
            m_form.SetLeadMarkers(a.m_nShowQrsOn, a.m_nShowQrsOff + step);
    } else {
        // In frequency mode the arrows move the window start, and no marker has to be picked
        // first.
        int onset = a.m_nShowQrsOn;
        int start = a.WindowStart() + step;
        ClampWindowStart(onset, start);
        m_form.SetLeadMarkers(onset, a.m_nShowQrsOff);
        m_form.SetWindowStart(start);
    }
}

void CVLPXYZView::OnRightDown(wxMouseEvent& event)
{
    wxMenu menu;
    menu.AppendRadioItem(kIdChannelX, "Show Channel I");
    menu.AppendRadioItem(kIdChannelY, "Show Channel II");
    menu.AppendRadioItem(kIdChannelZ, "Show Channel III");
    menu.AppendRadioItem(kIdChannelAll, "Show All Channel");
    TranslateMenu(&menu, "IDR_VLP_SELECTCHAN");
    // In frequency mode the waterfall shows one lead: no "all".
    if (!m_bTimeMode)
        menu.Destroy(kIdChannelAll);
    // A channel of 3 may remain from time mode while its item was just removed, and Check asserts
    // on an id that is not in the menu.
    if (menu.FindItem(kIdChannelX + m_nChannel) != nullptr)
        menu.Check(kIdChannelX + m_nChannel, true);
    // PopupMenu returns when the menu is closed, so the menu can live on the stack. The choice
    // arrives through the menu handler bound in the constructor.
    PopupMenu(&menu, event.GetPosition());
}

void CVLPXYZView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CVLPXYZView::Draw(wxDC& dc)
{
    const wxSize size = GetClientSize();
    ForgetDrawnTexts();
    dc.SetBackground(wxBrush(SaecgPaneBackground()));
    dc.Clear();
    DrawPaneGrid(dc, wxRect(size));
    CVlpAnalysis& a = m_form.Analysis();
    const int x0 = LeadLeft();
    // The leads share one zero line, 20 pixels below the pane's middle.
    const int mid = size.y / 2 + 20;
    static const wxColour kColours[3] = {wxColour(200, 210, 0), wxColour(255, 28, 32), wxColour(0, 128, 192)};
    const float* leads[3] = {a.m_fRawX, a.m_fRawY, a.m_fRawZ};
    std::vector<wxPoint> points(CVlpAnalysis::kWindow);
    for (int k = 0; k < 3; ++k) {
        if (m_nChannel != 3 && m_nChannel != k)
            continue;
        // One sample takes one pixel across. Counts become microvolts and then pixels, subtracted
        // because y grows downwards; the clamp keeps extreme values from producing huge
        // coordinates.
        for (int i = 0; i < CVlpAnalysis::kWindow; ++i)
            points[i] = wxPoint(
                x0 + i, std::clamp(mid - RoundToInt(leads[k][i] * kUvPerCount / kLeadPaneUvPerPixel), -2000, 2000));
        dc.SetPen(wxPen(kColours[k], 1));
        dc.DrawLines(static_cast<int>(points.size()), points.data());
    }
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(wxColour(240, 240, 245));
    dc.SetFont(PaneFont(16, true));
    DrawKeptText(dc, LangText("IDS_TXT_219", "Averaged leads"), 20, 4);
    dc.SetFont(PaneFont(13, true));
    DrawKeptText(dc, SpeedLabel(), 20, 24);
    DrawKeptText(dc, LangText("IDS_TXT_049", "Gain: ") + wxString::Format("%d uV/div", LeadPaneDivision_uV()), 20, 40);
    wxString shown;
    for (int k = 0; k < 3; ++k)
        if (m_nChannel == 3 || m_nChannel == k)
            shown += (shown.empty() ? "" : " ") + LeadName(k, false);
    DrawKeptText(dc, shown, 20, 56);

    const bool focus = HasFocus();
    const auto marker = [&](int sample, bool highlighted) {
        dc.SetPen(wxPen(highlighted ? wxColour(0, 255, 255) : wxColour(250, 250, 250), 1));
        dc.DrawLine(x0 + sample, 0, x0 + sample, size.y);
    };
    // In time mode a marker is highlighted only while the pane has the focus, which shows where
    // the arrow keys will go. In frequency mode the onset is not highlighted and the window start
    // is, with or without focus, as it is the one the mouse and the arrows move.
    marker(a.m_nShowQrsOn, m_bTimeMode && focus && m_nSelected == 1);
    if (m_bTimeMode)
        marker(a.m_nShowQrsOff, focus && m_nSelected == 2);
    else
        marker(a.WindowStart(), true);
}

// --- Time and frequency domain --------------------------------------------

CVLPTimeOrFreView::CVLPTimeOrFreView(wxWindow* parent, CVLPFormView& form)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS), m_form(form)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVLPTimeOrFreView::OnPaint, this);
    BindMarkerInput(this);
    Bind(wxEVT_RIGHT_DOWN, &CVLPTimeOrFreView::OnRightDown, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_form.SetFilter(CVlpAnalysis::kFilter25Hz); }, kIdFilter25);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_form.SetFilter(CVlpAnalysis::kFilter40Hz); }, kIdFilter40);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_form.SetGain(CVlpAnalysis::kGain10uV); }, kIdGain10);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { m_form.SetGain(CVlpAnalysis::kGain5uV); }, kIdGain5);
}

void CVLPTimeOrFreView::SetTimeMode(bool time)
{
    m_bTimeMode = time;
    m_nDrag = 0;
    Refresh(false);
}

// Same formula as LeadLeft in the lead pane; change both together or the markers of the two panes
// no longer line up.
int CVLPTimeOrFreView::PlotLeft() const
{
    return std::max((GetClientSize().x - 600) / 2, 0);
}

// The zero line of the magnitude curve, 12 pixels above the lower edge; heights are subtracted
// from it.
int CVLPTimeOrFreView::Baseline() const
{
    return GetClientSize().y - 12;
}

void CVLPTimeOrFreView::PressAt(int x)
{
    // The frequency map has no markers of its own; its window start is moved in the lead pane.
    if (!m_bTimeMode)
        return;
    CVlpAnalysis& a = m_form.Analysis();
    const int x0 = PlotLeft();
    if (Near(x, x0 + a.m_nShowFQrsOn)) {
        m_nSelected = 1;
        m_nDrag = 1;
    } else if (Near(x, x0 + a.m_nShowFQrsOff)) {
        m_nSelected = 2;
        m_nDrag = 2;
    }
    Refresh(false);
}

void CVLPTimeOrFreView::DragTo(int x)
{
    if (!m_bTimeMode)
        return;
    CVlpAnalysis& a = m_form.Analysis();
    const int sample = x - PlotLeft();
    if (m_nDrag == 1)
        m_form.SetMagnitudeMarkers(sample, a.m_nShowFQrsOff);
    else if (m_nDrag == 2)
        m_form.SetMagnitudeMarkers(a.m_nShowFQrsOn, sample);
}

void CVLPTimeOrFreView::ArrowKey(int step)
{
    CVlpAnalysis& a = m_form.Analysis();
    // With a step of 0 the form receives the positions it already has, so no marker moves in
    // frequency mode.
    if (!m_bTimeMode)
        step = 0;
    if (m_nSelected == 1)
        m_form.SetMagnitudeMarkers(a.m_nShowFQrsOn + step, a.m_nShowFQrsOff);
    else
        m_form.SetMagnitudeMarkers(a.m_nShowFQrsOn, a.m_nShowFQrsOff + step);
}

void CVLPTimeOrFreView::OnRightDown(wxMouseEvent& event)
{
    if (!m_bTimeMode)
        return;
    const CVlpAnalysis& a = m_form.Analysis();
    wxMenu menu;
    menu.AppendRadioItem(kIdFilter25, "25Hz high-pass");
    menu.AppendRadioItem(kIdFilter40, "40Hz high-pass");
    menu.AppendSeparator();
    menu.AppendRadioItem(kIdGain10, "10uV/div");
    menu.AppendRadioItem(kIdGain5, " 5uV/div");
    TranslateMenu(&menu, "IDR_VLP_GAIN");
    // A filter other than 25 Hz shows as 40 Hz, and a gain other than 5 uV as 10 uV.
    menu.Check(a.m_nFilter == CVlpAnalysis::kFilter25Hz ? kIdFilter25 : kIdFilter40, true);
    menu.Check(a.m_nGain == CVlpAnalysis::kGain5uV ? kIdGain5 : kIdGain10, true);
    PopupMenu(&menu, event.GetPosition());
}

void CVLPTimeOrFreView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CVLPTimeOrFreView::Draw(wxDC& dc)
{
    dc.SetBackground(wxBrush(SaecgPaneBackground()));
    dc.Clear();
    const wxRect r(GetClientSize());
    m_noteLines.clear();
    ForgetDrawnTexts();
    // Without samples neither plot is painted, and the note takes the pane instead.
    if (m_form.Recording().SampleCount() == 0) {
        m_noteLines = DrawNoFrankNote(dc, r);
        return;
    }
    if (m_bTimeMode)
        PaintTime(dc, r);
    else
        PaintFrequency(dc, r);
}

void CVLPTimeOrFreView::PaintTime(wxDC& dc, const wxRect& r)
{
    DrawPaneGrid(dc, r);
    CVlpAnalysis& a = m_form.Analysis();
    // A magnitude of 20 counts is 45 uV, which makes 90 pixels at gain 100 and 180 at gain 200.
    const int gain = a.m_nGain;
    const int b = Baseline();
    const int x0 = PlotLeft();
    // gain / 50 pixels a uV: a division of 10 (gain 100) or 5 (gain 200) uV.
    const auto height = [gain](double counts) { return RoundToInt(counts * kUvPerCount * gain / 50); };
    const int on = a.m_nShowFQrsOn;
    const int off = a.m_nShowFQrsOff;

    // The last 40 ms before the offset, red through yellow to green.
    for (int i = std::max(off - kRmsSpan_ms, 0); i < off && i + 1 < CVlpAnalysis::kWindow; ++i) {
        // d runs from 0 at the span's start. The green part rises from 0 at d 0 over 126 at d 10;
        // d 20 is full yellow; then red falls to 13 at d 39. The products stay within 0 to 255, so
        // the casts lose nothing.
        const int d = i - (off - kRmsSpan_ms);
        const wxColour colour = d < 20 ? wxColour(255, static_cast<unsigned char>(2 * (255 * d / 40)), 0)
                                       : wxColour(static_cast<unsigned char>(255 - 510 * (d - 20) / 40), 255, 0);
        dc.SetPen(wxPen(colour, 1));
        dc.DrawLine(x0 + i, b, x0 + i, b - height(a.m_dFiltMag[i]));
        // Fills the next column with the mean of both samples. The following pass draws that
        // column again at its own height, and after the last pass this line has filled the column
        // at the offset. Reading i + 1 is why the loop also stops before the window's last sample.
        dc.DrawLine(x0 + i + 1, b, x0 + i + 1, b - height((a.m_dFiltMag[i] + a.m_dFiltMag[i + 1]) / 2));
    }
    std::vector<wxPoint> points(CVlpAnalysis::kWindow);
    // The curve is drawn after the coloured span and so lies over it. The limit of -2000 bounds
    // only the upward direction.
    for (int i = 0; i < CVlpAnalysis::kWindow; ++i)
        points[i] = wxPoint(x0 + i, std::max(b - height(a.m_dFiltMag[i]), -2000));
    dc.SetPen(wxPen(wxColour(0, 255, 0), 1));
    dc.DrawLines(static_cast<int>(points.size()), points.data());

    dc.SetPen(wxPen(wxColour(255, 0, 0), 2));
    dc.DrawLine(r.x, b, r.GetRight() + 1, b);
    // The 40 uV line stands 4 squares above the baseline at 10 uV a division and 8 at 5 uV.
    // Multiplying before dividing keeps the integer result exact.
    const int y40 = b - kPaneGrid_px * 40 / MagnitudePaneDivision_uV(gain);
    dc.SetPen(wxPen(wxColour(255, 255, 0), 2));
    dc.DrawLine(r.x, y40, r.GetRight() + 1, y40);

    const bool focus = HasFocus();
    const auto marker = [&](int sample, bool highlighted) {
        dc.SetPen(wxPen(highlighted ? wxColour(0, 255, 255) : wxColour(255, 255, 255), 1));
        dc.DrawLine(x0 + sample, r.y + 60, x0 + sample, b);
    };
    marker(on, focus && m_nSelected == 1);
    marker(off, focus && m_nSelected == 2);

    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(wxColour(240, 240, 245));
    dc.SetFont(PaneFont(16, true));
    DrawKeptText(dc, LangText("IDS_TXT_212", "Filtered vector magnitude"), r.x + 20, r.y + 4);
    dc.SetFont(PaneFont(13, true));
    const SaecgBand band = a.Band();
    // The temporary string from SaecgBandText lives until the whole call has ended, so its c_str
    // stays valid inside LangText.
    DrawKeptText(dc, LangText(SaecgBandKey(band), SaecgBandText(band).c_str()), r.x + 20, r.y + 24);
    DrawKeptText(dc, SpeedLabel(), r.x + 20, r.y + 40);
    DrawKeptText(dc, LangText("IDS_TXT_049", "Gain: ") + wxString::Format("%d uV/div", MagnitudePaneDivision_uV(gain)),
                 r.x + 20, r.y + 56);
    dc.SetTextForeground(wxColour(17, 255, 255));
    DrawKeptText(dc, "40uV", r.GetRight() - 50, y40 - 18);
}

void CVLPTimeOrFreView::PaintFrequency(wxDC& dc, const wxRect& r)
{
    CVlpAnalysis& a = m_form.Analysis();
    const CVLPXYZView* leads = m_form.LeadPane();
    // The map shows one lead: a channel of 3 falls back to the first, and so does a form without a
    // lead pane.
    const int channel = leads != nullptr ? leads->Channel() : 0;
    const int lead = channel == 3 ? 0 : channel;
    const std::vector<float>& spectra = a.Spectra();

    // The title and the lead's box first: the map starts under them.
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(PaneFont(16, true));
    const wxString title = LangText("IDS_TXT_213", "Spectral-temporal map");
    // Title and box are measured here but drawn at the end, because the plot's top depends on both
    // and the picture covers the whole pane.
    const int titleBottom = r.y + 4 + dc.GetTextExtent(title).y;
    dc.SetFont(PaneFont(13, true));
    // The translated text serves as the format string and has to keep exactly one %d. The start is
    // counted from sample 200: a window start of 260 reads 60 ms and one of 150 reads -50 ms.
    const wxString info =
        LangText("IDS_TXT_050", "Lead: ") + LeadName(lead, false) + "   " +
        wxString::Format(LangText("IDS_TXT_216", "Segments from %d ms, 25 x 80 ms"), a.WindowStart() - 200);
    const wxSize extent = dc.GetTextExtent(info);
    const wxRect infoBox(r.GetRight() - extent.x - 30, r.y + 6, extent.x + 20, extent.y + 8);

    // The plot less 50 pixels left, right and bottom; the 25 slices step
    // 5 pixels right and up, the 200 bins (0 to 195 Hz) span what is left.
    const int l = r.x + 60, b = r.GetBottom() - 40, t = std::max(titleBottom, infoBox.GetBottom() + 1) + 4;
    // The rearmost slice is shifted by this much, right and up: 5 * 24 = 120 pixels for 25 slices.
    const int depth = 5 * (kSpectrumSlices - 1);
    // A pane 900 pixels wide leaves 899 - 20 - 120 - 60 = 699 pixels, about 3.5 a bin. In a narrow
    // pane the plot keeps 100 pixels, half a pixel a bin.
    const double binStep = std::max(r.GetRight() - 20 - depth - l, 100) / 200.0;
    // A magnitude of 25.4 (the colour scale's top) fills the height.
    const double yScale = std::max(b - t - depth, 1) / 25.4;
    const auto X = [&](int q, int k) { return l + 5 * q + static_cast<int>(k * binStep); };
    // If 200 pixels remain for the height, a magnitude of 12.7 rises 100 of them above its slice's
    // own base line. Larger magnitudes than 25.4 are cut at the top.
    const auto Y = [&](int q, float m) { return static_cast<int>(b - 5 * q - std::min(m, 25.4f) * yScale); };
    // The spectra are indexed by lead, then slice, then bin. Any other size, as with no result,
    // skips the map, while the axes and texts are still drawn.
    if (spectra.size() == static_cast<size_t>(3 * kSpectrumSlices * kSpectrumBins)) {
        // Ten thousand lines of their own colour each: drawn into a picture
        // of the pane, which the device then takes in one piece.
        wxImage picture(r.width, r.height);
        const wxColour back = SaecgPaneBackground();
        unsigned char* rgb = picture.GetData();
        for (int i = 0; i < r.width * r.height; ++i) {
            rgb[3 * i] = back.Red();
            rgb[3 * i + 1] = back.Green();
            rgb[3 * i + 2] = back.Blue();
        }
        // X and Y give pane coordinates, used here directly as picture coordinates; this holds
        // because Draw passes a rectangle that starts at 0, 0. c is at most 127, so c + 128 for
        // blue stays within a byte.
        const auto line = [&](int x0, int y0, int x1, int y1, unsigned char c, unsigned char green) {
            const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
            const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
            int err = dx + dy;
            for (;;) {
                // A pane too low for the slices' depth cuts them under the title.
                if (x0 >= 0 && y0 >= t - r.y && x0 < r.width && y0 < r.height) {
                    unsigned char* px = rgb + 3 * (static_cast<size_t>(y0) * r.width + x0);
                    px[0] = c;
                    px[1] = green;
                    px[2] = static_cast<unsigned char>(c + 128);
                }
                // The test follows the plotting, so a line whose two ends coincide still sets its
                // pixel.
                if (x0 == x1 && y0 == y1)
                    break;
                // Bresenham's method in whole numbers: err tells which axis is due, and both may
                // step in one pass for a diagonal. A line from 0,0 to 3,1 goes through 1,0 and
                // 2,1.
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x0 += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y0 += sy;
                }
            }
        };
        // Slices are drawn from the rearmost to the front one, so nearer lines overwrite those
        // behind them.
        for (int q = kSpectrumSlices - 1; q >= 0; --q) {
            const float* m = &spectra[(static_cast<size_t>(lead) * kSpectrumSlices + q) * kSpectrumBins];
            // The rearmost slice has nothing behind it; the null pointer leaves out its connecting
            // lines and avoids reading past the lead's data.
            const float* behind = q < kSpectrumSlices - 1
                                      ? &spectra[(static_cast<size_t>(lead) * kSpectrumSlices + q + 1) * kSpectrumBins]
                                      : nullptr;
            for (int k = 0; k < 200; ++k) {
                // Palette row by magnitude, column by bin.
                const auto c = static_cast<unsigned char>(std::min(static_cast<int>(m[k] * 5), 127));
                // Magnitude 10 gives c 50, so red 50 and blue 178; from 25.4 on c is 127 and blue
                // 255. Green falls along the bins from 255 to 56.
                const auto green = static_cast<unsigned char>(255 - k);
                // Every second bin is joined to the same bin of the slice behind, which turns the
                // separate curves into a net.
                if (behind != nullptr && k % 2 == 0)
                    line(X(q, k), Y(q, m[k]), X(q + 1, k), Y(q + 1, behind[k]), c, green);
                if (k < 199)
                    line(X(q, k), Y(q, m[k]), X(q, k + 1), Y(q, m[k + 1]), c, green);
            }
        }
        // The picture is opaque and as large as the pane, so the axes, the title and the box have
        // to be drawn after it.
        dc.DrawBitmap(wxBitmap(picture), r.x, r.y);
    }
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(l, t + (b - t) / 4, l, b);
    dc.DrawLine(l, b, r.GetRight() - 10, b);
    dc.DrawLine(l, b, l + depth, b - depth);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(PaneFont(11, false));
    for (int k = 0; k <= 4; ++k) {
        // A bin is 1000 / 1024 Hz wide, so the 50 Hz mark stands at bin 51 and the 200 Hz mark at
        // bin 204, a little beyond the last bin drawn.
        const int bin = 50 * k * 1024 / 1000;
        const int x = X(0, bin);
        dc.DrawLine(x, b, x, b + 8);
        dc.DrawText(wxString::Format("%dHz", 50 * k), x - 10, b + 10);
    }
    dc.SetFont(PaneFont(16, true));
    DrawKeptText(dc, title, r.x + 20, r.y + 4);
    dc.SetFont(PaneFont(13, true));
    dc.SetBrush(wxBrush(wxColour(0, 100, 200)));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(infoBox);
    DrawKeptText(dc, info, infoBox.x + 10, infoBox.y + 4);
}
