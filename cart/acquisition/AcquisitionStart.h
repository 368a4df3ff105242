// The acquisition as the shell reaches it: identifying the acquisition
// board and the acquisition screen of a new recording. This build has no
// board link yet: the board is not identified and the acquisition screen
// is a placeholder page that the user leaves with Return or the New key.
#pragma once

#include "cart/acquisition/BoardLink.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/gui/Gui.h"

#include <atomic>
#include <cstdint>
#include <functional>

// The key board's command line (the shell owns the key board): the heart
// beep and the heart-rate alarm go through it.
void SetAcquisitionBoardCommand(std::function<void(int code)> send);

// Runs the acquisition screen for the patient record. Results: 1 back to
// the main screen; 10 when the power board reported its low-power state.
int StartGatherDialog(HWND owner, PatientInfo* patient);

// The lead status word the sampling thread posts (a | b << 8: a bits 0..5
// V1..V6, 6 RA, 7 LA; b bit 0 LL, 1 RL) in the electrode order of the
// lead-off pop-up (bit 9 LA, 8 LL, 7 RA, 6 RL, 5..0 V1..V6).
uint16_t ElectrodeWordOf(uint16_t status);

// Whether the lead-off pop-up opens now: leads off (or overloaded) since
// offSeconds, the pop-up setting showleadlost (0 never, 1..3 after 10, 20,
// 30 s), demo mode.
bool LeadOffPopupDue(int offSeconds, int showleadlost, bool demo);

// The lead-off pop-up's wait on the GUI thread: the alarm thread's ticks
// count the seconds while no pop-up is open; a lead state with every
// electrode on clears them.
struct LeadOffWait {
    enum class Action { None, Open, Update };
    int seconds = 0;
    void Tick(bool popupShown)
    {
        if (!popupShown)
            ++seconds;
    }
    // What a lead state (pop-up electrode words) does to the pop-up.
    Action OnLeadState(uint16_t off, uint16_t over, bool popupShown, bool reviewOpen, int showleadlost, bool demo);
};
