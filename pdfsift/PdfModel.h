#pragma once
// The model's internal entry points, beside the exported ParsePdf and
// SavePdf.

#include "pdfsift/PdfSift.h"
#include "pdfsift/PdfStatus.h"

#include <string>

namespace pdfsift {

// Empties the header, the cross-reference entries, the tail and the
// objects; the model can then be destroyed or refilled.
void ClearPdf(PDF_FILE* pdf);

// Results: Ok when path holds the model's file; Failed or DiskFull.
PdfStatus SavePdfFile(const std::string& path, PDF_FILE& pdf);

// SavePdf's result number for a status.
unsigned ResultOf(PdfStatus status);

} // namespace pdfsift
