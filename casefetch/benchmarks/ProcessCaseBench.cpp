// The library's processing of a downloaded 10-s 12-lead case: the raw file
// kept, the ECG resampled to 1000 Hz, the aECG written and signed, and the
// case's files put in place.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "casefetch/CaseData.h"

namespace fs = std::filesystem;

static void BM_ProcessDownloadedCase(benchmark::State& state)
{
    fs::path root = fs::temp_directory_path() / "casefetch-bench";
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        const std::string work = (root / ("case" + std::to_string(round++))).string() + "/";
        fs::create_directories(work);
        {
            std::ofstream out(work + "Data.zip", std::ios::binary);
            for (int f = 0; f < 4000; ++f)
                for (int c = 0; c < 12; ++c) {
                    int16_t v = static_cast<int16_t>(500 * std::sin(f * 0.05 + c));
                    out.write(reinterpret_cast<const char*>(&v), 2);
                }
        }
        casefetch::CaseRecord record;
        record.fields[casefetch::kFieldTime] = "20240305140709";
        state.ResumeTiming();
        int64_t bytes = 0;
        if (casefetch::ProcessCaseFile(work, 0, false, 2, bytes) != 0 ||
            !casefetch::WriteAecgForCase(casefetch::CasePiece(work, ".xml"), work, record) ||
            !casefetch::CCaseOutput(work.substr(0, work.size() - 1)).Commit())
            state.SkipWithError("processing failed");
    }
    fs::remove_all(root);
}
BENCHMARK(BM_ProcessDownloadedCase)->Unit(benchmark::kMillisecond);
