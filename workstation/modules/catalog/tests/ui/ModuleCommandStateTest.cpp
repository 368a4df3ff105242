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
#include "workstation/core/UserMessages.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowUse.h"
#include "workstation/modules/catalog/tests/ui/SavingDialogRun.h"
#include "workstation/modules/common/tests/ui/FormAsks.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/reportpages/ReportFiles.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// The status bar's texts while it lives.
struct StatusTexts {
    StatusTexts()
    {
        SetMainWindowSink([this](const UserMessage& message) {
            const StatusProgressCommand command = DecodeStatusProgress(message);
            if (command.kind == StatusProgressCommand::Kind::Text)
                texts.push_back(command.text);
        });
    }
    ~StatusTexts() { SetMainWindowSink(nullptr); }
    StatusTexts(const StatusTexts&) = delete;
    StatusTexts& operator=(const StatusTexts&) = delete;
    std::vector<std::string> texts;
};

// A command of a window, as the user gives it.
struct Command {
    const char* name;
    // Runs it on the standing window; false when the window has none.
    std::function<bool(CModuleFormView& form, const ModuleDescriptor& module)> run;
    bool writes; // it puts files into the case
    bool closes; // the window is gone afterwards
    bool moves;  // the window shows another part of the case afterwards
    // What the user is told when the case changed since the window read
    // it (`outcome`) and the command writes nothing.
    std::function<std::string(CModuleFormView& form, CaseSaveOutcome outcome)> refused;
    bool modal = false; // shows a dialog of its own, which the test drives
};

// The words of a window's close that keeps nothing.
std::string CloseWords(CModuleFormView&, CaseSaveOutcome outcome)
{
    return g_language.GetString(CaseSaveRefusalKey(outcome));
}

// A report refused: not made, and why.
std::string ReportWords(CModuleFormView&, CaseSaveOutcome outcome)
{
    return MakeReportNotMadeTexts(CaseRefusalReason(outcome)).box;
}

std::string SendWords(CModuleFormView&, CaseSaveOutcome outcome)
{
    return MakeReportNotMadeTexts(CaseRefusalReason(outcome), true).box;
}

// A dialog's save refused: what was not saved, and why.
std::string SavingDialogWords(CModuleFormView& form, CaseSaveOutcome outcome)
{
    const std::vector<CModuleFormView::SavingDialog> dialogs = form.SavingDialogs();
    return dialogs.empty() ? std::string()
                           : g_language.GetString(dialogs.front().notSavedKey) + "\n" + CaseRefusalReason(outcome);
}

// Every command, in the order a user may give them: the window's own
// steps last but one, its Close last.
const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"Preview and Print",
         [](CModuleFormView&, const ModuleDescriptor&) { return true; }, // the pages are compared after each
         false,
         false,
         false,
         {}},
        {"a dialog that saves (Setting), OK, then Cancel",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             const std::vector<CModuleFormView::SavingDialog> dialogs = form.SavingDialogs();
             for (const CModuleFormView::SavingDialog& made : dialogs) {
                 const std::unique_ptr<wxDialog> dialog = made.make();
                 const SavingDialogRun run = RunSavingDialog(*dialog, WayOut::Cancel);
                 // Its boxes reach the user as the form's questions do.
                 for (const std::string& box : run.boxes)
                     form.onAsk(wxString::FromUTF8(box), wxOK);
             }
             return !dialogs.empty();
         },
         true, false, false, SavingDialogWords, true},
        {"electronic report with its case XML and aECG file",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             form.ExportElectronicReport();
             return true;
         },
         true, false, false, ReportWords},
        {"Send",
         [](CModuleFormView& form, const ModuleDescriptor& module) {
             if (!module.HasSend())
                 return false;
             form.OnSend();
             return true;
         },
         true, false, false, SendWords},
        {"steps, pages and clicks",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             UseTheWindow(&form);
             return true;
         },
         false,
         false,
         true,
         {}},
        {"Close",
         [](CModuleFormView& form, const ModuleDescriptor&) {
             form.OnCloseCommand();
             return true;
         },
         true, true, false, CloseWords},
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
                           const std::function<void(const Command& command, CModuleFormView& form, const Files& before,
                                                    const Files& after, const std::vector<std::string>& asked)>& check)
    {
        FreshCase(module);
        const Files made = FolderFiles(caseFolder);
        std::optional<DialogAnswers> answers;
        answers.emplace();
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
            // A dialog of the command's own runs as the user meets it.
            if (command.modal)
                answers.reset();
            const bool ran = command.run(*form, module);
            if (!answers)
                answers.emplace();
            if (!ran)
                continue;
            RunEventLoopFor(command.closes ? 300 : 50);
            std::vector<std::string> texts;
            for (const wxString& text : *asked)
                texts.push_back(text.utf8_string());
            check(command, *form, before, FolderFiles(caseFolder), texts);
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
// case writes nothing and says why, once, in words that fit it (a report
// was not made; the pacemaker parameters were not saved; the close keeps
// nothing): a refused report once told the close's words and left "The
// report was made." of the report before in the status bar, and the
// pacemaker setting told two boxes for one refusal.
TEST_F(ModuleCommandState, EveryCommandOfEveryWindowAfterAReanalysisIsOfTheStateReadOrRefused)
{
    StatusTexts statusBar;
    const std::vector<std::string>& status = statusBar.texts;
    int refused = 0;
    for (const ModuleDescriptor* module : Windows()) {
        SCOPED_TRACE(module->id);
        // The T-wave alternans window keeps nothing when it closes.
        const bool closeSaves = module->index != kModuleTwa;
        EveryCommandAfter(
            *module, "after-reanalysis", [this] { PutReanalysisInPlace(caseFolder); },
            [&](const Command& command, CModuleFormView& form, const Files& before, const Files& after,
                const std::vector<std::string>& asked) {
                EXPECT_TRUE(after == before)
                    << "written into the new analysis: " << ::testing::PrintToString(ChangedFiles(before, after));
                const bool refuses = command.writes && (!command.closes || closeSaves);
                EXPECT_EQ(asked, refuses ? std::vector<std::string> {command.refused(form, CaseSaveOutcome::Reanalysed)}
                                         : std::vector<std::string> {});
                refused += refuses ? 1 : 0;
                EXPECT_TRUE(FolderNames(reports).empty()) << "a report of the old state beside the new";
                // A report not made leaves its own line in the status bar.
                if (refuses && !command.closes && !command.modal) {
                    ASSERT_FALSE(status.empty());
                    EXPECT_EQ(status.back(), MakeReportNotMadeTexts(CaseRefusalReason(CaseSaveOutcome::Reanalysed),
                                                                    std::string(command.name) == "Send")
                                                 .status);
                }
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
            [&](const Command& command, CModuleFormView& form, const Files& before, const Files& after,
                const std::vector<std::string>& asked) {
                for (const std::string& name : byTool) {
                    ASSERT_EQ(after.count(name), 1u) << name << " removed";
                    EXPECT_TRUE(after.at(name) == toolFiles.at(name)) << name << " written over";
                }
                const bool pacing = module->index == kModulePmecg;
                const bool refuses = pacing && command.writes && std::string(command.name) != "Send" &&
                                     std::string(command.name).rfind("electronic", 0) != 0;
                EXPECT_EQ(asked, refuses ? std::vector<std::string> {command.refused(form, CaseSaveOutcome::Rewritten)}
                                         : std::vector<std::string> {});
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

namespace {

// Writes that meet no room while it lives: the file-size limit of the
// process at 0 bytes stands in for a full disk (every write of a byte
// fails, EFBIG), the signal it raises ignored.
class NoRoomToWrite {
public:
    NoRoomToWrite()
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit none = m_limit;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomToWrite()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
    }
    NoRoomToWrite(const NoRoomToWrite&) = delete;
    NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

private:
    rlimit m_limit {};
    void (*m_signal)(int) = SIG_DFL;
};

} // namespace

// The pacemaker window's parameter dialog, after a save that was refused
// (a re-analysis, or the module tool's results put in place), told two
// boxes for one refusal and stayed open; it had no Cancel, and Escape and
// its close box ran the same save and the same boxes again: the program
// stood modal until it was killed. Every dialog of every window whose OK
// saves into the case tells a refused save in one box that names what was
// not saved and why, and is left by Cancel, Escape and its close box,
// writing nothing.
TEST_F(ModuleCommandState, EveryDialogThatSavesIsLeftAfterAnyRefusedSaveWritingNothing)
{
    std::optional<NoRoomToWrite> noRoom;
    const struct Refusal {
        const char* name;
        std::function<void()> put;     // before OK
        std::function<void()> putBack; // after OK
        std::string reason;            // in the box
    } refusals[] = {
        {"re-analysed",
         [this] { PutReanalysisInPlace(caseFolder); },
         {},
         CaseRefusalReason(CaseSaveOutcome::Reanalysed)},
        {"written by another program",
         [this] {
             const ToolRun run = RunTool(MODULE_CASE_PATH, {caseFolder, "pmecg"});
             EXPECT_EQ(run.status, 0) << run.out;
         },
         {},
         CaseRefusalReason(CaseSaveOutcome::Rewritten)},
        {"folder removed", [this] { fs::remove_all(caseFolder); }, {}, CaseRefusalReason(CaseSaveOutcome::Removed)},
        {"full disk", [&] { noRoom.emplace(); }, [&] { noRoom.reset(); }, std::strerror(EFBIG)},
    };
    int dialogs = 0;
    for (const ModuleDescriptor* module : Windows()) {
        SCOPED_TRACE(module->id);
        bool saves = false;
        {
            FreshCase(*module);
            DialogAnswers answers;
            CModuleFormView* form = Open(*module);
            saves = form != nullptr && !form->SavingDialogs().empty();
            Close();
        }
        if (!saves)
            continue;
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(refusal.name);
            for (const WayOut way : {WayOut::Cancel, WayOut::Escape, WayOut::CloseBox}) {
                SCOPED_TRACE(WayOutName(way));
                FreshCase(*module);
                std::optional<DialogAnswers> answers;
                answers.emplace();
                CModuleFormView* form = Open(*module);
                ASSERT_NE(form, nullptr);
                const std::vector<CModuleFormView::SavingDialog> saving = form->SavingDialogs();
                answers.reset();
                for (const CModuleFormView::SavingDialog& made : saving) {
                    SCOPED_TRACE(made.name);
                    const std::unique_ptr<wxDialog> dialog = made.make();
                    Files before;
                    const SavingDialogRun run = RunSavingDialog(
                        *dialog, way,
                        [&] {
                            refusal.put();
                            before = FolderFiles(caseFolder);
                        },
                        [&] {
                            if (refusal.putBack)
                                refusal.putBack();
                        });
                    EXPECT_FALSE(run.closedByOk) << "the save went through";
                    EXPECT_FALSE(run.stuck) << "the way out left the dialog open";
                    EXPECT_EQ(run.result, wxID_CANCEL);
                    ASSERT_EQ(run.boxes.size(), 1u) << ::testing::PrintToString(run.boxes);
                    EXPECT_EQ(run.boxes[0].rfind(g_language.GetString(made.notSavedKey) + "\n", 0), 0u) << run.boxes[0];
                    EXPECT_NE(run.boxes[0].find(refusal.reason), std::string::npos) << run.boxes[0];
                    EXPECT_TRUE(FolderFiles(caseFolder) == before)
                        << ::testing::PrintToString(ChangedFiles(before, FolderFiles(caseFolder)));
                    ++dialogs;
                }
                answers.emplace();
                Close();
            }
        }
    }
    // The pacemaker parameters at least, by every refusal and way out.
    EXPECT_GE(dialogs, 4 * 3);
}
