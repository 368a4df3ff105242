#pragma once

// First stage of the cart's analysis of a stored case: finds the QRS
// complexes of a raw sample file (24-byte frames, 1 ms a frame) with an
// adaptive slope-energy detector, places one fiducial per beat on the
// lead waveforms, writes the fiducial frame numbers (int32 little-endian)
// to the beat-position file, classifies the beats and screens the sequence
// for ventricular ectopy patterns and pauses, leaving the finding in
// g_nRhythmCode (22: none).
//
// Limits: integer arithmetic on fixed rings (1000 frames, 40 beats); the
// first 10 s of the recording are analysed, the whole of it after a rhythm
// print (AnalysedFrames). Evaluated by the tests on synthetic recordings
// with known beat positions (every beat within 50 ms, no false beats).

#include <atomic>
#include <cstdint>

// The kind of the last print the acquisition screen started: 0 automatic,
// 1 manual, 2 rhythm; 0 before any. Only the detector reads it.
extern std::atomic<int32_t> g_nLastPrintStyle;
inline constexpr int32_t kLastPrintRhythm = 2;

// Frames the detector reads of a recording of `frames` frames: its first
// 10,000 (10 s, the stretch an automatic print analyses), or all of them
// while the last print was a rhythm print, whose case is as long as its
// strips and whose RR page covers them all.
int64_t AnalysedFrames(int64_t frames);

// The stretch a caller asks the analysis to read: the one the last print
// gives (AnalysedFrames), or the whole recording (a page that tells the
// whole recording's length counts its beats over all of it).
enum class AnalysisSpan { LastPrint, WholeRecording };
int64_t AnalysedFrames(int64_t frames, AnalysisSpan span);

// Beat classes of the rhythm screen.
enum BeatClass : int32_t {
    kClassNoisy = 0,
    kClassNormal = 1,
    kClassWide = 2,
    kClassPremature = 3,
    kClassLongInterval = 4,
    kClassPause = 5,
    kClassEarlyWide = 6,
};

// What the classification of a beat reads of it and of the beat before.
struct BeatClassInput {
    int32_t width;    // frames of the candidate QRS region
    int32_t interval; // frames from the previous beat's fiducial
    int32_t noise;    // noise count
    int32_t cls;      // class so far: 0 for a beat not classified yet
};

// The class of a beat 10 positions after its end: narrow (width 99 or
// less) or wide, premature (interval <= 77% of the mean interval and
// <= 500 frames), long interval, pause or early wide. meanInterval in
// frames; heartRate in beats per minute, -100 when unknown.
int32_t ClassifyBeat(const BeatClassInput& beat, const BeatClassInput& previous, int32_t meanInterval,
                     int32_t heartRate);

// The amplitude divisor of the slope energy from the first 3000 whole
// frames read from rawFd (at its current offset): 2521, 2550, 2600 or 2750
// by lead 0's range, less 229, 200 or 150 for each flat, low or small
// other lead. Never 0.
int32_t AmplitudeDivisor(int rawFd);

// rawFd: readable descriptor of the raw samples; beatFd: empty writable
// descriptor; firstLead: lead (0-11) where the fiducial search starts.
// Both are rewound first. Results: the number of beats found and written
// (0 for a file without analysable beats).
int32_t DetectBeats(int rawFd, int beatFd, int firstLead, AnalysisSpan span = AnalysisSpan::LastPrint);

// The same with the beat classes (one per written beat) handed back, for
// tests and the driver.
int32_t DetectBeatsWithClasses(int rawFd, int beatFd, int firstLead, int32_t* classes, int32_t maxClasses,
                               AnalysisSpan span = AnalysisSpan::LastPrint);
