/*
 * Carries one frame at a time from the acquisition thread to the files and the window. Step puts
 * the raw samples into a one-second buffer, runs the analysis, which replaces them with delayed
 * filtered output, and copies that into a 1000-frame display ring for the sink to draw. The
 * analysis's own frame counter indexes the second buffer and the stored markers, while the view's
 * m_nDisplayed indexes the display ring.
 */
#include "workstation/cartlink/FrameStep.h"

#include <cstring>

#include "workstation/cartlink/CollectSession.h"

namespace {

constexpr int kRingFrames = 1000;
constexpr int kMarkerFrames = 3000;

// Seconds of raw data that make a current-strip page, by speed index.
int StripSeconds(int speed)
{
    return speed == 0 ? 20 : (speed == 1 ? 12 : 6);
}
// Frames between two drawing steps, by speed index.
int DrawingPeriod(int speed)
{
    return speed == 0 ? 20 : (speed == 1 ? 10 : 5);
}

} // namespace

// The second and display buffers are sized from the view's lead count here, so that count must be
// set before construction.
CFrameStep::CFrameStep(CCollectSession& view, IWaveAnalyze& analysis, bool markers)
    : m_view(view), m_analysis(analysis), m_channels(view.m_nLeads), m_markers(markers),
      m_second(static_cast<size_t>(m_channels) * kRingFrames), m_display(static_cast<size_t>(m_channels) * kRingFrames),
      m_markerRing(kRingFrames), m_markerByFrame(markers ? kMarkerFrames : 0)
{}

void CFrameStep::SetMarker(int marker)
{
    // Must run before Step for the same frame, while Frames() is still that frame's index.
    if (m_markers)
        m_markerByFrame[static_cast<size_t>(m_analysis.Frames() % kMarkerFrames)] = marker;
}

bool CFrameStep::Step(int16_t* frame, uint8_t pace, uint16_t leadOff, uint16_t overload)
{
    const int n = m_channels;
    const int64_t i = m_analysis.Frames();
    const size_t at = static_cast<size_t>(i % kRingFrames);
    // The raw samples must be saved before AnalyseSample overwrites the frame.
    std::memcpy(&m_second[at * static_cast<size_t>(n)], frame, static_cast<size_t>(n) * sizeof(int16_t));
    m_view.m_paceSecond[at] = pace;
    m_view.m_lostSecond[at] = leadOff;
    m_view.m_overSecond[at] = overload;

    const int analysed = m_analysis.AnalyseSample(frame, pace);

    if ((i + 1) % kRingFrames == 0) {
        if (!m_view.WriteSecond(m_second.data(), n))
            return false;
        const int speed = m_view.m_nSpeed;
        // The length grows by one second per write, so equality holds once at a steady speed: 12
        // leads at speed 1 give 12 × 1000 × 12 × 2 = 288000 bytes.
        if (m_view.SampleFileLength() == static_cast<int64_t>(StripSeconds(speed)) * 1000 * n * 2)
            m_view.m_sink.PostSampleFull(1);
    }

    if (analysed == 0) {
        if (!m_warmingShown) {
            m_view.m_sink.OnWarmingUp();
            m_warmingShown = true;
        }
        if (!m_markers)
            m_view.m_bDataArrived = 1;
        return true;
    }

    if (m_firstOutput) {
        m_view.m_sink.OnFirstOutput();
        m_firstOutput = false;
        m_firstBeatIndex = 0;
        for (int e = 0; e < 10; ++e) {
            if (m_analysis.BeatPosition(e) >= 300) {
                m_firstBeatIndex = e;
                break;
            }
        }
        m_heartRateIndex = m_firstBeatIndex;
    }

    const int beats = m_analysis.BeatCount();
    if (beats >= 1) {
        // The beat ring has 40 entries, so beat 41 is found in entry 0 again.
        const int newest = m_analysis.BeatPosition((beats - 1) % 40);
        if (newest > m_lastBeatPosition + 180) {
            m_view.m_sink.PostSampleNotify(kNotifyBeats, 0, static_cast<int32_t>(static_cast<uint32_t>(beats) << 16));
            m_lastBeatPosition = newest;
        }
    }

    int64_t displayed = m_view.m_nDisplayed;
    if (displayed >= m_analysis.BeatPosition(m_heartRateIndex % 40) - 300 && m_analysis.Frames() % 1000 == 0) {
        const int old = m_heartRateIndex % 40;
        m_heartRateIndex = beats % 40;
        int rate = 0;
        if (m_analysis.BeatPosition(old) >= 300)
            m_analysis.GetHeartRate(rate);
        const uint32_t high = static_cast<uint32_t>(m_heartRateIndex - m_firstBeatIndex) & 0xFFFF;
        const uint32_t low = static_cast<uint32_t>(m_view.m_bRecording.load()) & 0xFFFF;
        m_view.m_sink.PostSampleNotify(kNotifyHeartRate, static_cast<uint16_t>(rate),
                                       static_cast<int32_t>((high << 16) | low));
    }

    const size_t slot = static_cast<size_t>(displayed % kRingFrames);
    std::memcpy(&m_display[slot * static_cast<size_t>(n)], frame, static_cast<size_t>(n) * sizeof(int16_t));
    // Markers are stored by input index and read by output count, so a marker follows its frame
    // through the analysis delay.
    m_markerRing[slot] = m_markers ? m_markerByFrame[static_cast<size_t>(m_analysis.Outputs() % kMarkerFrames)] : 0;
    m_view.m_nDisplayed = ++displayed;

    const int period = DrawingPeriod(m_view.m_nSpeed);
    if (displayed % period == 0) {
        int mark = 0;
        const int p = m_analysis.BeatPosition(m_beatMarkIndex % 40);
        if (p > 0) {
            // With both settings 0, d is 1693 and o is 307. At speed 1 and 1000 displayed frames x
            // is 1307, so a beat at 1500 gets its mark, as 1300 lies between 1297 and 1307; a beat
            // at 600 or earlier is marked without that test.
            const int d = 1680 + (m_view.settings.FilterType != 0 ? 3 : 1) + (m_view.settings.EmgType != 0 ? 16 : 12);
            const int o = (d + 300 + 999) / 1000 * 1000 - d;
            const int64_t x = displayed + o;
            if ((x - period <= p - 200 && p - 200 <= x) || p <= 600) {
                mark = 1;
                ++m_beatMarkIndex;
            }
        }
        m_view.m_sink.DrawBlock(m_display.data(), n, displayed, mark, m_markerRing.data());
    }

    if (displayed % 1000 == 0 && m_view.m_bRecording) {
        ++m_seconds;
        m_view.m_sink.PostSampleNotify(kNotifySeconds, 0, static_cast<int32_t>(m_seconds));
    }
    return true;
}
