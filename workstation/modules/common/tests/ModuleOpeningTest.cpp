// Opening and closing an analysis module on the current case over a shell
// that stands in for the application: the documents before it close, the
// open module and the lead count are set before its document is made, and
// closing brings the start page back with no module open.
#include "workstation/modules/common/ModuleOpening.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class FakeShell : public IModuleShell {
public:
    const CASE_INFO& CurrentCase() const override { return caseInfo; }
    void CloseAllDocuments() override
    {
        events.push_back("close documents");
        startPageOpen = false;
    }
    int CurrentModule() const override { return curModule; }
    void SetCurrentModule(int index) override
    {
        curModule = index;
        events.push_back("module " + std::to_string(index));
    }
    void SetLeadCount(int leads) override { leadCount = leads; }
    bool HasModuleWindows(int index) const override { return windows.count(index) != 0; }
    bool OpenModuleDocument(const ModuleDescriptor& module) override
    {
        // What the document sees when it is made.
        events.push_back("open " + module.id + " leads " + std::to_string(leadCount) + " module " +
                         std::to_string(curModule));
        return openSucceeds;
    }
    void ReopenStartPage() override
    {
        events.push_back("start page");
        startPageOpen = curModule == -1;
    }
    std::string CaseFolder() const override { return folder; }

    CASE_INFO caseInfo;
    int curModule = -1;
    int leadCount = 0;
    std::set<int> windows;
    bool openSucceeds = true;
    bool startPageOpen = true;
    std::vector<std::string> events;
    std::string folder;
};

// A demo case as the start page names it.
FakeShell DemoCase(const std::string& sampleFashion)
{
    FakeShell shell;
    shell.caseInfo.CaseID = "0000001";
    shell.caseInfo.CaseName = "Alice Smith";
    shell.caseInfo.SampleFasion = sampleFashion;
    shell.windows = {kModuleTwa, kModuleVcg};
    return shell;
}

} // namespace

TEST(ModuleOpening, OpensAModuleAndClosingBringsTheStartPageBack)
{
    CModuleRegistry registry;
    FakeShell shell = DemoCase("20");
    ASSERT_EQ(OpenModule(shell, registry, 40188), ModuleOpenResult::Opened);
    EXPECT_EQ(shell.curModule, kModuleTwa);
    EXPECT_EQ(shell.leadCount, 15);
    EXPECT_FALSE(shell.startPageOpen);
    EXPECT_EQ(shell.events, (std::vector<std::string> {"close documents", "module 8", "open twa leads 15 module 8"}));

    CloseModule(shell);
    EXPECT_EQ(shell.curModule, -1);
    EXPECT_TRUE(shell.startPageOpen);
    EXPECT_EQ(shell.events.back(), "start page");
}

TEST(ModuleOpening, FrankModulesOpenWithThreeLeads)
{
    CModuleRegistry registry;
    FakeShell shell = DemoCase("11");
    ASSERT_EQ(OpenModule(shell, registry, 40194), ModuleOpenResult::Opened);
    EXPECT_EQ(shell.curModule, kModuleVcg);
    EXPECT_EQ(shell.leadCount, 3);
}

TEST(ModuleOpening, AModuleNotThereOrNoCaseChangesNothing)
{
    CModuleRegistry registry;
    FakeShell shell = DemoCase("10");
    EXPECT_EQ(OpenModule(shell, registry, 40181), ModuleOpenResult::NotAvailable);
    EXPECT_EQ(OpenModule(shell, registry, 40180), ModuleOpenResult::NotAModule);
    EXPECT_EQ(OpenModule(shell, registry, 40300), ModuleOpenResult::NotAModule);
    shell.caseInfo.CaseID.clear();
    EXPECT_EQ(OpenModule(shell, registry, 40188), ModuleOpenResult::NoCase);
    EXPECT_TRUE(shell.events.empty());
    EXPECT_EQ(shell.curModule, -1);
    EXPECT_TRUE(shell.startPageOpen);
}

TEST(ModuleOpening, ADocumentThatCannotBeMadeLeavesNoModuleOpen)
{
    CModuleRegistry registry;
    FakeShell shell = DemoCase("10");
    shell.openSucceeds = false;
    EXPECT_EQ(OpenModule(shell, registry, 40188), ModuleOpenResult::Failed);
    EXPECT_EQ(shell.curModule, -1);
    EXPECT_TRUE(shell.startPageOpen);
}

// A re-analysis cut off part-way left a part of the analysis copy; the
// module of that lead system is not opened on it (the caller says why),
// while a module of the other, whole lead system still opens.
TEST(ModuleOpening, AnAnalysisCutOffPartWayOpensNoModuleOfItsLeadSystem)
{
    TempFolder folder;
    const auto zeros = [&folder](const char* name, size_t bytes) {
        TempFolder::WriteFile(folder / name, std::string(bytes, '\0'));
    };
    // 20 s of 12 leads, filtered into 17 blocks; 20 s of the Frank leads.
    zeros("ecg.kdx", 20000 * 24);
    zeros("tmpecg.kdx", 5 * 24000);
    zeros("vcg.kdx", 20000 * 6);
    zeros("tmpvcg.kdx", 17000 * 6);
    CModuleRegistry registry;
    FakeShell shell = DemoCase("11");
    shell.folder = folder.Path();
    std::string why;
    EXPECT_EQ(OpenModule(shell, registry, 40188, &why), ModuleOpenResult::AnalysisCut);
    EXPECT_NE(why.find("tmpecg.kdx holds 120000 bytes"), std::string::npos) << why;
    EXPECT_TRUE(shell.events.empty());
    EXPECT_EQ(shell.curModule, -1);
    EXPECT_TRUE(shell.startPageOpen);
    EXPECT_EQ(OpenModule(shell, registry, 40194), ModuleOpenResult::Opened);
    EXPECT_EQ(shell.curModule, kModuleVcg);

    zeros("tmpecg.kdx", 17000 * 24);
    FakeShell whole = DemoCase("11");
    whole.folder = folder.Path();
    EXPECT_EQ(OpenModule(whole, registry, 40188), ModuleOpenResult::Opened);
}
