// The case information XML another program writes into a new case's
// folder, read at New Patient and for the case ID of every report, at the
// largest size read (4 MiB) and all of it one element's attributes.
// Target: each read under 1 s. TinyXML-2 took 1.8 s for 20,000 attributes
// (209 KB), 11.9 s for 60,000 (650 KB) and minutes at 4 MiB; the one
// builder refuses the element once its start tag is read.

#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseInfoXml.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kReadMarkMs = 1000;

// A case information file of `bytes` bytes at most whose Name element
// holds all but a few of them as attributes.
std::string ManyAttributes(size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CaseInfo>\n<Name";
    const std::string end = ">Li</Name>\n<CaseID>0000007</CaseID>\n</CaseInfo>\n";
    for (int k = 0;; ++k) {
        const std::string attribute = " a" + std::to_string(k) + "=\"0\"";
        if (text.size() + attribute.size() + end.size() > bytes)
            break;
        text += attribute;
    }
    return text + end;
}

void BM_ReadCaseInfoOfManyAttributes(benchmark::State& state)
{
    TempFolder folder;
    const std::string path = folder.Path() + "/0000007.xml";
    const std::string text = ManyAttributes(kMaxCaseInfoXmlBytes);
    TempFolder::WriteFile(path, text);
    state.counters["mark_ms"] = kReadMarkMs;
    state.counters["file_bytes"] = static_cast<double>(text.size());
    const bool caseId = state.range(0) == 1;
    state.SetLabel(caseId ? "case ID of a report" : "New Patient");
    const SYSTEMTIME now {2024, 5, 3, 2, 10, 0, 0, 0};
    for (auto _ : state) {
        if (caseId) {
            benchmark::DoNotOptimize(GetCaseIdFromXml(path));
        } else {
            CASE_INFO record;
            AcquisitionPlan plan;
            std::array<std::string, 4> items;
            benchmark::DoNotOptimize(ReadCaseInfoXml(path, record, plan, items, now));
        }
    }
}
BENCHMARK(BM_ReadCaseInfoOfManyAttributes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
