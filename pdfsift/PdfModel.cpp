/*
 * Stands between callers and the reader and writer classes: checks arguments, hands the work on,
 * and turns exceptions and PdfStatus values into results.
 */
#include "pdfsift/PdfModel.h"

#include "pdfsift/CPdfReader.h"
#include "pdfsift/CPdfWriter.h"

namespace pdfsift {

void ClearPdf(PDF_FILE* pdf)
{
    if (pdf != nullptr) {
        *pdf = PDF_FILE {};
    }
}

PdfStatus SavePdfFile(const std::string& path, PDF_FILE& pdf)
{
    try {
        return CPdfWriter(pdf).Write(path);
    } catch (...) {
        return PdfStatus::Failed;
    }
}

unsigned ResultOf(PdfStatus status)
{
    switch (status) {
    case PdfStatus::Ok:
        return 0;
    case PdfStatus::DiskFull:
        return 2;
    // InputUnreadable, Refused and Damaged share the result 1 with Failed.
    default:
        return 1;
    }
}

} // namespace pdfsift

unsigned ParsePdf(unsigned char* data, int length, PDF_FILE* pdf)
{
    // A length of zero passes and is left for the reader to judge.
    if (data == nullptr || length < 0 || pdf == nullptr) {
        return 1;
    }
    try {
        pdfsift::CPdfReader reader(data, static_cast<size_t>(length));
        return reader.Read(*pdf) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

unsigned SavePdf(std::string path, PDF_FILE* pdf)
{
    if (pdf == nullptr) {
        return 1;
    }
    return pdfsift::ResultOf(pdfsift::SavePdfFile(path, *pdf));
}
