/*
 * Opens regular files for reading as stdio streams, and opens such an input together with the
 * output file that a file-to-file operation writes.
 */
#include "pdfsift/CPdfInputFile.h"

#include "pdfsift/PdfInput.h"

#include <unistd.h>

namespace pdfsift {

CPdfInputFile::~CPdfInputFile()
{
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    }
}

bool CPdfInputFile::Open(const std::string& path)
{
    if (m_stream != nullptr) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    const int fd = OpenRegularFile(path);
    if (fd < 0) {
        return false;
    }
    m_stream = ::fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds, so after a failure the descriptor
    // still has to be closed here.
    if (m_stream == nullptr) {
        ::close(fd);
    }
    return m_stream != nullptr;
}

PdfStatus CPdfInputFile::OpenPair(const std::string& inPath, CPdfInputFile& in, const std::string& outPath,
                                  CPdfOutputFile& out)
{
    if (!in.Open(inPath)) {
        return PdfStatus::InputUnreadable;
    }
    if (!out.Open(outPath)) {
        return out.Status();
    }
    return PdfStatus::Ok;
}

} // namespace pdfsift
