/*
 * Keeps one set of callbacks for print jobs and picks the archive folder by the storage setting.
 */
#include "cart/printer/PrintCaseHooks.h"

#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"

namespace {

PrintCaseHooks& Hooks()
{
    static PrintCaseHooks hooks;
    return hooks;
}

} // namespace

void SetPrintCaseHooks(PrintCaseHooks hooks)
{
    Hooks() = std::move(hooks);
}

const PrintCaseHooks& PrintHooks()
{
    return Hooks();
}

std::string PrintCaseDirectory()
{
    return g_Settings.storagedevice != 0 ? CartPath(CartPathId::UsbArchiveDir) : CartProgramFile("archive/");
}

PrintPatientFields PrintPatient()
{
    // With no patient callback set, the caller gets default fields: empty texts and zeros.
    return Hooks().patient ? Hooks().patient() : PrintPatientFields();
}
