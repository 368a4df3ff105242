#pragma once

// Every analysis module's windows: one function per module, each in the
// module's own file beside this one (<Module>Windows.cpp), which registers
// the module's document, view and frame classes once they exist (see
// ModuleRegistry.h, "How a module adds itself").

class CModuleWindowRegistry;

void RegisterFcgWindows(CModuleWindowRegistry& windows);
void RegisterHfecgWindows(CModuleWindowRegistry& windows);
void RegisterQtWindows(CModuleWindowRegistry& windows);
void RegisterHrvWindows(CModuleWindowRegistry& windows);
void RegisterStleWindows(CModuleWindowRegistry& windows);
void RegisterHrtWindows(CModuleWindowRegistry& windows);
void RegisterPmecgWindows(CModuleWindowRegistry& windows);
void RegisterTwaWindows(CModuleWindowRegistry& windows);
void RegisterSaecgWindows(CModuleWindowRegistry& windows);
void RegisterVcgWindows(CModuleWindowRegistry& windows);
void RegisterTvcgWindows(CModuleWindowRegistry& windows);

// All of the above, in module order.
void RegisterModuleWindows(CModuleWindowRegistry& windows);
