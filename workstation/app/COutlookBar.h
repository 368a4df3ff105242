#pragma once

// The outlook-style bar of the start page: one folder of task items, each
// a large icon with its caption below, on a blue background. A click on an
// item sends WM_OUTBAR_NOTIFY (wParam 1, lParam the item index) to the
// bar's owner. The spacing tightens when the items would not fit the bar;
// when they still do not, the bar scrolls and arrows at its edges show that
// more items lie beyond (a toolkit's overlay scroll bar shows nothing until
// the pointer moves there), so no item is out of reach on a small screen.

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <string>
#include <vector>

class COutlookBar : public wxScrolled<wxPanel> {
public:
    COutlookBar(wxWindow* parent, wxWindowID id);

    void SetOwner(wxEvtHandler* owner) { m_owner = owner; }
    void SetFolderCaption(const wxString& caption);
    const wxString& GetFolderCaption() const { return m_folderCaption; }
    // Results: the new item's index.
    int AddItem(const wxString& caption, const wxBitmap& largeIcon);
    void SetItemCaption(int index, const wxString& caption);
    wxString GetItemCaption(int index) const;
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    // Results: true when the tight spacing is in use (the items did not fit).
    bool IsCompact() const { return m_compact; }
    // Results: true while items lie above or below the shown part.
    bool MoreAbove() const;
    bool MoreBelow() const;

    // Results: the item under a point of the client area; -1 for none.
    int HitTest(const wxPoint& point) const;
    // Results: the item's rectangle in the bar's whole (unscrolled) area.
    wxRect GetItemRect(int index) const;
    // Scrolls the bar, when needed, so that the whole item shows.
    void ScrollToItem(int index);
    // Acts as a click on the item.
    void ClickItem(int index);

private:
    struct Item {
        wxString caption;
        wxBitmap icon;
    };

    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    int HeaderHeight() const;
    int ItemHeight() const;
    // Chooses the spacing for the bar's height and sets the scrolled area to
    // the height of the folder caption and items.
    void UpdateVirtualSize();
    void SetSpacing(bool compact);
    // The arrows at the top and bottom edge (client coordinates).
    wxRect UpArrowRect() const;
    wxRect DownArrowRect() const;

    wxEvtHandler* m_owner = nullptr;
    wxString m_folderCaption;
    std::vector<Item> m_items;
    int m_hover = -1;
    // Spacing metrics: above the icon, between icon and caption, between items.
    int m_iconGap_px = 10;
    int m_labelGap_px = 4;
    int m_itemGap_px = 12;
    bool m_compact = false;
};
