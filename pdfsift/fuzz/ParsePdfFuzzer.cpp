// libFuzzer target for ParsePdf and the in-memory work that follows a parse
// (trace extraction, page-content editing, trailer matching). Any crash,
// leak, hang or undefined behaviour it finds is a fault, and so is a file
// SavePdf writes that ParsePdf then refuses, or that a second save does not
// write again byte for byte. Each input that found one goes into
// tests/data/crashes/ as a regression file.

#include "pdfsift/CPdfWriter.h"
#include "pdfsift/EcgTraces.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/ReportPdfEditor.h"
#include "pdfsift/ReportText.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A folder of this process for the saved files, removed at exit; in memory
// where the system has it, so the saves' syncs cost nothing.
class CSaveFolder {
public:
    CSaveFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0) {
            base = "/dev/shm";
        }
        std::string pattern = base + "/pdfsift-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~CSaveFolder()
    {
        std::error_code ec;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, ec);
        }
    }
    CSaveFolder(const CSaveFolder&) = delete;
    CSaveFolder& operator=(const CSaveFolder&) = delete;

    std::string File(const char* name) const { return m_path + "/" + name; }
    bool Ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "ParsePdf fuzz target: %s\n", what);
        std::abort();
    }
}

// What SavePdf wrote must read again, and saving that must write the same bytes.
void CheckSavedFile(PDF_FILE& pdf, const CSaveFolder& folder)
{
    const std::string first = folder.File("first.pdf");
    if (SavePdf(first, &pdf) != 0) {
        return;
    }
    std::string written = ReadAll(first);
    PDF_FILE again;
    Require(ParsePdf(reinterpret_cast<unsigned char*>(written.data()), static_cast<int>(written.size()), &again) == 0,
            "ParsePdf refuses the file SavePdf wrote");
    Require(again.objects.size() == pdf.objects.size(), "the saved file holds another count of objects");
    const std::string second = folder.File("second.pdf");
    Require(SavePdf(second, &again) == 0, "SavePdf refuses the model of a file it wrote");
    Require(ReadAll(second) == written, "a second save writes other bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const CSaveFolder folder;
    if (size > INT32_MAX) {
        return 0;
    }
    // An exact-size copy, so that any read past the end is caught.
    std::vector<unsigned char> bytes(data, data + size);
    PDF_FILE pdf;
    if (ParsePdf(bytes.data(), static_cast<int>(bytes.size()), &pdf) == 0) {
        if (folder.Ok()) {
            CheckSavedFile(pdf, folder);
        }
        std::vector<unsigned char> content;
        if (pdfsift::ExtractFirstStream(pdf, content) == 0) {
            std::vector<PdfTrace> curves;
            pdfsift::ScanEcgTraces(content, curves);
        }
        size_t start = 0;
        size_t end = 0;
        pdfsift::CPdfWriter::FindTrailerDictionary(pdf.tail, start, end);
        if (pdfsift::EditContentStreams(pdf, "0815") == pdfsift::PdfStatus::Ok && folder.Ok()) {
            CheckSavedFile(pdf, folder);
        }
    }
    std::vector<unsigned char> edited;
    pdfsift::EditReportText(bytes, "0815", edited);
    std::vector<PdfTrace> curves;
    pdfsift::ScanEcgTraces(bytes, curves);
    return 0;
}
