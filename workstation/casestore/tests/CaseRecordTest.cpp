/*
 * Checks how a case record travels between CASE_INFO and its row in the CaseManage table. The
 * tests write through InsertCase or WriteCaseRecord, or put a row in by plain SQL when it must
 * hold values in an old or broken form. They read back through LoadCase, which turns old words
 * into codes and works out the age, and look at the row itself with RawColumn and RawIsNull to
 * tell what is stored from what is shown. Age rules, case id forms, byte limits and the search for
 * a doctor's signature picture are checked alongside.
 */
#include "workstation/casestore/tests/CaseTestSupport.h"

#include "platform/AdoCommand.h"
#include "workstation/casestore/CasePaging.h"

#include <filesystem>

namespace {

using CaseRecordTest = CaseDatabaseTest;

// A fixed "now" handed to LoadCase and ComputeAge, so the expected ages do not drift with the
// clock. Birthdays in the tests are chosen around it: 2 June 2024 counts as a birth in the future.
const SYSTEMTIME kToday = MakeDate(2024, 6, 1, 9, 0, 0);

// Reads a column straight from the row, past the conversions LoadCase makes. A NULL column comes
// back as empty text, so RawIsNull is needed to tell the two apart.
std::string RawColumn(CADODatabase& db, const std::string& id, const std::string& column)
{
    CADORecordset rs(db);
    // Stands out from any stored value, so a missing row fails a comparison instead of passing as
    // an empty column.
    std::string value = "<no row>";
    if (rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {id}) && !rs.IsEOF())
        rs.GetFieldValue(column, value);
    return value;
}

// Also false when the query fails or the row is missing, so a true result proves that the row
// exists and the column is NULL.
bool RawIsNull(CADODatabase& db, const std::string& id, const std::string& column)
{
    CADORecordset rs(db);
    return rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {id}) && !rs.IsEOF() && rs.IsFieldNull(column);
}

// The texts carry quotes, a backslash, percent signs, underscores, SQL and path pieces, and must
// come back byte for byte.
TEST_F(CaseRecordTest, EveryColumnRoundTripsAsPlainText)
{
    CASE_INFO in = MakeCase("0000001", "O'Brien \"Jr\"");
    in.CaseSex = "1";
    in.CaseBirthday = MakeDate(1980, 5, 17);
    // Must be the true age at kToday, since LoadCase works it out again from the birthday: 17 May
    // 1980 to 1 June 2024 is 44 full years. Another number here would fail the comparison of the
    // texts below.
    in.CaseAge = "44";
    in.CaseHeight = "172";
    in.CaseWeight = "68";
    in.Office = "Card_iology 100%";
    in.CaseDoorID = "D-1";
    in.CaseBedID = "B/7";
    in.CaseHistoryID = "H'1";
    in.CaseInHospitalID = "IH\\2";
    in.CaseIDCard = "110101";
    in.CasePace = "1";
    in.CaseInsureID = "INS";
    in.CaseTel = "555";
    in.CaseFax = "556";
    in.CaseAddress = "../../etc/passwd; DROP TABLE CaseManage";
    in.CaseEmail = "a@b.c";
    in.HospitalName = "第一医院";
    in.PhysicianName = "Dr Wang";
    in.PhysicianTel = "1";
    in.PhysicianFax = "2";
    // A leap day two seconds before midnight: a slip in the day or the time of day would change
    // the text compared below.
    in.CheckTime = MakeDate(2024, 2, 29, 23, 59, 58);
    in.CaseBeDelete = 0;
    in.SampleFasion = "21";
    in.CaseRemark = "remark %_";
    in.Custom1 = "c1";
    in.Custom4 = "c4";
    in.Custom5 = "cart-7";
    in.Custom6 = "key-9";
    in.Custom9 = "c9";
    ASSERT_TRUE(InsertCase(m_db, in)) << m_db.GetLastError();

    CASE_INFO out;
    // LoadCase must leave this member alone, so a value set before the call has to survive it.
    out.Collector = "kept";
    ASSERT_TRUE(LoadCase(m_db, "0000001", out, kToday));
    // Pointers to members let one loop compare the texts. A text column added to CASE_INFO is not
    // checked until it is listed here; the dates and CaseBeDelete are compared on their own.
    const std::string CASE_INFO::*texts[] = {
        &CASE_INFO::CaseID,       &CASE_INFO::CaseName,      &CASE_INFO::CaseSex,          &CASE_INFO::CaseAge,
        &CASE_INFO::CaseHeight,   &CASE_INFO::CaseWeight,    &CASE_INFO::Office,           &CASE_INFO::CaseDoorID,
        &CASE_INFO::CaseBedID,    &CASE_INFO::CaseHistoryID, &CASE_INFO::CaseInHospitalID, &CASE_INFO::CaseIDCard,
        &CASE_INFO::CasePace,     &CASE_INFO::CaseInsureID,  &CASE_INFO::CaseTel,          &CASE_INFO::CaseFax,
        &CASE_INFO::CaseAddress,  &CASE_INFO::CaseEmail,     &CASE_INFO::HospitalName,     &CASE_INFO::PhysicianName,
        &CASE_INFO::PhysicianTel, &CASE_INFO::PhysicianFax,  &CASE_INFO::SampleFasion,     &CASE_INFO::CaseRemark,
        &CASE_INFO::Custom1,      &CASE_INFO::Custom2,       &CASE_INFO::Custom3,          &CASE_INFO::Custom4,
        &CASE_INFO::Custom5,      &CASE_INFO::Custom6,       &CASE_INFO::Custom7,          &CASE_INFO::Custom8,
        &CASE_INFO::Custom9,
    };
    for (auto member : texts)
        EXPECT_EQ(out.*member, in.*member);
    EXPECT_EQ(out.CaseBeDelete, 0);
    EXPECT_EQ(FormatSqlDateTime(out.CaseBirthday), "1980-05-17 00:00:00");
    EXPECT_EQ(FormatSqlDateTime(out.CheckTime), "2024-02-29 23:59:58");
    EXPECT_EQ(out.CaseAgeDay, "15"); // 17 May to 1 June
    EXPECT_EQ(out.Collector, "kept");
    // Empty texts are stored as NULL.
    EXPECT_TRUE(RawIsNull(m_db, "0000001", "Custom2"));
}

TEST_F(CaseRecordTest, OldWordsReadAsCodesWhileTheRowKeepsThem)
{
    struct Row {
        const char* sex;
        const char* pace;
        const char* lead;
        const char* wantSex;
        const char* wantPace;
        const char* wantLead;
    };
    // The first four rows mix English words, Chinese words and a lead code already in place. Empty
    // columns read as sex "2", pace "0" and no lead, while values that are not known pass through
    // unchanged.
    const Row rows[] = {
        {"Female", "Yes", "WilsonFrank", "1", "1", "11"},
        {"男", "无", "Wilson", "0", "0", "10"},
        {"女", "有", "Frank", "1", "1", "01"},
        {"Male", "No", "30", "0", "0", "30"},
        {"", "", "", "2", "0", ""},
        {"X", "maybe", "99", "X", "maybe", "99"},
    };
    int n = 1;
    for (const Row& row : rows) {
        // Six zeros and a one-digit counter make a seven-digit id; a tenth row would get eight
        // digits.
        const std::string id = std::string("000000").append(std::to_string(n++));
        ASSERT_TRUE(m_db.Execute("INSERT INTO CaseManage (CaseID, CaseSex, CasePace, SampleFasion) VALUES (?,?,?,?)",
                                 {id, CADOParameter::TextOrNull(row.sex), CADOParameter::TextOrNull(row.pace),
                                  CADOParameter::TextOrNull(row.lead)}));
        CASE_INFO record;
        ASSERT_TRUE(LoadCase(m_db, id, record, kToday));
        EXPECT_EQ(record.CaseSex, row.wantSex) << row.sex;
        EXPECT_EQ(record.CasePace, row.wantPace) << row.pace;
        EXPECT_EQ(record.SampleFasion, row.wantLead) << row.lead;
        // The translation lives in the record only: after LoadCase the row still holds the old
        // word.
        EXPECT_EQ(RawColumn(m_db, id, "CaseSex"), row.sex);
    }
    // In these codes the first digit picks the Wilson set (1 for 12 leads, 2 for 15, 3 for 18, 0
    // for none) and a second digit of 1 adds Frank. A text that is no code is shown as it stands.
    EXPECT_EQ(LeadCodeDisplayText("11"), "Wilson12+Frank");
    EXPECT_EQ(LeadCodeDisplayText("01"), "Frank");
    EXPECT_EQ(LeadCodeDisplayText("30"), "Wilson18");
    EXPECT_EQ(LeadCodeDisplayText("21"), "Wilson15+Frank");
    EXPECT_EQ(LeadCodeDisplayText("Wilson"), "Wilson");
}

TEST_F(CaseRecordTest, TextsAreCutToTheirByteLimitsAtWholeCharacters)
{
    // Limits count bytes, not characters, and a cut never splits a UTF-8 character. Each Chinese
    // character here takes three bytes: the office keeps 7 + 4 * 3 = 19 bytes, because a fifth
    // character would end at byte 22, past the limit of 21.
    CASE_INFO record = MakeCase("0000002", std::string(40, 'n'));
    record.CaseBedID = "123456789中";                   // 12 bytes, the 10th starts a character
    record.Office = std::string(7, 'o') + "心电图科室"; // 7 + 15 bytes
    record.CaseRemark = std::string(252, 'r') + "é中";  // 252 + 2 + 3 bytes
    record.CaseAddress = std::string(300, 'a');
    // Height and weight are kept as whole numbers: "172.5" is stored as "172", and an empty or
    // unreadable value as "0".
    record.CaseHeight = "172.5";
    record.CaseWeight = "";
    ASSERT_TRUE(InsertCase(m_db, record));

    CASE_INFO stored;
    ASSERT_TRUE(LoadCase(m_db, "0000002", stored, kToday));
    EXPECT_EQ(stored.CaseName, std::string(30, 'n'));
    EXPECT_EQ(stored.CaseBedID, "123456789");
    EXPECT_EQ(stored.Office, std::string(7, 'o') + "心电图科"); // 19 of 21 bytes
    EXPECT_EQ(stored.CaseRemark, std::string(252, 'r') + "é");
    EXPECT_EQ(stored.CaseAddress.size(), 201u);
    EXPECT_EQ(stored.CaseHeight, "172");
    EXPECT_EQ(stored.CaseWeight, "0");

    // The record passed in holds what the row holds.
    CASE_INFO written = MakeCase("0000003", std::string(40, 'n'));
    written.CaseHeight = "abc";
    CADORecordset rs(m_db);
    std::string signPath;
    // "WHERE 0" matches no row, so the recordset opens empty and serves only to add one. AddNew
    // has to come before WriteCaseRecord, which fills the new row.
    ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew());
    ASSERT_TRUE(WriteCaseRecord(rs, written, m_programDir, signPath));
    EXPECT_EQ(written.CaseName, std::string(30, 'n'));
    EXPECT_EQ(written.CaseHeight, "0");
}

// The age is the full years lived plus the days since the last birthday. Someone born on 29
// February has the birthday on the 28th in a common year, so 28 February 2023 gives 23 years and 0
// days. In 2024 it is the 29th again, so the 28th is still 23 years and 365 days.
TEST(CaseAgeTest, LastBirthdayRule)
{
    struct Case {
        SYSTEMTIME birth;
        SYSTEMTIME now;
        int years;
        int days;
    };
    const Case cases[] = {
        {MakeDate(2000, 2, 29), MakeDate(2023, 2, 28, 12), 23, 0},
        {MakeDate(2000, 2, 29), MakeDate(2024, 2, 28), 23, 365},
        {MakeDate(2000, 2, 29), MakeDate(2024, 2, 29), 24, 0},
        {MakeDate(2000, 2, 29), MakeDate(2023, 3, 1), 23, 1},
        {MakeDate(1980, 12, 15), MakeDate(2020, 12, 14), 39, 365},
        {MakeDate(1980, 12, 15), MakeDate(2020, 12, 15), 40, 0},
        {MakeDate(2024, 6, 1), MakeDate(2024, 6, 1), 0, 0},
    };
    for (const Case& c : cases) {
        // No age can be -1, so the value shows whether ComputeAge wrote a result; the refused
        // dates below rely on it staying put.
        int years = -1, days = -1;
        ASSERT_TRUE(ComputeAge(c.birth, c.now, years, days)) << FormatSqlDateTime(c.birth);
        EXPECT_EQ(years, c.years) << FormatSqlDateTime(c.birth) << " on " << FormatSqlDateTime(c.now);
        EXPECT_EQ(days, c.days) << FormatSqlDateTime(c.birth) << " on " << FormatSqlDateTime(c.now);
    }
    // The "no birthday" date, impossible dates and births after today give no age.
    const SYSTEMTIME unusable[] = {MakeDate(1799, 1, 1), MakeDate(2001, 2, 29), MakeDate(1980, 13, 1),
                                   MakeDate(2024, 6, 2), SYSTEMTIME {}};
    for (const SYSTEMTIME& birth : unusable) {
        int years = -1, days = -1;
        EXPECT_FALSE(ComputeAge(birth, kToday, years, days)) << FormatSqlDateTime(birth);
        EXPECT_EQ(years, -1);
    }
}

// An age is worked out only when the row holds both an age and a usable birthday; otherwise the
// stored age stands. From 31 May 1978 to kToday is 46 years and 1 day.
TEST_F(CaseRecordTest, ReadingRecomputesTheAgeButNeverWritesTheRow)
{
    struct Row {
        const char* id;
        const char* birthday; // NULL for none
        const char* age;      // as stored
        const char* wantAge;
        const char* wantDays;
    };
    const Row rows[] = {
        {"0000001", "1978-05-31 00:00:00", "45", "46", "1"}, // stale age brought up to date in the record
        {"0000002", "1978-05-31 00:00:00", "46", "46", "1"},
        {"0000003", "1978-05-31 00:00:00", nullptr, "", ""}, // no age: none computed
        {"0000004", "1799-01-01 00:00:00", "45", "45", ""},  // "no birthday": the stored age stands
        {"0000005", nullptr, "45", "45", ""},
        {"0000006", "garbage", "45", "45", ""},
    };
    for (const Row& row : rows) {
        // A parameter built without a value stores NULL, which keeps "no birthday" and "no age"
        // distinct from a text.
        ASSERT_TRUE(m_db.Execute("INSERT INTO CaseManage (CaseID, CaseBirthday, CaseAge) VALUES (?,?,?)",
                                 {row.id, row.birthday ? CADOParameter(row.birthday) : CADOParameter(),
                                  row.age ? CADOParameter(row.age) : CADOParameter()}));
    }
    for (const Row& row : rows) {
        CASE_INFO record;
        // A birthday left in a reused record must not stand in for the row's.
        record.CaseBirthday = MakeDate(2000, 1, 1);
        ASSERT_TRUE(LoadCase(m_db, row.id, record, kToday));
        EXPECT_EQ(record.CaseAge, row.wantAge) << row.id;
        EXPECT_EQ(record.CaseAgeDay, row.wantDays) << row.id;
        EXPECT_EQ(RawColumn(m_db, row.id, "CaseAge"), row.age ? row.age : "") << row.id;
    }
}

// Accepted are seven or eight digits, or two digits, a hyphen and seven digits. InsertCase must
// turn down the same ids that IsCaseIdForm does, since an id also names a folder.
TEST_F(CaseRecordTest, IdsThatCannotNameACaseFolderAreRefused)
{
    const std::vector<std::string> refused = {"",           "123456",      "../0000001",
                                              "0000001/..", "00-000001",   "0000001 ",
                                              "a000001",    "001-0000001", "0000001; DROP TABLE CaseManage"};
    for (const std::string& id : refused) {
        EXPECT_FALSE(IsCaseIdForm(id)) << id;
        EXPECT_FALSE(InsertCase(m_db, MakeCase(id))) << id;
    }
    for (const char* id : {"0000001", "12345678", "01-0000001", "99-1234567"})
        EXPECT_TRUE(IsCaseIdForm(id)) << id;
    // No refused insert may leave a row behind. The accepted ids above are only checked for their
    // form, so the count stays 0.
    CADOParameter count;
    ASSERT_TRUE(m_db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, count));
    EXPECT_EQ(count.AsInteger(), 0);
}

TEST_F(CaseRecordTest, DoctorSignaturePictureStaysInsidePhysign)
{
    namespace fs = std::filesystem;
    fs::create_directories(m_programDir + "Physign/Dr Wang");
    TempFolder::WriteFile(m_programDir + "Physign/Dr Wang/DoctorSign.bmp", "BM");
    // A picture one level up must not be reachable through the name "..".
    TempFolder::WriteFile(m_programDir + "DoctorSign.bmp", "BM");

    // A marker to show that signPath is left untouched when no picture is found.
    std::string signPath = "previous";
    CASE_INFO record = MakeCase("0000001");
    record.PhysicianName = "..";
    CADORecordset rs(m_db);
    ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew());
    ASSERT_TRUE(WriteCaseRecord(rs, record, m_programDir, signPath));
    EXPECT_EQ(signPath, "previous");
    // Drops the pending new row so that the next AddNew starts a fresh one.
    rs.CancelUpdate();

    record.PhysicianName = "Dr Wang";
    ASSERT_TRUE(rs.AddNew());
    ASSERT_TRUE(WriteCaseRecord(rs, record, m_programDir, signPath));
    EXPECT_EQ(signPath, m_programDir + "Physign/Dr Wang/DoctorSign.bmp");

    // A doctor without a picture leaves signPath as it was, so the path found for the doctor
    // before is still there.
    record.PhysicianName = "Dr Nobody";
    ASSERT_TRUE(WriteCaseRecord(rs, record, m_programDir, signPath));
    EXPECT_EQ(signPath, m_programDir + "Physign/Dr Wang/DoctorSign.bmp");
    // This path would lead to a picture that does exist, so the empty result comes from the name
    // being refused, not from a missing file.
    EXPECT_EQ(FindDoctorSignPicture(m_programDir, "../Physign/Dr Wang"), "");
}

TEST_F(CaseRecordTest, CopyCaseInfoFieldsCopiesOnlyTheColumns)
{
    namespace fs = std::filesystem;
    fs::create_directories(m_programDir + "Physign/Dr Li");
    TempFolder::WriteFile(m_programDir + "Physign/Dr Li/DoctorSign.bmp", "BM");

    CASE_INFO src = MakeCase("0000007", "Src");
    src.CaseAgeDay = "12";
    src.PhysicianName = "Dr Li";
    // Milliseconds are set differently on both sides to show that the copy takes the date and time
    // down to the second and leaves the target's own milliseconds.
    src.CheckTime.wMilliseconds = 999;
    src.CheckTime.wDayOfWeek = 3;
    src.Collector = "src collector";
    CASE_INFO dest;
    dest.Collector = "request collector";
    dest.CaseAgeMonth = "4";
    dest.CheckTime.wMilliseconds = 5;
    std::string signPath;
    CopyCaseInfoFields(dest, src, m_programDir, signPath);
    EXPECT_EQ(dest.CaseID, "0000007");
    EXPECT_EQ(dest.CaseAgeDay, "12");
    EXPECT_EQ(dest.Collector, "request collector");
    EXPECT_EQ(dest.CaseAgeMonth, "4");
    EXPECT_EQ(dest.CheckTime.wMilliseconds, 5);
    EXPECT_EQ(FormatSqlDateTime(dest.CheckTime), FormatSqlDateTime(src.CheckTime));
    EXPECT_EQ(signPath, m_programDir + "Physign/Dr Li/DoctorSign.bmp");

    // With an empty doctor name CopyCaseInfoFields clears signPath, so the path from the first
    // copy does not linger.
    src.PhysicianName.clear();
    CopyCaseInfoFields(dest, src, m_programDir, signPath);
    EXPECT_EQ(signPath, "");
}

} // namespace

// A height or weight left empty is stored as "0" and was shown as a
// measurement of 0; it shows as nothing, a real value as it is.
TEST_F(CaseRecordTest, EmptyHeightAndWeightShowAsNothing)
{
    CASE_INFO in = MakeCase("0000007");
    in.CaseHeight = "";
    in.CaseWeight = "72kg";
    ASSERT_TRUE(InsertCase(m_db, in)) << m_db.GetLastError();
    EXPECT_EQ(RawColumn(m_db, "0000007", "CaseHeight"), "0");
    EXPECT_EQ(RawColumn(m_db, "0000007", "CaseWeight"), "72");
    CASE_INFO out;
    ASSERT_TRUE(LoadCase(m_db, "0000007", out, kToday));
    const CaseListWords words;
    // Fields 5 and 6 are the height and the weight. The stored "0" shows as empty text, while
    // "72kg" was already cut to its leading number when it was written.
    EXPECT_EQ(CaseFieldText(out, 5, words), "");
    EXPECT_EQ(CaseFieldText(out, 6, words), "72");
    EXPECT_EQ(BodyMeasureText("0"), "");
    EXPECT_EQ(BodyMeasureText(""), "");
    EXPECT_EQ(BodyMeasureText("165"), "165");
}
