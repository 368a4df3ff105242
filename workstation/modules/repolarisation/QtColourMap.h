// The QT module's colour map: for each of the five measured beats and each
// lead, one colour index per 2.5 ms from 200 ms before the beat to 400 ms
// after it, growing with the deviation from the lead's level 70 ms before
// the beat (one step per 10 sample units, 30 steps). The view paints the
// indices; it reads no file.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kQtMapColours = 30;
inline constexpr int kQtMapBeats = 5;
inline constexpr int kQtMapColumns = 240;    // 600 ms at 2.5 ms a column
inline constexpr uint8_t kQtMapNoData = 255; // a column before or past the recording

// Where a beat's samples are read from tmpecg.kdx: 200 ms before the beat to
// 400 ms after it, cut at the start and the end of the file (a beat closer
// to the start than 200 ms reads from the file's start, never from
// elsewhere in the file).
struct QtMapWindow {
    int64_t startFrame = 0;
    int frames = 0;        // frames read, at most 600
    int beatFrame = 0;     // the beat's frame within the window
    int baselineFrame = 0; // 70 ms before the beat, inside the window
};
QtMapWindow QtColourMapWindow(int64_t position, int leads, int64_t fileBytes);

// The rows a beat's stripe takes in a map `mapHeight` pixels high: lead k
// owns the band from k x H / n, each beat a fifth of it, so stripes never
// run into the next lead's band whatever the lead count.
struct QtMapStripe {
    int top = 0;
    int height = 0;
};
QtMapStripe QtColourMapStripe(int lead, int beatOfFive, int leads, int mapHeight);

// [beat of five][lead] -> kQtMapColumns colour indices 0 ... 29, column 80
// on the beat; kQtMapNoData where the recording has no sample. A beat the
// case does not have, or whose samples cannot be read, has no leads.
using QtColourMapData = std::array<std::vector<std::vector<uint8_t>>, kQtMapBeats>;

// The map of beats first ... first + 4 of the case (positions of lead
// V5's item, as the analysis places beats).
QtColourMapData ComputeQtColourMap(const CasePaths& paths, int leads, int firstBeat);
// The same from the files of the case opened as one set (a window's, which
// reads again on every change of the beats).
class CCaseFileSet;
QtColourMapData ComputeQtColourMap(const CCaseFileSet& files, const CasePaths& paths, int leads, int firstBeat);
// The same of the case a window read (casestore/CaseReadState.h).
class CCaseReadState;
QtColourMapData ComputeQtColourMap(const CCaseReadState& state, int leads, int firstBeat);
