/*
 * Translates beat index entries between memory and their fixed byte layout, and loads a whole
 * index in one read. Encode and Decode must use the same offsets, or existing files would be
 * misread.
 */
#include "workstation/analysis/BeatIndexEntry.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/LittleEndian.h"

#include <cstring>

void BeatIndexEntry::Encode(uint8_t* out) const
{
    // Zeroing all 28 bytes first gives the reserved bytes a defined value; the caller must supply
    // that much room.
    std::memset(out, 0, kSize);
    le::PutI32(out, 0, m_nQrsBegin);
    le::PutI32(out, 4, m_nRPos);
    le::PutI32(out, 8, m_nQrsEnd);
    le::PutI16(out, 12, m_nRR);
    le::PutI16(out, 14, m_nRRPercent);
    le::PutI16(out, 16, m_nQrsWidth);
    le::PutI32(out, 20, m_nClass);
    le::PutU8(out, 24, m_nNoise);
}

BeatIndexEntry BeatIndexEntry::Decode(const uint8_t* in)
{
    BeatIndexEntry e;
    e.m_nQrsBegin = le::GetI32(in, 0);
    e.m_nRPos = le::GetI32(in, 4);
    e.m_nQrsEnd = le::GetI32(in, 8);
    e.m_nRR = le::GetI16(in, 12);
    e.m_nRRPercent = le::GetI16(in, 14);
    e.m_nQrsWidth = le::GetI16(in, 16);
    e.m_nClass = le::GetI32(in, 20);
    e.m_nNoise = le::GetU8(in, 24);
    return e;
}

bool ReadBeatIndexFile(const std::string& path, std::vector<BeatIndexEntry>& entries)
{
    // Cleared before opening, so a failed read leaves an empty list rather than the previous
    // entries.
    entries.clear();
    analysis::CReadOnlyFile file;
    if (!file.Open(path))
        return false;
    // Division drops a partial tail: 60 bytes give 2 entries and the last 4 bytes are not read.
    const int64_t count = file.Length() / static_cast<int64_t>(BeatIndexEntry::kSize);
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * BeatIndexEntry::kSize);
    // Fewer bytes than the length taken at opening, as when the file has shrunk since, fail the
    // whole read.
    if (count > 0 && file.ReadAt(0, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
        return false;
    entries.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        entries.push_back(BeatIndexEntry::Decode(&bytes[static_cast<size_t>(i) * BeatIndexEntry::kSize]));
    return true;
}
