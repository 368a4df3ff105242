// Start-up of the developer tools, run as a user runs them (a process of
// its own, here without arguments, so it prints its usage and ends):
// marks: a tool starts and ends in under 10 ms and loads at most 20 shared
// libraries. The print system is loaded only where something prints, so
// the tools that link the report devices no longer bring it along.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double kStartMarkMs = 10.0;
constexpr int kLibraryMark = 20;

// Runs the program without arguments; its output goes to `output` (a file)
// or nowhere. Results: the exit status; -1 when it cannot be started.
int Run(const std::string& program, const std::vector<std::string>& extraEnvironment, const std::string& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string sink = output.empty() ? "/dev/null" : output;
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return status;
}

// The shared objects the dynamic loader loads for one run of the program
// (those it loads at start and any opened later), from its own account.
int LoadedLibraries(const std::string& program)
{
    char pattern[] = "/tmp/corvella-toolstart-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0)
        return -1;
    close(fd);
    const std::string log = pattern;
    int count = -1;
    if (Run(program, {"LD_DEBUG=files"}, log) >= 0) {
        FILE* file = std::fopen(log.c_str(), "r");
        if (file != nullptr) {
            count = 0;
            char line[4096];
            // One "file=<name> [0];  generating link map" line per object
            // loaded.
            while (std::fgets(line, sizeof line, file) != nullptr) {
                if (std::string(line).find("generating link map") != std::string::npos)
                    ++count;
            }
            std::fclose(file);
        }
    }
    unlink(log.c_str());
    return count;
}

void ToolStart(benchmark::State& state, const char* program)
{
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (Run(program, {}, std::string()) < 0) {
            state.SkipWithError("the tool cannot be started");
            return;
        }
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const int libraries = LoadedLibraries(program);
    state.counters["median_ms"] = median;
    state.counters["mark_ms"] = kStartMarkMs;
    state.counters["libraries"] = libraries;
    state.counters["mark_libraries"] = kLibraryMark;
    state.counters["within_marks"] = median < kStartMarkMs && libraries >= 0 && libraries <= kLibraryMark ? 1 : 0;
}

// What starting any process costs on this machine now: the tools' times
// are read against it on a busy machine.
BENCHMARK_CAPTURE(ToolStart, baseline_true, "/bin/true")->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ToolStart, module_case, MODULE_CASE_PATH)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ToolStart, report_case, REPORT_CASE_PATH)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ToolStart, reanalyse_case, REANALYSE_CASE_PATH)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ToolStart, aecg_case, AECG_CASE_PATH)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
