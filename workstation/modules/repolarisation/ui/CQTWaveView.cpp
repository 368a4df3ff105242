/*
 * Adds QT marks to the wave strip of the base class and lets mouse and keys select and move them.
 * The selection is a lead, one of five beats and one of three marks: 0 for QRS onset, 1 for QRS
 * end, 2 for T end. DrawMarks records the column of each mark it handles in m_markColumns, and
 * OnQtLeftDown tests clicks against these, so a click refers to the last painted picture. Moving a
 * mark or choosing other beats goes through m_data and ends in Changed, which repaints and tells
 * the owner.
 */
#include "workstation/modules/repolarisation/ui/CQTWaveView.h"

#include "workstation/modules/repolarisation/QtCaseData.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>

namespace {

const wxColour kMarkGrey(100, 100, 100);
const wxColour kMarkRed(255, 0, 0);
const wxColour kQtGreen(0, 200, 0);
const wxColour kMeasuredBlue(0, 0, 255);
constexpr int kTickHalf_px = 10;
// The marks' ticks in the grey and red of their pens, two pixels wide: one
// pixel cannot be told from the grid and the QRS at 1024 x 768.
constexpr int kTickWidth_px = 2;
// Reach of a click on either side of a mark: a mark in column 200 is picked from 196 to 204.
constexpr int kPick_px = 4;

} // namespace

CQTWaveView::CQTWaveView(wxWindow* parent, wxWindowID id) : CWaveView(parent, id)
{
    // Bound after the base's handlers, so these run first.
    Bind(wxEVT_PAINT, &CQTWaveView::OnQtPaint, this);
    // A handler that does not skip its event keeps it from the base, which therefore sees clicks
    // only in ruler mode and only the keys not used here.
    Bind(wxEVT_LEFT_DOWN, &CQTWaveView::OnQtLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &CQTWaveView::OnQtKeyDown, this);
}

// The pointer is kept but not owned. CQTDoc::LoadCase replaces its data object, so a pointer taken
// from the document earlier has to be set anew after each load.
void CQTWaveView::SetData(CQtCaseData* data)
{
    m_data = data;
    ResetSelection();
}

void CQTWaveView::ResetSelection()
{
    m_selectedLead = 0;
    m_selectedBeatOfFive = 0;
    m_selectedMark = 0;
    // -1 stands for no column, so clicks find no mark until the next paint fills the table.
    std::fill(&m_markColumns[0][0][0], &m_markColumns[0][0][0] + 5 * 3 * 18, -1);
    // The centre of the five beats: with a first beat of 7 it is beat 9.
    m_nSelectedBeat = m_data != nullptr ? m_data->GetFirstBeat() + 2 : 2;
    Refresh(false);
}

wxRect CQTWaveView::GetWaveRect() const
{
    wxRect rect = GetScreenRect();
    // Leaves out the top 32 pixels, the height in which OnQtLeftDown looks for beat labels: y =
    // 100 with height 400 becomes 132 with 368.
    rect.y += 32;
    rect.height -= 32;
    return rect;
}

void CQTWaveView::SelectLead(int lead)
{
    // A lead out of range leaves the selection as it was.
    if (lead >= 0 && lead < m_nLeadCount)
        m_selectedLead = lead;
    Refresh(false);
}

void CQTWaveView::SelectMark(int beatOfFive, int mark)
{
    // The limits are those of a full set of five; ShowSelectedBeat checks again against the beats
    // the case really has.
    m_selectedBeatOfFive = std::clamp(beatOfFive, 0, 4);
    m_selectedMark = std::clamp(mark, 0, 2);
    ShowSelectedBeat();
    Refresh(false);
}

// Scrolls only when the QRS onset or the T end of the selected beat is off the strip, so selecting
// a beat in full view does not move the picture.
void CQTWaveView::ShowSelectedBeat()
{
    if (m_data == nullptr || m_selectedBeatOfFive >= m_data->GetBeatCount() || m_selectedLead >= m_data->GetLeadCount())
        return;
    const QtMarks& row = m_data->Row(m_selectedBeatOfFive);
    const uint32_t onset = row.m_marks[QtMarks::kQrsOnset + m_selectedLead];
    const uint32_t end = row.m_marks[QtMarks::kTEnd + m_selectedLead];
    const int width = GetClientSize().x;
    const double mspp = wave::MsPerPixel(m_nSpeedIndex);
    const int columns = wave::VisibleColumns(m_nSampleFileLength, m_nLeadCount, m_nStartOffset, width, mspp);
    const auto shown = [&](uint32_t mark) {
        const int column = ColumnOf(mark);
        return column >= 0 && column < columns;
    };
    if (width <= 0 || (shown(onset) && shown(end)))
        return;
    // The QRS onset to T end of the beat half a screen from the left, in
    // the scroll steps of the base (tenths of the width).
    const double middle = (static_cast<double>(onset) + end) / 2 / (2.0 * m_nLeadCount) / mspp;
    // For example, 12 leads make a frame of 24 bytes. Marks at bytes 240000 and 249600 have their
    // middle at frame 10200, which is pixel 2550 at 4 ms a pixel. With a width of 1000 this gives
    // 25.5 - 5 = 20.5, so position 20, and the middle stands at pixel 550.
    ScrollToPosition(static_cast<int>(std::floor(middle * 10 / width - 5)));
}

void CQTWaveView::CycleMark()
{
    m_selectedMark = (m_selectedMark + 1) % 3;
    Refresh(false);
}

void CQTWaveView::MoveSelectedMark(int pixels)
{
    if (m_data == nullptr)
        return;
    // One pixel of the strip: the samples a screen column shows.
    const int frames = pixels * static_cast<int>(wave::MsPerPixel(m_nSpeedIndex));
    // At 4 ms a pixel one step to the left passes -4 frames. A fractional scale was cut to whole
    // frames by the cast above.
    m_data->MoveMark(m_selectedBeatOfFive, m_selectedLead, static_cast<QtMark>(m_selectedMark), frames);
    Changed();
}

void CQTWaveView::StepLead(int direction)
{
    // The next shown lead, going round.
    for (int step = 1; step <= m_nLeadCount; ++step) {
        // The remainder of a negative number is negative in C++, so the count is added before the
        // second one: from lead 0 back among 12 leads, -1 becomes 11. If no lead is shown the
        // selection stays.
        const int lead = ((m_selectedLead + direction * step) % m_nLeadCount + m_nLeadCount) % m_nLeadCount;
        if (m_leadShow[lead] != 0) {
            m_selectedLead = lead;
            break;
        }
    }
    Refresh(false);
}

void CQTWaveView::ChooseCentreBeat(int beat)
{
    if (m_data == nullptr)
        return;
    const int first = m_data->SelectCentreBeat(beat);
    const int count = m_data->GetBeatCount();
    // The centre comes from the first beat the data returned, not from the argument. With fewer
    // than five beats the wish is held to the beats present, and the inner max keeps the limits in
    // order when there are none.
    m_nSelectedBeat = count >= 5 ? first + 2 : std::clamp(beat, 0, std::max(count - 1, 0));
    SelectBeat(m_nSelectedBeat, 1);
    Changed();
}

void CQTWaveView::SelectAdjacentBeat(int forward)
{
    const int count = m_data != nullptr ? m_data->GetBeatCount() : 0;
    if (count <= 0)
        return;
    const int shownFirst = m_beatWindow.first;
    const int shownLast = m_beatWindow.first + m_beatWindow.Count() - 1;
    int c = 0;
    // Steps from the selected beat while its label is on the strip. Once it has been scrolled
    // away, the step starts at the first shown beat going forward and at the last one going back.
    if (m_beatWindow.Count() > 0 && m_nSelectedBeat >= shownFirst && m_nSelectedBeat <= shownLast)
        c = m_nSelectedBeat + (forward ? 1 : -1);
    else
        c = forward ? shownFirst : shownLast;
    // Two beats are needed on each side: 100 beats allow centres 2 to 97. With fewer than five the
    // max keeps the upper limit from falling below the lower, as std::clamp requires.
    ChooseCentreBeat(std::clamp(c, 2, std::max(count - 3, 2)));
}

void CQTWaveView::Changed()
{
    Refresh(false);
    if (onResultsChanged)
        onResultsChanged();
}

int CQTWaveView::ColumnOf(uint32_t bytePosition) const
{
    // Marks are byte positions with two bytes for each lead's sample. Signed 64-bit values let a
    // mark before the page give a negative column instead of wrapping. With 12 leads, 2400 bytes
    // past the offset are 100 frames, or column 25 at 4 ms a pixel.
    const int64_t frame = 2 * static_cast<int64_t>(m_nLeadCount);
    const int64_t frames = (static_cast<int64_t>(bytePosition) - static_cast<int64_t>(m_nStartOffset)) / frame;
    return static_cast<int>(frames / wave::MsPerPixel(m_nSpeedIndex));
}

void CQTWaveView::OnQtPaint(wxPaintEvent&)
{
    wxPaintDC paint(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // The grid has its own bitmap, which is rebuilt only when the window's size changes and
    // otherwise copied.
    if (!m_grid.IsOk() || m_grid.GetWidth() != size.x || m_grid.GetHeight() != size.y)
        RebuildBuffers(size);
    wxMemoryDC composed(m_composed);
    {
        // The inner scope releases the grid bitmap from its DC before the drawing goes on.
        wxMemoryDC grid(m_grid);
        composed.Blit(0, 0, size.x, size.y, &grid, 0, 0);
    }
    DrawAll(composed, size);
    // After the waves, so that the marks lie on top; the finished picture then reaches the screen
    // in one copy, without flicker.
    DrawMarks(composed, size);
    paint.Blit(0, 0, size.x, size.y, &composed, 0, 0);
}

void CQTWaveView::DrawMarks(wxDC& dc, const wxSize& size)
{
    // Cleared before the early returns, so no columns of an earlier picture remain for clicks to
    // hit.
    std::fill(&m_markColumns[0][0][0], &m_markColumns[0][0][0] + 5 * 3 * 18, -1);
    if (m_data == nullptr || m_data->GetBeatCount() == 0)
        return;
    const wxRect rect(0, wave::kLabelBand, size.x, std::max(0, size.y - wave::kLabelBand));
    const double mspp = wave::MsPerPixel(m_nSpeedIndex);
    const int columns = wave::VisibleColumns(m_nSampleFileLength, m_nLeadCount, m_nStartOffset, rect.width, mspp);
    if (columns <= 0)
        return;
    const wave::SampleBlock block =
        wave::ReadBlock(*m_files, m_strSamplePath, m_strPacePath, m_nLeadCount, m_nStartOffset,
                        static_cast<int>(columns * mspp), wave::MarkHeader(*m_files, m_strSamplePath, m_strRawPath));
    // The smaller count keeps the lead index within both the strip and the marks.
    const int leads = std::min(m_nLeadCount, m_data->GetLeadCount());
    // The labels of the five measured beats are filled (the selected one
    // stays red).
    const int first = m_data->GetFirstBeat();
    for (int i = 0; i < m_beatWindow.Count(); ++i) {
        const int beat = m_beatWindow.first + i;
        if (beat < first || beat > first + 4 || beat == m_nSelectedBeat)
            continue;
        const int x = m_beatWindow.x[static_cast<size_t>(i)];
        const wxPoint triangle[3] = {{x - 6, 0}, {x + 6, 0}, {x, 10}};
        dc.SetPen(wxPen(kMeasuredBlue));
        dc.SetBrush(wxBrush(kMeasuredBlue));
        dc.DrawPolygon(3, triangle);
    }
    const auto y = [&](int lead, int column) {
        const int baseline = static_cast<int>(rect.height * m_leadPos[lead]) + rect.y;
        return SampleY(block, column, lead, baseline, false);
    };
    // The selected beat's QT interval, green on the selected lead.
    if (m_selectedLead < leads && m_leadShow[m_selectedLead] != 0 && m_nHighlightLead != m_selectedLead) {
        const QtMarks& row = m_data->Row(m_selectedBeatOfFive);
        // The interval is cut to the visible columns, and the test below leaves at least the two
        // points a line needs.
        const int from = std::max(ColumnOf(row.m_marks[QtMarks::kQrsOnset + m_selectedLead]), 0);
        const int to = std::min(ColumnOf(row.m_marks[QtMarks::kTEnd + m_selectedLead]), columns - 1);
        if (from < to) {
            std::vector<wxPoint> points;
            for (int c = from; c <= to; ++c)
                points.emplace_back(rect.x + c, y(m_selectedLead, c));
            dc.SetPen(wxPen(kQtGreen, 1));
            dc.DrawLines(static_cast<int>(points.size()), points.data());
        }
    }
    const int beats = std::min(5, m_data->GetBeatCount());
    for (int b = 0; b < beats; ++b) {
        const QtMarks& row = m_data->Row(b);
        for (int lead = 0; lead < leads; ++lead) {
            if (m_leadShow[lead] == 0)
                continue;
            static constexpr int kGroups[3] = {QtMarks::kQrsOnset, QtMarks::kQrsEnd, QtMarks::kTEnd};
            for (int k = 0; k < 3; ++k) {
                const int column = ColumnOf(row.m_marks[kGroups[k] + lead]);
                // Stored before the visibility test: a mark before the page keeps its negative
                // column, which OnQtLeftDown uses to pick a beat that is only partly visible.
                // Hidden leads and absent beats stay at -1.
                m_markColumns[b][k][lead] = column;
                // Every mark on the strip, also of a beat that began on the
                // page before.
                if (column < 0 || column >= columns)
                    continue;
                const bool selected = b == m_selectedBeatOfFive && lead == m_selectedLead && k == m_selectedMark;
                dc.SetPen(wxPen(selected ? kMarkRed : kMarkGrey, kTickWidth_px));
                const int at = y(lead, column);
                // DrawLine leaves out its end point, so the + 1 makes the tick reach as far below
                // the wave as above it.
                dc.DrawLine(rect.x + column, at - kTickHalf_px, rect.x + column, at + kTickHalf_px + 1);
            }
        }
    }
}

void CQTWaveView::OnQtLeftDown(wxMouseEvent& event)
{
    // Without the focus the keys for moving marks would not arrive here.
    SetFocus();
    const wxPoint p = event.GetPosition();
    // A beat label: the five beats around it (the later label wins).
    int chosen = -1;
    for (int i = 0; i < m_beatWindow.Count(); ++i) {
        const int x = m_beatWindow.x[static_cast<size_t>(i)];
        if (wxRect(x - 16, 0, 32, 32).Contains(p))
            chosen = m_beatWindow.first + i;
    }
    if (chosen >= 0 && m_data != nullptr) {
        const int count = m_data->GetBeatCount();
        ChooseCentreBeat(std::clamp(chosen, 2, std::max(count - 3, 2)));
        return;
    }
    // The lead under the click, then the mark of the selected lead.
    const wxRect rect(0, wave::kLabelBand, GetClientSize().x, std::max(0, GetClientSize().y - wave::kLabelBand));
    for (int lead = 0; lead < m_nLeadCount; ++lead) {
        if (m_leadShow[lead] == 0)
            continue;
        const int centre = static_cast<int>(rect.height * m_leadPos[lead]) + rect.y;
        // A lead answers from 8 pixels above its wave's highest point to 8 below its lowest. Where
        // rows overlap the first lead wins; a click on none keeps the selected lead.
        if (p.y >= centre + m_rowMin[lead] - 8 && p.y <= centre + m_rowMax[lead] + 8) {
            m_selectedLead = lead;
            break;
        }
    }
    for (int b = 0; b < 5; ++b) {
        const int onset = m_markColumns[b][0][m_selectedLead];
        const int end = m_markColumns[b][2][m_selectedLead];
        // A beat is picked while its T end is on the strip, also when its
        // QRS onset lies on the page before (a negative column).
        if (end < 0 || p.x < onset - kPick_px || p.x > std::max(end, onset) + kPick_px)
            continue;
        // The first beat whose span holds the click is taken. A click inside the span but not near
        // a mark selects the beat and keeps the mark's kind.
        m_selectedBeatOfFive = b;
        for (int k = 0; k < 3; ++k)
            if (m_markColumns[b][k][m_selectedLead] >= 0 &&
                std::abs(p.x - m_markColumns[b][k][m_selectedLead]) <= kPick_px) {
                m_selectedMark = k;
                break;
            }
        // Brings the rest of a beat cut off by the strip's edge into view.
        ShowSelectedBeat();
        break;
    }
    Refresh(false);
    // The ruler goes on in the base.
    if (GetRulerMode())
        event.Skip();
}

// Left and Right move the selected mark by one column and so change the results; Tab, Up and Down
// change only the selection. These keys are not skipped, so the base does not act on them as well.
void CQTWaveView::OnQtKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_TAB:
        CycleMark();
        break;
    case WXK_LEFT:
        MoveSelectedMark(-1);
        break;
    case WXK_RIGHT:
        MoveSelectedMark(1);
        break;
    case WXK_UP:
        StepLead(-1);
        break;
    case WXK_DOWN:
        StepLead(1);
        break;
    default:
        event.Skip(); // scrolling keys: the base
    }
}
