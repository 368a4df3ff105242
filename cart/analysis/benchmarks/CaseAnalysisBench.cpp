// The cart's analysis of a 10-s 12-lead case on one core; the target is
// under 50 ms here, the cart's processor being far slower than this one.
#include "cart/analysis/CaseAnalysis.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void BM_AnalyzeTenSecondCase(benchmark::State& state)
{
    state.counters["mark_ms"] = 50;
    char dir[] = "/tmp/cartbenchXXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string base = std::string(dir) + "/20260101120000";
    cartsynth::Options o;
    o.beats = cartsynth::RegularBeats(600, 857, 10000);
    o.noise_uV = 10;
    cartsynth::WriteEcg(cartsynth::Generate(o), base);
    for (auto _ : state) {
        EcgGlobalMeasure g {};
        const int code = AnalyzeCase(base.c_str(), static_cast<int>(state.range(0)), nullptr, &g, 1, 12);
        if (code != 0)
            state.SkipWithError("analysis failed");
        benchmark::DoNotOptimize(g);
    }
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_AnalyzeTenSecondCase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
