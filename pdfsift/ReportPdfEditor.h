#pragma once
// Editing of report PDFs: the page text of every page-content stream is
// edited as DelPointInf does.
// Rules:
// 1. Only streams that a page names in its /Contents and that are plain
//    FlateDecode (one filter, no decode parameters) are edited; images,
//    fonts and every other stream keep their bytes.
// 2. A page-content stream that does not decompress completely stops the
//    edit: the report is not written rather than written with lost text.
// 3. The work is done in memory; no work file is made.

#include "pdfsift/PdfSift.h"
#include "pdfsift/PdfStatus.h"

#include <string>
#include <vector>

namespace pdfsift {

// Result: for each object of pdf, whether it is a page-content stream that
// is plain FlateDecode.
std::vector<bool> FindEditableContents(const PDF_FILE& pdf);

// Edits the page-content streams of pdf in place, in model order.
// Results: Ok when all were edited; Refused when number cannot be written
// into the page text; Damaged at the first stream that does not decompress;
// Failed when compression fails.
PdfStatus EditContentStreams(PDF_FILE& pdf, const std::string& number);

} // namespace pdfsift
