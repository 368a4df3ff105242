#pragma once

// The program's settings commands: the system-settings dialog and the two
// service dialogs, run modally over the main window with what the
// application object knows.

class CQuillon2App;

void RunSystemSettings(CQuillon2App& app, bool openOnImportPage = false);
void RunFactorySettings(CQuillon2App& app);
void RunUserSettings(CQuillon2App& app);
