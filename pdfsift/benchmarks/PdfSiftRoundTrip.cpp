// One parse and rewrite, for timing and memory against other tools:
//   pdfsift_roundtrip --make big.pdf     writes the benchmark PDF
//   pdfsift_roundtrip in.pdf out.pdf     map, parse, save, release

#include "pdfsift/PdfSift.h"
#include "pdfsift/benchmarks/BenchPdf.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        return pdfsift::bench::WriteBenchPdf(argv[2]) ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s --make out.pdf | in.pdf out.pdf\n", argv[0]);
        return 2;
    }
    PDF_FILE_MAP map;
    char* view = CreatePdfBuf(argv[1], &map);
    if (view == nullptr) {
        std::fprintf(stderr, "cannot map %s\n", argv[1]);
        return 1;
    }
    unsigned result = 1;
    {
        PDF_FILE pdf;
        result = ParsePdf(reinterpret_cast<unsigned char*>(view), static_cast<int>(map.size), &pdf);
        if (result == 0) {
            result = SavePdf(argv[2], &pdf);
        }
    }
    DestroyPdfBuf(&map);
    if (result != 0) {
        std::fprintf(stderr, "failed: %u\n", result);
    }
    return static_cast<int>(result);
}
