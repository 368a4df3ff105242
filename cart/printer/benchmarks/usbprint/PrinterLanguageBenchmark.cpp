// One A4 page at 600 dpi encoded in each USB printer language; the target
// is under 200 ms a page on one core.
#include "cart/printer/JbigJobWriters.h"
#include "cart/printer/PageBitmap.h"
#include "cart/printer/Pcl3GuiWriter.h"
#include "cart/printer/Pcl5Writer.h"
#include "cart/printer/tests/usbprint/support/EcgLikePage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The page is built on the first call and kept for the whole run, so every language encodes the
// same pixels.
const std::vector<uint8_t>& EcgLikePage()
{
    static const std::vector<uint8_t> page = MakeEcgLikePage();
    return page;
}

void Encode(benchmark::State& state, const std::function<int(std::FILE*, const uint8_t*)>& writer)
{
    // Fetched ahead of the timed loop, so building the page never counts towards the first
    // benchmark's result.
    const std::vector<uint8_t>& page = EcgLikePage();
    std::FILE* sink = std::fopen("/dev/null", "w");
    state.counters["mark_ms"] = 200;
    for (auto _ : state) {
        // Rewinding flushes what the previous pass left in the stdio buffer, so each pass starts
        // with an empty buffer and that flush falls inside the timing.
        std::rewind(sink);
        benchmark::DoNotOptimize(writer(sink, page.data()));
    }
    std::fclose(sink);
}

void BM_Pcl5(benchmark::State& s)
{
    // The lambda fixes the job arguments, fitting writers with different parameter lists to the
    // one signature Encode takes.
    Encode(s, [](std::FILE* f, const uint8_t* p) { return WritePcl5Job(f, p, 1); });
}
void BM_Pcl3Gui(benchmark::State& s)
{
    Encode(s, [](std::FILE* f, const uint8_t* p) { return WritePcl3GuiJob(f, p, 1); });
}
void BM_ZjStream(benchmark::State& s)
{
    Encode(s, [](std::FILE* f, const uint8_t* p) { return WriteZjsJob(f, p, 2, 0, 0, 0, 2); });
}
void BM_Xqx(benchmark::State& s)
{
    Encode(s, [](std::FILE* f, const uint8_t* p) { return WriteXqxJob(f, p, 0); });
}
void BM_Hbpl(benchmark::State& s)
{
    Encode(s, [](std::FILE* f, const uint8_t* p) { return WriteHbplJob(f, p); });
}

// Milliseconds put the reported time in the same unit as the mark_ms counter.
BENCHMARK(BM_Pcl5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcl3Gui)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZjStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xqx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hbpl)->Unit(benchmark::kMillisecond);

} // namespace
