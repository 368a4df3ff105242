/*
 * Draws the Frank recording as waves and time-spread loops over the base view's grid, and keeps
 * the choice of beats for the averaged beat. A paint goes from the stored grid through the base's
 * overlays to the strip, all in one bitmap that is copied to the window at the end. Label clicks
 * and the menu turn a hit into a beat number through m_beatWindow and change m_selection. A beat
 * edit writes that selection to the case first and reads it back afterwards, so both follow the
 * same beats.
 */
#include "workstation/modules/vector/ui/CTvcgView.h"

#include "workstation/core/CaseDataReads.h"
#include "workstation/modules/vector/TvcgClose.h"
#include "workstation/modules/vector/TvcgLoopPlot.h"
#include "workstation/modules/vector/ui/TvcgTexts.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const wxColour kChosen(0, 160, 0);
const wxColour kNotChosen(128, 128, 128);
const wxColour kTip(255, 0, 0);

} // namespace

CTvcgView::CTvcgView(wxWindow* parent) : CWaveView(parent)
{
    // The base draws the Wilson rows about the mid-scale; this view draws
    // its own Frank rows and lets the base draw labels, axis and overlays.
    for (int row = 0; row < 18; ++row)
        m_leadShow[row] = 0;
    // wxWidgets finds a handler to unbind by the type of its functor, which includes the type of
    // the object pointer. The cast gives the type of a handler bound inside CWaveView; a plain
    // CTvcgView pointer would not match it.
    Unbind(wxEVT_PAINT, &CTvcgView::OnPaint, static_cast<CWaveView*>(this));
    Unbind(wxEVT_LEFT_DOWN, &CTvcgView::OnLeftDown, static_cast<CWaveView*>(this));
    Unbind(wxEVT_KEY_DOWN, &CTvcgView::OnKeyDown, static_cast<CWaveView*>(this));
    Bind(wxEVT_PAINT, &CTvcgView::OnTvcgPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CTvcgView::OnTvcgLeftDown, this);
    Bind(wxEVT_KEY_DOWN, &CTvcgView::OnTvcgKeyDown, this);
    Bind(wxEVT_CONTEXT_MENU, &CTvcgView::OnTvcgContextMenu, this);
}

void CTvcgView::LoadCase(std::shared_ptr<CCaseReadState> state)
{
    // A re-analysis loads the case again: the speed and gain the user
    // chose stay.
    const int speed = m_nSpeedIndex, gain = m_nGainIndex;
    // The modes are kept over Setup() like speed and gain, so a re-analysis does not throw the
    // user out of select or edit mode.
    const int ruler = m_bRuler, edit = m_bEdit, select = m_bSelect;
    // Takes its share of the state before the next line moves the pointer away.
    m_case = state;
    Setup(std::move(state), 3, std::string(), 0);
    m_bRuler = ruler;
    m_bEdit = edit;
    m_bSelect = select;
    SetSpeedIndex(speed);
    SetGainIndex(gain);
    // BeatCount() works from the beat file's length, so the selection is loaded only after Setup()
    // has taken the new case.
    if (m_case != nullptr)
        LoadTvcgSelection(m_selection, *m_case, BeatCount());
    else
        m_selection = CTvcgBeatSelection();
    m_rowSelect = 3;
    Refresh(false);
}

// Counts whole records: the division drops a part record at the end. An empty file gives 0, which
// makes HasBeats() false and leaves the loop rows undrawn.
int CTvcgView::BeatCount() const
{
    return static_cast<int>(m_nBeatFileLength / kBeatRecordBytes);
}

// A value outside 0 to 3 shows all six rows.
void CTvcgView::SetRowSelect(int rows)
{
    m_rowSelect = rows >= 0 && rows <= 3 ? rows : 3;
    Refresh(false);
}

void CTvcgView::ToggleSelect()
{
    m_bSelect = !m_bSelect;
    // Select mode shares the mouse with these modes, so they go off whichever way the toggle goes.
    m_bRuler = m_bEdit = m_bMagnifier = 0;
    Refresh(false);
}

void CTvcgView::NotifyFrame(int kind, int value)
{
    // The form shows every value, the first beat's index 0 and a rate of
    // 0 too.
    if (onNotify)
        onNotify(kind, value);
}

std::vector<int> CTvcgView::LabelX() const
{
    return m_beatWindow.x;
}

// One point can hit several labels that lie close together. Each of their beats gets the click and
// a notification, and the last one stays the current beat: with m_beatWindow.first 120 and hits 3
// and 4, beats 123 and 124 are clicked and 124 is current.
bool CTvcgView::ClickLabels(int x, int y, CTvcgBeatSelection::Click kind)
{
    const std::vector<int> hit = TvcgLabelsHit(LabelX(), x, y);
    for (int i : hit) {
        const int beat = m_beatWindow.first + i;
        m_nSelectedBeat = beat;
        m_selection.ClickBeat(beat, kind);
        NotifyFrame(kSelectionChanged, beat);
    }
    Refresh(false);
    return !hit.empty();
}

bool CTvcgView::SelectionCommandEnabled(int id) const
{
    switch (id) {
    case kIdCancelCurrent:
        return m_selection.IsSelected(m_nSelectedBeat);
    // The range is tested before the flag. With an empty selection Count() is 0, so even beat 0 is
    // refused.
    case kIdSetCurrent:
        return m_nSelectedBeat >= 0 && m_nSelectedBeat < m_selection.Count() &&
               !m_selection.IsSelected(m_nSelectedBeat);
    case kIdCancelAll:
    case kIdSetAll:
        return m_selection.Count() > 0;
    default:
        return false;
    }
}

void CTvcgView::RunSelectionCommand(int id)
{
    // Tested here as well as in the menu, so a direct caller is held to the same rule as the
    // greyed items.
    if (!SelectionCommandEnabled(id))
        return;
    switch (id) {
    case kIdCancelCurrent:
        m_selection.SetBeat(m_nSelectedBeat, false);
        break;
    case kIdSetCurrent:
        m_selection.SetBeat(m_nSelectedBeat, true);
        break;
    case kIdCancelAll:
        m_selection.SetAll(false);
        break;
    case kIdSetAll:
        m_selection.SetAll(true);
        break;
    default:
        break;
    }
    Refresh(false);
}

bool CTvcgView::EditBeat(char key, int x)
{
    // The beat edit's refresh carries tvcg.kdx's flags with their beats:
    // it must hold what the user chose so far, or the edit would lose it.
    if (m_case == nullptr)
        return false;
    std::string why;
    // Save, edit, load: the order carries the flags along with their beats. If the save does not
    // succeed, the function returns before the beat file is touched.
    const CaseSaveOutcome saved = SaveTvcgSelection(*m_case, m_selection, &why);
    if (saved != CaseSaveOutcome::Saved) {
        // A re-analysed case has its own text; the other outcomes get theirs from
        // CaseSaveRefusalKey(). An empty key, or no onRefusal handler, sends the reason in why to
        // onSaveFailed instead.
        const char* changedCase =
            saved == CaseSaveOutcome::Reanalysed ? "IDS_TXT_REANALYSED" : CaseSaveRefusalKey(saved);
        if (*changedCase != '\0' && onRefusal)
            onRefusal(changedCase);
        else if (onSaveFailed)
            onSaveFailed({why});
        return false;
    }
    const bool changed = EditBeatAt(key, x);
    if (changed) {
        // The edit may have changed the number of beats, so BeatCount() is asked again here.
        // BeatModified() follows the load so that it marks the selection just read.
        LoadTvcgSelection(m_selection, *m_case, BeatCount());
        m_selection.BeatModified();
    }
    Refresh(false);
    return changed;
}

void CTvcgView::OnTvcgLeftDown(wxMouseEvent& event)
{
    // Outside select mode a click belongs to the base view.
    if (!m_bSelect) {
        OnLeftDown(event);
        return;
    }
    SetFocus();
    // Shift wins when Shift and Ctrl are held together.
    const CTvcgBeatSelection::Click kind = event.ShiftDown()     ? CTvcgBeatSelection::Click::Shift
                                           : event.ControlDown() ? CTvcgBeatSelection::Click::Ctrl
                                                                 : CTvcgBeatSelection::Click::Plain;
    ClickLabels(event.GetX(), event.GetY(), kind);
}

void CTvcgView::OnTvcgContextMenu(wxContextMenuEvent& event)
{
    // A menu asked for from the keyboard comes with wxDefaultPosition, which points at no label.
    if (!m_bSelect || event.GetPosition() == wxDefaultPosition)
        return;
    // The event gives screen coordinates, while the labels are placed in client coordinates.
    const wxPoint p = ScreenToClient(event.GetPosition());
    const std::vector<int> hit = TvcgLabelsHit(LabelX(), p.x, p.y);
    if (hit.empty())
        return;
    // Takes the last label hit, the same beat a click there would leave current. The selection
    // itself stays as it is until a command is chosen.
    m_nSelectedBeat = m_beatWindow.first + hit.back();
    NotifyFrame(kSelectionChanged, m_nSelectedBeat);
    Refresh(false);
    wxMenu menu;
    menu.Append(kIdCancelCurrent, TvcgText("IDS_TVCG_CANCELCUR", "Leave this beat out"));
    menu.Append(kIdSetCurrent, TvcgText("IDS_TVCG_SETCUR", "Take this beat"));
    menu.Append(kIdCancelAll, TvcgText("IDS_TVCG_CANCELALL", "Leave every beat out"));
    menu.Append(kIdSetAll, TvcgText("IDS_TVCG_SETALL", "Take every beat"));
    // The four ids run without a gap from 1480 to 1483; this loop and the Bind() range below both
    // depend on that.
    for (int id = kIdCancelCurrent; id <= kIdSetAll; ++id)
        menu.Enable(id, SelectionCommandEnabled(id));
    menu.Bind(
        wxEVT_MENU, [this](wxCommandEvent& command) { RunSelectionCommand(command.GetId()); }, kIdCancelCurrent,
        kIdSetAll);
    // Returns only after the menu has closed, so the local menu and its handler live long enough
    // for the command.
    PopupMenu(&menu, p);
}

void CTvcgView::OnTvcgKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // wxWidgets reports a letter key as its capital, with or without Shift. In edit mode each
    // letter ends here, whether or not it changed a beat; other keys go to the base.
    if (m_bEdit && code >= 'A' && code <= 'Z') {
        EditBeat(static_cast<char>(code), m_ptMouse.x);
        return;
    }
    OnKeyDown(event);
}

void CTvcgView::OnTvcgPaint(wxPaintEvent&)
{
    // Made before the size test: on Windows a paint handler that makes no wxPaintDC leaves the
    // area invalid, and paint events keep coming.
    wxPaintDC paint(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return;
    // Both buffers have the window's size, so they are rebuilt only when that changes.
    if (!m_grid.IsOk() || m_grid.GetWidth() != size.x || m_grid.GetHeight() != size.y)
        RebuildBuffers(size);
    wxMemoryDC composed(m_composed);
    {
        // The inner block releases m_grid as soon as it is copied, since a bitmap can be selected
        // into only one wxMemoryDC at a time.
        wxMemoryDC grid(m_grid);
        composed.Blit(0, 0, size.x, size.y, &grid, 0, 0);
    }
    // Labels, time axis, ruler and edit marks of the base; then the strip.
    DrawAll(composed, size);
    // The strip starts below the label band; in a window lower than the band its height is 0 and
    // no row is drawn.
    DrawStrip(composed, wxRect(0, kTvcgLabelBand, size.x, std::max(0, size.y - kTvcgLabelBand)));
    if (m_bSelect)
        DrawSelectionMarks(composed);
    paint.Blit(0, 0, size.x, size.y, &composed, 0, 0);
}

void CTvcgView::DrawSelectionMarks(wxDC& dc)
{
    // A square on each label: filled for a beat of the averaged beat.
    for (int i = 0; i < m_beatWindow.Count(); ++i) {
        const int x = m_beatWindow.x[static_cast<size_t>(i)];
        const bool chosen = m_selection.IsSelected(m_beatWindow.first + i);
        dc.SetPen(wxPen(chosen ? kChosen : kNotChosen, 2));
        dc.SetBrush(chosen ? wxBrush(kChosen) : *wxWHITE_BRUSH);
        // Twelve pixels wide and centred on the label's x.
        dc.DrawRectangle(x - 6, 0, 12, 12);
    }
}

void CTvcgView::DrawStrip(wxDC& dc, const wxRect& area)
{
    // One frame holds X, Y and Z at two bytes each.
    const uint64_t frameBytes = 6;
    if (m_nSampleFileLength == 0) {
        // Opened on a case recorded without the Frank leads: say so.
        const wxString note = TvcgText("IDS_TVCG_NOFRANK", "This case has no Frank (X, Y, Z) recording.");
        dc.SetFont(wxFont(wxFontInfo(12).Family(wxFONTFAMILY_SWISS)));
        dc.SetTextForeground(*wxBLACK);
        const wxSize extent = dc.GetTextExtent(note);
        dc.DrawText(note, area.x + std::max(0, (area.width - extent.x) / 2), area.y + area.height / 3);
        return;
    }
    // The lengths are unsigned: a start offset past the end would wrap round to a huge remainder
    // in the subtraction below.
    if (area.width <= 0 || area.height <= 0 || m_nSampleFileLength <= m_nStartOffset)
        return;
    const double k = TvcgSamplesPerPixel(m_nSpeedIndex);
    // Gain relative to 10 mm/mV, so 20 mm/mV gives 2 and doubles the height.
    const double g = TvcgGain_mm_mV(m_nGainIndex) / 10.0;
    const double scale = kTvcgPixelsPerCountAt10 * g;
    const uint64_t remaining = (m_nSampleFileLength - m_nStartOffset) / frameBytes;
    // n is the pixels that have data, frames the samples behind them. For a width of 1000, k of
    // 2.5 and 2000 frames left, n is min(1000, 800) = 800 and frames is min(2500, 2000) = 2000.
    const int n = static_cast<int>(std::min<uint64_t>(area.width, static_cast<uint64_t>(remaining / k)));
    const int frames = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(area.width * k), remaining));
    if (frames <= 0)
        return;
    wave::SampleBlock block = wave::ReadBlock(*m_files, m_strSamplePath, std::string(), 3, m_nStartOffset, frames, 0);
    wave::ReadMarkWords(block, *m_files, m_strLeadOffPath, m_strOverloadPath, m_nStartOffset,
                        wave::MarkHeader(*m_files, m_strSamplePath, m_strRawPath));
    // A frame outside the block reads as 0 and is drawn on the row's centre line.
    const auto value = [&](int frame, int lead) {
        return frame >= 0 && frame < block.frames ? block.samples[static_cast<size_t>(frame) * 3 + lead] : 0;
    };
    // The mark lists may be empty or shorter than the samples; a frame without a word counts as
    // unmarked.
    const auto flagged = [](const std::vector<uint16_t>& words, int frame) {
        return frame >= 0 && static_cast<size_t>(frame) < words.size() && words[static_cast<size_t>(frame)] != 0;
    };

    const wxString offTip = TvcgText("IDS_TXT_LEADFALLTIP", "Lead off");
    const wxString overTip = TvcgText("IDS_TXT_LEADOVERTIP", "Overload");
    dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(kTip);
    const int tipWidth = dc.GetTextExtent(offTip).x;
    const int charHeight = dc.GetCharHeight();
    const int charWidth = dc.GetCharWidth();
    const auto drawTip = [&](CTvcgTipTracker::Tip tip, const wxPoint& at) {
        if (tip != CTvcgTipTracker::kNone)
            dc.DrawText(tip == CTvcgTipTracker::kLeadOff ? offTip : overTip, at.x + charWidth,
                        at.y - 3 * charHeight / 2);
    };

    dc.SetPen(*wxBLACK_PEN);
    const int whole = static_cast<int>(k);
    std::vector<wxPoint> points;
    points.reserve(static_cast<size_t>(std::max(n, frames)));
    for (int row = 0; row < kTvcgRows; ++row) {
        if (!TvcgRowShown(row, m_rowSelect))
            continue;
        const int y0 = TvcgRowCentre(area.y, area.height, row, m_rowSelect);
        // A new tracker for each row, so no row's tips depend on the row before.
        CTvcgTipTracker tips(tipWidth);
        points.clear();
        if (row < 3) {
            for (int p = 0; p < n; ++p) {
                // One sample stands for each pixel, without averaging: with k 2.5, pixel 3 shows
                // frame 7.
                const int j = static_cast<int>(p * k);
                // Screen y grows downwards, hence the minus. floor() rounds the same way on both
                // sides of zero, where a plain cast would flatten the wave around the centre line.
                points.emplace_back(area.x + p, y0 - static_cast<int>(std::floor(value(j, row) * scale)));
                bool off = false, over = false;
                for (int s = whole * p; s < whole * p + whole; ++s) {
                    off = off || flagged(block.leadOff, s);
                    over = over || flagged(block.overload, s);
                }
                drawTip(tips.Step(off, over, p), points.back());
            }
        } else {
            // The loops are drawn only for a case with beats; the waves need none.
            if (!HasBeats())
                continue;
            int h = 0, v = 1;
            TvcgPlaneLeads(row - 3, h, v);
            for (int i = 0; i < frames - k; ++i) {
                // The time spread moves each frame i / k pixels to the right and adds the
                // horizontal lead. With k 2.5, frame 100 and a lead of 12.3 pixels, x is area.x +
                // 40 + 12. The vertical lead is added, so positive values go down, opposite to the
                // waves.
                const int x = static_cast<int>(std::floor(area.x + i / k + std::floor(value(i, h) * scale)));
                points.emplace_back(x, y0 + static_cast<int>(std::floor(value(i, v) * scale)));
                drawTip(tips.Step(flagged(block.leadOff, i), flagged(block.overload, i), i), points.back());
            }
        }
        if (points.size() > 1)
            dc.DrawLines(static_cast<int>(points.size()), points.data());
    }
}
