/*
 * Shows the waves of a case as a scrolling picture with beat labels, a time axis, a ruler, a
 * magnifier and beat editing. Setup names the files and resets the state, scrolling turns a bar
 * position into the byte offset m_nStartOffset, and a paint reads the samples from there. Painting
 * also feeds the input handlers: the beat window and the strip selectors it leaves behind are what
 * a later click or key is matched against. A beat edit is written through a copy of the case,
 * after which the files are opened anew. The owner is told through callbacks, each of which may be
 * empty.
 */
#include "workstation/review/ui/CWaveView.h"

#include "workstation/core/LabelPlacement.h"

#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/review/BeatEditing.h"
#include "workstation/review/ModuleRefresh.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/mdi.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const wxColour kBackground(240, 255, 255);
const wxColour kSmallGrid(255, 224, 223);
const wxColour kBigGrid(240, 143, 143);
const wxColour kBlue(0, 0, 255);
const wxColour kRed(255, 0, 0);
const wxColour kSelector(255, 155, 255);
const wxColour kRuler(0, 128, 255);
const wxColour kDrag(250, 250, 0);

// The page of the main window the view lies in; null outside one.
wxMDIChildFrame* PageOf(wxWindow* window)
{
    for (wxWindow* up = window->GetParent(); up != nullptr; up = up->GetParent())
        if (auto* page = dynamic_cast<wxMDIChildFrame*>(up))
            return page;
    return nullptr;
}

} // namespace

// An empty file set stands in until Setup is called, so that a paint which comes earlier does not
// meet a null pointer.
CWaveView::CWaveView(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxWANTS_CHARS | wxBORDER_NONE),
      m_files(std::make_shared<CCaseFileSet>())
{
    // OnPaint covers the whole client area from a bitmap, so erasing the background first would
    // only make it flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    for (int i = 0; i < 18; ++i) {
        m_leadShow[i] = 1;
        // The centres of twelve equal bands: row 0 lies at 1/24 and row 11 at 23/24 of the height.
        // Rows from 12 on start below the area until they are given a position.
        m_leadPos[i] = (2.0 * i + 1) / 24.0;
    }
    Bind(wxEVT_PAINT, &CWaveView::OnPaint, this);
    Bind(wxEVT_SIZE, &CWaveView::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CWaveView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CWaveView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CWaveView::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CWaveView::OnWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CWaveView::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CWaveView::OnKeyDown, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CWaveView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CWaveView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CWaveView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CWaveView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CWaveView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CWaveView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CWaveView::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CWaveView::OnScroll, this);
    // The rhythm strip's lead menu.
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& event) {
            // The distance from the first id is the lead, so the fourth entry is lead 3.
            // m_nRhythmStrip was set by OnLeftDown just before the menu opened.
            m_waveStyle.SetAddedLead(m_nRhythmStrip, event.GetId() - CommandId(32806));
            SaveWaveStyle(m_waveStyle, m_nLeadCount);
            OnScrollPosChanged(m_nLeadSort);
        },
        CommandId(32806), CommandId(32823));
    // A page of the main window is no top-level window: nothing gives its
    // windows the keyboard when it opens or comes to the front, and the
    // paging and beat keys did nothing until a click. The waves take it.
    if (wxMDIChildFrame* page = PageOf(this)) {
        page->Bind(wxEVT_ACTIVATE, &CWaveView::OnPageActivate, this);
        page->Bind(wxEVT_CHILD_FOCUS, &CWaveView::OnPageChildFocus, this);
        // The first page of the main window is the front one before its
        // windows exist.
        CallAfter(&CWaveView::TakeKeyboard);
    }
}

CWaveView::~CWaveView()
{
    // The toolkit does not allow a window to be destroyed while it holds the mouse.
    if (HasCapture())
        ReleaseMouse();
    // A view may go before its page does.
    if (wxMDIChildFrame* page = PageOf(this)) {
        page->Unbind(wxEVT_ACTIVATE, &CWaveView::OnPageActivate, this);
        page->Unbind(wxEVT_CHILD_FOCUS, &CWaveView::OnPageChildFocus, this);
    }
}

// The order matters: ReloadFiles uses m_paths and the lead count, the lengths need the open files
// and the path strings, and the scroll range at the end needs the lengths and the speed. Without a
// given file set the view opens its own.
void CWaveView::Setup(const CasePaths& paths, int leadCount, const std::string& settingsIni, int leadSort,
                      std::shared_ptr<const CCaseFileSet> files)
{
    m_paths = paths;
    // The row arrays have 18 entries, so a count outside 1 to 18 falls back to 12.
    m_nLeadCount = leadCount >= 1 && leadCount <= 18 ? leadCount : 12;
    // More than three leads read the Wilson files, up to three the Frank files. ReloadFiles and
    // DrawBeatLabels make the same choice and have to stay in step with it.
    const int system = m_nLeadCount > 3 ? kWilsonLeads : kFrankLeads;
    m_strSamplePath = paths.filtered[system];
    m_strBeatPath = paths.beats[system];
    m_strPacePath = paths.pace[system];
    m_strRawPath = paths.raw[system];
    m_strLeadOffPath = paths.leadOff[system];
    m_strOverloadPath = paths.overload[system];
    if (files != nullptr)
        m_files = std::move(files);
    else
        ReloadFiles();
    {
        // The layout of the lead-off words, from the record beside the file.
        std::string bytes(m_files->Length(m_strLeadOffPath), '\0');
        // The buffer is sized for the whole file and then cut to the bytes that were really read,
        // so a short read leaves no zero tail for the detection.
        bytes.resize(m_files->ReadAt(m_strLeadOffPath, 0, bytes.data(), bytes.size()));
        m_leadOffLayout = DetectLeadOffLayout(m_strLeadOffPath, bytes, LeadOffLayout::Workstation);
    }
    m_settingsIni = settingsIni;
    m_nLeadSort = leadSort;
    m_waveStyle = DefaultWaveStyle(m_nLeadCount);
    m_nStartOffset = 0;
    m_nSelectedBeat = 0;
    m_bRuler = m_bRulerLines = m_bEdit = m_bMagnifier = m_bSelect = 0;
    m_nSpeedIndex = m_nGainIndex = 1;
    // The old case's beats must not be hit by a click that arrives before the next paint.
    m_beatWindow.Clear();
    m_nSampleFileLength = m_files->Length(m_strSamplePath);
    m_nBeatFileLength = m_files->Length(m_strBeatPath);
    UpdateScrollRange(false);
}

void CWaveView::Setup(std::shared_ptr<CCaseReadState> state, int leadCount, const std::string& settingsIni,
                      int leadSort)
{
    // The paths are taken before the state is moved into m_case. A null state gives empty paths,
    // and EditBeatAt then works without a case state.
    const CasePaths paths = state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {};
    m_case = std::move(state);
    Setup(paths, leadCount, settingsIni, leadSort);
}

void CWaveView::ReloadFiles()
{
    // The new set is filled aside and then swapped in, so another holder of the old set keeps it
    // unchanged. A failed open is only logged; the view goes on with what the new set holds.
    auto files = std::make_shared<CCaseFileSet>();
    std::string error;
    if (!files->Open(wave::WaveFilePaths(m_paths, m_nLeadCount > 3 ? kWilsonLeads : kFrankLeads), &error))
        WriteLog("wave view: " + error);
    m_files = std::move(files);
    // The beat count and the scroll range are worked out from these cached lengths, so they have
    // to follow each new file set.
    m_nSampleFileLength = m_files->Length(m_strSamplePath);
    m_nBeatFileLength = m_files->Length(m_strBeatPath);
}

// The fraction counts from the top of the wave area, 0, to its foot, 1, and is not clamped here.
// The row stays highlighted in the given colour until ClearLeadHighlight. Returns 0 and changes
// nothing for a row outside the arrays.
int CWaveView::SetLeadPosition(double fraction, int row, const wxColour& colour)
{
    if (row < 0 || row >= 18)
        return 0;
    m_leadPos[row] = fraction;
    m_nHighlightLead = row;
    m_crHighlight = colour;
    Refresh(false);
    return 1;
}

int CWaveView::SetLeadVisible(int row, int show)
{
    if (row < 0 || row >= 18)
        return 0;
    m_leadShow[row] = show;
    Refresh(false);
    return 1;
}

// Both arrays must hold an entry for each lead of the case: shown is read, positions is written.
// The rows are laid out from the samples now in view, so the result depends on the scroll
// position, speed and gain.
void CWaveView::ArrangeLeads(int* shown, double* positions, int equalSpacing, int redraw)
{
    m_nLeadSort = equalSpacing;
    for (int i = 0; i < m_nLeadCount; ++i)
        m_leadShow[i] = shown[i];
    const wxSize size = GetClientSize();
    const double mspp = wave::MsPerPixel(m_nSpeedIndex);
    const int columns = wave::VisibleColumns(m_nSampleFileLength, m_nLeadCount, m_nStartOffset, size.x, mspp);
    // Samples and milliseconds count alike here, so columns times milliseconds per pixel is the
    // number of samples: 800 columns at 2 ms ask for 1600.
    const wave::SampleBlock block =
        wave::ReadBlock(*m_files, m_strSamplePath, m_strPacePath, m_nLeadCount, m_nStartOffset,
                        static_cast<int>(columns * mspp), wave::MarkHeader(*m_files, m_strSamplePath, m_strRawPath));
    wave::Arrangement arrangement;
    // The row extremes of the last arrangement go in with the call, and the new ones are kept for
    // the next.
    std::copy(std::begin(m_rowMax), std::end(m_rowMax), arrangement.rowMax);
    std::copy(std::begin(m_rowMin), std::end(m_rowMin), arrangement.rowMin);
    wave::ArrangeLeads(block, columns, mspp, wave::Gain(m_nGainIndex), m_waveStyle, m_nLeadCount, m_leadShow,
                       equalSpacing, std::max(0, size.y - wave::kLabelBand), arrangement);
    for (int i = 0; i < 18; ++i) {
        m_rowMax[i] = arrangement.rowMax[i];
        m_rowMin[i] = arrangement.rowMin[i];
        if (i < m_nLeadCount) {
            m_leadPos[i] = arrangement.position[i];
            positions[i] = arrangement.position[i];
        }
    }
    if (redraw)
        Refresh(false);
}

wxRect CWaveView::GetWaveRect() const
{
    // In screen coordinates, with the label band cut off the top. The lead strip subtracts its own
    // screen position from this to line its labels up with the rows.
    wxRect rect = GetScreenRect();
    rect.y += wave::kLabelBand;
    rect.height -= wave::kLabelBand;
    return rect;
}

void CWaveView::ClearLeadHighlight()
{
    m_nHighlightLead = -1;
    m_crHighlight = *wxBLACK;
    Refresh(false);
}

void CWaveView::SelectAdjacentBeat(int forward)
{
    const int count = static_cast<int>(m_nBeatFileLength / kBeatRecordBytes);
    if (count <= 0)
        return;
    // The selection stops at the ends and does not wrap: with five beats, a step forward from 4
    // stays at 4 and a step back from 0 stays at 0.
    const int next = std::clamp(m_nSelectedBeat + (forward ? 1 : -1), 0, count - 1);
    m_nSelectedBeat = next;
    SelectBeat(next, forward ? 0 : 2);
    NotifyFrame(kSelectionChanged, m_nSelectedBeat);
}

int CWaveView::SelectBeat(int index, int align)
{
    const int count = static_cast<int>(m_nBeatFileLength / kBeatRecordBytes);
    if (index < 0 || index >= count || align < 0 || align > 2)
        return 0;
    m_nSelectedBeat = index;
    uint8_t buffer[kBeatRecordBytes];
    // If the record cannot be read the beat is still selected and reported; only the scrolling to
    // it is left out.
    if (wave::ReadBeatRecords(*m_files, m_strBeatPath, buffer, static_cast<uint32_t>(index), 1) == 1) {
        const int position = wave::BeatPosition(BeatRecord::Decode(buffer));
        const double mspp = wave::MsPerPixel(m_nSpeedIndex);
        const int width = GetClientSize().x;
        ScrollToPosition(wave::PositionForSample(position, width, mspp, m_scrollMaximum));
    }
    Refresh(false);
    NotifyFrame(kSelectionChanged, m_nSelectedBeat);
    return 1;
}

void CWaveView::NotifyFrame(int kind, int value)
{
    // A selection change passes with any value, the other kinds only when the value is not
    // negative.
    if (onNotify && (kind == kSelectionChanged || value >= 0))
        onNotify(kind, value);
}

void CWaveView::OnScrollPosChanged(int leadSort)
{
    if (onScrollPosChanged)
        onScrollPosChanged(leadSort);
}

void CWaveView::SaveWaveStyle(const WaveStyle& style, int n)
{
    // The style is checked against the lead count before it is kept, and the checked form is what
    // goes to the settings. Without a settings file the change lasts only as long as the view.
    m_waveStyle = CheckedWaveStyle(style, m_nLeadCount);
    if (!m_settingsIni.empty())
        ::SaveWaveStyle(m_settingsIni, m_waveStyle, n);
}

void CWaveView::SetWaveStyle(const WaveStyle& style)
{
    m_waveStyle = CheckedWaveStyle(style, m_nLeadCount);
    Refresh(false);
}

void CWaveView::LoadWaveStyle(int n)
{
    m_waveStyle = m_settingsIni.empty() ? DefaultWaveStyle(m_nLeadCount) : ::LoadWaveStyle(m_settingsIni, n);
    Refresh(false);
}

bool CWaveView::ScrollToPos(uint64_t offset)
{
    // A refused offset leaves the view and the owner as they were.
    if (!wave::AcceptOffset(offset, m_nSampleFileLength))
        return false;
    // The samples of all leads are interleaved, two bytes each, so a start inside a frame would
    // show every lead under another's name. With 12 leads a frame is 24 bytes, and offset 100
    // becomes 96.
    const uint64_t frame = 2ULL * static_cast<uint64_t>(m_nLeadCount);
    m_nStartOffset = offset / frame * frame;
    OnScrollPosChanged(m_nLeadSort);
    Refresh(false);
    return true;
}

void CWaveView::SetSpeedIndex(int index)
{
    m_nSpeedIndex = std::clamp(index, 0, 2);
    // The bar's range depends on the milliseconds per pixel, so it is worked out again here; a
    // change of gain needs only a repaint.
    UpdateScrollRange(false);
    Refresh(false);
}

void CWaveView::SetGainIndex(int index)
{
    m_nGainIndex = std::clamp(index, 0, 2);
    Refresh(false);
}

void CWaveView::SetShowFlags(int flags)
{
    // Without the beat labels the owner empties its rate and beat fields:
    // when they come back, it hears of the values again.
    if ((flags & 1) != (m_nShowFlags & 1)) {
        // No selected beat has the index -1, so the next DrawBeatLabels finds a difference and
        // reports both values.
        m_notifiedRate = -1;
        m_notifiedBeat = -1;
    }
    m_nShowFlags = flags;
    Refresh(false);
}

void CWaveView::ToggleRuler()
{
    // Ruler, edit, select and magnifier exclude each other: switching one of them clears the rest,
    // because OnMotion and the keys act for one mode at a time.
    m_bRuler = !m_bRuler;
    m_bEdit = m_bSelect = m_bMagnifier = 0;
    m_nRulerState = 0;
    Refresh(false);
}

void CWaveView::ToggleEdit()
{
    m_bEdit = !m_bEdit;
    m_bRuler = m_bSelect = m_bMagnifier = 0;
    Refresh(false);
}

void CWaveView::ToggleMagnifier()
{
    m_bMagnifier = !m_bMagnifier;
    m_bEdit = m_bRuler = m_bSelect = 0;
    // An empty rectangle draws nothing, so the magnifier first appears when the mouse moves over
    // the waves.
    m_rcMagnifier = wxRect();
    Refresh(false);
}

int CWaveView::WaveAreaHeight() const
{
    return std::max(0, GetClientSize().y - wave::kLabelBand);
}

double CWaveView::PixelToRatio(int y) const
{
    const int height = WaveAreaHeight();
    // The inverse of the baseline calculation in DrawWaves, with y counted from the top of the
    // wave area: 100 of 400 pixels gives 0.25. A view without height gives 0 instead of a division
    // by zero.
    return height > 0 ? static_cast<double>(y) / height : 0.0;
}

// With keepStart the bar is fitted to the new range but the first sample shown stays, as a resize
// wants it; otherwise the view moves to where the rescaled bar position points.
void CWaveView::UpdateScrollRange(bool keepStart)
{
    const int width = GetClientSize().x;
    const double mspp = wave::MsPerPixel(m_nSpeedIndex);
    // Taken before m_scrollMaximum is overwritten, since rescaling the position needs the old and
    // the new range.
    const int oldMaximum = m_scrollMaximum;
    const int maximum = wave::ScrollMaximum(m_nSampleFileLength, m_nLeadCount, mspp, width);
    const int position = wave::RescalePosition(GetScrollPos(wxHORIZONTAL), maximum, oldMaximum);
    m_scrollMaximum = maximum;
    // A range shorter than the thumb of 10 leaves nothing to scroll, so the bar is removed and the
    // view goes to the start.
    if (!wave::CanScroll(m_nSampleFileLength, m_nLeadCount, mspp) || maximum < 10) {
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
        if (!keepStart)
            ScrollToPos(0);
        return;
    }
    // With a thumb of 10 and a range of maximum + 1, the last position the bar can reach is
    // maximum - 9: for a maximum of 100 that is 91. OnScroll and ScrollToPosition rely on the same
    // figure.
    SetScrollbar(wxHORIZONTAL, position, 10, maximum + 1);
    if (!keepStart)
        ScrollToPos(wave::OffsetForPosition(position, width, mspp, m_nLeadCount));
}

void CWaveView::OnScroll(wxScrollWinEvent& event)
{
    if (event.GetOrientation() != wxHORIZONTAL)
        return;
    int position = GetScrollPos(wxHORIZONTAL);
    const int last = std::max(0, m_scrollMaximum - 9);
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP)
        position = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        position = last;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        position -= 1;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        position += 1;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        position -= 10;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        position += 10;
    else
        position = event.GetPosition();
    // The steps above may leave the range at either end; ScrollToPosition clamps the result. A
    // page is 10 positions, the size of the thumb.
    ScrollToPosition(position);
}

// The scroll bar, the paging keys and the beat selection come through here, so that the bar and
// m_nStartOffset move together.
void CWaveView::ScrollToPosition(int position)
{
    position = std::clamp(position, 0, std::max(0, m_scrollMaximum - 9));
    SetScrollPos(wxHORIZONTAL, position);
    ScrollToPos(wave::OffsetForPosition(position, GetClientSize().x, wave::MsPerPixel(m_nSpeedIndex), m_nLeadCount));
}

void CWaveView::RebuildBuffers(const wxSize& size)
{
    // A minimised or not yet laid out window has no area, and a bitmap cannot be made with a zero
    // side.
    if (size.x <= 0 || size.y <= 0)
        return;
    m_grid = wxBitmap(size.x, size.y, 24);
    m_composed = wxBitmap(size.x, size.y, 24);
    // The grid is drawn once per size and copied into each later paint, which spares drawing all
    // its lines on every mouse move.
    wxMemoryDC dc(m_grid);
    DrawGrid(dc, wxRect(0, 0, size.x, size.y), 1);
}

void CWaveView::OnSize(wxSizeEvent& event)
{
    RebuildBuffers(GetClientSize());
    // The start is kept, so resizing the window does not move the waves in time.
    UpdateScrollRange(true);
    Refresh(false);
    event.Skip();
}

void CWaveView::DrawGrid(wxDC& dc, const wxRect& rect, int zoom) const
{
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kBackground));
    dc.DrawRectangle(rect);
    // Every fifth small line falls on a big one and is left to the second pass. At zoom 1 the
    // small lines lie at 4, 8, 12 and 16 and the big ones at 0 and 20.
    const int small = 4 * zoom, big = 20 * zoom;
    dc.SetPen(wxPen(kSmallGrid, zoom));
    // The added cell makes the division count the line at 0 and the start of a partial cell: a
    // width of 10 gives three steps, at 0, 4 and 8. The toolkit leaves out the last point of a
    // line, hence the + 1 at its far end.
    for (int i = 0; i < (rect.width + small) / small; ++i)
        if (i % 5 != 0)
            dc.DrawLine(rect.x + small * i, rect.y, rect.x + small * i, rect.GetBottom() + 1);
    for (int j = 0; j < (rect.height + small) / small; ++j)
        if (j % 5 != 0)
            dc.DrawLine(rect.x, rect.y + small * j, rect.GetRight() + 1, rect.y + small * j);
    dc.SetPen(wxPen(kBigGrid, zoom));
    for (int i = 0; i < (rect.width + big) / big; ++i)
        dc.DrawLine(rect.x + big * i, rect.y, rect.x + big * i, rect.GetBottom() + 1);
    for (int j = 0; j < (rect.height + big) / big; ++j)
        dc.DrawLine(rect.x, rect.y + big * j, rect.GetRight() + 1, rect.y + big * j);
}

int CWaveView::SampleY(const wave::SampleBlock& block, int column, int lead, int baseline, bool inverted) const
{
    const int value = wave::ColumnValue(block, column, wave::MsPerPixel(m_nSpeedIndex), lead);
    // The distance from mid scale becomes pixels, cut to whole ones: 150 units at a gain of 10 are
    // 150 * 0.09 * 10 / 10 = 13.5, so 13. Client y grows downwards, so a positive value is
    // subtracted from the baseline, and added only for an inverted lead.
    const int h = static_cast<int>((value - wave::kMidScale) * 0.09 * wave::Gain(m_nGainIndex) / 10.0);
    return inverted ? baseline + h : baseline - h;
}

void CWaveView::DrawWaves(wxDC& dc, const wxRect& rect)
{
    const double mspp = wave::MsPerPixel(m_nSpeedIndex);
    const int columns = wave::VisibleColumns(m_nSampleFileLength, m_nLeadCount, m_nStartOffset, rect.width, mspp);
    if (columns <= 0)
        return;
    const int header = wave::MarkHeader(*m_files, m_strSamplePath, m_strRawPath);
    wave::SampleBlock block = wave::ReadBlock(*m_files, m_strSamplePath, m_strPacePath, m_nLeadCount, m_nStartOffset,
                                              static_cast<int>(columns * mspp), header);
    wave::ReadMarkWords(block, *m_files, m_strLeadOffPath, m_strOverloadPath, m_nStartOffset, header);
    const wxString offTip = ReviewText("IDS_TXT_LEADFALLTIP");
    const wxString overTip = ReviewText("IDS_TXT_LEADOVERTIP");
    dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));
    const int tipWidth = dc.GetTextExtent(offTip).x;
    const int tipHeight = dc.GetCharHeight();
    const bool cabrera = m_waveStyle.CABRE != 0;
    const int limit = m_bStandard12 ? std::min(12, m_nLeadCount) : m_nLeadCount;
    const auto pen = [&](int row) {
        // The highlight goes by row, not by lead, because the lead strip moves rows; in Cabrera
        // order the two differ.
        dc.SetPen(wxPen(row == m_nHighlightLead && m_crHighlight.IsOk() ? m_crHighlight : *wxBLACK, 1));
    };
    std::vector<wxPoint> points;
    points.reserve(static_cast<size_t>(columns));
    m_drawnTraces.clear();
    if (m_waveStyle.COL <= 1) {
        for (int r = 0; r < m_nLeadCount; ++r) {
            if (m_leadShow[r] == 0)
                continue;
            // Visibility and position belong to the display row, while the samples are fetched by
            // the lead that the row shows.
            const int lead = wave::DisplayLead(r, cabrera);
            const int baseline = static_cast<int>(rect.height * m_leadPos[r]) + rect.y;
            points.clear();
            for (int k = 0; k < columns; ++k)
                points.emplace_back(rect.x + k, SampleY(block, k, lead, baseline, wave::DisplayInverted(r, cabrera)));
            pen(r);
            // A polyline needs two points at least; a single column is kept in the trace list but
            // not drawn.
            if (points.size() > 1)
                dc.DrawLines(static_cast<int>(points.size()), points.data());
            // DrawTimeAxis later looks for gaps between these traces, so the waves have to be
            // drawn before the axis.
            m_drawnTraces.push_back(points);
            for (const wave::MarkTip& tip :
                 wave::MarkTips(block, m_leadOffLayout, m_nLeadCount, lead, columns, mspp, tipWidth)) {
                dc.SetTextForeground(wxColour(255, 0, 0));
                dc.DrawText(tip.overload ? overTip : offTip, rect.x + tip.column,
                            points[static_cast<size_t>(tip.column)].y - tipHeight * 3 / 2);
            }
        }
        return;
    }
    // Several columns: each row runs through the columns of its leads,
    // then the rhythm strips span the width.
    dc.SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(*wxBLACK);
    // The row arrays have 18 entries, which bounds the lead rows and added strips together.
    const int rows = std::min(m_waveStyle.ROW + m_waveStyle.ADD, 18);
    const int drawable = std::min(rect.width - wave::kMarginLeft, columns);
    for (int m = 0; m < rows; ++m) {
        if (m_leadShow[m] == 0)
            continue;
        const int baseline = static_cast<int>(rect.height * m_leadPos[m]) + rect.y;
        // The added strips follow the lead rows: with ROW 3 and ADD 1, rows 0 to 2 carry leads and
        // row 3 is a rhythm strip.
        const bool rhythm = m >= m_waveStyle.ROW;
        int span = drawable;
        // With SAME each column starts again at the first sample, so the row may be up to COL
        // times as wide as the samples reach, bounded by the area. Without it, time runs on from
        // column to column.
        if (!rhythm && m_waveStyle.SAME != 0)
            span = std::min(rect.width - wave::kMarginLeft, m_waveStyle.COL * drawable);
        // At least 1, because the loop below takes a remainder by this width even when the window
        // is very narrow.
        const int columnWidth = std::max(1, span / m_waveStyle.COL);
        if (rhythm) {
            const int i = m - m_waveStyle.ROW;
            // Kept for OnLeftDown, which opens the lead menu when the click falls into this
            // square.
            m_rcRhythmSel[i] = wxRect(rect.x + 5, baseline - 5, 10, 10);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kSelector));
            dc.DrawRectangle(m_rcRhythmSel[i]);
        }
        int position = rhythm ? -1 : m;
        int lead = rhythm ? m_waveStyle.AddedLead(m - m_waveStyle.ROW) : wave::DisplayLead(m, cabrera);
        int t = 0;
        points.clear();
        const auto flush = [&] {
            pen(m);
            if (points.size() > 1)
                dc.DrawLines(static_cast<int>(points.size()), points.data());
            m_drawnTraces.push_back(points);
            points.clear();
        };
        const auto name = [&](int x) {
            const char* text = rhythm ? g_leadNames[lead] : wave::DisplayName(position, cabrera);
            dc.DrawText(text, rect.x + x - 25 + (x == wave::kMarginLeft ? 0 : 0), baseline - 30);
        };
        name(wave::kMarginLeft);
        for (int x = wave::kMarginLeft; x < span + wave::kMarginLeft && t < columns; ++x, ++t) {
            if (!rhythm && x > wave::kMarginLeft && (x - wave::kMarginLeft) % columnWidth == 0) {
                // Leads run down the columns: with ROW 3, row 1 shows position 1 in the first
                // column, 4 in the second and 7 in the third.
                position = m + ((x - wave::kMarginLeft) / columnWidth) * m_waveStyle.ROW;
                // Past the last lead the row ends early; the flush after the loop still draws what
                // was collected.
                if (position >= limit)
                    break;
                // The finished trace is drawn before the lead changes, or a line would join the
                // end of one lead to the start of the next.
                flush();
                lead = wave::DisplayLead(position, cabrera);
                if (m_waveStyle.SAME != 0)
                    t = 0;
                name(x);
            }
            points.emplace_back(rect.x + x,
                                SampleY(block, t, lead, baseline, !rhythm && wave::DisplayInverted(position, cabrera)));
        }
        flush();
    }
}

void CWaveView::DrawBeatLabels(wxDC& dc)
{
    dc.SetFont(wxFont(wxFontInfo(9).FaceName("Times New Roman").Family(wxFONTFAMILY_SWISS)));
    const int n = m_beatWindow.Count();
    for (int p = 0; p < n; ++p) {
        const int x = m_beatWindow.x[static_cast<size_t>(p)];
        // The interval belongs to a pair of beats and is written midway between them, so the first
        // beat in the window has none.
        if (p > 0) {
            const int rr = wave::BeatPosition(m_beatWindow.records[static_cast<size_t>(p)]) -
                           wave::BeatPosition(m_beatWindow.records[static_cast<size_t>(p - 1)]);
            const int mid = (x + m_beatWindow.x[static_cast<size_t>(p - 1)]) / 2;
            dc.SetTextForeground(kBlue);
            const wxString rate = wxString::Format("%d", wave::RateFromRR(rr));
            const wxString rrText = wxString::Format("%d", rr);
            dc.DrawText(rate, mid - dc.GetTextExtent(rate).x / 2, 5 - 4);
            dc.DrawText(rrText, mid - dc.GetTextExtent(rrText).x / 2, 20 - 4);
        }
        const int kind = m_beatWindow.records[static_cast<size_t>(p)].m_nClass;
        // Kind 1 gets no text; its triangle alone marks it.
        if (kind != 1) {
            dc.SetTextForeground(kRed);
            const wxString text = wave::BeatKindName(kind);
            dc.DrawText(text, x - dc.GetTextExtent(text).x / 2, 22);
        }
        // The beat marker: a downward triangle, filled for the selected beat.
        const bool selected = m_beatWindow.first + p == m_nSelectedBeat;
        const wxPoint triangle[3] = {{x - 6, 0}, {x + 6, 0}, {x, 10}};
        dc.SetPen(wxPen(selected ? kRed : kBlue));
        dc.SetBrush(selected ? wxBrush(kRed) : *wxTRANSPARENT_BRUSH);
        dc.DrawPolygon(3, triangle);
    }
    // The owner hears of the values after the paint, and only of changes.
    // The rate is the case's: the visible beats' mean changed with the
    // window's size.
    const int rate =
        wave::CaseHeartRate(*m_files, m_paths.diagnose[m_nLeadCount > 3 ? kWilsonLeads : kFrankLeads], m_strBeatPath);
    if (m_notifiedRate != rate || m_notifiedBeat != m_nSelectedBeat) {
        m_notifiedRate = rate;
        m_notifiedBeat = m_nSelectedBeat;
        // A callback run inside the paint could repaint or change the view while it is being
        // drawn. The values are read when the call runs, so the latest ones are sent.
        CallAfter([this] {
            NotifyFrame(kHeartRate, m_notifiedRate);
            NotifyFrame(kBeatIndex, m_notifiedBeat);
        });
    }
}

void CWaveView::DrawTimeAxis(wxDC& dc, const wxRect& rect)
{
    m_timeLabelRects.clear();
    // The labels kept from the last paint are dropped first, otherwise each new label would be
    // tested against its own former place.
    ForgetDrawnTexts();
    dc.SetTextForeground(kBlue);
    dc.SetFont(wxFont(wxFontInfo(9).FaceName("Times New Roman").Family(wxFONTFAMILY_SWISS)));
    for (const wave::TimeMark& mark : wave::TimeMarks(m_nStartOffset, m_nSampleFileLength, m_nLeadCount, rect.width,
                                                      wave::MsPerPixel(m_nSpeedIndex))) {
        const wxString text = wxString::Format("%ds", mark.second);
        const wxSize extent = dc.GetTextExtent(text);
        // At the foot of the leads, raised where a trace runs there, so
        // that no wave runs through a label; where waves fill the whole
        // height the label moves aside by no more than its width.
        // A label of a second near either edge stays whole inside the leads'
        // area ("8s" was cut at the right edge of a narrow window), and no
        // label stands on another: one that finds no room is left out.
        const auto inside = [&rect, &extent](int left) {
            // Keeps the left edge between the area's left side and the last place where the label
            // still fits: in an area 800 wide starting at 0, a label 20 wide starts at 780 at
            // most. One wider than the area starts at its left side.
            return std::max(rect.x, std::min(left, rect.GetRight() + 1 - extent.x));
        };
        const auto clear = [&](int left, int top) { return IsClear(wxRect(wxPoint(left, top), extent), rect); };
        const int centred = inside(rect.x + mark.x - extent.x / 2);
        const int bottom = rect.GetBottom() - extent.y;
        constexpr int kNone = -1000000;
        int x = centred, y = kNone;
        // Near the foot first, aside if need be; then anywhere above.
        for (const int top : {std::max(rect.y, rect.GetBottom() - 3 * extent.y), rect.y}) {
            // The shift grows by 2 pixels up to the label's own width, trying left before right:
            // 0, then -2 and +2, then -4 and +4. A y that was found ends both loops.
            for (int shift = 0; shift <= extent.x && y == kNone; shift += 2) {
                for (const int side : {-1, 1}) {
                    x = inside(centred + side * shift);
                    y = labels::FreeLabelTop(m_drawnTraces, x, x + extent.x - 1, top, rect.GetBottom(), extent.y, 2,
                                             true, kNone);
                    if (y != kNone && clear(x, y))
                        break;
                    // The gap is free of traces but taken by another label, so the search has to
                    // go on.
                    y = kNone;
                }
            }
        }
        if (y == kNone) {
            // The search leaves x at the last place it tried, so the centre is restored. At the
            // foot the label may cross a trace but not another label.
            x = centred;
            y = bottom;
            if (!clear(x, y))
                continue;
        }
        DrawKeptText(dc, text, x, y);
        m_timeLabelRects.emplace_back(x, y, extent.x, extent.y);
    }
}

void CWaveView::DrawAll(wxDC& dc, const wxSize& size)
{
    wxRect waveRect(0, wave::kLabelBand, size.x, std::max(0, size.y - wave::kLabelBand));
    // Filled even when the labels are switched off, because clicks, edit mode and EditBeatAt find
    // beats through this window.
    if (m_nBeatFileLength > 0)
        wave::UpdateBeatWindow(*m_files, m_strBeatPath, m_nSampleFileLength, m_nLeadCount, m_nStartOffset, size.x,
                               wave::MsPerPixel(m_nSpeedIndex), m_beatWindow);
    else
        m_beatWindow.Clear();
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    DrawWaves(dc, waveRect);
    if (m_nBeatFileLength > 0 && (m_nShowFlags & 1) != 0)
        DrawBeatLabels(dc);
    if ((m_nShowFlags & 2) != 0)
        DrawTimeAxis(dc, waveRect);
    if (m_bEdit) {
        // The band reaches 150 ms to each side of the mouse, the same reach that EditBeatAt uses:
        // at 5 ms per pixel it is 30 pixels either way.
        const int w = static_cast<int>(150 / wave::MsPerPixel(m_nSpeedIndex));
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(kDrag, wxBRUSHSTYLE_CROSSDIAG_HATCH));
        dc.DrawRectangle(m_ptMouse.x - w, 0, 2 * w, size.y);
    }
    // A start at x -100 means that no drag is under way; OnLeftUp and OnCaptureLost set it.
    if (m_bRuler && m_nRulerState != 0 && m_ptRulerStart.x != -100) {
        if (m_bRulerLines) {
            const int d = std::abs(m_ptMouse.x - m_ptRulerStart.x);
            // Lines closer than 21 pixels are not drawn, which also rules out a step of 0 that
            // would never end the loops. A start at 100 and the mouse at 150 give lines at 50,
            // 100, 150, 200 and so on.
            if (d >= 21) {
                dc.SetPen(wxPen(kRuler, 2));
                for (int x = m_ptRulerStart.x; x < size.x; x += d)
                    dc.DrawLine(x, waveRect.y, x, waveRect.GetBottom());
                for (int x = m_ptRulerStart.x - d; x > 0; x -= d)
                    dc.DrawLine(x, waveRect.y, x, waveRect.GetBottom());
            }
        } else {
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(wxBrush(kDrag, wxBRUSHSTYLE_BDIAGONAL_HATCH));
            dc.DrawRectangle(wxRect(m_ptRulerStart, m_ptMouse));
        }
    }
}

void CWaveView::OnPaint(wxPaintEvent&)
{
    // Made before the early return, since the toolkit expects a paint DC in every paint handler,
    // also when nothing is drawn.
    wxPaintDC paint(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // A paint may find buffers that were never made or have another size; drawing with them would
    // leave part of the window uncovered.
    if (!m_grid.IsOk() || m_grid.GetWidth() != size.x || m_grid.GetHeight() != size.y)
        RebuildBuffers(size);
    wxMemoryDC composed(m_composed);
    {
        wxMemoryDC grid(m_grid);
        composed.Blit(0, 0, size.x, size.y, &grid, 0, 0);
    }
    DrawAll(composed, size);
    if (m_bMagnifier && !m_rcMagnifier.IsEmpty()) {
        // The magnifier shows the picture under it enlarged about the mouse.
        const int z = m_nMagnifierZoom;
        // The source is the magnifier's size divided by the zoom, centred on the mouse: a 200 by
        // 100 magnifier at zoom 2 reads 100 by 50 pixels. The sides are at least 1, so a high zoom
        // still has something to enlarge.
        const wxRect source(m_ptMouse.x - m_rcMagnifier.width / (2 * z), m_ptMouse.y - m_rcMagnifier.height / (2 * z),
                            std::max(1, m_rcMagnifier.width / z), std::max(1, m_rcMagnifier.height / z));
        // Near an edge the source reaches past the picture, and a sub-bitmap may only be taken
        // from inside it.
        const wxRect clipped = source.Intersect(wxRect(size));
        if (!clipped.IsEmpty()) {
            const wxImage part = m_composed.GetSubBitmap(clipped).ConvertToImage().Scale(
                clipped.width * z, clipped.height * z, wxIMAGE_QUALITY_NORMAL);
            composed.DrawBitmap(wxBitmap(part), m_rcMagnifier.x, m_rcMagnifier.y);
            composed.SetPen(wxPen(wxColour(255, 0, 255)));
            composed.SetBrush(*wxTRANSPARENT_BRUSH);
            composed.DrawRectangle(m_rcMagnifier);
            composed.SetTextForeground(wxColour(255, 0, 255));
            composed.DrawText(wxString::Format("%d.0X", z), m_rcMagnifier.x + 2, m_rcMagnifier.y + 2);
        }
    }
    paint.Blit(0, 0, size.x, size.y, &composed, 0, 0);
}

wave::RulerResult CWaveView::MeasureDrag(const wxPoint& start, const wxPoint& end) const
{
    return wave::MeasureRuler(end.x - start.x, end.y - start.y, m_nSpeedIndex, m_nGainIndex);
}

void CWaveView::OnPageActivate(wxActivateEvent& event)
{
    event.Skip();
    // After the toolkit has moved the focus for the page switch.
    if (event.GetActive())
        CallAfter(&CWaveView::TakeKeyboard);
}

void CWaveView::OnPageChildFocus(wxChildFocusEvent& event)
{
    event.Skip();
    // Remembers which control of the page had the keyboard, for TakeKeyboard to return to when the
    // page comes back.
    m_pageFocus = wxWindow::FindFocus();
}

void CWaveView::TakeKeyboard()
{
    // The call is delayed, so the page may have gone behind another one meanwhile; it must not
    // take the keyboard from there.
    if (!IsShownOnScreen())
        return;
    // The control last used on the page gets the keyboard back if it can still take it, so a page
    // switch does not pull the user out of it; otherwise the waves take it.
    if (m_pageFocus && m_pageFocus->IsShownOnScreen() && m_pageFocus->IsEnabled())
        m_pageFocus->SetFocus();
    else
        SetFocus();
}

void CWaveView::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    const wxPoint p = event.GetPosition();
    for (int i = 0; i < m_beatWindow.Count(); ++i) {
        const int x = m_beatWindow.x[static_cast<size_t>(i)];
        // The hit area is 32 pixels square around the marker: for x 100 it covers 84 to 115. The
        // handler goes on after selecting, so with the ruler on the same press also starts a drag.
        if (wxRect(x - 16, 0, 32, 32).Contains(p)) {
            m_nSelectedBeat = m_beatWindow.first + i;
            Refresh(false);
            NotifyFrame(kSelectionChanged, m_nSelectedBeat);
            break;
        }
    }
    if (m_bRuler) {
        // With the capture the drag still gets its moves and its release when the mouse leaves the
        // view.
        if (!HasCapture())
            CaptureMouse();
        m_ptRulerStart = p;
        m_ptMouse = p;
        m_nRulerState = 1;
        Refresh(false);
        return;
    }
    if (m_waveStyle.COL != 1) {
        for (int i = 0; i < 3; ++i) {
            if (!m_rcRhythmSel[i].Contains(p))
                continue;
            wxMenu menu;
            for (int lead = 0; lead < m_nLeadCount; ++lead) {
                menu.AppendCheckItem(CommandId(32806 + lead), g_leadNames[lead]);
                menu.Check(CommandId(32806 + lead), lead == m_waveStyle.AddedLead(i));
            }
            // Set before the menu opens, because the menu handler bound in the constructor reads
            // it to know which strip to change.
            m_nRhythmStrip = i;
            PopupMenu(&menu, p);
            return;
        }
    }
    event.Skip();
}

void CWaveView::OnLeftUp(wxMouseEvent& event)
{
    if (HasCapture())
        ReleaseMouse();
    const wxPoint p = event.GetPosition();
    // The drag has to cover more than one pixel both ways, so a plain click measures nothing. The
    // line mode only draws its lines and reports no result.
    if (m_bRuler && m_nRulerState == 1 && !m_bRulerLines && std::abs(m_ptRulerStart.x - p.x) > 1 &&
        std::abs(m_ptRulerStart.y - p.y) > 1) {
        // State 2 keeps the rectangle on screen while no longer following the mouse. The immediate
        // Update paints it before the callback runs, which may hold the view up for as long as it
        // shows the result.
        m_nRulerState = 2;
        m_ptMouse = p;
        Refresh(false);
        Update();
        if (onRuler)
            onRuler(MeasureDrag(m_ptRulerStart, p));
    }
    m_nRulerState = 0;
    m_ptRulerStart = wxPoint(-100, -100);
    Refresh(false);
    event.Skip();
}

void CWaveView::OnMotion(wxMouseEvent& event)
{
    const wxPoint p = event.GetPosition();
    if (m_bRuler && event.LeftIsDown() && m_nRulerState == 1) {
        m_ptMouse = p;
        Refresh(false);
    } else if (m_bEdit) {
        // In edit mode the selection follows the mouse to the nearest beat, and m_ptMouse stays
        // behind for OnKeyDown as the place to edit.
        const int nearest = wave::NearestBeat(m_beatWindow, p.x);
        if (nearest >= 0 && m_beatWindow.first + nearest != m_nSelectedBeat) {
            m_nSelectedBeat = m_beatWindow.first + nearest;
            NotifyFrame(kSelectionChanged, m_nSelectedBeat);
        }
        m_ptMouse = p;
        Refresh(false);
    } else if (m_bMagnifier) {
        const wxRect client(GetClientSize());
        if (client.Contains(p)) {
            m_ptMouse = p;
            m_rcMagnifier =
                wxRect(p.x - m_nMagnifierWidth / 2, p.y - m_nMagnifierHeight / 2, m_nMagnifierWidth, m_nMagnifierHeight)
                    .Intersect(client);
        } else {
            m_rcMagnifier = wxRect();
        }
        Refresh(false);
    }
    if (onMouseMove)
        onMouseMove(ClientToScreen(p));
    event.Skip();
}

void CWaveView::OnWheel(wxMouseEvent& event)
{
    if (m_bMagnifier) {
        // The zoom runs from 1 to 10 and wraps: wheeling down from 1 gives 10, and up from 10
        // gives 1.
        m_nMagnifierZoom = event.GetWheelRotation() < 0 ? (m_nMagnifierZoom == 1 ? 10 : m_nMagnifierZoom - 1)
                                                        : (m_nMagnifierZoom == 10 ? 1 : m_nMagnifierZoom + 1);
        Refresh(false);
    }
    event.Skip();
}

void CWaveView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The drag is dropped without a measurement, as though it had not begun.
    m_nRulerState = 0;
    m_ptRulerStart = wxPoint(-100, -100);
    Refresh(false);
}

// Deletes or relabels the selected beat when it lies within 150 ms of x, and otherwise inserts a
// beat near x. Returns true only when the beat file was changed. A 'D' away from the selected beat
// changes no beat but still refreshes the results, and returns false.
bool CWaveView::EditBeatAt(char key, int x)
{
    const int kind = BeatKindForKey(key);
    if (kind < 0 || m_nLeadCount < 1)
        return false;
    const double mspp = wave::MsPerPixel(m_nSpeedIndex);
    const int h = static_cast<int>(150 / mspp);
    // The selection is an index into the beat file, while the window's arrays start at its first
    // visible beat.
    const int index = m_nSelectedBeat - m_beatWindow.first;
    const bool selectedShown = index >= 0 && index < m_beatWindow.Count();
    const int sx = selectedShown ? m_beatWindow.x[static_cast<size_t>(index)] : -100000;
    const bool onSelected = selectedShown && x - h <= sx && sx <= x + h;
    // The beat already has this kind, so the case is not copied and written for nothing.
    if (onSelected && kind == m_beatWindow.records[static_cast<size_t>(index)].m_nClass)
        return false;
    if (!onSelected && key != 'D' && (x - h < 0 || x - h > GetClientSize().x))
        return false;
    // The edit and the summary and module results that follow it are made
    // in one copy of the case and put in place together: no reader sees the
    // new beats beside the old results, and an analysis put in place since
    // the view opened its files is never edited.
    const std::string folder = CaseFolderOf(m_paths);
    bool reanalysed = false;
    const char* refusal = nullptr;
    bool changed = false;
    int selected = m_nSelectedBeat;
    ModuleRefreshReport refreshed;
    std::string copyFolder; // where the refresh wrote
    std::string why;
    const auto edit = [&](const CasePaths& copy) {
        // Without a case state the open files themselves have to show that the case was not
        // replaced. Returning false keeps the copy from being put in place.
        if (m_case == nullptr && !m_files->Current()) {
            reanalysed = true;
            return false;
        }
        const auto inCopy = [&](const std::string& path) {
            // Swaps the case folder at the front of a path for the copy's: with the folder "case"
            // and the copy "copy", "case/beats" becomes "copy/beats". Without a folder the path is
            // used as it is.
            return folder.empty() ? path : CaseFolderOf(copy) + path.substr(folder.size());
        };
        const std::string beats = inCopy(m_strBeatPath), samples = inCopy(m_strSamplePath);
        // The modules' marks and choices go with their beats: read them
        // before the beat file changes.
        const ModuleEntries kept = ReadModuleEntries(copy);
        selected = m_nSelectedBeat;
        if (onSelected) {
            changed = EditBeatFile(beats, samples, m_nLeadCount, key == 'D' ? BeatEdit::Delete : BeatEdit::Relabel,
                                   m_nSelectedBeat, kind, 0);
            // The beat before the deleted one becomes the selection, or the new first beat when
            // the first was deleted.
            if (key == 'D' && changed)
                selected = std::max(0, m_nSelectedBeat - 1);
        } else if (key != 'D') {
            const uint64_t frame = 2ULL * static_cast<uint64_t>(m_nLeadCount);
            // The left edge of the band as a byte offset: with 12 leads, 2 ms per pixel, x 175 and
            // h 75, it lies 100 pixels or 200 samples past the start, which is 200 * 24 = 4800
            // bytes.
            uint64_t search = m_nStartOffset + static_cast<uint64_t>((x - h) * mspp) * frame;
            const uint64_t window = static_cast<uint64_t>(h * mspp) * frame;
            // Near the end of the file the search is pulled back so that both halves of the band
            // stay inside. The test comes first because the unsigned subtraction would wrap in a
            // very short file.
            if (m_nSampleFileLength > 2 * window)
                search = std::min(search, m_nSampleFileLength - 2 * window);
            const uint32_t p =
                FindSharpestSample(samples, static_cast<uint32_t>(std::min<uint64_t>(search, UINT32_MAX)),
                                   m_nLeadCount > 3 ? 10 : 0, static_cast<int>(h * mspp), m_nLeadCount);
            const int sample = static_cast<int>(p / frame);
            const int beatX = static_cast<int>(((p - m_nStartOffset) / frame) / mspp);
            const int frames = static_cast<int>(m_nSampleFileLength / frame);
            // A beat needs 400 samples before it and 600 from it to the end: in a file of 10000
            // frames, 400 to 9400 are accepted. A place within 180 ms of the selected beat is
            // refused as well.
            if (sample < 400)
                refusal = "IDS_TXT_400";
            else if (sample + 600 > frames)
                refusal = "IDS_TXT_401";
            else if (selectedShown && std::abs(sx - beatX) <= static_cast<int>(180 / mspp))
                refusal = "IDS_TXT_221";
            // The reason leaves through refusal, and the false result stops the write, so a
            // refused insert changes no file.
            if (refusal != nullptr)
                return false;
            const int count = static_cast<int>(m_nBeatFileLength / kBeatRecordBytes);
            // A new beat left of the selected one takes its index, one to the right the next: with
            // beat 5 selected that is 5 or 6. The bound by count makes it 0 in an empty beat file.
            const int at = selectedShown && beatX < sx ? m_nSelectedBeat : std::min(m_nSelectedBeat + 1, count);
            changed = EditBeatFile(beats, samples, m_nLeadCount, BeatEdit::Insert, at, kind, sample);
        }
        // Every accepted key press brings the summary and the module
        // results in line with the beat file, also when nothing was
        // written.
        CModuleRefresh refresh(m_nLeadCount, false, copy, &kept);
        refresh.RefreshAfterBeatEdit();
        refreshed = refresh.Report();
        // The report may name files in the copy; this folder is needed later to turn those names
        // back.
        copyFolder = CaseFolderOf(copy);
        return true;
    };
    // A module window edits the case it read, and only while the case
    // still holds that analysis.
    const CaseSaveOutcome outcome =
        m_case != nullptr ? CCaseReadStateDoor::Save(
                                *m_case, [&](const CasePaths& copy, std::string&) { return edit(copy); }, &why)
                          : (WriteCaseFileSet(m_paths, edit, &why) ? CaseSaveOutcome::Saved : CaseSaveOutcome::Failed);
    const char* changedCase =
        outcome == CaseSaveOutcome::Reanalysed ? "IDS_TXT_REANALYSED" : CaseSaveRefusalKey(outcome);
    // Refusals are sorted out before the general failure, since a false result from the edit would
    // otherwise be reported as a failed save.
    if (reanalysed || refusal != nullptr || *changedCase != '\0') {
        if (reanalysed) {
            // Read once the exchange is done, from what the store recorded.
            refusal = ReplacedCaseTextKey(ChangeSinceOpened(*m_files, folder), false);
            WriteLog(std::string("wave view: the case's files were replaced (") + refusal +
                     ") since they were opened; the beat edit is not made");
        }
        if (onRefusal)
            onRefusal(refusal != nullptr ? refusal : changedCase);
        return false;
    }
    if (outcome != CaseSaveOutcome::Saved) {
        WriteLog("wave view: the beat edit is not saved: " + why);
        if (onSaveFailed)
            onSaveFailed({(folder.empty() ? m_strBeatPath : folder) + ": " + why});
        return false;
    }
    // The selection moves only after a successful save, so a refused or failed edit leaves it
    // alone. The files are reopened because the old set and its cached lengths belong to the
    // replaced ones.
    m_nSelectedBeat = selected;
    ReloadFiles();
    // The edit itself is saved at this point; a failed refresh is reported but does not undo it.
    if (!refreshed.Ok() && onSaveFailed) {
        // The copy is gone: its files are named as the case's.
        std::vector<std::string> lines = refreshed.Lines();
        if (!copyFolder.empty() && !folder.empty())
            for (std::string& line : lines)
                for (size_t at = line.find(copyFolder + "/"); at != std::string::npos;
                     at = line.find(copyFolder + "/", at + folder.size()))
                    line.replace(at, copyFolder.size(), folder);
        onSaveFailed(lines);
    }
    // Called after the files are reopened, so the owner's handler finds the view on the edited
    // beats.
    if (onBeatsEdited)
        onBeatsEdited();
    Refresh(false);
    NotifyFrame(kSelectionChanged, m_nSelectedBeat);
    return changed;
}

void CWaveView::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // A letter that stands for a beat kind is used up here even when the edit is refused. Other
    // letters go on to the handling below.
    if (m_bEdit && code >= 'A' && code <= 'Z' && BeatKindForKey(static_cast<char>(code)) >= 0) {
        EditBeatAt(static_cast<char>(code), m_ptMouse.x);
        return;
    }
    if (m_bMagnifier) {
        bool used = true;
        // A key that has reached its size limit is not used up, so it falls through to the switch:
        // left and right then step through the beats again.
        if (code == WXK_UP && m_nMagnifierHeight < 1000)
            m_nMagnifierHeight += 20;
        else if (code == WXK_DOWN && m_nMagnifierHeight > 100)
            m_nMagnifierHeight -= 20;
        else if (code == WXK_LEFT && m_nMagnifierWidth > 50)
            m_nMagnifierWidth -= 20;
        else if (code == WXK_RIGHT && m_nMagnifierWidth < 1200)
            m_nMagnifierWidth += 20;
        else
            used = false;
        if (used) {
            Refresh(false);
            return;
        }
    }
    switch (code) {
    case WXK_HOME:
        ScrollToPosition(0);
        break;
    case WXK_END:
        // The maximum lies past the last reachable position; ScrollToPosition brings it back to
        // maximum - 9.
        ScrollToPosition(m_scrollMaximum);
        break;
    case WXK_PAGEUP:
        ScrollToPosition(GetScrollPos(wxHORIZONTAL) - 10);
        break;
    case WXK_PAGEDOWN:
        ScrollToPosition(GetScrollPos(wxHORIZONTAL) + 10);
        break;
    case WXK_LEFT:
        SelectAdjacentBeat(0);
        break;
    case WXK_RIGHT:
        SelectAdjacentBeat(1);
        break;
    default:
        event.Skip();
    }
}
