#include "workstation/modules/common/ModuleOpening.h"

ModuleOpenResult OpenModule(IModuleShell& shell, const CModuleRegistry& registry, int commandNumber)
{
    const ModuleDescriptor* module = registry.FindByCommand(commandNumber);
    if (module == nullptr)
        return ModuleOpenResult::NotAModule;
    if (shell.CurrentCase().CaseID.empty())
        return ModuleOpenResult::NoCase;
    if (!shell.HasModuleWindows(module->index))
        return ModuleOpenResult::NotAvailable;
    shell.CloseAllDocuments();
    shell.SetCurrentModule(module->index);
    shell.SetLeadCount(ModuleLeadCount(*module, shell.CurrentCase()));
    if (shell.OpenModuleDocument(*module))
        return ModuleOpenResult::Opened;
    CloseModule(shell);
    return ModuleOpenResult::Failed;
}

void CloseModule(IModuleShell& shell)
{
    shell.SetCurrentModule(-1);
    shell.ReopenStartPage();
}
