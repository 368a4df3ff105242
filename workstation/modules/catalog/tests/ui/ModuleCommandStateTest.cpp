// A module window's steps, clicks and saves worked on the state of the case
// it read, but its Print, Preview and Send handed the case folder as it
// stood to the page and the report: with a re-analysis put in place while
// the HRT window was open, its printed page counted the beats of the new
// analysis beside the events the window read; the electronic report's aECG
// file was cut from the new analysis copy, the case's information XML was
// rewritten over whatever state was current, and Send wrote its PDF and its
// count into it. A module result another program wrote while the window
// was open was written over by the window's save without a word, and the
// HFECG window wrote its result into the case as it opened.
//
// Every command of every module window works on the state the window read,
// or refuses saying why, whatever is put in place while it is open (a
// re-analysis; the module's result written by the module tool); opening and
// using a window writes nothing.

#include "platform/AtomicFile.h"
#include "workstation/core/CLanguage.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowUse.h"
#include "workstation/modules/common/tests/ui/FormAsks.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Store = CSystemSettingStore;
using Files = std::map<std::string, std::string>;

// The pages a window's Preview shows and its Print draws (the same job),
// or why it has none.
struct Pages {
    std::vector<RgbImage> pictures;
    std::string error;
    bool operator==(const Pages& other) const
    {
        if (error != other.error || pictures.size() != other.pictures.size())
            return false;
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i].width != other.pictures[i].width || pictures[i].height != other.pictures[i].height ||
                pictures[i].pixels != other.pictures[i].pixels)
                return false;
        return true;
    }
};

void SavePage(const RgbImage& page, const std::string& name)
{
    wxImage picture(page.width, page.height, false);
    std::copy(page.pixels.begin(), page.pixels.end(), picture.GetData());
    fs::create_directories(ARTIFACT_DIR);
    EXPECT_TRUE(picture.SaveFile(std::string(ARTIFACT_DIR) + "/" + name, wxBITMAP_TYPE_PNG));
}

Pages PagesOf(CModuleFormView& form)
{
    Pages pages;
    ModuleReportJob job;
    if (form.MakeReportJob(job, pages.error))
        pages.pictures = DrawModuleReportPreview(job, 10, pages.error);
    return pages;
}

// A command of a window, as the user gives it.
struct Command {
    const char* name;
    // Runs it on the standing window; false when the window has none.
    std::function<bool(CModuleFormView& form, const ModuleDescriptor& module)> run;
    bool writes; // it puts files into the case
    bool closes; // the window is gone afterwards
    bool moves;  // the window shows another part of the case afterwards
};

// Every command, in the order a user may give them: the window's own
// steps last but one, its Close last.
const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"Preview and Print",
         [](CModuleFormView&, const ModuleDescriptor&) { return true; }, // the pages are compared after each
         false, false, false},
        {"Setting",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             auto* pmecg = dynamic_cast<CPMECGForm*>(&form);
             if (pmecg == nullptr)
                 return false;
             std::string why;
             pmecg->ApplyParameters(pmecg->Params(), why);
             return true;
         },
         true, false, false},
        {"electronic report with its case XML and aECG file",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             form.ExportElectronicReport();
             return true;
         },
         true, false, false},
        {"Send",
         [](CModuleFormView& form, const ModuleDescriptor& module) {
             if (!module.HasSend())
                 return false;
             form.OnSend();
             return true;
         },
         true, false, false},
        {"steps, pages and clicks",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             UseTheWindow(&form);
             return true;
         },
         false, false, true},
        {"Close",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             form.OnCloseCommand();
             return true;
         },
         true, true, false},
    };
    return commands;
}

class ModuleCommandState : public ModuleWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ModuleWindowTest::SetUp());
        UseFolderAsProgramFolder();
        caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
        ASSERT_FALSE(caseFolder.empty());
        pristine = folder.Path() + "/pristine";
        fs::copy(caseFolder, pristine);
        reports = folder.Path() + "/reports";
        OpenWorkstation("Modules");
        // One recording time: two drawings of a page are the same picture.
        host->info.CheckTime = SYSTEMTIME {2026, 3, 4, 5, 14, 30, 15, 0};
        host->info.CaseAge = "58";
        saved = {Store::PicRptType, Store::CreateaEcg, Store::SingleReport, Store::UseExe2, Store::UsePrinterPDF};
        savedFolder = Store::PrintSavePath;
        Store::PrintSavePath = reports;
        Store::PicRptType = 0;
        Store::CreateaEcg = 1;
        Store::SingleReport = 1; // Send lists its PDF: nothing to hand over
        Store::UseExe2 = 0;
        Store::UsePrinterPDF = 0;
    }
    void TearDown() override
    {
        Store::PicRptType = saved[0];
        Store::CreateaEcg = saved[1];
        Store::SingleReport = saved[2];
        Store::UseExe2 = saved[3];
        Store::UsePrinterPDF = saved[4];
        Store::PrintSavePath = savedFolder;
        ModuleWindowTest::TearDown();
    }

    // The windows the workstation has.
    std::vector<const ModuleDescriptor*> Windows() const
    {
        std::vector<const ModuleDescriptor*> windows;
        for (const ModuleDescriptor& module : ModuleDescriptors())
            if (host->windows.Find(module.index) != nullptr)
                windows.push_back(&module);
        return windows;
    }

    // The analysed case as made, never opened in `module`
    // (MakeCaseUnseenBy); the pacemaker window's paced.
    void FreshCase(const ModuleDescriptor& module)
    {
        fs::remove_all(caseFolder);
        fs::remove_all(reports);
        fs::copy(pristine, caseFolder);
        host->info.CasePace = module.index == kModulePmecg ? "1" : "0";
        MakeCaseUnseenBy(module, caseFolder);
    }

    // Opens the module's window. Results: its form; null for a window
    // without one.
    CModuleFormView* Open(const ModuleDescriptor& module)
    {
        EXPECT_EQ(OpenModule(*host, host->registry, module.command), ModuleOpenResult::Opened);
        RunEventLoopFor(200);
        auto* view = manager->GetDocumentsVector().empty()
                         ? nullptr
                         : dynamic_cast<CModuleView*>(manager->GetDocumentsVector().front()->GetFirstView());
        EXPECT_NE(view, nullptr);
        return view != nullptr ? view->CaseForm() : nullptr;
    }

    // Opens the window of `module` on a fresh case, uses it, puts `change`
    // in place, then gives every command and checks each with `check`
    // (the case's files before and after it, what the window asked). The
    // first page printed after the change lands in build/test-artifacts as
    // "<module>-page-<picture>.png".
    void EveryCommandAfter(const ModuleDescriptor& module, std::string picture, const std::function<void()>& change,
                           const std::function<void(const Command& command, const Files& before, const Files& after,
                                                    const std::vector<std::string>& asked)>& check)
    {
        FreshCase(module);
        const Files made = FolderFiles(caseFolder);
        DialogAnswers answers;
        CModuleFormView* form = Open(module);
        EXPECT_TRUE(FolderFiles(caseFolder) == made)
            << "opening wrote into the case: " << ::testing::PrintToString(ChangedFiles(made, FolderFiles(caseFolder)));
        if (form == nullptr) {
            change();
            const Files before = FolderFiles(caseFolder);
            Close();
            EXPECT_TRUE(FolderFiles(caseFolder) == before);
            return;
        }
        const auto asked = KeepAsks(*form);
        UseTheWindow(form);
        RunEventLoopFor(100);
        EXPECT_TRUE(FolderFiles(caseFolder) == made) << "using the window wrote into the case";
        EXPECT_TRUE(asked->empty());
        const Pages read = PagesOf(*form);
        change();
        bool moved = false;
        for (const Command& command : Commands()) {
            SCOPED_TRACE(command.name);
            asked->clear();
            const Files before = FolderFiles(caseFolder);
            if (!command.run(*form, module))
                continue;
            RunEventLoopFor(command.closes ? 300 : 50);
            std::vector<std::string> texts;
            for (const wxString& text : *asked)
                texts.push_back(text.utf8_string());
            check(command, before, FolderFiles(caseFolder), texts);
            if (command.closes) {
                EXPECT_TRUE(manager->GetDocumentsVector().empty());
                break;
            }
            // What the window prints and previews is still the state it read.
            moved = moved || command.moves;
            const Pages now = PagesOf(*form);
            EXPECT_TRUE(moved || now == read) << "the pages changed: " << now.error << " / " << read.error;
            if (!moved && !now.pictures.empty() && !picture.empty()) {
                SavePage(now.pictures.front(), module.id + "-page-" + picture + ".png");
                picture.clear();
            }
        }
        Close();
    }

    std::string pristine;
    std::string reports;
    std::vector<int> saved;
    std::string savedFolder;
};

} // namespace

// A re-analysis put in place while the window is open: what the window
// prints is the state it read, and every command that would write into the
// case writes nothing and says why (the pacemaker window's setting and its
// close, which saves the classes its opening made, among them).
TEST_F(ModuleCommandState, EveryCommandOfEveryWindowAfterAReanalysisIsOfTheStateReadOrRefused)
{
    const std::vector<std::string> reanalysed = {g_language.GetString("IDS_TXT_REANALYSEDCLOSE")};
    int refused = 0;
    for (const ModuleDescriptor* module : Windows()) {
        SCOPED_TRACE(module->id);
        // The T-wave alternans window keeps nothing when it closes.
        const bool closeSaves = module->index != kModuleTwa;
        EveryCommandAfter(
            *module, "after-reanalysis", [this] { PutReanalysisInPlace(caseFolder); },
            [&](const Command& command, const Files& before, const Files& after,
                const std::vector<std::string>& asked) {
                EXPECT_TRUE(after == before)
                    << "written into the new analysis: " << ::testing::PrintToString(ChangedFiles(before, after));
                const bool refuses = command.writes && (!command.closes || closeSaves);
                EXPECT_EQ(asked, refuses ? reanalysed : std::vector<std::string> {});
                refused += refuses ? 1 : 0;
                EXPECT_TRUE(FolderNames(reports).empty()) << "a report of the old state beside the new";
            });
    }
    // Ten windows with a form: each refuses its electronic report and its
    // close at least.
    EXPECT_GE(refused, 10 * 2);
}

// The pacemaker results written by the module tool (module_case CASE pmecg)
// while a window is open: every window prints what it read, its reports and
// Send go on, and nothing the tool wrote is written over; the pacemaker
// window's setting and its close, which would, are refused with the words
// that say so.
TEST_F(ModuleCommandState, AModuleResultTheToolWroteWhileTheWindowIsOpenIsNeverWrittenOver)
{
    const std::vector<std::string> rewritten = {g_language.GetString("IDS_TXT_CASEREWRITTENCLOSE")};
    int refused = 0;
    for (const ModuleDescriptor* module : Windows()) {
        SCOPED_TRACE(module->id);
        std::set<std::string> byTool;
        Files toolFiles;
        EveryCommandAfter(
            *module, "",
            [&] {
                const Files before = FolderFiles(caseFolder);
                const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, "pmecg"});
                EXPECT_EQ(run.status, 0) << run.out;
                toolFiles = FolderFiles(caseFolder);
                byTool = ChangedFiles(before, toolFiles);
                EXPECT_EQ(byTool, (std::set<std::string> {"pacecls.kdx", "pacepm.kdx"}));
            },
            [&](const Command& command, const Files& before, const Files& after,
                const std::vector<std::string>& asked) {
                for (const std::string& name : byTool) {
                    ASSERT_EQ(after.count(name), 1u) << name << " removed";
                    EXPECT_TRUE(after.at(name) == toolFiles.at(name)) << name << " written over";
                }
                const bool pacing = module->index == kModulePmecg;
                const bool refuses = pacing && command.writes && std::string(command.name) != "Send" &&
                                     std::string(command.name).rfind("electronic", 0) != 0;
                EXPECT_EQ(asked, refuses ? rewritten : std::vector<std::string> {});
                refused += refuses ? 1 : 0;
                if (!command.writes || refuses) {
                    EXPECT_TRUE(ChangedFiles(before, after).empty())
                        << ::testing::PrintToString(ChangedFiles(before, after));
                }
            });
    }
    EXPECT_EQ(refused, 2);
}

// The HFECG, HRT, pacemaker and VCG windows wrote what their opening worked
// out (the empty HFECG result, the HRT events, the paced beats' classes,
// the record of the boundaries loaded) into the case as they opened. They
// keep it to themselves until their close, which puts it in the case; a
// window whose files cannot be written then says which and why.
TEST_F(ModuleCommandState, WhatAnOpeningWorksOutReachesTheCaseWithTheClose)
{
    int kept = 0;
    for (const ModuleDescriptor* module : Windows()) {
        SCOPED_TRACE(module->id);
        FreshCase(*module);
        const Files made = FolderFiles(caseFolder);
        DialogAnswers answers;
        CModuleFormView* form = Open(*module);
        EXPECT_TRUE(FolderFiles(caseFolder) == made);
        if (form == nullptr) {
            Close();
            continue;
        }
        const auto asked = KeepAsks(*form);
        form->OnCloseCommand();
        RunEventLoopFor(300);
        EXPECT_TRUE(asked->empty());
        EXPECT_TRUE(host->notSaved.empty()) << host->notSaved.front();
        for (const char* name : OwnResults(*module)) {
            EXPECT_TRUE(fs::is_regular_file(caseFolder + "/" + name)) << name;
            ++kept;
        }
        Close();
    }
    EXPECT_EQ(kept, 6);
}
