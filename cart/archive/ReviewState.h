// The review screen's state without its window: the stored case's frames,
// the shown window, the format, speed and gain, and the playback position.
// The frames come from the cart's own case files (".ecg" or ".recg",
// ".pace", ".lost", ".over" of the case).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kFrameLeads = 12;

struct ReviewState {
    std::string dateTime;
    std::vector<int16_t> frames; // 12 values a frame
    std::vector<uint8_t> pace;   // one byte a frame (empty: none)
    std::vector<uint16_t> lost;  // one word a frame (empty: none)
    bool recg = false;
    int leadMode = 0; // 1 Cabrera order
    int format = 12;  // 3, 6 or 12 leads
    int firstLead = 0;
    int speed = 4; // index 0..6
    int gain = 2;  // index 0..6
    int rhythmLead = 1;
    int viewPos = 0; // frames
    int playPos = 0;
    bool playing = false;
    int sweepStart = 0; // first frame of the current sweep
    int viewSteps = 0;  // keys 44/46 since playback last started
    bool posChanged = false;

    int FrameCount() const { return static_cast<int>(frames.size() / kFrameLeads); }
    // The start of the last whole second; 0 for a record under a second.
    int LastSecond() const;
    void StepBack();    // "<<"
    void StepForward(); // ">>"
    void First();       // "|<"
    void Last();        // ">|"
    // Keys 44 (forward) and 46: one second of the shown window only; the
    // first since playback started first brings the window to the play
    // position.
    void StepView(bool forward);
    // Playback leaves the shown window where it was; the play position is
    // shown until the next position command.
    void StartPlayback();
    void StopPlayback();
    // The position the title strip names.
    int ShownPosition() const { return !playing && posChanged ? viewPos : playPos; }
    // Whether the playback ("Start") and the result ("Report") are offered.
    bool CanPlay() const { return FrameCount() >= 7000; }
    // A record holding pace marks is paced whatever its patient record says.
    bool HoldsPaceMarks() const;
    bool CanReport(bool patientPaced, bool noAnalysis) const
    {
        return !patientPaced && !HoldsPaceMarks() && !noAnalysis && FrameCount() >= 8000;
    }
    // Playback: advances by elapsed frames; the record repeats from its
    // start. Nothing moves in an empty record.
    void Advance(int elapsedFrames);
};

// Frames a pixel column shows at speed index 0..6.
int FramesPerColumn(int speed);
// Columns a window shows: 969, or 466 in the 12-lead format.
int WindowColumns(int format);
// Gain in mm/mV for index 0..6 and lead (chest leads halved at 5 and 6).
double GainFor(int gain, int lead);
// The stored lead shown in row `row` (0..11) and whether it is negated.
int ShownLead(int row, int leadMode, bool* negated);
// The 12 lead names by order and recording kind.
const char* LeadName(int row, int leadMode, bool recg);
// Baseline of row k of r rows in the wave area.
int RowBaseline(int k, int rows);
// Position text "%02d:%02d / %02d:%02d".
std::string PositionText(int position, int frames);

// Loads a stored case: wavePath (".ecg" or ".recg"), and the ".pace" and
// ".lost" beside it (basePath without extension). Results: false when the
// recording cannot be read (the state then holds no frame).
bool LoadReviewCase(ReviewState& state, const std::string& basePath, bool recg);
