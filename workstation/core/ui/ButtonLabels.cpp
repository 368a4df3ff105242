/*
 * Sets a button's minimum size from its measured label.
 */
#include "workstation/core/ui/ButtonLabels.h"

#include <wx/anybutton.h>

#include <algorithm>

void KeepRoomAroundLabel(wxAnyButton* button)
{
    if (button == nullptr)
        return;
    const int text = button->GetTextExtent(button->GetLabelText()).x;
    const wxSize best = button->GetBestSize();
    // A 50-pixel text asks for 50 + 2 * 8 = 66, unless the best width is larger.
    button->SetMinSize(wxSize(std::max(best.x, text + 2 * kButtonLabelMargin_px), best.y));
}
