// The 12-lead report of a 10-s case through the page renderer. Targets:
// to PDF under 100 ms and 500 KB (fonts embedded); to a 300 dpi PNG under 300 ms.

#include "workstation/report/CPdfDC.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/EcgReportOutput.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

namespace {

// The samples lie frame by frame, 12 values to a frame. At 1000 frames a second the 800-frame beat
// repeats every 0.8 s, which is 60 / 0.8 = 75 beats a minute and agrees with the heart rate stored
// below.
EcgPageData TenSecondCase()
{
    EcgPageData data;
    data.channels = 12;
    data.frames = 10000;
    data.samples.resize(static_cast<size_t>(data.frames) * 12);
    for (int f = 0; f < data.frames; ++f) {
        const int phase = f % 800;
        // Two half sines, 500 and 120 counts high, stand on a 3-count ripple that keeps the line
        // moving between beats. At phase 20 the first gives sin(pi / 2) * 500 = 500.
        const double wave = (phase < 40 ? std::sin(phase * M_PI / 40) * 500 : 0) +
                            (phase > 250 && phase < 450 ? std::sin((phase - 250) * M_PI / 200) * 120 : 0) +
                            3 * std::sin(f * 0.3);
        // Leads get a quarter to the whole of the wave in turn: a wave of 500 puts lead 0 at 2048
        // + 125 and lead 3 at 2048 + 500.
        for (int k = 0; k < 12; ++k)
            data.samples[static_cast<size_t>(f) * 12 + k] =
                static_cast<int16_t>(2048 + std::lround(wave * (k % 4 + 1) / 4));
    }
    data.conclusion = "Sinus rhythm\r\nNormal ECG";
    data.patient.CaseName = "Bench Patient";
    data.global.m_nHR = 75;
    return data;
}

// Argument 1: the landscape page turned onto the sheet (all of the 10 s on
// a row, as the report driver draws it); 0: the upright page.
EcgPageOptions Options(const benchmark::State& state)
{
    EcgPageOptions options;
    options.landscape = state.range(0) != 0;
    return options;
}

void BM_EcgPageToPdf(benchmark::State& state)
{
    state.counters["bytes_max"] = 500000;
    state.counters["mark_ms"] = 100;
    const EcgPageData data = TenSecondCase();
    const EcgPageOptions options = Options(state);
    const std::string path = (std::filesystem::temp_directory_path() / "ecgpage-bench.pdf").string();
    // The case and options are built before the loop, so the time covers opening, drawing and
    // closing the document but not making the samples.
    for (auto _ : state) {
        CPdfDC dc;
        dc.OpenFile(path);
        dc.BeginPage();
        // The rectangle is the A4 sheet of 595 x 842 points in units of 0.12 point: 595 / 0.12 =
        // 4958 and 842 / 0.12 = 7016, both cut to whole units.
        DrawEcgReportPage(dc, {0, 0, 4958, 7016}, data, options);
        dc.EndPage();
        if (!dc.CloseFile())
            state.SkipWithError("PDF not written");
    }
    // Each pass writes the same path, so this is the size of the last file; it must be read before
    // the file is removed.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_EcgPageToPdf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EcgPageToPng300(benchmark::State& state)
{
    state.counters["mark_ms"] = 300;
    const EcgPageData data = TenSecondCase();
    const std::string path = (std::filesystem::temp_directory_path() / "ecgpage-bench.png").string();
    EcgReportFile file;
    file.dpi = 300;
    const EcgPageOptions options = Options(state);
    for (auto _ : state) {
        EcgPageLayout layout;
        std::string error;
        if (!WriteEcgReportPicture(data, options, file, path, layout, error))
            state.SkipWithError(error.c_str());
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_EcgPageToPng300)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace
