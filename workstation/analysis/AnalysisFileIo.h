// File access of the analysis engine.
//
// Rules that keep the case files whole:
// 1. A file that is replaced as a whole (beat-record file, reclassified beat
//    index, case summary, derived Frank recording, raw copy) goes through
//    platform/AtomicFile.h: a failed write leaves the old file untouched.
// 2. Files that grow during a run (analysis copy, beat index) grow by whole
//    records only: a short append is cut back to the old length.
// 3. Files are opened and closed around every access, so nothing stays open
//    between the calls of a run.
// 4. Reads never trust a length: every read reports how many bytes arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string>

namespace analysis {

// Length of a regular file in bytes; -1 when it is missing or unreadable.
int64_t FileLength(const std::string& path);

// True when the file exists with at least one byte.
bool FileHasData(const std::string& path);

// Where a stored case's analysis copy begins in its raw recording: the copy
// the filter chain writes starts at the chain's copy start with the 36 Hz
// EMG filter (CWaveAnalyze::ChainCopyStart), the filter stored cases carry.
inline constexpr int kStoredCopyStart_samples = 1109;

// Samples from a frame of the analysis copy (tmpecg.kdx, tmpvcg.kdx) to its
// entries in the files that run with the raw recording (pace marks,
// lead-off and overload words): 0 when the copy is a byte copy of the raw
// file (the two have one length), else kStoredCopyStart_samples. Every
// module reads its marks through this one rule.
int StoredCopyMarkOffset(const std::string& filteredPath, const std::string& rawPath);

// Creates the file empty or truncates it. Results: true on success.
bool CreateEmptyFile(const std::string& path);

// Appends size bytes at the end of the file; the file must exist unless
// create is set. A short write is undone. Results: true when all bytes were
// written, false when nothing was added.
bool AppendToFile(const std::string& path, const void* data, size_t size, bool create = false);

// A file opened for reading; closed by the destructor.
class CReadOnlyFile {
public:
    CReadOnlyFile() = default;
    ~CReadOnlyFile();
    CReadOnlyFile(const CReadOnlyFile&) = delete;
    CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;

    // Results: true when the file is open; false when it is missing,
    // unreadable or not a regular file (a FIFO or device is never waited on).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // Length at open time in bytes.
    int64_t Length() const { return m_length; }
    // Reads up to size bytes at offset. Results: bytes read, 0 at the end,
    // -1 on an error.
    int64_t ReadAt(int64_t offset, void* buffer, size_t size) const;

private:
    int m_fd = -1;
    int64_t m_length = 0;
};

} // namespace analysis
