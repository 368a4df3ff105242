#pragma once
// An output file that appears under its name only when it is complete.
// Rules:
// 1. Bytes go to a temporary file made with mkstemp in the target's folder.
// 2. Commit flushes the bytes, syncs them to disk, gives the file the
//    target's permissions and renames it over the target; only then does the
//    target change.
// 3. Anything short of a successful Commit removes the temporary file and
//    leaves the target as it was.
// 4. The first failure is kept; later writes do nothing. A failure whose
//    cause is ENOSPC or EDQUOT is reported as a full disk.

#include "pdfsift/PdfStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfsift {

class CPdfOutputFile {
public:
    CPdfOutputFile() = default;
    ~CPdfOutputFile();
    CPdfOutputFile(const CPdfOutputFile&) = delete;
    CPdfOutputFile& operator=(const CPdfOutputFile&) = delete;

    // Results: true when the temporary file is open; false with Status() set.
    bool Open(const std::string& path);
    void Write(const void* data, size_t length);
    void Write(std::string_view text) { Write(text.data(), text.size()); }

    // Bytes written so far, which is the file position of the next byte.
    uint64_t Position() const { return m_position; }

    // Results: true when the target now holds the bytes; false with Status().
    bool Commit();

    // Ok until something failed, then Failed or DiskFull.
    PdfStatus Status() const { return m_status; }

    // Makes every output file fail with errorNumber once more than
    // afterBytes bytes have been written to it; 0 turns this off. Tests use
    // it to show that a full disk or a broken write keeps the target intact.
    static void InjectFailureForTest(int errorNumber, uint64_t afterBytes);

private:
    bool Flush();
    void Fail(int errorNumber);
    void Discard();

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    uint64_t m_position = 0;
    uint64_t m_written = 0;
    std::vector<char> m_buffer;
    PdfStatus m_status = PdfStatus::Ok;
};

} // namespace pdfsift
