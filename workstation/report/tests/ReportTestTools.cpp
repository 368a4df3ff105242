/*
 * Runs command-line programs under a time limit and turns what they leave behind into pictures,
 * page counts and pixel counts for tests to compare. Each outside program goes through RunTool,
 * and its callers here take a result other than 0 as failure. The pixel functions work on pictures
 * of three bytes a pixel, row after row without padding. Files go next to the PDF they belong to,
 * so a test keeps its PDFs in a TempFolder and the destructor clears up after it.
 */
#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "workstation/core/PackedDib.h"
#include "workstation/report/PictureFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

int RunTool(const std::vector<std::string>& argv, int timeoutMs)
{
    CChildProcess child;
    std::vector<std::string> args = argv;
    // A bare name becomes a path, "qpdf" turning into "/usr/bin/qpdf", while a name with a slash
    // stays as given.
    if (!args.empty() && args[0].find('/') == std::string::npos) {
        args[0] = "/usr/bin/" + args[0];
    }
    if (!child.Start(args)) {
        return -1;
    }
    int code = -1;
    if (!child.Wait(timeoutMs, &code)) {
        child.Stop(500);
        return -1;
    }
    return code;
}

bool ToolAvailable(const std::string& name)
{
    return access(("/usr/bin/" + name).c_str(), X_OK) == 0 || access(("/usr/sbin/" + name).c_str(), X_OK) == 0;
}

TempFolder::TempFolder(const std::string& tag)
{
    std::string pattern = (std::filesystem::temp_directory_path() / ("report-" + tag + "-XXXXXX")).string();
    // mkdtemp puts the real name over the X's in place. If it fails, m_path stays empty and the
    // destructor removes nothing.
    if (mkdtemp(pattern.data())) {
        m_path = pattern;
    }
}

TempFolder::~TempFolder()
{
    if (!m_path.empty() && !std::getenv("CORVELLA_KEEP_TEST_FILES")) {
        // The error code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

bool RenderPdfPage(const std::string& pdfPath, int dpi, RgbImage& image, int page)
{
    const std::string base = pdfPath + ".render";
    const std::string pageText = std::to_string(page);
    // With -singlefile the tool adds no page number to the name, so the picture is at base +
    // ".png" for whichever page was asked.
    if (RunTool({"pdftoppm", "-png", "-r", std::to_string(dpi), "-f", pageText, "-l", pageText, "-singlefile", pdfPath,
                 base}) != 0) {
        return false;
    }
    return LoadPictureFile(base + ".png", image);
}

double DifferentShare(const RgbImage& a, const RgbImage& b, int tolerance)
{
    // The test for an empty picture also keeps the division below from dividing by zero.
    if (a.width != b.width || a.height != b.height || a.IsEmpty()) {
        return 1.0;
    }
    size_t different = 0;
    const size_t count = static_cast<size_t>(a.width) * a.height;
    for (size_t i = 0; i < count; ++i) {
        // Darkness is the plain mean of the three channels, so colour alone can go unseen: pure
        // red and pure blue both give 85 and count as equal.
        const int da = (a.pixels[i * 3] + a.pixels[i * 3 + 1] + a.pixels[i * 3 + 2]) / 3;
        const int db = (b.pixels[i * 3] + b.pixels[i * 3 + 1] + b.pixels[i * 3 + 2]) / 3;
        if (std::abs(da - db) > tolerance) {
            ++different;
        }
    }
    return static_cast<double>(different) / static_cast<double>(count);
}

bool IsInked(const RgbImage& image, int x, int y, int threshold)
{
    // Pixels outside the picture count as blank, so InkIn accepts a rectangle that reaches over
    // the edge.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) {
        return false;
    }
    const uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * image.width + x) * 3;
    return p[0] < threshold || p[1] < threshold || p[2] < threshold;
}

int InkIn(const RgbImage& image, int left, int top, int right, int bottom, int threshold)
{
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            count += IsInked(image, x, y, threshold) ? 1 : 0;
        }
    }
    return count;
}

int CheckedPdfPageCount(const std::string& pdfPath)
{
    // A copy under a plain name: qpdf reads "%d" in an output pattern.
    const std::string copy = std::filesystem::path(pdfPath).parent_path().string() + "/checked-copy.pdf";
    std::error_code ec;
    std::filesystem::copy_file(pdfPath, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || RunTool({"qpdf", "--check", copy}) != 0) {
        return -1;
    }
    // Pages split by an earlier call in the same folder would be counted again, so they go first.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(copy).parent_path())) {
        if (entry.path().filename().string().rfind("checked-copy.pdf.pages-", 0) == 0) {
            std::filesystem::remove(entry.path(), ec);
        }
    }
    const std::string out = copy + ".pages";
    // qpdf prints the count on stdout; an argument vector cannot redirect,
    // so the count comes from a second tool that writes a file.
    if (RunTool({"qpdf", "--split-pages", copy, out + "-%d.pdf"}) != 0) {
        return -1;
    }
    int pages = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(copy).parent_path())) {
        if (entry.path().string().rfind(out + "-", 0) == 0) {
            ++pages;
        }
    }
    return pages;
}

// Writes a 24-bit Windows bitmap: left half red, right half blue.
bool WriteTestBitmap(const std::string& path, int width, int height)
{
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rows[(static_cast<size_t>(y) * width + x) * 3];
            // With an odd width the middle column is blue: of 5 columns, 0 and 1 are red.
            const bool left = x < width / 2;
            p[0] = left ? 0 : 255; // blue
            p[1] = 0;
            p[2] = left ? 255 : 0; // red
        }
    }
    DibSource source;
    source.width = width;
    source.height = height;
    source.bitsPerPixel = 24;
    source.rows = rows.data();
    source.stride = static_cast<size_t>(width) * 3;
    const std::vector<uint8_t> dib = BuildPackedDib(source);
    std::string file = "BM";
    const uint32_t total = static_cast<uint32_t>(14 + dib.size());
    // The pixels start after the 14-byte file header and the 40-byte info header, at 54. Both
    // numbers are written lowest byte first, whatever the machine's byte order.
    const uint32_t offset = 14 + 40;
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<char>((total >> (8 * i)) & 0xFF));
    file.append(4, '\0');
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<char>((offset >> (8 * i)) & 0xFF));
    file.append(reinterpret_cast<const char*>(dib.data()), dib.size());
    return WriteFileAtomically(path, file);
}
