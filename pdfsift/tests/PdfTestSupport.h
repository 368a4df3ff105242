#pragma once
// Helpers of the PdfSift tests: a private temporary folder per test, file
// bytes, and the outside tools (qpdf, poppler, mupdf, zlib-flate) run with
// an argument vector, never through a shell.

#include <filesystem>
#include <string>
#include <vector>

namespace pdfsift::test {

std::string DataPath(const std::string& name);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A folder of its own under the system's temporary folder, removed at the end.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct ToolRun {
    int exitCode = -1;  // -1 when the tool could not be started or was killed
    std::string output; // standard output
    std::string errors; // standard error
};

// Runs argv[0] (looked up on PATH), with stdinPath as standard input when
// given.
ToolRun RunTool(const std::vector<std::string>& argv, const std::string& stdinPath = {});

// Results: empty when `qpdf --check` finds no fault, else its report.
std::string QpdfCheckFaults(const std::string& path);

// The text of a PDF by pdftotext, with full-width digits and letters (as a
// GBK font shows them) turned into ASCII.
std::string PdfText(const std::string& path);

// Results: true when mutool and pdftoppm both render every page.
bool Renders(const std::string& path, std::string& why);

// The raw bytes of one object's stream, as qpdf reads them.
std::string QpdfRawStream(const std::string& path, int objectNumber);

// Results: the decompressed stream data of one object, as qpdf decodes it.
std::string QpdfDecodedStream(const std::string& path, int objectNumber);

} // namespace pdfsift::test
