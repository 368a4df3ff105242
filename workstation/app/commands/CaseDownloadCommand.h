#pragma once
// The start page's Case Download command.

class CQuillon2App;

// Runs the Case Download dialog on the application's carts, case database and
// archive; afterwards refreshes the start page and selects the last case
// downloaded.
void RunCaseDownloadDialog(CQuillon2App& app);
