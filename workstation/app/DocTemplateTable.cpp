#include "workstation/app/DocTemplateTable.h"

#include "workstation/app/CEcgView.h"
#include "workstation/app/CStartDoc.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/core/ui/DocTemplates.h"

namespace {

// The templates in their fixed order. Each later module adds its row here.
const DocTemplateEntry kDocTemplates[] = {
    {kTemplateStartPage, "Start page", wxCLASSINFO(CStartDoc), wxCLASSINFO(CEcgView), &CreateStartSplit},
};

} // namespace

int RegisterDocumentTemplates(wxDocManager& manager)
{
    int count = 0;
    for (const auto& entry : kDocTemplates) {
        new CMultiDocTemplate(&manager, entry); // the manager owns it
        ++count;
    }
    return count;
}
