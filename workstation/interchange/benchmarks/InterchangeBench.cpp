// Import of a 10-s 12-lead 500 Hz aECG file (parse, resample, files, row;
// target under 50 ms) and export of 10 s of 12 leads (target under 20 ms).
// Documents that demand more work than they hold are refused in the time
// their text takes to read: 100,000 and 300,000 attributes on lead V1's
// scale (1.7 and 4 MB) and 20,000 elements under a 300,000-byte attribute
// default (1 MB), each by the import's reading and by the stamp (target
// under 500 ms each; the stamp once took 80 s, 14 min 52 s and 22-43 s).

#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgDocument.h"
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

// A twelve-lead document of 10 s at 1000 a second, as the tests write it.
std::string TwelveLeadsTenSeconds()
{
    std::vector<std::pair<std::string, std::string>> leads;
    std::string digits;
    for (int k = 0; k < 10000; ++k)
        digits += std::to_string(k % 50) + " ";
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, digits);
    return MiniAecg(leads, "0.001");
}

// Reads the document as the import does (range 0) or stamps it (1): each
// must refuse it.
void RefusedBy(benchmark::State& state, const std::string& text)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/hostile.aECG";
    WriteText(path, text);
    state.counters["mark_ms"] = 500;
    const bool stamp = state.range(0) == 1;
    state.SetLabel(stamp ? "stamp" : "import's reading");
    for (auto _ : state) {
        CAecgDocument document;
        std::string why;
        if (stamp ? StampAecgFile(path, "QVX", kMaxAecgDocumentBytes, &why) == 1 : document.Load(path)) {
            state.SkipWithError("the document was taken");
            break;
        }
    }
}

// Lead V1's scale with `count` attributes more.
std::string WithAttributesOnV1(int count)
{
    std::string text = TwelveLeadsTenSeconds();
    std::string many;
    for (int k = 0; k < count; ++k)
        many += " a" + std::to_string(k) + "=\"1\"";
    const std::string scale = "<scale value=\"1\" unit=\"uV\"";
    return text.insert(text.find(scale, text.find("MDC_ECG_LEAD_V1")) + scale.size(), many);
}

void BM_RefuseHundredThousandAttributes(benchmark::State& state)
{
    RefusedBy(state, WithAttributesOnV1(100000));
}
BENCHMARK(BM_RefuseHundredThousandAttributes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RefuseThreeHundredThousandAttributes(benchmark::State& state)
{
    RefusedBy(state, WithAttributesOnV1(300000));
}
BENCHMARK(BM_RefuseThreeHundredThousandAttributes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RefuseDefaultsThatMultiplyTheText(benchmark::State& state)
{
    std::string text = TwelveLeadsTenSeconds();
    std::string many;
    for (int k = 0; k < 20000; ++k)
        many += "<z/>";
    text.insert(text.find("<id "), many);
    text.insert(text.find("<AnnotatedECG"),
                "<!DOCTYPE AnnotatedECG [<!ATTLIST z junk CDATA \"" + std::string(300000, 'x') + "\">]>\n");
    RefusedBy(state, text);
}
BENCHMARK(BM_RefuseDefaultsThatMultiplyTheText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
