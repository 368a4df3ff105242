#pragma once
// The frame step both acquisition threads share: one frame into the second
// buffer and the raw files, through the analysis, into the display ring, and
// the notices that follow from it. Every buffer is allocated once per thread.

#include <cstdint>
#include <vector>

class CCollectSession;
class IWaveAnalyze;

class CFrameStep {
public:
    // markers: the thread keeps the test-frame markers of the packet carts.
    CFrameStep(CCollectSession& view, IWaveAnalyze& analysis, bool markers);
    // Notes the marker of the frame about to be stepped (packet carts).
    void SetMarker(int marker);
    // Steps one frame of the view's channels; the samples are replaced by the
    // filtered output. Results: false when the raw files could not be
    // appended and the part must stop.
    bool Step(int16_t* frame, uint8_t pace, uint16_t leadOff, uint16_t overload);

private:
    CCollectSession& m_view;
    IWaveAnalyze& m_analysis;
    const int m_channels;
    const bool m_markers;
    std::vector<int16_t> m_second;
    std::vector<int16_t> m_display;
    std::vector<int> m_markerRing;
    std::vector<int> m_markerByFrame; // 3000 entries, by frame index
    int64_t m_seconds = 0;
    int m_beatMarkIndex = 0;
    int m_heartRateIndex = 0;
    int m_firstBeatIndex = 0;
    int m_lastBeatPosition = 0;
    bool m_firstOutput = true;
    bool m_warmingShown = false;
};
