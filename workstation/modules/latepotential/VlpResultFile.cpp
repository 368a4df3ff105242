/*
 * Reads and writes the beat selection stored with a case, telling the two layouts apart by file
 * size or by plausible marks, since no field names the layout. A page matches the size against
 * known beat counts and falls back to a default RR band. The refresh has new beats, so old counts
 * no longer help and it tests the marks instead. Band and gain pass through the same two
 * normalising helpers on both paths, so unknown values become valid choices.
 */
#include "workstation/modules/latepotential/VlpResultFile.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/modules/latepotential/CCalcVLP.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr int64_t kLongHeader = 24;
constexpr int64_t kShortHeader = 8;
constexpr int kMaxMark = 599;

int64_t RecordCount(const std::string& path)
{
    // A missing or empty file counts as no records, and a partial record at the end is ignored.
    const int64_t length = analysis::FileLength(path);
    return length > 0 ? length / static_cast<int64_t>(BeatRecord::kSize) : 0;
}

const uint8_t* Bytes(const std::string& data)
{
    return reinterpret_cast<const uint8_t*>(data.data());
}

int FilterOfFlag(int32_t flag)
{
    return flag == 0 ? 0 : 1;
}

int GainOfField(int32_t gain)
{
    return gain == 200 ? 200 : 100;
}

bool PairFits(int on, int off)
{
    // Flags of 0 and 1 could pose as the pair (0, 1); requiring an offset above 1 excludes it.
    return (on == 0 && off == 0) || (0 <= on && on < off && off <= kMaxMark && off > 1);
}

} // namespace

std::string VlpShortLayoutBytes(int32_t bandFlag, int32_t gain, const std::vector<int32_t>& flags)
{
    std::string bytes(kShortHeader + 4 * flags.size(), '\0');
    auto* out = reinterpret_cast<uint8_t*>(bytes.data());
    le::PutI32(out, 0, bandFlag);
    le::PutI32(out, 4, gain);
    for (size_t i = 0; i < flags.size(); ++i)
        le::PutI32(out, kShortHeader + 4 * i, flags[i]);
    return bytes;
}

VlpPageSelection LoadVlpPageSelection(const CasePaths& paths, bool writeDefault)
{
    VlpPageSelection selection;
    const int64_t records = std::min<int64_t>(RecordCount(paths.beats[kFrankLeads]), INT32_MAX);
    int64_t summaryBeats = records;
    CaseSummary summary;
    // An unreadable summary or a negative count leaves the record count in force.
    if (ReadCaseSummary(paths.summary[kFrankLeads], summary) && summary.m_nBeats >= 0)
        summaryBeats = summary.m_nBeats;
    const int64_t n = std::min(records, summaryBeats);
    // Sized by the records, not by n, so entries past the summary's count exist and stay 0.
    selection.flags.assign(static_cast<size_t>(records), 0);

    std::string data;
    const FileReadResult read = ReadWholeFile(paths.vlp, data);
    if (read == FileReadResult::Ok) {
        const int64_t size = static_cast<int64_t>(data.size());
        // The record count is tried first, and the order matters because the headers differ by the
        // size of four flags: 1208 bytes is the short layout of 300 beats and also the long layout
        // of 296.
        for (const int64_t count : {records, summaryBeats}) {
            const int64_t header = size == kLongHeader + 4 * count    ? kLongHeader
                                   : size == kShortHeader + 4 * count ? kShortHeader
                                                                      : 0;
            if (header == 0)
                continue;
            selection.filter = FilterOfFlag(le::GetI32(Bytes(data), 0));
            selection.gain = GainOfField(le::GetI32(Bytes(data), 4));
            // Bounded by both the page's count and the file's, so neither the flags nor the data
            // is overrun.
            for (int64_t i = 0; i < std::min(n, count); ++i)
                selection.flags[static_cast<size_t>(i)] = le::GetI32(Bytes(data), static_cast<size_t>(header + 4 * i));
            selection.fromFile = true;
            return selection;
        }
    }

    std::vector<VlpBeat> beats;
    ReadVlpBeats(paths.beats[kFrankLeads], beats);
    const std::vector<int> chosen = FlagsWithinRrBand(beats, 10, 10);
    // A separate copy of n flags for the file, while the selection keeps one per record.
    std::vector<int32_t> written(static_cast<size_t>(n), 0);
    for (int64_t i = 0; i < n && i < static_cast<int64_t>(chosen.size()); ++i)
        selection.flags[static_cast<size_t>(i)] = written[static_cast<size_t>(i)] = chosen[static_cast<size_t>(i)];
    // Only a missing file is created; one that could not be read or fits neither layout is left as
    // it is.
    if (writeDefault && read == FileReadResult::Missing)
        selection.wroteDefault = WriteFileAtomically(paths.vlp, VlpShortLayoutBytes(0, 100, written));
    return selection;
}

bool ReadVlpMarks(const std::string& bytes, int marks[4])
{
    const int64_t size = static_cast<int64_t>(bytes.size());
    if (size < kLongHeader || size % 4 != 0)
        return false;
    // Read into a local array so the caller's marks stay unchanged when the bytes are rejected.
    int read[4];
    for (int k = 0; k < 4; ++k)
        read[k] = le::GetI32(Bytes(bytes), 8 + 4 * static_cast<size_t>(k));
    if (!PairFits(read[0], read[1]) || !PairFits(read[2], read[3]))
        return false;
    // Two (0, 0) pairs pass the test above but mean no marks; a short layout whose flags there are
    // 0 looks the same.
    if (read[0] == 0 && read[1] == 0 && read[2] == 0 && read[3] == 0)
        return false;
    std::copy(std::begin(read), std::end(read), marks);
    return true;
}

bool WriteVlpAfterReanalysis(const CasePaths& paths, int beats, const std::string& path, std::string* error)
{
    std::vector<VlpBeat> records;
    // The flags come from the beat file as it is now, so the new one must be in place before this
    // call.
    ReadVlpBeats(paths.beats[kFrankLeads], records);
    const std::vector<int> chosen = FlagsWithinRrBand(records, 10, 10);

    int32_t band = 0;
    int32_t gain = 100;
    int marks[4] = {};
    bool keepMarks = false;
    std::string old;
    // The old file is read from the path that is written below, not from paths.vlp. If it is
    // missing, unreadable or not made of whole integers, 25 Hz and gain 100 apply and no marks are
    // kept.
    if (ReadWholeFile(path, old) == FileReadResult::Ok && old.size() >= kShortHeader && old.size() % 4 == 0) {
        band = FilterOfFlag(le::GetI32(Bytes(old), 0));
        gain = GainOfField(le::GetI32(Bytes(old), 4));
        keepMarks = ReadVlpMarks(old, marks);
    }

    if (keepMarks) {
        // Rebuilt from the header up, because the number of flags may have changed: 300 beats give
        // 24 + 1200 = 1224 bytes.
        std::string bytes(kLongHeader + 4 * chosen.size(), '\0');
        auto* out = reinterpret_cast<uint8_t*>(bytes.data());
        const int32_t header[6] = {band, gain, marks[0], marks[1], marks[2], marks[3]};
        for (size_t k = 0; k < 6; ++k)
            le::PutI32(out, 4 * k, header[k]);
        for (size_t i = 0; i < chosen.size(); ++i)
            le::PutI32(out, kLongHeader + 4 * i, chosen[i]);
        return WriteFileAtomically(path, bytes, error);
    }
    // A negative count is treated as 0, and the copy never runs past the chosen flags.
    const size_t n = std::min(static_cast<size_t>(std::max(beats, 0)), chosen.size());
    return WriteFileAtomically(
        path, VlpShortLayoutBytes(band, gain, std::vector<int32_t>(chosen.begin(), chosen.begin() + n)), error);
}
