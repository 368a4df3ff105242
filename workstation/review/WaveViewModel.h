#pragma once

// The arithmetic of the base wave view without a window: time and amplitude
// scales, the horizontal scroll range and start offset, the beats of the
// visible stretch, the lead order of a layout, the vertical arrangement of
// the lead rows, the ruler's measurement and the time-axis marks.
//
// Rules:
// 1. Byte offsets into a sample file are frame-aligned (2 x lead count) and
//    computed in 64 bits; an offset past the file's end is refused, never
//    wrapped.
// 2. A width, a maximum or a lead count of 0 never divides: the result is
//    the empty range or 0.
// 3. A beat window holds at most kMaxBeats records: beats beyond that are
//    not loaded, and the stretch's rate is taken over the loaded ones.
// 4. Heart rates are 60000 / RR ms rounded half up, 0 for an RR of 0.
// 5. The samples, beats and marks are read from a set of the case's files
//    opened from one state of the folder (casestore/StagedCaseFolder.h,
//    rule 7): every paint shows that state until the set is opened again.
// 6. The heart rate a view tells its frame is the case's, as its analysis
//    measured it, whatever stretch and size the view shows.

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LeadOffMaps.h"
#include "workstation/review/WaveStyle.h"

#include <cstdint>
#include <string>
#include <vector>

class CCaseFileSet;

namespace wave {

inline constexpr int kLabelBand = 35; // beat-label band above the waves, pixels
inline constexpr int kMaxLeads = 18;
inline constexpr int kMidScale = 2048;
inline constexpr int kMaxBeats = 300;
inline constexpr int kMarginLeft = 30; // left margin of the multi-column layout

// Paper speed (mm/s) and gain (mm/mV) by index 0 to 2; another index is
// taken as 1.
double Speed(int speedIndex);
int Gain(int gainIndex);
// Milliseconds (and samples) per screen pixel at 4 pixels per mm.
double MsPerPixel(int speedIndex);
// Height in pixels of a raw value above its baseline (y grows downward).
int SampleHeight(int value, double gainMmPerMv, double zoom = 1.0);

// Frames of the sample file of `fileLength` bytes.
uint32_t FrameCount(uint64_t fileLength, int leadCount);

// The horizontal scroll bar counts tenths of a screen width.
int ScrollMaximum(uint64_t fileLength, int leadCount, double mspp, int clientWidth);
// Whether the recording is wide enough to scroll (record of 501 px or more).
bool CanScroll(uint64_t fileLength, int leadCount, double mspp);
// The position kept proportionally when the maximum changes, never above
// newMaximum - 9 and never below 0.
int RescalePosition(int position, int newMaximum, int oldMaximum);
// The byte offset that a scroll position shows.
uint64_t OffsetForPosition(int position, int clientWidth, double mspp, int leadCount);
// The scroll position (page x 10, at most maximum - 9) that shows sample `sample`.
int PositionForSample(int sample, int clientWidth, double mspp, int maximum);
// Rule 1. Results: true when `offset` lies inside a file of `fileLength` bytes.
bool AcceptOffset(uint64_t offset, uint64_t fileLength);

// Lead order of a layout: position 0 to 17 to lead index, Cabrera order on
// the first six positions when `cabrera`.
int DisplayLead(int position, bool cabrera);
// The view's name of a display position ("-aVR" at position 2 in Cabrera order).
const char* DisplayName(int position, bool cabrera);
// Whether the display position is drawn inverted (-aVR).
bool DisplayInverted(int position, bool cabrera);

// The beats of the visible stretch.
struct BeatWindow {
    std::vector<BeatRecord> records; // at most kMaxBeats
    std::vector<int> x;              // screen x of each record, from the wave area's left
    int first = 0;                   // index in the beat file of records[0]
    int meanRR = 0;                  // ms
    int rate = 0;                    // bpm, 0 with fewer than two beats
    int Count() const { return static_cast<int>(records.size()); }
    void Clear();
};

// Sample position of a record (its first lead's R position).
int BeatPosition(const BeatRecord& record);
// Heart rate of an RR interval in ms (rule 4).
int RateFromRR(double rr_ms);
// The files of lead system `system` a wave view reads (rule 5): analysis
// copy, beat records, pace marks, recording, lead-off and overload marks,
// diagnosis file.
std::vector<std::string> WaveFilePaths(const CasePaths& paths, int system);
// Rule 6: the heart rate of the diagnosis file at `diagnosePath`; without a
// whole one, the mean rate of every beat in `beatPath`. Results: bpm, 0
// when neither tells it.
int CaseHeartRate(const CCaseFileSet& files, const std::string& diagnosePath, const std::string& beatPath);
// Results: the whole records of the beat file `beatPath` of `files`, from
// record `first`, at most `count` into `buffer` (count x 504 bytes).
uint32_t ReadBeatRecords(const CCaseFileSet& files, const std::string& beatPath, void* buffer, uint32_t first,
                         uint32_t count);
// Loads the records whose byte position lies between start and end.
void LoadBeats(const CCaseFileSet& files, const std::string& beatPath, int leadCount, uint64_t start, uint64_t end,
               BeatWindow& window);
// Loads the beats of the stretch a wave area of `width` pixels shows from
// `start` and fills their x, mean RR and rate.
void UpdateBeatWindow(const CCaseFileSet& files, const std::string& beatPath, uint64_t sampleFileLength, int leadCount,
                      uint64_t start, int width, double mspp, BeatWindow& window);
// Index of the loaded beat nearest to x by the midpoints between beats; -1
// when none is loaded.
int NearestBeat(const BeatWindow& window, int x);

// One block of the visible samples and their pace marks.
struct SampleBlock {
    std::vector<int16_t> samples;   // frames x lead count
    std::vector<uint8_t> pace;      // one per frame, 0 when unknown
    std::vector<uint16_t> leadOff;  // one word per frame; empty without a lead-off file
    std::vector<uint16_t> overload; // one word per frame; empty without an overload file
    int frames = 0;
    int leadCount = 12;
};
// Reads `frames` frames from byte `start` of the sample file and the pace
// marks at frame start / (2 x leads) + paceHeader of the pace file.
SampleBlock ReadBlock(const CCaseFileSet& files, const std::string& samplePath, const std::string& pacePath,
                      int leadCount, uint64_t start, int frames, int paceHeader);
// Adds the lead-off and overload words of the block's frames, read from
// frame start / (2 x leads) + header of the two mark files (missing files
// leave them empty, missing words read 0).
void ReadMarkWords(SampleBlock& block, const CCaseFileSet& files, const std::string& leadOffPath,
                   const std::string& overloadPath, uint64_t start, int header);

// Where the lead-off and overload tips of one lead go: the columns of the
// first flagged sample of each run, a tip only when it keeps `textWidth`
// pixels from the row's previous tip; an overload tip only while the lead
// is not off.
struct MarkTip {
    int column = 0;
    bool overload = false;
};
std::vector<MarkTip> MarkTips(const SampleBlock& block, LeadOffLayout layout, int leadCount, int lead, int columns,
                              double mspp, int textWidth);

// The frames from which pace marks and marks files are offset against the
// analysis copy: 1109, or 0 when the copy and the raw file have one length.
int MarkHeader(const CCaseFileSet& files, const std::string& filteredPath, const std::string& rawPath);
// Columns a wave area of `width` pixels can draw from `start`.
int VisibleColumns(uint64_t fileLength, int leadCount, uint64_t start, int width, double mspp);
// The drawn value of a lead for screen column k.
int ColumnValue(const SampleBlock& block, int column, double mspp, int lead);

// The vertical arrangement of the lead rows.
struct Arrangement {
    double position[kMaxLeads] = {};
    int rowMax[kMaxLeads] = {};
    int rowMin[kMaxLeads] = {};
};
// `shown` and the result are indexed by display row; `waveHeight` is the
// wave area's height in pixels. equalSpacing non-zero spaces the shown rows
// evenly, 0 by their amplitudes.
void ArrangeLeads(const SampleBlock& block, int columns, double mspp, int gainMmPerMv, const WaveStyle& style,
                  int leadCount, const int* shown, int equalSpacing, int waveHeight, Arrangement& out);

// The ruler's result for a dragged rectangle of `width` x `height` pixels.
struct RulerResult {
    double amplitude_mV = 0;
    double time_ms = 0;
    int rate = 0;
};
RulerResult MeasureRuler(int width, int height, int speedIndex, int gainIndex);

// Time-axis marks of a wave area: x and the whole second written there.
// Only the seconds that fall on the area (x from 0 to width - 1) and in the
// recording are marked: a second past the right edge, pulled onto the area
// to be written whole, stood on the last second's label.
struct TimeMark {
    int x = 0;
    int second = 0;
};
std::vector<TimeMark> TimeMarks(uint64_t start, uint64_t fileLength, int leadCount, int width, double mspp);

// Beat-kind name by record kind (0 to 23), "" outside.
const char* BeatKindName(int kind);

} // namespace wave
