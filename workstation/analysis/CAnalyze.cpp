/*
 * Turns a multichannel sample stream into a list of beats, one sample per Process call. Each stage
 * keeps its own index, runs behind the one before it and hands its result on through rings of
 * kRing samples: average, slope energy, detection, then heart rate and class from the ring of
 * beats. SetFiles must come before Init, which may already create the index file, and Init before
 * the first sample. TrimBeatIndex and ReclassifyBeats work on the written file and use the lead
 * system left by Init.
 */
#include "workstation/analysis/CAnalyze.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Rows of the heart-rate smoother, thousandths of the mean RR, indexed by
// min(intervals - 2, 44).
const int16_t kUpperFactor[45] = {9804, 3478, 2473, 2080, 1869, 1737, 1645, 1578, 1526, 1484, 1450, 1422,
                                  1398, 1377, 1359, 1343, 1329, 1316, 1305, 1294, 1285, 1276, 1268, 1261,
                                  1254, 1247, 1241, 1236, 1231, 1226, 1221, 1217, 1212, 1208, 1205, 1201,
                                  1198, 1194, 1191, 1188, 1186, 1183, 1180, 1178, 1175};
const int16_t kLowerFactor[45] = {370, 434, 480, 514, 541, 564, 583, 599, 613, 626, 637, 647, 656, 665, 672,
                                  680, 686, 693, 698, 704, 709, 714, 719, 723, 727, 731, 735, 738, 742, 745,
                                  748, 751, 754, 757, 760, 763, 765, 767, 770, 772, 774, 776, 779, 781, 783};

// Threshold bounds on the smoothed energy by lead system.
constexpr int kWilsonThrCap = 200;
constexpr int kWilsonThrFloor = 35;
constexpr int kFrankThrCap = 535;
constexpr int kFrankThrFloor = 42;

constexpr int kInitialThreshold = 60;
// Read as a signed 16-bit number this is -25444. UpdateHeartRate turns a rate below 5 into 0, so
// returning it shows as no rate until SmoothHeartRate has enough intervals.
constexpr int kInitialHr10 = static_cast<int16_t>(0x9C9C); // two bytes 0x9C

// Detection timing, ms (equal to samples at 1000 per second).
constexpr int kOnsetSearch_ms = 100;
constexpr int kNoiseOnsetGap_ms = 150;
constexpr int kContinueGap_ms = 180;
constexpr int kMaxQrs_ms = 250;
constexpr int kMinQrsSpan_ms = 20;
constexpr int kMaxQrsSpan_ms = 270;
constexpr int kLongQrsNoise_ms = 400;
constexpr int kMinRR_ms = 150;
constexpr int kWeakRR_ms = 350;
constexpr int kDecayPeriod_ms = 500;
constexpr int kPause_ms = 6000;
constexpr int kClassifyDelay_ms = 100;
constexpr int kHeartRatePeriod_ms = 1000;
constexpr int kHeartRateWindow_ms = 6000;
constexpr int kHeartRateStale_ms = 5000;

inline int RingIndex(int64_t i)
{
    // Indices are 32-bit and negative only in the look-backs of the first
    // samples: the unsigned 32-bit remainder is the cheap one.
    if (i >= 0 && i <= UINT32_MAX)
        return static_cast<int>(static_cast<uint32_t>(i) % static_cast<uint32_t>(CAnalyze::kRing));
    // A look-back before the stream's start lands at the ring's end: index -10 becomes 2990.
    const int64_t r = i % CAnalyze::kRing;
    return static_cast<int>(r < 0 ? r + CAnalyze::kRing : r);
}

inline int Mod(int a, int n)
{
    const int r = a % n;
    return r < 0 ? r + n : r;
}

inline uint8_t AddNoise(uint8_t noise, int amount)
{
    return static_cast<uint8_t>(std::min(255, noise + amount));
}

} // namespace

CAnalyze::CAnalyze()
{
    m_nHr10 = static_cast<int16_t>(kInitialHr10);
}

CAnalyze::~CAnalyze() = default;

void CAnalyze::SetFiles(const std::string beatIndex[2], const std::string analysisCopy[2])
{
    for (int i = 0; i < 2; ++i) {
        m_beatIndexPath[i] = beatIndex[i];
        m_copyPath[i] = analysisCopy[i];
    }
}

void CAnalyze::SetReclassifyLimits(int perRate_pct, int longRR_ms)
{
    m_nPerRate = perRate_pct;
    m_nLongRR = longRR_ms;
}

void CAnalyze::SetReporter(CAnalysisReporter* reporter)
{
    m_reporter = reporter;
}

void CAnalyze::ReportOnce(const char* text)
{
    // errno is read first, before a later call can change it. Only the first failure of a run is
    // kept and logged; without a reporter it is still recorded for WriteFailed.
    const int err = errno;
    if (m_reportedWriteFailure)
        return;
    m_reportedWriteFailure = true;
    m_writeFailure = FileWriteFailure(m_beatIndexPath[m_nLeadSystem], err);
    if (m_reporter)
        m_reporter->Log(std::string(text) + " " + m_beatIndexPath[m_nLeadSystem]);
}

void CAnalyze::Init(int channels, int detectLead, int writeFlag, int shiftSamples)
{
    channels = std::clamp(channels, 1, analysis::kMaxChannels);
    m_nRecvInd = 0;
    m_nMaInd = 0;
    m_nEnergyInd = 0;
    m_nDetectInd = 0;
    m_nBeats = 0;
    m_nHeartRate = 0;
    m_nChannels = channels;
    m_nShiftSamples = std::max(0, shiftSamples);
    if (channels > 3) {
        m_nLeadSystem = 0;
        m_nMidScale = analysis::kWilsonMidScale;
        m_nThrFloor = kWilsonThrFloor;
        m_nThrCap = kWilsonThrCap;
    } else {
        m_nLeadSystem = 1;
        m_nMidScale = analysis::kFrankMidScale;
        m_nThrFloor = kFrankThrFloor;
        m_nThrCap = kFrankThrCap;
    }
    SetDetectLead(detectLead);
    m_writeIndex = writeFlag;
    m_reportedWriteFailure = false;
    m_writeFailure = {};
    if (m_writeIndex && !analysis::CreateEmptyFile(m_beatIndexPath[m_nLeadSystem]))
        ReportOnce("Cannot create the beat index");
    m_nThreshold = kInitialThreshold;
    m_inQrs = false;
    m_nLastOnset = 0;
    m_ma.assign(static_cast<size_t>(kRing) * channels, 0);
    m_energy.assign(kRing, 0);
    m_smoothEnergy.assign(kRing, 0);
    for (auto& b : m_beats)
        b = BeatIndexEntry {};
    std::fill(std::begin(m_nPeakEnergy), std::end(m_nPeakEnergy), 0);
    std::fill(std::begin(m_nMaSum), std::end(m_nMaSum), 0);
    m_nEnergySum = 0;
    m_nMeanRR = 0;
    m_nHrBeat = 0;
    std::fill(std::begin(m_nRRHistory), std::end(m_nRRHistory), 0);
    m_nHr10 = static_cast<int16_t>(kInitialHr10);
}

void CAnalyze::Process(const int16_t* ring)
{
    // The order matters, as each stage reads what the one before has just stored. Once all stages
    // run, with newest sample r the average reaches r - 11, the smoothed energy r - 48 and the
    // detection r - 58.
    MovingAverage(ring);
    QrsEnergy();
    Detect();
    UpdateHeartRate();
    ClassifyAndStore();
    ++m_nRecvInd;
}

void CAnalyze::ProcessSmoothed(int32_t smoothedEnergy, const int16_t* averaged)
{
    const int k = m_nEnergyInd;
    m_smoothEnergy[RingIndex(k)] = smoothedEnergy;
    for (int c = 0; c < m_nChannels; ++c)
        m_ma[static_cast<size_t>(RingIndex(k)) * m_nChannels + c] =
            averaged != nullptr ? averaged[c] : static_cast<int16_t>(m_nMidScale);
    m_nMaInd = m_nEnergyInd = k + 1;
    Detect();
    UpdateHeartRate();
    ClassifyAndStore();
    ++m_nRecvInd;
}

const int16_t* CAnalyze::MaRow(int index) const
{
    return &m_ma[static_cast<size_t>(RingIndex(index)) * m_nChannels];
}

int16_t CAnalyze::Ma(int index, int channel) const
{
    return MaRow(index)[channel];
}

void CAnalyze::MovingAverage(const int16_t* ring)
{
    const int m = m_nMaInd;
    if (m_nRecvInd <= m + 10)
        return;
    const int ch = m_nChannels;
    if (m == 0) {
        for (int c = 0; c < ch; ++c)
            for (int i = m - 10; i <= m + 9; ++i)
                m_nMaSum[c] += ring[static_cast<size_t>(RingIndex(i)) * ch + c];
    } else {
        const int16_t* entering = &ring[static_cast<size_t>(RingIndex(m + 10)) * ch];
        const int16_t* leaving = &ring[static_cast<size_t>(RingIndex(m - 11)) * ch];
        for (int c = 0; c < ch; ++c)
            m_nMaSum[c] += entering[c] - leaving[c];
    }
    int16_t* out = &m_ma[static_cast<size_t>(RingIndex(m)) * ch];
    for (int c = 0; c < ch; ++c)
        out[c] = static_cast<int16_t>(m_nMaSum[c] / 20);
    ++m_nMaInd;
}

void CAnalyze::QrsEnergy()
{
    const int m = m_nMaInd;
    const int k = m_nEnergyInd;
    if (k + 36 >= m - 1)
        return;
    int64_t a = 0;
    const int16_t* now = MaRow(m - 1);
    const int16_t* before = MaRow(m - 11);
    for (int c = 0; c < m_nChannels; ++c)
        a += std::abs(static_cast<int32_t>(now[c]) - before[c]);
    // The square of the slope sum is taken in 64 bits: 18 channels of
    // full-scale slopes pass 32 bits.
    const int64_t energy = a * a / (m_nChannels > 3 ? 5000 : 30);
    // The slope between samples m - 11 and m - 1 is stored at its midpoint m - 6. The capped value
    // is what is stored, so the running sum later takes out exactly what it took in.
    m_energy[RingIndex(m - 6)] = static_cast<int32_t>(std::min<int64_t>(energy, std::numeric_limits<int32_t>::max()));
    if (k == 0) {
        for (int i = m - 36; i <= m - 7; ++i)
            m_nEnergySum += m_energy[RingIndex(i)];
    } else {
        m_nEnergySum += static_cast<int64_t>(m_energy[RingIndex(m - 7)]) - m_energy[RingIndex(m - 37)];
    }
    m_smoothEnergy[RingIndex(k)] =
        static_cast<int32_t>(std::min<int64_t>(m_nEnergySum / 30, std::numeric_limits<int32_t>::max()));
    ++m_nEnergyInd;
}

// Searches from begin up to but not including end. Strict comparisons keep the earliest of equal
// extremes, and a flat stretch leaves both positions at begin, which Detect takes as no
// deflection.
void CAnalyze::FindMinMax(int channel, int begin, int end, int& maxValue, int& maxPos, int& minValue, int& minPos) const
{
    maxValue = minValue = Ma(begin, channel);
    maxPos = minPos = begin;
    for (int p = begin + 1; p < end; ++p) {
        const int v = Ma(p, channel);
        if (v > maxValue) {
            maxValue = v;
            maxPos = p;
        }
        if (v < minValue) {
            minValue = v;
            minPos = p;
        }
    }
}

// Handles one index t per call in two states: outside a QRS it waits for the energy to pass the
// threshold, inside for its fall below a fraction of it. The entry at m_nBeats is filled in place
// and becomes a beat only when the count moves on.
void CAnalyze::Detect()
{
    const int t = m_nDetectInd;
    if (t + 10 >= m_nEnergyInd)
        return;
    const int e = Mod(m_nBeats, kBeatRing);
    BeatIndexEntry& cur = m_beats[e];
    const auto S = [this](int i) { return m_smoothEnergy[RingIndex(i)]; };

    // Threshold decay every 500 ms after the last R peak.
    const int lastR = Entry(m_nBeats + 39).m_nRPos;
    if (t != 0 && Mod(t - lastR, kDecayPeriod_ms) == 0) {
        // With more than three channels the floor sinks too, so smaller complexes can still be
        // found: at threshold 38 and floor 35, 38 * 4 / 5 is 30, so the floor falls to 28 and the
        // threshold to 30. Below a threshold of 10 the floor stays put.
        if (m_nChannels > 3 && m_nThrFloor > m_nThreshold * 4 / 5 && m_nThreshold >= 10)
            m_nThrFloor = m_nThrFloor * 4 / 5;
        m_nThreshold = std::max(m_nThrFloor, std::min(m_nThreshold * 4 / 5, m_nThrCap));
        if (m_nThreshold == m_nThrFloor && t - lastR > kPause_ms)
            m_nThreshold = m_nThrCap;
    }

    // Starting takes the full threshold, ending only a fraction of it, so ripple around one level
    // does not split a QRS: at threshold 60 and divisor 4 it starts above 60 and ends at 15 or
    // less.
    const bool above = S(t - 1) > (m_inQrs ? m_nThreshold / m_nThrDivisor : m_nThreshold);

    // QRS start.
    if (above && !m_inQrs) {
        int i = 0;
        while (t - i > 0 && i < kOnsetSearch_ms && S(t - 1 - i) >= m_nThreshold / 4)
            ++i;
        // Tested first because a distance of 150 also passes the < 180 test below. No QRS opens
        // here, so the next sample decides again.
        if (m_nBeats >= 1 && std::abs(t - m_nLastOnset) == kNoiseOnsetGap_ms) {
            cur.m_nNoise = AddNoise(cur.m_nNoise, 1);
            m_nLastOnset = t - i;
        } else if (t - m_nLastOnset < kContinueGap_ms) {
            // Close onsets belong to one complex. Stepping the count back reopens the last entry,
            // which keeps its begin, and its end and R peak are then found anew over the longer
            // stretch.
            m_nBeats = std::max(m_nBeats - 1, 0);
            m_inQrs = true;
        } else {
            // A begin already set shows that the slot holds a dropped attempt. Two noise points
            // are enough for ClassifyAndStore to call the beat noisy.
            if (cur.m_nQrsBegin != 0)
                cur.m_nNoise = AddNoise(cur.m_nNoise, 2);
            cur.m_nQrsBegin = t - i;
            m_nLastOnset = t - i;
            m_inQrs = true;
        }
    }

    if (m_inQrs) {
        int32_t& peak = m_nPeakEnergy[Mod(m_nBeats, 3)];
        peak = std::max(peak, S(t));
    }

    // An energy burst of 250 ms is no QRS.
    if (above && m_inQrs && t - cur.m_nQrsBegin == kMaxQrs_ms) {
        // A higher threshold with a smaller divisor ends the next burst sooner: 60 becomes 90, and
        // the end level goes from 60 / 4 = 15 to 90 / 3 = 30. The entry keeps its begin, so the
        // next onset in this slot adds noise points.
        m_inQrs = false;
        cur.m_nNoise = 0;
        m_nThreshold = std::max(m_nThrFloor, std::min(m_nThreshold * 3 / 2, m_nThrCap));
        m_nThrDivisor = 3;
    }

    // QRS end.
    if (!above && m_inQrs) {
        m_inQrs = false;
        const int d = std::abs(t - cur.m_nQrsBegin);
        if (d > kMinQrsSpan_ms && d < kMaxQrsSpan_ms) {
            m_nThrDivisor = 4;
            cur.m_nQrsEnd = t;

            // The R peak: the first channel from the detection lead on with a
            // real deflection (not flat, not at mid-scale, over 0.4 mV).
            const int ch = m_nChannels;
            const int lead = Mod(DetectLead(), ch);
            const int minSwing = MvToAdcCount(0.4);
            int maxValue = 0, maxPos = 0, minValue = 0, minPos = 0, chosen = lead;
            // If no channel qualifies, the search ends on the channel before the detection lead,
            // and its extremes are used.
            for (int j = 0; j < ch; ++j) {
                chosen = (lead + j) % ch;
                FindMinMax(chosen, cur.m_nQrsBegin, cur.m_nQrsEnd, maxValue, maxPos, minValue, minPos);
                if (maxPos != minPos && (maxValue != m_nMidScale || minValue != m_nMidScale) &&
                    maxValue - minValue > minSwing)
                    break;
            }
            // The baseline comes from the channel the peak was found on.
            const int base = Ma(cur.m_nQrsBegin - 20, chosen);
            // The maximum is preferred: the minimum wins only when it is over three times as far
            // from the baseline. With the maximum 100 above, a minimum 250 below gives maxPos and
            // one 350 below gives minPos.
            cur.m_nRPos = 3 * std::abs(maxValue - base) >= std::abs(minValue - base) ? maxPos : minPos;

            const int prevR = Entry(m_nBeats + 39).m_nRPos;
            const int rr =
                std::clamp(cur.m_nRPos - prevR, static_cast<int>(std::numeric_limits<int16_t>::min()), 32767);
            cur.m_nRR = static_cast<int16_t>(rr);
            cur.m_nQrsWidth = static_cast<int16_t>(std::clamp(cur.m_nQrsEnd - cur.m_nQrsBegin, 0, 400));
            // For the first beat this reads the RR just written above, so a positive rr gives 100
            // percent. Later, an RR of 600 after 800 gives 75.
            const int prevRR = Entry(std::max(m_nBeats - 1, 0)).m_nRR;
            int percent = rr * 100 / std::max(prevRR, 1);
            if (percent >= 32767)
                percent = 32767;
            if (percent < 1)
                percent = 1;
            cur.m_nRRPercent = static_cast<int16_t>(percent);

            const int n = m_nBeats;
            const bool weak = n > 0 && rr < kWeakRR_ms && 2LL * m_nPeakEnergy[Mod(n, 3)] < m_nPeakEnergy[Mod(n - 1, 3)];
            if (weak || rr < kMinRR_ms) {
                // Rejected: the entry stays current and is overwritten.
                m_nPeakEnergy[Mod(n, 3)] = 0;
                // With the last onset kept, a new onset within 180 ms would step the count back
                // into the accepted beat before this one.
                m_nLastOnset = 0;
            } else {
                if (m_nPeakEnergy[0] > 0) {
                    if (m_nChannels > 3) {
                        // The smallest of the recent peaks sets the threshold, so one tall beat
                        // does not hide small ones: peaks 900, 600 and 750 give 600 / 5 = 120.
                        int32_t smallest = 0;
                        for (int32_t p : m_nPeakEnergy)
                            if (p > 0 && (smallest == 0 || p < smallest))
                                smallest = p;
                        m_nThreshold = std::max(m_nThrFloor, std::min(smallest / 5, m_nThrCap));
                    } else {
                        // Here the mean peak counts: 2100, 2800 and 3500 give 2800 / 7 = 400,
                        // below the cap of 535.
                        const int64_t s = static_cast<int64_t>(m_nPeakEnergy[0]) + m_nPeakEnergy[1] + m_nPeakEnergy[2];
                        const int count = 1 + (m_nPeakEnergy[1] > 0) + (m_nPeakEnergy[2] > 0);
                        m_nThreshold = static_cast<int>(
                            std::max<int64_t>(m_nThrFloor, std::min<int64_t>(s / count / 7, m_nThrCap)));
                    }
                }
                // A peak slot is only raised while a QRS runs, so the next one must start from 0
                // or it would keep the value of three beats ago.
                m_nPeakEnergy[Mod(n + 1, 3)] = 0;
                m_nBeats = n + 1;
                Entry(m_nBeats) = BeatIndexEntry {};
            }
        }
    }

    if (above && m_inQrs && Mod(t - cur.m_nQrsBegin, kLongQrsNoise_ms) == 0)
        cur.m_nNoise = AddNoise(cur.m_nNoise, 1);

    m_nDetectInd = t + 1;
}

void CAnalyze::UpdateHeartRate()
{
    const int t = m_nDetectInd;
    if (t % kHeartRatePeriod_ms != 0)
        return;
    const int n0 = m_nBeats;
    float sum = 0.0f;
    int n = 0;
    for (int j = 1; n0 - 1 - j > 0 && j <= 39; ++j) {
        const BeatIndexEntry& a = Entry(n0 - j);
        const BeatIndexEntry& b = Entry(n0 - j - 1);
        if (a.m_nNoise >= 4 || b.m_nNoise >= 4)
            break;
        if (a.m_nQrsWidth < kMinQrsSpan_ms || a.m_nQrsWidth > kMaxQrsSpan_ms)
            continue;
        if (t - b.m_nRPos < kHeartRateWindow_ms) {
            sum += static_cast<float>(a.m_nRR);
            ++n;
        }
        if (t - b.m_nRPos > kHeartRateWindow_ms) {
            // This plain rate stands only when fewer than two intervals were counted: one RR of
            // 4000 gives 15. With two or more, SmoothHeartRate replaces it.
            const float rate = static_cast<float>(n * 60000) / std::max(sum, 1.0f) + 0.5f;
            m_nHeartRate = static_cast<int16_t>(static_cast<int32_t>(rate));
            break;
        }
    }
    const int mean = static_cast<int>(sum / static_cast<float>(std::max(n, 1)));
    if (n >= 2)
        m_nHeartRate = SmoothHeartRate(n0, mean, n);
    if (m_nHeartRate < 5 || m_nHeartRate > 399 || t - Entry(n0 - 1).m_nRPos > kHeartRateStale_ms)
        m_nHeartRate = 0;
}

// Adds the beats since the last call to a history of six RRs, if they lie near the window's mean,
// and derives the rate from that history. count must be at least 2, since count - 2 picks the
// table row.
int CAnalyze::SmoothHeartRate(int beats, int mean, int count)
{
    if (m_nHrBeat >= beats)
        return m_nHr10;
    const int row = std::min(count - 2, 44);
    // The limits are taken in 32 bits: a long mean RR times the upper
    // factor passes 16 bits.
    const int32_t lo = mean * kLowerFactor[row] / 1000;
    const int32_t hi = mean * kUpperFactor[row] / 1000;
    for (int b = std::max(m_nHrBeat, beats - kBeatRing); b < beats; ++b) {
        const BeatIndexEntry& e = Entry(b);
        // With 8 intervals of mean 800 the row is 6, and RRs from 466 to 1316 are let in.
        if (e.m_nRR >= std::max(lo, 180) && e.m_nRR <= std::min(hi, 2500) && e.m_nQrsWidth >= kMinQrsSpan_ms &&
            e.m_nQrsWidth <= kMaxQrsSpan_ms) {
            for (int i = 5; i > 0; --i)
                m_nRRHistory[i] = m_nRRHistory[i - 1];
            m_nRRHistory[0] = e.m_nRR;
        }
    }
    m_nHrBeat = beats;

    int k = (m_nRRHistory[0] >= 1200 && m_nRRHistory[1] >= 1200 && m_nRRHistory[2] >= 1200) ? 4 : 6;
    int positive = 0;
    for (int16_t v : m_nRRHistory)
        if (v > 0)
            ++positive;
    if (positive < 5)
        return m_nHr10;
    // Values enter at the front, so the first k places are the filled ones.
    if (k == 6)
        k = positive;
    int32_t sum = 0;
    int32_t largest = 0;
    int32_t smallest = 5120;
    for (int i = 0; i < k; ++i) {
        sum += m_nRRHistory[i];
        largest = std::max<int32_t>(largest, m_nRRHistory[i]);
        smallest = std::min<int32_t>(smallest, m_nRRHistory[i]);
    }
    const int32_t mean1 = sum / k;
    if (k > 4) {
        // Drops the shortest and longest RR, then takes the mean closer to the window's: 800, 810,
        // 790, 800, 800 and 1300 average 883, without the extremes 802, so a window mean of 800
        // selects 802.
        sum -= smallest + largest;
        k -= 2;
        const int32_t mean2 = sum / k;
        m_nMeanRR = static_cast<int16_t>(std::abs(mean1 - mean) > std::abs(mean2 - mean) ? mean2 : mean1);
    } else {
        m_nMeanRR = static_cast<int16_t>(mean1);
    }
    if (sum != 0 && m_nMeanRR > 0) {
        // A mean RR of 802 gives 748 tenths of a beat per minute; adding 4 before the division
        // rounds up from six tenths, so the rate is 75.
        m_nHr10 = static_cast<int16_t>((600000 / m_nMeanRR + 4) / 10);
    } else {
        m_nHr10 = -100;
    }
    return m_nHr10;
}

void CAnalyze::ClassifyAndStore()
{
    const int n = m_nBeats;
    if (n < 1)
        return;
    BeatIndexEntry& e = Entry(n - 1);
    // The detection index moves on by one, so the delay is met at a single index. The class test
    // keeps a beat that already has another class from being stored again.
    if (m_nDetectInd - e.m_nQrsEnd != kClassifyDelay_ms || e.m_nClass != kBeatNoisy)
        return;
    const BeatIndexEntry& p = Entry(std::max(n - 2, 0));
    const int beforeRR = Entry(n - 2).m_nRR;

    if (e.m_nQrsWidth > 120 && e.m_nNoise < 2 && p.m_nNoise < 2) {
        e.m_nClass = kBeatWide;
    } else if (e.m_nRR > 2000 && e.m_nNoise < 2) {
        e.m_nClass = kBeatLongRR;
    } else if (e.m_nRR * 100 / std::max(beforeRR, 1) < 78 && e.m_nRR <= 600 &&
               (p.m_nClass == kBeatNormal || p.m_nClass == kBeatPremature) && p.m_nNoise < 2) {
        e.m_nClass = kBeatPremature;
    } else if (e.m_nNoise < 2) {
        e.m_nClass = kBeatNormal;
    }
    // The premature rule does not look at this beat's own noise, so noise must override it here.
    if (e.m_nNoise >= 2)
        e.m_nClass = kBeatNoisy;

    const std::string& path = m_beatIndexPath[m_nLeadSystem];
    if (n == 1 && !analysis::CreateEmptyFile(path))
        ReportOnce("Cannot create the beat index");
    // Only the copy is shifted; the ring keeps stream positions, which the detection goes on
    // comparing with t. With a shift of 5000 a begin at 5200 is written as 200.
    BeatIndexEntry copy = e;
    if (m_nShiftSamples > 0) {
        if (copy.m_nQrsBegin < m_nShiftSamples)
            return;
        copy.m_nQrsBegin -= m_nShiftSamples;
        copy.m_nRPos -= m_nShiftSamples;
        copy.m_nQrsEnd -= m_nShiftSamples;
    }
    uint8_t bytes[BeatIndexEntry::kSize];
    copy.Encode(bytes);
    if (!analysis::AppendToFile(path, bytes, sizeof bytes))
        ReportOnce("Cannot append to the beat index");
}

void CAnalyze::TrimBeatIndex()
{
    const std::string& copyPath = m_copyPath[m_nLeadSystem];
    const std::string& indexPath = m_beatIndexPath[m_nLeadSystem];
    const int64_t copyLength = analysis::FileLength(copyPath);
    if (copyLength <= 0 || analysis::FileLength(indexPath) <= 0)
        return;
    // Each value takes two bytes: 240000 bytes with 12 channels are 10000 samples. The cut below
    // drops the first entry past that and all after it, which relies on rising positions.
    const int64_t samples = (copyLength / 2) / m_nChannels;
    std::vector<BeatIndexEntry> entries;
    if (!ReadBeatIndexFile(indexPath, entries))
        return;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].m_nRPos > samples) {
            std::error_code ec;
            std::filesystem::resize_file(indexPath, i * BeatIndexEntry::kSize, ec);
            if (ec)
                ReportOnce("Cannot cut the beat index");
            return;
        }
    }
}

// Goes through the beats in order, so the classes at k - 1 and k - 2 are already the new ones,
// while the one at k + 1 is still as read from the file. With more than three beats the last keeps
// its stored class, since the rules look one beat ahead.
void CAnalyze::ReclassifyBeats()
{
    const std::string& path = m_beatIndexPath[m_nLeadSystem];
    std::vector<BeatIndexEntry> beats;
    if (!ReadBeatIndexFile(path, beats) || beats.empty())
        return;
    const int n = static_cast<int>(beats.size());
    const double P = m_nPerRate / 100.0;
    const int L = m_nLongRR;

    // The first three beats have no history to compare with; a shorter
    // index has only as many.
    for (int k = 0; k < std::min(n, 3); ++k)
        beats[k].m_nClass = kBeatNormal;

    int M = 0;
    int W = 0;
    int pairs = 0;
    int R[20] = {};
    int Wd[20] = {};
    const auto c = [&beats](int k) { return beats[k].m_nClass; };
    const auto r = [&beats](int k) { return static_cast<double>(beats[k].m_nRR); };
    const auto byWidth = [&beats, &W](int k) { return beats[k].m_nQrsWidth <= W ? kBeatPremature : kBeatWide; };
    for (int k = 3; k <= n - 2; ++k) {
        // Two normal beats in a row feed the means, which span the last 20 such pairs. At k = 3
        // both are normal by the loop above, so the means are set before their first use. A mean
        // width of 92 makes W 102, the widest a premature beat may be before it counts as wide.
        if (c(k - 2) == kBeatNormal && c(k - 1) == kBeatNormal) {
            R[pairs % 20] = beats[k - 1].m_nRR;
            Wd[pairs % 20] = beats[k - 1].m_nQrsWidth;
            const int j = std::min(20, pairs + 1);
            int sumR = 0;
            int sumW = 0;
            for (int i = 0; i < j; ++i) {
                sumR += R[i];
                sumW += Wd[i];
            }
            M = sumR / j;
            W = sumW / j + 10;
            ++pairs;
        }
        BeatIndexEntry& b = beats[k];
        const double mean = static_cast<double>(M);
        if (b.m_nRR > L) {
            b.m_nClass = (b.m_nNoise >= 2 || b.m_nRR > 30000) ? kBeatLongRRNoisy : kBeatLongRR;
        } else if ((c(k - 1) == kBeatWide || c(k - 1) == kBeatPremature) && pairs > 20 && r(k) / mean < P) {
            // A short RR after an early or wide beat is normal if the two RRs together make about
            // one usual RR: 420 + 400 against a mean of 800 is off by 0.025, so the extra beat
            // fell between two regular ones.
            if (c(k - 2) == kBeatNormal && c(k + 1) == kBeatNormal && r(k + 1) / mean >= P &&
                std::fabs((r(k - 1) + r(k)) / mean - 1.0) < 0.2) {
                b.m_nClass = kBeatNormal;
            } else {
                b.m_nClass = byWidth(k);
            }
        } else if (c(k - 2) == kBeatNormal && c(k - 1) == kBeatNormal && b.m_nRRPercent < m_nPerRate &&
                   beats[k - 1].m_nRRPercent < 180) {
            // The limit of 180 spares the beat after a pause: in RRs 800, 1500, 800 the middle one
            // is at 187 percent, so the last, at 53 percent, is not called early.
            b.m_nClass = byWidth(k);
        } else if ((c(k - 2) == kBeatWide || c(k - 2) == kBeatPremature) && c(k - 1) == kBeatNormal &&
                   b.m_nRRPercent < m_nPerRate) {
            // The RR before may be the pause after an early beat, so the percentage alone
            // misleads. RRs 500, 1100, 800, 800 give the third 72 percent, but 800 / 800 and 1600
            // / 1600 are both 1, so it stays normal.
            const bool premature = r(k) / r(k + 1) < P || 2.0 * r(k) / (r(k - 1) + r(k - 2)) < P;
            b.m_nClass = premature ? byWidth(k) : kBeatNormal;
        } else {
            b.m_nClass = kBeatNormal;
        }
    }

    if (analysis::FileLength(path) < 0)
        return;
    std::vector<uint8_t> bytes(beats.size() * BeatIndexEntry::kSize);
    for (size_t i = 0; i < beats.size(); ++i)
        beats[i].Encode(&bytes[i * BeatIndexEntry::kSize]);
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        ReportOnce("Cannot rewrite the beat index");
}
