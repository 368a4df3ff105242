#pragma once
// The windows and steps of live acquisition that the application's
// commands open: the new-case dialog, the live-acquisition window, the
// measurement after a recording, the firmware upgrade and the import.

struct CommandWindows;

// Fills the entries of `windows` that the acquisition's windows serve. The
// review's entries (caliperDialog, review) are left to the review's command.
void JoinAcquisitionWindows(CommandWindows& windows);
