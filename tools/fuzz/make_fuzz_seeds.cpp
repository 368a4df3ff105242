// make_fuzz_seeds: writes the seed inputs of the fuzz targets, each made by
// the programs' own writers from synthetic recordings and one of the shared
// set, into <folder>/<target>/seed-*:
//
//   make_fuzz_seeds <folder>
//
//   recording       an 8-s 12-lead recording with its pace marks; 20 s of 12
//                   leads with the Frank leads and a premature beat; a paced
//                   10-s recording (its first byte asks for the paced road)
//                   and an 8-s 18-lead one with the Frank leads
//   case_members    the member files of each recording re-analysed (the raw
//                   recordings left out: the readers judge the rest), with
//                   every module's results the analysis writes: the Frank
//                   modules', HRT's for the premature beat, FCG's spectra
//                   for more than 16.4 s, the pacemaker's for the paced case
//   module_loaders  the same analysed members with what each module window
//                   saves through its read state (SAECG choice, HRT events,
//                   HRV, pacing classes, FCG view, ST box, QT marks, TVCG
//                   choice, HFE marks, the VCG record); the first byte also
//                   says paced; each again without the filtered samples
//   restore_archive a case archive of the 8-s recording, as a backup writes it
//   settings        Settings.ini and the registry store of the initial values
//   aecg_import     a stamped 250-ms 12-lead aECG document of our own
//                   export with its info companion (UTF-8, every field) and
//                   pace file; the same with a companion in GB2312; an
//                   18-lead one
//   case_database   a program folder holding the 12-lead document imported
//                   as case 0000001 and a backup set of it: as it is; with an
//                   index page damaged; without its database; with a folder
//                   no row lists and the marks of a recording and an import a
//                   kill cut short; with a database file that is none
//   cart_print      a 3-s cart case cut from a recording of the shared set
//                   (RECORDINGS_DIR) for every road of the target; for the
//                   average beats (in each of its column layouts) and the
//                   ST map also with the cart's analysis, which they read
//                   (CartFuzzSeeds.h)
//
// The committed corpora under tools/fuzz/corpus were made with it; inputs
// that once found a fault sit beside them (crash-*).
#include "tools/fuzz/CaseFuzzNames.h"
#include "tools/fuzz/CartFuzzSeeds.h"
#include "tools/fuzz/FuzzFiles.h"
#include "tools/fuzz/StoreFuzzNames.h"

#include <algorithm>

#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/RegistryStore.h"
#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/InterpretationSettings.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/casestore/CaseArchive.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/CCalcHRV.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/modules/variability/HrvDisplay.h"
#include "workstation/modules/variability/HrvResultFile.h"
#include "workstation/modules/vector/CTvcgBeatSelection.h"
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/TvcgClose.h"
#include "workstation/core/ArchiveUtils.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseImport.h"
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

using fuzz::ReadFile;
using fuzz::WriteFile;

// A synthetic case in `folder`: the Wilson recording and, when asked, the
// Frank one. Results: true when they were written.
bool WriteRecording(const fs::path& folder, int channels, int duration_ms, const std::vector<synth::Beat>& beats,
                    bool frank)
{
    synth::Options options;
    options.channels = channels;
    options.duration_ms = duration_ms;
    options.beats = beats;
    if (!synth::WriteCase(synth::Generate(options), folder))
        return false;
    if (!frank)
        return true;
    options.leadSystem = 1;
    options.channels = 3;
    return synth::WriteCase(synth::Generate(options), folder);
}

// Beats every rr_ms, the beat `premature` (an index, -1 for none) a
// ventricular one 40 % early and followed by a full compensatory pause.
std::vector<synth::Beat> BeatsWithPremature(int duration_ms, int rr_ms, int premature)
{
    std::vector<synth::Beat> beats;
    int at = 400;
    for (int i = 0; at < duration_ms - 300; ++i) {
        if (i == premature) {
            beats.push_back({at - rr_ms * 4 / 10, synth::BeatKind::Ventricular});
            at += rr_ms;
        }
        beats.push_back({at, synth::BeatKind::Normal});
        at += rr_ms;
    }
    return beats;
}

// What the module windows save of a case, each through a read state of its
// own as the window does. Results: false when a save failed.
bool SaveWindowFiles(const std::string& caseFolder, int leads, bool paced)
{
    bool ok = true;
    const auto saved = [&ok](const char* what, bool done) {
        if (!done)
            std::fprintf(stderr, "the %s window's save failed\n", what);
        ok = done && ok;
    };
    const auto open = [&caseFolder] {
        auto state = std::make_shared<CCaseReadState>();
        return state->Open(caseFolder) ? state : nullptr;
    };
    std::string why;
    saved("HFECG", PrepareHfeResult(leads, caseFolder, &why) == 1);
    if (auto state = open()) {
        CHfeResult hfe(leads, state);
        saved("HFECG", hfe.LoadStored() == 1 && hfe.ToggleMark(1, 0, 1) == 1 && hfe.Save("HFE seed") == 1);
    }
    if (auto state = open()) {
        CVlpAnalysis analysis(3);
        analysis.UseCase(state);
        analysis.LoadSelection();
        analysis.RunAnalysis();
        analysis.m_strDiagnosis = "SAECG seed";
        saved("SAECG", analysis.SaveConclusionAndChoice(true));
    }
    if (auto state = open()) {
        CCalcHRT calc;
        calc.Init(leads, *state);
        HrtFileContents contents;
        const HrtFileOutcome found = FindHrtFile(calc, *state, contents);
        saved("HRT", StoreHrtFile(*state, found, contents) == CaseSaveOutcome::Saved);
    }
    if (auto state = open()) {
        HrvDisplay display;
        std::unique_ptr<CCalcHRV> calc;
        if (LoadHrvDisplay(leads, *state, display, &calc) && calc != nullptr)
            saved("HRV", SaveHrvFile(*calc, *state, "HRV seed") == CaseSaveOutcome::Saved);
    }
    if (auto state = open()) {
        if (paced) {
            CCalcPMEcg calc(leads, state);
            saved("PMECG", calc.AnalyseAndSave());
        } else {
            saved("PMECG", SavePaceMakerParams(*state, PaceMakerParams::Defaults()) == CaseSaveOutcome::Saved);
        }
    }
    if (auto state = open()) {
        CCalcFcg fcg(leads, state);
        fcg.Init(leads);
        fcg.Analyse();
        saved("FCG", fcg.SaveViewAndConclusion("FCG seed") == CaseSaveOutcome::Saved);
    }
    if (auto state = open())
        saved("STLE", SaveStleResult(*state, StleResult {1, "ST seed"}) == CaseSaveOutcome::Saved);
    if (auto state = open()) {
        CQtCaseData qt(leads, state);
        const std::string conclusion = "QT seed";
        saved("QT", qt.Open() && qt.Save(&conclusion));
    }
    if (auto state = open()) {
        CTvcgBeatSelection selection;
        const int beats = CountBeatRecords(MakeCasePaths(caseFolder).beats[kFrankLeads]);
        if (beats > 0 && LoadTvcgSelection(selection, *state, beats)) {
            selection.SetAll(true);
            selection.SetBeat(0, false);
            saved("TVCG", SaveTvcgSelection(*state, selection) == CaseSaveOutcome::Saved);
        }
    }
    if (auto state = open()) {
        CVcgBoundaryEditor editor;
        editor.UseCase(state);
        if (editor.Load())
            saved("VCG", editor.Save("VCG seed"));
    }
    return ok;
}

// A stamped aECG document of `channels` Wilson leads, 250 ms of a synthetic
// recording as our own export writes it, the patient's texts from `record`:
// short, so that the fuzzer's changes fall on the patient's data and the
// companions as often as on the samples. Results: the document; "" when it
// could not be made.
std::string StampedDocument(const fuzz::Folder& work, int channels, const CASE_INFO& record)
{
    const fs::path folder = work.Fill("document", {});
    synth::Options options;
    options.channels = channels;
    options.duration_ms = 250;
    options.beats = synth::RegularBeats(100, 800, 250);
    const std::string document = (folder / "case.aECG").string();
    if (!synth::WriteCase(synth::Generate(options), folder) ||
        ExportAecgXml(MakeCasePaths(folder.string()).raw[kWilsonLeads], document, record, kAecgWilsonLeads, channels, 0,
                      false) != 1 ||
        StampAecgFile(document, kDefaultAecgCodeKey, kMaxAecgDocumentBytes) != 1)
        return {};
    return ReadFile(document);
}

// The aECG import's seeds. Results: the 12-lead document; "" when a seed
// could not be made.
std::string WriteImportSeeds(const fs::path& out, const fuzz::Folder& work)
{
    CASE_INFO record;
    record.CaseName = "张三";
    record.CaseSex = "1";
    record.CaseBirthday = SYSTEMTIME {1980, 2, 0, 29, 0, 0, 0, 0};
    record.CheckTime = SYSTEMTIME {2023, 4, 3, 5, 14, 30, 27, 0};
    record.SampleFasion = "10";
    const std::string twelve = StampedDocument(work, 12, record);
    record.SampleFasion = "30";
    const std::string eighteen = StampedDocument(work, 18, record);
    if (twelve.empty() || eighteen.empty())
        return {};
    const std::string fields = "<caseName>Li Si</caseName><sex>Female</sex><age>43</age><agemonth>2</agemonth>"
                               "<ageday>5</ageday><height>168</height><weight>61</weight><asection>Cardiology"
                               "</asection><hb>12</hb><yzlb>Z-88</yzlb><id>110101198002290021</id><pace>0</pace>"
                               "<phone>555-0101</phone><caseAddr>1 Main St</caseAddr><SampleType>10</SampleType>"
                               "<checktime>2023-04-05 14:30:27</checktime><clinical_diagnosis>chest pain"
                               "</clinical_diagnosis><chief>palpitations</chief><casesource>2</casesource>"
                               "<devicename>TAVROB</devicename>";
    const std::string utf8Info =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<otherparam>" + fields + "</otherparam>\n";
    // 李四 and 女 in GB2312.
    const std::string gbInfo = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<otherparam><caseName>\xC0\xEE\xCB\xC4"
                               "</caseName><sex>\xC5\xAE</sex><age>43</age></otherparam>\n";
    const std::string pace(250, '\0');
    bool ok = WriteFile(out / "aecg_import" / "seed-12-leads-with-companions",
                        fuzz::PackEntry(0, twelve) + fuzz::PackEntry(1, utf8Info) + fuzz::PackEntry(2, pace));
    ok = WriteFile(out / "aecg_import" / "seed-12-leads-gb2312-companion",
                   fuzz::PackEntry(0, twelve) + fuzz::PackEntry(1, gbInfo)) &&
         ok;
    ok = WriteFile(out / "aecg_import" / "seed-18-leads", fuzz::PackEntry(0, eighteen)) && ok;
    return ok ? twelve : std::string();
}

// The case database's seeds: `document` imported as the one case of a
// program folder, with a backup set of that database. Results: true when
// written.
bool WriteDatabaseSeeds(const fs::path& out, const fuzz::Folder& work, const std::string& document)
{
    const fs::path program = work.Fill("program", {});
    const fs::path source = work.Fill("import", {{"case.aECG", document}});
    std::string caseId, reason;
    if (!ImportSingleAecgFile((source / "case.aECG").string(), program.string() + "/", caseId, reason)) {
        std::fprintf(stderr, "the database seed's import failed: %s\n", reason.c_str());
        return false;
    }
    std::error_code ec;
    fs::create_directories(program / "backup", ec);
    if (caseId != "0000001" ||
        BackupCaseDatabase(program.string() + "/", (program / "backup").string(), "cmg240506", 0) != 1) {
        std::fprintf(stderr, "the database seed's case %s could not be backed up\n", caseId.c_str());
        return false;
    }
    // Of a recording the start asks only whether it is there: one frame of
    // it leaves the fuzzer's changes to what is read.
    const std::string frame = ReadFile(program / "Archive/0000001/ecg.kdx").substr(0, 24);
    fuzz::WriteFile(program / "Archive/0000001/ecg.kdx", frame);
    const std::vector<std::string> names = fuzz::CaseDatabaseNames();
    const std::string whole = fuzz::PackFolder(program, names, {});
    bool ok = WriteFile(out / "case_database" / "seed-one-imported-case", whole);

    // The marks a kill leaves (names 6 to 11): a folder no row lists, kept
    // by an import of the same document, a recording cut short in it, and
    // an import's case folder whose row never came.
    const std::string digest = ReadFile(program / "Archive/0000001/ImportedFrom.sha256");
    ok = WriteFile(out / "case_database" / "seed-unlisted-folder-and-marks",
                   whole + fuzz::PackEntry(6, frame) + fuzz::PackEntry(7, digest) + fuzz::PackEntry(8, "") +
                       fuzz::PackEntry(9, "ecg.kdx\n") + fuzz::PackEntry(10, "") + fuzz::PackEntry(11, "")) &&
         ok;
    // No database, or a file that is none: made anew, the backup offered
    // and the folder listed again.
    const std::string withoutDatabase = fuzz::PackFolder(program, names, {names[0]});
    ok = WriteFile(out / "case_database" / "seed-database-lost", withoutDatabase) && ok;
    ok = WriteFile(out / "case_database" / "seed-database-overwritten",
                   fuzz::PackEntry(0, std::string(4096, 'x')) + withoutDatabase) &&
         ok;

    // Random bytes over the root page of an index, as a tester damaged it:
    // the table is whole and the database is rebuilt from its rows.
    std::string damaged = ReadFile(program / kCaseDatabaseFile);
    {
        CADODatabase db;
        CADOParameter page;
        if (!db.Open((program / kCaseDatabaseFile).string(), CADODatabase::OpenMode::ReadOnly) ||
            !db.ExecuteScalar("SELECT rootpage FROM sqlite_master WHERE name = ?", {kCaseIndexes[2]}, page))
            return false;
        const size_t at = static_cast<size_t>(page.AsInteger() - 1) * 4096;
        uint32_t noise = 1234;
        for (size_t i = at; i < at + 4096 && i < damaged.size(); ++i) {
            noise = noise * 1103515245 + 12345;
            damaged[i] = static_cast<char>(noise >> 16);
        }
    }
    return WriteFile(out / "case_database" / "seed-index-damaged", fuzz::PackEntry(0, damaged) + withoutDatabase) && ok;
}

struct SeedCase {
    const char* name;
    int leads; // Wilson: 12, 15 or 18
    int duration_ms;
    std::vector<synth::Beat> beats;
    bool frank;
    bool paced;
};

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

    // 8 s (the analysis finds no beat in 5), a beat every 800 ms; 22 s for
    // FCG's spectra (more than 16.4 s) and HRT (a premature beat after three
    // normal ones, twenty normal ones after it, the first and last beats
    // left out by the analysis); a paced case; 18 leads, which the module
    // pages lay out in parts.
    const std::vector<SeedCase> cases = {
        {"12-leads", 12, 8000, synth::RegularBeats(400, 800, 8000), false, false},
        {"12-leads-frank-premature-22s", 12, 22000, BeatsWithPremature(22000, 700, 5), true, false},
        {"12-leads-paced", 12, 10000, synth::RegularBeats(400, 800, 10000, synth::BeatKind::Paced), false, true},
        {"18-leads-frank", 18, 8000, synth::RegularBeats(400, 800, 8000), true, false},
    };
    bool ok = true;
    const std::vector<std::string> members = fuzz::CaseMemberNames();
    const std::string raw = CaseMember::kRaw[kWilsonLeads];
    const std::string rawFrank = CaseMember::kRaw[kFrankLeads];
    for (const SeedCase& seed : cases) {
        const fs::path caseFolder = work.Fill(seed.name, {});
        if (!WriteRecording(caseFolder, seed.leads, seed.duration_ms, seed.beats, seed.frank)) {
            std::fprintf(stderr, "cannot write the recording %s\n", seed.name);
            return 2;
        }
        // The first byte: the lead count, and the paced road (RecordingFuzzer.cpp).
        const int leadChoice = (seed.leads - 12) / 3;
        const char first = static_cast<char>(leadChoice + (seed.paced ? 3 : 0));
        ok = WriteFile(out / "recording" / (std::string("seed-") + seed.name),
                       std::string(1, first) + fuzz::PackFolder(caseFolder, fuzz::RecordingNames(), {})) &&
             ok;

        // Its analysis, as the Reanalyse command leaves it.
        CCaliperSession session;
        const CasePaths paths = MakeCasePaths(caseFolder.string());
        const int sampleFashion = (leadChoice + 1) * 10 + (seed.frank ? 1 : 0);
        if (!ReanalyseCase(session, paths, sampleFashion, AnalysisSettings {}, InterpretationSettings {}, seed.paced)) {
            std::fprintf(stderr, "the re-analysis of the seed case %s failed\n", seed.name);
            ok = false;
        }
        ok = WriteFile(out / "case_members" / (std::string("seed-") + seed.name + "-analysed"),
                       std::string(1, static_cast<char>(leadChoice)) +
                           fuzz::PackFolder(caseFolder, members, {raw, rawFrank})) &&
             ok;

        // What the windows save beside the analysis.
        ok = SaveWindowFiles(caseFolder.string(), seed.leads, seed.paced) && ok;
        // With the Frank leads the first byte also asks for both SAECG changes.
        const char loaders = static_cast<char>(first + (seed.frank ? 18 : 0));
        ok = WriteFile(out / "module_loaders" / (std::string("seed-") + seed.name + "-saved"),
                       std::string(1, loaders) + fuzz::PackFolder(caseFolder, members, {raw, rawFrank})) &&
             ok;
        // The same without the samples: mutations then fall on the beat
        // tables and the saved files, not on megabytes of waves.
        ok = WriteFile(out / "module_loaders" / (std::string("seed-") + seed.name + "-saved-no-samples"),
                       std::string(1, loaders) + fuzz::PackFolder(caseFolder, members,
                                                                  {raw, rawFrank, CaseMember::kFiltered[kWilsonLeads],
                                                                   CaseMember::kFiltered[kFrankLeads]})) &&
             ok;
    }
    const fs::path caseFolder = work.Path() + "/" + cases.front().name;
    const CasePaths paths = MakeCasePaths(caseFolder.string());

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
    const std::string document = WriteImportSeeds(out, work);
    ok = !document.empty() && WriteDatabaseSeeds(out, work, document) && ok;
    ok = fuzz::WriteCartSeeds(out / "cart_print", work, std::string(RECORDINGS_DIR) + "/001/ecg.kdx") && ok;
    if (!ok)
        std::fprintf(stderr, "a seed could not be made\n");
    return ok ? 0 : 2;
}
