// The module registry: the modules' tables as the report output, Send and
// the template choice read them, command numbers and page kinds, and the
// hooks a module may add.
#include "workstation/modules/common/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <set>

// These tests check a freshly built CModuleRegistry by calling its lookups directly. The first
// ones read the built-in tables: a module is reached by index, command, id or page kind, and its
// descriptor leads on to its report parts. A later one adds drawers and result functions through
// the setters, whose return value tells whether the hook was taken. The last passes descriptors to
// the free functions that work out lead count and paper.
TEST(ModuleRegistry, EveryModuleOnceWithItsCommandAndTemplate)
{
    CModuleRegistry registry;
    std::set<std::string> ids;
    // The index ties the numbers together: kModuleTwa is 8, so its command is 40188 and its
    // template index 10. Moving a module to another index shifts both.
    for (int index = kModuleFcg; index < kModuleIndexCount; ++index) {
        const ModuleDescriptor* m = registry.Find(index);
        // ASSERT rather than EXPECT, because the lines below dereference m and a null must end the
        // test here.
        ASSERT_NE(m, nullptr) << index;
        EXPECT_EQ(m->command, 40180 + index);
        EXPECT_EQ(m->templateIndex, index + 2);
        EXPECT_EQ(registry.FindByCommand(m->command), m);
        EXPECT_EQ(registry.FindById(m->id), m);
        ids.insert(m->id);
    }
    // The set drops repeated ids, so 11 proves both the number of modules in the index range and
    // that no two share an id. Adding a module means raising it.
    EXPECT_EQ(ids.size(), 11u);
    EXPECT_EQ(registry.Find(kModuleReview), nullptr);
    EXPECT_EQ(registry.FindByCommand(40180), nullptr); // the review is not a module
    // The Frank modules' second commands.
    EXPECT_EQ(registry.FindByCommand(40193)->id, "saecg");
    EXPECT_EQ(registry.FindByCommand(40194)->id, "vcg");
    EXPECT_EQ(registry.FindByCommand(40195)->id, "tvcg");
    EXPECT_EQ(registry.FindByCommand(40196), nullptr);
}

TEST(ModuleRegistry, ReportOutputSendAndTemplateNamesOfTheTables)
{
    // One row stands for one report part, so a module with two parts, such as fcg, repeats its
    // module-wide columns in both rows. An empty string means the table has no entry there.
    struct Row {
        const char* id;
        int part;
        const char* suffix;
        const char* folder;
        const char* key;
        const char* rptlog;
        const char* sendName;
        const char* sendSuffix;
        const char* line;
        bool a4;
    };
    const Row rows[] = {
        {"fcg", 0, "_FCGA", "FCG_A", "SelfRptName_FCG_A", "FCG", "FCG.pdf", "_FCG.pdf", "FCG:  %s", true},
        {"fcg", 1, "_FCGB", "FCG_B", "SelfRptName_FCG_B", "FCG", "FCG.pdf", "_FCG.pdf", "FCG:  %s", true},
        {"hfecg", 0, "_HFCG", "HFCG", "SelfRptName_HFCG", "HFCG", "HFCG.pdf", "_HFCG.pdf", "HFCG:  %s", false},
        {"hrv", 0, "_HRV", "HRV", "SelfRptName_HRV", "HRV", "HRV.pdf", "_HRV.pdf", "HRV:  %s", true},
        {"hrt", 0, "_HRT", "HRT", "SelfRptName_HRT", "HRT", "HRT.pdf", "_HRT.pdf", "HRT:", true},
        {"qt", 0, "_QTD", "QT", "SelfRptName_QT", "QTD", "QTD.pdf", "_QTD.pdf", "QT:", false},
        {"stle", 0, "_STLE", "STLE", "SelfRptName_STLE", "STLE", "STLE.pdf", "_STLE.pdf", "STLE:  %s", false},
        {"pmecg", 0, "_PMECG", "", "", "PMECG", "PMECG.pdf", "_PMECG.pdf", "PMECG:  %s", false},
        {"saecg", 0, "_VLP", "", "", "", "", "", "", true},
        {"vcg", 0, "_VCG", "", "", "", "", "", "", true},
        {"vcg", 1, "_VCGXYZ", "", "", "", "", "", "", true},
        {"tvcg", 0, "_TVCG", "", "", "", "", "", "", false},
    };
    CModuleRegistry registry;
    for (const Row& row : rows) {
        // The same checks run for all twelve rows, so the trace is what tells which module and
        // part failed.
        SCOPED_TRACE(std::string(row.id) + " part " + std::to_string(row.part));
        const ModuleDescriptor* m = registry.FindById(row.id);
        ASSERT_NE(m, nullptr);
        const ModuleReportPart* part = m->Part(row.part);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->suffix, row.suffix);
        EXPECT_EQ(part->templateFolder, row.folder);
        EXPECT_EQ(part->selfReportKey, row.key);
        EXPECT_EQ(m->rptlogKey, row.rptlog);
        // Send hangs on the rptlog key alone: pmecg has one and can send although its template
        // folder is empty, while saecg has none and cannot.
        EXPECT_EQ(m->HasSend(), *row.rptlog != '\0');
        EXPECT_EQ(m->sendName, row.sendName);
        EXPECT_EQ(m->sendSuffix, row.sendSuffix);
        EXPECT_EQ(m->listLine, row.line);
        EXPECT_EQ(m->alwaysA4, row.a4);
    }
    // Pictures of the several-page reports get a file per page.
    EXPECT_EQ(registry.FindById("hfecg")->parts[0].pictureSuffixes, (std::vector<std::string> {"_HFCGA", "_HFCGB"}));
    // The order counts, as the picture output names page 0 _VCGXY, page 1 _VCGXZ and page 2
    // _VCGZY.
    EXPECT_EQ(registry.FindById("vcg")->parts[1].pictureSuffixes,
              (std::vector<std::string> {"_VCGXY", "_VCGXZ", "_VCGZY"}));
}

TEST(ModuleRegistry, PageKindsOfReportCase)
{
    CModuleRegistry registry;
    const std::vector<std::string> kinds = registry.PageKinds();
    // Page kinds are not module ids: qt appears as "qtd", hfecg as "hfcg", and fcg has a kind for
    // each of its two parts.
    for (const char* kind :
         {"fcg-a", "fcg-b", "hfcg", "hrv", "hrt", "qtd", "stle", "pmecg", "vcg", "tvcg", "saecg", "twa"}) {
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
        EXPECT_NE(registry.FindPageKind(kind), nullptr) << kind;
    }
    // Starts at -1 so that the 1 expected below can only have been written by FindPageKind.
    int part = -1;
    EXPECT_EQ(registry.FindPageKind("fcg-b", &part)->id, "fcg");
    EXPECT_EQ(part, 1);
    EXPECT_EQ(registry.FindPageKind("12"), nullptr);
    EXPECT_EQ(registry.FindPageKind(""), nullptr);
}

TEST(ModuleRegistry, HooksOnlyWhereTheTablesHaveAPlaceForThem)
{
    CModuleRegistry registry;
    const ModulePageDrawer page {nullptr,
                                 [](CReportDC&, const ReportRect&, const ModuleCaseSource&, int) { return true; }};
    EXPECT_TRUE(registry.SetPageDrawer("hrv", page));
    EXPECT_FALSE(registry.SetPageDrawer("ecg", page));
    // "hrt" is a known id, so it is the empty drawer that gets refused, and the lookup below
    // confirms that nothing was stored.
    EXPECT_FALSE(registry.SetPageDrawer("hrt", ModulePageDrawer {}));
    EXPECT_NE(registry.PageDrawer("hrv"), nullptr);
    EXPECT_EQ(registry.PageDrawer("hrt"), nullptr);

    const ModuleBoxDrawer box = [](CReportDC&, const ReportRect&, CDrawBox&) { return true; };
    // Box drawers are keyed by box kind, not by module, so filling 9 leaves 10 without one.
    EXPECT_TRUE(registry.SetBoxDrawer(9, box));   // an HRV box
    EXPECT_TRUE(registry.SetBoxDrawer(21, box));  // the HRT box
    EXPECT_FALSE(registry.SetBoxDrawer(0, box));  // the wave box draws itself
    EXPECT_FALSE(registry.SetBoxDrawer(14, box)); // no module's
    EXPECT_NE(registry.FindBoxDrawer(9), nullptr);
    EXPECT_EQ(registry.FindBoxDrawer(10), nullptr);

    // Results are keyed by module index, where page drawers go by id.
    const ModuleResultsFunction results = [](const CasePaths&, int, ModuleResults&, std::string&) { return true; };
    EXPECT_TRUE(registry.SetResults(kModuleQt, results));
    EXPECT_FALSE(registry.SetResults(kModuleReview, results));
    EXPECT_NE(registry.Results(kModuleQt), nullptr);
    EXPECT_EQ(registry.Results(kModuleHrv), nullptr);
    // Registries are objects: another one holds none of these.
    EXPECT_EQ(CModuleRegistry().PageDrawer("hrv"), nullptr);
}

TEST(ModuleRegistry, LeadCountAndPaperOfAModule)
{
    CModuleRegistry registry;
    CASE_INFO info;
    // An empty sample code counts as 12 leads, the same as "10" and "11".
    for (const auto& [code, leads] : std::vector<std::pair<std::string, int>> {
             {"10", 12}, {"11", 12}, {"20", 15}, {"21", 15}, {"30", 18}, {"", 12}}) {
        info.SampleFasion = code;
        EXPECT_EQ(ModuleLeadCount(*registry.FindById("hrv"), info), leads) << code;
        // The vcg module keeps its 3 leads whatever the case's code, even with "30", where hrv
        // gets 18.
        EXPECT_EQ(ModuleLeadCount(*registry.FindById("vcg"), info), 3) << code;
    }
    // B5 where the module follows the setting, A4 where it always prints A4.
    EXPECT_EQ(ModulePaper(*registry.FindById("qt"), 1), 1);
    EXPECT_EQ(ModulePaper(*registry.FindById("qt"), 0), 0);
    EXPECT_EQ(ModulePaper(*registry.FindById("fcg"), 1), 0);
    // tvcg follows the setting because its alwaysA4 is false in the table above; saecg has it true
    // and turns 1 into 0.
    EXPECT_EQ(ModulePaper(*registry.FindById("tvcg"), 1), 1);
    EXPECT_EQ(ModulePaper(*registry.FindById("saecg"), 1), 0);
}
