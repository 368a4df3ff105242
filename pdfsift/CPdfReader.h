#pragma once
// Reads a PDF file held in memory into the model, through its one classic
// cross-reference table. A file the model cannot hold faithfully is refused
// whole; no caller gets a model with objects missing or misnumbered.
// Rules:
// 1. Only the bytes [0, length) of the data are read.
// 2. The last "startxref" must give an offset that leads (past white space)
//    to the keyword "xref". A cross-reference stream there, or anything
//    else, is refused.
// 3. Every subsection of the table is read by its own first object number.
//    Each entry must have the fixed form "nnnnnnnnnn ggggg n|f", no object
//    number may be listed twice, and the model's entries are indexed by
//    object number: a number no subsection lists becomes a free entry. At
//    most kMaxUnlistedNumbers numbers may be left out that way.
// 4. What the model does not represent is refused: a trailer with /Prev
//    (incremental updates, linearized files) or /XRefStm (hybrid files), an
//    object stream, a cross-reference stream, a linearization dictionary.
// 5. An in-use entry must lead to "N G obj" of its own number and
//    generation, outside the table, with a stream closed by "endstream" and
//    the object closed by "endobj"; a stream's dictionary must open right
//    after "obj"; otherwise the file is damaged. An in-use entry at offset 0
//    is a missing object and becomes a free entry, as PDF readers take it.
//    Only "stream" right after the dictionary opens stream data; an object
//    whose "stream" stands anywhere else is kept as its text.
// 6. An offset read from the file is used only after it is checked to lie
//    inside the data; one that does not makes the file damaged.
// 7. No two objects may end at the same "endobj" (they would overlap), so
//    the model never holds a byte of the file more than once.
// 8. The model is built apart and handed over only when the whole file has
//    been read.
// 9. The objects' text is held as views into the data, never copied: the
//    data outlives the model (PdfSift.h).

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
    static constexpr size_t kMaxUnlistedNumbers = 65536;

private:
    bool FindStartXref(int32_t& offset);
    bool FindTable(int32_t startXref, size_t& xrefPos);
    bool ReadTable(size_t xrefPos, PDF_FILE& pdf, std::vector<int32_t>& listed);
    bool ReadTrailer(size_t xrefPos, const PDF_FILE& pdf);
    bool ReadObject(int32_t number, XREF_ENTRY& entry, PDF_FILE& pdf);
    bool CheckModelled(const PDF_FILE& pdf);
    bool Fail(const std::string& what, size_t offset);

    Bytes m_data;
    size_t m_trailerKeyword = 0;     // where "trailer" begins in the tail
    size_t m_tableStart = 0;         // the table and its trailer: [start, end)
    size_t m_tableEnd = 0;           // of the data; no object lies there
    std::vector<size_t> m_endobj;    // where every "endobj" begins, ascending
    std::vector<bool> m_endobjTaken; // which of them ends an object already
    std::string m_error;
};

} // namespace pdfsift
