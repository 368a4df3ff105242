/*
 * Turns the averaged Frank beat of a case into maximum vectors, angles, rotation texts and
 * quadrant shares for three planes. Calculate drives it: LoadBeat reads, checks and smooths the
 * three leads into the members, then CalcLoopParams and CalcQuadrantAreas work on them. Both take
 * their data as arguments, so a caller can pass its own copy with a moved boundary, but they
 * refuse while m_sampleCount is 0. A beat must therefore be loaded first. GetParams and GetLoops
 * only copy out what the last Calculate left.
 */
#include "workstation/modules/vector/CCalcVcgPara.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/MeasureRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegPerRad = 180.0 / kPi;
constexpr int kFrankChannels = 3;
// Per-lead sections between the averaged beat and the GlobalMeasure of a
// 3-channel diagnosis file: WavePoints (36) and LeadMeasure (160) each.
constexpr int64_t kLeadSections = kFrankChannels * (36 + 160);
// Far above the 1000 samples the analysis writes; bounds the allocation.
constexpr int kMaxSamples = 100000;

// Borrowed pointers to the horizontal and vertical lead of one plane; they are valid only while
// the caller's lead arrays live.
struct Plane {
    const float* h;
    const float* v;
};

// The order here fixes the plane index p of every three-element field of the record and of the
// shares.
void Planes(const float* x, const float* y, const float* z, Plane (&planes)[3])
{
    planes[0] = {x, y}; // frontal
    planes[1] = {z, y}; // right sagittal
    planes[2] = {x, z}; // horizontal
}

// Millivolt distance between points i and r of a plane.
double MvDistance(const Plane& p, int i, int r)
{
    const double dh = CountsToMv(p.h[i]) - CountsToMv(p.h[r]);
    const double dv = CountsToMv(p.v[i]) - CountsToMv(p.v[r]);
    return std::sqrt(dh * dh + dv * dv);
}

// Rounding can put |dv| / magnitude a hair above 1.
double AsinDegrees(double ratio)
{
    return std::asin(std::clamp(ratio, -1.0, 1.0)) * kDegPerRad;
}

// Clearing the whole slot first keeps the last byte zero, so a text that is too long is cut but
// still terminated, and no older text stays behind it.
void SetText(char (&slot)[VCG_PARAM::kRotationSize], const char* text)
{
    std::memset(slot, 0, sizeof slot);
    std::strncpy(slot, text, sizeof slot - 1);
}

} // namespace

CCalcVcgPara::CCalcVcgPara(int leadCount, const CasePaths& paths) : m_leadCount(leadCount), m_paths(paths) {}

CCalcVcgPara::~CCalcVcgPara() = default;

// Guards every index used below. The 40 is the reach of the last instantaneous QRS vector: with
// 1000 samples a QRS onset of 959 passes and 960 does not. Order is checked only within a wave,
// not from one wave to the next.
static bool BoundariesFit(const int* b, int n)
{
    for (int i = 0; i < CCalcVcgPara::kBoundaryCount; ++i)
        if (b[i] < 0 || b[i] >= n)
            return false;
    return b[CCalcVcgPara::kPOn] <= b[CCalcVcgPara::kPOff] && b[CCalcVcgPara::kQrsOn] <= b[CCalcVcgPara::kQrsOff] &&
           b[CCalcVcgPara::kTOn] <= b[CCalcVcgPara::kTOff] && b[CCalcVcgPara::kQrsOn] + 40 < n;
}

void CCalcVcgPara::Calculate(bool refreshSummary)
{
    const bool loaded = LoadBeat(refreshSummary);
    // Anything at the path that gave no beat (a folder included) is damaged.
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone counts as Damaged, not
    // Missing.
    m_beatFile = loaded ? BeatFile::Loaded
                 : std::filesystem::exists(std::filesystem::symlink_status(m_paths.diagnose[kFrankLeads], ec))
                     ? BeatFile::Damaged
                     : BeatFile::Missing;
    CalcLoopParams(m_x.data(), m_y.data(), m_z.data(), m_boundaries, m_sampleCount, &m_result);
    CalcQuadrantAreas(m_x.data(), m_y.data(), m_z.data(), m_boundaries, m_shares);
}

VCG_PARAM* CCalcVcgPara::GetParams(VCG_PARAM* out) const
{
    if (out != nullptr)
        *out = m_result;
    return out;
}

// Any pointer may be null to skip that copy. Lengths are not checked, so the lead buffers must be
// sized for the current beat.
void CCalcVcgPara::GetLoops(float* x, float* y, float* z, int* boundaries, float* shares) const
{
    if (x != nullptr)
        std::copy(m_x.begin(), m_x.end(), x);
    if (y != nullptr)
        std::copy(m_y.begin(), m_y.end(), y);
    if (z != nullptr)
        std::copy(m_z.begin(), m_z.end(), z);
    if (boundaries != nullptr)
        std::copy(std::begin(m_boundaries), std::end(m_boundaries), boundaries);
    if (shares != nullptr)
        std::copy(std::begin(m_shares), std::end(m_shares), shares);
}

// The boundaries are decoded into a local array and the members are filled only after the last
// check, so a rejected file never leaves half a beat behind.
bool CCalcVcgPara::LoadBeat(bool refreshSummary)
{
    const std::string& summary = m_paths.summary[kFrankLeads];
    if (refreshSummary && analysis::FileLength(summary) != static_cast<int64_t>(CaseSummary::kSize)) {
        CCalcCom com(m_leadCount, m_paths);
        com.Calc(m_paths.beats[kFrankLeads], m_paths.filtered[kFrankLeads], "Frank");
        com.SaveSummary(summary);
    }

    // Emptied before the first check, so that every early return below means no beat instead of
    // the previous one.
    m_x.clear();
    m_y.clear();
    m_z.clear();
    m_sampleCount = 0;

    analysis::CReadOnlyFile file;
    if (!file.Open(m_paths.diagnose[kFrankLeads]))
        return false;
    uint8_t header[12];
    if (file.ReadAt(0, header, sizeof header) != static_cast<int64_t>(sizeof header))
        return false;
    const int32_t n = le::GetI32(header, 4);
    const int32_t channels = le::GetI32(header, 8);
    // Checked before n enters any size, so the products below stay small and positive.
    if (n < 1 || n > kMaxSamples || channels != kFrankChannels)
        return false;
    // Two bytes for each sample of each lead. For n = 1000 this is 6000 bytes, and the global
    // block then starts at 12 + 6000 + 588 = 6600.
    const int64_t beatBytes = int64_t {2} * kFrankChannels * n;
    const int64_t globalAt = 12 + beatBytes + kLeadSections;
    if (file.Length() < globalAt + static_cast<int64_t>(GlobalMeasure::kSize))
        return false;

    std::vector<uint8_t> bytes(static_cast<size_t>(beatBytes));
    std::vector<int16_t> samples(static_cast<size_t>(kFrankChannels) * n);
    uint8_t global[GlobalMeasure::kSize];
    if (file.ReadAt(12, bytes.data(), bytes.size()) != beatBytes ||
        file.ReadAt(globalAt, global, sizeof global) != static_cast<int64_t>(sizeof global))
        return false;
    le::DecodeSamples(bytes.data(), samples.data(), samples.size());

    int boundaries[kBoundaryCount];
    // Byte offsets of the boundaries inside the global block, in the order of the Boundary enum.
    // They are not evenly spaced: the ints at 8, 12 and 28 are passed over.
    const int at[kBoundaryCount] = {0, 4, 16, 20, 24, 32};
    for (int i = 0; i < kBoundaryCount; ++i)
        boundaries[i] = le::GetI32(global, at[i]);
    if (!BoundariesFit(boundaries, n))
        return false;

    m_x.resize(n);
    m_y.resize(n);
    m_z.resize(n);
    for (int i = 0; i < n; ++i) {
        m_x[i] = samples[3 * i];
        m_y[i] = samples[3 * i + 1];
        m_z[i] = samples[3 * i + 2];
    }
    SmoothLead(m_x.data(), n);
    SmoothLead(m_y.data(), n);
    SmoothLead(m_z.data(), n);
    std::copy(std::begin(boundaries), std::end(boundaries), m_boundaries);
    m_sampleCount = n;
    return true;
}

// Works in place, so the left neighbours are already smoothed when they are used while the right
// ones are still raw; a separate output buffer would change the results. The divisors 6, 7 and 8
// are the sums of the weights, so a constant level stays as it is. A lone 8 among zeros, away from
// the ends, makes the sample two places before it (0 + 0 + 0 + 0 + 8) / 8 = 1, and the next one (0
// + 1 + 0 + 8 + 0) / 8 = 1.125.
void CCalcVcgPara::SmoothLead(float* s, int n)
{
    if (s == nullptr || n < 5)
        return;
    s[0] = (4 * s[0] + s[1] + s[2]) / 6;
    s[1] = (s[0] + 4 * s[1] + s[2] + s[3]) / 7;
    for (int i = 2; i <= n - 3; ++i)
        s[i] = (s[i - 2] + s[i - 1] + 4 * s[i] + s[i + 1] + s[i + 2]) / 8;
    s[n - 2] = (s[n - 4] + s[n - 3] + 4 * s[n - 2] + s[n - 1]) / 7;
    s[n - 1] = (s[n - 3] + s[n - 2] + 4 * s[n - 1]) / 6;
}

// Expects a as the asin of |dv| over the length, which has lost both signs. With a = 30, dh < 0
// and dv > 0 give 150, dh > 0 and dv < 0 give -30, and both negative give -150.
float CCalcVcgPara::FoldAngle(float a, double dh, double dv)
{
    if (dv > 0 && dh < 0)
        a = 180 - a;
    if (dh > 0 && dv < 0)
        a = -a;
    if (dv < 0 && dh < 0)
        a = a - 180;
    // Straight down is -90; left unsigned it would point the other way.
    if (dh == 0 && dv < 0)
        a = -a;
    if (a == 0 && dh < 0)
        return 180;
    return a;
}

// Rising angles count as clockwise. The middle rules handle the jump at 180 degrees: 170 to -170
// gives 1 although the number falls, and -170 to 170 gives 0. A repeated angle counts as 1 through
// the last line, except 0 to 0, which the first rule catches and makes 0.
int CCalcVcgPara::IsClockwiseStep(float a1, float a2)
{
    const auto in = [](float a, float lo, float hi) { return a >= lo && a <= hi; };
    if (in(a1, 0, 90) && in(a2, -90, 0))
        return 0;
    if (in(a1, -90, 0) && in(a2, 0, 90))
        return 1;
    if (in(a1, 90, 180) && a2 >= -180 && a2 < -90)
        return 1;
    if (in(a1, -180, -90) && in(a2, 90, 180))
        return 0;
    return a1 <= a2 ? 1 : 0;
}

// The band for "8" differs by loop: between 1 and 9 tenths of the span for P, 4 to 6 for QRS,
// between 3 and 7 for T. A QRS of 100 samples has h = 10, so 39 steps give "CCW", 40 to 60 give
// "8" and 61 give "CW". A span under 10 makes h 0; with s = 0 the P and T loops then end as "CW"
// and the QRS loop as "8".
const char* CCalcVcgPara::RotationText(int loop, int s, int h)
{
    // The tests run in this order and a later one that holds wins.
    const char* text = "";
    switch (loop) {
    case 0:
        if (h < s && s < 9 * h)
            text = "8";
        if (s <= h)
            text = "CCW";
        if (s >= 9 * h)
            text = "CW";
        break;
    case 1:
        if (4 * h <= s && s <= 6 * h)
            text = "8";
        if (s < 4 * h)
            text = "CCW";
        if (s > 6 * h)
            text = "CW";
        break;
    default:
        if (3 * h < s && s < 7 * h)
            text = "8";
        if (s <= 3 * h)
            text = "CCW";
        if (s >= 7 * h)
            text = "CW";
        break;
    }
    return text;
}

// Each half axis belongs to exactly one quadrant, so no point is counted twice: up to 0, left to
// 1, down to 2 and right to 3.
int CCalcVcgPara::Quadrant(double dh, double dv)
{
    if (dh >= 0 && dv > 0)
        return 0;
    if (dh < 0 && dv >= 0)
        return 1;
    if (dh <= 0 && dv < 0)
        return 2;
    if (dh > 0 && dv <= 0)
        return 3;
    return -1;
}

// Takes the step as a circular sector with the radius of the first point, r * r * angle / 2,
// positive when the atan2 angle grows. A step across the negative horizontal axis needs 2 pi added
// to its negative angle, or it would sweep nearly a full turn. From (-1, 1) to (-1, -1) the angles
// 2.356 and -2.356 become 2.356 and 3.927, and the area is 2 * 1.571 / 2 = 1.571.
double CCalcVcgPara::SectorArea(double a, double b, double x, double y)
{
    float t1 = static_cast<float>(std::atan2(b, a));
    float t2 = static_cast<float>(std::atan2(y, x));
    constexpr float kTwoPi = 6.2831855f;
    if (t1 * t2 < 0) {
        if (t1 < -kPi / 2)
            t1 += kTwoPi;
        else if (t2 < -kPi / 2)
            t2 += kTwoPi;
    }
    return (a * a + b * b) * (static_cast<double>(t2) - t1) / 2;
}

bool CCalcVcgPara::CalcLoopParams(const float* x, const float* y, const float* z, const int* b, int n,
                                  VCG_PARAM* out) const
{
    if (m_sampleCount == 0 || x == nullptr || y == nullptr || z == nullptr || b == nullptr || out == nullptr ||
        !BoundariesFit(b, n))
        return false;

    const int pOn = b[kPOn], pOff = b[kPOff], qOn = b[kQrsOn], qOff = b[kQrsOff], tOn = b[kTOn], tOff = b[kTOff];
    Plane planes[3];
    Planes(x, y, z, planes);
    // Works on a copy of the caller's record, so fields not computed here keep their values.
    VCG_PARAM r = *out;
    std::vector<double> magMv(n);
    std::vector<float> angle(n);

    for (int p = 0; p < 3; ++p) {
        const Plane& pl = planes[p];
        for (int i = 0; i < n; ++i) {
            // Samples before the QRS onset are measured from the P onset, and all later ones, the
            // T wave included, from the QRS onset.
            const int ref = i < qOn ? pOn : qOn;
            const double dh = static_cast<double>(pl.h[i]) - pl.h[ref];
            const double dv = static_cast<double>(pl.v[i]) - pl.v[ref];
            magMv[i] = MvDistance(pl, i, ref);
            const double magCounts = std::sqrt(dh * dh + dv * dv);
            angle[i] =
                magCounts == 0 ? 0.0f : FoldAngle(static_cast<float>(AsinDegrees(std::fabs(dv) / magCounts)), dh, dv);
        }

        // Each wave's maximum lies between its own onset and offset (the
        // neighbouring QRS boundary is no P or T sample); the earliest
        // maximum wins.
        const auto maximum = [&](int on, int off) {
            int best = on;
            for (int i = on + 1; i <= off; ++i)
                if (magMv[i] > magMv[best])
                    best = i;
            return best;
        };
        const int pBest = maximum(pOn, pOff);
        const int qBest = maximum(qOn, qOff);
        const int tBest = maximum(tOn, tOff);
        r.fPMax[p] = static_cast<float>(magMv[pBest]);
        r.fPMaxAngle[p] = angle[pBest];
        r.fQrsMax[p] = static_cast<float>(magMv[qBest]);
        r.fQrsMaxAngle[p] = angle[qBest];
        r.fTMax[p] = static_cast<float>(magMv[tBest]);
        r.fTMaxAngle[p] = angle[tBest];

        const double q = r.fQrsMax[p];
        const double t = r.fTMax[p];
        const double d = MvDistance(pl, qBest, tBest);
        r.fQrsTRatio[p] = static_cast<float>(q / (t == 0 ? 1.0 : t));
        // Law of cosines in the triangle of QRS onset, QRS maximum and T maximum. With q = 1, t =
        // 0.5 and d * d = 0.75 the cosine is 0.5 and the angle 60 degrees. When t is 0, d equals
        // q, so the cosine is about 0 and the angle comes out near 90.
        const double product = 2 * t * q;
        const double cosine = (t * t + q * q - d * d) / (product == 0 ? 1.0 : product);
        r.fQrsTAngle[p] = static_cast<float>(std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegPerRad);

        float* const mags[4] = {r.fQrs10, r.fQrs20, r.fQrs30, r.fQrs40};
        float* const angles[4] = {r.fQrs10Angle, r.fQrs20Angle, r.fQrs30Angle, r.fQrs40Angle};
        for (int k = 0; k < 4; ++k) {
            // Samples 10, 20, 30 and 40 after the onset, even where the QRS ends earlier;
            // BoundariesFit keeps the last one inside the arrays.
            const int i = qOn + 10 * (k + 1);
            const double dhMv = static_cast<double>(CountsToMv(pl.h[i])) - CountsToMv(pl.h[qOn]);
            const double dvMv = static_cast<double>(CountsToMv(pl.v[i])) - CountsToMv(pl.v[qOn]);
            const double m = std::sqrt(dhMv * dhMv + dvMv * dvMv);
            mags[k][p] = static_cast<float>(m);
            angles[k][p] =
                m == 0 ? 0.0f
                       : FoldAngle(static_cast<float>(AsinDegrees(std::fabs(dvMv) / m)),
                                   static_cast<double>(pl.h[i]) - pl.h[qOn], static_cast<double>(pl.v[i]) - pl.v[qOn]);
        }

        // Each step reads angle[i + 1], so the callers pass the offset minus 1 to make the last
        // step end on the offset.
        const auto clockwiseSteps = [&](int from, int to) {
            int s = 0;
            for (int i = from; i <= to; ++i)
                s += IsClockwiseStep(angle[i], angle[i + 1]);
            return s;
        };
        // P and QRS start one sample after their onset, because that onset is the reference point
        // and its angle is merely set to 0. T is measured from the QRS onset, so its own onset
        // already has a direction.
        SetText(r.szPRotation[p], RotationText(0, clockwiseSteps(pOn + 1, pOff - 1), (pOff - pOn) / 10));
        SetText(r.szQrsRotation[p], RotationText(1, clockwiseSteps(qOn + 1, qOff - 1), (qOff - qOn) / 10));
        SetText(r.szTRotation[p], RotationText(2, clockwiseSteps(tOn, tOff - 1), (tOff - tOn) / 10));
    }
    *out = r;
    return true;
}

void CCalcVcgPara::CalcQuadrantAreas(const float* x, const float* y, const float* z, const int* b, float* shares) const
{
    if (shares == nullptr)
        return;
    std::fill(shares, shares + kQuadrantShares, 0.0f);
    if (m_sampleCount == 0 || x == nullptr || y == nullptr || z == nullptr || b == nullptr ||
        !BoundariesFit(b, m_sampleCount))
        return;

    const int qOn = b[kQrsOn], qOff = b[kQrsOff];
    Plane planes[3];
    Planes(x, y, z, planes);
    for (int p = 0; p < 3; ++p) {
        const Plane& pl = planes[p];
        double sums[4] = {};
        // The onset point is the origin itself and lies in no quadrant.
        for (int i = qOn + 1; i <= qOff; ++i) {
            const double dh = static_cast<double>(pl.h[i]) - pl.h[qOn];
            const double dv = static_cast<double>(pl.v[i]) - pl.v[qOn];
            const double ph = static_cast<double>(pl.h[i - 1]) - pl.h[qOn];
            const double pv = static_cast<double>(pl.v[i - 1]) - pl.v[qOn];
            const int quadrant = Quadrant(dh, dv);
            // The whole sector goes to the quadrant of its end point, even when the step crosses
            // an axis.
            if (quadrant >= 0)
                sums[quadrant] += SectorArea(ph, pv, dh, dv);
        }
        double total = 0;
        // The sums are signed until here, so movement back and forth within a quadrant cancels
        // out. Sums of 3, -1, 4 and 2 total 10 and give 30, 10, 40 and 20 percent.
        for (double& s : sums) {
            s = std::fabs(s);
            total += s;
        }
        for (int k = 0; k < 4; ++k)
            shares[4 * p + k] = static_cast<float>(qOn < qOff && total > 0 ? 100.0 * sums[k] / total : sums[k]);
    }
}
