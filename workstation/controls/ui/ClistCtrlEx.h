#pragma once

// A report list of values with editable cells and per-cell text colours.
// The rows live in the control (CListRows), so colours stay with their row
// when rows are inserted or deleted. A click on a cell of the row that has
// the focus opens an in-place editor (control id 1434) on that cell; when
// it closes it sends the parent wxEVT_LIST_END_LABEL_EDIT with the row
// (GetIndex), the column (GetColumn) and the new text (GetLabel), or with
// IsEditCancelled after Escape. The list's own label editing is refused.
// An on-screen keyboard program, when one is configured, is started with
// its argument vector each time an editor opens and is not running yet.

#include "platform/ChildProcess.h"
#include "workstation/controls/ListRows.h"

#include <wx/listctrl.h>

#include <string>
#include <vector>

class wxTextCtrl;

class ClistCtrlEx : public wxListCtrl {
public:
    static constexpr int kEditorId = 1434;
    // The one list whose editors open only in its first ten rows.
    static constexpr int kTenRowListId = 2250;

    // `style`: wxLC_EDIT_LABELS makes the cells editable.
    ClistCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_REPORT | wxLC_EDIT_LABELS);

    // Rows (the list is virtual: these replace the item calls of a plain list).
    int InsertRow(int row, const std::string& text);
    bool SetCellText(int row, int column, const std::string& text);
    std::string GetCellText(int row, int column) const;
    bool DeleteRow(int row);
    void DeleteAllRows();
    int GetRowCount() const { return m_rows.Count(); }

    // Stores the cell's text colour; a cell of column 1 with `enabled` shows
    // its text in that colour, other cells keep the list's colour.
    void SetItemColor(int row, int column, ColourValue colour, bool enabled);
    CellColour GetItemColor(int row, int column) const { return m_rows.Colour(row, column); }

    // Results: the row under a point of the rows' area (-1 for none) and in
    // `column` the column under it (0 when none or not in report view).
    int HitTestCell(const wxPoint& point, int* column) const;
    // Opens the in-place editor on a cell. Results: the editor; null when
    // the row does not exist, the column does not exist or is narrower than
    // 5 pixels.
    wxTextCtrl* EditCell(int row, int column);
    wxTextCtrl* GetCellEditor() const { return m_editor; }

    // The on-screen keyboard: program and arguments; empty for none.
    void SetTouchKeyboard(std::vector<std::string> argv) { m_keyboardArgv = std::move(argv); }

    // The left-button press at a point of the rows' area, after the list's
    // own handling; `focusedBefore` is the row that had the focus before it.
    void OnCellClick(const wxPoint& point, long focusedBefore);

    // The window that holds the rows (where cells are hit-tested).
    wxWindow* GetRowsWindow() const;

protected:
    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemColumnAttr(long item, long column) const override;
    // The generic list of the GTK build asks for attributes by row only: a
    // row whose column-1 colour is on shows its text in that colour.
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    void FinishEdit(bool cancelled);
    void StartTouchKeyboard();

    CListRows m_rows;
    bool m_editable = false;
    mutable wxItemAttr m_colourAttr;
    wxTextCtrl* m_editor = nullptr;
    int m_editRow = -1;
    int m_editColumn = -1;
    std::vector<std::string> m_keyboardArgv;
    CChildProcess m_keyboard;
};
