// One 12-lead thermal page (3 x 4 columns of 2.5 s at 25 mm/s, 10 mm/mV)
// drawn into the print bitmap and cut into the recorder's blocks, on one
// core. Target: under 20 ms a page (the recorder needs about 13 s to print
// it).
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/printer/PaperRender.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintResampler.h"
#include "cart/printer/PrintThreads.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"
#include "cart/printer/tests/SyntheticCase.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void TwelveLeadPage(benchmark::State& state)
{
    state.counters["mark_ms"] = 20;
    const std::string folder = std::filesystem::temp_directory_path().string() + "/cartprint-bench";
    std::filesystem::create_directories(folder);
    SetCartPath(CartPathId::RuntimeDir, folder + "/run");
    synthetic::WriteCase(folder + "/case", 12);
    g_Settings.printsyncmode = 1;
    ClearPrintTask();
    g_task.speed = 4;
    g_task.gain = 2;
    g_task.paceSwitch = 1;
    if (!LoadCaseIntoTask(folder + "/case", 0, 10000, &g_task) || !initdraw(kThermalLines, kThermalDots, 1)) {
        state.SkipWithError("no case or bitmap");
        return;
    }
    std::vector<uint8_t> paper;
    paper.reserve(12000 * kLineBytes);
    SetPaperCapture(&paper);
    uint8_t block[kBlockBytes] = {};
    g_dot = setpenbyspeed(4);
    SetSpeedConstants(4);
    for (auto _ : state) {
        paper.clear();
        resetdraw_split(0);
        g_nX = 0;
        signalsent = 0;
        ClearPreviousPoints();
        ResetPrintResampler();
        ResetPulseCounter();
        g_task.nSubDots = 2500;
        benchmark::DoNotOptimize(PrintAuto(&g_task, 4, block));
        benchmark::DoNotOptimize(paper.data());
    }
    state.counters["lines"] = static_cast<double>(paper.size() / kLineBytes);
    SetPaperCapture(nullptr);
    closedraw();
    ClearPrintTask();
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(TwelveLeadPage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
