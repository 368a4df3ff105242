/*
 * Picks the isolated ventricular beats out of a beat file and turns the RR windows around them
 * into turbulence onset, slope, heart rate and deviation. Init has FindEvents fill m_events with
 * window start records; ReadWindow later fetches a window from disk by such an index, so the list
 * and the file must belong to the same analysis. ReadEventIntervals and StepEvent move
 * m_currentEvent, while CollectAllIntervals and AverageEvents run over all events and leave it
 * alone. The onset, slope, line and rate calculations use just the values passed to them and touch
 * no member.
 */
#include "workstation/modules/variability/CCalcHRT.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/casestore/CaseReadStateFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Signed 64-bit, so that record index times record size is worked out in 64 bits for the file
// offsets.
constexpr int64_t kRecordBytes = static_cast<int64_t>(BeatRecord::kSize);
constexpr size_t kKindOffset = 0;
constexpr size_t kRROffset = 448;
constexpr int32_t kNormalBeat = 1;
constexpr int32_t kVentricularBeat = 2;
constexpr int kSearchBlockRecords = 1024;

} // namespace

// Writes field by field at fixed offsets, so neither struct padding nor the host's byte order
// reaches the file. The caller must provide kSize bytes at out.
void HrtResult::Encode(uint8_t* out) const
{
    le::PutI32(out, 0, slopeStart);
    le::PutI32(out, 4, heartRate);
    le::PutF64(out, 8, ts);
    le::PutF64(out, 16, to);
    le::PutF64(out, 24, intercept);
    le::PutF64(out, 32, deviation);
}

// Mirror of Encode: the offsets must change together. It reads kSize bytes and does not check the
// values.
HrtResult HrtResult::Decode(const uint8_t* in)
{
    HrtResult r;
    r.slopeStart = le::GetI32(in, 0);
    r.heartRate = le::GetI32(in, 4);
    r.ts = le::GetF64(in, 8);
    r.to = le::GetF64(in, 16);
    r.intercept = le::GetF64(in, 24);
    r.deviation = le::GetF64(in, 32);
    return r;
}

CCalcHRT::CCalcHRT() = default;

CCalcHRT::CCalcHRT(int leadCount, const CasePaths& paths)
{
    Init(leadCount, paths);
}

CCalcHRT::~CCalcHRT() = default;

// Resets the position and the exclusion count along with the list, so a repeated call leaves no
// index that refers to the former events.
void CCalcHRT::Init(int leadCount, const CasePaths& paths)
{
    m_currentEvent = 0;
    m_normalAfter = kHrtNormalAfter;
    m_leadCount = leadCount;
    m_beatFile = paths.beats[kWilsonLeads];
    m_events.clear();
    m_excludedEvents = 0;
    FindEvents(m_beatFile, m_events, m_normalAfter, &m_excludedEvents);
}

void CCalcHRT::Init(int leadCount, const CCaseReadState& state)
{
    Init(leadCount, CCaseReadStateDoor::Paths(state));
}

namespace {

// Whether the sinus intervals of the event whose premature beat is record v
// pass the publication's filters; rrOf(i) is the RR field of record i and
// kindOf(i) its kind.
template <typename Kind, typename RR>
bool PassesFilters(int64_t v, Kind kindOf, RR rrOf)
{
    // Reference: the last sinus intervals before the coupling interval,
    // newest first; the event's normal beats v-3 .. v-1 give at least two.
    std::vector<int64_t> before;
    // A record's RR ends at that beat, so it is a sinus interval only if the beat before is normal
    // too. With v = 10, normal beats 5 .. 9 and another kind at 4, records 9, 8, 7 and 6 qualify
    // and 5 ends the search, giving four intervals. j stays at 1 or more because record j - 1 is
    // read.
    for (int64_t j = v - 1; j >= 1 && static_cast<int>(before.size()) < kHrtReferenceIntervals; --j) {
        if (kindOf(j) != kNormalBeat || kindOf(j - 1) != kNormalBeat)
            break;
        before.push_back(rrOf(j));
    }
    // Starts at v + 2 because record v + 1 holds the compensatory pause. The last read is record v
    // + 16, which the caller must know to exist.
    std::vector<int64_t> after;
    for (int k = 0; k < kHrtSinusAfter; ++k)
        after.push_back(rrOf(v + 2 + k));

    int64_t referenceSum = 0;
    for (int64_t rr : before)
        referenceSum += rr;
    // Multiplying by n avoids rounding the mean. With five reference intervals summing to 4000, an
    // interval of 960 gives 100 * 800 = 80000, not above 20 * 4000, and passes; 961 gives 80500
    // and fails.
    const int64_t n = static_cast<int64_t>(before.size());
    for (const std::vector<int64_t>* run : {&before, &after}) {
        for (size_t k = 0; k < run->size(); ++k) {
            const int64_t rr = (*run)[k];
            if (rr < kHrtMinRR_ms || rr > kHrtMaxRR_ms)
                return false;
            // |rr - sum / n| > 20 % of sum / n, in integers.
            if (100 * std::llabs(rr * n - referenceSum) > kHrtMaxReferencePercent * referenceSum)
                return false;
            // Neighbours are compared within one run only, so the step across the premature beat
            // and its pause is not judged. The newest-first order of before does not matter to an
            // absolute difference.
            if (k > 0 && std::llabs(rr - (*run)[k - 1]) > kHrtMaxChange_ms)
                return false;
        }
    }
    return true;
}

} // namespace

// Loads kinds and intervals of the whole file first, then scans them. Any failure up to that point
// returns with events empty and the excluded count 0.
void CCalcHRT::FindEvents(const std::string& path, std::vector<uint32_t>& events, int normalBeats, int* excluded)
{
    events.clear();
    if (excluded)
        *excluded = 0;
    analysis::CReadOnlyFile file;
    if (normalBeats < 0 || !file.Open(path))
        return;
    // The division drops an incomplete record at the end of the file.
    const int64_t n = file.Length() / kRecordBytes;
    if (n < normalBeats + 3)
        return;
    // Only kinds and RR fields are kept: 8 bytes a beat, however long the file.
    std::vector<int32_t> kinds(static_cast<size_t>(n), 0);
    std::vector<int32_t> rrs(static_cast<size_t>(n), 0);
    std::vector<uint8_t> block(static_cast<size_t>(kSearchBlockRecords) * BeatRecord::kSize);
    for (int64_t first = 0; first < n; first += kSearchBlockRecords) {
        const int64_t want = std::min<int64_t>(n - first, kSearchBlockRecords);
        // A short read gives up the search; scanning on would treat the unread records' zeros as
        // beats of another kind.
        if (file.ReadAt(first * kRecordBytes, block.data(), static_cast<size_t>(want * kRecordBytes)) !=
            want * kRecordBytes)
            return;
        for (int64_t i = 0; i < want; ++i) {
            const size_t at = static_cast<size_t>(i * kRecordBytes);
            kinds[static_cast<size_t>(first + i)] = le::GetI32(block.data(), at + kKindOffset);
            rrs[static_cast<size_t>(first + i)] = le::GetI32(block.data(), at + kRROffset);
        }
    }
    file.Close();

    auto kind = [&](int64_t i) { return kinds[static_cast<size_t>(i)]; };
    // Widened to 64 bits so that the products in PassesFilters cannot overflow on damaged
    // intervals.
    auto rr = [&](int64_t i) { return static_cast<int64_t>(rrs[static_cast<size_t>(i)]); };
    // The filters read 15 sinus intervals after the premature beat.
    const bool filtered = normalBeats >= kHrtSinusAfter + 1;
    // The first candidate is record 3, since three beats before it are examined.
    int64_t v = 3;
    // Keeps v + normalBeats inside the file. With 20 normal beats the shortest file that can hold
    // an event has 24 records: v = 3, last beat read 23.
    while (v < n - normalBeats) {
        if (kind(v) == kVentricularBeat && kind(v - 1) == kNormalBeat && kind(v - 2) == kNormalBeat &&
            kind(v - 3) == kNormalBeat) {
            int normal = 0;
            while (normal < normalBeats && kind(v + 1 + normal) == kNormalBeat)
                ++normal;
            if (normal == normalBeats) {
                if (!filtered || PassesFilters(v, kind, rr))
                    events.push_back(static_cast<uint32_t>(v - 2));
                else if (excluded)
                    ++*excluded;
                // Skips the normal beats just checked, for excluded events as well: after v = 100
                // with 20 beats the scan resumes at 121, whose three predecessors are 118 .. 120.
                // A candidate with too short a run advances by one record instead, so a
                // ventricular beat inside that run is still examined.
                v += normalBeats + 1;
                continue;
            }
        }
        ++v;
    }
}

bool CCalcHRT::SetCurrentEvent(int index)
{
    if (index < 0 || index >= GetEventCount())
        return false;
    m_currentEvent = index;
    return true;
}

// The 0 for no event cannot be mistaken for a real one: the search starts at v = 3 and stores v -
// 2, so stored indices are at least 1.
int CCalcHRT::GetCurrentEventBeat() const
{
    if (m_currentEvent < 0 || m_currentEvent >= GetEventCount())
        return 0;
    return static_cast<int>(m_events[static_cast<size_t>(m_currentEvent)]);
}

// Appends to rr without clearing it, so callers that reuse a vector must empty it first. Values
// are added only after the whole window was read, which leaves rr as it was on failure.
bool CCalcHRT::ReadWindow(uint32_t firstRecord, std::vector<uint32_t>& rr) const
{
    analysis::CReadOnlyFile file;
    if (!file.Open(m_beatFile))
        return false;
    std::vector<uint8_t> block(static_cast<size_t>(kHrtWindowLength) * BeatRecord::kSize);
    if (file.ReadAt(static_cast<int64_t>(firstRecord) * kRecordBytes, block.data(), block.size()) !=
        static_cast<int64_t>(block.size()))
        return false;
    for (int k = 0; k < kHrtWindowLength; ++k)
        rr.push_back(le::GetU32(block.data(), static_cast<size_t>(k) * BeatRecord::kSize + kRROffset));
    return true;
}

bool CCalcHRT::ReadEventIntervals(std::vector<uint32_t>& rr)
{
    if (m_events.empty())
        return false;
    // Set before the read, so event 0 is current even when its window cannot be read.
    m_currentEvent = 0;
    std::vector<uint32_t> window;
    if (!ReadWindow(m_events[0], window))
        return false;
    rr.insert(rr.end(), window.begin(), window.end());
    return true;
}

// At either end the step is ignored and the same window is read again: with three events and index
// 2, a step of +1 stays on 2 and still succeeds. The index moves before the read and is not moved
// back if that fails.
bool CCalcHRT::StepEvent(std::vector<uint32_t>& rr, int step)
{
    if (m_currentEvent < 0 || m_events.empty())
        return false;
    rr.clear();
    if (step == 0)
        return true;
    if (step == -1 && m_currentEvent > 0)
        --m_currentEvent;
    else if (step == 1 && m_currentEvent + 1 < GetEventCount())
        ++m_currentEvent;
    // An index set past the end by SetCurrentEvent has no window to read.
    if (m_currentEvent >= GetEventCount())
        return false;
    return ReadWindow(m_events[static_cast<size_t>(m_currentEvent)], rr);
}

bool CCalcHRT::CollectAllIntervals(std::vector<uint32_t>& mean, std::vector<uint32_t>& maximum,
                                   std::vector<uint32_t>& minimum)
{
    const int eventCount = GetEventCount();
    if (eventCount <= 0)
        return false;
    mean.clear();
    maximum.clear();
    minimum.clear();
    // Sums kept wide: many events of damaged RR fields must not wrap.
    std::vector<uint64_t> sums(kHrtWindowLength, 0);
    std::vector<uint32_t> window;
    for (int e = 0; e < eventCount; ++e) {
        window.clear();
        if (!ReadWindow(m_events[static_cast<size_t>(e)], window)) {
            // For e = 0 mean is still empty and must not be indexed. Later failures leave
            // undivided sums in it, so callers have to go by the result.
            for (int k = 0; e > 0 && k < kHrtWindowLength; ++k)
                mean[static_cast<size_t>(k)] = static_cast<uint32_t>(sums[static_cast<size_t>(k)]);
            return false;
        }
        for (int k = 0; k < kHrtWindowLength; ++k) {
            const uint32_t value = window[static_cast<size_t>(k)];
            sums[static_cast<size_t>(k)] += value;
            // The first window seeds the arrays; a minimum started at 0 would never rise.
            if (e == 0) {
                mean.push_back(value);
                maximum.push_back(value);
                minimum.push_back(value);
            } else {
                maximum[static_cast<size_t>(k)] = std::max(maximum[static_cast<size_t>(k)], value);
                minimum[static_cast<size_t>(k)] = std::min(minimum[static_cast<size_t>(k)], value);
            }
        }
    }
    // Divides in 64 bits before narrowing: 801 and 802 give 1603 / 2 = 801.
    for (int k = 0; k < kHrtWindowLength; ++k)
        mean[static_cast<size_t>(k)] =
            static_cast<uint32_t>(sums[static_cast<size_t>(k)] / static_cast<uint64_t>(eventCount));
    return true;
}

// The onset is a mean of the events' ratios, not the ratio of the averaged window. Both outputs
// are assigned after the last successful read, so a failure leaves them alone.
bool CCalcHRT::AverageEvents(std::vector<double>& window, double& onset)
{
    const int eventCount = GetEventCount();
    if (eventCount <= 0)
        return false;
    std::vector<double> sums(kHrtWindowLength, 0.0);
    double onsets = 0.0;
    std::vector<uint32_t> rr;
    for (int e = 0; e < eventCount; ++e) {
        rr.clear();
        if (!ReadWindow(m_events[static_cast<size_t>(e)], rr))
            return false;
        for (int k = 0; k < kHrtWindowLength; ++k)
            sums[static_cast<size_t>(k)] += static_cast<double>(rr[static_cast<size_t>(k)]);
        double to = 0.0;
        // If no onset can be formed, to is 0 and still counts in the division by eventCount.
        CalcOnset(rr, to, kHrtPrematurePos);
        onsets += to;
    }
    window.assign(sums.size(), 0.0);
    for (size_t k = 0; k < sums.size(); ++k)
        window[k] = sums[k] / eventCount;
    onset = onsets / eventCount;
    return true;
}

// Leaves out the coupling interval at p and the pause at p + 1. With p = 2 and RR 800, 800, 520,
// 1080, 780, 770 the sums are 1600 before and 1550 after, so to = -50 / 1600 = -0.03125, a
// speeding up of the rhythm.
bool CCalcHRT::CalcOnset(const std::vector<uint32_t>& rr, double& to, int prematurePos)
{
    to = 0.0;
    const int p = prematurePos;
    if (p < 2 || p + 3 >= static_cast<int>(rr.size()))
        return false;
    auto at = [&](int i) { return static_cast<int64_t>(static_cast<int32_t>(rr[static_cast<size_t>(i)])); };
    const int64_t before = at(p - 1) + at(p - 2);
    const int64_t after = at(p + 2) + at(p + 3);
    // Zero intervals before the premature beat leave nothing to compare with.
    if (before == 0)
        return false;
    to = static_cast<double>(after - before) / static_cast<double>(before);
    return true;
}

namespace {

bool SteepestRun(const std::vector<double>& rr, double& ts, double& intercept, int& slopeStart, int prematurePos)
{
    ts = 0.0;
    intercept = 0.0;
    slopeStart = 0;
    const int first = prematurePos + 2;          // first sinus interval after the compensatory pause
    const int last = first + kHrtSinusAfter - 1; // the 15th
    if (first < 0 || static_cast<int>(rr.size()) <= last)
        return false;
    bool found = false;
    // With the premature beat at position 2 the runs start at 4 .. 14, eleven overlapping fits
    // over positions 4 .. 18.
    for (int b = first; b + kHrtSlopeRun - 1 <= last; ++b) {
        double x[kHrtSlopeRun];
        double y[kHrtSlopeRun];
        for (int j = 0; j < kHrtSlopeRun; ++j) {
            // x is the window position, not 0 .. 4, so the intercept belongs to position 0 of the
            // window and ts * position + intercept gives the line directly.
            x[j] = b + j;
            y[j] = rr[static_cast<size_t>(b + j)];
        }
        double slope = 0.0;
        double cut = 0.0;
        CCalcHRT::FitLine(x, y, kHrtSlopeRun, &slope, &cut);
        // The first run is taken whatever its sign, so a window where every run falls reports its
        // least negative slope instead of 0.
        if (!found || slope > ts) {
            ts = slope;
            intercept = cut;
            slopeStart = b;
            found = true;
        }
    }
    return found;
}

} // namespace

bool CCalcHRT::CalcSlope(const std::vector<uint32_t>& rr, double& ts, double& intercept, int& slopeStart,
                         int prematurePos)
{
    // Values as the signed ints the beat records hold.
    std::vector<double> values(rr.size());
    for (size_t k = 0; k < rr.size(); ++k)
        values[k] = static_cast<int32_t>(rr[k]);
    return SteepestRun(values, ts, intercept, slopeStart, prematurePos);
}

bool CCalcHRT::CalcSlope(const std::vector<double>& rr, double& ts, double& intercept, int& slopeStart,
                         int prematurePos)
{
    return SteepestRun(rr, ts, intercept, slopeStart, prematurePos);
}

// Computes the slope from sums around the means. For x = 4 .. 8 and y = 780, 790, 800, 810, 820
// the means are 6 and 800, the slope (24100 - 24000) / (190 - 180) = 10 and the intercept 800 - 60
// = 740. Null x or y, or no points, give 0 for both.
void CCalcHRT::FitLine(const double* x, const double* y, int count, double* slope, double* intercept)
{
    double sx = 0.0;
    double sy = 0.0;
    double sxy = 0.0;
    double sxx = 0.0;
    for (int i = 0; x && y && i < count; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    double k = 0.0;
    double d = 0.0;
    if (x && y && count > 0) {
        const double n = count;
        const double mx = sx / n;
        const double my = sy / n;
        const double den = sxx - n * mx * mx;
        k = den != 0.0 ? (sxy - n * mx * my) / den : 0.0;
        d = my - k * mx;
    }
    if (slope)
        *slope = k;
    if (intercept)
        *intercept = d;
}

bool CCalcHRT::CalcMeanInterval(const std::vector<uint32_t>& rr, int /*firstRecord*/, int& heartRate, double& deviation)
{
    if (rr.size() < static_cast<size_t>(kHrtWindowLength))
        return false;

    // The cycle from the window's first beat to its last: RR[1 .. 22].
    int64_t span = 0;
    // Starts at 1 because RR[0] is the interval that leads up to the window's first beat. A sum of
    // 17615 over 22 intervals gives 800 whole ms and 75 bpm.
    for (int k = 1; k < kHrtWindowLength; ++k)
        span += static_cast<int32_t>(rr[static_cast<size_t>(k)]);
    const int64_t d = span / (kHrtWindowLength - 1);
    // Damaged values that do not add up to a cycle give no rate.
    heartRate = d > 0 ? static_cast<int>(60.0 / (static_cast<double>(d) / 1000.0) + 0.5) : 0;

    // Each interval is cut to whole tens before averaging, so the centre m is a multiple of 10: 23
    // intervals of 807 give m = 800, and each differs from it by 7.
    uint64_t tenths = 0;
    for (int k = 0; k < kHrtWindowLength; ++k)
        tenths += rr[static_cast<size_t>(k)] / 10;
    const int64_t m = 10 * static_cast<int64_t>(tenths / kHrtWindowLength);
    // The passed value joins the squares under the root, so an uninitialised variable would
    // distort the result.
    double sum = deviation;
    for (int k = 0; k <= kHrtWindowLength - 3; ++k) {
        const int64_t diff = static_cast<int64_t>(rr[static_cast<size_t>(k)]) - m;
        sum += static_cast<double>(diff * diff);
    }
    deviation = std::sqrt(sum / (kHrtWindowLength - 1));
    return true;
}
