// What the HFECG module's windows show, without a window: the magnified
// beat window of one lead, the rhythm strip's page around a beat, the
// stepping through beats and lead groups, and the statistics table's
// columns. The windows only draw what these give.
//
// Scale: a sample s (mid-scale 2048, 2.25 uV a count) is drawn
// (gain index + 1) x 0.09 x (s - 2048) pixels above the baseline, 40
// pixels a millivolt at 10 mm/mV; one pixel is one sample (25 cm/s) in
// the panes and ten samples (25 mm/s) in the strip.
//
// Rules:
// 1. Files are opened, read and closed within each call; a missing or
//    short file gives an empty window, never a read outside the file.
// 2. Every window starts at a frame of the file: the beat window of a
//    lead is placed on that lead's own position, never before frame 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kHfeMaxWindowFrames = 500;
inline constexpr int kHfeGainSteps = 6; // 10 .. 60 mm/mV
inline constexpr int kHfeGroupStep = 3;
inline constexpr int kHfePanes = 6;
inline constexpr int kHfeStripLead = 10; // V5, where the case has it

// The frames of the window around a beat: twice the beat record's QRS
// field, at most 500; 0 when the field is 0 or less.
int HfeWindowFrames(int qrsField);

// One lead's window around a beat.
struct HfeBeatWindow {
    int start = 0;               // first frame
    std::vector<int16_t> values; // the lead's samples, as many as were read
};

// Reads the window of `lead` around beat `beat` of the beat file from the
// sample file of `leads` channels. Results: false (values empty) for a
// lead or beat outside the files, a zero window or a file that cannot be
// read.
bool LoadHfeBeatWindow(const std::string& samplePath, const std::string& beatPath, int beat, int lead, int leads,
                       HfeBeatWindow& window);

// The pixel row of a sample drawn on `baseline` at the gain index.
int HfeSampleY(int baseline, int gainIndex, int sample);

// The strip of a view `width` pixels wide: the page of 10 x width frames
// that holds the beat at frame `position`.
struct HfeStripPage {
    int64_t start = 0; // first frame
    int frames = 0;    // 10 x width
    int beatColumn = 0;
};
HfeStripPage HfeStripPageOf(int64_t position, int width);

// The strip's sample columns: column i is the value drawn for frames
// 10 i .. 10 i + 9 of `lead` (the pace marks of pmsW.kdx taken into
// account); as many columns as whole tens of frames were read.
std::vector<int16_t> LoadHfeStripColumns(const std::string& samplePath, const std::string& rawPath,
                                         const std::string& pacePath, const HfeStripPage& page, int lead, int leads);

// The beat records of a beat file; its sample position of the beat in
// `lead` (-1 when the record or lead is not there).
int HfeBeatCount(const std::string& beatPath);
int64_t HfeBeatPosition(const std::string& beatPath, int beat, int lead);

// The beat within 0 .. beats - 1 (0 without beats).
int HfeClampBeat(int beat, int beats);
// The beat a "Jump To" entry asks for: its leading digits as a number,
// less one, inside the beats; text without digits gives beat 0.
int HfeJumpBeat(const std::string& text, int beats);

// The lead groups of the six panes: the first lead of the previous and of
// the next group (the offset itself when there is none).
int HfePreviousGroup(int offset, int leads);
int HfeNextGroup(int offset, int leads);
bool HfeHasPreviousGroup(int offset, int leads);
bool HfeHasNextGroup(int offset, int leads);

// The statistics table of a list `width` pixels wide: the kind column and
// the sum column a tenth each (the kind column at least `kindWidth`), the
// leads share the rest.
std::vector<int> HfeStatColumnWidths(int width, int leads, int kindWidth = 0);

// The gain index's caption, "20 mm/mV" for index 1.
std::string HfeGainCaption(int gainIndex, const std::string& unit);
