/*
 * Shows several stored recordings side by side, one scrolling pane to a case, so that their waves
 * can be compared at the same speed and gain. A pane draws nothing of a case until it is given the
 * record and data path; after that it reads the span it needs from disk at each paint instead of
 * holding the recording. Horizontal positions are counted in screen columns of several samples,
 * vertical ones as fractions of the pane's height. The dialog passes speed, gain and lead group to
 * its panes, while the ruler and magnifier settings are static and so common to them all.
 */
#include "workstation/casestore/ui/CCompareCaseDlg.h"

#include "workstation/casestore/CaseCompare.h"
#include "workstation/casestore/ui/CaseManagerTexts.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/WindowPlacement.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// The index is the lead's place in a sample frame. Painting looks names up for each lead below the
// lead count, so that count must not exceed 18.
const char* const kLeadNames[18] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
                                    "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9"};

// Reads up to `bytes` bytes from `offset`; what the file lacks stays zero.
std::vector<char> ReadSpan(const CCaseFileSet& files, const std::string& path, int64_t offset, size_t bytes)
{
    std::vector<char> data(bytes, 0);
    // The cast below would turn a negative offset into a huge position, so such a read gives an
    // empty result.
    if (offset < 0)
        return {};
    // The result is cut to the byte count ReadAt returns. Near the end of a file it is shorter
    // than asked for, so callers must go by its size.
    data.resize(files.ReadAt(path, static_cast<uint64_t>(offset), data.data(), bytes));
    return data;
}

} // namespace

// Draws label and value pairs in one row from left to right. The font and text colour stay set on
// the dc, so whatever is drawn next has to choose its own.
void DrawCompareHeader(wxDC& dc, int x, int y, const std::vector<std::pair<wxString, wxString>>& fields)
{
    dc.SetTextForeground(wxColour(0, 0, 255));
    dc.SetFont(wxFont(wxFontInfo(8).Weight(wxFONTWEIGHT_SEMIBOLD)));
    // Each piece is placed by its own measure, a space after a label and
    // two after a value: drawn as one text, a Chinese label's colon ran
    // into the value after it.
    const int space = dc.GetTextExtent(" ").x;
    for (const auto& [label, value] : fields) {
        const wxString caption = label + ":";
        dc.DrawText(caption, x, y);
        x += dc.GetTextExtent(caption).x + space;
        dc.DrawText(value, x, y);
        x += dc.GetTextExtent(value).x + 2 * space;
    }
}

// Static, so the wheel or the arrow keys in one pane set the magnifier for the others too, and the
// values outlast the dialog. Width and height are in pixels.
bool CCompareWaveView::s_rulerOn = false;
bool CCompareWaveView::s_zoomOn = false;
int CCompareWaveView::s_zoomFactor = 2;
int CCompareWaveView::s_zoomWidth = 400;
int CCompareWaveView::s_zoomHeight = 200;

namespace {

constexpr double kCountsToPixels = 0.09; // 40 px per mV at 2.25 uV per count
const wxColour kLabelWhite(255, 255, 255);
const wxColour kLabelDragged(128, 255, 128);
const wxColour kLabelHidden(185, 185, 185);

enum { ID_SMART = 40040, ID_AVERAGE = 40041, ID_SHOWALL = 40042 };

// Uses the translated menu text, or the English one when the lookup gives a negative result or an
// empty string.
wxString MenuText(const char* key, const char* english)
{
    std::string text;
    if (g_language.Lookup("IDR_SIGN_MENU", key, text) >= 0 && !text.empty())
        return wxString::FromUTF8(text);
    return english;
}

} // namespace

CCompareWaveView::CCompareWaveView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxBORDER_SIMPLE | wxWANTS_CHARS),
      m_shown(kMaxLeads, false), m_labelShown(kMaxLeads, false), m_positions(kMaxLeads, 0.0)
{
    for (int i = 0; i < 12; ++i)
        m_shown[i] = m_labelShown[i] = true;
    // wxAutoBufferedPaintDC needs this style. It also stops the background from being erased
    // before each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CCompareWaveView::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // The scroll range depends on the width, and the smart arrangement reads the scroll
        // position, so the scroll bar is updated first.
        UpdateScroll();
        Rearrange();
        event.Skip();
    });
    for (auto type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CCompareWaveView::OnScroll, this);
    Bind(wxEVT_LEFT_DOWN, &CCompareWaveView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CCompareWaveView::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CCompareWaveView::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CCompareWaveView::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CCompareWaveView::OnRightUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CCompareWaveView::OnWheel, this);
    // wxWidgets asserts when a window that captures the mouse has no handler for losing it. Both
    // kinds of drag end here, since no button-up event may follow.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_dragging = false;
        m_selectedLead = -1;
    });
    // Enter and Esc on a pane never close the comparison; the arrows size
    // the magnifier while it is on.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Returning without Skip is what keeps a key from travelling on to the dialog.
        const int key = event.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_ESCAPE || key == WXK_NUMPAD_ENTER)
            return;
        if (ResizeMagnifier(key))
            return;
        event.Skip();
    });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { SmartArrangement(); }, ID_SMART);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { AverageArrangement(); }, ID_AVERAGE);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { ShowAll(); }, ID_SHOWALL);
}

// Gives the pane its case and resets it: all leads shown, spread evenly. The path, file set and
// lead count must be in place before UpdateScroll, which works out the recording's length from
// them.
void CCompareWaveView::SetCase(const CASE_INFO& record, const std::string& dataPath, const std::string& archiveDir)
{
    m_case = record;
    m_dataPath = dataPath;
    m_pacePath = ComparePacePath(dataPath);
    auto files = std::make_shared<CCaseFileSet>();
    std::string why;
    if (!dataPath.empty() && !files->Open({m_dataPath, m_pacePath}, &why))
        WriteLog("case comparison: " + why);
    // Kept even when opening failed, which is only logged, because later code uses m_files
    // whenever the data path is not empty.
    m_files = std::move(files);
    m_leadCount = WilsonLeadCount(record.SampleFasion);
    // A sample type without a Wilson lead count is treated as 12 leads. The count is a divisor in
    // UpdateScroll, so it must not stay zero.
    if (m_leadCount == 0)
        m_leadCount = 12;
    m_paceOffset = CasePaceOffset(archiveDir, record.CaseID, dataPath);
    for (int i = 0; i < kMaxLeads; ++i)
        m_shown[i] = m_labelShown[i] = i < m_leadCount;
    UpdateScroll();
    AverageArrangement();
}

// The scroll range is counted in columns, and the speed decides how many samples make a column, so
// the range is worked out again.
void CCompareWaveView::SetSpeed(int speedIndex)
{
    m_speedIndex = speedIndex;
    UpdateScroll();
    Refresh(false);
}

// The gain decides how many groups the leads are split into, so the old group may no longer exist
// and the first one is shown.
void CCompareWaveView::SetGain(int gainIndex)
{
    m_gainIndex = gainIndex;
    ShowLeadGroup(0);
}

// Shows one group of leads and hides the labels of the rest. With a group size of 3, group 1
// starts at lead 3 and stops before lead 6. The last group runs to the lead count and so takes any
// remainder. When the gain has a single group, all leads are shown whatever `group` is.
void CCompareWaveView::ShowLeadGroup(int group)
{
    const int groups = CompareGroupCount(m_gainIndex);
    const int size = CompareGroupSize(m_leadCount, groups);
    const int first = group * size;
    const int last = group == groups - 1 ? m_leadCount : first + size;
    for (int i = 0; i < kMaxLeads; ++i)
        m_shown[i] = m_labelShown[i] = groups == 1 ? i < m_leadCount : (i >= first && i < last && i < m_leadCount);
    Rearrange();
}

void CCompareWaveView::ShowAll()
{
    for (int i = 0; i < kMaxLeads; ++i)
        m_shown[i] = m_labelShown[i] = i < m_leadCount;
    Rearrange();
}

// Only the wave is switched. The label stays, so a second click can bring the lead back, and no
// positions change, so the other waves keep their places.
void CCompareWaveView::ToggleLead(int lead)
{
    if (lead < 0 || lead >= m_leadCount || !m_labelShown[lead])
        return;
    m_shown[lead] = !m_shown[lead];
    Refresh(false);
}

// The position is the baseline as a fraction of the pane's height, 0 at the top and 1 at the
// bottom. It holds until the leads are next arranged, which a scroll, a resize or a change of
// group does.
void CCompareWaveView::MoveLead(int lead, double position)
{
    if (lead < 0 || lead >= kMaxLeads)
        return;
    m_positions[lead] = std::clamp(position, 0.0, 1.0);
    Refresh(false);
}

// Repeats the arrangement chosen last. Both arrangements record themselves in m_arrangement and
// repaint, so callers need no Refresh of their own.
void CCompareWaveView::Rearrange()
{
    m_arrangement == 1 ? SmartArrangement() : AverageArrangement();
}

void CCompareWaveView::AverageArrangement()
{
    std::vector<int> shown;
    for (int i = 0; i < m_leadCount; ++i)
        if (m_shown[i])
            shown.push_back(i);
    const int k = static_cast<int>(shown.size());
    // Each shown lead gets an equal band and sits in its middle: three leads land at 1/6, 3/6 and
    // 5/6. Hidden leads keep their old positions. With no lead shown the loop does not run, so k =
    // 0 never divides.
    for (int j = 0; j < k; ++j)
        m_positions[shown[j]] = (2.0 * j + 1) / (2.0 * k);
    m_arrangement = 0;
    Refresh(false);
}

// Reads the samples behind `width` columns and returns how many columns can be used, 0 when there
// is no data. `samples` may hold part of a further column at its end, so loops must go by the
// returned count.
int CCompareWaveView::ReadColumns(int64_t firstColumn, int width, std::vector<char>& samples) const
{
    samples.clear();
    if (m_dataPath.empty() || firstColumn < 0)
        return 0;
    const int spp = CompareSamplesPerColumn(m_speedIndex);
    const int64_t fileBytes = static_cast<int64_t>(m_files->Length(m_dataPath));
    const int columns = CompareVisibleColumns(fileBytes, m_leadCount, spp, firstColumn, width);
    if (columns <= 0)
        return 0;
    // A frame holds one 16-bit sample of each lead, and a column spans spp frames. With 12 leads
    // and 4 samples a column, a frame is 24 bytes and a column 96, so column 100 starts at byte
    // 9600.
    const int64_t frameBytes = 2 * static_cast<int64_t>(m_leadCount);
    samples =
        ReadSpan(*m_files, m_dataPath, firstColumn * spp * frameBytes, static_cast<size_t>(columns) * spp * frameBytes);
    // Only whole columns that the file really gave.
    return std::min<int>(columns, static_cast<int>(samples.size() / (frameBytes * spp)));
}

// Spaces the leads by the deflection each one has in the visible span, so a tall wave gets more
// room than a flat one. It measures the data first, then stacks the shown leads from the top.
void CCompareWaveView::SmartArrangement()
{
    const wxRect wave = WaveArea();
    const int64_t position = std::max(0, GetScrollPos(wxHORIZONTAL));
    const int spp = CompareSamplesPerColumn(m_speedIndex);
    const double g = CompareGainMm(m_gainIndex) / 10.0;
    std::vector<char> raw;
    const int columns = ReadColumns(position, std::max(0, wave.width - 11), raw);
    const auto* samples = reinterpret_cast<const int16_t*>(raw.data());
    std::vector<int> top(kMaxLeads, 0), bottom(kMaxLeads, 0);
    for (int lead = 0; lead < m_leadCount; ++lead) {
        for (int c = 0; c < columns; ++c) {
            const int v = PickColumnValue(samples + static_cast<size_t>(c) * spp * m_leadCount, spp, m_leadCount, lead);
            // Height above the baseline in pixels, where 2048 lies on the baseline. At 10 mm/mV a
            // value of 2492 gives 444 * 0.09, cut to 39.
            const int a = static_cast<int>((v - 2048) * kCountsToPixels * g);
            // The first column sets both limits, so a wave wholly above or below the baseline is
            // not measured as if it touched it. Without any columns both stay 0.
            if (c == 0)
                top[lead] = bottom[lead] = a;
            else if (a > top[lead])
                top[lead] = a;
            else if (a < bottom[lead])
                bottom[lead] = a;
        }
    }
    std::vector<int> shown;
    double total = 0;
    for (int i = 0; i < m_leadCount; ++i)
        if (m_shown[i]) {
            shown.push_back(i);
            total += top[i] - bottom[i];
        }
    const double height = wave.height;
    const int k = static_cast<int>(shown.size());
    double gap = 0, scale = total;
    // If the waves fit, the spare height is split into k + 1 gaps: two spans of 100 in a height of
    // 500 leave gaps of 100. If they don't, the gap stays 0 and dividing by the total squeezes the
    // baselines together, while the waves keep their gain and overlap.
    if (height > total) {
        gap = (height - total) / (k + 1);
        scale = height;
    }
    // Happens when both the pane's height and the total are 0; dividing by it would spoil the
    // positions.
    if (scale <= 0)
        scale = 1;
    double running = std::trunc(gap);
    for (int lead : shown) {
        // The baseline lies below the running top by the wave's upward deflection. With a running
        // top of 100, a height of 500 and a wave from 80 to -20, it is 180 / 500 = 0.36, and the
        // next lead starts from 300.
        m_positions[lead] = (std::abs(top[lead]) + running) / scale;
        running += std::trunc(top[lead] - bottom[lead] + gap);
    }
    m_arrangement = 1;
    Refresh(false);
}

// The part right of the label column. In a pane narrower than that column the width is held at 0,
// which callers test before drawing or scrolling.
wxRect CCompareWaveView::WaveArea() const
{
    const wxSize size = GetClientSize();
    return wxRect(kLabelColumn, 0, std::max(0, size.x - kLabelColumn), size.y);
}

int CCompareWaveView::LabelHeight() const
{
    return 16;
}

// The label is centred on its lead's baseline: at 0.5 in a pane 400 high it starts at y = 192. A
// lead without a label gives an empty rectangle, which contains no point, so hit tests need no
// check of their own.
wxRect CCompareWaveView::LabelRect(int lead) const
{
    if (lead < 0 || lead >= m_leadCount || !m_labelShown[lead])
        return wxRect();
    const wxRect wave = WaveArea();
    const int y = wave.y + static_cast<int>(wave.height * m_positions[lead]);
    const int h = LabelHeight();
    return wxRect(0, y - h / 2, kLabelColumn, h);
}

int CCompareWaveView::LabelAt(const wxPoint& point) const
{
    // Labels are painted in rising order, so the search runs backwards to find the one on top
    // where two overlap.
    for (int lead = m_leadCount - 1; lead >= 0; --lead)
        if (LabelRect(lead).Contains(point))
            return lead;
    return -1;
}

void CCompareWaveView::UpdateScroll()
{
    const wxRect wave = WaveArea();
    if (wave.width <= 0)
        return;
    const int spp = CompareSamplesPerColumn(m_speedIndex);
    const int64_t frames = m_dataPath.empty() ? 0 : static_cast<int64_t>(m_files->Length(m_dataPath)) / 2 / m_leadCount;
    // The cap keeps the sum below within an int for a very long file.
    const int data = static_cast<int>(std::min<int64_t>(frames / spp, 1 << 30));
    const int position = std::max(0, GetScrollPos(wxHORIZONTAL));
    // Half a pane is added so that the end of the recording can be scrolled to the middle. With a
    // width of 800 and 5000 columns the range is 5400, the last position 4600, and the data ends
    // at column 400 of the pane.
    SetScrollbar(wxHORIZONTAL, position, wave.width, wave.width / 2 + data);
}

void CCompareWaveView::OnScroll(wxScrollWinEvent& event)
{
    int position = GetScrollPos(wxHORIZONTAL);
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_LINEUP)
        position -= 1;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        position += 1;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        position -= 50;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        position += 50;
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE)
        position = event.GetPosition();
    // The inner max covers a recording shorter than the pane, where range minus thumb is negative
    // and std::clamp would get a high limit below its low one.
    position = std::clamp(position, 0, std::max(0, GetScrollRange(wxHORIZONTAL) - GetScrollThumb(wxHORIZONTAL)));
    SetScrollPos(wxHORIZONTAL, position);
    // The smart arrangement follows the newly visible span.
    Rearrange();
}

// Draws the paper from the rectangle's top left corner, so a caller wanting part of a larger grid
// must start on a major line. Unmagnified, minor lines are 4 px apart and major ones 20 px, which
// makes a major square 0.5 mV high at 10 mm/mV.
void CCompareWaveView::DrawGrid(wxDC& dc, const wxRect& rect, int factor) const
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(240, 255, 255)));
    dc.DrawRectangle(rect);
    const int minor = 4 * factor, major = 20 * factor;
    dc.SetPen(wxPen(wxColour(255, 224, 223), factor));
    for (int i = 0; i * minor <= rect.width; ++i)
        if (i % 5)
            dc.DrawLine(rect.x + i * minor, rect.y, rect.x + i * minor, rect.GetBottom() + 1);
    for (int j = 0; j * minor <= rect.height; ++j)
        if (j % 5)
            dc.DrawLine(rect.x, rect.y + j * minor, rect.GetRight() + 1, rect.y + j * minor);
    dc.SetPen(wxPen(wxColour(240, 143, 143), factor));
    for (int i = 0; i * major <= rect.width; ++i)
        dc.DrawLine(rect.x + i * major, rect.y, rect.x + i * major, rect.GetBottom() + 1);
    for (int j = 0; j * major <= rect.height; ++j)
        dc.DrawLine(rect.x, rect.y + j * major, rect.GetRight() + 1, rect.y + j * major);
}

// `rect` places and scales the waves; `clip` limits what is drawn. The column at rect.x is
// position + columnOffset, so the magnifier can start inside the span without reading what lies to
// its left.
void CCompareWaveView::DrawWaves(wxDC& dc, const wxRect& rect, const wxRect& clip, int64_t position, int factor,
                                 int64_t columnOffset) const
{
    if (m_dataPath.empty() || rect.width <= 0 || clip.IsEmpty())
        return;
    const int spp = CompareSamplesPerColumn(m_speedIndex);
    // Columns beyond the clip are never drawn, so never read either.
    const int width = std::min(rect.width, clip.width / factor + 2);
    std::vector<char> raw;
    const int64_t first = position + columnOffset;
    const int columns = ReadColumns(first, width, raw);
    if (columns <= 0)
        return;
    const auto* samples = reinterpret_cast<const int16_t*>(raw.data());
    const double scale = kCountsToPixels * factor * CompareGainMm(m_gainIndex) / 10.0;
    wxDCClipper clipper(dc, clip);
    const int limitTop = clip.y - 1, limitBottom = clip.GetBottom() + 1;
    for (int lead = 0; lead < m_leadCount; ++lead) {
        if (!m_shown[lead])
            continue;
        dc.SetPen(wxPen(lead == m_selectedLead ? wxColour(0, 128, 0) : *wxBLACK, factor > 1 ? 2 : 1));
        const int baseline = rect.y + static_cast<int>(rect.height * m_positions[lead]);
        wxPoint previous;
        for (int c = 0; c < columns; ++c) {
            const int v = PickColumnValue(samples + static_cast<size_t>(c) * spp * m_leadCount, spp, m_leadCount, lead);
            // Clamped just outside the clip: a large deflection never
            // reaches coordinates the drawing cannot hold.
            const int y = std::clamp(baseline - static_cast<int>((v - 2048) * scale), limitTop, limitBottom);
            const wxPoint point(rect.x + c * factor, y);
            if (c > 0)
                dc.DrawLine(previous, point);
            previous = point;
        }
    }
    // Pace marks of the case's own pace file, shifted by its own offset.
    const std::vector<char> pace =
        ReadSpan(*m_files, m_pacePath, first * spp + m_paceOffset, static_cast<size_t>(columns) * spp);
    dc.SetPen(wxPen(wxColour(0, 0, 255), factor));
    for (size_t s = 0; s < pace.size(); ++s)
        if (pace[s] == 1) {
            const int x = rect.x + static_cast<int>(s / spp) * factor;
            dc.DrawLine(x, clip.y + 14, x, clip.y + 14 + 6 * factor);
        }
}

// Paints from back to front: grid, header, waves, labels, then the magnifier and the ruler, which
// must cover what is beneath them.
void CCompareWaveView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxRect wave = WaveArea();
    dc.SetBackground(wxBrush(wxColour(240, 255, 255)));
    dc.Clear();
    if (wave.width <= 0)
        return;
    DrawGrid(dc, wave, 1);

    // Header: name and check time.
    if (!m_case.CaseID.empty()) {
        char time[40];
        std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", m_case.CheckTime.wYear,
                      m_case.CheckTime.wMonth, m_case.CheckTime.wDay, m_case.CheckTime.wHour, m_case.CheckTime.wMinute,
                      m_case.CheckTime.wSecond);
        DrawCompareHeader(dc, wave.x + 4, 1,
                          {{CaseText("IDS_TXT_109", "Name"), wxString::FromUTF8(m_case.CaseName)},
                           {CaseText("IDS_TXT_226", "Time"), time}});
    }

    const int64_t position = std::max(0, GetScrollPos(wxHORIZONTAL));
    DrawWaves(dc, wave, wave, position, 1, 0);

    // Label column: white labels, green while dragged, grey while hidden.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
    dc.DrawRectangle(0, 0, kLabelColumn, size.y);
    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_SEMIBOLD)));
    for (int lead = 0; lead < m_leadCount; ++lead) {
        const wxRect label = LabelRect(lead);
        if (label.IsEmpty())
            continue;
        dc.SetTextForeground(lead == m_selectedLead ? kLabelDragged : m_shown[lead] ? kLabelWhite : kLabelHidden);
        const wxString name = kLeadNames[lead];
        const wxSize text = dc.GetTextExtent(name);
        dc.DrawText(name, kLabelColumn - text.x - 2, label.y + (label.height - text.y) / 2);
    }

    // The magnifier: the area around the cursor Z times larger, with the
    // point under the cursor kept in place.
    if (s_zoomOn && !m_zoomRect.IsEmpty()) {
        const int z = s_zoomFactor;
        const wxRect m = m_zoomRect;
        // The whole wave area enlarged z times, shifted so that the cursor's point stays put. With
        // wave.x = 40, the cursor at 240 and z = 2, r.x is -160, and the point 200 px into the
        // wave lands at -160 + 400 = 240 again.
        const wxRect r(wave.x - (m_zoomCursor.x - wave.x) * (z - 1), wave.y - (m_zoomCursor.y - wave.y) * (z - 1),
                       wave.width * z, wave.height * z);
        {
            wxDCClipper clipper(dc, m);
            const int step = 20 * z;
            // Steps back to the enlarged grid's major line at or left of the lens, since DrawGrid
            // starts on one. With m.x = 140, r.x = -160 and step 40, the remainder is 20 and left
            // is 120. The second remainder keeps the result from going negative.
            const int left = m.x - ((m.x - r.x) % step + step) % step;
            const int top = m.y - ((m.y - r.y) % step + step) % step;
            DrawGrid(dc, wxRect(left, top, m.GetRight() - left + 1, m.GetBottom() - top + 1), z);
        }
        // Across, drawing starts at the lens and skips the columns left of it: (140 + 160) / 2 =
        // 150. Down, it keeps the enlarged area's top and height, so the baselines spread with the
        // zoom.
        DrawWaves(dc, wxRect(m.x, r.y, m.width, r.height), m, position, z, (m.x - r.x) / z);
        dc.SetPen(wxPen(wxColour(128, 128, 128)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(m);
        dc.SetTextForeground(wxColour(255, 0, 255));
        dc.DrawText(wxString::Format("%d.0X", z), m.x + 2, m.y + 2);
    }

    if (m_dragging && s_rulerOn) {
        dc.SetPen(wxPen(wxColour(160, 160, 0)));
        dc.SetBrush(wxBrush(wxColour(250, 250, 0), wxBRUSHSTYLE_CROSSDIAG_HATCH));
        dc.DrawRectangle(wxRect(m_rulerStart, m_rulerEnd));
    }
}

// Places the lens around the cursor, or removes it when the cursor is outside the waves or the
// magnifier is off. Near an edge the lens is cut off, not pushed back, so it stays around the
// cursor.
void CCompareWaveView::MoveMagnifier(const wxPoint& cursor)
{
    const wxRect old = m_zoomRect;
    const wxRect wave = WaveArea();
    if (s_zoomOn && wave.Contains(cursor)) {
        const int left = std::max(cursor.x - s_zoomWidth / 2, wave.x);
        const int top = std::max(cursor.y - s_zoomHeight / 2, wave.y);
        const int right = std::min(cursor.x + s_zoomWidth / 2, wave.GetRight());
        const int bottom = std::min(cursor.y + s_zoomHeight / 2, wave.GetBottom());
        m_zoomRect = wxRect(wxPoint(left, top), wxPoint(right, bottom));
        m_zoomCursor = cursor;
    } else {
        m_zoomRect = wxRect();
    }
    if (old != m_zoomRect)
        Refresh(false);
}

// Steps the zoom through 1 to 10 and wraps round at both ends: forward from 10 gives 1, backward
// from 1 gives 10.
void CCompareWaveView::WheelMagnifier(int rotation)
{
    if (!s_zoomOn || m_zoomRect.IsEmpty() || rotation == 0)
        return;
    if (rotation < 0)
        s_zoomFactor = s_zoomFactor <= 1 ? 10 : s_zoomFactor - 1;
    else
        s_zoomFactor = s_zoomFactor >= 10 ? 1 : s_zoomFactor + 1;
    Refresh(false);
}

// Returns true when the key belongs to the magnifier, even at a size limit, so the arrow doesn't
// also move the focus in the dialog. The limit is tested before the step: a width of 60 still
// shrinks to 40.
bool CCompareWaveView::ResizeMagnifier(int keyCode)
{
    if (!s_zoomOn || m_zoomRect.IsEmpty())
        return false;
    switch (keyCode) {
    case WXK_LEFT:
        if (s_zoomWidth > 50)
            s_zoomWidth -= 20;
        break;
    case WXK_RIGHT:
        if (s_zoomWidth < 1200)
            s_zoomWidth += 20;
        break;
    case WXK_UP:
        if (s_zoomHeight < 1000)
            s_zoomHeight += 20;
        break;
    case WXK_DOWN:
        if (s_zoomHeight > 100)
            s_zoomHeight -= 20;
        break;
    default:
        return false;
    }
    // The size changed but the mouse did not move, so the lens is rebuilt around the last cursor
    // position.
    MoveMagnifier(m_zoomCursor);
    Refresh(false);
    return true;
}

// Starts one of two drags: a label, marked by m_selectedLead, or the ruler, marked by m_dragging.
// The mouse is captured so that the release arrives even outside the pane.
void CCompareWaveView::OnLeftDown(wxMouseEvent& event)
{
    const wxPoint point = event.GetPosition();
    if (point.x < kLabelColumn) {
        const int lead = LabelAt(point);
        if (lead >= 0 && m_shown[lead]) {
            m_selectedLead = lead;
            // Remembers where in the label it was gripped, so it does not jump to the cursor on
            // the first move.
            m_grabOffset = point.y - LabelRect(lead).y;
            if (!HasCapture())
                CaptureMouse();
            Refresh(false);
        }
    } else if (s_rulerOn && WaveArea().Contains(point)) {
        m_dragging = true;
        m_rulerStart = m_rulerEnd = point;
        if (!HasCapture())
            CaptureMouse();
    }
    event.Skip();
}

void CCompareWaveView::OnMotion(wxMouseEvent& event)
{
    const wxPoint point = event.GetPosition();
    const wxRect wave = WaveArea();
    if (m_selectedLead >= 0 && event.LeftIsDown()) {
        // The label stays inside the label column.
        const int h = LabelHeight();
        const int top = point.y - m_grabOffset;
        // A move past either end is ignored, not clamped. Gripped 5 px down with the mouse at 205,
        // the label's top is 200 and its centre 208, which is 0.52 of a pane 400 high.
        if (top > 0 && top + h < GetClientSize().y && wave.height > 0)
            MoveLead(m_selectedLead, (top + h / 2.0 - wave.y) / wave.height);
    } else if (m_dragging) {
        // With the mouse captured, points outside the pane arrive too, so the corner is held
        // inside the waves.
        m_rulerEnd =
            wxPoint(std::clamp(point.x, wave.x, wave.GetRight()), std::clamp(point.y, wave.y, wave.GetBottom()));
        Refresh(false);
    } else if (s_zoomOn) {
        // Key events go to the focused window, so the pane under the mouse takes the focus for the
        // arrow keys to size its lens.
        if (wave.Contains(point))
            SetFocus();
        MoveMagnifier(point);
    }
    event.Skip();
}

void CCompareWaveView::OnLeftUp(wxMouseEvent& event)
{
    // The capture goes first, because the message box below runs its own event loop and needs the
    // mouse.
    if (HasCapture())
        ReleaseMouse();
    if (m_selectedLead >= 0) {
        m_selectedLead = -1;
        Refresh(false);
        event.Skip();
        return;
    }
    if (!m_dragging) {
        event.Skip();
        return;
    }
    m_dragging = false;
    Refresh(false);
    if (m_rulerEnd == m_rulerStart)
        return;
    const int w = std::abs(m_rulerEnd.x - m_rulerStart.x) - 1, h = std::abs(m_rulerEnd.y - m_rulerStart.y) - 1;
    // Undoes the drawing scale of 40 px per mV at 10 mm/mV, or 4 px per mm. At that gain 40 px
    // read 1.00 mV; at 25 mm/s a width of 100 px reads 1000 ms.
    const double amplitude = h * 10.0 / CompareGainMm(m_gainIndex) / 40.0;
    const double ms = w * 250.0 / CompareSpeedMm(m_speedIndex);
    wxMessageBox(wxString::Format("%.2f mV   %.0f ms   %d bpm", amplitude, ms, RulerHeartRate(ms)),
                 CaseText("IDS_TXT_256", "Ruler"), wxOK, this);
}

// Ends the ruler and the magnifier. Both flags are shared, so this switches the tools off for the
// other panes as well.
void CCompareWaveView::OnRightDown(wxMouseEvent& event)
{
    m_dragging = false;
    if (s_zoomOn) {
        s_zoomOn = false;
        if (HasCapture())
            ReleaseMouse();
        m_zoomRect = wxRect();
    }
    s_rulerOn = false;
    Refresh(false);
    event.Skip();
}

// Acts in the label column only: on a label it shows or hides the lead, beside the labels it opens
// the arrangement menu. The menu's commands come back through the handlers bound in the
// constructor.
void CCompareWaveView::OnRightUp(wxMouseEvent& event)
{
    const wxPoint point = event.GetPosition();
    if (point.x >= kLabelColumn) {
        event.Skip();
        return;
    }
    const int lead = LabelAt(point);
    if (lead >= 0) {
        ToggleLead(lead);
        return;
    }
    wxMenu menu;
    menu.Append(ID_SMART, MenuText("IDM0", "&Smart Arrangement"));
    menu.Append(ID_AVERAGE, MenuText("IDM1", "&Average Arrangement"));
    menu.AppendSeparator();
    menu.Append(ID_SHOWALL, MenuText("IDM3", "Show A&ll"));
    PopupMenu(&menu, point);
}

void CCompareWaveView::OnWheel(wxMouseEvent& event)
{
    if (s_zoomOn && WaveArea().Contains(event.GetPosition())) {
        WheelMagnifier(event.GetWheelRotation());
        // Not skipped, so the wheel changes the zoom without scrolling anything as well.
        return;
    }
    event.Skip();
}

CCompareCaseDlg::CCompareCaseDlg(wxWindow* parent, const std::vector<CASE_INFO>& cases, const std::string& archiveDir)
    : wxDialog(parent, wxID_ANY, CaseText("IDC_COMPAREWAVE", "Compare Cases"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* tools = new wxBoxSizer(wxHORIZONTAL);
    tools->Add(new wxStaticText(this, 1163, CaseText("IDS_TXT_038", "Speed:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_speed = new wxChoice(this, 1165);
    for (const char* speed : {"12.5mm/s", "25.0mm/s", "50.0mm/s"})
        m_speed->Append(speed);
    // SetSelection sends no event, so the panes are not told of this choice; their own starting
    // speed and gain must match the two lists.
    m_speed->SetSelection(1);
    tools->Add(m_speed, 0, wxALL, 4);
    tools->Add(new wxStaticText(this, 1164, CaseText("IDS_TXT_039", "Gain:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_gain = new wxChoice(this, 1166);
    // The place in this list is the gain index handed to the panes, so the order must agree with
    // CompareGainMm and CompareGroupCount.
    for (const char* gain : {"5mm/mV", "10mm/mV", "10mm/mV(2)", "10mm/mV(3)", "10mm/mV(4)", "20mm/mV", "20mm/mV(2)",
                             "20mm/mV(3)", "20mm/mV(4)"})
        m_gain->Append(gain);
    m_gain->SetSelection(1);
    tools->Add(m_gain, 0, wxALL, 4);
    for (int g = 0; g < 4; ++g) {
        auto* button = new wxButton(this, 2093 + g, wxString::Format("%d", g + 1), wxDefaultPosition, wxSize(44, -1));
        // Off until a gain with more than one lead group is chosen; the gain handler below enables
        // as many buttons as there are groups.
        button->Disable();
        button->Bind(wxEVT_BUTTON, [this, g](wxCommandEvent&) {
            for (CCompareWaveView* pane : m_panes)
                pane->ShowLeadGroup(g);
        });
        m_groups.push_back(button);
        tools->Add(button, 0, wxALL, 2);
    }
    m_ruler = new wxButton(this, 2100, CaseText("IDS_TXT_256", "Ruler"));
    m_ruler->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleRuler(); });
    tools->Add(m_ruler, 0, wxALL, 2);
    m_zoom = new wxButton(this, 2108, CaseText("IDS_TXT_ZOOM", "Magnifier"));
    m_zoom->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleZoom(); });
    tools->Add(m_zoom, 0, wxALL, 2);
    top->Add(tools, 0);

    // Cases beyond the limit are left out.
    const int count = std::min<int>(static_cast<int>(cases.size()), kCompareMaxCases);
    const PaneGrid grid = ComparePaneGrid(count);
    if (grid.rows > 0) {
        auto* panes = new wxGridSizer(grid.rows, grid.columns, 2, 2);
        for (int i = 0; i < grid.rows * grid.columns; ++i) {
            auto* pane = new CCompareWaveView(this);
            // The grid can have more cells than cases. A spare cell gets a pane without a case,
            // which draws only the grid and is kept out of m_panes, so speed, gain and group
            // changes pass it by.
            if (i < count) {
                pane->SetCase(cases[i], CompareDataPath(archiveDir, cases[i].CaseID), archiveDir);
                m_panes.push_back(pane);
            }
            panes->Add(pane, 1, wxEXPAND);
        }
        top->Add(panes, 1, wxEXPAND);
    }
    SetSizer(top);
    SizeWithinWorkArea(this, wxSize(1200, 800));
    CentreOnOwner(this);

    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        for (CCompareWaveView* pane : m_panes)
            pane->SetSpeed(m_speed->GetSelection());
    });
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int index = m_gain->GetSelection();
        const int groups = CompareGroupCount(index);
        for (int g = 0; g < 4; ++g)
            m_groups[g]->Enable(groups > 1 && g < groups);
        for (CCompareWaveView* pane : m_panes)
            pane->SetGain(index);
    });
    Layout();
}

// The ruler and the magnifier exclude each other, as both use the mouse over the waves. The point
// (-1, -1) lies outside any wave area, so it takes the lens off each pane.
void CCompareCaseDlg::ToggleRuler()
{
    CCompareWaveView::s_rulerOn = !CCompareWaveView::s_rulerOn;
    if (CCompareWaveView::s_rulerOn)
        CCompareWaveView::s_zoomOn = false;
    for (CCompareWaveView* pane : m_panes)
        pane->MoveMagnifier(wxPoint(-1, -1));
}

void CCompareCaseDlg::ToggleZoom()
{
    CCompareWaveView::s_zoomOn = !CCompareWaveView::s_zoomOn;
    if (CCompareWaveView::s_zoomOn)
        CCompareWaveView::s_rulerOn = false;
    // Only switching off needs work here; once on, the lens appears when the mouse next moves over
    // a pane.
    if (!CCompareWaveView::s_zoomOn)
        for (CCompareWaveView* pane : m_panes)
            pane->MoveMagnifier(wxPoint(-1, -1));
}
