#pragma once

// Helpers of the report tests: outside tools run by argument vector with a
// time limit, temporary folders, PNG comparison.

#include "workstation/report/ReportDC.h"

#include <string>
#include <vector>

// Results: the tool's exit code; -1 when it could not be started or ran
// past timeoutMs (it is then stopped).
int RunTool(const std::vector<std::string>& argv, int timeoutMs = 60000);
bool ToolAvailable(const std::string& name);

// A fresh folder under the build's test folder, removed at destruction.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag);
    ~TempFolder();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Renders page 1 of the PDF to an RGB picture at dpi with pdftoppm.
bool RenderPdfPage(const std::string& pdfPath, int dpi, RgbImage& image, int page = 1);

// Results: the share of pixels (0..1) whose darkness differs by more than
// tolerance (0..255) between the two pictures of equal size; 1 when sizes
// differ.
double DifferentShare(const RgbImage& a, const RgbImage& b, int tolerance);

// Results: true when the pixel is darker than threshold (0..255) in any channel.
bool IsInked(const RgbImage& image, int x, int y, int threshold = 160);
// Results: the number of inked pixels in the rectangle (pixels).
int InkIn(const RgbImage& image, int left, int top, int right, int bottom, int threshold = 160);

// Results: the number of pages qpdf counts; -1 when qpdf --check fails.
int CheckedPdfPageCount(const std::string& pdfPath);

// Writes a 24-bit Windows bitmap, left half red, right half blue.
bool WriteTestBitmap(const std::string& path, int width, int height);
