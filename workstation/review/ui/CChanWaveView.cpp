/*
 * Offers a single-lead report from the wave pane: the context menu lists the case's leads, and the
 * index of the chosen one goes to the onSingleLead callback.
 */
#include "workstation/review/ui/CChanWaveView.h"

#include "workstation/core/LeadNames.h"

#include <wx/menu.h>

#include <algorithm>

CChanWaveView::CChanWaveView(wxWindow* parent, wxWindowID id) : CWaveView(parent, id)
{
    Bind(wxEVT_CONTEXT_MENU, &CChanWaveView::OnContextMenu, this);
}

void CChanWaveView::OnScrollPosChanged(int leadSort)
{
    if (onScrollPosChanged)
        onScrollPosChanged(leadSort);
}

void CChanWaveView::FillSingleLeadMenu(wxMenu& menu) const
{
    // Bounded by the name table and by the 18 command ids that OnContextMenu accepts; a negative
    // count gives an empty menu.
    const int leads = std::clamp(GetLeadCount(), 0, std::min(18, kLeadNameCount));
    for (int lead = 0; lead < leads; ++lead)
        menu.Append(kSingleLeadCommand + lead, wxString::FromUTF8(g_leadNames[lead]));
}

void CChanWaveView::OnContextMenu(wxContextMenuEvent& event)
{
    if (!IsShown())
        return;
    wxPoint at = event.GetPosition();
    // A menu opened from the keyboard has no position, so it appears at the pane's centre.
    at = at == wxDefaultPosition ? wxPoint(GetClientSize().x / 2, GetClientSize().y / 2) : ScreenToClient(at);
    wxMenu menu;
    FillSingleLeadMenu(menu);
    const int chosen = GetPopupMenuSelectionFromUser(menu, at);
    if (chosen >= kSingleLeadCommand && chosen < kSingleLeadCommand + 18 && onSingleLead)
        onSingleLead(chosen - kSingleLeadCommand);
}
