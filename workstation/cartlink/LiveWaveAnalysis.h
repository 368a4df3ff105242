#pragma once
// The real-time analysis engine behind the acquisition threads' interface:
// one CWaveAnalyze per thread, so a live run never shares state with a
// re-analysis running at the same time.

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/cartlink/WaveAnalysis.h"
#include "workstation/core/CaseMemberFiles.h"

#include <memory>

class CWaveAnalyze;

class CLiveWaveAnalysis : public IWaveAnalyze {
public:
    CLiveWaveAnalysis(const CasePaths& paths, const AnalysisSettings& settings);
    ~CLiveWaveAnalysis() override;

    void BeginAnalysis(int part, int channels, int filterType, int filterMethod, int baselineFilter, int powerFilter,
                       int emgFilter, int heartRateChannel, int unused, int createFiles) override;
    int AnalyseSample(int16_t* frame, int pace) override;
    void GetHeartRate(int& bpm) override;
    int64_t Frames() const override;
    int64_t Outputs() const override;
    int BeatCount() const override;
    // Results: the R position of ring entry `entry`; 0 outside 0 to 39.
    int BeatPosition(int entry) const override;

    CWaveAnalyze& Engine() { return *m_engine; }

private:
    std::unique_ptr<CWaveAnalyze> m_engine;
};

// Results: a factory making one engine per acquisition thread over the
// given case files and analysis settings (both copied).
WaveAnalyzeFactory MakeLiveWaveAnalyzeFactory(const CasePaths& paths, const AnalysisSettings& settings);
