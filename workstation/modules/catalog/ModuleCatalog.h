#pragma once

// Every analysis module's entry into a module registry: one function per
// module, each in the module's own file beside this one
// (<Module>Entry.cpp), filled by the module with its page drawers, box
// drawers and results (see ModuleRegistry.h, "How a module adds itself").

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/reportpages/QuickPrint.h"

#include <memory>
#include <string>
#include <vector>

class CModuleRegistry;

void RegisterFcgEntry(CModuleRegistry& registry);
void RegisterHfecgEntry(CModuleRegistry& registry);
void RegisterQtEntry(CModuleRegistry& registry);
void RegisterHrvEntry(CModuleRegistry& registry);
void RegisterStleEntry(CModuleRegistry& registry);
void RegisterHrtEntry(CModuleRegistry& registry);
void RegisterPmecgEntry(CModuleRegistry& registry);
void RegisterTwaEntry(CModuleRegistry& registry);
void RegisterSaecgEntry(CModuleRegistry& registry);
void RegisterVcgEntry(CModuleRegistry& registry);
void RegisterTvcgEntry(CModuleRegistry& registry);

// All of the above, in module order.
void RegisterModuleEntries(CModuleRegistry& registry);

// The files a module keeps in the case folder whose members `paths` names
// (its results and the physician's conclusion and choices), which its
// pages read.
std::vector<std::string> ModuleCaseFiles(int moduleIndex, const CasePaths& paths);
// Results: why the first of the module's files that is there cannot be read
// ("cannot read <path>: it is a folder"); empty when each is missing or a
// file that opens for reading.
std::string UnreadableModuleFile(int moduleIndex, const CasePaths& paths);

// Quick print's pages of the analysis modules: every slot a module's report
// names, drawn by that module's page drawer from the case folder's files.
// A report of several pages takes the slots after its own that no other
// report names (HFECG's page B).
QuickPrintModulePages ModuleQuickPrintPages(std::shared_ptr<const CModuleRegistry> registry);
