/*
 * Passes the acquisition threads' calls through to a CWaveAnalyze it owns, and reads the frame,
 * output and beat counters straight from the engine's fields. BeginAnalysis hands over the
 * settings of a run, AnalyseSample then takes the frames one by one, and the getters report the
 * engine's current state.
 */
#include "workstation/cartlink/LiveWaveAnalysis.h"

#include "workstation/analysis/CWaveAnalyze.h"

CLiveWaveAnalysis::CLiveWaveAnalysis(const CasePaths& paths, const AnalysisSettings& settings)
    : m_engine(std::make_unique<CWaveAnalyze>(paths, settings))
{}

// Defined here because unique_ptr needs the complete CWaveAnalyze to delete it, and the header
// only declares the class.
CLiveWaveAnalysis::~CLiveWaveAnalysis() = default;

void CLiveWaveAnalysis::BeginAnalysis(int part, int channels, int filterType, int filterMethod, int baselineFilter,
                                      int powerFilter, int emgFilter, int heartRateChannel, int unused, int createFiles)
{
    m_engine->BeginAnalysis(part, channels, filterType, filterMethod, baselineFilter, powerFilter, emgFilter,
                            heartRateChannel, unused, createFiles);
}

int CLiveWaveAnalysis::AnalyseSample(int16_t* frame, int pace)
{
    return m_engine->AnalyseSample(frame, pace != 0 ? 1 : 0);
}

void CLiveWaveAnalysis::GetHeartRate(int& bpm)
{
    m_engine->GetHeartRate(&bpm);
}

int64_t CLiveWaveAnalysis::Frames() const
{
    return m_engine->m_nFrames;
}

int64_t CLiveWaveAnalysis::Outputs() const
{
    return m_engine->m_nOutput;
}

int CLiveWaveAnalysis::BeatCount() const
{
    return m_engine->m_analyze.m_nBeats;
}

int CLiveWaveAnalysis::BeatPosition(int entry) const
{
    // An entry outside the ring reads as position 0, which CFrameStep takes as no beat to mark.
    if (entry < 0 || entry >= CAnalyze::kBeatRing)
        return 0;
    return m_engine->m_analyze.m_beats[entry].m_nRPos;
}

WaveAnalyzeFactory MakeLiveWaveAnalyzeFactory(const CasePaths& paths, const AnalysisSettings& settings)
{
    return [paths, settings]() -> std::unique_ptr<IWaveAnalyze> {
        return std::make_unique<CLiveWaveAnalysis>(paths, settings);
    };
}
