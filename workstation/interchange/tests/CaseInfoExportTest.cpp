/*
 * Exports case information to real files in a temporary folder and compares the resulting XML
 * text, then does the same for the repair of damaged XML. The fixture prepares one path, a lead
 * table and a set of global measurements; each export test alters what it needs, calls
 * ExportDataXml and reads the file back. A return of 1 means the file was written, 0 that the
 * export failed, and an existing file that is refused must keep its content. The repair test
 * stands apart from the fixture and works on UTF-16 bytes.
 */
#include "workstation/analysis/MeasureRecords.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/interchange/XmlRepair.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

// The values are chosen at the edges of the formatting. Amplitudes are thousandths of a millivolt,
// so 1234 prints as 1.23 and -10 as -0.01, while 9 is expected as an empty element. The axis is in
// tenths of a degree: -305 prints as -30.50. A heart rate of 0 counts as missing and leaves only
// the unit.
struct InfoExportTest : ::testing::Test {
    TempFolder temp;
    std::string path = temp.Path() + "/0000042.xml";
    // One flat table of 12 leads: a value sits at lead * kLeadMeasureInts + field, so row 6 is V1
    // and row 10 is V5. Entries left at 0 count as not measured.
    std::vector<int> leads = std::vector<int>(12 * kLeadMeasureInts, 0);
    GlobalMeasure measure;

    void SetUp() override
    {
        measure.m_nHR = 0;
        measure.m_nPR = 160;
        measure.m_nQRSAxis = -305;
        leads[10 * kLeadMeasureInts + kLeadMeasureR] = 9;   // RV5: too small to show
        leads[6 * kLeadMeasureInts + kLeadMeasureS] = -10;  // SV1
        leads[6 * kLeadMeasureInts + kLeadMeasureR] = 1234; // RV1
    }
};

TEST_F(InfoExportTest, NewFileIsUtf8WithTheCaseFieldsAndUnits)
{
    CASE_INFO record = SyntheticCase("0000042");
    record.CaseHistoryID = "H<1>";
    ASSERT_EQ(ExportDataXml(path, record, "Sinus & normal", leads.data(), &measure, nullptr, false), 1);
    const std::string text = ReadText(path);
    // With a start position of 0, rfind tries only the beginning of the text, so this passes only
    // if the declaration is the very first thing in the file, with no mark or blank before it.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    for (const char* expected :
         {"<Name>Zhang &lt;San&gt; &amp; 张三</Name>", "<Birthday>19800229</Birthday>", "<HisID>H&lt;1&gt;</HisID>",
          "<Conclusion>Sinus &amp; normal</Conclusion>", "<HeartRate Unit=\"bpm\"/>",
          "<PRInterval Unit=\"ms\">160</PRInterval>", "<QRSAxis Unit=\"deg\">-30.50</QRSAxis>", "<PAxis Unit=\"deg\"/>",
          "<RV5 Unit=\"mV\"/>", "<SV1 Unit=\"mV\">-0.01</SV1>", "<RV1 Unit=\"mV\">1.23</RV1>"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // No HRV values were passed, so their elements must be absent, not empty. The search covers
    // the whole text: a case field containing these two letters would fail it too.
    EXPECT_EQ(text.find("LF"), std::string::npos);
}

// A damaged diagnosis file's amplitudes went into the measurement XML as a
// body's ("1500000.00" mV); beyond 10 mV they are left empty as missing.
TEST_F(InfoExportTest, AmplitudesNoBodyGivesAreLeftEmpty)
{
    leads[10 * kLeadMeasureInts + kLeadMeasureR] = 1500000000;
    // The smallest int has no positive counterpart, so a bound check that merely negates the value
    // would overflow here.
    leads[6 * kLeadMeasureInts + kLeadMeasureS] = INT32_MIN;
    leads[6 * kLeadMeasureInts + kLeadMeasureR] = 10000; // the bound is still a body's
    // One step past the bound, on the negative side: -10001 is -10.001 mV and is left empty, while
    // 10000 above still prints as 10.00.
    leads[10 * kLeadMeasureInts + kLeadMeasureS] = -10001;
    ASSERT_EQ(ExportDataXml(path, SyntheticCase("0000042"), "", leads.data(), &measure, nullptr, false), 1);
    const std::string text = ReadText(path);
    for (const char* expected :
         {"<RV5 Unit=\"mV\"/>", "<SV1 Unit=\"mV\"/>", "<RV1 Unit=\"mV\">10.00</RV1>", "<SV5 Unit=\"mV\"/>"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST_F(InfoExportTest, SecondExportUpdatesOnlyConclusionAndValues)
{
    // The first export passes no leads, measurements or HRV values, so the file starts with the
    // case fields and the conclusion to be edited below.
    ASSERT_EQ(ExportDataXml(path, SyntheticCase("1"), "first", nullptr, nullptr, nullptr, false), 1);
    std::string text = ReadText(path);
    text.replace(text.find("<Tel/>"), 6, "<Tel>edited</Tel>");
    // A replaced length of 0 makes this an insertion before the closing root tag. The odd unit and
    // the value 1 let the checks tell a kept attribute from replaced text.
    text.replace(text.find("</CaseInfo>"), 0, "<HeartRate Unit=\"x\">1</HeartRate>");
    WriteText(path, text);
    HrvValues hrv;
    // Only the ratio is set. The untouched LF is expected as 0.00, so a zero HRV value is printed,
    // unlike a zero heart rate, which is left empty.
    hrv.lfHfRatio = 1.5;
    ASSERT_EQ(ExportDataXml(path, SyntheticCase("1"), "second", leads.data(), &measure, &hrv, true), 1);
    text = ReadText(path);
    EXPECT_NE(text.find("<Tel>edited</Tel>"), std::string::npos);
    EXPECT_NE(text.find("<Conclusion>second</Conclusion>"), std::string::npos);
    EXPECT_NE(text.find("<HeartRate Unit=\"x\""), std::string::npos) << "attribute kept";
    EXPECT_EQ(text.find(">1</HeartRate>"), std::string::npos) << "text replaced";
    // The last argument of the second export is true, and the same axis of -305 now appears as
    // -30.5 + 360 = 329.50 instead of a negative angle.
    EXPECT_NE(text.find("<QRSAxis Unit=\"deg\">329.50</QRSAxis>"), std::string::npos);
    EXPECT_NE(text.find("<LF Unit=\"ms*ms\">0.00</LF>"), std::string::npos);
    EXPECT_NE(text.find("<LF-HF Unit=\"\">1.50</LF-HF>"), std::string::npos);
}

TEST_F(InfoExportTest, ForeignRootAndFailedSaveGiveZero)
{
    WriteText(path, "<Other/>");
    EXPECT_EQ(ExportDataXml(path, SyntheticCase("1"), "c", nullptr, nullptr, nullptr, false), 0);
    EXPECT_EQ(ReadText(path), "<Other/>");
    // The export does not create missing folders: a path below one that does not exist gives 0.
    EXPECT_EQ(
        ExportDataXml(temp.Path() + "/no/folder/x.xml", SyntheticCase("1"), "c", nullptr, nullptr, nullptr, false), 0);
}

// The edit of an existing file put its XML declaration in place of a
// first "<?xml-stylesheet ...?>": the style sheet a hospital's viewer reads
// the file with was gone. Every instruction that is not the XML declaration
// stays where it stood; the declaration is put first or replaced.
TEST_F(InfoExportTest, AnUpdateKeepsEveryInstructionButTheDeclaration)
{
    const std::string sheet = "<?xml-stylesheet href=\"caseinfo.xsl\" type=\"text/xsl\"?>";
    const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const std::string body = "<CaseInfo><Name>Li</Name><Conclusion>old</Conclusion></CaseInfo>\n";
    const std::string updated = "<CaseInfo><Name>Li</Name><Conclusion>new</Conclusion></CaseInfo>\n";
    // Each file is compared whole, so the line breaks matter. A declaration that had to be added
    // brings its own line break; one that is replaced keeps whatever followed it, which is why the
    // third case has none. The leading byte order mark of that case is dropped. The name stays Li
    // although the record passed in carries another.
    const struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"a style sheet first", sheet + "\n" + body, utf8 + "\n" + sheet + "\n" + updated},
        {"a declaration, then a style sheet", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n" + sheet + "\n" + body,
         utf8 + "\n" + sheet + "\n" + updated},
        {"a mark and a declaration", "\xEF\xBB\xBF<?xml version='1.0'?>" + sheet + "<?other x?>" + body,
         utf8 + sheet + "<?other x?>" + updated},
        {"nothing before the root", body, utf8 + "\n" + updated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.before);
        std::string why;
        ASSERT_EQ(ExportDataXml(path, SyntheticCase("1"), "new", nullptr, nullptr, nullptr, false, &why), 1) << why;
        EXPECT_EQ(ReadText(path), c.after);
    }
}

// An existing file that cannot be read was refused as "cannot write" with
// no cause: the refusal keeps the parser's reason and names the file, which
// stays as it was.
TEST_F(InfoExportTest, ARefusedUpdateKeepsTheReaderReason)
{
    // The bare ampersand stands on the second line, which the message must name; the blank after
    // it means it cannot begin a reference.
    const std::string damaged = "<CaseInfo>\n<Conclusion>ST & T</Conclusion>\n</CaseInfo>\n";
    WriteText(path, damaged);
    std::string why;
    EXPECT_EQ(ExportDataXml(path, SyntheticCase("1"), "c", nullptr, nullptr, nullptr, false, &why), 0);
    EXPECT_EQ(why, "the case information file " + path +
                       " cannot be used: not well-formed XML: a \"&\" begins no reference (\"& T</Conclus...\"; "
                       "a plain & is written &amp;) on line 2; it is left as it was");
    EXPECT_EQ(ReadText(path), damaged);
    WriteText(path, "<Other/>");
    // The same string is passed again while it still holds the first reason. The exact comparison
    // below therefore also requires the new reason to replace the old one, not to be appended.
    EXPECT_EQ(ExportDataXml(path, SyntheticCase("1"), "c", nullptr, nullptr, nullptr, false, &why), 0);
    EXPECT_EQ(why, "the case information file " + path +
                       " cannot be used: its root element is <Other>, not <CaseInfo>; it is left as it was");
}

// UTF-16LE of an ASCII text.
std::string Utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        // The zero high byte makes the result full of NULs, so it must be handled as a std::string
        // with its length; a plain C string would end after one character.
        out += '\0';
    }
    return out;
}

TEST(XmlRepair, MendsOnlyBrokenClosingTagsInPlace)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/dev.xml";
    // Only the first "?/" is a lost "<": it is followed by a tag name and ">", so "?/a>" becomes
    // "</a>". The one before "</b>" and the one before a blank are ordinary text. The four plain
    // bytes after the last tag must be gone from the result.
    WriteText(path, Utf16("<?xml version=\"1.0\"?><a>xyz?/a><b>what?/</b><c>q?/ x</c>") + "tail");
    // An unusual mode is set beforehand so that the check below shows whether the repaired file
    // keeps it.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(RepairXmlToTemp(path));
    EXPECT_EQ(ReadText(path), Utf16("<?xml version=\"1.0\"?><a>xyz</a><b>what?/</b><c>q?/ x</c>"));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Odd text gains one blank byte; nothing else is left beside the file.
    WriteText(path, Utf16("<a>") + "xyz" + Utf16("</a>"));
    ASSERT_TRUE(RepairXmlToTemp(path));
    // Three single bytes after the six of "<a>" would put the closing tag at odd offset 9, where
    // its byte pairs no longer line up. The added blank moves it to 10.
    EXPECT_EQ(ReadText(path), Utf16("<a>") + "xyz " + Utf16("</a>"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.Path()), std::filesystem::directory_iterator()),
              1);
    EXPECT_FALSE(RepairXmlToTemp(temp.Path() + "/missing.xml"));
}

} // namespace
