#pragma once

// The choice of the 10-second report strip: the stretch whose QRS energy
// stays high in every second and whose baseline is quiet.

#include <cstdint>
#include <string>

// Samples are channel-interleaved 16-bit values around 2048; rateFlag 1 for
// 1000 samples per second, 0 for 500. Results: the start of the chosen
// stretch in samples per channel (a whole number of seconds); 0 when no
// stretch qualifies or the arguments are out of range. When filteredOut is
// given and a stretch was found it receives the band-passed copy.
int FindBestEcgSegment(const int16_t* samples, int channels, int samplesPerChannel, int16_t* filteredOut, int rateFlag);

// The byte offset in the analysis copy where the report strip begins,
// searched in blocks of 20 s; 0 when no block gives a start above 1 s.
uint32_t FindStripPosition(const std::string& filteredPath, int leadCount);

// Writes ecgpos.kdx from the best-segment search when it is missing and the
// analysis copy exists. Results: true when the file exists afterwards or
// there was nothing to search.
bool EnsureStripPosition(const std::string& ecgPosPath, const std::string& filteredPath, int leadCount);
