// Import of a 10-s 12-lead 500 Hz aECG file (parse, resample, files, row;
// target under 50 ms) and export of 10 s of 12 leads (target under 20 ms).

#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

void BM_ImportTenSeconds500Hz(benchmark::State& state)
{
    TempFolder temp;
    const std::string source = temp.Path() + "/src";
    const std::string programDir = temp.Path() + "/prog/";
    fs::create_directories(source);
    fs::create_directories(programDir);
    std::vector<std::pair<std::string, std::string>> leads;
    int lead = 0;
    for (const std::string& code : TwelveLeadCodes()) {
        std::string digits;
        for (int k = 0; k < 5000; ++k) {
            if (k)
                digits += ' ';
            digits += std::to_string(static_cast<int>(900 * std::sin(2 * M_PI * k / 425.0 + lead)));
        }
        leads.emplace_back(code, digits);
        ++lead;
    }
    CCaseImporter importer(programDir, ImportSettings {});
    state.counters["mark_ms"] = 50;
    // A file already imported is refused, so every run imports a file of its
    // own: the same recording, its bytes made different by a comment.
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "a" + std::to_string(++run) + ".aECG";
        const std::string path = source + "/" + name;
        WriteText(path,
                  MiniAecg(leads, "0.002", "uV",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- run " + std::to_string(run) + " -->\n"));
        AddCaseInformation(path);
        StampAecgCode(path.c_str());
        case_info_dev record;
        ReadAecgPatientInfo(path, record);
        record.strFileName = name;
        state.ResumeTiming();
        std::string caseId, reason;
        if (!importer.ImportFile(source, record, caseId, reason)) {
            state.SkipWithError(reason.c_str());
            break;
        }
    }
}
BENCHMARK(BM_ImportTenSeconds500Hz)->Unit(benchmark::kMillisecond);

void BM_ExportTenSeconds(benchmark::State& state)
{
    TempFolder temp;
    const std::string samples = temp.Path() + "/tmpecg.kdx";
    WriteRaw(samples, SyntheticFrames(12, 10000));
    const CASE_INFO record = SyntheticCase("0000001");
    state.counters["mark_ms"] = 20;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ExportAecgXml(samples, temp.Path() + "/out.xml", record, kAecgWilsonLeads, 12, 0, false));
}
BENCHMARK(BM_ExportTenSeconds)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The document text alone, without the file.
void BM_BuildDocumentTenSeconds(benchmark::State& state)
{
    const std::vector<int16_t> samples = SyntheticFrames(12, 10000);
    const CASE_INFO record = SyntheticCase("0000001");
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildAecgDocument(record, kAecgWilsonLeads, 12, samples, "id"));
}
BENCHMARK(BM_BuildDocumentTenSeconds)->Unit(benchmark::kMillisecond);

} // namespace
