// report_case and module_case on a demo case, as programs without a
// display: the module pages that exist are written, the ones that do not
// yet are refused with their own exit status, and module_case prints the
// case's summary and the module's lines.
#include "platform/AtomicFile.h"
#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/report/PictureFile.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ModuleTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
    }

    TempFolder folder;
    std::string caseFolder;
};

} // namespace

TEST(ModuleCatalog, TheEntriesRegisterThePagesThatExist)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    for (const char* kind : {"twa", "pmecg", "tvcg"})
        EXPECT_NE(registry.PageDrawer(kind), nullptr) << kind;
}

TEST_F(ModuleTools, ReportCaseWritesTheModulePagesThatExist)
{
    const std::string png = folder.Path() + "/twa.png";
    const ToolRun twa = RunTool(REPORT_CASE_PATH, {caseFolder, "twa", png});
    EXPECT_EQ(twa.status, 0);
    EXPECT_EQ(twa.out, "Pages=1 Kind=twa\n");
    RgbImage page;
    ASSERT_TRUE(LoadPictureFile(png, page));
    // A4 at 300 dots per inch, and blank: the T-wave alternans page.
    EXPECT_EQ(page.width, 2475);
    EXPECT_EQ(page.height, 3504);
    EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(), [](uint8_t v) { return v == 255; }));

    const std::string pdf = folder.Path() + "/pmecg.pdf";
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "pmecg", pdf}).status, 0);
    std::string data;
    ASSERT_EQ(ReadWholeFile(pdf, data), FileReadResult::Ok);
    EXPECT_EQ(data.rfind("%PDF", 0), 0u);
    fs::create_directories(ARTIFACT_DIR);
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "pmecg", std::string(ARTIFACT_DIR) + "/pmecg-page.png", "Dpi=100"})
                  .status,
              0);
}

TEST_F(ModuleTools, ReportCaseRefusesWhatIsNotThere)
{
    const std::string out = folder.Path() + "/page.pdf";
    // A page kind whose module has not added its page yet, while there is one.
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    for (const std::string& kind : registry.PageKinds()) {
        if (registry.PageDrawer(kind) != nullptr)
            continue;
        EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, kind, out}).status, 3) << kind;
        EXPECT_FALSE(fs::exists(out));
        break;
    }
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "xyz", out}).status, 1);
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "twa", out, "Leads=13"}).status, 1);
    EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "twa", folder.Path() + "/twa.txt"}).status, 1);
}

// A re-analysis cut off part-way left the first blocks of the analysis copy:
// no module page is drawn from them.
TEST_F(ModuleTools, ReportCaseRefusesTheModulePagesOfAnAnalysisCutOffPartWay)
{
    const std::string copyPath = MakeCasePaths(caseFolder).filtered[kWilsonLeads];
    std::string copy;
    ASSERT_EQ(ReadWholeFile(copyPath, copy), FileReadResult::Ok);
    ASSERT_TRUE(WriteFileAtomically(copyPath, copy.substr(0, 2 * 24000)));
    const std::string out = folder.Path() + "/page.pdf";
    for (const char* kind : {"pmecg", "twa"}) {
        const ToolRun page = RunTool(REPORT_CASE_PATH, {caseFolder, kind, out}, true);
        EXPECT_EQ(page.status, 2) << kind;
        EXPECT_NE(page.out.find("incomplete (tmpecg.kdx holds 48000 bytes"), std::string::npos) << page.out;
        EXPECT_FALSE(fs::exists(out)) << kind;
    }
}

// module_case and aecg_case export took an analysis copy cut short and a
// beat-record file of no whole number of records, and printed results (or
// exported "4 s") from them with exit 0.
TEST_F(ModuleTools, ModuleCaseRefusesAnAnalysisCutOffPartWay)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    const struct {
        std::string path;
        size_t keep; // bytes left, 0: one byte less
        std::string says;
    } cuts[] = {{paths.filtered[kWilsonLeads], 2 * 24000, "tmpecg.kdx holds 48000 bytes"},
                {paths.beats[kWilsonLeads], 0, "not a whole number of 504-byte records"}};
    for (const auto& cut : cuts) {
        std::string whole;
        ASSERT_EQ(ReadWholeFile(cut.path, whole), FileReadResult::Ok);
        ASSERT_TRUE(WriteFileAtomically(cut.path, whole.substr(0, cut.keep ? cut.keep : whole.size() - 1)));
        const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, "hrv"}, true);
        EXPECT_EQ(run.status, 2) << cut.says;
        EXPECT_NE(run.out.find(cut.says), std::string::npos) << run.out;
        const std::string xml = folder.Path() + "/export.xml";
        for (const bool whole : {false, true}) {
            std::vector<std::string> args = {"export", caseFolder, xml};
            if (whole)
                args.insert(args.begin() + 1, "--whole");
            const ToolRun exported = RunTool(AECG_CASE_PATH, args, true);
            EXPECT_EQ(exported.status, 1) << cut.says;
            EXPECT_NE(exported.out.find("incomplete (" + fs::path(cut.path).filename().string()), std::string::npos)
                << exported.out;
            EXPECT_NE(exported.out.find(cut.says), std::string::npos) << exported.out;
            EXPECT_FALSE(fs::exists(xml));
        }
        ASSERT_TRUE(WriteFileAtomically(cut.path, whole));
    }
}

// aecg_case export --whole of an analysed case exported the analysis copy
// tmpecg.kdx, which starts seconds into the recording (a 10-s record came
// out as 7 s), without a word. --whole takes the recording ecg.kdx, every
// sample of it; the default export takes the analysis copy and says so.
TEST_F(ModuleTools, AWholeExportOfAnAnalysedCaseTakesTheRecording)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    constexpr size_t kLeads = 12;
    std::string recording, copy;
    ASSERT_EQ(ReadWholeFile(paths.raw[kWilsonLeads], recording, nullptr, size_t {64} << 20), FileReadResult::Ok);
    ASSERT_EQ(ReadWholeFile(paths.filtered[kWilsonLeads], copy, nullptr, size_t {64} << 20), FileReadResult::Ok);
    const size_t frames = recording.size() / (2 * kLeads);
    ASSERT_LT(copy.size(), recording.size()); // the fault shows only where the copy is shorter
    const auto seconds = [](size_t n) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(n) / 1000.0);
        return std::string(text);
    };
    // Lead I of the recording in whole microvolts: (count - 2048) x 2.25,
    // rounded half away from zero, as the document keeps every count.
    std::vector<std::string> leadI;
    for (size_t f = 0; f < frames; ++f) {
        const auto* p = reinterpret_cast<const uint8_t*>(recording.data()) + 2 * kLeads * f;
        const int count = static_cast<int16_t>(p[0] | (p[1] << 8));
        leadI.push_back(std::to_string(std::lround((count - 2048) * 2.25)));
    }
    const std::string xml = folder.Path() + "/whole.xml";
    const ToolRun whole = RunTool(AECG_CASE_PATH, {"export", "--whole", caseFolder, xml}, true);
    ASSERT_EQ(whole.status, 0) << whole.out;
    EXPECT_EQ(whole.out, "exported " + seconds(frames) + " s\n");
    std::string document;
    ASSERT_EQ(ReadWholeFile(xml, document, nullptr, size_t {256} << 20), FileReadResult::Ok);
    const size_t lead = document.find("MDC_ECG_LEAD_I\"");
    ASSERT_NE(lead, std::string::npos);
    const size_t digits = document.find("<digits>", lead) + 8;
    std::vector<std::string> exported;
    std::istringstream values(document.substr(digits, document.find("</digits>", digits) - digits));
    for (std::string value; values >> value;)
        exported.push_back(value);
    ASSERT_EQ(exported.size(), leadI.size());
    EXPECT_TRUE(exported == leadI);

    const ToolRun part = RunTool(AECG_CASE_PATH, {"export", caseFolder, xml}, true);
    ASSERT_EQ(part.status, 0) << part.out;
    EXPECT_NE(part.out.find(" of the analysis copy tmpecg.kdx"), std::string::npos) << part.out;
    EXPECT_NE(part.out.find("--whole exports the recording ecg.kdx, " + seconds(frames) + " s"), std::string::npos)
        << part.out;
}

// A killed module_case left pacepm.kdx without pacecls.kdx, and every
// killed tool run its stage beside the case. A run puts the module's files
// in place together and removes the stages a killed run left, never one of
// a run still alive.
TEST_F(ModuleTools, ModuleCasePutsItsFilesInPlaceTogetherAndClearsKilledStages)
{
    const pid_t child = EndedProcessId();
    ASSERT_GT(child, 0);
    std::string tag = FormatWorkFileOwner(ThisWorkFileOwner());
    tag = tag.substr(0, tag.rfind('.') + 1);
    const std::string root = fs::path(caseFolder).parent_path().string();
    const std::string name = fs::path(caseFolder).filename().string();
    const auto stage = [&](const std::string& kind, const std::string& suffix, long pid) {
        const std::string path = root + "/~" + kind + "-" + name + "-" + suffix;
        fs::create_directories(path + "/files");
        EXPECT_TRUE(WriteFileAtomically(path + "/files/ecg.kdx", std::string(1000, 'x')));
        EXPECT_TRUE(WriteFileAtomically(path + "/owner", tag + std::to_string(pid)));
        return path;
    };
    const std::string killedAnalysis = stage("analysis", "aaaaaa", child);
    const std::string killedModule = stage("module", "bbbbbb", child);
    const std::string alive = stage("analysis", "cccccc", ::getpid());

    const CasePaths paths = MakeCasePaths(caseFolder);
    fs::remove(paths.pacePm);
    fs::remove(paths.paceClass);
    const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, "pmecg"}, true);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(fs::exists(paths.pacePm));
    EXPECT_TRUE(fs::exists(paths.paceClass));
    EXPECT_FALSE(fs::exists(killedAnalysis));
    EXPECT_FALSE(fs::exists(killedModule));
    EXPECT_TRUE(fs::exists(alive + "/files/ecg.kdx"));
    size_t stages = 0;
    for (const auto& entry : fs::directory_iterator(root))
        stages += entry.path().filename().string().rfind("~", 0) == 0 ? 1 : 0;
    EXPECT_EQ(stages, 1u);
}

// module_case put a new copy of the whole case folder in place on every
// run though it changed no file, so a re-analysis beside a module_case loop
// found its folder replaced and failed. A run that changes nothing leaves
// the folder as it was, the same folder.
TEST_F(ModuleTools, ModuleCaseThatChangesNoFileLeavesTheFolderAsItWas)
{
    const auto inode = [this] {
        struct stat st {};
        return ::stat(caseFolder.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_EQ(RunTool(MODULE_CASE_PATH, {caseFolder, "hrv"}).status, 0); // its results may be new
    const ino_t before = inode();
    ASSERT_NE(before, 0u);
    const ToolRun again = RunTool(MODULE_CASE_PATH, {caseFolder, "hrv"}, true);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("\nSDNN_ms="), std::string::npos) << again.out;
    EXPECT_EQ(inode(), before);
    for (const auto& entry : fs::directory_iterator(fs::path(caseFolder).parent_path()))
        EXPECT_NE(entry.path().filename().string()[0], '~') << entry.path();
}

// On a full disk report_case said "cannot write full/r.png" without the
// reason, and aecg_case export named its input ("cannot export
// C/tmpecg.kdx"). Every failed write names the file written and why.
TEST_F(ModuleTools, AWriteToAFullDiskNamesTheFileWrittenAndWhy)
{
    const std::string out = folder.Path() + "/full";
    const std::string copy = out + ".disk/" + fs::path(caseFolder).filename().string();
    const struct {
        const char* what;
        std::vector<std::string> run;
        std::string file;
    } writes[] = {
        {"the 12-lead page as a picture", {REPORT_CASE_PATH, "@CASE@", "12", "@CASE@/r.png"}, "r.png"},
        {"the 12-lead page as a PDF", {REPORT_CASE_PATH, "@CASE@", "12", "@CASE@/r.pdf"}, "r.pdf"},
        {"a module page as a picture", {REPORT_CASE_PATH, "@CASE@", "twa", "@CASE@/m.png"}, "m.png"},
        {"a module page as a PDF", {REPORT_CASE_PATH, "@CASE@", "twa", "@CASE@/m.pdf"}, "m.pdf"},
        {"the aECG export", {AECG_CASE_PATH, "export", "@CASE@", "@CASE@/e.xml"}, "e.xml"},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.what);
        std::vector<std::string> args = {"0", caseFolder, out};
        args.insert(args.end(), write.run.begin(), write.run.end());
        const ToolRun run = RunTool(FULL_DISK_RUN_PATH, args, true);
        if (run.status == 77)
            GTEST_SKIP() << "this system gives a test no file system of its own";
        EXPECT_NE(run.status, 0);
        const std::string said = "cannot write " + copy + "/" + write.file + ": " + std::strerror(ENOSPC);
        EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("cannot write " + copy + "/" + write.file + ": cannot write"), std::string::npos)
            << run.out;
        EXPECT_FALSE(fs::exists(out + "/" + fs::path(caseFolder).filename().string() + "/" + write.file));
        fs::remove_all(out);
    }
}

// module_case pmecg with a few KB free printed its results and exited 0
// while neither pacepm.kdx nor pacecls.kdx was stored: the failure went only
// to the program log. Every module on a disk with little room either stores
// what it computed and exits 0, or exits non-zero naming the file it could
// not write and why, with the case as it was and no stage left beside it.
TEST_F(ModuleTools, ModuleCaseOnAFullDiskStoresItsFilesOrSaysWhichAndWhy)
{
    // Frank leads too, so that every module has results to give.
    const std::string caseFolder = MakeAnalysedCase(folder, "0000002", 12, true);
    ASSERT_FALSE(caseFolder.empty());
    const CasePaths paths = MakeCasePaths(caseFolder);
    // Pacing classes not made yet: the pacemaker module has to write them.
    fs::remove(paths.pacePm);
    fs::remove(paths.paceClass);
    const auto files = [](const std::string& root) {
        std::map<std::string, std::string> found;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
            std::string data;
            if (entry.is_regular_file()) {
                EXPECT_EQ(ReadWholeFile(entry.path().string(), data), FileReadResult::Ok);
            }
            found[fs::relative(entry.path(), root).string()] = data;
        }
        return found;
    };
    const std::string name = fs::path(caseFolder).filename().string();
    const std::map<std::string, std::string> before = files(caseFolder);
    const std::string out = folder.Path() + "/full";
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    bool pacingRefused = false;
    for (const ModuleDescriptor& module : registry.Modules()) {
        std::vector<std::string> own;
        for (const std::string& path : ModuleCaseFiles(module.index, paths))
            own.push_back(fs::path(path).filename().string());
        for (const long room : {4096L, 16384L}) {
            SCOPED_TRACE(module.id + " with " + std::to_string(room) + " bytes free");
            const ToolRun run =
                RunTool(FULL_DISK_RUN_PATH,
                        {std::to_string(room), caseFolder, out, MODULE_CASE_PATH, "@CASE@", module.id}, true);
            if (run.status == 77)
                GTEST_SKIP() << "this system gives a test no file system of its own";
            ASSERT_NE(run.status, 78) << run.out;
            std::vector<std::string> left;
            for (const auto& entry : fs::directory_iterator(out))
                left.push_back(entry.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string> {name});
            std::map<std::string, std::string> after = files(out + "/" + name);
            if (run.status == 0) {
                // Stored: the case as it was beside the module's own files.
                for (const std::string& made : own)
                    after.erase(made);
                std::map<std::string, std::string> kept = before;
                for (const std::string& made : own)
                    kept.erase(made);
                EXPECT_EQ(after, kept);
                if (module.index == kModulePmecg) {
                    for (const std::string& made : own)
                        EXPECT_TRUE(fs::is_regular_file(out + "/" + name + "/" + made)) << made;
                }
            } else {
                EXPECT_EQ(run.status, 2) << run.out;
                EXPECT_NE(run.out.find(out + ".disk/"), std::string::npos) << run.out;
                EXPECT_NE(run.out.find(std::strerror(ENOSPC)), std::string::npos) << run.out;
                EXPECT_EQ(after, before);
                pacingRefused = pacingRefused || module.index == kModulePmecg;
            }
            fs::remove_all(out);
        }
    }
    // 4 KB leave no room for the classes and the stage they go in with.
    EXPECT_TRUE(pacingRefused);
}

TEST_F(ModuleTools, ModuleCasePrintsTheSummaryAndTheModulesLines)
{
    // The beat count, independently: the beat file's records.
    const size_t beats = fs::file_size(caseFolder + "/qrs.kdx") / 504;
    const ToolRun twa = RunTool(MODULE_CASE_PATH, {caseFolder, "twa"});
    EXPECT_EQ(twa.status, 0);
    EXPECT_EQ(twa.out.rfind("module=twa\ncase_beats=" + std::to_string(beats) + "\n", 0), 0u) << twa.out;
    EXPECT_NE(twa.out.find("\ncase_mean_heart_rate_bpm="), std::string::npos);
    EXPECT_NE(twa.out.find("\nresults=none\n"), std::string::npos);

    // HRV: the engine's measures after the summary, each name once.
    const ToolRun hrv = RunTool(MODULE_CASE_PATH, {caseFolder, "hrv"});
    EXPECT_EQ(hrv.status, 0);
    for (const char* name : {"\nNN_count=", "\nSDNN_ms=", "\nRMSSD_ms=", "\nLF_HF="}) {
        const size_t at = hrv.out.find(name);
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_EQ(hrv.out.find(name, at + 1), std::string::npos) << name;
    }
    const ToolRun qt = RunTool(MODULE_CASE_PATH, {caseFolder, "qt"});
    EXPECT_EQ(qt.status, 0);
    for (const char* name : {"\nQTd_ms=", "\nQTcd_ms=", "\nQTmax_ms=", "\nQTmin_ms=", "\nbeats_used="})
        EXPECT_NE(qt.out.find(name), std::string::npos) << name;
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {caseFolder, "ecg"}).status, 1);
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {caseFolder, "twa", "Leads=14"}).status, 1);
    fs::create_directories(folder.Path() + "/empty");
    EXPECT_EQ(RunTool(MODULE_CASE_PATH, {folder.Path() + "/empty", "twa"}).status, 2);
}

// A summary claiming 2^31-1 beats cost no memory, but module_case printed
// case_beats=2147483647 and exited 0 for every module but QT, which
// refused and printed the count anyway. Every module names the summary as
// damaged, prints no count and exits 2.
TEST_F(ModuleTools, ModuleCaseNamesASummaryThatDisagreesWithTheBeatFileAsDamaged)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    const int32_t held = static_cast<int32_t>(fs::file_size(paths.beats[kWilsonLeads]) / 504);
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    for (const int32_t beats : {INT32_MAX, held + 1, -1}) {
        SCOPED_TRACE(beats);
        uint8_t summary[12] = {};
        std::memcpy(summary + 4, &beats, 4);
        ASSERT_TRUE(WriteFileAtomically(paths.summary[kWilsonLeads],
                                        std::string(reinterpret_cast<const char*>(summary), sizeof summary)));
        for (const ModuleDescriptor& module : registry.Modules()) {
            if (module.Frank())
                continue;
            SCOPED_TRACE(module.id);
            const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, module.id}, true);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out.find("case_beats="), std::string::npos) << run.out;
            EXPECT_NE(run.out.find("the case summary " + paths.summary[kWilsonLeads] + " is damaged"),
                      std::string::npos)
                << run.out;
        }
    }
    fs::remove(paths.summary[kWilsonLeads]);
    const ToolRun fresh = RunTool(MODULE_CASE_PATH, {caseFolder, "hrv"});
    EXPECT_EQ(fresh.status, 0);
    EXPECT_EQ(fresh.out.rfind("module=hrv\ncase_beats=" + std::to_string(held) + "\n", 0), 0u) << fresh.out;
}

// A module file replaced by a folder: report_case names that file instead of
// saying it cannot write its output, writes no page, and leaves the folder.
TEST_F(ModuleTools, ReportCaseNamesTheModuleFileItCannotRead)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    for (const auto& [kind, file] : {std::pair<std::string, std::string> {"hrv", paths.hrv}, {"hrt", paths.hrt}}) {
        SCOPED_TRACE(kind);
        fs::remove(file); // the re-analysis that made the case may have written it
        fs::create_directories(file + "/inside");
        const std::string out = folder.Path() + "/" + kind + ".pdf";
        const ToolRun run = RunTool(REPORT_CASE_PATH, {caseFolder, kind, out}, true);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.out.find("cannot read " + file + ": it is a folder"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("cannot write"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(fs::is_directory(file + "/inside"));
        fs::remove_all(file);
    }
}

// stle.kdx with a stored beat no case has (INT_MIN) and a megabyte behind
// its conclusion: the page is the page of beat 0 with that conclusion.
TEST_F(ModuleTools, StlePageOfADamagedResultFileIsThePageOfItsFields)
{
    const std::string stle = MakeCasePaths(caseFolder).stle;
    const auto page = [&](int32_t beat, const std::string& tail, const std::string& name) {
        std::string bytes(4, '\0');
        std::memcpy(bytes.data(), &beat, 4); // little endian on the test machines
        EXPECT_TRUE(WriteFileAtomically(stle, bytes + tail));
        const std::string png = folder.Path() + "/" + name;
        EXPECT_EQ(RunTool(REPORT_CASE_PATH, {caseFolder, "stle", png, "Dpi=100"}).status, 0);
        RgbImage picture;
        EXPECT_TRUE(LoadPictureFile(png, picture));
        return picture;
    };
    const std::string conclusion = "Horizontal ST depression in V5";
    const RgbImage expected = page(0, conclusion, "stle-0.png");
    const RgbImage damaged =
        page(INT32_MIN, conclusion + std::string(1, '\0') + std::string(size_t {1} << 20, '\x9c'), "stle-min.png");
    ASSERT_FALSE(expected.pixels.empty());
    ASSERT_EQ(damaged.width, expected.width);
    ASSERT_EQ(damaged.height, expected.height);
    // Below the header, whose print time may differ by a second: strips,
    // beat pointer and conclusion.
    const size_t headerBytes = expected.pixels.size() / 10;
    EXPECT_TRUE(std::equal(damaged.pixels.begin() + static_cast<std::ptrdiff_t>(headerBytes), damaged.pixels.end(),
                           expected.pixels.begin() + static_cast<std::ptrdiff_t>(headerBytes)));
}
