#pragma once
// Lead traces of an ECG report. The report generator draws each trace as a
// path right after a text object (its label): one line per point holding
// x, y and the path operator ("m", then "l"), closed by a line "S" before
// the next text object. The y of a trace grows with time; a point whose y
// goes back is left out.
// Rules:
// 1. Only the first stream of the file is read, decompressed in memory; a
//    file without any stream gives no trace, never an earlier file's.
// 2. Each path is returned once, with all its points up to the stroke.
// 3. At most kMaxTraces traces are collected.

#include "pdfsift/PdfBytes.h"
#include "pdfsift/PdfSift.h"

#include <string>
#include <vector>

namespace pdfsift {

inline constexpr size_t kMaxTraces = 12;

// Decompresses the first stream of pdf (in cross-reference order) into
// content, which is emptied first.
// Results: 0 done (content stays empty when there is no stream); 1 the
// stream is not a complete zlib stream.
int ExtractFirstStream(const PDF_FILE& pdf, std::vector<unsigned char>& content);

// Appends to curves the traces drawn in content, stopping once curves holds
// kMaxTraces. Result: 0.
int ScanEcgTraces(Bytes content, std::vector<PdfTrace>& curves);

// Result: true when the file name of path ends in ".pdf", any case.
bool HasPdfExtension(const std::string& path);

} // namespace pdfsift
