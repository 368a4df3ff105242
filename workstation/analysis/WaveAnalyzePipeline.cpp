// The per-sample chain of CWaveAnalyze: pace-pulse interpolation, baseline
// correction, EMG filter, power-frequency filter (the detector's input)
// and output, each stage with its own ring and counter. Around each beat
// the output is taken from an 840-sample segment filtered backwards in
// time, so the causal filters neither shift nor smear the QRS.
#include "workstation/analysis/CWaveAnalyze.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/FilterCoefficients.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/StoredFront.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace {

inline int64_t RingSlot(int64_t index)
{
    // Stream indices are 32-bit and only negative for the look-backs of the
    // first samples: the unsigned 32-bit remainder is the cheap one.
    if (index >= 0 && index <= UINT32_MAX)
        return static_cast<uint32_t>(index) % static_cast<uint32_t>(CWaveAnalyze::kRing);
    const int64_t r = index % CWaveAnalyze::kRing;
    return r < 0 ? r + CWaveAnalyze::kRing : r;
}

// One multichannel sample. The channel counts of the lead systems copy
// with a fixed size, which the compiler inlines, instead of a library call.
template <int... kCounts>
inline void CopySampleOf(int16_t* dst, const int16_t* src, int channels)
{
    const auto fixed = [&](auto count) {
        if (channels != count)
            return false;
        std::memcpy(dst, src, count * sizeof(int16_t));
        return true;
    };
    if (!(fixed(std::integral_constant<int, kCounts> {}) || ...))
        std::memcpy(dst, src, static_cast<size_t>(channels) * sizeof(int16_t));
}

inline void CopySample(int16_t* dst, const int16_t* src, int channels)
{
    CopySampleOf<12, 3, 15, 18>(dst, src, channels);
}

} // namespace

inline size_t CWaveAnalyze::FrontRow(int64_t index) const
{
    if (m_threadedRings)
        return static_cast<size_t>(static_cast<uint64_t>(index) & (kThreadedFrontRing - 1));
    return static_cast<size_t>(RingSlot(index));
}

inline int16_t* CWaveAnalyze::Slot(std::vector<int16_t>& ring, int64_t index)
{
    return &ring[FrontRow(index) * m_nChannels];
}

inline const int16_t* CWaveAnalyze::Slot(const std::vector<int16_t>& ring, int64_t index) const
{
    return &ring[FrontRow(index) * m_nChannels];
}

inline int16_t* CWaveAnalyze::DetSlot(int64_t index)
{
    return &m_detRing[static_cast<size_t>(RingSlot(index)) * m_nChannels];
}

inline uint8_t& CWaveAnalyze::PaceSlot(int64_t index)
{
    return m_paceMarks[FrontRow(index)];
}

int CWaveAnalyze::AnalyseSample(int16_t* sample, uint8_t paceMark)
{
    if (sample == nullptr || m_raw.empty())
        return 0;
    return RunChain(sample, paceMark, Chain::Live);
}

int CWaveAnalyze::AnalyseStoredSample(int16_t* sample, uint8_t paceMark)
{
    if (sample == nullptr || m_raw.empty())
        return 0;
    return RunChain(sample, paceMark, Chain::Stored);
}

int CWaveAnalyze::DetectStoredSample(const int16_t* sample, uint8_t paceMark)
{
    if (sample == nullptr || m_raw.empty())
        return 0;
    // The detector reads the repaired samples where they are repaired.
    if (!TakeInput<true>(sample, paceMark))
        return 0;
    m_analyze.Process(m_detRing.data());
    return 1;
}

template <bool kIntoDetectorRing>
bool CWaveAnalyze::TakeInput(const int16_t* sample, uint8_t paceMark)
{
    const int ch = m_nChannels;
    const auto repairedRow = [&](int64_t index) {
        if constexpr (kIntoDetectorRing)
            return DetSlot(index);
        else
            return Slot(m_repaired, index);
    };
    // 1. Input.
    CopySample(Slot(m_raw, m_nFrames), sample, ch);
    CopySample(repairedRow(m_nFrames), sample, ch);
    PaceSlot(m_nFrames) = paceMark;
    ++m_nFrames;

    // 2. Look-ahead for the pace window.
    if (m_nFrames <= m_nAnaInd + kPaceWindow)
        return false;

    // 3. Pace-pulse interpolation over 16 samples.
    if (PaceSlot(m_nAnaInd) == 1) {
        const int16_t* a = Slot(m_raw, m_nAnaInd - kPaceWindow);
        const int16_t* b = Slot(m_raw, m_nAnaInd + kPaceWindow);
        for (int r = 0; r < 2 * kPaceWindow; ++r) {
            int16_t* dst = repairedRow(m_nAnaInd - kPaceWindow + r);
            for (int c = 0; c < ch; ++c)
                dst[c] = static_cast<int16_t>(a[c] + (b[c] - a[c]) * r / 16.0);
        }
    }
    ++m_nAnaInd;
    return true;
}

void CWaveAnalyze::FeedRepeated(CDynFilter& filter, const int16_t* sample, int times)
{
    int16_t discarded[analysis::kMaxChannels];
    for (int i = 0; i < times; ++i)
        filter.Filter(sample, discarded, 1);
}

void CWaveAnalyze::LoadAndPrime(CDynFilter& filter, const FilterCoefficientSet& set, const int16_t* first, int feeds)
{
    filter.SetCoefficients(set.count, set.a, set.b);
    FeedRepeated(filter, first, feeds);
}

CWaveAnalyze::Switches CWaveAnalyze::ReadSwitches(Chain chain) const
{
    const bool stored = chain == Chain::Stored;
    Switches on;
    on.baseOn = m_baseFilterOn.load(std::memory_order_relaxed) != 0;
    // Without the power-frequency stage its switch filters nothing.
    on.powerOn = m_powerFilterOn.load(std::memory_order_relaxed) != 0 && m_nFilterMethod == 0;
    on.emgOn = m_emgFilterOn.load(std::memory_order_relaxed) != 0;
    on.needBaseline = stored || g_bNeedBaseline.load(std::memory_order_relaxed) != 0;
    return on;
}

int CWaveAnalyze::RunChain(int16_t* sample, uint8_t paceMark, Chain chain)
{
    // The switches are read once per sample.
    const Switches on = ReadSwitches(chain);
    if (!RunFront(sample, paceMark, on, chain))
        return 0;
    return RunBack(sample, on, chain, Marks());
}

void CWaveAnalyze::FrontOfRun(StoredRun& run, const Switches& on)
{
    const int ch = m_nChannels;
    for (int i = 0; i < run.count; ++i) {
        run.reached[i] = RunFront(&run.samples[static_cast<size_t>(i) * ch], run.pace[i], on, Chain::Stored);
        run.marks[i] = Marks();
    }
}

void CWaveAnalyze::BackOfRun(StoredRun& run, const Switches& on)
{
    // The output goes on into the analysis copy alone.
    int16_t output[analysis::kMaxChannels];
    for (int i = 0; i < run.count; ++i)
        if (run.reached[i])
            RunBack(output, on, Chain::Stored, run.marks[i]);
}

bool CWaveAnalyze::RunFront(const int16_t* sample, uint8_t paceMark, const Switches& on, Chain chain)
{
    const bool stored = chain == Chain::Stored;
    const int ch = m_nChannels;
    const int dE = DelayEmg();
    const int dP = DelayPower();

    // The rows the detector's side reads are in its cache when a stored run
    // runs the halves on two threads: asked for ahead of the write, they
    // do not hold up the stages here.
    if (stored) {
        constexpr int kAhead = 16;
        __builtin_prefetch(Slot(m_detInput, m_nDetInd + kAhead), 1);
        __builtin_prefetch(Slot(m_repaired, m_nFrames + kAhead), 1);
        __builtin_prefetch(Slot(m_repaired, m_nBaseInd + kAhead), 1);
        __builtin_prefetch(&PaceSlot(m_nFrames + 64), 1);
    }

    // 1 to 3. Input, look-ahead and pace-pulse interpolation.
    if (!TakeInput<false>(sample, paceMark))
        return false;

    // A stored run writes each stage's output straight into its ring: read
    // back at once from a copy of it, the filters' 16-bit stores would stall
    // the next stage's reads.
    // 4. Baseline corrector input.
    int16_t corrected[analysis::kMaxChannels];
    const bool baseDirect = stored && m_nAnaInd > kBaselineWarmUp;
    if (on.needBaseline) {
        int mode = 0;
        if (on.baseOn && m_settings.BaseLineType == 0)
            mode = 1;
        if (on.baseOn && m_settings.BaseLineType == 1)
            mode = 2;
        // The newest input, which no pace interpolation has reached yet.
        const int16_t* in = stored ? Slot(m_raw, m_nFrames - 1) : sample;
        BaselineCorrect(in, baseDirect ? Slot(m_repaired, m_nBaseInd) : corrected, mode, 0, ch);
    }

    // 5. Baseline warm-up.
    if (m_nAnaInd <= kBaselineWarmUp) {
        m_nBaseInd = 0;
        return false;
    }

    // 6. Baseline output.
    if (on.needBaseline && !baseDirect)
        CopySample(Slot(m_repaired, m_nBaseInd), corrected, ch);
    ++m_nBaseInd;

    // 7. EMG filter.
    int16_t emgOut[analysis::kMaxChannels];
    const bool runEmg = !stored || on.emgOn;
    const bool emgDirect = stored && on.emgOn && m_nBaseInd > dE;
    if (runEmg) {
        if (m_nBaseInd == 1)
            FeedRepeated(m_filterEmg, Slot(m_repaired, 0), kEmgPriming);
        m_filterEmg.Filter(Slot(m_repaired, m_nBaseInd - 1), emgDirect ? Slot(m_emgRing, m_nEmgInd) : emgOut, 1);
    }

    // 8. EMG delay.
    if (m_nBaseInd <= dE) {
        m_nEmgInd = 0;
        return false;
    }

    // 9. EMG ring.
    if (!emgDirect)
        CopySample(Slot(m_emgRing, m_nEmgInd), on.emgOn ? emgOut : Slot(m_repaired, m_nEmgInd), ch);
    ++m_nEmgInd;

    // 10. Power-frequency filter into the detector ring.
    if (m_nFilterMethod == 0) {
        int16_t powerOut[analysis::kMaxChannels];
        const bool runPower = !stored || on.powerOn;
        const bool powerDirect = stored && on.powerOn && m_nEmgInd > dP;
        if (runPower) {
            if (stored && m_nEmgInd == 1)
                FeedRepeated(m_filterPower, Slot(m_emgRing, 0), kPowerPriming);
            m_filterPower.Filter(Slot(m_emgRing, m_nEmgInd - 1), powerDirect ? Slot(m_detInput, m_nDetInd) : powerOut,
                                 1);
        }
        if (m_nEmgInd <= dP)
            return false;
        if (!stored && m_nDetInd == 0) {
            for (int i = 0; i < kPowerPriming; ++i)
                m_filterPower.Filter(Slot(m_emgRing, 0), powerOut, 1);
        }
        if (!powerDirect)
            CopySample(Slot(m_detInput, m_nDetInd), on.powerOn ? powerOut : Slot(m_emgRing, m_nDetInd), ch);
    } else {
        CopySample(Slot(m_detInput, m_nDetInd), Slot(m_emgRing, m_nDetInd), ch);
    }
    ++m_nDetInd;
    return true;
}

int CWaveAnalyze::RunBack(int16_t* sample, const Switches& on, Chain chain, const FrontMarks& at)
{
    const bool stored = chain == Chain::Stored;
    const int ch = m_nChannels;
    const bool powerOn = on.powerOn;
    const bool emgOn = on.emgOn;

    // 11. Detector.
    CopySample(DetSlot(at.detInd - 1), Slot(m_detInput, at.detInd - 1), ch);
    m_analyze.Process(m_detRing.data());

    // 12. Output warm-up.
    if (at.emgInd <= kOutputWarmUp) {
        m_nPrevR = m_nCurR = m_nOutput = 0;
        m_nBeatSlot = -1;
        return 0;
    }

    // 13. Backward-filtered segments around each beat.
    const bool segments = stored ? (powerOn || emgOn) : (m_nFilterMethod == 0 || emgOn);
    if (segments) {
        int w = std::clamp((m_nCurR - m_nPrevR) / 2, 100, stored ? 300 : 400);
        if (m_nCurR == m_nPrevR)
            w = 300;
        if (m_nOutput >= m_nPrevR + w)
            m_useSegment = false;
        if (m_nCurR != 0 && m_nOutput == m_nCurR - kSegmentTrigger) {
            if (stored) {
                BuildSegmentsStored(emgOn, powerOn, at.detInd);
            } else {
                StartSegmentsLive(at.detInd);
            }
            m_segmentReady = true;
        } else if (m_nSegStage >= 0) {
            AdvanceSegmentsLive(kSegmentFeedsPerFrame);
        }
        if (m_nOutput == m_nCurR + kSegmentSwitchIn && m_segmentReady) {
            if (m_nSegStage >= 0)
                AdvanceSegmentsLive(-1);
            m_segmentReady = false;
            m_useSegment = true;
            m_nPrevR = m_nCurR;
        }
        const int k = m_nOutput - m_nSegStart - 1;
        if ((powerOn || emgOn) && m_useSegment && k >= 0 && k < kSegment) {
            const std::vector<int16_t>& seg = (powerOn && emgOn) ? m_segBoth : (powerOn ? m_segPower : m_segEmg);
            CopySample(DetSlot(m_nOutput), &seg[static_cast<size_t>(k) * ch], ch);
        }
    }

    // 14. Follow the detector to the next beat.
    if (m_nOutput >= m_nCurR + kSegmentSwitchIn && m_nOutput != 0) {
        const BeatIndexEntry& next =
            m_analyze.m_beats[((m_nBeatSlot + 1) % CAnalyze::kBeatRing + CAnalyze::kBeatRing) % CAnalyze::kBeatRing];
        const BeatIndexEntry& current =
            m_analyze.m_beats[((m_nBeatSlot + CAnalyze::kBeatRing) % CAnalyze::kBeatRing + CAnalyze::kBeatRing) %
                              CAnalyze::kBeatRing];
        if (next.m_nRPos > current.m_nRPos) {
            m_nPrevR = m_nCurR;
            m_nCurR = next.m_nRPos;
            ++m_nBeatSlot;
        }
    }

    // 15. Pace hold: the samples around a pace pulse are output raw.
    if (PaceSlot(m_nOutput + kPaceWindow) == 1)
        m_paceHold = true;
    if (PaceSlot(m_nOutput - kPaceWindow) == 1)
        m_paceHold = false;
    if (m_paceHold)
        CopySample(DetSlot(m_nOutput), Slot(m_raw, m_nOutput), ch);

    // 16. Output.
    CopySample(sample, DetSlot(m_nOutput), ch);
    ++m_nOutput;

    // 17. Analysis copy.
    if (at.frames < kCopyStartInput) {
        m_nBlockFill = 0;
        return 0;
    }
    CopySample(&m_block[static_cast<size_t>(m_nBlockFill % kBlock) * ch], sample, ch);
    ++m_nBlockFill;
    if (m_nBlockFill % kBlock == 0) {
        m_nBlockFill = 0;
        WriteBlock();
    }
    return 1;
}

void CWaveAnalyze::WriteBlock()
{
    const size_t values = static_cast<size_t>(kBlock) * m_nChannels;
    if (m_storedFront != nullptr) {
        m_storedFront->AppendToCopy(m_block.data(), values);
        return;
    }
    le::EncodeSamples(m_block.data(), m_blockBytes.data(), values);
    NoteCopyAppend(analysis::AppendToFile(m_paths.filtered[m_nLeadSystem], m_blockBytes.data(), values * 2) ? 0
                                                                                                            : errno);
}

void CWaveAnalyze::NoteWriteFailure(const std::string& path, int err)
{
    if (!m_writeFailure.Failed())
        m_writeFailure = FileWriteFailure(path, err);
}

void CWaveAnalyze::NoteCopyAppend(int err)
{
    if (err != 0 && !m_copyWriteFailed) {
        NoteWriteFailure(m_paths.filtered[m_nLeadSystem], err);
        m_copyWriteFailed = true;
        Log("Cannot append to the analysis copy " + m_paths.filtered[m_nLeadSystem]);
    }
}

void CWaveAnalyze::FillSegmentInput(int detInd)
{
    const int ch = m_nChannels;
    m_nSegStart = m_nOutput;
    const int end = std::min(m_nOutput + kSegment, detInd - 1);
    // The 840 samples before end, newest first.
    for (int i = 0; i < kSegment; ++i) {
        const int16_t* src = Slot(m_repaired, end - 1 - i);
        CopySample(&m_segPower[static_cast<size_t>(i) * ch], src, ch);
        CopySample(&m_segEmg[static_cast<size_t>(i) * ch], src, ch);
        CopySample(&m_segBoth[static_cast<size_t>(i) * ch], src, ch);
    }
}

void CWaveAnalyze::StartSegmentsLive(int detInd)
{
    // A build still running (it never should be) is finished first.
    if (m_nSegStage >= 0)
        AdvanceSegmentsLive(-1);
    FillSegmentInput(detInd);
    m_nSegStage = 0;
    m_nSegPos = 0;
    AdvanceSegmentsLive(m_segmentsAtOnce ? -1 : kSegmentFeedsPerFrame);
}

// The live segment build, one pass after another: the EMG filter over the
// segment (E), the power-frequency filter over E delay-compensated (B) and
// over the plain segment (P), then the copy back into forward order. The
// inputs were copied at the trigger and nothing reads the segments before
// the build ends, so spreading it over frames changes no sample.
void CWaveAnalyze::AdvanceSegmentsLive(int feeds)
{
    const int ch = m_nChannels;
    const int dE = DelayEmg();
    const int dP = DelayPower();
    const size_t bytes = static_cast<size_t>(ch) * sizeof(int16_t);
    int16_t* E = m_segOutA.data();
    int16_t* B = m_segOutB.data();
    int16_t* P = m_segOutC.data();
    const bool all = feeds < 0;
    const auto pass = [&](CDynFilter& filter, const int16_t* in, int16_t* out, int length) {
        const int n = all ? length - m_nSegPos : std::min(feeds, length - m_nSegPos);
        filter.Filter(in + static_cast<size_t>(m_nSegPos) * ch, out + static_cast<size_t>(m_nSegPos) * ch, n);
        m_nSegPos += n;
        feeds -= n;
        return m_nSegPos == length;
    };
    while (m_nSegStage >= 0 && (all || feeds > 0)) {
        switch (m_nSegStage) {
        case 0:
            LoadAndPrime(m_filterEmgSeg, EmgCoefficientsFor(m_settings.EmgType), &m_segEmg[0], kSegmentEmgPriming);
            feeds -= kSegmentEmgPriming;
            m_nSegPos = 0;
            m_nSegStage = 1;
            break;
        case 1:
            if (pass(m_filterEmgSeg, m_segEmg.data(), E, kSegment))
                m_nSegStage = 2;
            break;
        case 2:
            std::memcpy(m_segBoth.data(), E + static_cast<size_t>(dE) * ch, static_cast<size_t>(kSegment - dE) * bytes);
            LoadAndPrime(m_filterPowerSeg, PowerCoefficientsFor(m_nMainsType), &m_segBoth[0], kPowerPriming);
            feeds -= kPowerPriming;
            m_nSegPos = 0;
            m_nSegStage = 3;
            break;
        case 3:
            if (pass(m_filterPowerSeg, m_segBoth.data(), B, kSegment - dE))
                m_nSegStage = 4;
            break;
        case 4:
            LoadAndPrime(m_filterPowerSeg, PowerCoefficientsFor(m_nMainsType), &m_segPower[0], kPowerPriming);
            feeds -= kPowerPriming;
            m_nSegPos = 0;
            m_nSegStage = 5;
            break;
        case 5:
            if (pass(m_filterPowerSeg, m_segPower.data(), P, kSegment))
                m_nSegStage = 6;
            break;
        default:
            // Back into forward order, delay-compensated.
            for (int i = 0; i < kSegmentCopy; ++i) {
                CopySample(&m_segPower[static_cast<size_t>(i + dP) * ch],
                           &P[static_cast<size_t>(kSegment - 1 - i) * ch], ch);
                CopySample(&m_segBoth[static_cast<size_t>(i + dP + dE) * ch],
                           &B[static_cast<size_t>(kSegment - 1 - dE - i) * ch], ch);
                CopySample(&m_segEmg[static_cast<size_t>(i + dE) * ch], &E[static_cast<size_t>(kSegment - 1 - i) * ch],
                           ch);
            }
            m_nSegStage = -1;
            break;
        }
    }
}

void CWaveAnalyze::BuildSegmentsStored(bool emgOn, bool powerOn, int detInd)
{
    const int ch = m_nChannels;
    const int dE = DelayEmg();
    const int dP = DelayPower();
    const size_t bytes = static_cast<size_t>(ch) * sizeof(int16_t);
    int16_t* E = m_segOutA.data();
    int16_t* X = m_segOutB.data();
    FillSegmentInput(detInd);

    if (emgOn) {
        LoadAndPrime(m_filterEmgSeg, EmgCoefficientsFor(m_settings.EmgType), &m_segEmg[0], kSegmentEmgPriming);
        m_filterEmgSeg.Filter(m_segEmg.data(), E, kSegment);
        std::memcpy(m_segBoth.data(), E + static_cast<size_t>(dE) * ch, static_cast<size_t>(kSegment - dE) * bytes);
        // The newest 80 samples of the combined segment carry the EMG
        // filter's start-up; they are replaced by the zero line.
        std::fill(m_segBoth.begin(), m_segBoth.begin() + static_cast<ptrdiff_t>(80) * ch, m_nMidScale);
    }
    if (powerOn) {
        LoadAndPrime(m_filterPowerSeg, PowerCoefficientsFor(m_nMainsType), &m_segBoth[0], kPowerPriming);
        m_filterPowerSeg.Filter(m_segBoth.data(), X, kSegment);
    }
    for (int i = 0; i < kSegmentCopy; ++i) {
        if (powerOn && emgOn) {
            CopySample(&m_segBoth[static_cast<size_t>(i + dP + dE) * ch],
                       &X[static_cast<size_t>(kSegment - 1 - dE - i) * ch], ch);
        } else if (emgOn) {
            CopySample(&m_segEmg[static_cast<size_t>(i + dE) * ch], &E[static_cast<size_t>(kSegment - 1 - i) * ch], ch);
        } else {
            CopySample(&m_segPower[static_cast<size_t>(i + dP) * ch], &X[static_cast<size_t>(kSegment - 1 - i) * ch],
                       ch);
        }
    }
}
