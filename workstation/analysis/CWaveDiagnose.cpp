// CWaveDiagnose: set-up, the averaged beat and the beat-record file.
//
// Rules for the beat-record file (qrs.kdx / vrs.kdx):
// 1. It is rebuilt as a whole: written to a temporary file beside it and
//    renamed over it once every record is written, after both inputs are
//    known to open; a failed run keeps the previous file.
// 2. It holds one 504-byte record per beat of the beat index that has 400
//    samples before and 600 after it in the analysis copy.
#include "workstation/analysis/CWaveDiagnose.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/CBeatTemplateStore.h"
#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// kBefore and kAfter add up to kBeatSamples, so a beat at position p covers samples p - 400 to p +
// 599. The range tests below rely on this: p = 400 is the first position that fits, and a copy of
// 5000 samples takes beats up to p = 4400.
constexpr int kBefore = CWaveDiagnose::kFiducial;                              // 400
constexpr int kAfter = CWaveDiagnose::kBeatSamples - CWaveDiagnose::kFiducial; // 600
constexpr int kTemplateBefore = 200;
constexpr int kTemplateFull = 20; // a template with this many beats wins
constexpr int kMaxMatched = 100;  // beats matched before the best is taken
constexpr size_t kRecordsPerWrite = 64;

// Reads `samples` multichannel samples from sample index `first`.
// Results: true when all of them arrived.
bool ReadSamples(const analysis::CReadOnlyFile& file, int channels, int64_t first, int samples,
                 std::vector<uint8_t>& bytes, int16_t* out)
{
    // Samples are 16 bits wide, hence the factor 2. The caller's buffer is resized here, so one
    // vector can serve a whole loop of reads.
    const size_t size = static_cast<size_t>(samples) * channels * 2;
    bytes.resize(size);
    // A short read is a failure, and out is then left as it was.
    if (file.ReadAt(first * channels * 2, bytes.data(), size) != static_cast<int64_t>(size))
        return false;
    le::DecodeSamples(bytes.data(), out, static_cast<size_t>(samples) * channels);
    return true;
}

// Rows first .. first + count - 1 of a beat window.
struct WindowRows {
    int first = CWaveDiagnose::kFiducial;
    int count = 1;
};

// The window rows FillBeatRecord reads for the ST levels of these points:
// the base before QRS onset and the level 60 ms after QRS offset of every
// lead whose two rows lie in the window. One row when none does.
WindowRows StLevelRows(const WavePoints* W, int channels)
{
    // Starting values lie outside the window on the wrong sides, so high stays below low exactly
    // when no lead contributes.
    int low = CWaveDiagnose::kBeatSamples;
    int high = -1;
    for (int k = 0; k < channels; ++k) {
        const int baseAt = W[k].m_nQrsOn - 5;
        const int stAt = W[k].m_nQrsOff + 60;
        // Must accept the same leads as the test in FillBeatRecord. If that one accepted more, it
        // would read rows that BuildBeatFile never loaded.
        if (baseAt < 0 || baseAt >= CWaveDiagnose::kBeatSamples || stAt < 0 || stAt >= CWaveDiagnose::kBeatSamples)
            continue;
        // Onset 350 and offset 440 give rows 345 and 500; a second lead with 340 and 450 widens
        // the range to 335 ... 510, so the result is first 335, count 176.
        low = std::min({low, baseAt, stAt});
        high = std::max({high, baseAt, stAt});
    }
    if (high < low)
        return {};
    return {low, high - low + 1};
}

} // namespace

// With no reporter given the shared null reporter is used, so the methods call m_reporter without
// a test. Only the pointer is kept: a given reporter must outlive this object.
CWaveDiagnose::CWaveDiagnose(const CasePaths& paths, CAnalysisReporter* reporter)
    : m_paths(paths), m_reporter(reporter ? reporter : &NullAnalysisReporter())
{}

CWaveDiagnose::~CWaveDiagnose() = default;

void CWaveDiagnose::Init(int leadSystem, int channels)
{
    m_nLeadSystem = leadSystem;
    // The lower limit of 1 matters because the channel count is a divisor when file lengths and
    // lead means are computed.
    m_nChannels = std::clamp(channels, 1, analysis::kMaxChannels);
    m_nMidScale = leadSystem == 1 ? analysis::kFrankMidScale : analysis::kWilsonMidScale;
}

const std::string& CWaveDiagnose::CopyPath() const
{
    return m_paths.filtered[LeadSystemIndex(m_nLeadSystem)];
}

const std::string& CWaveDiagnose::IndexPath() const
{
    return m_paths.beatIndex[LeadSystemIndex(m_nLeadSystem)];
}

// A selection is averaged directly in the index loop. Without one, the loop only sorts beats into
// templates by shape, and the members of the winning template are read again and averaged
// afterwards. Both ways share accumulate and the final division.
void CWaveDiagnose::BuildAverageBeat(int16_t* out, const int* selection, int selectionCount, int includeAll)
{
    if (out == nullptr)
        return;
    const int ch = m_nChannels;
    analysis::CReadOnlyFile copy;
    std::vector<BeatIndexEntry> beats;
    if (!copy.Open(CopyPath()) || !ReadBeatIndexFile(IndexPath(), beats))
        return;
    const int64_t samplesPerChannel = copy.Length() / ch / 2;

    std::vector<int64_t> acc(static_cast<size_t>(kBeatSamples) * ch, 0);
    std::vector<int16_t> window(static_cast<size_t>(kBeatSamples) * ch);
    std::vector<uint8_t> bytes;
    int averaged = 0;
    // A beat that cannot be read adds nothing to acc and is not counted, so the divisor matches
    // the beats really summed.
    const auto accumulate = [&](int p) {
        if (!ReadSamples(copy, ch, p - kBefore, kBeatSamples, bytes, window.data()))
            return;
        for (size_t i = 0; i < acc.size(); ++i)
            acc[i] += window[i] - m_nMidScale;
        ++averaged;
    };

    CBeatTemplateStore store;
    int matched = 0;
    int chosen = -1;
    std::vector<int16_t> part(static_cast<size_t>(CBeatTemplateStore::kSignalLength) * ch);
    int32_t signal[CBeatTemplateStore::kSignalLength];

    // Runs from the last index entry backward, so when the search ends early the average comes
    // from the late beats of the recording.
    for (int idx = static_cast<int>(beats.size()) - 1; idx >= 0; --idx) {
        const BeatIndexEntry& e = beats[idx];
        const int p = e.m_nRPos;
        if (p < kBefore || static_cast<int64_t>(p) + kAfter > samplesPerChannel)
            continue;
        // The index is compared with selectionCount first, so no flag beyond the caller's array is
        // read.
        if (selection != nullptr && (idx >= selectionCount || selection[idx] == 0))
            continue;
        // Applies to selected beats too: with includeAll 0 a selected beat of another class is
        // left out.
        if (!includeAll && e.m_nClass != kBeatNormal)
            continue;
        if (selection != nullptr) {
            accumulate(p);
            continue;
        }
        if (!ReadSamples(copy, ch, p - kTemplateBefore, CBeatTemplateStore::kSignalLength, bytes, part.data()))
            continue;
        // Matching works on one curve, the mean of all channels with the mid-scale still in it:
        // 2050, 2060 and 2041 give 6151 / 3 = 2050.
        for (int i = 0; i < CBeatTemplateStore::kSignalLength; ++i) {
            int32_t sum = 0;
            for (int c = 0; c < ch; ++c)
                sum += part[static_cast<size_t>(i) * ch + c];
            signal[i] = sum / ch;
        }
        // The position is stored along with the shape, because the averaging below takes the
        // template's members as beat positions.
        store.MatchBeatTemplate(p, signal);
        ++matched;
        for (int t = 0; t < store.Used(); ++t) {
            if (store.Template(t).count >= kTemplateFull) {
                chosen = t;
                break;
            }
        }
        // The count is tested after the match, so without a full template the scan ends at the
        // 101st matched beat.
        if (chosen >= 0 || matched > kMaxMatched)
            break;
    }

    if (selection == nullptr) {
        // No template filled up, so the one with the most beats is taken; on a tie the lower index
        // stays.
        if (chosen < 0 && store.Used() > 0) {
            chosen = 0;
            for (int t = 1; t < store.Used(); ++t)
                if (store.Template(t).count > store.Template(chosen).count)
                    chosen = t;
        }
        if (chosen >= 0) {
            const BeatTemplate& t = store.Template(chosen);
            for (int i = 0; i < std::min(t.count, 20); ++i)
                accumulate(t.members[i]);
        }
    }

    // With no beat averaged the divisor becomes 1 and the sums are 0, which yields the flat
    // mid-scale line.
    const int divisor = std::max(averaged, 1);
    for (size_t i = 0; i < acc.size(); ++i) {
        // Division truncates toward zero around the mid-scale, since that was removed before
        // summing: a sum of -7 over 2 beats gives -3, and 2045 at mid-scale 2048.
        const int64_t v = acc[i] / divisor + m_nMidScale;
        out[i] = static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
    }
}

// Reads only the two ST rows of each lead from v, so the caller may leave the other rows unfilled.
// Entries of channels beyond m_nChannels are not written and keep their former content.
void CWaveDiagnose::FillBeatRecord(const int16_t* v, BeatRecord& record, const BeatIndexEntry& entry,
                                   const WavePoints* W) const
{
    const int ch = m_nChannels;
    const auto inWindow = [](int i) { return i >= 0 && i < kBeatSamples; };
    for (int k = 0; k < ch; ++k) {
        // Points moved by the user may leave the window: such an ST level
        // is not measured.
        const int baseAt = W[k].m_nQrsOn - 5;
        const int stAt = W[k].m_nQrsOff + 60;
        if (inWindow(baseAt) && inWindow(stAt)) {
            const int base = v[static_cast<size_t>(baseAt) * ch + k];
            // Both levels contain the mid-scale, so it cancels in the difference and need not be
            // subtracted.
            record.m_sST60[k] = static_cast<int16_t>(CountDiffToUv(v[static_cast<size_t>(stAt) * ch + k] - base));
        } else {
            record.m_sST60[k] = 0;
        }
        BeatLeadItem& item = record.m_items[k];
        item.m_sPOn = static_cast<int16_t>(W[k].m_nPOn);
        item.m_sPOff = static_cast<int16_t>(W[k].m_nPOff);
        item.m_sPMid = static_cast<int16_t>(W[k].m_nPMid);
        item.m_sQrsOn = static_cast<int16_t>(W[k].m_nQrsOn);
        item.m_sQrsOff = static_cast<int16_t>(W[k].m_nQrsOff);
        item.m_sTOn = static_cast<int16_t>(W[k].m_nTOn);
        item.m_sTMid = static_cast<int16_t>(W[k].m_nTMid);
        item.m_sTOff = static_cast<int16_t>(W[k].m_nTOff);
        item.m_nRPos = W[k].m_nRPos;
    }
    record.m_cNoise = entry.m_nNoise;
    record.m_nRR = entry.m_nRR;
    record.m_dRRPercent = static_cast<double>(entry.m_nRRPercent);
    record.m_nClass = entry.m_nClass;
    record.m_nQrsWidth = entry.m_nQrsWidth;
    // Has to come last, once all points are stored as window positions.
    MakeBeatRelative(record, entry);
}

// Converts in place and must run once per record; a second call would subtract the R position
// again.
void CWaveDiagnose::MakeBeatRelative(BeatRecord& record, const BeatIndexEntry& entry) const
{
    // Position of window row 0 in the copy. For a beat at 5000 it is 4600: a lead with R at 402
    // and QRS onset at 360 ends up with onset -42 and R 5002.
    const int offset = entry.m_nRPos - kBefore;
    for (int k = 0; k < m_nChannels; ++k) {
        BeatLeadItem& item = record.m_items[k];
        const int r = item.m_nRPos;
        for (int16_t* p : {&item.m_sPOn, &item.m_sPOff, &item.m_sPMid, &item.m_sQrsOn, &item.m_sQrsOff, &item.m_sTOn,
                           &item.m_sTMid, &item.m_sTOff}) {
            *p = static_cast<int16_t>(*p - r);
        }
        item.m_nRPos = static_cast<int16_t>(r) + offset;
    }
}

// The same leadPoints serve every beat; the records differ in the ST levels read at those points
// and in the values of the index entry.
int CWaveDiagnose::BuildBeatFile(const WavePoints* leadPoints, FileWriteFailure* failure)
{
    if (leadPoints == nullptr)
        return 0;
    const int ch = m_nChannels;
    const std::string& target = m_paths.beats[LeadSystemIndex(m_nLeadSystem)];
    analysis::CReadOnlyFile copy;
    analysis::CReadOnlyFile index;
    CAtomicFileWriter out(target);
    const auto failed = [&](const std::string& path, int err) {
        if (failure)
            *failure = FileWriteFailure(path, err);
        return 0;
    };
    if (!copy.Open(CopyPath()) || !index.Open(IndexPath())) {
        m_reporter->ShowMessage("IDS_TXT_1026");
        return failed(copy.IsOpen() ? IndexPath() : CopyPath(), errno);
    }
    if (!out.Open(0644)) {
        m_reporter->ShowMessage("IDS_TXT_1026");
        return failed(target, errno);
    }
    const int64_t samplesPerChannel = copy.Length() / ch / 2;
    const int64_t indexLength = index.Length();

    // The index is read at once and the records go out in runs; a trailing
    // partial entry is not a beat.
    std::vector<uint8_t> entries(static_cast<size_t>(indexLength / BeatIndexEntry::kSize) * BeatIndexEntry::kSize);
    const int64_t entryBytes = entries.empty() ? 0 : index.ReadAt(0, entries.data(), entries.size());
    BeatRecord record;
    // Kept at full window size although only some rows are loaded, so FillBeatRecord can index it
    // by window row.
    std::vector<int16_t> window(static_cast<size_t>(kBeatSamples) * ch);
    std::vector<uint8_t> bytes;
    // A record reads only the rows of its ST levels (the same for every
    // beat); the whole window must still lie in the copy.
    const WindowRows rows = StLevelRows(leadPoints, ch);
    std::string pending;
    pending.reserve(kRecordsPerWrite * BeatRecord::kSize);
    uint8_t recordBytes[BeatRecord::kSize];
    bool ok = true;
    for (int64_t offset = 0; ok && offset + static_cast<int64_t>(BeatIndexEntry::kSize) <= entryBytes;) {
        const BeatIndexEntry e = BeatIndexEntry::Decode(&entries[static_cast<size_t>(offset)]);
        // Advanced before the tests, because the continue statements below would otherwise repeat
        // the same entry forever.
        offset += static_cast<int64_t>(BeatIndexEntry::kSize);
        // This pass fills the first half of the progress range: after 100 of 200 entries it
        // reports 25. Skipped beats count as well.
        m_reporter->SetProgressPos(static_cast<int>(50 * offset / std::max<int64_t>(indexLength, 1)));
        if (e.m_nRPos < kBefore || static_cast<int64_t>(e.m_nRPos) + kAfter > samplesPerChannel)
            continue;
        // The rows are stored at their own place in the window. With rows.first 335 and a beat at
        // 5000, reading starts at sample 4935 and lands in row 335.
        if (!ReadSamples(copy, ch, e.m_nRPos - kBefore + rows.first, rows.count, bytes,
                         window.data() + static_cast<size_t>(rows.first) * ch))
            continue;
        FillBeatRecord(window.data(), record, e, leadPoints);
        record.Encode(recordBytes);
        pending.append(reinterpret_cast<const char*>(recordBytes), sizeof recordBytes);
        if (pending.size() >= kRecordsPerWrite * BeatRecord::kSize) {
            ok = out.Write(pending);
            pending.clear();
        }
    }
    // Writes the last incomplete run: 130 records go out as 64, 64 and 2.
    if (ok && !pending.empty())
        ok = out.Write(pending);
    // Commit is reached only when every write succeeded. An index without usable beats still
    // commits, giving a file without records.
    if (!ok || !out.Commit(true)) {
        // Saved before Log, which may change errno.
        const int err = errno;
        m_reporter->Log("Cannot write the beat-record file " + target);
        return failed(target, err);
    }
    return 1;
}

int CWaveDiagnose::GetMeanRR() const
{
    std::vector<BeatIndexEntry> beats;
    if (!ReadBeatIndexFile(IndexPath(), beats) || beats.size() < 2)
        return 0;
    int run = 0;
    int64_t sum = 0;
    int count = 0;
    for (const BeatIndexEntry& e : beats) {
        if (e.m_nClass == kBeatNormal || e.m_nClass == kBeatWide || e.m_nClass == kBeatPremature) {
            // The first beat after a start or an unaccepted class only opens the run. With RR 800,
            // 810, 600, 900, 820 and the third beat unaccepted, 810 and 820 are summed and the
            // mean is 815.
            if (run != 0) {
                sum += e.m_nRR;
                ++count;
            }
            ++run;
        } else {
            run = 0;
        }
    }
    // When no beat qualified, the sum 0 is divided by 1 and the result is 0.
    return static_cast<int>(sum / std::max(count, 1));
}
