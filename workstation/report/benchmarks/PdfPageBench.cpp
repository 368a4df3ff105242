// One 12-lead report page to PDF: a full millimetre grid and twelve 10-s
// traces. Target: under 200 ms and under 1 MB.

#include "workstation/report/CPdfDC.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

// 600 units an inch over 25.4 mm an inch, so about 23.62 device units a millimetre.
constexpr double kUnitsPerMm = 600.0 / 25.4;

void DrawPage(CPdfDC& dc, const std::vector<std::vector<ReportPoint>>& traces)
{
    // Size 1 is the landscape sheet of 842 by 595 points. The traces need its width, as their last
    // samples lie near x = 6004.
    dc.SetPaperSize(1);
    dc.BeginPage();
    const int width = dc.GetDeviceCaps(kHorzRes);
    const int height = dc.GetDeviceCaps(kVertRes);
    // The grid: one path per millimetre row and column, darker every 5 mm.
    for (int mm = 0; mm * kUnitsPerMm < height; ++mm) {
        dc.SelectPen({kPenSolid, mm % 5 == 0 ? 3 : 1, Rgb(255, 160, 160)});
        const int y = static_cast<int>(mm * kUnitsPerMm);
        const ReportPoint row[2] = {{0, y}, {width, y}};
        dc.Polyline(row, 2);
    }
    for (int mm = 0; mm * kUnitsPerMm < width; ++mm) {
        dc.SelectPen({kPenSolid, mm % 5 == 0 ? 3 : 1, Rgb(255, 160, 160)});
        const int x = static_cast<int>(mm * kUnitsPerMm);
        const ReportPoint column[2] = {{x, 0}, {x, height}};
        dc.Polyline(column, 2);
    }
    ReportFont font;
    font.faceName = "Arial";
    font.height = 80;
    dc.SelectFont(font);
    for (size_t lead = 0; lead < traces.size(); ++lead) {
        // front() needs a trace with at least one sample; the label sits 120 units above that
        // first point.
        dc.TextOut(60, traces[lead].front().y - 120, "Lead " + std::to_string(lead + 1));
        dc.SelectPen({kPenSolid, 3, 0});
        dc.Polyline(traces[lead].data(), static_cast<int>(traces[lead].size()));
    }
    dc.EndPage();
}

std::vector<std::vector<ReportPoint>> MakeTraces()
{
    // 10 s at 1000 samples a second, 25 mm/s across the page, 10 mm/mV.
    std::vector<std::vector<ReportPoint>> traces(12);
    for (int lead = 0; lead < 12; ++lead) {
        // Baselines run from 400 to 4580 in steps of 380, which keeps the last lead within a page
        // about 4958 units high.
        const int baseline = 400 + lead * 380;
        for (int t = 0; t < 10000; ++t) {
            const double seconds = t / 1000.0;
            const double beat = std::fmod(seconds, 0.8);
            // A beat of 0.8 s is 75 a minute. Its 1.2 mV peak, 0.2 s into the beat, rises about
            // 283 units; the voltage is subtracted from the baseline below because device y grows
            // downwards.
            const double mV = 1.2 * std::exp(-std::pow((beat - 0.2) / 0.012, 2)) +
                              0.3 * std::exp(-std::pow((beat - 0.45) / 0.05, 2)) + 0.02 * std::sin(t * 0.05 + lead);
            traces[static_cast<size_t>(lead)].push_back({static_cast<int>(100 + seconds * 25 * kUnitsPerMm),
                                                         static_cast<int>(baseline - mV * 10 * kUnitsPerMm)});
        }
    }
    return traces;
}

void BM_TwelveLeadPageToPdf(benchmark::State& state)
{
    // These two counters report the limits next to the measurements; nothing here compares them.
    state.counters["pdf_bytes_max"] = 1000000;
    state.counters["mark_ms"] = 200;
    // Made before the loop, so building the samples is not timed, while opening, drawing and
    // closing the file are.
    const auto traces = MakeTraces();
    const std::string path = (std::filesystem::temp_directory_path() / "corvella-bench-page.pdf").string();
    for (auto _ : state) {
        CPdfDC dc;
        dc.OpenFile(path);
        DrawPage(dc, traces);
        if (!dc.CloseFile()) {
            state.SkipWithError("the PDF could not be written");
            // After SkipWithError the benchmark library expects the loop to be left at once.
            break;
        }
    }
    std::error_code ec;
    state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(path, ec));
    std::filesystem::remove(path, ec);
}
BENCHMARK(BM_TwelveLeadPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
