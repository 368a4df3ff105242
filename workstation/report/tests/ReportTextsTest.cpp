// Report field texts, template preparation and export support.

#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "workstation/core/CLanguage.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/report/ReportFieldTexts.h"
#include "workstation/report/ReportTemplatePrep.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Restores the settings a test changes.
class SettingsGuard {
public:
    // The settings are static and shared by all tests of the program, so the guard must stand
    // before the first assignment to them. Its destructor also runs when an ASSERT leaves the test
    // early. Only the settings copied here come back; a test that changes another one, such as
    // ReportTitle[2], must add it to both lists.
    SettingsGuard()
        : m_axis(CSystemSettingStore::SetAxis), m_self(CSystemSettingStore::UseSelfTitle),
          m_a4(CSystemSettingStore::A4), m_timeType(CSystemSettingStore::PrintTimeType),
          m_language(CSystemSettingStore::Language), m_title1(CSystemSettingStore::ReportTitle[1]),
          m_title3(CSystemSettingStore::ReportTitle[3])
    {}
    ~SettingsGuard()
    {
        CSystemSettingStore::SetAxis = m_axis;
        CSystemSettingStore::UseSelfTitle = m_self;
        CSystemSettingStore::A4 = m_a4;
        CSystemSettingStore::PrintTimeType = m_timeType;
        CSystemSettingStore::Language = m_language;
        CSystemSettingStore::ReportTitle[1] = m_title1;
        CSystemSettingStore::ReportTitle[3] = m_title3;
    }

private:
    int m_axis, m_self, m_a4, m_timeType;
    std::string m_language, m_title1, m_title3;
};

SYSTEMTIME Time(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME t;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wHour = static_cast<uint16_t>(hour);
    t.wMinute = static_cast<uint16_t>(minute);
    t.wSecond = static_cast<uint16_t>(second);
    return t;
}

struct FieldFixture {
    CASE_INFO caseInfo;
    CLanguage language; // nothing loaded: every key reads ""
    CasePaths paths;    // no files
    // The context points into this fixture and owns nothing, so the fixture must outlive it.
    ReportFieldContext Context()
    {
        ReportFieldContext context;
        context.currentCase = &caseInfo;
        context.hospitalName = "City Hospital";
        context.language = &language;
        context.paths = &paths;
        return context;
    }
    // The lead count passed is 12 whatever the case says, so a non-null leads must point to 12
    // entries. Either pointer may be null for a report without measurements.
    std::vector<std::string> Build(const LeadMeasure* leads, const GlobalMeasure* global, int titleIndex = 0)
    {
        std::vector<std::string> texts;
        BuildReportFieldTexts(texts, caseInfo, "free", titleIndex, leads, global, 12, Context());
        return texts;
    }
};

} // namespace

// With both measurement pointers null, the list still has its full 59 entries, so that a field
// number stays a valid index.
TEST(ReportFieldTextsTest, ModuleReportHasNoMeasurements)
{
    SettingsGuard guard;
    FieldFixture f;
    f.caseInfo.CaseName = "Li Si";
    f.caseInfo.CaseSex = "2";
    const auto texts = f.Build(nullptr, nullptr);
    ASSERT_EQ(texts.size(), 59u);
    EXPECT_EQ(texts[0], "Li Si");
    // The sex code "2" is looked up in the language, which has nothing loaded, so the field is
    // blank. A sex stored as a word is passed through, as "Female" shows below.
    EXPECT_EQ(texts[1], "");
    EXPECT_EQ(texts[21], "City Hospital");
    EXPECT_EQ(texts[28], "free");
    // Without measurements these fields are blank, whereas a measurement that is present but
    // unusable reads "--".
    for (int n = 30; n <= 52; ++n) {
        EXPECT_EQ(texts[static_cast<size_t>(n)], "") << n;
    }
    f.caseInfo.CaseSex = "Female";
    EXPECT_EQ(f.Build(nullptr, nullptr)[1], "Female");
}

TEST(ReportFieldTextsTest, MeasurementsAxesAndAmplitudes)
{
    SettingsGuard guard;
    FieldFixture f;
    GlobalMeasure global;
    // A heart rate of 0 counts as not measured and gives "--" in field 30, as the QRS axis of 0
    // does in field 34.
    global.m_nHR = 0;
    global.m_nQTDur = 400;
    global.m_nQTCDur = 430;
    // Axes are in tenths of a degree: -300 is -30 degrees. With SetAxis 1 a negative axis is shown
    // as -30 + 360 = 330.00, with SetAxis 0 it keeps its sign. 455 gives 45.50 either way.
    global.m_nPAxis = -300;
    global.m_nQRSAxis = 0;
    global.m_nTAxis = 455;
    LeadMeasure leads[12];
    // Amplitudes are in microvolts and shown in millivolts, so 2500 reads "2.50 mV".
    leads[10].m_nRAmp = 2500; // V5 at byte 20
    leads[6].m_nSAmp = -1200; // V1 at byte 24
    leads[6].m_nRAmp = 5;     // V1 at byte 20: counts as missing
    CSystemSettingStore::SetAxis = 1;
    auto texts = f.Build(leads, &global);
    EXPECT_EQ(texts[30], "--");
    EXPECT_EQ(texts[31], "--"); // no filtered recording: no length
    EXPECT_EQ(texts[33], "330.00°");
    EXPECT_EQ(texts[34], "--");
    EXPECT_EQ(texts[35], "45.50°");
    EXPECT_EQ(texts[36], "330.00°/--/45.50°");
    EXPECT_EQ(texts[37], "400 ms");
    EXPECT_EQ(texts[38], "430 ms");
    EXPECT_EQ(texts[39], "400/430 ms");
    EXPECT_EQ(texts[44], "2.50 mV");
    EXPECT_EQ(texts[45], "-- ");
    EXPECT_EQ(texts[47], "-1.20 mV");
    EXPECT_EQ(texts[48], "3.70 mV");
    // The sum takes magnitudes: 2500 for R in V5 and 1200 for S in V1 make 3.70 mV. The pair in
    // field 50 drops the sign as well, although field 47 alone keeps it.
    EXPECT_EQ(texts[49], "-- ");
    EXPECT_EQ(texts[50], "2.50/1.20 mV");
    EXPECT_EQ(texts[51], "2.50/--  mV");
    // The two spaces are right: the text for a missing amplitude is "-- " with its own space, and
    // " mV" follows it.
    CSystemSettingStore::SetAxis = 0;
    texts = f.Build(leads, &global);
    EXPECT_EQ(texts[33], "-30.00°");
}

// The report's amplitude fields added the magnitudes of a damaged file's
// R and S as ints: 1,500,000,000 and -1,500,000,000 µV overflowed. Sums are
// wide, and an amplitude no body gives (beyond 10 mV) reads as missing.
TEST(ReportFieldTextsTest, AmplitudesNoBodyGivesReadAsMissing)
{
    SettingsGuard guard;
    FieldFixture f;
    GlobalMeasure global;
    // The last two rows sit on either side of the limit: 10001 reads as missing, 10000 is still
    // shown and gives 10.00 + 10.00 = 20.00 mV. INT32_MIN is there because its magnitude does not
    // fit in 32 bits. One missing amplitude makes the whole sum missing, while the pair still
    // shows the other half.
    const struct {
        int32_t v5r, v1s;
        const char *r, *sum, *pair;
    } rows[] = {
        {1500000000, -1500000000, "-- ", "-- ", "-- /--  mV"},
        {INT32_MIN, INT32_MIN, "-- ", "-- ", "-- /--  mV"},
        {10001, -1200, "-- ", "-- ", "-- /1.20 mV"},
        {10000, -10000, "10.00 mV", "20.00 mV", "10.00/10.00 mV"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.v5r) + ", " + std::to_string(row.v1s));
        LeadMeasure leads[12];
        leads[10].m_nRAmp = row.v5r;
        leads[6].m_nSAmp = row.v1s;
        const auto texts = f.Build(leads, &global);
        EXPECT_EQ(texts[44], row.r);
        EXPECT_EQ(texts[48], row.sum);
        EXPECT_EQ(texts[50], row.pair);
    }
}

TEST(ReportFieldTextsTest, SourceTitleAndAges)
{
    SettingsGuard guard;
    FieldFixture f;
    // The source decides which number is shown: with 2 the door ID fills field 9, and field 8
    // stays blank although the case has a hospital ID.
    f.caseInfo.CaseSource = 2;
    f.caseInfo.CaseDoorID = "M123";
    f.caseInfo.CaseInHospitalID = "H9";
    f.caseInfo.SampleFasion = "21";
    // Zero years are left out, and 2 months and 10 days run together as "210" because the language
    // has no unit words loaded.
    f.caseInfo.CaseAge = "0";
    f.caseInfo.CaseAgeMonth = "2";
    f.caseInfo.CaseAgeDay = "10";
    CSystemSettingStore::UseSelfTitle = 1;
    // The titles are stored one place up, so title index 2 reads ReportTitle[3]. The {LD} mark
    // becomes the lead count of the case, 15 for "21", and not the 12 that Build passes.
    CSystemSettingStore::ReportTitle[3] = "{LD}-lead ECG report";
    auto texts = f.Build(nullptr, nullptr, 2);
    EXPECT_EQ(texts[8], "");
    EXPECT_EQ(texts[9], "M123");
    EXPECT_EQ(texts[21], "15-lead ECG report");
    EXPECT_EQ(texts[53], "210");
    EXPECT_EQ(texts[58], "210");
    // A title index past the titles read beyond the table.
    EXPECT_EQ(f.Build(nullptr, nullptr, 40)[21], "City Hospital");
    // An index below zero falls back to the hospital name in the same way.
    EXPECT_EQ(f.Build(nullptr, nullptr, -1)[21], "City Hospital");
}

TEST(ReportFieldTextsTest, SummaryOfA15LeadCaseIsComputedAndNotWritten)
{
    // Module reports pass 12 leads; a 15-lead case without its summary got
    // a length for 12 leads, which was then saved into the case.
    SettingsGuard guard;
    TempFolder folder("fields");
    FieldFixture f;
    // The value "20" also marks a 15-lead case, and its files are looked up under kWilsonLeads.
    f.caseInfo.SampleFasion = "20";
    f.paths.filtered[kWilsonLeads] = folder.File("tmpecg.kdx");
    f.paths.beats[kWilsonLeads] = folder.File("qrs.kdx");
    f.paths.summary[kWilsonLeads] = folder.File("commonW.kdx");
    // 10 s of 15 channels at 1000 samples a second, 2 bytes a sample.
    ASSERT_TRUE(WriteFileAtomically(f.paths.filtered[kWilsonLeads], std::string(15 * 10 * 1000 * 2, '\0')));
    GlobalMeasure global;
    const auto texts = f.Build(nullptr, &global);
    // The file has 300,000 bytes. At 15 channels of 2 bytes that is 10,000 samples, or 10 s;
    // counted as 12 channels it would come to 12.5 s.
    EXPECT_EQ(texts[31], "10 s");
    EXPECT_FALSE(std::filesystem::exists(f.paths.summary[kWilsonLeads]));
}

TEST(TemplatePrepTest, PaperLeadsAndDateLabel)
{
    SettingsGuard guard;
    TempFolder folder("prep");
    const std::string path = folder.File("t.rpt");
    // The first line varies, the two labels do not. ASSERT_TRUE inside the lambda leaves only the
    // lambda, so after a failed write the loop goes on and the checks below may fail too.
    const auto write = [&](const std::string& first) {
        ASSERT_TRUE(
            WriteFileAtomically(path, first + "\r\nreport_label:0,0,1,1,[%leads%]-lead ECG,t,0,Arial,100,0,0,0,0,0,0,0"
                                              "\r\nreport_label:0,1,1,2,%Y-%m-%d,13,0,Arial,100,0,0,0,0,0,0,0\r\n"));
    };
    const SYSTEMTIME check = Time(2023, 6, 5, 14, 3, 59);
    // Type 1 needs a width greater than the height. A square sheet and a template without a paper
    // line both give 0.
    const std::pair<std::string, int> papers[] = {
        {"paper:210,297", 0}, {"paper:297,210", 1}, {"paper:200,200", 0}, {"nothing", 0}};
    for (const auto& [line, type] : papers) {
        write(line);
        CReportGenerator engine;
        CSystemSettingStore::A4 = 0;
        ASSERT_EQ(LoadReportTemplate(engine, path, 12, check, "sign.bmp"), 1);
        EXPECT_EQ(engine.GetPaperType(), type) << line;
        CSystemSettingStore::A4 = 1;
        ASSERT_EQ(LoadReportTemplate(engine, path, 12, check, ""), 1);
        // With A4 set to 1 the type rises by 2, so "paper:297,210" goes from 1 to 3, but only when
        // the template has a paper line. The engine is loaded a second time here, and labels 0 and
        // 1 must still be the first ones found.
        EXPECT_EQ(engine.GetPaperType(), line.rfind("paper", 0) == 0 ? type + 2 : type) << line;
        EXPECT_EQ(engine.GetObjectText(0, 0), "12-lead ECG");
        // The date comes from the check time handed in, not from the clock.
        EXPECT_EQ(engine.GetObjectText(1, 0), "2023-06-05");
    }
    CSystemSettingStore::UseSelfTitle = 1;
    // Self titles replace the whole first label, so neither "[%leads%]" nor the rest of its text
    // is left.
    CSystemSettingStore::ReportTitle[1] = "My title";
    CReportGenerator engine;
    ASSERT_EQ(LoadReportTemplate(engine, path, 12, check, ""), 1);
    EXPECT_EQ(engine.GetObjectText(0, 0), "My title");
    EXPECT_EQ(LoadReportTemplate(engine, folder.File("missing.rpt"), 12, check, ""), 0);
}

TEST(TemplatePrepTest, DateOrderAndPrintTimeType)
{
    SettingsGuard guard;
    const SYSTEMTIME t = Time(2023, 6, 5, 14, 3, 59);
    // The order of day, month and year is first taken from the machine's locale. The language
    // decides only when the locale gives none, so the exact texts can be expected only then.
    if (LocaleShortDateOrder() < 0) {
        CSystemSettingStore::Language = "Chinese";
        EXPECT_EQ(FormatDateByLanguage(t), "2023/06/05 14:03:59");
        CSystemSettingStore::Language = "English";
        EXPECT_EQ(FormatDateByLanguage(t), "06/05/2023 14:03:59");
    }
    // Type 1 leaves out the time. Just the length is checked, as ten characters fit a date such as
    // 06/05/2023 in whatever order the locale asks for.
    CSystemSettingStore::PrintTimeType = 1;
    EXPECT_EQ(FormatDateByLanguage(t).size(), 10u);
}

TEST(TemplatePrepTest, LeadLayoutLabelsAreCheckedBeforeUse)
{
    // The tag has no closing "%]", because the numbers of the layout stand between the two.
    const std::string tag = "[%EVENTCONTEXT";
    struct Case {
        std::string text;
        TemplateLeadLayout expected;
    };
    // The text gives rows before columns, but the expected values start with COL: "3x4" is {4, 3}.
    // A bare tag means 3 rows of 4. After "+" come the number of strips and then their leads, so
    // "+2_1_6" gives ADD 2 with leads 1 and 6. A number that is left out reads 0.
    const Case cases[] = {
        {"[%EVENTCONTEXT%]", {4, 3, 0, {0, 0, 0}}},
        {"[%EVENTCONTEXT3x4+2_1_6%]", {4, 3, 2, {1, 6, 0}}},
        {"[%EVENTCONTEXT6x2+1_2%]", {2, 6, 1, {2, 0, 0}}},
        // "+9" asked for nine strips; the record has three.
        {"[%EVENTCONTEXT3x4+9_1_2_3_4_5_6%]", {4, 3, 3, {1, 2, 3}}},
        // An "x" first read the character before the text.
        {"[%EVENTCONTEXTx4%]", {4, 0, 0, {0, 0, 0}}},
        {"[%EVENTCONTEXT3x%]", {0, 3, 0, {0, 0, 0}}},
        {"[%EVENTCONTEXT+%]", {0, 0, 0, {0, 0, 0}}},
        // Too short for the tag: lengths went negative.
        {"[%EVENTCONTEXT", {0, 0, 0, {0, 0, 0}}},
        {"x[%EVENTCONTEXT", {0, 0, 0, {0, 0, 0}}},
    };
    for (const Case& c : cases) {
        TemplateLeadLayout layout;
        ParseLeadLayoutLabel(c.text, tag, layout);
        EXPECT_EQ(layout.COL, c.expected.COL) << c.text;
        EXPECT_EQ(layout.ROW, c.expected.ROW) << c.text;
        EXPECT_EQ(layout.ADD, c.expected.ADD) << c.text;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(layout.ADDLead[k], c.expected.ADDLead[k]) << c.text;
        }
    }
    TempFolder folder("layout");
    const std::string path = folder.File("t.rpt");
    ASSERT_TRUE(WriteFileAtomically(path, "report_label:0,0,1,1,[%EVENTCONTEXT%],a,0,Arial,100,0,0,0,0,0,0,0\n"
                                          "report_label:0,0,1,1,[%EVENTCONTEXT6x2%],b,0,Arial,100,0,0,0,0,0,0,0\n"
                                          "report_box:0,0,1,1,,12,0,0,0,0,0,0,0\n"));
    TemplateLeadLayout layout;
    // Two labels match the tag and the first one wins, giving 4 columns, not the 2 of "6x2".
    EXPECT_EQ(GetTemplateLeadLayout(tag, path, &layout), 1);
    EXPECT_EQ(layout.COL, 4);
    EXPECT_EQ(GetTemplateLeadLayout("[%NOTHERE", path, &layout), 0);
    // The number is compared with the element's name, the field after the text. The box is named
    // 12, and nothing in the file is named 13.
    EXPECT_EQ(TemplateHasFieldValue(path, 12), 1);
    EXPECT_EQ(TemplateHasFieldValue(path, 13), 0);
    EXPECT_EQ(TemplateHasFieldValue("", 12), 0);
}

TEST(ExportSupportTest, SummaryNameAndSending)
{
    CASE_INFO c;
    c.CaseID = "0000042";
    c.CaseName = "";
    c.CaseSex = "2";
    c.CaseAge = "45";
    c.CaseAgeDay = "3";
    c.CheckTime = Time(2021, 3, 2, 8, 5, 9);
    CLanguage language;
    // The blanks between the colons are the name and the words the language lacks. With 45 years
    // given, the 3 days are not shown.
    EXPECT_EQ(BuildPatientSummary(c, language), ":   :   :45 :   :2021-03-02 08:05:09");
    EXPECT_EQ(GetReportNameSuffix(c, "_HRV.pdf"), "0000042_20210302080509_HRV.pdf");
    c.CaseID = "a/b";
    // A slash in the case ID would be read as a folder in the file name, so it becomes an
    // underscore.
    EXPECT_EQ(GetReportNameSuffix(c, ".pdf"), "a_b_20210302080509.pdf");
    EXPECT_FALSE(SendReport("r.pdf", "d.xml", "i.xml", 0, 0));
}
