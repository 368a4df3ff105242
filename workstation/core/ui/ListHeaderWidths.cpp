#include "workstation/core/ui/ListHeaderWidths.h"

#include <wx/listctrl.h>
#include <wx/renderer.h>

wxWindow* ListHeaderWindow(wxListCtrl* list)
{
    // The generic list has two children, the rows' window and the header.
    const wxWindow* rows = list->GetMainWindowOfCompositeControl();
    for (wxWindow* child : list->GetChildren()) {
        if (child != rows)
            return child;
    }
    return list;
}

int HeaderTitleWidth(wxListCtrl* list, const wxString& title)
{
    wxWindow* header = ListHeaderWindow(list);
    // The header's label is laid out by the generic renderer with its margins
    // even where the native renderer draws the button (GTK reports no margin).
    const int margin = wxRendererNative::GetGeneric().GetHeaderButtonMargin(header);
    return header->GetTextExtent(title).x + 2 * margin;
}

int CellTextWidth(wxListCtrl* list, const wxString& text)
{
    constexpr int kCellMargin_px = 8;
    return list->GetTextExtent(text).x + kCellMargin_px;
}
