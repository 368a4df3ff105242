// A full settings load: the registry store read from its file and every
// value and Settings.ini key put into the store. Target: under 20 ms.

#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FullSettingsLoad(benchmark::State& state)
{
    state.counters["mark_ms"] = 20;
    TempFolder folder;
    const std::string programDir = folder.Path() + "/";
    {
        // Every value stored, pick lists full.
        CRegistryStore registry(folder / "registry");
        CSystemSettingStore::SetStorage(programDir, &registry);
        for (int n = 0; n < CSystemSettingStore::kCustomFieldCount; ++n) {
            for (int m = 1; m <= CSystemSettingStore::kCustomItemsStored; ++m)
                CSystemSettingStore::CustomItem[n][m] = "Pick list entry " + std::to_string(m);
        }
        for (std::string& name : CSystemSettingStore::OfficeName)
            name = "Department";
        CSystemSettingStore::SaveSettings();
    }
    for (auto _ : state) {
        // A fresh registry store reads its file, as at start-up.
        CRegistryStore registry(folder / "registry");
        CSystemSettingStore::SetStorage(programDir, &registry);
        CSystemSettingStore::LoadSettings();
        benchmark::DoNotOptimize(CSystemSettingStore::CustomItem[3][200]);
    }
    CSystemSettingStore::SetStorage("", nullptr);
}

BENCHMARK(BM_FullSettingsLoad)->Unit(benchmark::kMillisecond);

} // namespace
