// Send of a module: the PDF in the case folder under the module's name,
// counted in Rptlog.ini once per report that was sent (or listed), never
// for one that failed, and the program's report list with one line per PDF.
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/tests/support/FolderFiles.h"
#include "platform/tests/TempFolder.h"
#include "workstation/modules/common/ModuleSend.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

class ModuleSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
        job.module = registry.FindById("hrv");
        job.info.CaseID = "0000001";
        job.info.CheckTime.wYear = 2024;
        job.info.CheckTime.wMonth = 3;
        job.info.CheckTime.wDay = 5;
        job.info.CheckTime.wHour = 10;
        job.info.CheckTime.wMinute = 20;
        job.info.CheckTime.wSecond = 1;
        job.caseState = std::make_shared<CCaseReadState>();
        ASSERT_TRUE(job.caseState->Open(caseFolder));
        job.drawPage = [](CReportDC& dc, const ReportRect& page, int) {
            return dc.Rectangle(page.left + 100, page.top + 100, page.right - 100, page.bottom - 100);
        };
    }

    int Count() const { return ModuleReportCount(caseFolder, *job.module); }

    TempFolder folder;
    std::string caseFolder;
    CModuleRegistry registry;
    ModuleReportJob job;
    std::vector<std::string> files, kinds;
};

} // namespace

TEST_F(ModuleSend, ListedReportsCountOnceEachAndKeepOneLinePerPdf)
{
    ModuleSendOutcome outcome;
    std::string error;
    const auto noHandOver = [](const std::string&, const std::string&, const std::string&) {
        ADD_FAILURE() << "a listed report is not handed over";
        return false;
    };
    ASSERT_TRUE(SendModuleReport(job, "first", true, noHandOver, files, kinds, outcome, error)) << error;
    EXPECT_EQ(outcome.pdf, caseFolder + "/HRV.pdf");
    EXPECT_TRUE(fs::exists(outcome.pdf));
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(CIniFile(caseFolder + "/Rptlog.ini").GetInt("RPT_TYPE_NUM", "HRV", 0), 1);
    ASSERT_TRUE(SendModuleReport(job, "second", true, noHandOver, files, kinds, outcome, error));
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(files, std::vector<std::string> {"HRV.pdf"});
    EXPECT_EQ(kinds, std::vector<std::string> {"HRV:  second"});
}

TEST_F(ModuleSend, AReportHandedOverCountsAndOneThatWasNotNever)
{
    std::vector<std::string> handed;
    bool accept = false;
    const auto handOver = [&](const std::string& pdf, const std::string& text, const std::string& type) {
        handed.push_back(pdf + "|" + text + "|" + type);
        return accept;
    };
    ModuleSendOutcome outcome;
    std::string error;
    // No sending channel: the PDF is there but not counted.
    ASSERT_TRUE(SendModuleReport(job, "text", false, handOver, files, kinds, outcome, error)) << error;
    // A real name of the case and its check time, not the case folder.
    const std::string pdf = caseFolder + "/0000001_20240305102001_HRV.pdf";
    EXPECT_EQ(outcome.pdf, pdf);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_FALSE(outcome.sent);
    EXPECT_FALSE(outcome.counted);
    EXPECT_EQ(Count(), 0);
    EXPECT_FALSE(fs::exists(caseFolder + "/Rptlog.ini"));
    // Handed over: counted once.
    accept = true;
    ASSERT_TRUE(SendModuleReport(job, "text", false, handOver, files, kinds, outcome, error));
    EXPECT_TRUE(outcome.counted);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(handed, (std::vector<std::string> {pdf + "|text|HRV", pdf + "|text|HRV"}));
    EXPECT_TRUE(files.empty()); // only SingleReport lists
}

TEST_F(ModuleSend, NoPdfNoCount)
{
    ModuleSendOutcome outcome;
    std::string error;
    const auto handOver = [](const std::string&, const std::string&, const std::string&) { return true; };
    // The page cannot be drawn: nothing is written, nothing counted.
    job.drawPage = nullptr;
    EXPECT_FALSE(SendModuleReport(job, "text", true, handOver, files, kinds, outcome, error));
    EXPECT_FALSE(error.empty());
    // No case was read.
    job.drawPage = [](CReportDC&, const ReportRect&, int) { return true; };
    const std::shared_ptr<CCaseReadState> read = job.caseState;
    job.caseState = nullptr;
    EXPECT_FALSE(SendModuleReport(job, "text", true, handOver, files, kinds, outcome, error));
    job.caseState = read;
    EXPECT_EQ(Count(), 0);
    EXPECT_TRUE(files.empty());
    // A module without Send.
    job.module = registry.FindById("vcg");
    EXPECT_FALSE(SendModuleReport(job, "text", true, handOver, files, kinds, outcome, error));
}

TEST_F(ModuleSend, TheReportNameStaysInTheCaseFolder)
{
    CASE_INFO info = job.info;
    info.CaseID = "../../x";
    const std::string name = ModuleSendFileName(*job.module, info, false);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(ModuleSendFileName(*job.module, info, true), "HRV.pdf");
    EXPECT_EQ(ModuleReportListLine(*registry.FindById("qt"), "ignored"), "QT:");
    EXPECT_EQ(ModuleReportListLine(*registry.FindById("stle"), "ST normal"), "STLE:  ST normal");
}

// Send wrote its PDF and its count into the case folder by path, over
// whatever stood there: a case analysed again since the window read it got
// a report of the old analysis, and a report or a count another program had
// written was written over. Send writes only onto the state read, or says
// why.
TEST_F(ModuleSend, ASendGoesOnlyOntoTheStateReadOrSaysWhy)
{
    const struct {
        const char* what;
        const char* kind;                       // of the stage that puts the change in place
        std::map<std::string, std::string> put; // files it writes there
        bool made;                              // a PDF results
        CaseSaveOutcome outcome;                // of the PDF, or else of the count
        std::set<std::string> written;          // the files Send leaves changed
    } cases[] = {
        {"nothing", nullptr, {}, true, CaseSaveOutcome::Saved, {"HRV.pdf", "Rptlog.ini"}},
        {"another module's result",
         kModuleStageKind,
         {{"hrt.kdx", "hrt"}},
         true,
         CaseSaveOutcome::Saved,
         {"HRV.pdf", "Rptlog.ini"}},
        {"a re-analysis", kAnalysisStageKind, {{"qrs.kdx", "beats"}}, false, CaseSaveOutcome::Reanalysed, {}},
        {"its report sent by another program",
         kModuleStageKind,
         {{"HRV.pdf", "theirs"}},
         false,
         CaseSaveOutcome::Rewritten,
         {}},
        {"a count written by another program",
         kModuleStageKind,
         {{"Rptlog.ini", "[RPT_TYPE_NUM]\nHRV=5\n"}},
         true,
         CaseSaveOutcome::Rewritten,
         {"HRV.pdf"}},
    };
    const std::string pristine = folder.Path() + "/pristine";
    fs::copy(caseFolder, pristine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(caseFolder);
        fs::copy(pristine, caseFolder);
        job.caseState = std::make_shared<CCaseReadState>();
        ASSERT_TRUE(job.caseState->Open(caseFolder));
        if (c.kind != nullptr) {
            CStagedCaseFolder stage;
            ASSERT_TRUE(stage.Begin(caseFolder, c.kind));
            for (const auto& [name, data] : c.put)
                ASSERT_TRUE(WriteFileAtomically(stage.Work() + "/" + name, data));
            ASSERT_TRUE(stage.Commit());
        }
        const auto before = FolderFiles(caseFolder);
        ModuleSendOutcome outcome;
        std::string error;
        files.clear();
        EXPECT_EQ(SendModuleReport(job, "text", true, {}, files, kinds, outcome, error), c.made) << error;
        EXPECT_EQ(outcome.caseSave, c.outcome) << error;
        EXPECT_EQ(ChangedFiles(before, FolderFiles(caseFolder)), c.written);
        // What another program wrote stands as it wrote it.
        for (const auto& [name, data] : c.put) {
            std::string now;
            ASSERT_EQ(ReadWholeFile(caseFolder + "/" + name, now), FileReadResult::Ok);
            EXPECT_EQ(now, data);
        }
        if (c.made) {
            EXPECT_EQ(outcome.counted, c.outcome == CaseSaveOutcome::Saved);
        }
    }
}
