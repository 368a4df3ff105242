/*
 * Exports raw sample files as aECG XML and checks the result by reading it back, by searching its
 * text, by validating it against the HL7 schema and by comparing it with another program's
 * reading. The fixture writes interleaved 16-bit frames, and its tests export them to one output
 * path, so a later export replaces the earlier one. From there the document goes to the waveform
 * reader, the patient reader, or the stamp followed by the import. The last tests need no export:
 * they cover file name parts made from outside text and patient data spread over two subjects.
 */
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/AecgReader.h"
#include "workstation/interchange/ImportedCaseInfo.h"
#include "workstation/interchange/SampleConversion.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <filesystem>
#include <sstream>

namespace {

// The temporary folder is declared first because both paths are built from it while the members
// are initialised. The raw frames stay in memory as the expected values; lead i of frame k is
// raw[k * 12 + i].
struct ExportTest : ::testing::Test {
    TempFolder temp;
    std::string samples = temp.Path() + "/tmpecg.kdx";
    std::string out = temp.Path() + "/case_data.xml";
    std::vector<int16_t> raw = SyntheticFrames(12, 15000);

    void SetUp() override { WriteRaw(samples, raw); }
};

TEST_F(ExportTest, TwelveLeadsOfTenSecondsInWholeMicrovolts)
{
    // The exporter answers 1 on success while the readers and the importer answer 0, so the
    // expected values differ from call to call. The last argument false limits the export to ten
    // seconds: 10000 of the 15000 frames.
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgWilsonLeads, 12, 0, false), 1);
    AecgWaveforms waves;
    // Read back in microvolts: gain 1, base 0.
    ASSERT_EQ(ReadAecgLeads(out, 0, 1.0, waves), 0);
    EXPECT_EQ(waves.rate, 1000);
    ASSERT_EQ(waves.leads.size(), 12u);
    for (size_t lead = 0; lead < 12; ++lead) {
        EXPECT_EQ(waves.leads[lead].code, kWilsonLeadCodes[lead]);
        ASSERT_EQ(waves.leads[lead].samples.size(), 10000u);
        // A step of 997 spot-checks 11 samples in each lead, from 0 to 9970.
        for (size_t k = 0; k < 10000; k += 997) {
            // Raw value 2048 is the zero line and one step is 2.25 microvolts, so 2049 stands for
            // 2.25 and is written as 2.
            const double uv = (raw[k * 12 + lead] - 2048) * 2.25;
            EXPECT_EQ(waves.leads[lead].samples[k], RoundHalfAway(uv));
        }
    }
    // The whole file when asked for.
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgWilsonLeads, 12, 0, true), 1);
    ASSERT_EQ(ReadAecgLeads(out, 0, 1.0, waves), 0);
    EXPECT_EQ(waves.leads[0].samples.size(), 15000u);
}

TEST_F(ExportTest, MicrovoltsRoundHalfAwayFromZeroBothWays)
{
    // One channel of five frames, far less than ten seconds, is exported as it is. The values are
    // 0, 2.25, -2.25, 4.5 and -4.5 microvolts. The two halves must become 5 and -5; rounding to
    // even would give 4 and -4.
    WriteRaw(samples, {2048, 2049, 2047, 2050, 2046});
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000001"), kAecgWilsonLeads, 1, 0, false), 1);
    EXPECT_NE(ReadText(out).find("<digits>0 2 -2 5 -5</digits>"), std::string::npos);
}

TEST_F(ExportTest, PatientTextIsEscapedAndNoBirthdayIsLeftOut)
{
    CASE_INFO record = SyntheticCase("0000001");
    ASSERT_EQ(ExportAecgXml(samples, out, record, kAecgWilsonLeads, 12, 0, false), 1);
    const std::string text = ReadText(out);
    EXPECT_NE(text.find("<name>Zhang &lt;San&gt; &amp; 张三</name>"), std::string::npos);
    EXPECT_NE(text.find("<birthTime value=\"19800229\"/>"), std::string::npos);
    EXPECT_EQ(text.find("raceCode"), std::string::npos);
    // The series ends at its last sample, 9.999 s after the first.
    EXPECT_NE(text.find("<low value=\"20230405143027\"/>"), std::string::npos);
    // The start at 27 s plus 9.999 s is 36.999 s, and the fraction is cut, not rounded, so the end
    // reads 36.
    EXPECT_NE(text.find("<high value=\"20230405143036\"/>"), std::string::npos);

    // A birthday of 1 January 1799 counts as no birthday, so the whole birthTime element is left
    // out. Sex "2" is still declared, but as unknown through a nullFlavor.
    record.CaseBirthday = SYSTEMTIME {1799, 1, 0, 1, 1, 1, 1, 0};
    record.CaseSex = "2";
    ASSERT_EQ(ExportAecgXml(samples, out, record, kAecgWilsonLeads, 12, 0, false), 1);
    EXPECT_EQ(ReadText(out).find("birthTime"), std::string::npos);
    EXPECT_NE(ReadText(out).find("administrativeGenderCode nullFlavor=\"UNK\""), std::string::npos);
}

TEST_F(ExportTest, OurReaderReadsBackTheSubjectAndTheCenterTime)
{
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgWilsonLeads, 12, 0, false), 1);
    case_info_dev info;
    ASSERT_EQ(ReadAecgPatientInfo(out, info), 0);
    // The ID is text and keeps its leading zeros.
    EXPECT_EQ(info.strID, "0000042");
    EXPECT_EQ(info.strName, "Zhang <San> & 张三");
    EXPECT_EQ(info.strSex, "F");
    EXPECT_EQ(info.strBirthday, "1980-02-29");
    EXPECT_EQ(info.strCheckTime, "2023-04-05 14:30:27");
    // The age is counted at the check time, not today: from 29 February 1980 to 5 April 2023 is 43
    // full years, so the test does not age.
    EXPECT_EQ(info.strAge, "43");
}

TEST_F(ExportTest, BadArgumentsAndOffsetsFailWithoutAFile)
{
    // Too many channels, none, twelve for the Frank leads, then offsets outside the file. Offsets
    // count bytes: a frame is 12 channels of 2 bytes, so 15000 * 24 is the end of the file and 2
    // more lies past it.
    const std::vector<std::tuple<int, int, int64_t>> cases = {{kAecgWilsonLeads, 19, 0},
                                                              {kAecgWilsonLeads, 0, 0},
                                                              {kAecgFrankLeads, 12, 0},
                                                              {kAecgWilsonLeads, 12, 15000LL * 24 + 2},
                                                              {kAecgWilsonLeads, 12, -2}};
    for (const auto& [system, channels, offset] : cases) {
        EXPECT_EQ(ExportAecgXml(samples, out, SyntheticCase("1"), system, channels, offset, false), 0);
        // This holds only while no export in this test has succeeded yet, so the call that
        // succeeds has to stay last.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    EXPECT_EQ(ExportAecgXml(temp.Path() + "/missing.kdx", out, SyntheticCase("1"), 0, 12, 0, false), 0);
    // An offset at the end gives empty digits, not a failure.
    EXPECT_EQ(ExportAecgXml(samples, out, SyntheticCase("1"), 0, 12, 15000LL * 24, false), 1);
}

TEST_F(ExportTest, ValidatesAgainstTheHl7Schema)
{
    const std::string schema = std::string(AECG_SCHEMA_DIR) + "/PORT_MT020001.xsd";
    if (std::string(AECG_SCHEMA_DIR).empty() || !std::filesystem::exists(schema))
        GTEST_SKIP() << "HL7 aECG schema set not found beside the checkout (shared/data/hl7-aecg)";
    if (!HaveProgram("xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // Each sex code is validated on its own, since the code changes the gender element that is
    // written.
    for (const std::string& sex : {"0", "1", "2"}) {
        CASE_INFO record = SyntheticCase("0000042");
        record.CaseSex = sex;
        ASSERT_EQ(ExportAecgXml(samples, out, record, kAecgWilsonLeads, 12, 0, false), 1);
        std::string log;
        // xmllint exits with 0 only for a valid document; its messages are caught in the log to
        // explain a failure.
        EXPECT_EQ(RunCommand("xmllint --noout --schema '" + schema + "' '" + out + "' 2>&1", &log), 0) << log;
    }
    // Frank leads, and a lead system with no leads (time sequence only).
    WriteRaw(samples, SyntheticFrames(3, 2000, 0));
    for (int system : {kAecgFrankLeads, 2}) {
        ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), system, 3, 0, false), 1);
        EXPECT_EQ(RunCommand("xmllint --noout --schema '" + schema + "' '" + out + "' >/dev/null 2>&1"), 0) << system;
    }
    AecgWaveforms waves;
    // The loop ended with the system that has no leads, and its document now lies at the output
    // path, so the Frank export is made again before it is read.
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgFrankLeads, 3, 0, false), 1);
    ASSERT_EQ(ReadAecgLeads(out, 0, 1.0, waves), 0);
    ASSERT_EQ(waves.leads.size(), 3u);
    EXPECT_EQ(waves.leads[2].code, "MDC_ECG_LEAD_Z");
}

// The filters recorded for the analysis copy are declared as the series'
// control variables; the document stays schema-valid and our reader finds
// them. A record made for another length of the file declares nothing.
TEST_F(ExportTest, FiltersOfTheAnalysisCopyAreDeclared)
{
    // The record belongs to the sample file as it is now, so it must be written after the fixture
    // has created that file.
    ASSERT_TRUE(WriteSampleFilters(samples, {25, 0.32, 50}));
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgWilsonLeads, 12, 0, false), 1);
    const std::string text = ReadText(out);
    for (const char* code : {"MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS", "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS",
                             "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH", "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ"})
        EXPECT_NE(text.find(code), std::string::npos) << code;
    EXPECT_NE(text.find("<value xsi:type=\"PQ\" value=\"0.32\" unit=\"Hz\"/>"), std::string::npos);
    AecgWaveforms waves;
    ASSERT_EQ(ReadAecgLeads(out, 0, 1.0, waves), 0);
    EXPECT_EQ(waves.filters, (SampleFilters {25, 0.32, 50}));
    const std::string schema = std::string(AECG_SCHEMA_DIR) + "/PORT_MT020001.xsd";
    // Without the schema or xmllint only this check is passed over; skipping the test would also
    // lose the checks below.
    if (!std::string(AECG_SCHEMA_DIR).empty() && std::filesystem::exists(schema) && HaveProgram("xmllint")) {
        std::string log;
        EXPECT_EQ(RunCommand("xmllint --noout --schema '" + schema + "' '" + out + "' 2>&1", &log), 0) << log;
    }

    // The file shrinks from 15000 to 14000 frames while the test leaves the filter record alone.
    // Both exports still hold ten seconds, so it is the length of the sample file that makes the
    // record stale.
    WriteRaw(samples, SyntheticFrames(12, 14000));
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgWilsonLeads, 12, 0, false), 1);
    // The same object is filled again, so this also shows that a read clears the filters found by
    // the one before.
    ASSERT_EQ(ReadAecgLeads(out, 0, 1.0, waves), 0);
    EXPECT_FALSE(waves.filters.Any());
}

TEST_F(ExportTest, AnIndependentReaderGetsTheSameSamplesAndRate)
{
    if (!HaveProgram("save2gdf"))
        GTEST_SKIP() << "save2gdf (biosig-tools) is not installed";
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgWilsonLeads, 12, 0, false), 1);
    std::string header;
    ASSERT_EQ(RunCommand("save2gdf -JSON '" + out + "' 2>/dev/null", &header), 0);
    // These strings match the tool's output literally, including the tab before the colon.
    EXPECT_NE(header.find("\"NumberOfChannels\"\t: 12"), std::string::npos) << header.substr(0, 600);
    EXPECT_NE(header.find("\"NumberOfSamples\"\t: 10000"), std::string::npos);
    EXPECT_NE(header.find("\"Samplingrate\"\t: 1000.000000"), std::string::npos);
    // Its ASCII dump: one file per lead, one value (uV) per line.
    ASSERT_EQ(RunCommand("cd '" + temp.Path() + "' && save2gdf -f=ASCII '" + out + "' dump >/dev/null 2>&1"), 0);
    AecgWaveforms waves;
    ASSERT_EQ(ReadAecgLeads(out, 0, 1.0, waves), 0);
    for (int lead = 0; lead < 12; ++lead) {
        char name[32];
        // The dump files count from 1: lead 0 is in dump.a01 and lead 11 in dump.a12.
        std::snprintf(name, sizeof name, "/dump.a%02d", lead + 1);
        std::istringstream lines(ReadText(temp.Path() + name));
        std::vector<double> values;
        std::string line;
        while (std::getline(lines, line)) {
            char* end = nullptr;
            const double v = std::strtod(line.c_str(), &end);
            // strtod leaves end at the start of the line when it finds no number, so blank lines,
            // comments and headings are dropped and only values count.
            if (!line.empty() && line[0] != '#' && end != line.c_str())
                values.push_back(v);
        }
        // Stops here on a wrong count, because the loop below uses the same index into both sets
        // of samples.
        ASSERT_EQ(values.size(), 10000u) << name;
        for (size_t k = 0; k < values.size(); ++k)
            ASSERT_NEAR(values[k], waves.leads[static_cast<size_t>(lead)].samples[k], 0.5) << name << " " << k;
    }
}

TEST_F(ExportTest, StampedExportComesBackAsTheSameSamples)
{
    ASSERT_EQ(ExportAecgXml(samples, out, SyntheticCase("0000042"), kAecgWilsonLeads, 12, 0, false), 1);
    // As exported there is no code: the workstation's export writes none.
    EXPECT_EQ(VerifyAecgCode(out.c_str(), "QVX"), 0);
    // The stamp needs a caseinformation element to hold its code and refuses the plain export;
    // once the element is added the same call succeeds.
    EXPECT_EQ(StampAecgCode(out.c_str(), "QVX"), 0);
    ASSERT_TRUE(AddCaseInformation(out));
    ASSERT_EQ(StampAecgCode(out.c_str(), "QVX"), 1);
    EXPECT_EQ(VerifyAecgCode(out.c_str(), "QVX"), 1);
    // A code verifies only with the key text it was stamped with.
    EXPECT_EQ(VerifyAecgCode(out.c_str(), "QVY"), 0);

    const std::string ecg = temp.Path() + "/ecg.kdx";
    int wilson = 0, frank = 0;
    // The gain is 1000 / 2.25 = 444.444 steps per millivolt, the inverse of the export's scale,
    // with the same zero line of 2048.
    ASSERT_EQ(ImportAecgFile(out, ecg, "", 2048, 1000, 444.444f, &wilson, &frank), 0);
    EXPECT_EQ(wilson, 12);
    const std::vector<int16_t> back = ReadRaw(ecg);
    // The import writes interleaved frames again, so its values line up with the first 10000
    // frames of the original. Whole microvolts lose at most 0.5, about 0.22 of a step, hence the
    // tolerance of 1.
    ASSERT_EQ(back.size(), 12u * 10000u);
    for (size_t i = 0; i < back.size(); ++i)
        ASSERT_LE(std::abs(back[i] - raw[i]), 1) << i;
}

} // namespace

namespace {

TEST(ExportNames, OutsideTextMakesOnlySafeNameParts)
{
    // Characters are replaced byte by byte: the two Chinese characters are six bytes in UTF-8 and
    // give six underscores. Empty text still gives a usable part, and long text is cut to 64
    // bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"H-001_a", "H-001_a"}, {"../../etc/passwd", "______etc_passwd"},     {"", "_"}, {"a/b\\c:d", "a_b_c_d"},
        {"张三", "______"},     {std::string(100, 'x'), std::string(64, 'x')}};
    for (const auto& [text, part] : cases)
        EXPECT_EQ(SafeFileNamePart(text), part) << text;
}

TEST(PatientInfo, TheIdOfASecondSubjectIsRead)
{
    // Documents that carry the enrolled person and the case ID in two
    // subjects, as older writers made them.
    TempFolder temp;
    const std::string path = temp.Path() + "/two.aECG";
    // Checks that the text is there before replacing it, so a change in the sample document shows
    // up as a failure here. It returns nothing because ASSERT_NE can only be used in a void
    // function.
    const auto replace = [](std::string& text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    std::string center = MiniAecg({{"MDC_ECG_LEAD_I", "1"}});
    // The first subject loses its ID but keeps its name, so the ID expected below can come only
    // from the second subject.
    replace(center, "<id root=\"2.16.840.1.113883.3.456\" extension=\"P-77\"/>", "");
    replace(center, "</trialSubject></subject>",
            "</trialSubject></subject><subject><trialSubject><id root=\"2.16.840.1.113883.3.456\" "
            "extension=\"0000077\"/></trialSubject></subject>");
    // With the low and high times gone, the check time has to come from the center value.
    replace(center, "<low value=\"20230405143012.500+0800\"/><high value=\"20230405143022\"/>",
            "<center value=\"20230405143015\"/>");
    WriteText(path, center);
    case_info_dev info;
    ASSERT_EQ(ReadAecgPatientInfo(path, info), 0);
    EXPECT_EQ(info.strID, "0000077");
    EXPECT_EQ(info.strName, "AB");
    EXPECT_EQ(info.strCheckTime, "2023-04-05 14:30:15");
}

} // namespace
