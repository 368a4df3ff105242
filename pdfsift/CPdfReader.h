#pragma once
// Reads a PDF file held in memory into the model, through its one classic
// cross-reference table.
// Rules:
// 1. Only the bytes [0, length) of the data are read.
// 2. An offset read from the file is used only after it is checked to lie
//    inside the data; one that does not makes the file damaged.
// 3. No two objects may end at the same "endobj" (they would overlap), so
//    the model never holds a byte of the file more than once.
// 4. The model is built apart and handed over only when the whole file has
//    been read.

#include "pdfsift/PdfBytes.h"
#include "pdfsift/PdfSift.h"

#include <string>
#include <vector>

namespace pdfsift {

class CPdfReader {
public:
    CPdfReader(const unsigned char* data, size_t length);

    // Results: true with pdf replaced by the file's model; false with pdf
    // untouched and Error() saying what is wrong and where.
    bool Read(PDF_FILE& pdf);

    const std::string& Error() const { return m_error; }

    static constexpr size_t kHeaderBytes = 15;

private:
    int32_t FindStartXref() const;
    bool ReadXrefEntries(PDF_FILE& pdf);
    bool ReadObject(size_t entryIndex, const XREF_ENTRY& entry, PDF_FILE& pdf);
    bool Fail(const std::string& what, size_t offset);

    Bytes m_data;
    std::vector<size_t> m_endobj;    // where every "endobj" begins, ascending
    std::vector<bool> m_endobjTaken; // which of them ends an object already
    std::string m_error;
};

} // namespace pdfsift
