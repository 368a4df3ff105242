/*
 * Shows the ST levels of a case as bars, one pixel per beat, with four boxes at the left that draw
 * single beats. m_cursor is the centre of it: it decides the page, the white line in the trend and
 * the beat in the boxes, and m_compare adds a second beat to both. Load resets this state and
 * Paginate splits the beats into pages by the trend's width. Mouse and key input ends in
 * SetCursorBeat or a similar setter, which clamps, stores and asks for a repaint; the paint then
 * reads the levels and beats from the case state.
 */
#include "workstation/modules/repolarisation/ui/CSTLEWaveView.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/repolarisation/ui/QtStleTexts.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double kBoxScale = 0.09; // pixels per sample unit: 40 px per mV
constexpr int kBoxStep = 5;        // ms per box pixel

// hh:mm:ss of a time in seconds.
wxString FormatHms(int seconds)
{
    // 3725 s gives 01:02:05. Hours do not wrap at a day: 90000 s gives 25:00:00.
    return wxString::Format("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

wxColour BarColour(int level_uV)
{
    switch (ClassifyStLevel(level_uV)) {
    case StBarKind::Raised:
        return wxColour(0, 128, 255);
    case StBarKind::Depressed:
        return wxColour(220, 0, 0);
    default:
        return wxColour(0, 255, 0);
    }
}

} // namespace

CSTLEWaveView::CSTLEWaveView(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxWANTS_CHARS)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSTLEWaveView::OnPaint, this);
    Bind(wxEVT_SIZE, &CSTLEWaveView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CSTLEWaveView::OnLeftDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CSTLEWaveView::OnContextMenu, this);
    Bind(wxEVT_KEY_DOWN, &CSTLEWaveView::OnKeyDown, this);
    // A menu command carries no mouse position, so OnContextMenu stores the point, or the box,
    // before the menu opens and these handlers read it.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SetCompare(BeatAtX(m_contextPoint.x)); }, kIdSetCompare);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { DeleteCompare(); }, kIdDeleteCompare);
    // The lead is the command's distance from kIdFirstLead; the range covers 18 leads.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { SetBoxLead(m_contextBox, event.GetId() - kIdFirstLead); },
        kIdFirstLead, kIdFirstLead + 17);
}

// A null state and a negative record count both mean that there is no beat file, while 0 means a
// file without beats. DrawTrend reports the two differently, so m_hasBeatFile is kept beside
// m_beats.
void CSTLEWaveView::Load(std::shared_ptr<const CCaseReadState> state, int leads)
{
    m_case = std::move(state);
    m_leads = std::clamp(leads, 1, kLeadNameCount);
    const int beats = m_case != nullptr ? CountBeatRecords(*m_case) : -1;
    m_hasBeatFile = beats >= 0;
    m_beats = std::max(beats, 0);
    m_cursor = 0;
    m_page = 0;
    m_compare = kNoCompare;
    m_reported = Problem::None;
    // The boxes keep their leads from case to case, but an index past the new lead count falls to
    // the last lead, as names and samples are looked up by it.
    for (int& lead : m_boxLeads)
        lead = std::min(lead, m_leads - 1);
    // Cleared so that Paginate sees a change and calls onPages even if the new case has the same
    // paging as the last.
    m_paging = {};
    Paginate();
    Refresh(false);
}

void CSTLEWaveView::SetLeadWindow(int leads, int visible, int first)
{
    m_leads = std::clamp(leads, 1, kLeadNameCount);
    // At least 1, since the band height is the trend's height divided by it.
    m_visible = std::max(visible, 1);
    m_firstLead = std::clamp(first, 0, m_leads - 1);
    Refresh(false);
}

void CSTLEWaveView::SetFirstLead(int first)
{
    m_firstLead = std::clamp(first, 0, m_leads - 1);
    Refresh(false);
}

wxRect CSTLEWaveView::LeftArea() const
{
    const wxSize size = GetClientSize();
    return wxRect(0, 0, size.x / 5, size.y);
}

// The inset leaves room for the scale's values. A pane 1000 px wide gives a left part of 200, an
// inset of 800 / 14 = 57, and a trend from x = 257 that is 742 px wide.
wxRect CSTLEWaveView::TrendArea() const
{
    const wxSize size = GetClientSize();
    const int left = size.x / 5;
    const int width = size.x - left;
    const int inset = width / 14;
    return wxRect(left + inset, 0, std::max(width - inset - 1, 1), std::max(size.y - 1, 1));
}

void CSTLEWaveView::Paginate()
{
    // The page size follows the trend's width; a page holds what its
    // width shows, however wide.
    const StTrendPaging paging = PageStTrend(m_beats, TrendArea().width);
    // A resize that changes nothing ends here, so onPages is not called for it.
    if (paging.beatsPerPage == m_paging.beatsPerPage && paging.pages == m_paging.pages)
        return;
    m_paging = paging;
    // The page is chosen again from the cursor, which keeps its beat in view: beat 1500 with 742
    // beats per page is on page 2, counted from 0.
    m_page = std::clamp(m_cursor / std::max(m_paging.beatsPerPage, 1), 0, std::max(m_paging.pages - 1, 0));
    if (onPages)
        onPages(m_paging.pages);
}

void CSTLEWaveView::OnSize(wxSizeEvent& event)
{
    if (m_beats > 0)
        Paginate();
    Refresh(false);
    event.Skip();
}

// Moves the cursor to the page's first beat. onPageShown is not called, as the caller already
// knows the page; SetCursorBeat calls it when the cursor crosses to another page.
void CSTLEWaveView::ShowPage(int page)
{
    m_page = std::clamp(page, 0, std::max(m_paging.pages - 1, 0));
    m_cursor = std::min(m_page * m_paging.beatsPerPage, std::max(m_beats - 1, 0));
    Refresh(false);
}

void CSTLEWaveView::SetCursorBeat(int beat)
{
    m_cursor = std::clamp(beat, 0, std::max(m_beats - 1, 0));
    const int page = m_cursor / std::max(m_paging.beatsPerPage, 1);
    if (page != m_page) {
        m_page = page;
        if (onPageShown)
            onPageShown(m_page);
    }
    Refresh(false);
}

void CSTLEWaveView::HandleKey(int code)
{
    const int first = m_page * m_paging.beatsPerPage;
    // The last page may be short: with 1600 beats and 742 per page, page 2 runs from 1484 to 1599.
    // Without beats this is -1, which SetCursorBeat clamps to 0.
    const int last = std::min(first + m_paging.beatsPerPage, m_beats) - 1;
    switch (code) {
    case WXK_HOME:
        SetCursorBeat(first);
        break;
    case WXK_END:
        SetCursorBeat(last);
        break;
    case 'N':
        SetCursorBeat(m_cursor + 1);
        break;
    case 'P':
        SetCursorBeat(m_cursor - 1);
        break;
    default:
        break;
    }
}

// A negative beat removes the comparison; one past the end becomes the last beat.
void CSTLEWaveView::SetCompare(int beat)
{
    m_compare = beat >= 0 ? std::min(beat, std::max(m_beats - 1, 0)) : kNoCompare;
    Refresh(false);
}

void CSTLEWaveView::DeleteCompare()
{
    m_compare = kNoCompare;
    Refresh(false);
}

// Keeps the boxes on different leads: a lead shown by another box is refused, while a box's own
// lead is accepted again. False means that nothing was changed.
bool CSTLEWaveView::SetBoxLead(int box, int lead)
{
    if (box < 0 || box >= 4 || lead < 0 || lead >= m_leads)
        return false;
    for (int other = 0; other < 4; ++other)
        if (other != box && m_boxLeads[other] == lead)
            return false;
    m_boxLeads[box] = lead;
    Refresh(false);
    return true;
}

// One pixel is one beat, so 10 px into page 2 of 742 beats is beat 1494. The result is clamped to
// the case, not to the page.
int CSTLEWaveView::BeatAtX(int x) const
{
    const int beat = m_page * m_paging.beatsPerPage + (x - TrendArea().x);
    return std::clamp(beat, 0, std::max(m_beats - 1, 0));
}

wxRect CSTLEWaveView::BoxRect(int box) const
{
    const wxRect left = LeftArea();
    // Kept as a fraction so that rounding does not add up over the boxes. With a height of 401
    // each share is 100 px: box 0 runs from 2 to 100 and box 3 from 301 to 398, trimmed at the
    // outer ends to stay inside the frame.
    const double h = (left.height - 1) / 4.0;
    int top = left.y + static_cast<int>(box * h) + 1;
    int bottom = left.y + static_cast<int>((box + 1) * h);
    if (box == 0)
        ++top;
    if (box == 3)
        bottom -= 2;
    return wxRect(left.x + 2, top, std::max(left.width - 4, 1), std::max(bottom - top, 1));
}

// Painting happens again and again, so a problem is passed on only when it differs from the last
// one. Problem::None is stored without a message and lets the same problem be told again later.
void CSTLEWaveView::Report(Problem problem)
{
    if (problem == m_reported)
        return;
    m_reported = problem;
    // Never a window from inside the paint: the message comes after it.
    if (problem != Problem::None && onProblem)
        CallAfter([this, problem] { onProblem(problem); });
}

void CSTLEWaveView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Draw(dc);
}

void CSTLEWaveView::Draw(wxDC& dc)
{
    // Texts are placed with regard to those already drawn, so the record of the previous paint
    // goes first.
    ForgetDrawnTexts();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxRect left = LeftArea();
    const wxRect trend = TrendArea();
    // Has to come before DrawTrend, which takes its rows from the m_bandCentres filled here.
    DrawScales(dc, left, trend);
    DrawTrend(dc, trend);
    for (int box = 0; box < 4; ++box)
        DrawBox(dc, BoxRect(box), m_boxLeads[box]);
}

void CSTLEWaveView::DrawScales(wxDC& dc, const wxRect& left, const wxRect& trend)
{
    dc.SetPen(*wxWHITE_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(left.x, left.y, left.width, left.height - 1);
    dc.DrawRectangle(trend);
    for (int box = 0; box < 4; ++box) {
        const wxRect r = BoxRect(box);
        if (box == m_selectedBox) {
            dc.SetBrush(wxBrush(wxColour(80, 80, 80)));
            dc.DrawRectangle(r);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
        } else {
            dc.DrawRectangle(r);
        }
    }
    m_bandCentres.clear();
    // h is half a band and t a third of that. A trend 600 px high with 3 leads gives h = 100, zero
    // lines at 100, 300 and 500, and scale steps of 33 px, so the values -2 to 2 fill two thirds
    // of the band.
    const double h = trend.height / static_cast<double>(m_visible) / 2;
    const double t = h / 3;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    const wxFont small(wxFontInfo(7).FaceName("Times New Roman"));
    const wxFont large(wxFontInfo(10).FaceName("Times New Roman"));
    // Stops at the last lead, so fewer bands than m_visible appear when m_firstLead is near the
    // end.
    for (int e = 0; e < m_visible && m_firstLead + e < m_leads; ++e) {
        const int zero = trend.y + static_cast<int>((2 * e + 1) * h);
        m_bandCentres.push_back(zero);
        if (e + 1 < m_visible && m_firstLead + e + 1 < m_leads)
            dc.DrawLine(trend.x, trend.y + static_cast<int>((2 * e + 2) * h), trend.GetRight(),
                        trend.y + static_cast<int>((2 * e + 2) * h));
        // The lead's name at the top of its band; the scale's values give
        // way to it, and to each other in a low band.
        dc.SetFont(large);
        DrawKeptText(dc, g_leadNames[m_firstLead + e], left.GetRight() + 3, trend.y + static_cast<int>(2 * e * h) + 1);
        dc.SetFont(small);
        for (int k = 0; k <= 4; ++k) {
            const int y = zero + static_cast<int>((2 - k) * t);
            dc.DrawLine(trend.x - 3, y, trend.x, y);
            const wxString label = wxString::Format("%d", k - 2);
            const wxSize extent = dc.GetTextExtent(label);
            DrawTextIfClear(dc, label, trend.x - 4 - extent.x, y - extent.y / 2, wxRect(GetClientSize()));
        }
    }
    dc.SetPen(wxPen(wxColour(100, 100, 100), 1, wxPENSTYLE_DOT_DASH));
    for (int zero : m_bandCentres)
        dc.DrawLine(trend.x, zero, trend.GetRight(), zero);
}

// Reads the levels of the shown page only, at each paint, and keeps a copy in m_shownLevels. When
// it returns early with a problem, the scales stay but no bars or cursor lines are drawn.
void CSTLEWaveView::DrawTrend(wxDC& dc, const wxRect& trend)
{
    if (m_bandCentres.empty())
        return;
    if (!m_hasBeatFile || m_case == nullptr) {
        Report(Problem::NoBeatFile);
        return;
    }
    const int first = m_page * m_paging.beatsPerPage;
    const StLevelPage page = ReadStLevels(*m_case, m_leads, first, m_paging.beatsPerPage);
    m_shownLevels = page;
    if (page.beats == 0) {
        Report(Problem::NoBeatsOnPage);
        return;
    }
    Report(Problem::None);
    // Matches the steps of DrawScales: 600 px and 3 leads give 333 px per mV, so one step of 33 px
    // is 0.1 mV. A level of 200 uV ends at the mark 2.
    const double m = trend.height / static_cast<double>(m_visible) / 6 * 10; // pixels per mV
    for (int r = 0; r < static_cast<int>(m_bandCentres.size()); ++r) {
        const int lead = m_firstLead + r;
        // Limits the bars to their own band, so that a high level does not run into the
        // neighbouring lead.
        const wxRect clip(trend.x, trend.y + trend.height * r / m_visible + 1, trend.width,
                          std::max(trend.height / m_visible - 2, 1));
        wxDCClipper clipper(dc, clip);
        const int zero = m_bandCentres[static_cast<size_t>(r)];
        for (int s = 0; s < page.beats; ++s) {
            // The levels lie beat after beat with m_leads values each: beat 3 of lead 2 among 12
            // leads is element 38.
            const int level = page.levels[static_cast<size_t>(s) * m_leads + lead];
            const int o = static_cast<int>(level / 1000.0 * m);
            dc.SetPen(wxPen(BarColour(level), 1));
            dc.DrawLine(trend.x + s, zero, trend.x + s, zero - o);
        }
    }
    dc.SetPen(*wxWHITE_PEN);
    // The clippers ended with the loop, so this line crosses all bands.
    const int cursorX = trend.x + m_cursor - first;
    dc.DrawLine(cursorX, trend.y, cursorX, trend.GetBottom());
    if (m_compare >= 0) {
        dc.SetPen(wxPen(*wxWHITE, 1, wxPENSTYLE_DOT));
        const int x = trend.x + m_compare - first;
        dc.DrawLine(x, trend.y, x, trend.GetBottom());
    }
}

// The comparison beat is drawn first and the cursor's beat over it. A beat that cannot be loaded
// is left out, and the other one is still drawn.
void CSTLEWaveView::DrawBox(wxDC& dc, const wxRect& box, int lead)
{
    const int w = box.width;
    const int x0 = box.x + 5;
    const int mid = box.y + box.height / 2;
    dc.SetFont(wxFont(wxFontInfo(8).FaceName("Times New Roman")));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxDCClipper clipper(dc, box);
    const auto trace = [&](const StBeatBox& beat, const wxColour& colour, bool picked) {
        std::vector<wxPoint> points;
        // Only full columns of 5 samples are drawn: 803 samples give 160 points. With `picked` one
        // value is chosen from the whole column, using the pace data as well; otherwise the
        // column's first sample is taken.
        for (int i = 0; (i + 1) * kBoxStep <= static_cast<int>(beat.samples.size()); ++i) {
            const int value =
                picked ? PickColumnSample(beat.samples.data(), beat.pace.data(), i * kBoxStep, kBoxStep, 1, 0)
                       : beat.samples[static_cast<size_t>(i * kBoxStep)];
            // The beat's own baseline is subtracted, which puts it at the middle of the box
            // whatever the signal's offset.
            points.emplace_back(x0 + i, mid - static_cast<int>((value - beat.baseline) * kBoxScale));
        }
        dc.SetPen(wxPen(colour, 1));
        // A line needs two points; the points are returned in any case, for the marks below.
        if (points.size() > 1)
            dc.DrawLines(static_cast<int>(points.size()), points.data());
        return points;
    };
    // A beat's time and its ST level in a row, the level ending inside the
    // box; below the time where the box is too narrow for both (above it
    // with `up`).
    const auto timeAndLevel = [&](const wxString& time, const wxString& level, int y, bool up) {
        const int timeX = box.x + w / 30;
        const wxSize timeSize = dc.GetTextExtent(time), levelSize = dc.GetTextExtent(level);
        DrawKeptText(dc, time, timeX, y);
        int levelX = std::min(box.x + w / 3 + 20, box.GetRight() - 2 - levelSize.x);
        int levelY = y;
        // In a box 160 px wide the level starts 73 px from the left edge. If the time ends less
        // than 4 px before that, the level moves to a row of its own.
        if (levelX < timeX + timeSize.x + 4) {
            levelX = timeX;
            levelY = up ? y - levelSize.y : y + timeSize.y;
        }
        DrawKeptText(dc, level, levelX, levelY);
    };
    if (m_case == nullptr)
        return;
    if (m_compare >= 0) {
        const StBeatBox compare = LoadStBeatBox(*m_case, m_leads, m_compare, lead);
        if (compare.ok) {
            dc.SetTextForeground(wxColour(0, 255, 255));
            const wxString time = FormatHms(compare.position / 1000);
            // Positions are in milliseconds, hence the division by 1000. The smaller of the two
            // heights keeps the text inside the box when the font is taller than a tenth of the
            // width.
            timeAndLevel(time, wxString::Format("ST:%3d", compare.level_uV),
                         std::min(box.GetBottom() - w / 10, box.GetBottom() + 1 - dc.GetTextExtent(time).y), true);
            trace(compare, wxColour(0, 255, 255), false);
        }
    }
    const StBeatBox beat = LoadStBeatBox(*m_case, m_leads, m_cursor, lead);
    if (!beat.ok)
        return;
    dc.SetTextForeground(wxColour(250, 250, 250));
    const wxString name = g_leadNames[lead];
    DrawKeptText(dc, name, box.x + w / 30, box.y + w / 30);
    timeAndLevel(FormatHms(beat.position / 1000), wxString::Format("ST:%3d uV", beat.level_uV),
                 std::max(box.y + w / 10 + 4, box.y + w / 30 + dc.GetTextExtent(name).y), false);
    const std::vector<wxPoint> points = trace(beat, wxColour(250, 250, 250), true);
    // The baseline point, the J point and the ST point.
    dc.SetPen(wxPen(wxColour(0, 250, 0), 1));
    for (int sample : {beat.baselineTick, beat.jPoint, beat.stPoint}) {
        // From sample to trace column: sample 203 lies in column 40. Negative points and points
        // beyond the trace get no mark.
        const int column = sample / kBoxStep;
        if (sample >= 0 && column < static_cast<int>(points.size())) {
            const wxPoint& p = points[static_cast<size_t>(column)];
            dc.DrawLine(p.x, p.y - 10, p.x, p.y + 10);
        }
    }
}

void CSTLEWaveView::OnLeftDown(wxMouseEvent& event)
{
    // The pane handles Home, End, N and P only while it has the focus.
    SetFocus();
    const wxPoint p = event.GetPosition();
    const wxRect left = LeftArea();
    const wxRect trend = TrendArea();
    if (left.Contains(p)) {
        for (int box = 0; box < 4; ++box)
            if (BoxRect(box).Contains(p) && box != m_selectedBox) {
                m_selectedBox = box;
                Refresh(false);
            }
    } else if (trend.Contains(p)) {
        // SetCursorBeat clamps a click to the right of the last beat. A click in the strip of
        // scale values, the branch below, takes the page's first beat.
        SetCursorBeat(m_page * m_paging.beatsPerPage + (p.x - trend.x));
    } else if (p.x > left.GetRight() && p.x < trend.x) {
        SetCursorBeat(m_page * m_paging.beatsPerPage);
    }
    event.Skip();
}

// PopupMenu returns only when the menu is closed, so the menu can live on the stack, and the
// command handlers find m_contextBox or m_contextPoint as set here.
void CSTLEWaveView::OnContextMenu(wxContextMenuEvent& event)
{
    const wxPoint p = ScreenToClient(event.GetPosition());
    if (LeftArea().Contains(p)) {
        m_contextBox = -1;
        for (int box = 0; box < 4; ++box)
            if (BoxRect(box).Contains(p))
                m_contextBox = box;
        if (m_contextBox < 0)
            return;
        wxMenu menu;
        for (int lead = 0; lead < m_leads; ++lead) {
            menu.AppendCheckItem(kIdFirstLead + lead, g_leadNames[lead]);
            menu.Check(kIdFirstLead + lead, lead == m_boxLeads[m_contextBox]);
            // A lead another box shows is not offered.
            for (int other = 0; other < 4; ++other)
                if (other != m_contextBox && m_boxLeads[other] == lead)
                    menu.Enable(kIdFirstLead + lead, false);
        }
        PopupMenu(&menu, p);
    } else if (TrendArea().Contains(p)) {
        m_contextPoint = p;
        wxMenu menu;
        menu.Append(kIdSetCompare, "Setting Compare");
        menu.Append(kIdDeleteCompare, "Delete Compare");
        TranslateMenu(&menu, "IDR_STLE_MENU");
        PopupMenu(&menu, p);
        Refresh(false);
    }
}

void CSTLEWaveView::OnKeyDown(wxKeyEvent& event)
{
    // A key-down event gives letters in upper case whatever the Shift state, so 'N' and 'P' cover
    // both.
    const int code = event.GetKeyCode();
    if (code == WXK_HOME || code == WXK_END || code == 'N' || code == 'P')
        HandleKey(code);
    event.Skip();
}
