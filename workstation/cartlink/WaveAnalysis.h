#pragma once
// What the acquisition threads use of the real-time analysis engine: one
// analysis object per thread, fed frame by frame. The engine's driver
// implements it; tests use a double.

#include <cstdint>
#include <functional>
#include <memory>

class IWaveAnalyze {
public:
    virtual ~IWaveAnalyze() = default;

    // Prepares a run: mid-scale 2048 for part 0 (Wilson), 0 for part 1 (Frank);
    // sets the live filter switches and the heart-rate channel; with
    // createFiles 1 creates the part's analysis copy and beat index empty.
    virtual void BeginAnalysis(int part, int channels, int filterType, int filterMethod, int baselineFilter,
                               int powerFilter, int emgFilter, int heartRateChannel, int unused, int createFiles) = 0;
    // Takes one frame of the run's channels and its pace flag, replaces the
    // samples by the filtered output frame (which lags). Results: 0 for the
    // first 2999 frames of the run, 1 from the 3000th on.
    virtual int AnalyseSample(int16_t* frame, int pace) = 0;
    // Stores the current heart rate in beats per minute.
    virtual void GetHeartRate(int& bpm) = 0;
    // m_nFrames: frames given since BeginAnalysis.
    virtual int64_t Frames() const = 0;
    // m_nOutput: filtered frames produced so far.
    virtual int64_t Outputs() const = 0;
    // m_nBeats of the detector: beats detected so far.
    virtual int BeatCount() const = 0;
    // Position in frames of ring entry `entry` (0 to 39) of the detector's last
    // 40 beats; 0 while the entry is empty.
    virtual int BeatPosition(int entry) const = 0;
};

// Builds the analysis object of one acquisition thread.
using WaveAnalyzeFactory = std::function<std::unique_ptr<IWaveAnalyze>()>;
