#pragma once

// The start page's case list box: a drop-down list, one line per listed
// case with its lead-system icon. The lines are drawn on a grid of display
// columns, each column one cell of the monospaced font and a CJK character
// two, so the fields of every line start at the same pixel whatever the
// font's own width for CJK glyphs. Drawn by us rather than by the native
// combo box, which is no text entry when read-only.

#include <wx/bitmap.h>
#include <wx/odcombo.h>

class CCaseListBox : public wxOwnerDrawnComboBox {
public:
    CCaseListBox(wxWindow* parent, wxWindowID id, const wxSize& size);

    // Appends a line with icon `icon` (CaseListIcon). Results: its index.
    int AppendCase(const wxString& text, int icon);
    // Results: the icon of line `item`; -1 for no such line.
    int GetCaseIcon(int item) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;

private:
    int CellWidth() const;
    int TextLeft() const;

    wxBitmap m_icons[3];
};
