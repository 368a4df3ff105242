// The archive's screens as the shell opens them. The archive list, the
// patient data dialog and the review screen open a placeholder page in
// this build; the program update screen refuses the update (no sync link
// delivers a package yet).
#pragma once

#include "cart/archive/PatientDatabase.h"
#include "cart/gui/Gui.h"

// The archive list; startRow is the case to show first plus 1 (0: none).
// Results: the screen's end code.
int ArchiveDialog(HWND owner, int startRow);

// The patient data dialog for a record (mode 0 new, 2 edit; x and y -1 for
// the default position). Results: 1 when the user confirmed (the record
// then holds the data), 2 when cancelled.
int PatientInfoDialog(HWND owner, PatientInfo* patient, int mode, int x, int y);

// The review screen's procedure.
LRESULT ReviewDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Opens the review screen as a modal dialog. Results: its end code.
int ReviewDialog(HWND owner);

// The program update: the version text and package size announced by the
// workstation, kept for the update screen.
void SetUpdatePackage(const char* versionText, int packageSize);
// The update screen's procedure: on its first paint it runs the update and
// ends the screen with 0.
LRESULT UpdateDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
// Receives and installs the announced package. Results: 1 when received;
// -1 when it could not be.
int ReceiveProgramUpdate(HDC hdc);
