// Listing a large ini section and the section names of a file with many
// sections. Both must grow linearly with the file: at 80,000 keys a
// listing once took seconds. Arguments: keys (or sections) in the file.

#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A file with one section of `keys` distinct keys, or `keys` sections of
// one key each.
std::string MakeIni(int keys, bool sectionPerKey)
{
    std::string text = sectionPerKey ? "" : "[Big]\n";
    for (int i = 0; i < keys; ++i) {
        if (sectionPerKey)
            text += "[Section" + std::to_string(i) + "]\n";
        text += "Key" + std::to_string(i) + "=Value " + std::to_string(i) + "\n";
    }
    return text;
}

void BM_IniWholeSection(benchmark::State& state)
{
    TempFolder folder;
    const std::string path = folder / "big.ini";
    TempFolder::WriteFile(path, MakeIni(static_cast<int>(state.range(0)), false));
    const CIniFile ini(path);
    for (auto _ : state) {
        auto pairs = ini.GetSection("big");
        benchmark::DoNotOptimize(pairs.data());
    }
    state.SetComplexityN(state.range(0));
}

void BM_IniSectionNames(benchmark::State& state)
{
    TempFolder folder;
    const std::string path = folder / "many.ini";
    TempFolder::WriteFile(path, MakeIni(static_cast<int>(state.range(0)), true));
    const CIniFile ini(path);
    for (auto _ : state) {
        auto names = ini.GetSectionNames();
        benchmark::DoNotOptimize(names.data());
    }
    state.SetComplexityN(state.range(0));
}

// The profile call a caller makes: the file read and parsed, then listed.
void BM_ProfileSectionFromFile(benchmark::State& state)
{
    TempFolder folder;
    const std::string path = folder / "big.ini";
    TempFolder::WriteFile(path, MakeIni(static_cast<int>(state.range(0)), false));
    for (auto _ : state) {
        auto lines = GetPrivateProfileSection("Big", path);
        benchmark::DoNotOptimize(lines.data());
    }
}

BENCHMARK(BM_IniWholeSection)
    ->Arg(10000)
    ->Arg(80000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_IniSectionNames)
    ->Arg(10000)
    ->Arg(80000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ProfileSectionFromFile)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace
