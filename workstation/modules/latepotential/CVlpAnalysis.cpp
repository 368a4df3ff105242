/*
 * Averages the selected beats of the three Frank leads, high-pass filters the average and measures
 * QRS limits and late potentials on the filtered magnitude. LoadSelection restores or selects the
 * beat flags, RunAnalysis then fills the window arrays, and the setters rerun it or only move
 * marks. Marks come in three sets: working ones the search keeps, automatic ones that tell a
 * search result from a user's choice, and shown ones used for measures, page and saving. The save
 * methods write flags, marks and conclusion to the case.
 */
#include "workstation/modules/latepotential/CVlpAnalysis.h"

#include "workstation/modules/latepotential/CCalcVLP.h"
#include "workstation/modules/latepotential/CFilterDlg.h"
#include "workstation/modules/vector/VcgParam.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/BeatSelection.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// The long header holds six 32-bit fields (band, gain, four marks), the short one only the first
// two; the beat flags follow either.
constexpr int kHeaderBytes = 24;
constexpr int kShortHeaderBytes = 8;
constexpr int64_t kRecordRROffset = 448;
constexpr int kBaselineBeforeQrs_ms = 20;
constexpr int kCutoff_cHz[2] = {2500, 4000};
constexpr int kBeatSamples = CWaveDiagnose::kBeatSamples;
constexpr int kBefore = CWaveDiagnose::kFiducial;
// Window index 0 lies this many samples before the fiducial.
constexpr int kWindowBefore = 200;
// The filtered QRS search: within samples kSearchFirst ... kSearchLast; the
// offset's forward search starts 20 ms after the fiducial; without the
// averaged leads' marks the onset's starts 55 ms before it; a rise is
// kRiseRun samples above the noise.
constexpr int kSearchFirst = 3;
constexpr int kSearchLast = 584;
constexpr int kOffsetSearchStart = 220;
constexpr int kOnsetBeforeFiducial = 55;
constexpr int kRiseRun = 3;

// Whole records only; a length of 0 or less counts as no records.
int64_t RecordCount(const std::string& path)
{
    const int64_t length = analysis::FileLength(path);
    return length > 0 ? length / static_cast<int64_t>(BeatRecord::kSize) : 0;
}

bool MarkFits(int mark)
{
    return mark >= 0 && mark <= CVlpAnalysis::kMaxMark;
}

// Any value but 0 selects the 40 Hz band, so a stored flag always maps to one of the two filters.
int FilterOfFlag(int32_t flag)
{
    return flag == 0 ? CVlpAnalysis::kFilter25Hz : CVlpAnalysis::kFilter40Hz;
}

// A stored gain other than the 5 uV one falls back to 10 uV.
int GainOfField(int32_t gain)
{
    return gain == CVlpAnalysis::kGain5uV ? CVlpAnalysis::kGain5uV : CVlpAnalysis::kGain10uV;
}

// Magnitude in uV.
std::vector<double> Microvolts(const double* magnitude)
{
    std::vector<double> v(CVlpAnalysis::kWindow);
    for (int p = 0; p < CVlpAnalysis::kWindow; ++p)
        v[p] = static_cast<double>(CountsToMv(magnitude[p])) * 1000;
    return v;
}

} // namespace

// Only the records are counted here; flags and curves are filled by LoadSelection and RunAnalysis.
CVlpAnalysis::CVlpAnalysis(int leadCount, const CasePaths& paths) : m_leadCount(leadCount), m_paths(paths)
{
    m_nBeatCount = static_cast<int>(std::min<int64_t>(RecordCount(m_paths.beats[kFrankLeads]), INT32_MAX));
}

CVlpAnalysis::CVlpAnalysis(int leadCount) : CVlpAnalysis(leadCount, CasePaths {}) {}

CVlpAnalysis::~CVlpAnalysis() = default;

// A null state leaves empty paths. Flags and curves of the previous case stay until LoadSelection
// and RunAnalysis run again.
void CVlpAnalysis::UseCase(std::shared_ptr<CCaseReadState> state)
{
    // The paths are taken before the state is moved into m_case, after which `state` is null.
    m_paths = state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {};
    m_case = std::move(state);
    m_nBeatCount = static_cast<int>(std::min<int64_t>(RecordCount(m_paths.beats[kFrankLeads]), INT32_MAX));
}

std::string CVlpAnalysis::DiagnosisPath(const CasePaths* of) const
{
    return (of ? *of : m_paths).vlpDiag;
}

// True only when the file holds flags for exactly the present number of beats. For 100 beats that
// is a file of 424 bytes; one of 408 bytes has the short header and supplies band and gain alone.
// In that case, and for any other size, the flags come from the automatic selection.
bool CVlpAnalysis::LoadSelection()
{
    // SelectBeats writes nothing when it cannot read the beats, and the flags then stay at 1.
    m_beatFlags.assign(static_cast<size_t>(m_nBeatCount), 1);
    std::string data;
    const int64_t flagBytes = int64_t {4} * m_nBeatCount;
    const bool read = ReadWholeFile(m_paths.vlp, data) == FileReadResult::Ok;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const int64_t size = static_cast<int64_t>(data.size());
    if (read && (size == kHeaderBytes + flagBytes || size == kShortHeaderBytes + flagBytes)) {
        // Both layouts open with the band and the magnitude scale.
        m_nFilter = FilterOfFlag(le::GetI32(bytes, 0));
        m_nGain = GainOfField(le::GetI32(bytes, 4));
    }
    if (read && size == kHeaderBytes + flagBytes) {
        // A pair set to 0, 0 is the sign by which FindQrsLimits knows that it must search.
        int marks[4];
        for (int k = 0; k < 4; ++k)
            marks[k] = le::GetI32(bytes, 8 + 4 * k);
        // A pair out of the window is derived afresh rather than trusted.
        if (!MarkFits(marks[0]) || !MarkFits(marks[1]))
            marks[0] = marks[1] = 0;
        if (!MarkFits(marks[2]) || !MarkFits(marks[3]))
            marks[2] = marks[3] = 0;
        m_nQrsOn = marks[0];
        m_nQrsOff = marks[1];
        m_nFQrsOn = marks[2];
        m_nFQrsOff = marks[3];
        for (int i = 0; i < m_nBeatCount; ++i)
            m_beatFlags[i] = le::GetI32(bytes, kHeaderBytes + 4 * static_cast<size_t>(i));
        Changed();
        return true;
    }
    CCalcVLP selector(m_leadCount, m_paths);
    selector.SelectBeats(m_paths.beats[kFrankLeads], m_beatFlags.data(), m_nBeatCount);
    Changed();
    return false;
}

// m_beatFlags goes by beat record, while averaging walks the beat index; the result is read by
// index-entry number.
std::vector<int> CVlpAnalysis::FlagsOfIndexEntries() const
{
    return IndexFlagsOfRecords(m_paths.beatIndex[kFrankLeads], m_paths.beats[kFrankLeads], m_beatFlags);
}

// Leaves the mean beat in `average` as interleaved X, Y, Z values around zero and returns how many
// beats went into it. It stays all zero when the result is 0.
int CVlpAnalysis::AverageSelectedBeats(std::vector<double>& average) const
{
    average.assign(static_cast<size_t>(kBeatSamples) * 3, 0.0);
    const std::vector<int> flags = FlagsOfIndexEntries();
    std::vector<BeatIndexEntry> entries;
    if (flags.empty() || !ReadBeatIndexFile(m_paths.beatIndex[kFrankLeads], entries))
        return 0;
    // Late potentials lie above the EMG filter's band: the unfiltered
    // recording is averaged at the beats the analysis copy found.
    int64_t shift = 0;
    analysis::CReadOnlyFile copy;
    if (copy.Open(m_paths.raw[kFrankLeads]) && copy.Length() >= 6) {
        // Beat positions count samples of the filtered copy; the shift carries them over to the
        // raw one. When the filtered copy itself is read, the shift stays 0.
        shift = analysis::StoredCopyMarkOffset(m_paths.filtered[kFrankLeads], m_paths.raw[kFrankLeads]);
    } else {
        copy.Close();
        if (!copy.Open(m_paths.filtered[kFrankLeads]))
            return 0;
    }
    // One sample is three 16-bit values, 6 bytes.
    const int64_t samples = copy.Length() / 6;
    const size_t values = static_cast<size_t>(kBeatSamples) * 3;
    std::vector<uint8_t> bytes(values * 2);
    std::vector<int16_t> beat(values);
    int averaged = 0;
    for (size_t e = 0; e < entries.size() && e < flags.size(); ++e) {
        const int64_t p = entries[e].m_nRPos + shift;
        // As the engine's averager: dominant-shape beats only, with the
        // whole 1000-sample window inside the recording.
        if (flags[e] == 0 || entries[e].m_nClass != kBeatNormal || p < kBefore ||
            p + (kBeatSamples - kBefore) > samples)
            continue;
        // A beat that cannot be read whole is left out of the sum and the count, so it doesn't
        // weaken the mean.
        if (copy.ReadAt((p - kBefore) * 6, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
            continue;
        le::DecodeSamples(bytes.data(), beat.data(), values);
        // Stored samples are offset by the mid scale; taking it off centres the sum on zero.
        for (size_t i = 0; i < values; ++i)
            average[i] += beat[i] - analysis::kFrankMidScale;
        ++averaged;
    }
    // With no beat averaged the zeros stay and there is no division by 0.
    if (averaged > 0)
        for (double& v : average)
            v /= averaged;
    return averaged;
}

// Runs the whole chain: average, wave points, baseline, filter, window arrays, limits, measures.
// Each step reads what the one before left in the members. `reanalysing` matters only to
// FindQrsLimits, where it lets automatic marks follow the new average.
void CVlpAnalysis::RunAnalysis(bool reanalysing)
{
    CWaveDiagnose diagnose(m_paths);
    diagnose.Init(1, 3);
    const int meanRR = diagnose.GetMeanRR();

    std::vector<double> average;
    m_nBeatsAveraged = AverageSelectedBeats(average);
    // The wave-point search takes 16-bit samples around the mid scale, so the mean is rounded and
    // offset again for it. The filter works on the unrounded mean.
    m_avgBeat.assign(average.size(), 0);
    for (size_t i = 0; i < average.size(); ++i)
        m_avgBeat[i] = static_cast<int16_t>(
            std::clamp<long>(std::lround(average[i]) + analysis::kFrankMidScale, INT16_MIN, INT16_MAX));

    // The search needs somewhere to put its global measures; they aren't used afterwards.
    GlobalMeasure scratch;
    for (WavePoints& w : m_wavePoints)
        w = WavePoints();
    diagnose.FindWavePointsEx(m_avgBeat.data(), meanRR, &scratch, m_wavePoints, 1);
    const int F = m_wavePoints[0].m_nRPos;
    m_nFiducial = F;
    // Beat index of analysis-window index p.
    const auto beatIndex = [F](int p) { return std::clamp(F - kWindowBefore + p, 0, kBeatSamples - 1); };

    // The baseline is the sample 20 ms before the QRS onset of lead X.
    const int b = std::clamp(m_wavePoints[0].m_nQrsOn - kBaselineBeforeQrs_ms, 0, kBeatSamples - 1);
    // D is the average with each lead's own baseline value taken off, so every lead is 0 at sample
    // b. At 1000 samples per second 20 ms are 20 samples: an onset at 380 gives b = 360.
    std::vector<double> D(average.size());
    for (int k = 0; k < kBeatSamples; ++k)
        for (int c = 0; c < 3; ++c)
            D[static_cast<size_t>(k) * 3 + c] = average[static_cast<size_t>(k) * 3 + c] - average[b * 3 + c];

    // Moves the marks from beat samples to window indices: with the fiducial at 500, an onset at
    // 460 becomes 460 - 300 = 160. It must come after b is taken, which needs the onset in beat
    // samples.
    for (WavePoints& w : m_wavePoints) {
        w.m_nQrsOn -= F - kWindowBefore;
        w.m_nQrsOff -= F - kWindowBefore;
        w.m_nRPos = kWindowBefore;
    }

    // The whole 99-tap design, its delay removed: the filtered QRS stays
    // where the averaged one is, so both sets of marks share one time axis.
    const std::vector<double> h = DesignHighPassFir(kTaps, kCutoff_cHz[m_nFilter == kFilter25Hz ? 0 : 1]);
    // The channels are interleaved, so each is filtered from its own start c with a stride of 3.
    std::vector<double> Y(D.size(), 0.0);
    for (int c = 0; c < 3; ++c)
        FilterLinearPhase(D.data() + c, Y.data() + c, kBeatSamples, 3, h);

    // This window starts kBefore samples ahead of the fiducial; indices outside the beat repeat
    // its first or last sample.
    for (int k = 0; k < kWorkWindow; ++k) {
        const size_t s = static_cast<size_t>(std::clamp(F - kBefore + k, 0, kBeatSamples - 1)) * 3;
        for (int c = 0; c < 3; ++c)
            m_fWindow[k][c] = static_cast<float>(Y[s + c]);
    }
    // Fills the display and measuring arrays, index 200 being the fiducial.
    for (int p = 0; p < kWindow; ++p) {
        const size_t idx = static_cast<size_t>(beatIndex(p)) * 3;
        m_fRawX[p] = static_cast<float>(D[idx]);
        m_fRawY[p] = static_cast<float>(D[idx + 1]);
        m_fRawZ[p] = static_cast<float>(D[idx + 2]);
        m_fFiltX[p] = static_cast<float>(Y[idx]);
        m_fFiltY[p] = static_cast<float>(Y[idx + 1]);
        m_fFiltZ[p] = static_cast<float>(Y[idx + 2]);
        double sum = 0;
        for (int c = 0; c < 3; ++c) {
            m_fFiltXyz[p][c] = static_cast<float>(Y[idx + c]);
            sum += Y[idx + c] * Y[idx + c];
        }
        // The length of the filtered vector: components 3, 4 and 12 give 13.
        m_dFiltMag[p] = std::sqrt(sum);
    }

    // Needs the shifted wave points and the magnitude. The shown marks are copied from its result
    // before UpdateMeasures, which reads the shown ones.
    FindQrsLimits(reanalysing);
    m_nShowQrsOn = m_nQrsOn;
    m_nShowQrsOff = m_nQrsOff;
    m_nShowFQrsOn = m_nFQrsOn;
    m_nShowFQrsOff = m_nFQrsOff;
    UpdateMeasures();
    Changed();
}

// Counts the records again, since the beat file may have changed, and replaces the present flags,
// the user's included, by the automatic selection.
void CVlpAnalysis::Reanalyse()
{
    m_nBeatCount = static_cast<int>(std::min<int64_t>(RecordCount(m_paths.beats[kFrankLeads]), INT32_MAX));
    m_beatFlags.assign(static_cast<size_t>(m_nBeatCount), 0);
    CCalcVLP selector(m_leadCount, m_paths);
    selector.SelectBeats(m_paths.beats[kFrankLeads], m_beatFlags.data(), m_nBeatCount);
    RunAnalysis(true);
}

// Searches for a pair of marks when it is 0, 0, or when a re-analysis finds it still equal to its
// automatic copy; otherwise the pair is kept.
void CVlpAnalysis::FindQrsLimits(bool reanalysing)
{
    const auto deriveAveraged = [this] {
        // The lead with the widest QRS gives both marks: widths of 90, 104 and 98 take the second
        // lead's pair. Equal widths keep the earlier lead, and when no width is above 0 the marks
        // stay as they were.
        int widest = 0;
        for (const WavePoints& w : m_wavePoints) {
            if (w.m_nQrsOff - w.m_nQrsOn > widest) {
                widest = w.m_nQrsOff - w.m_nQrsOn;
                // Marks index the window's arrays.
                m_nQrsOn = std::clamp(w.m_nQrsOn, 0, kMaxMark);
                m_nQrsOff = std::clamp(w.m_nQrsOff, 0, kMaxMark);
            }
        }
        // The automatic copy is what later tells whether the user has moved the pair.
        m_nAutoQrsOn = m_nQrsOn;
        m_nAutoQrsOff = m_nQrsOff;
    };
    const auto deriveFiltered = [this] {
        int marks[2];
        DetectFilteredQrs(m_dFiltMag, marks);
        m_nFQrsOn = marks[0];
        m_nFQrsOff = marks[1];
        m_nAutoFQrsOn = m_nFQrsOn;
        m_nAutoFQrsOff = m_nFQrsOff;
    };

    // A re-analysis changes the average: marks still where the search put
    // them follow it, marks the user placed stay.
    const bool averagedAutomatic = m_nQrsOn == m_nAutoQrsOn && m_nQrsOff == m_nAutoQrsOff;
    const bool filteredAutomatic = m_nFQrsOn == m_nAutoFQrsOn && m_nFQrsOff == m_nAutoFQrsOff;
    // The averaged pair comes first because the filtered onset search starts from m_nQrsOn.
    if ((m_nQrsOn == 0 && m_nQrsOff == 0) || (reanalysing && averagedAutomatic))
        deriveAveraged();
    if ((m_nFQrsOn == 0 && m_nFQrsOff == 0) || (reanalysing && filteredAutomatic))
        deriveFiltered();
}

// Puts the onset in out[0] and the offset in out[1], as window indices. `magnitude` must hold
// kWindow values in counts. The offset is found first, as the noise limit for the onset is
// computed from it.
void CVlpAnalysis::DetectFilteredQrs(const double* magnitude, int out[2]) const
{
    if (magnitude == nullptr || out == nullptr)
        return;
    const std::vector<double> v = Microvolts(magnitude);
    // The filtered QRS lies on the averaged one (the filter's delay is
    // removed), so its maximum is inside it.
    const int peak =
        static_cast<int>(std::max_element(v.begin() + kSearchFirst, v.begin() + kSearchLast + 1) - v.begin());

    // Offset: forward from inside the QRS until the magnitude stays below
    // 5 uV. The search starts 20 ms after the fiducial, or at the maximum
    // when that lies later or the QRS has ended by then (a late fiducial).
    const auto quiet = [&v](int j) { return (v[j] + v[j + 2] + v[j + 3] + v[j + 4] + v[j + 5]) / 5 < 5; };
    // quiet reads up to five samples past its index; j is at most 584 here, so the furthest one
    // read is 589.
    int j = std::max(kOffsetSearchStart, peak);
    if (quiet(j) || j >= kSearchLast)
        j = peak;
    // Without a quiet stretch the search ends at kSearchLast.
    while (j < kSearchLast) {
        if (quiet(j))
            break;
        ++j;
    }
    // The mean may be quiet while this sample is still above 5 uV, so the walk goes on to the
    // first that isn't. If 262 is quiet at 7 uV and 263 has 4 uV, j ends at 263 and the offset is
    // 262; it never falls before the maximum.
    while (v[j] > 5 && j < kSearchLast)
        ++j;
    out[1] = std::max(j - 1, peak);

    // Onset: from outside the QRS, at the module's baseline point 20 ms
    // before the averaged leads' onset (without those marks, 55 ms before
    // the fiducial), to where the magnitude leaves the noise of the ST
    // segment; when the magnitude is above the noise there already (the QRS
    // began earlier), back to where it was last within it. The magnitude is
    // compared in the limit's own units, and within a millionth of a
    // microvolt of it counts as within it.
    const double limit = SaecgNoiseLimit_uV(magnitude, kWindow, out[1]) + 1e-6;
    std::vector<double> w(kWindow);
    for (int p = 0; p < kWindow; ++p)
        w[p] = magnitude[p] * (1000.0 / analysis::kCountsPerMv);
    // An onset of 0 counts as no mark, the same as a pair that is out of range or out of order.
    const bool averagedMarks = MarkFits(m_nQrsOn) && MarkFits(m_nQrsOff) && m_nQrsOn < m_nQrsOff && m_nQrsOn > 0;
    // An averaged onset at 160 starts the search at 140; without marks it starts at 200 - 55 =
    // 145.
    const int from = averagedMarks ? m_nQrsOn - kBaselineBeforeQrs_ms : kWindowBefore - kOnsetBeforeFiducial;
    // The maximum lies at index 3 or later, so the range from 1 to peak is valid.
    int i = std::clamp(from, 1, peak);
    if (w[i] > limit) {
        // The walk back stops at index 0 if the noise level is never reached.
        while (i > 0 && w[i] > limit)
            --i;
    } else {
        // The first rise that stays above the noise for kRiseRun samples.
        const auto rises = [&](int at) {
            return std::all_of(w.begin() + at, w.begin() + at + kRiseRun, [limit](double x) { return x > limit; });
        };
        // A run must end at or before the maximum. With the first lasting rise at 163 the onset is
        // 162, the last sample before it; without such a rise the onset stays at the starting
        // point.
        int rise = i + 1;
        while (rise + kRiseRun <= peak + 1 && !rises(rise))
            ++rise;
        if (rise + kRiseRun <= peak + 1)
            i = rise - 1;
    }
    out[0] = i;
}

// Measures a caller's magnitude between the shown filtered marks and changes no member. A null
// result pointer is skipped, and the RMS voltage is cut to whole microvolts: 24.9 gives 24.
void CVlpAnalysis::MeasureLatePotentials(const double* magnitude, int* lasStart, int* lasEnd, int* las40,
                                         int* rms) const
{
    if (magnitude == nullptr)
        return;
    const SaecgMeasures m = MeasureSaecg(magnitude, kWindow, m_nShowFQrsOn, m_nShowFQrsOff);
    if (lasStart != nullptr)
        *lasStart = m.lasStart;
    if (lasEnd != nullptr)
        *lasEnd = m.lasStart + m.las40_ms;
    if (las40 != nullptr)
        *las40 = m.las40_ms;
    if (rms != nullptr)
        *rms = static_cast<int>(m.rms40_uV);
}

// Does the same for the analysis' own magnitude and keeps the results. It must run after each
// change of the shown filtered marks, or the measures would belong to the old ones.
void CVlpAnalysis::UpdateMeasures()
{
    m_measures = MeasureSaecg(m_dFiltMag, kWindow, m_nShowFQrsOn, m_nShowFQrsOff);
    m_nLasStart = m_measures.lasStart;
    m_nLasEnd = m_measures.lasStart + m_measures.las40_ms;
    m_nLas40 = m_measures.las40_ms;
    m_nRms = static_cast<int>(m_measures.rms40_uV);
}

namespace {

// The RR statistics of `n` records, record i's interval from rrOf(i)
// (false: unreadable, left out).
void RrStats(int64_t n, const int* flags, int flagCount, const std::function<bool(int64_t, int&)>& rrOf, int* max,
             int* min, int* mean, int* count, int* rejected)
{
    // `selected` counts flagged beats that could be read, `timed` those of them with an interval;
    // only timed beats enter maximum, minimum and mean.
    int hi = 0, lo = 0, selected = 0, timed = 0;
    int64_t sum = 0;
    if (n > 0 && flags != nullptr) {
        // A negative flagCount means one flag for each record.
        const int64_t usable = flagCount < 0 ? n : std::min<int64_t>(n, flagCount);
        for (int64_t i = 0; i < usable; ++i) {
            int rr = 0;
            if (flags[i] == 0 || !rrOf(i, rr))
                continue;
            ++selected;
            // The first beat has no interval: it is selected, not timed.
            if (rr <= 0)
                continue;
            // The first interval sets both limits; starting the minimum from 0 would keep it
            // there.
            if (timed == 0) {
                hi = lo = rr;
            } else {
                hi = std::max(hi, rr);
                lo = std::min(lo, rr);
            }
            sum += rr;
            ++timed;
        }
    }
    if (max != nullptr)
        *max = hi;
    if (min != nullptr)
        *min = lo;
    // With no timed beat the sum is 0 and the divisor 1, so the mean is 0.
    if (mean != nullptr)
        *mean = static_cast<int>(sum / std::max(timed, 1));
    if (count != nullptr)
        *count = selected;
    // Everything not selected counts as rejected, beats beyond flagCount and unreadable ones
    // included: 100 records with 92 selected give 8.
    if (rejected != nullptr)
        *rejected = static_cast<int>(std::min<int64_t>(std::max<int64_t>(n, 0) - selected, INT32_MAX));
}

} // namespace

// Works from a beat-record file, reading only the 4-byte interval of each flagged record.
void CVlpAnalysis::GetBeatRrStats(const std::string& path, const int* flags, int* max, int* min, int* mean, int* count,
                                  int* rejected, int flagCount) const
{
    const int64_t n = RecordCount(path);
    analysis::CReadOnlyFile file;
    const bool open = n > 0 && flags != nullptr && file.Open(path);
    // If the file cannot be opened the flags are passed as null: nothing is selected and every
    // record counts as rejected.
    RrStats(
        open ? n : std::max<int64_t>(n, 0), open ? flags : nullptr, flagCount,
        [&](int64_t i, int& rr) {
            uint8_t field[4];
            if (file.ReadAt(i * static_cast<int64_t>(BeatRecord::kSize) + kRecordRROffset, field, 4) != 4)
                return false;
            rr = le::GetI32(field, 0);
            return true;
        },
        max, min, mean, count, rejected);
}

// The same statistics from beats already in memory, without file access.
void CVlpAnalysis::GetBeatRrStats(const std::vector<VlpBeat>& beats, const int* flags, int* max, int* min, int* mean,
                                  int* count, int* rejected, int flagCount)
{
    RrStats(
        static_cast<int64_t>(beats.size()), flags, flagCount,
        [&](int64_t i, int& rr) {
            rr = beats[static_cast<size_t>(i)].rr_ms;
            return true;
        },
        max, min, mean, count, rejected);
}

// Flags beyond the beat count are dropped and missing ones become 0, so m_beatFlags keeps one
// entry for each beat. The average depends on them, so the analysis runs again.
void CVlpAnalysis::SetBeatFlags(const std::vector<int>& flags)
{
    m_beatFlags.assign(static_cast<size_t>(m_nBeatCount), 0);
    std::copy_n(flags.begin(), std::min(flags.size(), m_beatFlags.size()), m_beatFlags.begin());
    RunAnalysis();
}

void CVlpAnalysis::SetFilter(int filter)
{
    // Any value other than the 25 Hz choice means 40 Hz; choosing the present band again costs no
    // analysis.
    const int choice = filter == kFilter25Hz ? kFilter25Hz : kFilter40Hz;
    if (choice == m_nFilter)
        return;
    m_nFilter = choice;
    // The automatic filtered limits belong to the old band: search again.
    if (m_nFQrsOn == m_nAutoFQrsOn && m_nFQrsOff == m_nAutoFQrsOff)
        m_nFQrsOn = m_nFQrsOff = 0;
    RunAnalysis();
}

// The gain doesn't enter the analysis, so nothing is computed again; unknown values are ignored.
void CVlpAnalysis::SetGain(int gain)
{
    if ((gain == kGain10uV || gain == kGain5uV) && gain != m_nGain) {
        m_nGain = gain;
        Changed();
    }
}

// The automatic copy isn't touched, so a moved pair differs from it and survives a re-analysis.
// The measures use only the filtered marks and need no update.
void CVlpAnalysis::SetAveragedMarks(int on, int off)
{
    ClampMarkerPair(on, off, kLeadMarkLimit);
    m_nQrsOn = m_nShowQrsOn = on;
    m_nQrsOff = m_nShowQrsOff = off;
    Changed();
}

// Late potentials are measured between these marks, so the measures are renewed at once.
void CVlpAnalysis::SetFilteredMarks(int on, int off)
{
    ClampMarkerPair(on, off, kMagnitudeMarkLimit);
    m_nFQrsOn = m_nShowFQrsOn = on;
    m_nFQrsOff = m_nShowFQrsOff = off;
    UpdateMeasures();
    Changed();
}

void CVlpAnalysis::SetWindowStart(int start)
{
    if (start != m_nWindowStart) {
        m_nWindowStart = start;
        Changed();
    }
}

int CVlpAnalysis::WindowStart() const
{
    // A negative start means that the window follows the shown end of the averaged QRS, moving
    // along with that mark.
    return m_nWindowStart < 0 ? m_nShowQrsOff : m_nWindowStart;
}

// Computes the spectra only when the revision or the window start differs from those of the kept
// result, or when there is none. The reference shows the new values after a later recomputation,
// so copy it to keep the old ones.
const std::vector<float>& CVlpAnalysis::Spectra()
{
    const int start = WindowStart();
    if (m_nSpectraRevision != m_nRevision || m_nSpectraStart != start || m_spectra.empty()) {
        // All three leads share one window start.
        const int starts[3] = {start, start, start};
        m_spectra = ComputeSaecgSpectra(&m_fFiltXyz[0][0], m_nShowQrsOn, starts);
        m_nSpectraRevision = m_nRevision;
        m_nSpectraStart = start;
    }
    return m_spectra;
}

// Copies everything the report page needs, so the page is unaffected by later changes. It isn't
// const because Spectra may have to compute first.
SaecgPageData CVlpAnalysis::PageData()
{
    SaecgPageData d;
    d.filter = m_nFilter;
    d.band = Band();
    d.gain = m_nGain;
    d.qrsLimits[0] = m_nShowQrsOn;
    d.qrsLimits[1] = m_nShowQrsOff;
    d.qrsLimits[2] = m_nShowFQrsOn;
    d.qrsLimits[3] = m_nShowFQrsOff;
    d.measures = m_measures;
    d.las40_ms = m_nLas40;
    d.rms40_uV = m_nRms;
    d.beatsTotal = m_nBeatCount;
    // Selected beats can outnumber averaged ones, as averaging also asks for the normal class and
    // a whole window inside the recording.
    d.beatsSelected =
        static_cast<int>(std::count_if(m_beatFlags.begin(), m_beatFlags.end(), [](int f) { return f != 0; }));
    d.beatsAveraged = m_nBeatsAveraged;
    d.rawX.assign(std::begin(m_fRawX), std::end(m_fRawX));
    d.rawY.assign(std::begin(m_fRawY), std::end(m_fRawY));
    d.rawZ.assign(std::begin(m_fRawZ), std::end(m_fRawZ));
    d.filtX.assign(std::begin(m_fFiltX), std::end(m_fFiltX));
    d.filtY.assign(std::begin(m_fFiltY), std::end(m_fFiltY));
    d.filtZ.assign(std::begin(m_fFiltZ), std::end(m_fFiltZ));
    d.magnitude.assign(std::begin(m_dFiltMag), std::end(m_dFiltMag));
    d.spectra = Spectra();
    d.windowStart = WindowStart();
    d.diagnosis = m_strDiagnosis;
    return d;
}

// Writes the long layout that LoadSelection reads back, 24 + 4 * 100 = 424 bytes for 100 beats.
// The shown marks become the working ones first, so file and members agree. The gain written is
// the caller's, and `into` redirects the file to another set of paths.
bool CVlpAnalysis::SaveVlpFile(int paneGain, const CasePaths* into, std::string* error)
{
    m_nQrsOn = m_nShowQrsOn;
    m_nQrsOff = m_nShowQrsOff;
    m_nFQrsOn = m_nShowFQrsOn;
    m_nFQrsOff = m_nShowFQrsOff;

    std::string data(kHeaderBytes + 4 * static_cast<size_t>(m_nBeatCount), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    const int32_t header[6] = {m_nFilter, paneGain, m_nQrsOn, m_nQrsOff, m_nFQrsOn, m_nFQrsOff};
    for (int k = 0; k < 6; ++k)
        le::PutI32(bytes, 4 * k, header[k]);
    // Beats without a flag keep the 0 the buffer was filled with.
    for (int i = 0; i < m_nBeatCount && i < static_cast<int>(m_beatFlags.size()); ++i)
        le::PutI32(bytes, kHeaderBytes + 4 * static_cast<size_t>(i), m_beatFlags[i]);
    return WriteFileAtomically((into ? *into : m_paths).vlp, data, error);
}

bool CVlpAnalysis::LoadDiagnosis()
{
    std::string text;
    if (ReadWholeFile(DiagnosisPath(), text) != FileReadResult::Ok)
        return false;
    // The file's text is remembered even when empty, so SaveDiagnosis can tell whether there is a
    // change to write. m_strDiagnosis is replaced only by a text that isn't empty.
    m_loadedDiagnosis = text;
    if (text.empty())
        return false;
    m_strDiagnosis = text;
    return true;
}

bool CVlpAnalysis::SaveDiagnosis(const CasePaths* into, std::string* error)
{
    // An unchanged text is a success without writing.
    if (m_strDiagnosis == m_loadedDiagnosis)
        return true;
    if (!WriteFileAtomically(DiagnosisPath(into), m_strDiagnosis, error))
        return false;
    m_loadedDiagnosis = m_strDiagnosis;
    return true;
}

// Saves the conclusion and, if `choice` is set, the selection file as one set. `error` receives
// the reason, which is empty if none was given.
bool CVlpAnalysis::SaveConclusionAndChoice(bool choice, CaseSaveOutcome* outcome, std::string* error)
{
    // SaveDiagnosis marks the text as saved after each write, so the earlier value is kept to be
    // put back before a further copy and after a failure.
    const std::string loaded = m_loadedDiagnosis;
    std::string why;
    const auto write = [&](const CasePaths& staged, std::string& fileWhy) {
        // Each copy a writer works on gets the text (it may be a second).
        m_loadedDiagnosis = loaded;
        return SaveDiagnosis(&staged, &fileWhy) && (!choice || SaveVlpFile(m_nGain, &staged, &fileWhy));
    };
    // With a case state the save goes through that state; otherwise the files are written as a set
    // to the plain paths, with only Saved or Failed as outcome.
    const CaseSaveOutcome placed =
        m_case != nullptr ? CCaseReadStateDoor::Save(*m_case, write, &why)
                          : (WriteCaseFileSet(m_paths, write, &why) ? CaseSaveOutcome::Saved : CaseSaveOutcome::Failed);
    if (outcome != nullptr)
        *outcome = placed;
    if (error != nullptr)
        *error = why;
    const bool saved = placed == CaseSaveOutcome::Saved;
    // The text is not in the case: the next save writes it again.
    if (!saved)
        m_loadedDiagnosis = loaded;
    return saved;
}

// `out` must have room for the whole window; a null pointer is ignored.
void CVlpAnalysis::GetFilteredMagnitude(double* out) const
{
    if (out != nullptr)
        std::copy(std::begin(m_dFiltMag), std::end(m_dFiltMag), out);
}

void CVlpAnalysis::GetFilteredLeads(void* out) const
{
    // The raw copy lays out floats as X, Y, Z for each window index, so the buffer must hold
    // sizeof m_fFiltXyz bytes.
    if (out != nullptr)
        std::memcpy(out, m_fFiltXyz, sizeof m_fFiltXyz);
}

// Gives the unfiltered average with its baseline removed, in counts; leads passed as null are left
// out.
void CVlpAnalysis::GetAveragedLeads(float* x, float* y, float* z) const
{
    if (x != nullptr)
        std::copy(std::begin(m_fRawX), std::end(m_fRawX), x);
    if (y != nullptr)
        std::copy(std::begin(m_fRawY), std::end(m_fRawY), y);
    if (z != nullptr)
        std::copy(std::begin(m_fRawZ), std::end(m_fRawZ), z);
}
