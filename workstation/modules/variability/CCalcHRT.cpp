#include "workstation/modules/variability/CCalcHRT.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/LittleEndian.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t kRecordBytes = static_cast<int64_t>(BeatRecord::kSize);
constexpr size_t kKindOffset = 0;
constexpr size_t kPositionOffset = 8 + 10 * BeatLeadItem::kSize + 8; // item 10's R position
constexpr size_t kRROffset = 448;
constexpr int32_t kNormalBeat = 1;
constexpr int32_t kVentricularBeat = 2;
constexpr int kSearchBlockRecords = 1024;
constexpr int kRunLength = 5; // RR values of one slope run

// Reads the int32 field at fieldOffset of one record.
bool ReadRecordInt(const analysis::CReadOnlyFile& file, int64_t record, size_t fieldOffset, int32_t& value)
{
    uint8_t bytes[4];
    if (record < 0 || file.ReadAt(record * kRecordBytes + static_cast<int64_t>(fieldOffset), bytes, 4) != 4)
        return false;
    value = le::GetI32(bytes, 0);
    return true;
}

} // namespace

void HrtResult::Encode(uint8_t* out) const
{
    le::PutI32(out, 0, slopeStart);
    le::PutI32(out, 4, heartRate);
    le::PutF64(out, 8, ts);
    le::PutF64(out, 16, to);
    le::PutF64(out, 24, intercept);
    le::PutF64(out, 32, deviation);
}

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

void CCalcHRT::Init(int leadCount, const CasePaths& paths)
{
    m_currentEvent = 0;
    m_normalAfter = kHrtNormalAfter;
    m_leadCount = leadCount;
    m_beatFile = paths.beats[kWilsonLeads];
    m_events.clear();
    FindEvents(m_beatFile, m_events, m_normalAfter);
}

void CCalcHRT::FindEvents(const std::string& path, std::vector<uint32_t>& events, int normalBeats)
{
    events.clear();
    analysis::CReadOnlyFile file;
    if (normalBeats < 0 || !file.Open(path))
        return;
    const int64_t n = file.Length() / kRecordBytes;
    if (n < normalBeats + 3)
        return;
    // Only the kinds are kept: 4 bytes a beat, however long the file.
    std::vector<int32_t> kinds(static_cast<size_t>(n), 0);
    std::vector<uint8_t> block(static_cast<size_t>(kSearchBlockRecords) * BeatRecord::kSize);
    for (int64_t first = 0; first < n; first += kSearchBlockRecords) {
        const int64_t want = std::min<int64_t>(n - first, kSearchBlockRecords);
        if (file.ReadAt(first * kRecordBytes, block.data(), static_cast<size_t>(want * kRecordBytes)) !=
            want * kRecordBytes)
            return;
        for (int64_t i = 0; i < want; ++i)
            kinds[static_cast<size_t>(first + i)] =
                le::GetI32(block.data(), static_cast<size_t>(i * kRecordBytes) + kKindOffset);
    }
    file.Close();

    auto kind = [&](int64_t i) { return kinds[static_cast<size_t>(i)]; };
    int64_t v = 3;
    while (v < n - normalBeats) {
        if (kind(v) == kVentricularBeat && kind(v - 1) == kNormalBeat && kind(v - 2) == kNormalBeat &&
            kind(v - 3) == kNormalBeat) {
            int normal = 0;
            while (normal < normalBeats && kind(v + 1 + normal) == kNormalBeat)
                ++normal;
            if (normal == normalBeats) {
                events.push_back(static_cast<uint32_t>(v - 2));
                v += normalBeats + 1;
                continue;
            }
        }
        ++v;
    }
}

int CCalcHRT::GetCurrentEventBeat() const
{
    if (m_currentEvent < 0 || m_currentEvent >= GetEventCount())
        return 0;
    return static_cast<int>(m_events[static_cast<size_t>(m_currentEvent)]);
}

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
    m_currentEvent = 0;
    std::vector<uint32_t> window;
    if (!ReadWindow(m_events[0], window))
        return false;
    rr.insert(rr.end(), window.begin(), window.end());
    return true;
}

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
            for (int k = 0; e > 0 && k < kHrtWindowLength; ++k)
                mean[static_cast<size_t>(k)] = static_cast<uint32_t>(sums[static_cast<size_t>(k)]);
            return false;
        }
        for (int k = 0; k < kHrtWindowLength; ++k) {
            const uint32_t value = window[static_cast<size_t>(k)];
            sums[static_cast<size_t>(k)] += value;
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
    for (int k = 0; k < kHrtWindowLength; ++k)
        mean[static_cast<size_t>(k)] =
            static_cast<uint32_t>(sums[static_cast<size_t>(k)] / static_cast<uint64_t>(eventCount));
    return true;
}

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

bool CCalcHRT::CalcSlope(const std::vector<uint32_t>& rr, double& ts, double& intercept, int& slopeStart,
                         int prematurePos)
{
    ts = 0.0;
    intercept = 0.0;
    slopeStart = 0;
    const int count = static_cast<int>(rr.size());
    for (int b = std::max(prematurePos + 2, 0); b < count - kRunLength; ++b) {
        double x[kRunLength];
        double y[kRunLength];
        for (int j = 0; j < kRunLength; ++j) {
            x[j] = b + j;
            y[j] = static_cast<int32_t>(rr[static_cast<size_t>(b + j)]);
        }
        double slope = 0.0;
        double cut = 0.0;
        FitLine(x, y, kRunLength, &slope, &cut);
        if (slope > ts) {
            ts = slope;
            intercept = cut;
            slopeStart = b;
        }
    }
    return slopeStart > prematurePos;
}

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

bool CCalcHRT::CalcMeanInterval(const std::vector<uint32_t>& rr, int firstRecord, int& heartRate, double& deviation)
{
    if (rr.size() < static_cast<size_t>(kHrtWindowLength))
        return false;

    heartRate = 0;
    analysis::CReadOnlyFile file;
    int32_t first = 0;
    int32_t after = 0;
    if (file.Open(m_beatFile) && ReadRecordInt(file, firstRecord, kPositionOffset, first) &&
        ReadRecordInt(file, static_cast<int64_t>(firstRecord) + kHrtWindowLength, kPositionOffset, after)) {
        const int64_t d = (static_cast<int64_t>(after) - first) / (kHrtWindowLength - 1);
        // Positions out of order (a damaged file) give no rate either.
        if (d > 0)
            heartRate = static_cast<int>(60.0 / (static_cast<double>(d) / 1000.0) + 0.5);
    }
    file.Close();

    uint64_t tenths = 0;
    for (int k = 0; k < kHrtWindowLength; ++k)
        tenths += rr[static_cast<size_t>(k)] / 10;
    const int64_t m = 10 * static_cast<int64_t>(tenths / kHrtWindowLength);
    double sum = deviation;
    for (int k = 0; k <= kHrtWindowLength - 3; ++k) {
        const int64_t diff = static_cast<int64_t>(rr[static_cast<size_t>(k)]) - m;
        sum += static_cast<double>(diff * diff);
    }
    deviation = std::sqrt(sum / (kHrtWindowLength - 1));
    return true;
}
