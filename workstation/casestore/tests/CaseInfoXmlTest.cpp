/*
 * Exercises the reading of case information XML into a patient record, an acquisition plan and
 * four item texts, and the lookup of a case number alone in such a file. Tests write their XML
 * into a temporary folder through Write and pass the path to Read, which fills the fixture's
 * shared members. Those members keep their values between reads, so a test presets them to see
 * what a read leaves alone, or resets the record where an earlier value would hide a result.
 */
#include "workstation/casestore/CaseInfoXml.h"

#include "platform/TextEncoding.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

#include <sys/stat.h>

namespace {

// Ages are worked out against this fixed day, so the expected numbers do not drift with the clock:
// born 1980-05-17, the patient has turned 44 by 2024-06-01.
const SYSTEMTIME kToday = MakeDate(2024, 6, 1, 9, 0, 0);

class CaseInfoXmlTest : public testing::Test {
protected:
    // Pass an empty declaration for a file that starts straight with its body. The counter gives
    // each call a new file name, so several files can be written within one expression and exist
    // side by side.
    std::string Write(const std::string& body, const std::string& declaration = "<?xml version=\"1.0\"?>")
    {
        const std::string path = m_temp / ("case" + std::to_string(++m_files) + ".xml");
        TempFolder::WriteFile(path, declaration + body);
        return path;
    }
    // Result is 1 for a file that was read and 0 for one that was refused.
    int Read(const std::string& path) { return ReadCaseInfoXml(path, m_record, m_plan, m_items, kToday); }

    TempFolder m_temp;
    int m_files = 0;
    CASE_INFO m_record;
    AcquisitionPlan m_plan;
    std::array<std::string, 4> m_items;
};

TEST_F(CaseInfoXmlTest, ReadsPatientFieldsPlanAndItems)
{
    const std::string path = Write("<CaseInfo><Name>O'Brien &amp; Son</Name><Sex>Female</Sex><Age>44</Age>"
                                   "<Height>172</Height><Weight>70</Weight><Office>Cardiology</Office>"
                                   "<DoorID>D1</DoorID><BedID>B2</BedID><HisID>H3</HisID><InHosID>I4</InHosID>"
                                   "<IDCard>C5</IDCard><Pace>有</Pace><InSureID>S6</InSureID><Tel>555</Tel>"
                                   "<Add>Road 1</Add><PhyName>Dr Li</PhyName><PhyTel>556</PhyTel>"
                                   "<Remark>r</Remark><Item1>i1</Item1><Item4>i4</Item4>"
                                   "<Wilson>2</Wilson><WilsonLimit>1</WilsonLimit><WlimitTime>30</WlimitTime>"
                                   "<Frank>1</Frank><FrankLimit>1</FrankLimit><FlimitTime>14400</FlimitTime>"
                                   "<SampleOrder>1</SampleOrder></CaseInfo>");
    // The file has no Item2, so the text the caller already put here must come out as the second
    // item.
    m_record.Custom2 = "set by caller";
    // A leftover state from an earlier acquisition; a successful read has to set it back to 0.
    m_plan.m_wilsonState = 3;
    ASSERT_EQ(Read(path), 1);
    EXPECT_EQ(m_record.CaseName, "O'Brien & Son");
    // The record holds a code instead of the word: "0" for male, "1" for female, "2" for an empty
    // element.
    EXPECT_EQ(m_record.CaseSex, "1");
    EXPECT_EQ(m_record.CaseAge, "44");
    EXPECT_EQ(m_record.CasePace, "1");
    EXPECT_EQ(m_record.CaseInHospitalID, "I4");
    EXPECT_EQ(m_record.CaseAddress, "Road 1");
    EXPECT_EQ(m_record.PhysicianTel, "556");
    EXPECT_EQ(m_plan.m_wilsonLeadCode, 2);
    EXPECT_EQ(m_plan.m_wilsonTimed, 1);
    EXPECT_EQ(m_plan.m_wilsonSeconds, 30);
    EXPECT_EQ(m_plan.m_frankOn, 1);
    EXPECT_EQ(m_plan.m_frankTimed, 1);
    EXPECT_EQ(m_plan.m_firstPart, 1);
    EXPECT_EQ(m_plan.m_wilsonState, 0);
    EXPECT_EQ(m_items, (std::array<std::string, 4> {"i1", "set by caller", "", "i4"}));
}

TEST_F(CaseInfoXmlTest, OnlyUsableBirthdaysDecideTheAge)
{
    struct Case {
        const char* birthday;
        const char* wantAge;
        const char* wantBirthday; // "" when the record's birthday is untouched
    };
    // An accepted birthday overrides the Age of 12 in the file and is stored without its time of
    // day; a rejected one leaves both the 12 and the record's birthday as they were.
    const Case cases[] = {
        {"1980-05-17", "44", "1980-05-17 00:00:00"},
        {"1980/05/17 10:11", "44", "1980-05-17 00:00:00"},
        {"1980-5-17", "12", ""},  // too short: ignored
        {"1980-13-01", "12", ""}, // no month 13
        {"2023-02-31", "12", ""}, // no 31 February
        {"2024-06-02", "12", ""}, // after today
        {"1799-01-01", "12", ""}, // the "no birthday" date
        {"abcd-ef-gh", "12", ""},
    };
    for (const Case& c : cases) {
        // A rejected birthday leaves the record untouched, so without this reset the date of an
        // earlier row would show up in a later one.
        m_record = CASE_INFO();
        ASSERT_EQ(Read(Write(std::string("<CaseInfo><Age>12</Age><Birthday>") + c.birthday + "</Birthday></CaseInfo>")),
                  1);
        EXPECT_EQ(m_record.CaseAge, c.wantAge) << c.birthday;
        EXPECT_EQ(IsValidSystemTime(m_record.CaseBirthday) ? FormatSqlDateTime(m_record.CaseBirthday) : "",
                  c.wantBirthday)
            << c.birthday;
    }
}

TEST_F(CaseInfoXmlTest, CodesAndBoundsOfThePlan)
{
    // Preset to another code, so that the "2" below can only come from the empty Sex element.
    m_record.CaseSex = "0";
    ASSERT_EQ(Read(Write("<CaseInfo><Sex/><Pace></Pace><Wilson>4</Wilson><WilsonLimit>1</WilsonLimit>"
                         "<WlimitTime>2</WlimitTime><Frank>0</Frank><FrankLimit>2</FrankLimit>"
                         "<SampleOrder>1</SampleOrder></CaseInfo>")),
              1);
    EXPECT_EQ(m_record.CaseSex, "2");
    EXPECT_EQ(m_record.CasePace, "0");
    // Lead code 4 is outside the accepted range and falls back to 0, which means no Wilson part.
    EXPECT_EQ(m_plan.m_wilsonLeadCode, 0);
    EXPECT_EQ(m_plan.m_wilsonTimed, 0);
    // The number read is kept although it is too short for a limit; it is the timed flag that
    // stays off.
    EXPECT_EQ(m_plan.m_wilsonSeconds, 2);
    EXPECT_EQ(m_plan.m_frankTimed, 0);
    // SampleOrder asks for 1, but with neither Wilson nor Frank switched on there is no order to
    // keep.
    EXPECT_EQ(m_plan.m_firstPart, 0);

    struct Limit {
        const char* seconds;
        int timed;
    };
    // Both ends belong to the range: 3 and 14400 seconds are accepted, 14401 is not, and text that
    // is no number switches the limit off without failing the read.
    for (const Limit& limit : {Limit {"3", 1}, Limit {"14400", 1}, Limit {"14401", 0}, Limit {"x", 0}}) {
        ASSERT_EQ(Read(Write(std::string("<CaseInfo><Wilson>1</Wilson><WilsonLimit>1</WilsonLimit><WlimitTime>") +
                             limit.seconds + "</WlimitTime><Frank>1</Frank><SampleOrder>1</SampleOrder></CaseInfo>")),
                  1);
        EXPECT_EQ(m_plan.m_wilsonTimed, limit.timed) << limit.seconds;
        EXPECT_EQ(m_plan.m_firstPart, 1);
    }
    // Numbers past the int range are out of range, never wrapped into it
    // (2^32 + 1 is not lead code 1, 2^32 + 30 is not 30 seconds).
    ASSERT_EQ(Read(Write("<CaseInfo><Wilson>4294967297</Wilson><WilsonLimit>1</WilsonLimit>"
                         "<WlimitTime>4294967326</WlimitTime><Frank>4294967297</Frank></CaseInfo>")),
              1);
    EXPECT_EQ(m_plan.m_wilsonLeadCode, 0);
    EXPECT_EQ(m_plan.m_wilsonTimed, 0);
    EXPECT_EQ(m_plan.m_frankOn, 0);
    // A missing Sex leaves the caller's value.
    m_record.CaseSex = "1";
    // An empty root element is still a valid file, so this read succeeds.
    ASSERT_EQ(Read(Write("<CaseInfo/>")), 1);
    EXPECT_EQ(m_record.CaseSex, "1");
}

TEST_F(CaseInfoXmlTest, UnreadableFilesChangeNothing)
{
    // These three values stand for the caller's data. A refused file must not change them, so the
    // reader may store nothing before it knows that the whole file is usable.
    m_record.CaseName = "before";
    m_plan.m_wilsonLeadCode = 3;
    m_items[0] = "item";
    // In order: a wrong root element, a root that is never closed, an empty file, a path that does
    // not exist and a folder.
    for (const std::string& path :
         {Write("<Patient><Name>x</Name><Wilson>1</Wilson></Patient>"), Write("<CaseInfo><Name>x</Name>"),
          Write("", ""), m_temp / "missing.xml", m_temp.Path()}) {
        EXPECT_EQ(Read(path), 0) << path;
        EXPECT_EQ(m_record.CaseName, "before");
        EXPECT_EQ(m_plan.m_wilsonLeadCode, 3);
        EXPECT_EQ(m_items[0], "item");
    }
}

// A FIFO in place of the file once held the reader in open() (a hang ends
// at the test's time limit); a device or an oversized file is not read.
TEST_F(CaseInfoXmlTest, OnlyRegularFilesWithinTheLimitAreRead)
{
    m_record.CaseName = "before";
    const std::string fifo = m_temp / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string padded = "<CaseInfo><Name>x</Name></CaseInfo>";
    // Blanks after the root element are legal XML, so it is the size alone that gets this file
    // refused.
    padded.resize(kMaxCaseInfoXmlBytes + 1, ' ');
    for (const std::string& path : {fifo, std::string("/dev/zero"), Write(padded)}) {
        EXPECT_EQ(Read(path), 0) << path;
        EXPECT_EQ(m_record.CaseName, "before");
        EXPECT_EQ(GetCaseIdFromXml(path), "");
    }
    // The declaration written by Write takes 21 bytes, so the file ends up 79 bytes below the
    // limit.
    padded.resize(kMaxCaseInfoXmlBytes - 100);
    EXPECT_EQ(Read(Write(padded)), 1);
    EXPECT_EQ(m_record.CaseName, "x");
}

TEST_F(CaseInfoXmlTest, GbkFilesAreConvertedAtTheBoundary)
{
    // The body is held as GBK bytes; the names and the word for the sex must match after
    // conversion to UTF-8.
    const std::string body = Utf8ToGbk("<CaseInfo><Name>张三</Name><Sex>男</Sex></CaseInfo>");
    ASSERT_EQ(Read(Write(body, "<?xml version=\"1.0\" encoding=\"GB2312\"?>")), 1);
    EXPECT_EQ(m_record.CaseName, "张三");
    EXPECT_EQ(m_record.CaseSex, "0");
    // Undeclared bytes that are not UTF-8 are the old code page too.
    m_record = CASE_INFO();
    ASSERT_EQ(Read(Write(body, "")), 1);
    EXPECT_EQ(m_record.CaseName, "张三");
}

TEST_F(CaseInfoXmlTest, CaseIdOnlyInItsForms)
{
    struct Case {
        std::string body;
        const char* want;
    };
    // Accepted are seven digits, or two digits, a hyphen and seven digits, with blanks around them
    // removed. Case numbers also name folders in the archive, so a text with path parts must yield
    // nothing.
    const Case cases[] = {
        {"<CaseInfo><CaseID>0000012</CaseID></CaseInfo>", "0000012"},
        {"<CaseInfo><CaseID> 01-0000012\n</CaseID></CaseInfo>", "01-0000012"},
        {"<CaseInfo><CaseID></CaseID></CaseInfo>", ""},
        {"<CaseInfo><Name>x</Name></CaseInfo>", ""},
        {"<CaseInfo><CaseID>../../etc/passwd</CaseID></CaseInfo>", ""},
        {"<CaseInfo><CaseID>0000012/x</CaseID></CaseInfo>", ""},
        {"<CaseInfo><CaseID>12</CaseID></CaseInfo>", ""},
        {"<Other><CaseID>0000012</CaseID></Other>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCaseIdFromXml(Write(c.body)), c.want) << c.body;
    EXPECT_EQ(GetCaseIdFromXml(m_temp / "missing.xml"), "");
}

} // namespace
