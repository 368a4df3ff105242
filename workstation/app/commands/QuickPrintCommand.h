#pragma once

// The start page's Quick Print command: the dialog for the current case,
// with the output folder, file naming and printer from the settings.

class CQuillon2App;

void RunQuickPrintCommand(CQuillon2App& app);
