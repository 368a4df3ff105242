#include "workstation/app/CCaseListBox.h"

#include "workstation/app/ShellArt.h"
#include "workstation/core/CaseListText.h"

#include <wx/dc.h>
#include <wx/wxcrt.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kIcon_px = 16;
constexpr int kPad_px = 3;
constexpr int kTextLeft_px = kPad_px + kIcon_px + kPad_px;

// The list's lines, which take typed letters to find a case but leave the
// letters typed with Alt to the menus: the base class took Alt+A as a search
// for "a", and the menu bar never saw its mnemonic while the list had the
// focus.
class CaseListLines : public wxVListBoxComboPopup {
public:
    void OnComboCharEvent(wxKeyEvent& event) override
    {
        if (IsMenuKey(event))
            event.Skip();
        else
            wxVListBoxComboPopup::OnComboCharEvent(event);
    }

private:
    // Alt with a letter or digit and without Control (AltGr types
    // characters on some keyboards as Control+Alt).
    static bool IsMenuKey(const wxKeyEvent& event)
    {
        return event.AltDown() && !event.ControlDown() && !event.RawControlDown() &&
               wxIsalnum(static_cast<wxChar>(event.GetUnicodeKey()));
    }
};

} // namespace

CCaseListBox::CCaseListBox(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxString(), wxDefaultPosition, size, 0, nullptr, wxCB_READONLY)
{
    SetPopupControl(new CaseListLines);
    SetFont(wxFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE)));
    for (int icon = 0; icon < 3; ++icon)
        m_icons[icon] = CaseLeadBitmap(icon);
}

CCaseListBox::~CCaseListBox()
{
    // The toolkit's base class closes a dropped-down list and sizes its
    // lines again after this class is gone, measuring each one through a
    // measure it can no longer reach: empty the list while it still can.
    if (IsPopupShown())
        Dismiss();
    // The popup's own store: the combo's Clear would make a popup that was
    // never shown and send a text event from a window being destroyed.
    if (wxVListBoxComboPopup* lines = GetVListBoxComboPopup())
        lines->Clear();
}

int CCaseListBox::AppendCase(const wxString& text, int icon)
{
    return Append(text, reinterpret_cast<void*>(static_cast<std::intptr_t>(icon)));
}

int CCaseListBox::GetCaseIcon(int item) const
{
    if (item < 0 || item >= static_cast<int>(GetCount()))
        return -1;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(GetClientData(static_cast<unsigned>(item))));
}

int CCaseListBox::CellWidth() const
{
    // One column of the monospaced font; measured over many characters so
    // that a fractional advance does not add up to a drift.
    return std::max(1, GetTextExtent(wxString('0', 100)).x / 100);
}

wxBitmap CCaseListBox::CaseIcon(int icon) const
{
    return icon >= 0 && icon < 3 ? m_icons[icon] : wxBitmap();
}

void DrawCaseLine(wxDC& dc, const wxRect& rect, const wxString& text, const wxBitmap& icon, int cell)
{
    if (icon.IsOk())
        dc.DrawBitmap(icon, rect.x + kPad_px, rect.y + (rect.height - kIcon_px) / 2, true);
    // Runs of one-column characters are drawn whole (the font is
    // monospaced); each two-column character is centred in its two cells.
    const int left = rect.x + kTextLeft_px;
    const int y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
    wxString run;
    int runColumn = 0;
    int column = 0;
    for (const wxUniChar c : text) {
        const auto codePoint = static_cast<std::uint32_t>(c.GetValue());
        if (!IsWideCodePoint(codePoint)) {
            if (run.empty())
                runColumn = column;
            run += c;
            ++column;
            continue;
        }
        if (!run.empty()) {
            dc.DrawText(run, left + runColumn * cell, y);
            run.clear();
        }
        const wxString wide(c);
        const int glyph = dc.GetTextExtent(wide).x;
        dc.DrawText(wide, left + column * cell + (2 * cell - glyph) / 2, y);
        column += 2;
    }
    if (!run.empty())
        dc.DrawText(run, left + runColumn * cell, y);
}

void CCaseListBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int) const
{
    if (item < 0 || item >= static_cast<int>(GetCount()))
        return;
    // The popup and the control have set the text colour for the state.
    dc.SetFont(GetFont());
    DrawCaseLine(dc, rect, GetString(static_cast<unsigned>(item)), CaseIcon(GetCaseIcon(item)), CellWidth());
}

wxCoord CCaseListBox::OnMeasureItem(size_t) const
{
    return std::max(kIcon_px + 2, GetCharHeight() + 4);
}

wxCoord CCaseListBox::OnMeasureItemWidth(size_t item) const
{
    if (item >= GetCount())
        return -1;
    return kTextLeft_px + DisplayColumns(GetString(static_cast<unsigned>(item)).utf8_string()) * CellWidth() + kPad_px;
}
