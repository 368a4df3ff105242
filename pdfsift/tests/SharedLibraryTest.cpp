// The shared library as the workstation links it: nine entry points, no
// other symbol.

#include "pdfsift/PdfSift.h"
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <sstream>

namespace pdfsift::test {
namespace {

// nm -C also demangles C++ names, so a helper or class that slips out of the library shows up here
// as an extra entry and fails the comparison.
TEST(SharedLibrary, ExportsExactlyTheNineFunctions)
{
    const ToolRun run = RunTool({"nm", "-D", "--defined-only", "-C", PDFSIFT_LIBRARY});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    std::set<std::string> names;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        // "address type name(arguments)"
        const size_t nameAt = line.find(' ', line.find(' ') + 1) + 1;
        // For "0000000000001140 T ParsePdf" the spaces are at 16 and 18, so the name starts at 19.
        // A name without '(' is kept whole, because substr then gets npos as its length.
        const std::string name = line.substr(nameAt);
        names.insert(name.substr(0, name.find('(')));
    }
    const std::set<std::string> expected = {"CreatePdfBuf", "DestroyPdfBuf",   "ParsePdf",
                                            "SavePdf",      "ZipPdfStream",    "UnZipPdfStream",
                                            "DelPointInf",  "PDFEcgProcessor", "ExportEcgDataFormPDF"};
    EXPECT_EQ(names, expected) << run.output;
}

TEST(SharedLibrary, CFunctionsWorkThroughTheLoadedLibrary)
{
    // RTLD_NOW resolves every function reference at load, so an unmet dependency fails here and
    // not at a later call.
    void* library = dlopen(PDFSIFT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // decltype takes the pointer type from the header, so the cast follows the declared signature.
    // dlsym finds only the plain, unmangled name.
    auto create = reinterpret_cast<decltype(&CreatePdfBuf)>(dlsym(library, "CreatePdfBuf"));
    auto destroy = reinterpret_cast<decltype(&DestroyPdfBuf)>(dlsym(library, "DestroyPdfBuf"));
    auto parse = reinterpret_cast<decltype(&ParsePdf)>(dlsym(library, "ParsePdf"));
    ASSERT_TRUE(create != nullptr && destroy != nullptr && parse != nullptr);
    PDF_FILE_MAP map;
    char* view = create(DataPath("report.pdf").c_str(), &map);
    ASSERT_NE(view, nullptr);
    PDF_FILE pdf;
    EXPECT_EQ(parse(reinterpret_cast<unsigned char*>(view), static_cast<int>(map.size), &pdf), 0u);
    EXPECT_EQ(pdf.objects.size(), 12u);
    EXPECT_EQ(destroy(&map), 0u);
    dlclose(library);
}

} // namespace
} // namespace pdfsift::test
