#pragma once

// The skinned column header of the report lists: a blue gradient face per
// column with light and dark edges, the column text centred in black and an
// orange sort arrow in the sorted column. The faces are our own drawings of
// the program's skin. It is a window of its own above a list shown without
// its built-in header; the owner gives it the columns. A click on a column
// moves the arrow there (turning it when it was there already) and sends
// the parent wxEVT_LIST_COL_CLICK with the column (GetColumn). A column's
// right divider dragged with the mouse resizes the column, as a list's own
// header does. Being part of its list, it takes no language text of the
// dialog it sits in.

#include "workstation/core/ui/LanguageWindows.h"

#include <wx/listctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <string>
#include <vector>

struct SkinHeaderColumn {
    std::string text;
    int width_px = 80;
};

class CSkinHeadCtrl : public wxWindow, public CControlPart {
public:
    static constexpr int kDefaultHeight_px = 20;
    // How far from a divider the mouse may be to take it.
    static constexpr int kDividerGrip_px = 4;

    explicit CSkinHeadCtrl(wxWindow* parent, wxWindowID id = wxID_ANY);

    void SetColumns(std::vector<SkinHeaderColumn> columns);
    const std::vector<SkinHeaderColumn>& GetColumns() const { return m_columns; }

    // The list under the header: a column resized here is resized in the
    // list too, and the columns follow the list's sideways scrolling.
    void SetList(wxListCtrl* list);

    // The sorted column (-1 for none) and its direction; repaints.
    void SetSortArrow(int column, bool ascending);
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsSortAscending() const { return m_bSortAscending; }

    // Header height in pixels; 0 means the height of a line of the header's
    // text. Takes effect at the next layout.
    void SetHeight(int height);
    int GetHeaderHeight() const { return m_nHeight; }

    // Results: the width a column needs to show `text` whole as its title:
    // the text in the header's font inside the face's edges.
    int TitleWidth(const std::string& text) const;

    // Results: the column under x (client pixels); -1 for none.
    int ColumnAt(int x) const;
    // Results: the column whose right divider is within the grip of x
    // (client pixels), the nearest one; -1 for none.
    int DividerAt(int x) const;
    // A click on the column under x, as the mouse gives it.
    void ClickAt(int x);

protected:
    // Draws the sort arrow of one column into its text rectangle.
    virtual void DrawColumn(wxDC& dc, const wxRect& textRect, int column);
    wxSize DoGetBestSize() const override;

private:
    void OnPaint();
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void EndResize();
    void ResizeColumn(int column, int width);
    void OnListScroll(wxScrollWinEvent& event);
    // The list's sideways scrolling in pixels.
    int ScrollOffset() const;

    std::vector<SkinHeaderColumn> m_columns;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    int m_nHeight = kDefaultHeight_px;
    wxWeakRef<wxListCtrl> m_list;
    // The column being resized (-1 for none), where the drag began and the
    // column's width then.
    int m_resizing = -1;
    int m_resizeStartX = 0;
    int m_resizeStartWidth = 0;
};
