// The live step allocates nothing per sample: every ring, block and filter
// history is made by BeginAnalysis.
#include "workstation/analysis/CWaveAnalyze.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Replaces the program's global operator new and delete so that allocations can be counted while a
// flag is set. The default array forms call these, so vector growth and new[] count too. The flag
// and counter are atomic because other threads may allocate meanwhile.
std::atomic<bool> g_counting {false};
std::atomic<long> g_allocations {0};

} // namespace

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be mistaken for exhausted memory, so a zero size asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

TEST(Allocation, LiveStepAllocatesNothingPerSample)
{
    synth::Options o;
    o.channels = 18;
    o.duration_ms = 12000;
    o.beats = synth::RegularBeats(400, 700, 11700);
    const synth::Recording rec = synth::Generate(o);
    TempFolder folder;
    CWaveAnalyze wa(MakeCasePaths(folder.Path()));
    wa.BeginAnalysis(0, 18, 0, 0, 1, 1, 1, 10, 1, 1);
    int16_t frame[18];
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < rec.SampleCount(); ++i) {
        std::copy_n(&rec.samples[static_cast<size_t>(i) * 18], 18, frame);
        wa.AnalyseSample(frame, rec.pace[i]);
    }
    // Counting stops before the checks, whose own allocations would otherwise be added.
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
    // Shows that beats were really detected, so the zero does not come from an idle run.
    EXPECT_GT(wa.m_analyze.m_nBeats, 10);
}
