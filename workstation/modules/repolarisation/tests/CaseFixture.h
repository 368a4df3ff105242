// Case folders of hand-made beat records for the repolarisation tests.
#pragma once

#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/CaseMemberFiles.h"
#include "platform/tests/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace repol_test {

// The folder must be declared before the paths: members are initialised in that order, and the
// paths are built from the folder.
struct CaseFolder {
    TempFolder folder;
    CasePaths paths = MakeCasePaths(folder.Path());

    std::filesystem::path Path(const std::string& member) const
    {
        return std::filesystem::path(folder.Path()) / member;
    }
};

inline std::vector<uint8_t> EncodeRecords(const std::vector<BeatRecord>& records)
{
    // Starts from zeros, so a byte that Encode does not set has a known value when files are
    // compared.
    std::vector<uint8_t> bytes(records.size() * BeatRecord::kSize, 0);
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Encode(bytes.data() + i * BeatRecord::kSize);
    return bytes;
}

inline void WriteRecords(const std::filesystem::path& path, const std::vector<BeatRecord>& records)
{
    testfiles::WriteBytes(path, EncodeRecords(records));
}

inline std::vector<BeatRecord> ReadRecords(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = testfiles::ReadBytes(path);
    std::vector<BeatRecord> records;
    // Stops before an incomplete record at the end, so a torn tail is ignored and Decode gets a
    // whole record each time.
    for (size_t off = 0; off + BeatRecord::kSize <= bytes.size(); off += BeatRecord::kSize)
        records.push_back(BeatRecord::Decode(&bytes[off]));
    return records;
}

} // namespace repol_test
