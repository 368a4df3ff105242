/*
 * Shows rows kept in m_rows through a virtual wxListCtrl and lays a text control over a cell while
 * it is edited. A left press is first handled by the list and then reaches OnCellClick, which
 * either selects the row or calls EditCell. Enter, Escape, loss of focus, scrolling and the
 * opening of another editor all end in FinishEdit, which reports the result as an event. The new
 * text is not written to m_rows here: whoever handles that event has to call SetCellText. Changes
 * to the number of rows must be followed by SetItemCount, because the list asks for its contents
 * by index.
 */
#include "workstation/controls/ui/ClistCtrlEx.h"

#include "workstation/controls/ControlGeometry.h"

#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

namespace {

constexpr int kMinEditableWidth_px = 5;

// Red sits in the lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255.
wxColour ToWx(ColourValue colour)
{
    return wxColour(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

} // namespace

// The virtual report style is forced whatever the caller passes. wxLC_EDIT_LABELS is kept from the
// base list and remembered in m_editable, so that it governs only the in-place editor.
ClistCtrlEx::ClistCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, (style | wxLC_VIRTUAL | wxLC_REPORT) & ~wxLC_EDIT_LABELS),
      m_editable((style & wxLC_EDIT_LABELS) != 0)
{
    Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [](wxListEvent& event) { event.Veto(); });
    wxWindow* rows = GetRowsWindow();
    rows->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        // Read before the list handles the press, since that handling moves the focus to the
        // pressed row. CallAfter delays OnCellClick until the list is done, and the old focus
        // tells a first click on a row from a second one.
        const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        const wxPoint point = event.GetPosition();
        event.Skip();
        CallAfter([this, point, focused] { OnCellClick(point, focused); });
    });
    // Scrolling takes the focus first, so that an open editor commits.
    const wxEventTypeTag<wxScrollWinEvent> scrolls[] = {
        wxEVT_SCROLLWIN_TOP,    wxEVT_SCROLLWIN_BOTTOM,   wxEVT_SCROLLWIN_LINEUP,     wxEVT_SCROLLWIN_LINEDOWN,
        wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE};
    for (const auto& type : scrolls)
        rows->Bind(type, [this](wxScrollWinEvent& event) {
            if (m_editor)
                FinishEdit(false);
            event.Skip();
        });
    rows->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& event) {
        if (m_editor)
            FinishEdit(false);
        event.Skip();
    });
}

// Mouse positions and cell editors are relative to this window. Where the list has no such child,
// the list itself holds the rows.
wxWindow* ClistCtrlEx::GetRowsWindow() const
{
    // The generic list draws its rows in a child window of its own.
    for (wxWindow* child : GetChildren())
        if (wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow")
            return child;
    return const_cast<ClistCtrlEx*>(this);
}

int ClistCtrlEx::InsertRow(int row, const std::string& text)
{
    const int at = m_rows.Insert(row, text);
    SetItemCount(m_rows.Count());
    Refresh();
    return at;
}

bool ClistCtrlEx::SetCellText(int row, int column, const std::string& text)
{
    if (!m_rows.SetText(row, column, text))
        return false;
    RefreshItem(row);
    return true;
}

std::string ClistCtrlEx::GetCellText(int row, int column) const
{
    return m_rows.Text(row, column);
}

bool ClistCtrlEx::DeleteRow(int row)
{
    if (!m_rows.Delete(row))
        return false;
    SetItemCount(m_rows.Count());
    Refresh();
    return true;
}

void ClistCtrlEx::DeleteAllRows()
{
    m_rows.Clear();
    SetItemCount(0);
    Refresh();
}

void ClistCtrlEx::SetItemColor(int row, int column, ColourValue colour, bool enabled)
{
    // Repaints only when the store accepted the cell.
    if (m_rows.SetColour(row, column, colour, enabled))
        RefreshItem(row);
}

wxString ClistCtrlEx::OnGetItemText(long item, long column) const
{
    return wxString::FromUTF8(m_rows.Text(static_cast<int>(item), static_cast<int>(column)));
}

wxItemAttr* ClistCtrlEx::OnGetItemColumnAttr(long item, long column) const
{
    const CellColour colour = m_rows.Colour(static_cast<int>(item), static_cast<int>(column));
    if (column != 1 || colour.enabled != 1)
        return nullptr;
    // One attribute object serves all cells and is overwritten at each call. It stays owned by the
    // control, so callers must not delete it or keep it for later.
    m_colourAttr.SetTextColour(ToWx(colour.colour));
    return &m_colourAttr;
}

wxItemAttr* ClistCtrlEx::OnGetItemAttr(long item) const
{
    return OnGetItemColumnAttr(item, 1);
}

int ClistCtrlEx::HitTestCell(const wxPoint& point, int* column) const
{
    // Set first, so that every way out without a column leaves 0 in it.
    if (column)
        *column = 0;
    int flags = 0;
    const long hit = HitTest(point, flags);
    if (!InReportView())
        return static_cast<int>(hit);
    std::vector<int> widths;
    for (int c = 0; c < GetColumnCount(); ++c)
        widths.push_back(GetColumnWidth(c));
    const long top = GetTopItem();
    // One row more than a full page, to reach a row only partly visible at the bottom: with row 5
    // on top and 10 per page, rows 5 to 15 are tried, as far as they exist.
    const long last = std::min<long>(GetItemCount() - 1, top + GetCountPerPage());
    for (long row = top; row <= last; ++row) {
        wxRect bounds;
        if (!GetItemRect(row, bounds) || point.y < bounds.GetTop() || point.y > bounds.GetBottom())
            continue;
        // The row's left edge carries the horizontal scroll position, so the columns are counted
        // from there and not from the window's edge.
        const int at = ColumnAtX(widths, bounds.x, point.x);
        if (at < 0)
            return -1;
        if (column)
            *column = at;
        return static_cast<int>(row);
    }
    return -1;
}

wxTextCtrl* ClistCtrlEx::EditCell(int row, int column)
{
    if (row < 0 || row >= m_rows.Count() || column < 0 || column >= GetColumnCount() ||
        GetColumnWidth(column) < kMinEditableWidth_px)
        return nullptr;
    // An open editor has to report its own cell before m_editRow and m_editColumn are overwritten
    // below.
    FinishEdit(false);
    EnsureVisible(row);
    wxWindow* rows = GetRowsWindow();
    wxRect cell;
    if (!GetSubItemRect(row, column, cell))
        return nullptr;
    const int clientWidth = rows->GetClientSize().x;
    // EnsureVisible scrolls only vertically. A cell that starts outside the visible width is
    // scrolled to the left edge, and its rectangle is read again because the old one no longer
    // holds.
    if (cell.x < 0 || cell.x > clientWidth) {
        ScrollList(cell.x, 0);
        GetSubItemRect(row, column, cell);
    }
    wxListItem info;
    info.SetMask(wxLIST_MASK_FORMAT);
    GetColumn(column, info);
    long align = wxTE_LEFT;
    if (info.GetAlign() == wxLIST_FORMAT_RIGHT)
        align = wxTE_RIGHT;
    else if (info.GetAlign() == wxLIST_FORMAT_CENTRE)
        align = wxTE_CENTRE;
    // The editor is inset to sit over the cell's text and cut off at the window's edge. A cell at
    // x 100, 80 wide, gives 104 to 181, so 77 pixels; in a window 150 wide only 46 remain. The
    // width never falls below 1.
    const int left = cell.x + 4;
    const int right = std::min(left + cell.width - 3, clientWidth);
    m_editRow = row;
    m_editColumn = column;
    m_editor = new wxTextCtrl(rows, kEditorId, wxString::FromUTF8(m_rows.Text(row, column)), wxPoint(left, cell.y),
                              wxSize(std::max(right - left, 1), cell.height), wxTE_PROCESS_ENTER | align);
    m_editor->SetFont(GetFont());
    m_editor->SelectAll();
    m_editor->SetFocus();
    m_editor->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { FinishEdit(false); });
    // The hook sees Escape before ordinary key handling, so the key cancels the edit and does not
    // go on to, say, a surrounding dialog.
    m_editor->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            FinishEdit(true);
        else
            event.Skip();
    });
    m_editor->Bind(wxEVT_KILL_FOCUS, [this, editor = m_editor](wxFocusEvent& event) {
        event.Skip();
        // Only this editor: another may have opened by the time this runs.
        CallAfter([this, editor] {
            if (m_editor == editor)
                FinishEdit(false);
        });
    });
    return m_editor;
}

void ClistCtrlEx::FinishEdit(bool cancelled)
{
    if (!m_editor)
        return;
    wxTextCtrl* editor = m_editor;
    // Cleared before anything else happens: hiding the editor can take its focus away, and the
    // FinishEdit that follows from this then finds nothing to do. Each edit so sends one event.
    m_editor = nullptr;
    const wxString text = editor->GetValue();
    editor->Hide();
    // Not deleted inside its own handlers; the list deletes it with itself
    // should it go first.
    CallAfter([editor] { editor->Destroy(); });

    wxListEvent event(wxEVT_LIST_END_LABEL_EDIT, GetId());
    event.SetEventObject(this);
    event.m_itemIndex = m_editRow;
    event.m_col = m_editColumn;
    event.m_item.SetId(m_editRow);
    event.m_item.SetColumn(m_editColumn);
    if (!cancelled)
        event.m_item.SetText(text);
    event.SetEditCanceled(cancelled);
    GetEventHandler()->ProcessEvent(event);
}

void ClistCtrlEx::OnCellClick(const wxPoint& point, long focusedBefore)
{
    int column = 0;
    const int row = HitTestCell(point, &column);
    if (row < 0)
        return;
    // The first click on a row only selects it; a click in column 0 never goes further than that.
    if (row != focusedBefore || column == 0) {
        SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        return;
    }
    if (!m_editable)
        return;
    if (GetId() != kTenRowListId || row <= 9)
        EditCell(row, column);
    StartTouchKeyboard();
}

void ClistCtrlEx::StartTouchKeyboard()
{
    if (m_keyboardArgv.empty() || m_keyboard.IsRunning())
        return;
    // With an error code, a failed lookup counts as "not there" instead of throwing. The first
    // argument has to be a path, since a bare program name is not searched for in PATH here.
    std::error_code ec;
    if (!std::filesystem::exists(m_keyboardArgv.front(), ec))
        return;
    m_keyboard.Start(m_keyboardArgv);
}
