// Loading the largest picture the BMP decoder takes (64 M pixels) from a
// kilobyte RLE file. Target: the process's peak memory (the counter
// peak_growth_MiB) grows by at most the picture's 256 MiB of bits, never a
// second copy of them; pixels the file skips cost no memory at all.

#include "cart/gui/GuiDraw.h"
#include "cart/gui/tests/RleBmp.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

double PeakMiB()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void BM_LargestRlePicture(benchmark::State& state)
{
    state.counters["peak_growth_MiB_max"] = 256;
    const std::string file = RleBmp(8192, 8192, 3);
    const double before = PeakMiB();
    for (auto _ : state) {
        BITMAP b;
        if (LoadBitmapFromMem(HDC_SCREEN, &b, file.data(), file.size(), "bmp") != ERR_BMP_OK) {
            state.SkipWithError("the picture was refused");
            break;
        }
        benchmark::DoNotOptimize(b.bmBits);
        UnloadBitmap(&b);
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
    state.counters["peak_growth_MiB"] = PeakMiB() - before;
}

BENCHMARK(BM_LargestRlePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
