// The measurement XML beside the review's report (..._info.xml) held the
// patient and the conclusion but no measurement: the review handed no
// measurements to the export. aecg_case export-info wrote an empty
// conclusion and no values either. A hospital system found neither heart
// rate nor interval, axis or amplitude of the case.
//
// Every road that writes a case's information file carries the
// conclusion and the 12-lead measurements of the analysis it read, whether
// the file is made new or brought up to date.

#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/tests/support/ToolRun.h"
#include "workstation/reportpages/ReviewReport.h"
#include "workstation/reportpages/tests/TwelveLeadCase.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Store = CSystemSettingStore;

constexpr int kV1 = 6;
constexpr int kV5 = 10;

// The analysis of the case: values chosen to land on each rule of the
// export (an axis of 0 and an amplitude of 9 uV are written empty).
void WriteMeasuredDiagnosis(const std::string& caseFolder)
{
    const CasePaths paths = MakeCasePaths(caseFolder);
    std::vector<int16_t> beat(1000 * 12, 2048);
    LeadMeasure measures[12];
    measures[kV5].m_nRAmp = 1850;
    measures[kV5].m_nSAmp = -9;
    measures[kV1].m_nRAmp = 250;
    measures[kV1].m_nSAmp = -1200;
    GlobalMeasure global;
    global.m_nHR = 75;
    global.m_nPR = 160;
    global.m_nPAxis = 455;
    global.m_nQRSAxis = -305;
    global.m_nTAxis = 0;
    global.m_nQTDur = 380;
    global.m_nQTCDur = 410;
    global.m_nPDur = 100;
    global.m_nQRSDur = 90;
    global.m_nTDur = 180;
    WavePoints points[12];
    QrsShapes shapes;
    std::string conclusion = "Sinus rhythm";
    InterpretationSettings settings;
    ASSERT_EQ(SaveDiagnosisFile(paths.diagnose[0], beat.data(), 1000, 12, 800, measures, global, points, shapes,
                                conclusion, settings),
              1);
}

// The export's rules applied by hand to the values above (axes as held /
// 10, amplitudes in mV, SetAxis off).
const std::map<std::string, std::string> kMeasured = {
    {"HeartRate", "75"},   {"PRInterval", "160"},  {"PAxis", "45.50"},   {"QRSAxis", "-30.50"}, {"TAxis", ""},
    {"QTInterval", "380"}, {"QTcInterval", "410"}, {"PDuration", "100"}, {"QRSDuration", "90"}, {"TDuration", "180"},
    {"RV5", "1.85"},       {"RV1", "0.25"},        {"SV5", ""},          {"SV1", "-1.20"},
};

// The elements that carry a unit, with their texts.
std::map<std::string, std::string> MeasurementsIn(const std::string& xml)
{
    std::map<std::string, std::string> found;
    const std::regex element(R"(<([A-Za-z][\w-]*) Unit="[^"]*"\s*(/>|>([^<]*)</\1>))");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), element); it != std::sregex_iterator(); ++it)
        found[(*it)[1]] = (*it)[3];
    return found;
}

std::string ConclusionIn(const std::string& xml)
{
    std::smatch match;
    static const std::regex conclusion(R"(<Conclusion>([^<]*)</Conclusion>|<Conclusion/>)");
    return std::regex_search(xml, match, conclusion) ? std::string(match[1]) : std::string("(none)");
}

std::string Read(const std::string& path)
{
    std::string text;
    ReadWholeFile(path, text);
    return text;
}

class CaseXmlMeasures : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedAxis = Store::SetAxis;
        Store::SetAxis = 0;
    }
    void TearDown() override { Store::SetAxis = savedAxis; }

    // The review's report file of the case, its measurement XML read back.
    std::string ReviewInfoXml(bool onState)
    {
        CCaseReadState state;
        std::string error;
        if (onState)
            EXPECT_TRUE(state.Open(caseFolder, &error)) << error;
        ReviewReportSource source;
        source.caseFolder = caseFolder;
        source.info.CaseID = "0000042";
        source.info.CaseName = "Review Patient";
        source.useConclusion = true;
        source.conclusion = "Edited conclusion";
        ReviewReport report;
        EXPECT_TRUE(LoadReviewReport(source, report, error)) << error;
        ReviewFileSettings settings;
        settings.saveFolder = (folder.Path() + "/reports");
        settings.picType = 3;
        settings.caseState = onState ? &state : nullptr;
        ReviewFileOutcome outcome;
        EXPECT_TRUE(WriteReviewReportFile(report, settings, onState ? std::string() : caseXml, outcome, error))
            << error;
        EXPECT_TRUE(outcome.infoRefused.empty()) << outcome.infoRefused;
        const std::string xml = Read(outcome.infoXml);
        fs::remove_all(settings.saveFolder);
        return xml;
    }

    TempFolder folder;
    const std::string caseFolder = (folder.Path() + "/Archive/0000042");
    const std::string caseXml = caseFolder + "/0000042.xml";
    int savedAxis = 0;
};

} // namespace

TEST_F(CaseXmlMeasures, EveryRoadCarriesTheMeasurementsAndConclusionOfTheAnalysisRead)
{
    const std::string toolOut = (folder.Path() + "/export-info.xml");
    const struct Road {
        const char* name;
        std::string conclusion;           // what its file concludes
        const std::string* target;        // the file it makes or brings up to date
        std::function<std::string()> run; // the file's text
    } roads[] = {
        {"the review's report on the state it read", "Edited conclusion", &caseXml,
         [&] { return ReviewInfoXml(true); }},
        {"the review's report on the case folder", "Edited conclusion", &caseXml, [&] { return ReviewInfoXml(false); }},
        {"aecg_case export-info", "Sinus rhythm", &toolOut,
         [&] {
             const ToolRun run = RunTool(AECG_CASE_PATH, {"export-info", caseFolder, toolOut}, true);
             EXPECT_EQ(run.status, 0) << run.out;
             return Read(toolOut);
         }},
    };
    const struct Moment {
        const char* name;
        std::string before; // the file's text before the road runs; empty: none
    } moments[] = {
        {"no file yet", ""},
        {"a file an outside request wrote",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CaseInfo><Name>Outside</Name><Conclusion>old</Conclusion>"
         "<HeartRate Unit=\"bpm\">12</HeartRate></CaseInfo>\n"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        for (const Moment& moment : moments) {
            SCOPED_TRACE(moment.name);
            fs::remove_all(caseFolder);
            fs::remove(toolOut);
            WriteTwelveLeadCase(caseFolder);
            WriteMeasuredDiagnosis(caseFolder);
            if (!moment.before.empty())
                ASSERT_TRUE(WriteFileAtomically(*road.target, moment.before));
            const std::string xml = road.run();
            EXPECT_EQ(MeasurementsIn(xml), kMeasured) << xml;
            EXPECT_EQ(ConclusionIn(xml), road.conclusion) << xml;
            // An existing file keeps what it held besides.
            if (!moment.before.empty())
                EXPECT_NE(xml.find("<Name>Outside</Name>"), std::string::npos) << xml;
        }
    }
}

// A case never analysed has no measurement to carry: the tool's file holds
// the patient with an empty conclusion and no measurement element, and an
// analysis cut off part-way is refused with why rather than exported.
TEST_F(CaseXmlMeasures, TheToolExportsNoMeasurementOfACaseNotAnalysedAndRefusesOneCutOff)
{
    const std::string out = (folder.Path() + "/export-info.xml");
    fs::create_directories(caseFolder);
    ToolRun run = RunTool(AECG_CASE_PATH, {"export-info", caseFolder, out}, true);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(MeasurementsIn(Read(out)).empty()) << Read(out);
    EXPECT_EQ(ConclusionIn(Read(out)), "");

    fs::remove(out);
    WriteTwelveLeadCase(caseFolder);
    const CasePaths paths = MakeCasePaths(caseFolder);
    // The analysis copy of a recording twice as long as the copy kept.
    std::string raw(2 * 12 * 20000, '\0');
    ASSERT_TRUE(WriteFileAtomically(paths.raw[kWilsonLeads], raw));
    run = RunTool(AECG_CASE_PATH, {"export-info", caseFolder, out}, true);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("the analysis of the case is incomplete"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(out));
}
