// A module form read its case's summary, beat and result files one path at
// a time, and some read them again by path long after (a paint, a step, a
// click): an analysis put in place meanwhile was mixed into the window.
// Every module window reads the state of the case its load read, from a
// copy of its own; no file of the case folder is opened unless the folder
// is held, whatever is put in place while the window loads, paints and
// closes.

#include "platform/AtomicFile.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/tests/support/HoldKeptProbe.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowUse.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleView.h"

#include <map>
#include <vector>

class ModuleLoad : public ModuleWindowTest {};

TEST_F(ModuleLoad, NoModuleReadsItsCaseFolderUnheldWhateverIsPutInPlaceWhileItIsOpen)
{
    caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
    ASSERT_FALSE(caseFolder.empty());
    OpenWorkstation("Modules");
    struct Road {
        const ModuleDescriptor* module;
        bool paced; // a paced case without its classes: they are made at the load
    };
    std::vector<Road> roads;
    for (const ModuleDescriptor& module : ModuleDescriptors())
        if (host->windows.Find(module.index) != nullptr)
            roads.push_back({&module, false});
    for (const ModuleDescriptor& module : ModuleDescriptors())
        if (module.index == kModulePmecg)
            roads.push_back({&module, true});
    ASSERT_GE(roads.size(), 10u);
    for (const Road& road : roads) {
        SCOPED_TRACE(road.module->id + (road.paced ? " (paced)" : ""));
        host->info.CasePace = road.paced ? "1" : "0";
        if (road.paced) {
            std::filesystem::remove(caseFolder + "/" + CaseMember::kPaceClass);
            std::filesystem::remove(caseFolder + "/" + CaseMember::kPacePm);
        }
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(caseFolder, kAnalysisStageKind));
        // A copy that changes nothing would put nothing in place.
        ASSERT_TRUE(WriteFileAtomically(stage.Work() + "/remark.txt", road.module->id + (road.paced ? " paced" : "")));
        bool committed = false;
        int reads = 0;
        // Put in place once the module has read its state, before it loads
        // from it: a read by path from here on finds the folder unheld.
        host->onCaseStateRead = [&] {
            if (reads++ == 0)
                committed = stage.Commit();
        };
        DialogAnswers answers;
        const HoldKeptProbe seen = ProbeHoldWhileReading(caseFolder, [&] {
            EXPECT_EQ(OpenModule(*host, host->registry, road.module->command), ModuleOpenResult::Opened);
            RunEventLoopFor(200);
            // Used as a user uses it, every pane painted again, and the form
            // at another size.
            if (auto* view = dynamic_cast<CModuleView*>(manager->GetCurrentView())) {
                UseTheWindow(view->CaseForm());
                if (wxWindow* frame = view->GetFrame()) {
                    frame->SetSize(frame->GetSize() - wxSize(40, 30));
                    frame->Refresh();
                    frame->Update();
                }
            }
            RunEventLoopFor(200);
            Close();
        });
        host->onCaseStateRead = nullptr;
        EXPECT_EQ(reads, 1) << "the module read no state of its case";
        EXPECT_TRUE(committed);
        std::string unheld;
        for (const std::string& name : seen.unheld)
            unheld += " " + name;
        EXPECT_TRUE(seen.unheld.empty()) << "opened with the case folder unheld:" << unheld;
        if (road.paced) {
            EXPECT_TRUE(std::filesystem::exists(caseFolder + "/" + CaseMember::kPaceClass));
        }
    }
}

// A module view whose case folder could not be held read the files by
// their paths anyway, without a word. It reads nothing and says why.
TEST_F(ModuleLoad, AModuleThatCannotHoldItsCaseReadsNothingAndSaysWhy)
{
    caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
    ASSERT_FALSE(caseFolder.empty());
    OpenWorkstation("Modules");
    const ModuleDescriptor* opened = nullptr;
    for (const ModuleDescriptor& module : ModuleDescriptors())
        if (opened == nullptr && host->windows.Find(module.index) != nullptr)
            opened = &module;
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(OpenModule(*host, host->registry, opened->command), ModuleOpenResult::Opened);
    RunEventLoopFor(200);
    ASSERT_FALSE(manager->GetDocumentsVector().empty());
    auto* view = dynamic_cast<CModuleView*>(manager->GetDocumentsVector().front()->GetFirstView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(host->unreadable.empty());

    // The case folder gone while the module is open; the Reanalyse
    // command's second load finds none to hold.
    const std::string away = caseFolder + "-away";
    std::filesystem::rename(caseFolder, away);
    DialogAnswers answers; // what a load without its files would ask
    int reads = 0;
    host->onCaseStateRead = [&] { ++reads; };
    view->OnInitialUpdate();
    RunEventLoopFor(100);
    host->onCaseStateRead = nullptr;
    EXPECT_EQ(reads, 0);
    ASSERT_EQ(host->unreadable.size(), 1u);
    EXPECT_NE(host->unreadable[0].find("cannot open the case folder " + caseFolder), std::string::npos)
        << host->unreadable[0];
    std::filesystem::rename(away, caseFolder);
    Close();
}

// A window's save after its case was analysed again wrote over the new
// analysis without a word (the QT marks into the new beat file), and after
// the case folder was removed or replaced by a restore it wrote nothing and
// told nothing. Every window's Close writes nothing onto a case changed
// under it and says why; the pacemaker and T-wave alternans windows save
// nothing when they close, nor does the HRT window of a case without a
// turbulence event (its own tests close one with events).
TEST_F(ModuleLoad, EveryWindowsCloseWritesNothingOntoACaseChangedUnderItAndSaysWhy)
{
    caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
    ASSERT_FALSE(caseFolder.empty());
    const std::string pristine = folder.Path() + "/pristine";
    std::filesystem::copy(caseFolder, pristine);
    OpenWorkstation("Modules");
    const struct {
        const char* what;
        std::function<void(const std::string& caseFolder)> change;
        const char* key;
    } changes[] = {
        {"analysed again", [](const std::string& folder) { PutReanalysisInPlace(folder); }, "IDS_TXT_REANALYSEDCLOSE"},
        {"restored from a backup",
         [](const std::string& folder) {
             const std::string made = folder + "-restored";
             std::filesystem::copy(folder, made);
             ASSERT_TRUE(PutCaseFolderInPlace(made, folder, made + "-old", kReplacedByRestore));
             std::filesystem::remove_all(made + "-old");
         },
         "IDS_TXT_CASEREPLACEDCLOSE"},
        {"removed", [](const std::string& folder) { std::filesystem::remove_all(folder); }, "IDS_TXT_CASEREMOVEDCLOSE"},
    };
    int told = 0;
    for (const auto& change : changes)
        for (const ModuleDescriptor& module : ModuleDescriptors()) {
            if (host->windows.Find(module.index) == nullptr)
                continue;
            SCOPED_TRACE(module.id + " " + change.what);
            std::filesystem::remove_all(caseFolder);
            std::filesystem::copy(pristine, caseFolder);
            host->info.CasePace = "0";
            DialogAnswers answers;
            ASSERT_EQ(OpenModule(*host, host->registry, module.command), ModuleOpenResult::Opened);
            RunEventLoopFor(200);
            ASSERT_FALSE(manager->GetDocumentsVector().empty());
            auto* view = dynamic_cast<CModuleView*>(manager->GetDocumentsVector().front()->GetFirstView());
            ASSERT_NE(view, nullptr);
            change.change(caseFolder);
            const auto files = FolderFiles(caseFolder);
            std::vector<wxString> texts;
            CModuleFormView* form = view->CaseForm();
            if (form != nullptr) {
                form->onAsk = [&](const wxString& text, long) {
                    texts.push_back(text);
                    return wxID_OK;
                };
                form->OnCloseCommand();
            } else {
                Close();
            }
            RunEventLoopFor(300);
            EXPECT_TRUE(manager->GetDocumentsVector().empty());
            EXPECT_TRUE(FolderFiles(caseFolder) == files) << "written onto the case changed under the window";
            const bool saves = module.index != kModulePmecg && module.index != kModuleTwa && module.index != kModuleHrt;
            const wxString refusal = wxString::FromUTF8(g_language.GetString(change.key));
            EXPECT_EQ(texts, saves ? std::vector<wxString> {refusal} : std::vector<wxString> {});
            told += saves ? 1 : 0;
        }
    EXPECT_GE(told, 3 * 8);
}
