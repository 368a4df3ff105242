// A module form read its case's summary, beat and result files one path at
// a time: a re-analysis put in place between two of its reads gave a form
// of two analyses. Every module's load holds the case folder: an analysis
// put in place meanwhile waits until the load has read all it reads.

#include "platform/AtomicFile.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"
#include "workstation/modules/common/ui/CModuleView.h"

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Results: whether a lock request on the folder of inode `inode` waits
// (a "-> FLOCK" line of /proc/locks), once it does or `done` is set.
bool WaitForBlockedExchange(uint64_t inode, const std::atomic<bool>& done)
{
    const std::string id = ":" + std::to_string(inode) + " ";
    while (!done) {
        std::string locks;
        if (ReadWholeFile("/proc/locks", locks) != FileReadResult::Ok)
            return false;
        for (size_t at = locks.find("-> FLOCK"); at != std::string::npos; at = locks.find("-> FLOCK", at + 1))
            if (locks.substr(at, locks.find('\n', at) - at).find(id) != std::string::npos)
                return true;
        std::this_thread::yield();
    }
    return false;
}

} // namespace

class ModuleLoad : public ModuleWindowTest {};

TEST_F(ModuleLoad, AnAnalysisPutInPlaceWaitsForEveryModulesRead)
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
        struct stat folderStat {};
        ASSERT_EQ(::stat(caseFolder.c_str(), &folderStat), 0);
        std::atomic<bool> done {false};
        bool committed = false;
        bool blocked = false;
        int reads = 0;
        std::thread writer;
        host->onCaseReadHeld = [&] {
            if (reads++ > 0)
                return;
            writer = std::thread([&] {
                committed = stage.Commit();
                done = true;
            });
            blocked = WaitForBlockedExchange(static_cast<uint64_t>(folderStat.st_ino), done);
        };
        EXPECT_EQ(OpenModule(*host, host->registry, road.module->command), ModuleOpenResult::Opened);
        RunEventLoopFor(200);
        host->onCaseReadHeld = nullptr;
        ASSERT_TRUE(writer.joinable()) << "the load did not read the case";
        writer.join();
        EXPECT_TRUE(blocked) << "the analysis was put in place during the module's read";
        EXPECT_TRUE(committed);
        if (road.paced)
            EXPECT_TRUE(std::filesystem::exists(caseFolder + "/" + CaseMember::kPaceClass));
        Close();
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
    host->onCaseReadHeld = [&] { ++reads; };
    view->OnInitialUpdate();
    RunEventLoopFor(100);
    host->onCaseReadHeld = nullptr;
    EXPECT_EQ(reads, 0);
    ASSERT_EQ(host->unreadable.size(), 1u);
    EXPECT_NE(host->unreadable[0].find("cannot open the case folder " + caseFolder), std::string::npos)
        << host->unreadable[0];
    std::filesystem::rename(away, caseFolder);
    Close();
}
