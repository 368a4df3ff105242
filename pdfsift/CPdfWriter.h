#pragma once
// Writes the model as a complete PDF file with a new cross-reference table.
// Rules:
// 1. The file is built beside the target and replaces it only when complete
//    and on disk (CPdfOutputFile); a failure leaves the target as it was.
// 2. Objects go out in the order of their offsets in the source file; the
//    entry of each written object gets its new offset and generation, every
//    other entry stays as read.
// 3. A stream whose data was replaced gets a /Length of its new size; every
//    other stream keeps its dictionary and its bytes exactly.
// 4. The trailer dictionary is copied whole: its "<<" is matched with its own
//    ">>", past nested dictionaries, strings and comments.
// 5. Nothing is created when the model cannot be written (no trailer
//    dictionary, an object whose number has no entry).

#include "pdfsift/PdfSift.h"
#include "pdfsift/PdfStatus.h"

#include <string>

namespace pdfsift {

class CPdfWriter {
public:
    explicit CPdfWriter(PDF_FILE& pdf);

    // Results: Ok when path holds the new file; Failed or DiskFull.
    PdfStatus Write(const std::string& path);

    // Result: the byte range of the trailer dictionary in tail (from its
    // "<<" to just after its matching ">>"); false when there is none.
    static bool FindTrailerDictionary(std::string_view tail, size_t& start, size_t& end);

    // Result: dictionary with every top-level /Length set to length (or one
    // added after its "<<"); false when the dictionary cannot be parsed.
    static bool SetStreamLength(std::string_view dictionary, size_t length, std::string& out);

private:
    PDF_FILE& m_pdf;
};

} // namespace pdfsift
