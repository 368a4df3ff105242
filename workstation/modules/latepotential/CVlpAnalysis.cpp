#include "workstation/modules/latepotential/CVlpAnalysis.h"

#include "workstation/modules/latepotential/CCalcVLP.h"
#include "workstation/modules/latepotential/CFilterDlg.h"
#include "workstation/modules/vector/VcgParam.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kHeaderBytes = 24;
constexpr int64_t kRecordPosOffset = 16;
constexpr int64_t kRecordRROffset = 448;
// A beat record and its beat-index entry lie this close; two beats never do.
constexpr int kSameBeat_ms = 50;
constexpr int kBaselineBeforeQrs_ms = 20;
constexpr int kCutoff_cHz[2] = {2500, 4000};

int64_t RecordCount(const std::string& path)
{
    const int64_t length = analysis::FileLength(path);
    return length > 0 ? length / static_cast<int64_t>(BeatRecord::kSize) : 0;
}

bool MarkFits(int mark)
{
    return mark >= 0 && mark <= CVlpAnalysis::kMaxMark;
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

CVlpAnalysis::CVlpAnalysis(int leadCount, const CasePaths& paths) : m_leadCount(leadCount), m_paths(paths)
{
    m_nBeatCount = static_cast<int>(std::min<int64_t>(RecordCount(m_paths.beats[kFrankLeads]), INT32_MAX));
}

CVlpAnalysis::~CVlpAnalysis() = default;

std::string CVlpAnalysis::DiagnosisPath() const
{
    return (std::filesystem::path(m_paths.vlp).parent_path() / "vlp.diag").string();
}

bool CVlpAnalysis::LoadSelection()
{
    m_beatFlags.assign(static_cast<size_t>(m_nBeatCount), 1);
    std::string data;
    const int64_t expected = kHeaderBytes + int64_t {4} * m_nBeatCount;
    if (ReadWholeFile(m_paths.vlp, data) == FileReadResult::Ok && static_cast<int64_t>(data.size()) == expected) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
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
        return true;
    }
    CCalcVLP selector(m_leadCount, m_paths);
    selector.SelectBeats(m_paths.beats[kFrankLeads], m_beatFlags.data(), m_nBeatCount);
    return false;
}

std::vector<int> CVlpAnalysis::FlagsOfIndexEntries() const
{
    std::vector<BeatIndexEntry> entries;
    if (!ReadBeatIndexFile(m_paths.beatIndex[kFrankLeads], entries))
        return {};
    std::vector<int> flags(entries.size(), 0);

    analysis::CReadOnlyFile file;
    if (!file.Open(m_paths.beats[kFrankLeads]))
        return flags;
    const int64_t records = std::min<int64_t>(file.Length() / static_cast<int64_t>(BeatRecord::kSize),
                                              static_cast<int64_t>(m_beatFlags.size()));
    std::vector<int32_t> selected; // positions of the selected records
    for (int64_t i = 0; i < records; ++i) {
        uint8_t field[4];
        if (m_beatFlags[i] == 0 ||
            file.ReadAt(i * static_cast<int64_t>(BeatRecord::kSize) + kRecordPosOffset, field, 4) != 4)
            continue;
        selected.push_back(le::GetI32(field, 0));
    }
    std::sort(selected.begin(), selected.end());
    for (size_t e = 0; e < entries.size(); ++e) {
        const int32_t pos = entries[e].m_nRPos;
        const auto it = std::lower_bound(selected.begin(), selected.end(), pos);
        int64_t nearest = INT64_MAX;
        if (it != selected.end())
            nearest = std::min<int64_t>(nearest, static_cast<int64_t>(*it) - pos);
        if (it != selected.begin())
            nearest = std::min<int64_t>(nearest, static_cast<int64_t>(pos) - *(it - 1));
        flags[e] = nearest <= kSameBeat_ms ? 1 : 0;
    }
    return flags;
}

void CVlpAnalysis::RunAnalysis(bool reanalysing)
{
    constexpr int kBefore = CWaveDiagnose::kFiducial;
    constexpr int kSamples = CWaveDiagnose::kBeatSamples;

    CWaveDiagnose diagnose(m_paths);
    diagnose.Init(1, 3);
    const int meanRR = diagnose.GetMeanRR();

    m_avgBeat.assign(static_cast<size_t>(kSamples) * 3, 0);
    GlobalMeasure scratch;
    const std::vector<int> entryFlags = FlagsOfIndexEntries();
    // A null selection would mean "the dominant beats"; none selected is none.
    static const int kNone = 0;
    diagnose.BuildAverageBeat(m_avgBeat.data(), entryFlags.empty() ? &kNone : entryFlags.data(),
                              static_cast<int>(entryFlags.size()), 0);
    for (WavePoints& w : m_wavePoints)
        w = WavePoints();
    diagnose.FindWavePointsEx(m_avgBeat.data(), meanRR, &scratch, m_wavePoints, 1);
    const int F = m_wavePoints[0].m_nRPos;
    m_nFiducial = F;

    for (int k = 0; k < kWorkWindow; ++k) {
        const int s = std::clamp(F - kBefore + k, 0, kSamples - 1);
        for (int c = 0; c < 3; ++c)
            m_fWindow[k][c] = m_avgBeat[static_cast<size_t>(s) * 3 + c];
    }
    // Work-window index of analysis-window index p.
    const auto workIndex = [F](int p) { return std::clamp(F + p - 200, 0, kWorkWindow - 1); };

    // The baseline is taken 20 ms before the QRS onset of lead X, read in
    // the work window's own indices.
    const int qrsOnWork = m_wavePoints[0].m_nQrsOn - (F - kBefore);
    const int b = std::clamp(qrsOnWork - kBaselineBeforeQrs_ms, 0, kWorkWindow - 1);
    for (WavePoints& w : m_wavePoints) {
        w.m_nQrsOn -= F - 200;
        w.m_nQrsOff -= F - 200;
        w.m_nRPos = F - 200;
    }

    std::vector<double> D(static_cast<size_t>(kWorkWindow) * 3);
    for (int k = 0; k < kWorkWindow; ++k)
        for (int c = 0; c < 3; ++c)
            D[static_cast<size_t>(k) * 3 + c] = static_cast<double>(m_fWindow[k][c]) - m_fWindow[b][c];
    for (int p = 0; p < kWindow; ++p) {
        const size_t idx = static_cast<size_t>(workIndex(p)) * 3;
        m_fRawX[p] = static_cast<float>(D[idx]);
        m_fRawY[p] = static_cast<float>(D[idx + 1]);
        m_fRawZ[p] = static_cast<float>(D[idx + 2]);
    }

    const std::vector<double> h = DesignHighPassFir(kTaps, kCutoff_cHz[m_nFilter == kFilter40Hz ? 1 : 0]);
    for (int k = 0; k < kWorkWindow; ++k) {
        for (int c = 0; c < 3; ++c) {
            double y = 0;
            if (k >= kTaps)
                for (int m = 0; m < kTaps; ++m)
                    y += h[m] * D[static_cast<size_t>(k - m) * 3 + c];
            m_fWindow[k][c] = static_cast<float>(y);
        }
    }
    for (int p = 0; p < kWindow; ++p) {
        const int idx = workIndex(p);
        m_fFiltX[p] = m_fWindow[idx][0];
        m_fFiltY[p] = m_fWindow[idx][1];
        m_fFiltZ[p] = m_fWindow[idx][2];
        double sum = 0;
        for (int c = 0; c < 3; ++c) {
            m_fFiltXyz[p][c] = m_fWindow[idx][c];
            sum += static_cast<double>(m_fWindow[idx][c]) * m_fWindow[idx][c];
        }
        m_dFiltMag[p] = std::sqrt(sum);
    }

    FindQrsLimits(reanalysing);
    m_nShowQrsOn = m_nQrsOn;
    m_nShowQrsOff = m_nQrsOff;
    m_nShowFQrsOn = m_nFQrsOn;
    m_nShowFQrsOff = m_nFQrsOff;
    MeasureLatePotentials(m_dFiltMag, &m_nLasStart, &m_nLasEnd, &m_nLas40, &m_nRms);
}

void CVlpAnalysis::FindQrsLimits(bool reanalysing)
{
    const auto deriveAveraged = [this] {
        int widest = 0;
        for (const WavePoints& w : m_wavePoints) {
            if (w.m_nQrsOff - w.m_nQrsOn > widest) {
                widest = w.m_nQrsOff - w.m_nQrsOn;
                // Marks index the window's arrays.
                m_nQrsOn = std::clamp(w.m_nQrsOn, 0, kMaxMark);
                m_nQrsOff = std::clamp(w.m_nQrsOff, 0, kMaxMark);
            }
        }
        m_nAutoQrsOn = m_nQrsOn;
        m_nAutoQrsOff = m_nQrsOff;
    };
    const auto deriveFiltered = [this] {
        int marks[2];
        DetectFilteredQrs(m_dFiltMag, marks);
        m_nFQrsOn = marks[0];
        m_nFQrsOff = marks[1];
        m_nAutoFQrsOff = m_nFQrsOff;
    };

    if (m_nQrsOn == 0 && m_nQrsOff == 0)
        deriveAveraged();
    if (m_nFQrsOn == 0 && m_nFQrsOff == 0)
        deriveFiltered();
    if (!reanalysing)
        return;
    if (m_nQrsOn != m_nAutoQrsOn || m_nQrsOff != m_nAutoQrsOff) {
        m_nQrsOn = m_nQrsOff = 0;
        deriveAveraged();
    }
    if (m_nFQrsOn != m_nAutoFQrsOn || m_nFQrsOff != m_nAutoFQrsOff) {
        m_nFQrsOn = m_nFQrsOff = 0;
        deriveFiltered();
    }
}

void CVlpAnalysis::DetectFilteredQrs(const double* magnitude, int out[2]) const
{
    if (magnitude == nullptr || out == nullptr)
        return;
    const std::vector<double> v = Microvolts(magnitude);

    int i = 194;
    double d = 0;
    do {
        if (v[i - 1] > v[i] && v[i] > v[i + 1])
            d = v[i - 1] - v[i + 1];
        else if (v[i - 1] <= v[i] && v[i] < v[i + 1])
            d = v[i + 1] - v[i - 1];
        else
            d = 0;
        --i;
    } while ((d > 5 || d == 0) && i > 20);
    while (v[i - 2] - v[i] > 2 && i > 3)
        --i;
    out[0] = i;

    int j = 220;
    while (j < 584) {
        if ((v[j] + v[j + 2] + v[j + 3] + v[j + 4] + v[j + 5]) / 5 < 5)
            break;
        ++j;
    }
    while (v[j] > 5 && j < 584)
        ++j;
    out[1] = j - 1;
}

void CVlpAnalysis::MeasureLatePotentials(const double* magnitude, int* lasStart, int* lasEnd, int* las40,
                                         int* rms) const
{
    if (magnitude == nullptr)
        return;
    const std::vector<double> v = Microvolts(magnitude);

    int peak = 0;
    for (int p = 1; p < kWindow; ++p)
        if (v[p] > v[peak])
            peak = p;
    int p = peak;
    while (p < 584 && !(v[p] < 40 && v[p + 2] < 40 && v[p + 3] < 40))
        ++p;

    const int off = m_nShowFQrsOff;
    // A signal that stays above 40 uV up to the offset has no low-amplitude
    // end: its duration is 0, not negative.
    const int duration = std::max(off - p, 0);

    // Only the samples of the window count toward the terminal 80 ms.
    const int first = std::max(off - 79, 0);
    const int last = std::min(off, kMaxMark);
    double sum = 0;
    int count = 0;
    for (int k = first; k <= last; ++k, ++count)
        sum += v[k] * v[k];
    const int root = count > 0 ? static_cast<int>(std::sqrt(sum / count)) : 0;

    if (lasStart != nullptr)
        *lasStart = p;
    if (lasEnd != nullptr)
        *lasEnd = off;
    if (las40 != nullptr)
        *las40 = duration;
    if (rms != nullptr)
        *rms = root;
}

void CVlpAnalysis::GetBeatRrStats(const std::string& path, const int* flags, int* max, int* min, int* mean, int* count,
                                  int* rejected, int flagCount) const
{
    const int64_t n = RecordCount(path);
    int hi = 0, lo = 0, selected = 0;
    int64_t sum = 0;
    analysis::CReadOnlyFile file;
    if (n > 0 && flags != nullptr && file.Open(path)) {
        const int64_t usable = flagCount < 0 ? n : std::min<int64_t>(n, flagCount);
        for (int64_t i = 0; i < usable; ++i) {
            uint8_t field[4];
            if (flags[i] == 0 ||
                file.ReadAt(i * static_cast<int64_t>(BeatRecord::kSize) + kRecordRROffset, field, 4) != 4)
                continue;
            const int rr = le::GetI32(field, 0);
            if (selected == 0) {
                hi = lo = rr;
            } else {
                hi = std::max(hi, rr);
                lo = std::min(lo, rr);
            }
            sum += rr;
            ++selected;
        }
    }
    if (max != nullptr)
        *max = hi;
    if (min != nullptr)
        *min = lo;
    if (mean != nullptr)
        *mean = static_cast<int>(sum / std::max(selected, 1));
    if (count != nullptr)
        *count = selected;
    if (rejected != nullptr)
        *rejected = static_cast<int>(std::min<int64_t>(n - selected, INT32_MAX));
}

bool CVlpAnalysis::SaveVlpFile(int paneGain)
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
    for (int i = 0; i < m_nBeatCount && i < static_cast<int>(m_beatFlags.size()); ++i)
        le::PutI32(bytes, kHeaderBytes + 4 * static_cast<size_t>(i), m_beatFlags[i]);
    return WriteFileAtomically(m_paths.vlp, data);
}

bool CVlpAnalysis::LoadDiagnosis()
{
    std::string text;
    if (ReadWholeFile(DiagnosisPath(), text) != FileReadResult::Ok || text.empty())
        return false;
    m_strDiagnosis = text;
    return true;
}

bool CVlpAnalysis::SaveDiagnosis() const
{
    return WriteFileAtomically(DiagnosisPath(), m_strDiagnosis);
}

void CVlpAnalysis::GetFilteredMagnitude(double* out) const
{
    if (out != nullptr)
        std::copy(std::begin(m_dFiltMag), std::end(m_dFiltMag), out);
}

void CVlpAnalysis::GetFilteredLeads(void* out) const
{
    if (out != nullptr)
        std::memcpy(out, m_fFiltXyz, sizeof m_fFiltXyz);
}

void CVlpAnalysis::GetAveragedLeads(float* x, float* y, float* z) const
{
    if (x != nullptr)
        std::copy(std::begin(m_fRawX), std::end(m_fRawX), x);
    if (y != nullptr)
        std::copy(std::begin(m_fRawY), std::end(m_fRawY), y);
    if (z != nullptr)
        std::copy(std::begin(m_fRawZ), std::end(m_fRawZ), z);
}
