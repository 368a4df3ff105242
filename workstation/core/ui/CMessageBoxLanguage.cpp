#include "workstation/core/ui/CMessageBoxLanguage.h"

#include "workstation/core/ui/LanguageWindows.h"

#include <wx/msgdlg.h>

int CMessageBoxLanguage::Enter(wxDialog* dialog)
{
    // The toolkit's box makes its buttons after this call, from the labels.
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
        TranslateMessageBoxButtons(*box);
    return wxID_NONE;
}
