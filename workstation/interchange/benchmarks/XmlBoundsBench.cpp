// The work and memory a document can still demand of the import.
//
// Sequence sets: a 10-s twelve-lead document with 100,000 sets more, each a
// time sequence of its own start (or of one start and its own rate), is
// refused by the import's reading in under 1 s, and the refusal names six
// of them in a few hundred bytes (2,000 at most). Each set's start and rate
// was compared with every one before: 15.6 and 19.6 s, and the rates
// refusal listed 28,325 rates in 1.24 MB.
//
// Small elements: a stamped 10-s document with 1,000,000 elements <a>1</a>
// (about 10 MB) is imported by aecg_case, and stamped by it, at a peak of
// under 100 MiB each. A tree of TinyXML-2 took 314 MB for the import.
//
// The info XML beside a report, 4 MiB of one element's attributes, is
// refused by its update in under 1 s (TinyXML-2: minutes).
//
// Namespace declarations and names: a 10-s document with 100,000
// namespace declarations on its root (4.1 MB) or 1,000,000 (40 MB), or
// with 1,000,000 elements of distinct names (10 MB), is refused by the
// import's reading and by aecg_case stamp in under 1 s each. They took
// 1.8-2.8 s and 5.3 s (4.1 MB), 25 s (40 MB) and 5.2 s a parse (10 MB).

#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/AecgReader.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/interchange/SampleConversion.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kExtraSets = 100000;
constexpr double kSetsMarkMs = 1000;
constexpr double kRefusalMostBytes = 2000;
constexpr double kPeakMarkMiB = 100;

// A twelve-lead document of 10 s at 1000 a second.
std::string TenSecondsOfTwelveLeads()
{
    std::vector<std::pair<std::string, std::string>> leads;
    std::string digits;
    for (int k = 0; k < 10000; ++k)
        digits += std::to_string(k % 50 - 25) + " ";
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, digits);
    return MiniAecg(leads, "0.001");
}

// The document with `count` sets more, each a time sequence: of its own
// start (a second after the one before, about 17 MB for 100,000), or of
// the document's start at a rate of its own (1000.5, 1001, 1001.5 ... a
// second, half of them no whole number).
std::string WithManySets(int count, bool ownRates)
{
    std::string text = TenSecondsOfTwelveLeads();
    std::string sets;
    const std::time_t first = 1680705013; // 2023-04-05 14:30:13 UTC
    char head[40], increment[40];
    for (int k = 0; k < count; ++k) {
        std::tm time {};
        const std::time_t at = first + (ownRates ? -1 : k);
        gmtime_r(&at, &time);
        std::strftime(head, sizeof head, "%Y%m%d%H%M%S", &time);
        sets += std::string("<component><sequenceSet><component><sequence><code code=\"TIME_ABSOLUTE\"/><value "
                            "xsi:type=\"GLIST_TS\"><head value=\"") +
                head + "\"/>";
        if (ownRates) {
            std::snprintf(increment, sizeof increment, "%.12g", 1.0 / (1000.5 + 0.5 * k));
            sets += std::string("<increment value=\"") + increment + "\" unit=\"s\"/>";
        }
        sets += "</value></sequence></component></sequenceSet></component>\n";
    }
    return text.insert(text.find("  </series>"), sets);
}

void BM_ImportRefusesManySets(benchmark::State& state)
{
    TempFolder temp;
    const bool ownRates = state.range(0) == 1;
    const std::string path = temp.Path() + "/sets.aECG";
    const std::string text = WithManySets(kExtraSets, ownRates);
    WriteText(path, text);
    state.SetLabel(ownRates ? "one start, a rate each" : "a start each");
    state.counters["mark_ms"] = kSetsMarkMs;
    state.counters["document_MiB"] = static_cast<double>(text.size()) / (1 << 20);
    std::string why;
    for (auto _ : state) {
        const int r = ImportAecgFile(path, temp.Path() + "/ecg.kdx", "", 0, 1000, 1000.0f, nullptr, nullptr, &why);
        if (r != (ownRates ? -15 : kAecgSetsApart)) {
            state.SkipWithError(("the import said " + std::to_string(r) + ": " + why).c_str());
            break;
        }
    }
    state.counters["refusal_bytes"] = static_cast<double>(why.size());
    state.counters["refusal_bytes_max"] = kRefusalMostBytes;
}
BENCHMARK(BM_ImportRefusesManySets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs the command under GNU time, a small process: a child spawned from
// this one would count this process's own peak as its own. Results: true
// when it ended with 0; its peak resident size in MiB.
bool PeakOfRun(const std::vector<std::string>& command, const std::string& report, double& peakMiB)
{
    std::vector<std::string> words = {"/usr/bin/time", "-f", "%M", "-o", report};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (!started || waitpid(child, &status, 0) != child)
        return false;
    long kilobytes = 0;
    std::FILE* file = std::fopen(report.c_str(), "r");
    const bool read = file && std::fscanf(file, "%ld", &kilobytes) == 1;
    if (file)
        std::fclose(file);
    peakMiB = static_cast<double>(kilobytes) / 1024.0;
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PeakOfSmallElements(benchmark::State& state)
{
    TempFolder temp;
    const bool stamp = state.range(0) == 1;
    const std::string path = temp.Path() + "/small.aECG";
    std::string text = TenSecondsOfTwelveLeads();
    std::string small;
    for (int k = 0; k < 1000000; ++k)
        small += "<a>1</a>\n";
    text.insert(text.find("</AnnotatedECG>"), small);
    WriteText(path, text);
    std::string why;
    if (!AddCaseInformation(path, &why) || StampAecgCode(path.c_str(), "QVX", &why) != 1) {
        state.SkipWithError(("the document would not stamp: " + why).c_str());
        return;
    }
    state.SetLabel(stamp ? "aecg_case stamp" : "aecg_case import");
    state.counters["document_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    double peak = 0;
    int run = 0;
    for (auto _ : state) {
        const std::string program = temp.Path() + "/program" + std::to_string(++run) + "/";
        fs::create_directories(program);
        const std::vector<std::string> command =
            stamp ? std::vector<std::string> {AECG_CASE_PATH, "stamp", path}
                  : std::vector<std::string> {AECG_CASE_PATH, "import", path, program};
        double runPeak = 0;
        if (!PeakOfRun(command, temp.Path() + "/peak", runPeak)) {
            state.SkipWithError("aecg_case failed");
            break;
        }
        peak = std::max(peak, runPeak);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["peak_MiB_max"] = kPeakMarkMiB;
}
BENCHMARK(BM_PeakOfSmallElements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_InfoUpdateRefusesManyAttributes(benchmark::State& state)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/0000007_info.xml";
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CaseInfo>\n<Name";
    const std::string end = ">Li</Name>\n</CaseInfo>\n";
    for (int k = 0; text.size() + end.size() + 16 < (size_t {4} << 20); ++k)
        text += " a" + std::to_string(k) + "=\"0\"";
    text += end;
    state.counters["mark_ms"] = 1000;
    state.counters["file_bytes"] = static_cast<double>(text.size());
    for (auto _ : state) {
        state.PauseTiming();
        WriteText(path, text);
        state.ResumeTiming();
        if (ExportDataXml(path, CASE_INFO(), "sinus rhythm", nullptr, nullptr, nullptr, false) != 0) {
            state.SkipWithError("the update took the file");
            break;
        }
    }
}
BENCHMARK(BM_InfoUpdateRefusesManyAttributes)->Unit(benchmark::kMillisecond);

// The 10-s document with `count` namespace declarations on its root, or
// `count` elements of distinct names before its end.
std::string WithNamespacesOrNames(int count, bool names)
{
    std::string text = TenSecondsOfTwelveLeads();
    std::string more;
    for (int k = 0; k < count; ++k)
        more += names ? "<n" + std::to_string(k) + "/>"
                      : " xmlns:p" + std::to_string(k) + "=\"urn:hl7-org:v3:extension:" + std::to_string(k) + "\"";
    if (names)
        return text.insert(text.find("</AnnotatedECG>"), more);
    const size_t root = text.find("<AnnotatedECG");
    return text.insert(root + std::strlen("<AnnotatedECG"), more);
}

void BM_RefusesNamespacesAndNames(benchmark::State& state)
{
    TempFolder temp;
    const int count = static_cast<int>(state.range(0));
    const bool names = state.range(1) == 1;
    const bool stamp = state.range(2) == 1;
    const std::string path = temp.Path() + "/many.aECG";
    const std::string text = WithNamespacesOrNames(count, names);
    WriteText(path, text);
    state.SetLabel(std::string(names ? "distinct names, " : "namespace declarations, ") +
                   (stamp ? "aecg_case stamp" : "the import's reading"));
    state.counters["mark_ms"] = 1000;
    state.counters["document_MiB"] = static_cast<double>(text.size()) / (1 << 20);
    for (auto _ : state) {
        if (stamp) {
            std::string out;
            if (RunCommand(std::string(AECG_CASE_PATH) + " stamp '" + path + "' 2>&1", &out) == 0) {
                state.SkipWithError("the stamp took the document");
                break;
            }
        } else {
            CAecgDocument document;
            if (document.Load(path)) {
                state.SkipWithError("the import's reading took the document");
                break;
            }
        }
    }
}
BENCHMARK(BM_RefusesNamespacesAndNames)
    ->Args({100000, 0, 0})
    ->Args({100000, 0, 1})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 0, 1})
    ->Args({1000000, 1, 0})
    ->Args({1000000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
