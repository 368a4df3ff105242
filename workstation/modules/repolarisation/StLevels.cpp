/*
 * Reads ST levels and single-beat signal windows from a case's files, and keeps the small file
 * with the selected beat and conclusion. The two reading routines are templates over a reader, so
 * the same code serves files opened for each read and a set opened once; the public overloads only
 * choose the reader or look up the paths. Selections are read unchecked by ReadStleResult and held
 * to the existing beats by ReadCaseStleResult. Saves either replace the file directly or go
 * through a staged copy of the case.
 */
#include "workstation/modules/repolarisation/StLevels.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr size_t kStOffset = 464;
// Records are read in blocks of this many, so the read buffer stays the same size however many
// beats are asked for.
constexpr uint32_t kBlockRecords = 512;
constexpr int kMaxBoxSamples = 1000;
constexpr int kAfterTEnd_ms = 20;
constexpr int kBaselineTick_ms = 20;
constexpr int kStAfterJ_ms = 60;
constexpr int kRaised_uV = 100;

// The case's files read by path (each read opens its file) or from a set
// opened once (a window's). Length: -1 for a file that is not there.
struct PathReader {
    bool Has(const std::string& path) const { return analysis::FileLength(path) >= 0; }
    int64_t Length(const std::string& path) const { return analysis::FileLength(path); }
    int64_t ReadAt(const std::string& path, int64_t offset, void* buffer, size_t size) const
    {
        analysis::CReadOnlyFile file;
        return file.Open(path) ? file.ReadAt(offset, buffer, size) : -1;
    }
};

// Holds only a reference, so the file set must outlive the reader. It answers -1 for a missing
// file as PathReader does, which the templates depend on.
struct FileSetReader {
    const CCaseFileSet& files;
    bool Has(const std::string& path) const { return files.Has(path); }
    int64_t Length(const std::string& path) const
    {
        return files.Has(path) ? static_cast<int64_t>(files.Length(path)) : -1;
    }
    int64_t ReadAt(const std::string& path, int64_t offset, void* buffer, size_t size) const
    {
        // A negative offset must be refused before the cast to unsigned, where it would become a
        // very large position.
        if (!files.Has(path) || offset < 0)
            return -1;
        return static_cast<int64_t>(files.ReadAt(path, static_cast<uint64_t>(offset), buffer, size));
    }
};

// Whole records first ... first + count - 1 that the file holds.
template <typename Reader>
uint32_t ReadRecords(const Reader& reader, const std::string& path, void* buffer, uint32_t first, uint32_t count)
{
    const int64_t length = reader.Length(path);
    // A missing file has length -1 and counts as no records; a partial record at the end is
    // dropped by the division.
    const int64_t records = length > 0 ? length / static_cast<int64_t>(BeatRecord::kSize) : 0;
    if (first >= records || buffer == nullptr)
        return 0;
    // The request is cut to the records that remain: 10 asked for from record 95 of 100 gives 5.
    const int64_t wanted = std::min<int64_t>(count, records - first);
    const int64_t got = reader.ReadAt(path, static_cast<int64_t>(first) * static_cast<int64_t>(BeatRecord::kSize),
                                      buffer, static_cast<size_t>(wanted) * BeatRecord::kSize);
    return got > 0 ? static_cast<uint32_t>(got / static_cast<int64_t>(BeatRecord::kSize)) : 0;
}

template <typename Reader>
StLevelPage ReadStLevelsOf(const Reader& reader, const std::string& beatPath, int leads, int firstBeat, int count)
{
    StLevelPage page;
    page.firstBeat = firstBeat;
    if (leads < 1 || leads > analysis::kMaxChannels || firstBeat < 0 || count <= 0)
        return page;
    std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * BeatRecord::kSize);
    // A request for 1200 beats is read as 512, 512 and 176 records.
    for (int done = 0; done < count;) {
        const uint32_t want = static_cast<uint32_t>(std::min<int>(kBlockRecords, count - done));
        const uint32_t got = ReadRecords(reader, beatPath, block.data(), static_cast<uint32_t>(firstBeat + done), want);
        for (uint32_t r = 0; r < got; ++r)
            for (int k = 0; k < leads; ++k)
                page.levels.push_back(
                    le::GetI16(block.data() + static_cast<size_t>(r) * BeatRecord::kSize, kStOffset + 2 * k));
        done += static_cast<int>(got);
        page.beats = done;
        // A short block means the end of the file or a failed read. Stopping here also prevents an
        // endless loop when nothing is returned.
        if (got < want)
            break;
    }
    return page;
}

template <typename Reader>
StBeatBox LoadStBeatBoxOf(const Reader& reader, const CasePaths& paths, int leads, int beat, int lead)
{
    StBeatBox box;
    box.beat = beat;
    box.lead = lead;
    if (leads < 1 || leads > analysis::kMaxChannels || lead < 0 || lead >= leads || beat < 0)
        return box;
    uint8_t bytes[BeatRecord::kSize];
    if (ReadRecords(reader, paths.beats[kWilsonLeads], bytes, static_cast<uint32_t>(beat), 1) != 1)
        return box;
    const BeatRecord record = BeatRecord::Decode(bytes);
    const BeatLeadItem& item = record.m_items[lead];
    // The level is the one stored in the record, not computed again from the samples read below.
    box.level_uV = record.m_sST60[lead];
    box.position = item.m_nRPos;
    // The beat's own window in this lead: P onset to 20 ms after T end.
    const int64_t from = static_cast<int64_t>(item.m_nRPos) + item.m_sPOn;
    // With R at sample 5000, P onset at -180 and T end at +380, the window runs from 4820 up to
    // but not including 5400, which is 580 samples.
    const int64_t to = static_cast<int64_t>(item.m_nRPos) + item.m_sTOff + kAfterTEnd_ms;
    // A beat close to the start of the file can have its P onset before sample 0; the window then
    // begins at 0 and is shorter.
    const int64_t start = std::max<int64_t>(from, 0);
    const int count = static_cast<int>(std::clamp<int64_t>(to - start, 0, kMaxBoxSamples));
    // Samples of all leads are stored side by side, two bytes each, so one time step takes 2 x
    // leads bytes.
    const int64_t startByte = start * 2 * leads;
    if (count <= 0 || startByte > UINT32_MAX)
        return box;
    std::vector<int16_t> frames(static_cast<size_t>(count) * static_cast<size_t>(leads), 0);
    const uint32_t want = static_cast<uint32_t>(frames.size() * 2);
    const int64_t gotBytes = reader.ReadAt(paths.filtered[kWilsonLeads], startByte, frames.data(), want);
    const uint32_t got = gotBytes > 0 ? static_cast<uint32_t>(gotBytes) : 0u;
    // Only complete time steps count, so a read that ends inside one does not yield a sample for
    // some leads only.
    const int read = static_cast<int>(got / (2u * static_cast<uint32_t>(leads)));
    if (read <= 0)
        return box;
    box.samples.resize(static_cast<size_t>(read));
    // Picks one lead out of the interleaved steps: with 12 leads, lead 3 of step 2 is value 27.
    for (int i = 0; i < read; ++i)
        box.samples[static_cast<size_t>(i)] =
            le::GetI16(reinterpret_cast<const uint8_t*>(frames.data()), 2 * (static_cast<size_t>(i) * leads + lead));
    // Starts as no marks, which is what remains without a pace file or past the end of a short
    // one.
    box.pace.assign(static_cast<size_t>(read), 0);
    if (reader.Has(paths.pace[kWilsonLeads])) {
        // The sample index fits the pace file directly when the filtered and raw files are equally
        // long; otherwise kStoredCopyStart_samples is added to it.
        const int64_t skip = reader.Length(paths.filtered[kWilsonLeads]) == reader.Length(paths.raw[kWilsonLeads])
                                 ? 0
                                 : analysis::kStoredCopyStart_samples;
        // A failed read clears the marks but does not fail the box, which can be drawn without
        // them.
        if (reader.ReadAt(paths.pace[kWilsonLeads], start + skip, box.pace.data(), box.pace.size()) < 0)
            std::fill(box.pace.begin(), box.pace.end(), uint8_t {0});
    }
    // Turns a sample position of the file into an index from the window's start. With start 4820,
    // R at 5000, QRS onset -40 and QRS end +50, the onset is 140, the tick 120, the J point 230
    // and the ST point 290. The indices are not held to the samples read, so they can be negative
    // or lie past the end.
    const auto index = [&](int64_t sample) { return static_cast<int>(sample - start); };
    const int64_t r = item.m_nRPos;
    const int onset = index(r + item.m_sQrsOn);
    box.baselineTick = onset - kBaselineTick_ms;
    box.jPoint = index(r + item.m_sQrsOff);
    box.stPoint = box.jPoint + kStAfterJ_ms;
    int sum = 0;
    int n = 0;
    // An onset at 140 averages samples 134 to 136. Samples outside the window are left out, so an
    // onset at 5 uses only 0 and 1; with none left the mid-scale value stands in.
    for (int i = onset - 6; i <= onset - 4; ++i) {
        if (i >= 0 && i < read) {
            sum += box.samples[static_cast<size_t>(i)];
            ++n;
        }
    }
    box.baseline = n > 0 ? sum / n : 2048;
    box.ok = true;
    return box;
}

} // namespace

bool ReadStleResult(const std::string& path, StleResult& result)
{
    // Clearing first ensures that a failed read gives beat 0 and no text, never the caller's
    // earlier values.
    result = StleResult {};
    analysis::CReadOnlyFile file;
    if (!file.Open(path) || file.Length() < 4)
        return false;
    // A file of 10000 bytes is read as 4004: the index and the longest text allowed.
    const size_t size = 4 + static_cast<size_t>(std::min<int64_t>(file.Length() - 4, kStleTextLimit));
    std::string bytes(size, '\0');
    if (file.ReadAt(0, bytes.data(), size) != static_cast<int64_t>(size))
        return false;
    result.selectedBeat = le::GetI32(reinterpret_cast<const uint8_t*>(bytes.data()), 0);
    const std::string_view text(bytes.data() + 4, size - 4);
    // Without a NUL, find returns npos and substr takes the whole text.
    result.text = TruncateUtf8(text.substr(0, text.find('\0')), kStleTextLimit);
    return true;
}

int ReadCaseStleResult(const CasePaths& paths, StleResult& result)
{
    const int beats = CountBeatRecords(paths.beats[kWilsonLeads]);
    // The return value can be ignored, since a failed read leaves the default selection and empty
    // text.
    ReadStleResult(paths.stle, result);
    // The inner max keeps the upper bound at 0 when there are no beats; std::clamp is undefined
    // for an upper bound below the lower one.
    result.selectedBeat = std::clamp(result.selectedBeat, 0, std::max(beats - 1, 0));
    return beats;
}

bool WriteStleResult(const std::string& path, const StleResult& result, std::string* error)
{
    if (path.empty()) {
        if (error != nullptr)
            *error = "stle.kdx has no path";
        return false;
    }
    std::string bytes(4, '\0');
    le::PutI32(reinterpret_cast<uint8_t*>(bytes.data()), 0, result.selectedBeat);
    bytes += result.text;
    return WriteFileAtomically(path, bytes, error);
}

bool SaveStleResult(const CasePaths& paths, const StleResult& result, std::string* error)
{
    // The lambda writes to the staged path it is given, not to paths.stle, so the case's own file
    // changes only when the stage is put in place.
    return WriteCaseFileSet(
        paths, [&](const CasePaths& staged, std::string& why) { return WriteStleResult(staged.stle, result, &why); },
        error);
}

bool ResetStleSelection(const std::string& path)
{
    StleResult result;
    // Reading first carries the conclusion over. If there is no file, one is written with beat 0
    // and no text.
    ReadStleResult(path, result);
    result.selectedBeat = 0;
    return WriteStleResult(path, result);
}

int CountBeatRecords(const std::string& beatPath)
{
    const int64_t length = analysis::FileLength(beatPath);
    return length > 0 ? static_cast<int>(std::min<int64_t>(length / BeatRecord::kSize, INT32_MAX)) : 0;
}

StTrendPaging PageStTrend(int beats, int trendWidth)
{
    StTrendPaging paging;
    // A width of 801 gives 800 beats a page, and 1601 beats then need 3 pages. The minimum of 1
    // keeps the rounding-up division below from dividing by zero.
    paging.beatsPerPage = std::max(trendWidth - 1, 1);
    paging.pages = beats > 0 ? (beats + paging.beatsPerPage - 1) / paging.beatsPerPage : 0;
    return paging;
}

// The limits differ at their edges: +100 is already raised, while -100 is still level and -101 is
// depressed.
StBarKind ClassifyStLevel(int level_uV)
{
    if (level_uV >= kRaised_uV)
        return StBarKind::Raised;
    if (level_uV < -kRaised_uV)
        return StBarKind::Depressed;
    return StBarKind::Level;
}

StLevelPage ReadStLevels(const std::string& beatPath, int leads, int firstBeat, int count)
{
    return ReadStLevelsOf(PathReader {}, beatPath, leads, firstBeat, count);
}

StLevelPage ReadStLevels(const CCaseFileSet& files, const std::string& beatPath, int leads, int firstBeat, int count)
{
    return ReadStLevelsOf(FileSetReader {files}, beatPath, leads, firstBeat, count);
}

StBeatBox LoadStBeatBox(const CasePaths& paths, int leads, int beat, int lead)
{
    return LoadStBeatBoxOf(PathReader {}, paths, leads, beat, lead);
}

StBeatBox LoadStBeatBox(const CCaseFileSet& files, const CasePaths& paths, int leads, int beat, int lead)
{
    return LoadStBeatBoxOf(FileSetReader {files}, paths, leads, beat, lead);
}

bool ReadStleResult(const CCaseReadState& state, StleResult& result)
{
    return ReadStleResult(CCaseReadStateDoor::Paths(state).stle, result);
}

CaseSaveOutcome SaveStleResult(CCaseReadState& state, const StleResult& result, std::string* error)
{
    // Unlike the save by paths, this one goes through the read state, which the call may change
    // and whose outcome is passed on to the caller.
    return CCaseReadStateDoor::Save(
        state, [&](const CasePaths& staged, std::string& why) { return WriteStleResult(staged.stle, result, &why); },
        error);
}

int CountBeatRecords(const CCaseReadState& state)
{
    const std::string& beats = CCaseReadStateDoor::Paths(state).beats[kWilsonLeads];
    // Tells a missing beat file (-1) from one that is there but holds no whole record (0).
    return analysis::FileLength(beats) < 0 ? -1 : CountBeatRecords(beats);
}

StLevelPage ReadStLevels(const CCaseReadState& state, int leads, int firstBeat, int count)
{
    // Goes by path, so the beat file is opened again for each block read.
    return ReadStLevels(CCaseReadStateDoor::Paths(state).beats[kWilsonLeads], leads, firstBeat, count);
}

StBeatBox LoadStBeatBox(const CCaseReadState& state, int leads, int beat, int lead)
{
    return LoadStBeatBox(CCaseReadStateDoor::Paths(state), leads, beat, lead);
}

std::string ReadCaseSummary(const CCaseReadState& state, int leads, CaseSummary& summary)
{
    return ReadOrWorkOutSummary(CCaseReadStateDoor::Paths(state), leads, kWilsonLeads, summary);
}
