#pragma once

// Every analysis module's entry into a module registry: one function per
// module, each in the module's own file beside this one
// (<Module>Entry.cpp), filled by the module with its page drawers, box
// drawers and results (see ModuleRegistry.h, "How a module adds itself").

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
