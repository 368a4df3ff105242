// The library's processing of a downloaded 10-s 12-lead case: the raw file
// kept, the ECG resampled to 1000 Hz, the aECG written and signed, and the
// case's files put in place. And how soon a stop ends the aECG write of a
// 30-minute case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "casefetch/AecgWriter.h"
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

// A stop asked the given milliseconds into the aECG write of a 30-minute
// case (its digits made, then printed and synced): the time until the
// writer returns is at most a second.
static void BM_StopDuringTheAecgOfA30MinuteCase(benchmark::State& state)
{
    const fs::path root = fs::temp_directory_path() / "casefetch-stop-bench";
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string samples = (root / "Data.ecg").string();
    {
        std::ofstream out(samples, std::ios::binary);
        std::vector<int16_t> frame(12);
        for (int f = 0; f < 30 * 60 * 1000; ++f) {
            for (int c = 0; c < 12; ++c)
                frame[static_cast<size_t>(c)] = static_cast<int16_t>(2048 + 400 * std::sin(f * 0.01 + c));
            out.write(reinterpret_cast<const char*>(frame.data()), 24);
        }
    }
    casefetch::CaseRecord record;
    record.fields[casefetch::kFieldTime] = "20240305140709";
    double slowest_ms = 0;
    for (auto _ : state) {
        std::atomic<bool> stop {false};
        std::chrono::steady_clock::time_point returned;
        std::thread writer([&] {
            casefetch::WriteAecgFile((root / "case.xml").string(), samples, record, [&] { return stop.load(); });
            returned = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        const auto asked = std::chrono::steady_clock::now();
        stop.store(true);
        writer.join();
        slowest_ms =
            std::max(slowest_ms, std::chrono::duration<double, std::milli>(std::max(returned, asked) - asked).count());
    }
    state.counters["stop_ms"] = slowest_ms;
    state.counters["stop_ms_max"] = 1000;
    fs::remove_all(root);
}
BENCHMARK(BM_StopDuringTheAecgOfA30MinuteCase)
    ->Arg(50)
    ->Arg(300)
    ->Arg(600)
    ->Arg(900)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
