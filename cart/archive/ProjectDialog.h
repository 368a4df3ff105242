// The factory "Project" dialog behind the About screen's service entry:
// the archive wipe, the recorder's test print, the shell's touch
// calibration, language chooser, password change and parameter settings,
// and the factory switches of background.ini [BKGROUND].
//
// Rules:
// 1. A switch takes effect in g_BkSettings at once and is written to
//    background.ini as "%d" at the same time (markoverlost too).
// 2. "Delete All" asks first (ProjectValidateDialog, mode 4, which resets
//    the database) and then empties the archive.
// 3. "Cancel" stops a test print that runs and, when the ID is mandatory,
//    makes the patient dialog open before every recording (ptiinput 0).
#pragma once

#include "cart/gui/Gui.h"

#include <string>

// Results: 2 (the dialog ends only by "Cancel").
int ProjectDialog(HWND owner);

// The title strip's version text: "ECG V7.02  PRINT V" and the recorder's
// firmware version made of the digit after the first "0" of its version
// text, a point and the two characters after that digit; "0.00" when the
// recorder reported none.
std::string ProjectVersionText(const char* recorderVersion);

// The title strip of the dialog with the text in the colour.
void DrawProjectTitle(HDC hdc, const char* text, gal_pixel colour);
