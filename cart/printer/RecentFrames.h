// The recent-frame window: the latest live frames, from which the layouts
// that arrange their rows automatically take each lead's amplitude before
// the frames of the job have arrived.
#pragma once

#include <cstdint>

// The sampling thread adds every frame (12 leads).
void NoteRecentFrame(const int16_t* frame);
void ClearRecentFrames();
// {max, min} per page position over the window, or over the task's
// buffered frames while the window is empty. Results: frames looked at.
int RecentAmplitudes(int16_t* amplitudes);
