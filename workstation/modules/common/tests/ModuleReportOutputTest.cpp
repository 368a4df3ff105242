// The electronic report of a module: the page file and both XML files in
// the report folder under names that stay in it and never overwrite an
// earlier report, pictures at the module's scale, a page per picture where
// the report names one, the paper as a parameter, own templates with the
// module's boxes, and the outside program started with the _info.xml path
// as its one argument.
#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/casestore/tests/support/FolderFiles.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/report/CDrawObject.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Width and height of a PNG file from its header.
std::pair<int, int> PngSize(const std::string& path)
{
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok || data.size() < 24)
        return {0, 0};
    const auto* p = reinterpret_cast<const uint8_t*>(data.data());
    const auto be = [p](size_t at) { return (p[at] << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3]; };
    return {be(16), be(20)};
}

class ModuleReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
        reports = folder.Path() + "/reports/new";
        job.module = registry.FindById("fcg");
        job.info.CaseID = "0000001";
        job.info.CaseName = "Alice Smith";
        job.info.CaseHistoryID = "H-17";
        job.caseState = std::make_shared<CCaseReadState>();
        ASSERT_TRUE(job.caseState->Open(caseFolder));
        job.conclusion = "Normal FCG";
        job.drawPage = [this](CReportDC& dc, const ReportRect& page, int index) {
            pagesDrawn.push_back({index, page});
            dc.Rectangle(page.left + 200, page.top + 200, page.right - 200, page.bottom - 200);
            dc.TextOut(400, 400, "Page " + std::to_string(index + 1));
            return true;
        };
        settings.saveFolder = reports;
        settings.stamp = "20240309100507042";
        settings.smallBk = false;
    }

    TempFolder folder;
    std::string caseFolder;
    std::string reports;
    CModuleRegistry registry;
    ModuleReportJob job;
    ModuleFileSettings settings;
    std::vector<std::pair<int, ReportRect>> pagesDrawn;
};

// Records what it is asked to start.
class RecordingStarter : public IProgramStarter {
public:
    bool Start(const std::vector<std::string>& argv, std::string& error) override
    {
        started.push_back(argv);
        if (!succeed)
            error = "refused";
        return succeed;
    }
    std::vector<std::vector<std::string>> started;
    bool succeed = true;
};

} // namespace

TEST_F(ModuleReport, WritesThePageFileAndBothXmlFilesBesideIt)
{
    settings.writeAecg = true;
    job.aecg = true;
    RecordingStarter programs;
    ModuleFileOutcome outcome;
    std::string error;
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, outcome, error)) << error;
    // The folder was made with its parents; the case XML had no ID yet.
    const std::string stem = reports + "/20240309100507042_0000001_";
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_EQ(outcome.reports[0], stem + "_FCGA.pdf");
    EXPECT_EQ(outcome.infoXml, stem + "_info.xml");
    EXPECT_EQ(outcome.dataXml, stem + "_data.xml");
    std::string pdf, info, data;
    ASSERT_EQ(ReadWholeFile(outcome.reports[0], pdf), FileReadResult::Ok);
    EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
    ASSERT_EQ(ReadWholeFile(outcome.infoXml, info), FileReadResult::Ok);
    EXPECT_NE(info.find("<CaseInfo"), std::string::npos);
    EXPECT_NE(info.find("Normal FCG"), std::string::npos);
    ASSERT_EQ(ReadWholeFile(outcome.dataXml, data), FileReadResult::Ok);
    EXPECT_NE(data.find("AnnotatedECG"), std::string::npos);
    EXPECT_TRUE(programs.started.empty()); // UseExe2 is off
    // The FCG report is drawn on A4 whatever the A4 (B5) setting says.
    ASSERT_EQ(pagesDrawn.size(), 1u);
    EXPECT_EQ(pagesDrawn[0].second, (ReportRect {0, 0, 4950, 7008}));
}

TEST_F(ModuleReport, NamesFollowTheRuleStayInTheFolderAndNeverOverwrite)
{
    RecordingStarter programs;
    ModuleFileOutcome first, second;
    std::string error;
    // A hostile case ID and history number cannot lead out of the folder.
    job.info.CaseID = "../../etc/passwd";
    job.info.CaseHistoryID = "a/b\\c:d";
    settings.fileSaveName = 1;
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, first, error)) << error;
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, second, error)) << error;
    ASSERT_EQ(first.reports.size(), 1u);
    ASSERT_EQ(second.reports.size(), 1u);
    EXPECT_NE(first.reports[0], second.reports[0]);
    for (const std::string& path : {first.reports[0], second.reports[0]})
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(reports)) << path;
    // The second of the same millisecond gets its own stem.
    EXPECT_EQ(fs::path(second.reports[0]).filename().string().rfind("20240309100507042-2_", 0), 0u);

    // FileSaveName 2: no name part, the stamp and two underscores.
    settings.fileSaveName = 2;
    settings.stamp = "20240309100507043";
    ModuleFileOutcome third;
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, third, error));
    EXPECT_EQ(fs::path(third.reports[0]).filename().string().substr(0, 19), "20240309100507043__");
}

TEST_F(ModuleReport, AnUnknownFileTypeWritesNothing)
{
    RecordingStarter programs;
    ModuleFileOutcome outcome;
    std::string error;
    for (int type : {4, -1}) {
        settings.picType = type;
        EXPECT_FALSE(WriteModuleReportFile(job, settings, programs, outcome, error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(fs::exists(reports));
    EXPECT_TRUE(outcome.reports.empty());
    EXPECT_TRUE(programs.started.empty());
}

TEST_F(ModuleReport, PicturesAtTheModulesScaleAndAFileAPageWhereTheReportNamesOne)
{
    RecordingStarter programs;
    ModuleFileOutcome outcome;
    std::string error;
    struct Case {
        const char* id;
        int part;
        int pages;
        bool smallBk;
        int paper;
        std::vector<std::string> tails;
        int width, height;
    };
    const std::vector<Case> cases = {
        // A4 at one pixel per 5.8 units.
        {"fcg", 1, 1, false, 0, {"_FCGB.png"}, 853, 1208},
        // HFECG: a page a file, 2.9 units a pixel with SmallBk.
        {"hfecg", 0, 2, true, 0, {"_HFCGA.png", "_HFCGB.png"}, 1706, 2416},
        // HFECG on B5 at 5.8.
        {"hfecg", 0, 1, false, 1, {"_HFCGA.png"}, 738, 1044},
        // VCG plane pages: one file a plane.
        {"vcg", 1, 3, false, 0, {"_VCGXY.png", "_VCGXZ.png", "_VCGZY.png"}, 990, 1401},
        // TVCG with SmallBk: half the page units.
        {"tvcg", 0, 1, true, 0, {"_TVCG.png"}, 2475, 3504},
    };
    settings.picType = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        job.module = registry.FindById(c.id);
        job.part = c.part;
        job.pageCount = c.pages;
        job.paper = c.paper;
        settings.smallBk = c.smallBk;
        settings.stamp = std::string("2024030910050") + std::to_string(7000 + c.pages * 10 + c.part);
        ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, outcome, error)) << error;
        ASSERT_EQ(outcome.reports.size(), c.tails.size());
        for (size_t i = 0; i < c.tails.size(); ++i) {
            EXPECT_TRUE(EndsWith(outcome.reports[i], c.tails[i])) << outcome.reports[i];
            EXPECT_EQ(PngSize(outcome.reports[i]), std::make_pair(c.width, c.height)) << outcome.reports[i];
        }
    }
    // A several-page report as PDF is one file of every page.
    job.module = registry.FindById("hfecg");
    job.part = 0;
    job.pageCount = 2;
    settings.picType = 0;
    pagesDrawn.clear();
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, outcome, error));
    ASSERT_EQ(outcome.reports.size(), 1u);
    EXPECT_TRUE(EndsWith(outcome.reports[0], "_HFCG.pdf"));
    ASSERT_EQ(pagesDrawn.size(), 2u);
    EXPECT_EQ(pagesDrawn[1].first, 1);
}

TEST_F(ModuleReport, TheOutsideProgramGetsTheInfoXmlPathAsOneArgument)
{
    // Blanks and quotes in the report folder and in the program's own path.
    settings.saveFolder = folder.Path() + "/my \"reports\" 'x' $(touch pwned)";
    const std::string programFolder = folder.Path() + "/outside prog \"q\"";
    fs::create_directories(programFolder);
    const std::string program = programFolder + "/notify me.sh";
    const std::string record = folder.Path() + "/argv.txt";
    ASSERT_TRUE(WriteFileAtomically(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + "'\n"));
    fs::permissions(program, fs::perms::owner_all);
    settings.notifyProgram = true;
    settings.program = program;
    COutsidePrograms programs;
    ModuleFileOutcome outcome;
    std::string error;
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, outcome, error)) << error;
    ASSERT_TRUE(outcome.programStarted) << outcome.programError;
    std::string argv;
    for (int i = 0; i < 200 && (ReadWholeFile(record, argv) != FileReadResult::Ok || argv.empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(argv, "1\n" + outcome.infoXml + "\n");
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    for (int i = 0; i < 200 && programs.Running() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(programs.Running(), 0);
}

TEST_F(ModuleReport, AProgramThatCannotStartIsReportedAndTheReportStays)
{
    settings.notifyProgram = true;
    // Not executable: the start fails; the report and its XML stay.
    settings.program = folder.Path() + "/not a program.txt";
    ASSERT_TRUE(WriteFileAtomically(settings.program, "text"));
    fs::permissions(settings.program, fs::perms::owner_read | fs::perms::owner_write);
    COutsidePrograms programs;
    ModuleFileOutcome outcome;
    std::string error;
    ASSERT_TRUE(WriteModuleReportFile(job, settings, programs, outcome, error)) << error;
    EXPECT_FALSE(outcome.programStarted);
    EXPECT_FALSE(outcome.programError.empty());
    EXPECT_TRUE(fs::exists(outcome.reports[0]));
    EXPECT_TRUE(fs::exists(outcome.infoXml));

    // A program that does not exist is not started and nothing is said.
    RecordingStarter recording;
    settings.program = folder.Path() + "/missing";
    ASSERT_TRUE(WriteModuleReportFile(job, settings, recording, outcome, error));
    EXPECT_TRUE(recording.started.empty());
    EXPECT_TRUE(outcome.programError.empty());
}

TEST_F(ModuleReport, AnOwnTemplatesTextElementsPassThroughTheModulesPlaceholders)
{
    const std::string templatePath = folder.Path() + "/Own.rpt";
    ASSERT_TRUE(WriteFileAtomically(templatePath, "paper:210,297\r\n"
                                                  "report_label:0.5,0.3,4,0.6,LF %LF%,,0,Arial,120,1,0,0,0,0,0,0\r\n"));
    job.ownTemplate.path = templatePath;
    std::vector<std::string> seen;
    job.ownTemplate.fillText = [&seen](const std::string& text) {
        seen.push_back(text);
        return std::string("LF 12.00");
    };
    std::string error;
    ASSERT_EQ(DrawModuleReportPreview(job, 5, error).size(), 1u) << error;
    EXPECT_EQ(seen, std::vector<std::string> {"LF %LF%"});
}

// A text element's name is read as a number: "Name" has no digits and
// reads 0, so it gets field text 0, the patient's name; "-1" names no field
// and keeps its own text. Both templates must draw the same page.
TEST_F(ModuleReport, AnOwnTemplatesElementNamedNameGetsFieldTextZero)
{
    const auto preview = [&](const std::string& label) {
        const std::string path = folder.Path() + "/Own.rpt";
        EXPECT_TRUE(WriteFileAtomically(path, "paper:210,297\r\nreport_label:0.5,0.3,4,0.6," + label +
                                                  ",0,Arial,120,1,0,0,0,0,0,0\r\n"));
        job.ownTemplate.path = path;
        std::string error;
        std::vector<RgbImage> pages = DrawModuleReportPreview(job, 5, error);
        EXPECT_EQ(pages.size(), 1u) << error;
        return pages.empty() ? RgbImage {} : pages[0];
    };
    const RgbImage named = preview(",Name");            // empty text, named "Name"
    const RgbImage literal = preview("Alice Smith,-1"); // the case's name, named "-1"
    const RgbImage blank = preview(",-1");              // empty text, named "-1"
    ASSERT_FALSE(named.pixels.empty());
    EXPECT_TRUE(named.pixels == literal.pixels) << "\"Name\" shows field text 0";
    EXPECT_FALSE(named.pixels == blank.pixels) << "and not its own empty text";
}

TEST_F(ModuleReport, AnOwnTemplateGetsTheFieldTextsAndTheModulesBoxes)
{
    const std::string templatePath = folder.Path() + "/My FCG.rpt";
    ASSERT_TRUE(WriteFileAtomically(templatePath, "paper:210,297\r\n"
                                                  "report_label:0.5,0.3,4,0.6,Name ,0,0,Arial,120,1,0,0,0,0,0,0\r\n"
                                                  "report_box:0.5,1,4,4,,3,0,1,0.02,0,0,0,0\r\n"
                                                  "report_box:4,1,7.5,4,,9,0,1,0.02,0,0,0,0\r\n"));
    job.ownTemplate.path = templatePath;
    std::vector<int> filled;
    job.ownTemplate.fillBox = [&filled](CReportGenerator&, int, int kind) { filled.push_back(kind); };
    // The FCG box 3 has a drawer; the HRV box 9 (not the FCG's) has none.
    CModuleRegistry withDrawer;
    int drawn = 0;
    ASSERT_TRUE(withDrawer.SetBoxDrawer(3, [&drawn](CReportDC&, const ReportRect&, CDrawBox&) {
        ++drawn;
        return true;
    }));
    job.boxDrawers = &withDrawer;
    std::string error;
    const std::vector<RgbImage> pages = DrawModuleReportPreview(job, 5, error);
    ASSERT_EQ(pages.size(), 1u) << error;
    EXPECT_EQ(filled, std::vector<int> {3}); // only the module's own box kinds get its inputs
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(pagesDrawn.empty()); // the built-in page is not drawn
    // The box without a drawer shows its frame and name: ink inside it.
    int ink = 0;
    const RgbImage& page = pages[0];
    for (int y = 130; y < 470; ++y)
        for (int x = 500; x < 880; ++x) {
            const size_t at = (static_cast<size_t>(y) * page.width + x) * 3;
            ink += page.pixels[at] < 200 ? 1 : 0;
        }
    EXPECT_GT(ink, 100);
    {
        CRasterSurface dc;
        ASSERT_TRUE(dc.Create(page.width, page.height));
        dc.DrawImage({0, 0, page.width, page.height}, page);
        fs::create_directories(std::string(PROGRAM_DIR) + "/../test-artifacts");
        dc.SaveImage(std::string(PROGRAM_DIR) + "/../test-artifacts/module-template-boxes.png", 100);
    }

    // A template that cannot be read draws nothing and says so.
    job.ownTemplate.path = folder.Path() + "/missing.rpt";
    EXPECT_TRUE(DrawModuleReportPreview(job, 5, error).empty());
    EXPECT_FALSE(error.empty());
}

// The electronic report brought the case XML up to date in the case folder
// as it stood, over a re-analysis or another program's XML, and cut its
// aECG file from the analysis copy as it stood. The report is of the state
// the window read: made with the case XML brought up to date onto it, or
// not made at all, the outcome saying why.
TEST_F(ModuleReport, TheReportAndItsCaseXmlGoOnlyOntoTheStateRead)
{
    settings.writeAecg = true;
    job.aecg = true;
    const struct {
        const char* what;
        const char* kind;                       // of the stage that puts the change in place
        std::map<std::string, std::string> put; // files it writes there
        CaseSaveOutcome outcome;
        std::set<std::string> written; // the case's files the report leaves changed
    } cases[] = {
        {"nothing", nullptr, {}, CaseSaveOutcome::Saved, {"0000001.xml"}},
        {"another module's result", kModuleStageKind, {{"hrt.kdx", "hrt"}}, CaseSaveOutcome::Saved, {"0000001.xml"}},
        {"a re-analysis", kAnalysisStageKind, {{"tmpecg.kdx", "samples"}}, CaseSaveOutcome::Reanalysed, {}},
        {"the case XML written by another program",
         kModuleStageKind,
         {{"0000001.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CaseInfo><ID>HIS-9</ID></CaseInfo>"}},
         CaseSaveOutcome::Rewritten,
         {}},
    };
    const std::string pristine = folder.Path() + "/pristine";
    fs::copy(caseFolder, pristine);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(caseFolder);
        fs::remove_all(reports);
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
        RecordingStarter programs;
        ModuleFileOutcome outcome;
        std::string error;
        const bool made = WriteModuleReportFile(job, settings, programs, outcome, error);
        EXPECT_EQ(made, c.outcome == CaseSaveOutcome::Saved) << error;
        EXPECT_EQ(outcome.caseSave, c.outcome) << error;
        EXPECT_EQ(ChangedFiles(before, FolderFiles(caseFolder)), c.written);
        for (const auto& [name, data] : c.put) {
            std::string now;
            ASSERT_EQ(ReadWholeFile(caseFolder + "/" + name, now), FileReadResult::Ok);
            EXPECT_EQ(now, data);
        }
        if (!made) {
            EXPECT_TRUE(FolderNames(reports).empty()) << "a report of the old state";
            EXPECT_EQ(error, CaseSaveRefusalText(c.outcome, caseFolder, "0000001.xml"));
            continue;
        }
        // The _info.xml is the case XML as the case now holds it.
        std::string info, xml;
        ASSERT_EQ(ReadWholeFile(outcome.infoXml, info), FileReadResult::Ok);
        ASSERT_EQ(ReadWholeFile(caseFolder + "/0000001.xml", xml), FileReadResult::Ok);
        EXPECT_EQ(info, xml);
        EXPECT_NE(info.find("Normal FCG"), std::string::npos);
        EXPECT_FALSE(outcome.dataXml.empty()) << outcome.dataRefused;
    }
}
