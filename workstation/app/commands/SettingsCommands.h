#pragma once

// The program's settings commands: the system-settings dialog and the two
// service dialogs, run modally over the main window with what the
// application object knows.

#include <string>

class CQuillon2App;

void RunSystemSettings(CQuillon2App& app, bool openOnImportPage = false);
void RunFactorySettings(CQuillon2App& app);
void RunUserSettings(CQuillon2App& app);

// The backup page's Manual BK: a backup set of the case database in
// `programDir` (ending with '/'), marked as made from the page, into
// `folder`. Runs on the page's thread. Results: true when the set is in
// place.
bool BackupFromSettingsPage(const std::string& programDir, const std::string& folder);
