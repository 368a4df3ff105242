#pragma once
// The windows and steps of live acquisition that the application's
// commands open: the new-case dialog, the live-acquisition window, the
// measurement after a recording, the firmware upgrade and the import.

struct CommandWindows;

// Fills the entries of `windows` that this library serves; an entry that
// another library filled already (the review's caliper dialog) stays.
void JoinAcquisitionWindows(CommandWindows& windows);
