#pragma once

// The application's analysis-module commands: the application object as
// the modules' host, their document templates, the command of each module
// and the Reanalyse road while a module is open. Glue between the
// application and the module windows; it belongs with the application's
// other command glue.

class CQuillon2App;
struct CommandWindows;

// Opens the module of command `number` (40181 ... 40195) on the current
// case, or says in a message why it cannot (no case, module not in this
// version).
void RunModuleCommand(CQuillon2App& app, int number);

// After the Reanalyse command measured the case again: every view of the
// open module loads its data again while m_reanalysing is 1.
void RefreshOpenModule(CQuillon2App& app);

// Joins both into the application's command windows.
void JoinModuleCommands(CommandWindows& windows);
