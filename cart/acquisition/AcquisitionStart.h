// The acquisition as the shell reaches it: identifying the acquisition
// board and the acquisition screen of a new recording. This build has no
// board link yet: the board is not identified and the acquisition screen
// is a placeholder page that the user leaves with Return or the New key.
#pragma once

#include "cart/acquisition/BoardLink.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/gui/Gui.h"

#include <atomic>
#include <functional>

// The key board's command line (the shell owns the key board): the heart
// beep and the heart-rate alarm go through it.
void SetAcquisitionBoardCommand(std::function<void(int code)> send);

// Runs the acquisition screen for the patient record. Results: 1 back to
// the main screen; 10 when the power board reported its low-power state.
int StartGatherDialog(HWND owner, PatientInfo* patient);
