// Parse and rewrite of a 10 MB, 2,000-object report PDF. Targets: within 2x
// the time of `qpdf in.pdf out.pdf` on the same file, and a peak memory
// within 3x the file size. The comparison runs whole processes:
//   pdfsift_roundtrip --make big.pdf
//   hyperfine -N 'qpdf big.pdf q.pdf' 'pdfsift_roundtrip big.pdf p.pdf'
//   /usr/bin/time -v pdfsift_roundtrip big.pdf p.pdf   (maximum resident size)

#include "pdfsift/PdfSift.h"
#include "pdfsift/benchmarks/BenchPdf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The generated file, made once in a private temporary folder.
class CBenchFile {
public:
    CBenchFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pdfsift-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_folder = pattern;
            m_ok = pdfsift::bench::WriteBenchPdf((m_folder / "in.pdf").string());
        }
    }
    ~CBenchFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    bool Ok() const { return m_ok; }
    std::string In() const { return (m_folder / "in.pdf").string(); }
    std::string Out() const { return (m_folder / "out.pdf").string(); }

private:
    std::filesystem::path m_folder;
    bool m_ok = false;
};

const CBenchFile& BenchFile()
{
    static const CBenchFile file;
    return file;
}

void BM_ParsePdf(benchmark::State& state)
{
    const CBenchFile& file = BenchFile();
    if (!file.Ok()) {
        state.SkipWithError("cannot write the benchmark PDF");
        return;
    }
    PDF_FILE_MAP map;
    char* view = CreatePdfBuf(file.In().c_str(), &map);
    for (auto _ : state) {
        PDF_FILE pdf;
        if (ParsePdf(reinterpret_cast<unsigned char*>(view), static_cast<int>(map.size), &pdf) != 0) {
            state.SkipWithError("ParsePdf failed");
            break;
        }
        benchmark::DoNotOptimize(pdf.objects.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * map.size);
    DestroyPdfBuf(&map);
}
BENCHMARK(BM_ParsePdf)->Unit(benchmark::kMillisecond);

// The whole road of a rewrite: map, parse, write (flushed to disk), release.
void BM_ParseAndSavePdf(benchmark::State& state)
{
    const CBenchFile& file = BenchFile();
    if (!file.Ok()) {
        state.SkipWithError("cannot write the benchmark PDF");
        return;
    }
    uint32_t size = 0;
    for (auto _ : state) {
        PDF_FILE_MAP map;
        char* view = CreatePdfBuf(file.In().c_str(), &map);
        size = map.size;
        PDF_FILE pdf;
        if (view == nullptr ||
            ParsePdf(reinterpret_cast<unsigned char*>(view), static_cast<int>(map.size), &pdf) != 0 ||
            SavePdf(file.Out(), &pdf) != 0) {
            state.SkipWithError("parse or save failed");
            DestroyPdfBuf(&map);
            break;
        }
        state.counters["objects"] = static_cast<double>(pdf.objects.size());
        DestroyPdfBuf(&map);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(BM_ParseAndSavePdf)->Unit(benchmark::kMillisecond);

} // namespace
