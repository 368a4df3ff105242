#pragma once

// The start page's case list box: a drop-down list, one line per listed
// case with its lead-system icon. The lines are drawn on a grid of display
// columns, each column one cell of the monospaced font and a CJK character
// two, so the fields of every line start at the same pixel whatever the
// font's own width for CJK glyphs. Drawn by us rather than by the native
// combo box, which is no text entry when read-only.

#include <wx/bitmap.h>
#include <wx/odcombo.h>

class wxDC;

// Draws one line of the case list into the rectangle: the icon, then the
// text on a grid of `cell`-pixel display columns in the DC's font.
void DrawCaseLine(wxDC& dc, const wxRect& rect, const wxString& text, const wxBitmap& icon, int cell);

class CCaseListBox : public wxOwnerDrawnComboBox {
public:
    CCaseListBox(wxWindow* parent, wxWindowID id, const wxSize& size);
    ~CCaseListBox() override;

    // Appends a line with icon `icon` (CaseListIcon). Results: its index.
    int AppendCase(const wxString& text, int icon);
    // Results: the icon of line `item`; -1 for no such line.
    int GetCaseIcon(int item) const;
    // Results: the width of one display column in the list's font.
    int CellWidth() const;
    // Results: the bitmap of a case icon; an invalid one for another value.
    wxBitmap CaseIcon(int icon) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;

private:
    wxBitmap m_icons[3];
};
