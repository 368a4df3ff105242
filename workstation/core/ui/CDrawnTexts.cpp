#include "workstation/core/ui/CDrawnTexts.h"

#include <wx/dc.h>

void CDrawnTexts::DrawKeptText(wxDC& dc, const wxString& text, int x, int y)
{
    dc.DrawText(text, x, y);
    if (!text.empty())
        m_texts.push_back({text, wxRect(wxPoint(x, y), dc.GetMultiLineTextExtent(text))});
}

bool CDrawnTexts::DrawTextIfClear(wxDC& dc, const wxString& text, int x, int y, const wxRect& bounds)
{
    if (!IsClear(wxRect(wxPoint(x, y), dc.GetMultiLineTextExtent(text)), bounds))
        return false;
    DrawKeptText(dc, text, x, y);
    return true;
}

bool CDrawnTexts::IsClear(const wxRect& rect, const wxRect& bounds) const
{
    if (!bounds.Contains(rect))
        return false;
    // Texts that touch side by side read as one ("aVR" and its scale's "2"
    // read "aVR2"); lines of text stand one under the other.
    const wxRect apart = wxRect(rect).Inflate(kDrawnTextGap_px, 0);
    for (const DrawnText& kept : m_texts)
        if (kept.rect.Intersects(apart))
            return false;
    return true;
}
