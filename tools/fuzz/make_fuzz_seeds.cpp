// make_fuzz_seeds: writes the seed inputs of the fuzz targets, each made by
// the program's own writers from a synthetic recording, into
// <folder>/<target>/seed-*:
//
//   make_fuzz_seeds <folder>
//
//   recording      an 8-s 12-lead recording with its pace marks
//   case_members   the member files of that recording re-analysed (the raw
//                  recording left out: the readers judge the rest)
//   restore_archive a case archive of the recording, as a backup writes it
//   settings       Settings.ini and the registry store of the initial values
//
// The committed corpora under tools/fuzz/corpus were made with it; inputs
// that once found a fault sit beside them (crash-*).
#include "tools/fuzz/CaseFuzzNames.h"
#include "tools/fuzz/FuzzFiles.h"

#include <algorithm>

#include "platform/RegistryStore.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/casestore/CaseArchive.h"
#include "workstation/core/ArchiveUtils.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/review/CaliperSession.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The files of `folder` among `names`, packed as FuzzFiles.h reads them.
std::string Pack(const fs::path& folder, const std::vector<std::string>& names, const std::vector<std::string>& leave)
{
    std::string packed;
    for (size_t i = 0; i < names.size(); ++i) {
        if (std::find(leave.begin(), leave.end(), names[i]) != leave.end() || !fs::exists(folder / names[i]))
            continue;
        packed += fuzz::PackEntry(static_cast<uint8_t>(i), ReadFile(folder / names[i]));
    }
    return packed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 1;
    }
    const fs::path out = argv[1];
    const fuzz::Folder work;
    if (work.Path().empty())
        return 2;

    // The recording: 8 s (the analysis finds no beat in 5), a beat every 800 ms.
    synth::Options options;
    options.duration_ms = 8000;
    options.beats = synth::RegularBeats(400, 800, options.duration_ms);
    const fs::path caseFolder = work.Fill("0000001", {});
    if (!synth::WriteCase(synth::Generate(options), caseFolder)) {
        std::fprintf(stderr, "cannot write the recording\n");
        return 2;
    }
    bool ok = WriteFile(out / "recording" / "seed-12-leads",
                        std::string(1, '\0') + Pack(caseFolder, fuzz::RecordingNames(), {}));

    // Its analysis, as the Reanalyse command leaves it.
    CCaliperSession session;
    const CasePaths paths = MakeCasePaths(caseFolder.string());
    if (!ReanalyseCase(session, paths, 10, AnalysisSettings {}, InterpretationSettings {}, false))
        std::fprintf(stderr, "the re-analysis of the seed case failed\n");
    const std::vector<std::string> members = fuzz::CaseMemberNames();
    const std::string raw = CaseMember::kRaw[kWilsonLeads];
    ok = WriteFile(out / "case_members" / "seed-12-leads-analysed",
                   std::string(1, '\0') + Pack(caseFolder, members, {raw})) &&
         ok;

    // A case archive of the recording, as an older backup wrote it: the case
    // record and the zipped raw files.
    {
        CASE_INFO record;
        record.CaseID = "0000001";
        record.CaseName = "Seed";
        record.SampleFasion = "10";
        uint8_t block[kBackupCaseBytes];
        PackCaseRecord(record, block);
        const std::string zip = work.Path() + "/files.zip";
        const std::string archive = work.Path() + "/0000001.ctb";
        std::vector<std::string> files = {paths.raw[kWilsonLeads], paths.pace[kWilsonLeads]};
        CCaseBackup backup;
        tgBAKITEM info {kCaseInfoItem, 1, kBackupCaseBytes, block};
        std::string zipPath = zip;
        tgBAKITEM zipped {kCaseFilesItem, 2, 0, zipPath.data()};
        ok = ZipFiles(files, zip) && backup.Open(archive, 0) && backup.AddItem(info) && backup.AddItem(zipped) && ok;
        backup.Close();
        ok = WriteFile(out / "restore_archive" / "seed-raw-files", ReadFile(archive)) && ok;
    }

    // The settings the program writes on its first start.
    {
        const fs::path programDir = work.Fill("settings", {});
        CRegistryStore registry(work.Path() + "/registry");
        CSystemSettingStore::SetStorage(programDir.string() + "/", &registry);
        CSystemSettingStore::RestoreInitialValues();
        ok = CSystemSettingStore::SaveSettings() && ok;
        CSystemSettingStore::SetStorage("", nullptr);
        const std::string packed = fuzz::PackEntry(0, ReadFile(programDir / "Settings.ini")) +
                                   fuzz::PackEntry(1, ReadFile(registry.GetFilePath()));
        ok = WriteFile(out / "settings" / "seed-initial-values", packed) && ok;
    }
    if (!ok)
        std::fprintf(stderr, "a seed could not be made\n");
    return ok ? 0 : 2;
}
