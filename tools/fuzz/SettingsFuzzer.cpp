// The settings over fuzzed files: Settings.ini of the program folder and
// the registry store's file, as LoadSettings reads them at start-up; a
// damaged value falls back to its initial one, never a crash.
#include "tools/fuzz/FuzzFiles.h"

#include "platform/RegistryStore.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fuzz::Folder folder;
    static std::unique_ptr<CRegistryStore> registry;
    if (folder.Path().empty())
        return 0;
    if (!registry)
        registry = std::make_unique<CRegistryStore>(folder.Path() + "/registry");
    const std::string registryName = std::filesystem::path(registry->GetFilePath()).filename().string();
    fuzz::Files files = fuzz::SplitInput(data, size, {"Settings.ini", registryName});
    fuzz::Files registryFiles;
    if (const auto found = files.find(registryName); found != files.end()) {
        registryFiles.insert(*found);
        files.erase(found);
    }
    const std::string programDir = folder.Fill("program", files) + "/";
    folder.Fill("registry", registryFiles);
    registry->SetFolder(folder.Path() + "/registry"); // read again from the new file
    CSystemSettingStore::RestoreInitialValues();
    CSystemSettingStore::SetStorage(programDir, registry.get());
    CSystemSettingStore::LoadSettings();
    CSystemSettingStore::LoadSettings("TAVROX");
    CSystemSettingStore::SetStorage("", nullptr);
    return 0;
}
