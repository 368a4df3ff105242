#pragma once
// An input file read as a stream, closed on every way out of a scope. Only
// a regular file is opened, and without waiting (see OpenRegularFile).

#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/PdfStatus.h"

#include <cstdio>
#include <string>

namespace pdfsift {

class CPdfInputFile {
public:
    CPdfInputFile() = default;
    ~CPdfInputFile();
    CPdfInputFile(const CPdfInputFile&) = delete;
    CPdfInputFile& operator=(const CPdfInputFile&) = delete;

    // Results: true when path is open for reading.
    bool Open(const std::string& path);
    FILE* Stream() const { return m_stream; }

    // Opens inPath, then outPath, as every file-to-file operation does.
    // Results: Ok; InputUnreadable (and no output made); or the output's
    // failure.
    static PdfStatus OpenPair(const std::string& inPath, CPdfInputFile& in, const std::string& outPath,
                              CPdfOutputFile& out);

private:
    FILE* m_stream = nullptr;
};

} // namespace pdfsift
