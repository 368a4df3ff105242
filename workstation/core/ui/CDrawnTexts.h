#pragma once

// The texts a window drew in its last paint and where: windows that draw
// their own labels keep them, so that a label cut by the window's edge or
// drawn over another can be told (the window tests check them).

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

class wxDC;

// The least room between two texts drawn side by side.
constexpr int kDrawnTextGap_px = 4;

struct DrawnText {
    wxString text;
    wxRect rect; // client coordinates
};

class CDrawnTexts {
public:
    virtual ~CDrawnTexts() = default;

    const std::vector<DrawnText>& DrawnTexts() const { return m_texts; }

protected:
    // A paint starts afresh.
    void ForgetDrawnTexts() { m_texts.clear(); }
    // Draws the text with its top-left corner at (x, y) in the DC's font
    // and keeps where it went.
    void DrawKeptText(wxDC& dc, const wxString& text, int x, int y);
    // The same only where the text lies inside `bounds`, clear of every text
    // kept so far: an axis leaves out the values it has no room for.
    // Results: true when drawn.
    bool DrawTextIfClear(wxDC& dc, const wxString& text, int x, int y, const wxRect& bounds);
    // Whether a text at `rect` would lie inside `bounds`, clear of those kept.
    bool IsClear(const wxRect& rect, const wxRect& bounds) const;

private:
    std::vector<DrawnText> m_texts;
};
