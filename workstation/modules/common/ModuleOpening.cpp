/*
 * Opens a module's window on the current case, returns to the start page, and opens a case's files
 * for reading. Opening makes its checks before it closes or sets anything in the shell, so a
 * refused command leaves the open documents as they were.
 */
#include "workstation/modules/common/ModuleOpening.h"

#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/casestore/StagedCaseFolder.h"

ModuleOpenResult OpenModule(IModuleShell& shell, const CModuleRegistry& registry, int commandNumber, std::string* why)
{
    const ModuleDescriptor* module = registry.FindByCommand(commandNumber);
    if (module == nullptr)
        return ModuleOpenResult::NotAModule;
    if (shell.CurrentCase().CaseID.empty())
        return ModuleOpenResult::NoCase;
    if (!shell.HasModuleWindows(module->index))
        return ModuleOpenResult::NotAvailable;
    // A case without a folder skips both file checks. The held read ends with this block, before
    // the old documents close and the new one opens.
    if (const std::string folder = shell.CaseFolder(); !folder.empty()) {
        CCaseFolderRead held;
        std::string unreadable;
        if (!held.Open(folder, &unreadable)) {
            if (why != nullptr)
                *why = unreadable;
            return ModuleOpenResult::Unreadable;
        }
        const std::string cut = CutAnalysisFile(held.Paths(), module->Frank() ? kFrankLeads : kWilsonLeads,
                                                ModuleLeadCount(*module, shell.CurrentCase()));
        if (!cut.empty()) {
            if (why != nullptr)
                *why = cut;
            return ModuleOpenResult::AnalysisCut;
        }
    }
    shell.CloseAllDocuments();
    shell.SetCurrentModule(module->index);
    shell.SetLeadCount(ModuleLeadCount(*module, shell.CurrentCase()));
    if (shell.OpenModuleDocument(*module))
        return ModuleOpenResult::Opened;
    // The earlier documents are already closed, so a failed open resets the module to -1 and
    // brings back the start page.
    CloseModule(shell);
    return ModuleOpenResult::Failed;
}

void CloseModule(IModuleShell& shell)
{
    shell.SetCurrentModule(-1);
    shell.ReopenStartPage();
}

bool ReadModuleCaseState(const IModuleShell& shell, CCaseReadState& state, std::string* why)
{
    const std::string folder = shell.CaseFolder();
    if (folder.empty() || shell.CurrentCase().CaseID.empty()) {
        // Lets go of a case read earlier, so a false result does not leave the caller with its
        // files.
        state.Close();
        if (why != nullptr)
            *why = "no case is open";
        return false;
    }
    return state.Open(folder, why);
}
