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
// 2. A module whose windows are not in this version, or a command without
//    a current case, opens nothing and changes nothing; the caller says
//    why.
// 3. Closing a module document (every module, T-wave alternans too) sets
//    the open module to -1 and then has the start page opened again.

#include "workstation/casestore/CaseInfo.h"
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
};

enum class ModuleOpenResult {
    Opened,
    NotAModule,   // the command names no analysis module
    NoCase,       // no current case
    NotAvailable, // the module's windows are not in this version
    Failed,       // its document could not be made
};

// Rules 1 and 2.
ModuleOpenResult OpenModule(IModuleShell& shell, const CModuleRegistry& registry, int commandNumber);
// Rule 3.
void CloseModule(IModuleShell& shell);
