// Parse and rewrite of a 10 MB, 2,000-object report PDF. Targets: faster
// than `qpdf in.pdf out.pdf` on the same file, and a peak memory of at most
// 1.5 times the file size. BM_RoundTripProcess measures both on whole
// processes, as a user runs them; by hand:
//   pdfsift_roundtrip --make big.pdf
//   hyperfine -N 'qpdf big.pdf q.pdf' 'pdfsift_roundtrip big.pdf p.pdf'
//   /usr/bin/time -v pdfsift_roundtrip big.pdf p.pdf   (maximum resident size)

#include "pdfsift/PdfSift.h"
#include "pdfsift/benchmarks/BenchPdf.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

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

// One run of a program to its end, under GNU time as a user measures it:
// a child spawned from this process would carry this process's own peak
// into its count, one spawned from the small time process does not.
// Results: true when it exited with 0; seconds of wall time and its peak
// resident size in bytes.
bool RunProcess(const std::vector<std::string>& command, const std::string& report, double& seconds, double& peakBytes)
{
    std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", report};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) {
        return false;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::FILE* file = std::fopen(report.c_str(), "r");
    long kilobytes = 0;
    const bool read = file != nullptr && std::fscanf(file, "%ld", &kilobytes) == 1;
    if (file != nullptr) {
        std::fclose(file);
    }
    peakBytes = static_cast<double>(kilobytes) * 1024.0;
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The rewrite as a user runs it: pdfsift_roundtrip as a process of its own,
// timed beside qpdf on the same file. peak_per_file is its peak resident
// size over the file size; time_per_qpdf its time over qpdf's (qpdf's own
// peak is reported beside it).
void BM_RoundTripProcess(benchmark::State& state)
{
    const CBenchFile& file = BenchFile();
    if (!file.Ok()) {
        state.SkipWithError("cannot write the benchmark PDF");
        return;
    }
    const double size = static_cast<double>(std::filesystem::file_size(file.In()));
    state.counters["peak_per_file_max"] = 1.5;
    if (std::system("test -x /usr/bin/time") != 0) {
        state.SkipWithError("no /usr/bin/time (package time)");
        return;
    }
    const bool haveQpdf = std::system("command -v qpdf >/dev/null 2>&1") == 0;
    if (haveQpdf) {
        state.counters["time_per_qpdf_max"] = 1.0;
    }
    double peak = 0;
    double qpdfPeak = 0;
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        double seconds = 0;
        double bytes = 0;
        if (!RunProcess({PDFSIFT_ROUNDTRIP, file.In(), file.Out()}, file.Out() + ".time", seconds, bytes)) {
            state.SkipWithError("pdfsift_roundtrip failed");
            return;
        }
        state.SetIterationTime(seconds);
        ours += seconds;
        peak = std::max(peak, bytes);
        if (haveQpdf) {
            if (!RunProcess({"qpdf", file.In(), file.Out() + ".qpdf.pdf"}, file.Out() + ".time", seconds, bytes)) {
                state.SkipWithError("qpdf failed");
                return;
            }
            theirs += seconds;
            qpdfPeak = std::max(qpdfPeak, bytes);
        }
    }
    state.counters["peak_per_file"] = peak / size;
    if (haveQpdf && theirs > 0) {
        state.counters["time_per_qpdf"] = ours / theirs;
        state.counters["qpdf_peak_per_file"] = qpdfPeak / size;
    }
}
BENCHMARK(BM_RoundTripProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
