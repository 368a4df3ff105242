#pragma once

// Opening and closing an analysis module on the current case, as the
// application's module commands do, over the few things of the application
// they need (IModuleShell). Engine code: the application implements the
// shell with its documents and windows; tests with a plain object.
//
// Rules:
// 1. Opening closes every open document first (each saves what it holds),
//    then sets the open module and the lead count (3 for the Frank
//    modules, else 12, 15 or 18 by the case's sampling type) before the
//    module's document is made, so its document, frame and views see them.
// 2. A module whose windows are not in this version, a command without a
//    current case, or a case whose analysis files of the module's lead
//    system were left short by an analysis cut off (AnalysisFileCheck.h),
//    or whose folder cannot be held while that is looked at, opens nothing
//    and changes nothing; the caller says why.
// 3. Closing a module document (every module, T-wave alternans too) sets
//    the open module to -1 and then has the start page opened again.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/modules/common/ModuleRegistry.h"

class IModuleShell {
public:
    virtual ~IModuleShell() = default;
    virtual const CASE_INFO& CurrentCase() const = 0;
    // Closes every open document (the start page, the review, a module).
    virtual void CloseAllDocuments() = 0;
    virtual int CurrentModule() const = 0;
    virtual void SetCurrentModule(int index) = 0;
    virtual void SetLeadCount(int leads) = 0;
    // Whether the module's windows are in this version.
    virtual bool HasModuleWindows(int index) const = 0;
    // Opens the module's document template on the current case. Results:
    // false when the document or its windows could not be made.
    virtual bool OpenModuleDocument(const ModuleDescriptor& module) = 0;
    virtual void ReopenStartPage() = 0;
    // The current case's folder; "" when the shell does not say (its
    // analysis files are then not looked at).
    virtual std::string CaseFolder() const { return {}; }
};

enum class ModuleOpenResult {
    Opened,
    NotAModule,   // the command names no analysis module
    NoCase,       // no current case
    NotAvailable, // the module's windows are not in this version
    AnalysisCut,  // the case's analysis is incomplete (rule 2)
    Unreadable,   // the case folder cannot be held for the check (rule 2)
    Failed,       // its document could not be made
};

// Rules 1 and 2. `why`, when given, receives the reason of AnalysisCut and
// Unreadable.
ModuleOpenResult OpenModule(IModuleShell& shell, const CModuleRegistry& registry, int commandNumber,
                            std::string* why = nullptr);
// Rule 3.
void CloseModule(IModuleShell& shell);

// The state of the current case's folder that a module's windows read and
// save onto (casestore/CaseReadState.h), read now: the windows are handed
// no folder of their own. Results: false (why says why) when the shell
// names no case folder or it cannot be held or copied; `state` is then
// closed.
bool ReadModuleCaseState(const IModuleShell& shell, CCaseReadState& state, std::string* why = nullptr);
