#include "workstation/core/ui/CDefaultButtonRule.h"

#include <wx/button.h>
#include <wx/dialog.h>

void CDefaultButtonRule::Apply(wxDialog& dialog)
{
    if (dialog.GetDefaultItem() != nullptr)
        return;
    auto* affirmative = dynamic_cast<wxButton*>(dialog.FindWindow(dialog.GetAffirmativeId()));
    // Only the dialog's own button (a child dialog's has its own rule).
    if (affirmative != nullptr && affirmative->IsShown() && wxGetTopLevelParent(affirmative) == &dialog)
        affirmative->SetDefault();
}

int CDefaultButtonRule::Enter(wxDialog* dialog)
{
    if (dialog != nullptr)
        Apply(*dialog);
    return wxID_NONE;
}
