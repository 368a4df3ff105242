/*
 * Stores one pacing class per beat together with the beat's reference position, and matches the
 * stored classes to the beat file when reading them back. The writer encodes the whole file in
 * memory and replaces it atomically; the reader accepts only a file whose sizes agree.
 * ReadPacingClasses joins both sides: it takes the lead from the class file, reads that lead's
 * references from the beat records and keeps a class only where the two positions are equal.
 */
#include "workstation/modules/repolarisation/PacingClassFile.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <algorithm>

namespace {

constexpr size_t kItemsOffset = 8;
constexpr size_t kItemRPos = 8;
constexpr uint32_t kBlockRecords = 512;

} // namespace

// The header holds the total size, header size, entry count, lead and pulse count, followed by one
// pair of reference and class per beat. ReadPacingClassFile checks the first three against the
// real length, so both must change together.
std::string EncodePacingClassFile(const PacingClassFile& file)
{
    const size_t size = PacingClassFile::kHeaderSize + PacingClassFile::kEntrySize * file.entries.size();
    std::string bytes(size, '\0');
    auto* p = reinterpret_cast<uint8_t*>(bytes.data());
    le::PutI32(p, 0, static_cast<int32_t>(size));
    le::PutI32(p, 4, static_cast<int32_t>(PacingClassFile::kHeaderSize));
    le::PutI32(p, 8, static_cast<int32_t>(file.entries.size()));
    le::PutI32(p, 12, file.lead);
    le::PutI32(p, 16, file.pulses);
    for (size_t i = 0; i < file.entries.size(); ++i) {
        const size_t at = PacingClassFile::kHeaderSize + PacingClassFile::kEntrySize * i;
        le::PutI32(p, at, file.entries[i].reference);
        le::PutI32(p, at + 4, file.entries[i].cls);
    }
    return bytes;
}

bool WritePacingClassFile(const std::string& path, const PacingClassFile& file, std::string* error)
{
    // The entry limit keeps the total size within the signed 32-bit size field of the header.
    if (path.empty() ||
        file.entries.size() > (INT32_MAX - PacingClassFile::kHeaderSize) / PacingClassFile::kEntrySize) {
        if (error != nullptr)
            *error = path.empty() ? "pacecls.kdx has no path" : "too many beats for " + path;
        return false;
    }
    return WriteFileAtomically(path, EncodePacingClassFile(file), error);
}

bool ReadPacingClassFile(const std::string& path, PacingClassFile& file)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes, nullptr, size_t {1} << 30) != FileReadResult::Ok ||
        bytes.size() < PacingClassFile::kHeaderSize)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t count = le::GetI32(p, 8);
    // The checks run before anything is stored, so a rejected file leaves the caller's object as
    // it was. The negative count is refused before its cast to size_t.
    if (le::GetI32(p, 0) != static_cast<int64_t>(bytes.size()) ||
        le::GetI32(p, 4) != static_cast<int32_t>(PacingClassFile::kHeaderSize) || count < 0 ||
        PacingClassFile::kHeaderSize + PacingClassFile::kEntrySize * static_cast<size_t>(count) != bytes.size())
        return false;
    file.lead = le::GetI32(p, 12);
    file.pulses = le::GetI32(p, 16);
    file.entries.assign(static_cast<size_t>(count), {});
    for (size_t i = 0; i < file.entries.size(); ++i) {
        const size_t at = PacingClassFile::kHeaderSize + PacingClassFile::kEntrySize * i;
        file.entries[i] = {le::GetI32(p, at), le::GetI32(p, at + 4)};
    }
    return true;
}

// Collects one lead's reference position from every whole record, in file order. If the file does
// not open, the result is true with an empty list only when FileLength gives a negative value.
bool ReadBeatReferences(const std::string& beatPath, int lead, std::vector<int32_t>& references)
{
    references.clear();
    if (lead < 0 || lead >= analysis::kMaxChannels)
        return false;
    analysis::CReadOnlyFile beats;
    if (!beats.Open(beatPath))
        return analysis::FileLength(beatPath) < 0;
    // Integer division leaves out an incomplete record at the end of the file.
    const int64_t records = beats.Length() / static_cast<int64_t>(BeatRecord::kSize);
    references.reserve(static_cast<size_t>(records));
    std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * BeatRecord::kSize);
    const size_t at = kItemsOffset + BeatLeadItem::kSize * static_cast<size_t>(lead) + kItemRPos;
    for (int64_t first = 0; first < records; first += kBlockRecords) {
        const int64_t count = std::min<int64_t>(kBlockRecords, records - first);
        const int64_t want = count * static_cast<int64_t>(BeatRecord::kSize);
        // A short read drops the positions already collected, so the caller never gets a partial
        // list.
        if (beats.ReadAt(first * static_cast<int64_t>(BeatRecord::kSize), block.data(), static_cast<size_t>(want)) !=
            want) {
            references.clear();
            return false;
        }
        for (int64_t r = 0; r < count; ++r)
            references.push_back(le::GetI32(block.data() + static_cast<size_t>(r) * BeatRecord::kSize, at));
    }
    return true;
}

// The result is true only when every beat has a matching entry and the counts agree. On false,
// classes may still hold one value per beat, with 0 where nothing matched.
bool ReadPacingClasses(const CasePaths& paths, std::vector<int>& classes, int* pulses)
{
    classes.clear();
    PacingClassFile file;
    const bool valid = ReadPacingClassFile(paths.paceClass, file);
    if (pulses)
        *pulses = valid ? file.pulses : 0;
    std::vector<int32_t> references;
    // Without a valid class file lead 0 is used, as only the number of beats is then needed.
    if (!ReadBeatReferences(paths.beats[kWilsonLeads], valid ? file.lead : 0, references))
        return false;
    classes.assign(references.size(), 0);
    if (!valid)
        return false;
    bool current = file.entries.size() == references.size();
    for (size_t i = 0; i < references.size(); ++i) {
        // Entries are matched by index and position: stored references 1000 and 2000 against beats
        // at 1000 and 2010 keep the first class, leave the second at 0 and return false.
        if (i < file.entries.size() && file.entries[i].reference == references[i])
            classes[i] = file.entries[i].cls;
        else
            current = false;
    }
    return current;
}
