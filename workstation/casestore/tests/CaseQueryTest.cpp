/*
 * Runs the SQL built from a CASE_QUERY_INFO against a seven-row case table and compares the ids
 * that come back, in order. Flags picks the conditions and the other fields carry their values.
 * Run builds the statement and its parameters together and executes them on m_db. The expected
 * lists depend on the fixture's rows, so changing or adding a row affects many tests at once.
 */
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

namespace {

// A small case table on which every condition bit is checked by the rows it
// returns.
class CaseQueryTest : public CaseDatabaseTest {
protected:
    void SetUp() override
    {
        CaseDatabaseTest::SetUp();
        struct Row {
            const char* id;
            const char* name;
            const char* sex;
            const char* age;
            SYSTEMTIME check;
            const char* office;
            const char* physician;
            const char* lead;
            int deleted;
            const char* remark;
            const char* history;
            const char* custom;
        };
        // The rows are near misses of each other: check times one second before or exactly at
        // midnight around 5 and 31 March, "50%" beside "500", "_" beside ordinary letters, and
        // sexes and leads stored both as codes and as words. Only 0000003 is soft-deleted, and it
        // also has empty sex and age.
        const Row rows[] = {
            {"0000001", "Li Ming", "0", "30", MakeDate(2024, 3, 5, 0, 0, 0), "Cardiology", "Dr Wang", "10", 0, "normal",
             "H100", "A"},
            {"0000002", "O'Brien", "1", "45", MakeDate(2024, 3, 31, 23, 59, 59), "Emergency", "Dr Li", "01", 0,
             "50% stenosis", "H200", "B"},
            {"0000003", "Zhang_San", "", "", MakeDate(2024, 3, 4, 23, 59, 59), "Ward 3", "Dr Wang", "11", 1, "", "H1_0",
             ""},
            {"0000012", "Wang Fang", "Female", "70", MakeDate(2024, 4, 1, 0, 0, 0), "Cardiology", "", "WilsonFrank", 0,
             "100 percent", "", "AB"},
            {"0000099", "50% Li", "Male", "49", MakeDate(2024, 3, 20), "Card_iology", "Dr Zhao", "30", 0, "", "", ""},
            {"0000100", "500 Kim", "2", "50", MakeDate(2023, 12, 31), "Back\\Office", "", "Wilson", 0, "", "H100", ""},
            {"01-0000005", "Li Hua", "0", "8", MakeDate(2024, 3, 15), "", "", "31", 0, "", "", ""},
        };
        for (const Row& row : rows) {
            CASE_INFO record = MakeCase(row.id, row.name);
            record.CaseSex = row.sex;
            record.CaseAge = row.age;
            record.CheckTime = row.check;
            record.Office = row.office;
            record.PhysicianName = row.physician;
            record.SampleFasion = row.lead;
            record.CaseBeDelete = row.deleted;
            record.CaseRemark = row.remark;
            record.CaseHistoryID = row.history;
            // All four custom columns get the same value, so one set of expected ids serves each
            // of the custom bits.
            record.Custom1 = row.custom;
            record.Custom2 = row.custom;
            record.Custom3 = row.custom;
            record.Custom4 = row.custom;
            ASSERT_TRUE(InsertCase(m_db, record)) << row.id << ": " << m_db.GetLastError();
        }
    }

    // Takes the condition by value because BuildCaseQuerySql trims the fields it is given; the
    // caller's copy stays as written.
    std::vector<std::string> Run(CASE_QUERY_INFO condition, const CaseSexWords& words = {"Male", "Female"})
    {
        const CaseQuerySql sql = BuildCaseQuerySql(condition, words);
        return QueryIds(m_db, sql.SelectSql(), sql.params);
    }

    using Ids = std::vector<std::string>;
    // Ids are ordered as text, so 01-0000005 comes last: its second character, 1, is greater than
    // the 0 of the others.
    const Ids kAll = {"0000001", "0000002", "0000003", "0000012", "0000099", "0000100", "01-0000005"};
};

CASE_QUERY_INFO Condition(int32_t flags)
{
    CASE_QUERY_INFO condition;
    condition.Flags = flags;
    return condition;
}

TEST_F(CaseQueryTest, NoBitsSelectAllAscendingAndDescendingBitOverridesTheRest)
{
    EXPECT_EQ(Run(Condition(0)), kAll);
    // Either of the extra bits would shrink the result, since no row is named "nobody". Getting
    // every row back, reversed, shows that they are ignored.
    CASE_QUERY_INFO desc = Condition(CASE_QUERY_ALL_DESC | CASE_QUERY_NAME | CASE_QUERY_DELETED);
    desc.Name = "nobody";
    const Ids reversed(kAll.rbegin(), kAll.rend());
    EXPECT_EQ(Run(desc), reversed);
}

TEST_F(CaseQueryTest, DeletedBitSelectsSoftDeletedOrLiveRows)
{
    CASE_QUERY_INFO deleted = Condition(CASE_QUERY_DELETED);
    deleted.Deleted = 1;
    EXPECT_EQ(Run(deleted), Ids({"0000003"}));
    deleted.Deleted = 0;
    EXPECT_EQ(Run(deleted), Ids({"0000001", "0000002", "0000012", "0000099", "0000100", "01-0000005"}));
}

TEST_F(CaseQueryTest, ContainsTermsMatchValuesLiterally)
{
    struct Case {
        int32_t bit;
        // A pointer to member lets one loop fill whichever field belongs to the bit.
        std::string CASE_QUERY_INFO::*field;
        const char* value;
        Ids want;
    };
    // Letter case is ignored, so "li" also finds "Li Hua". The LIKE wildcards count as plain
    // characters: "50%" finds "50% Li" but not "500 Kim", and "1_0" finds H1_0 but not H100.
    const Case cases[] = {
        {CASE_QUERY_NAME, &CASE_QUERY_INFO::Name, "li", {"0000001", "0000099", "01-0000005"}},
        {CASE_QUERY_NAME, &CASE_QUERY_INFO::Name, "O'Brien", {"0000002"}},
        {CASE_QUERY_NAME, &CASE_QUERY_INFO::Name, "50%", {"0000099"}},
        {CASE_QUERY_NAME, &CASE_QUERY_INFO::Name, "_", {"0000003"}},
        {CASE_QUERY_NAME, &CASE_QUERY_INFO::Name, "' OR '1'='1", {}},
        {CASE_QUERY_NAME, &CASE_QUERY_INFO::Name, "%", {"0000099"}},
        {CASE_QUERY_OFFICE, &CASE_QUERY_INFO::Office, "Card_", {"0000099"}},
        {CASE_QUERY_OFFICE, &CASE_QUERY_INFO::Office, "card", {"0000001", "0000012", "0000099"}},
        {CASE_QUERY_OFFICE, &CASE_QUERY_INFO::Office, "\\", {"0000100"}},
        {CASE_QUERY_PHYSICIAN, &CASE_QUERY_INFO::Physician, "Wang", {"0000001", "0000003"}},
        {CASE_QUERY_CUSTOM1, &CASE_QUERY_INFO::Custom1, "A", {"0000001", "0000012"}},
        {CASE_QUERY_CUSTOM2, &CASE_QUERY_INFO::Custom2, "B", {"0000002", "0000012"}},
        {CASE_QUERY_CUSTOM3, &CASE_QUERY_INFO::Custom3, "AB", {"0000012"}},
        {CASE_QUERY_CUSTOM4, &CASE_QUERY_INFO::Custom4, "b", {"0000002", "0000012"}},
        {CASE_QUERY_REMARK, &CASE_QUERY_INFO::Remark, "%", {"0000002"}},
        {CASE_QUERY_HISTORYID, &CASE_QUERY_INFO::HistoryID, "1_0", {"0000003"}},
        {CASE_QUERY_HISTORYID, &CASE_QUERY_INFO::HistoryID, "H100", {"0000001", "0000100"}},
    };
    for (const Case& c : cases) {
        CASE_QUERY_INFO condition = Condition(c.bit);
        condition.*c.field = c.value;
        EXPECT_EQ(Run(condition), c.want) << c.value;
    }
    CADOParameter count;
    // The quote value above must have stayed data, so all seven rows are still there.
    ASSERT_TRUE(m_db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage", {}, count));
    EXPECT_EQ(count.AsInteger(), 7);
}

TEST_F(CaseQueryTest, SexMatchesCodesAndTheLanguagesWords)
{
    struct Case {
        const char* sex;
        Ids want;
    };
    // Code 0 finds stored "0" and "Male", code 1 finds "1" and "Female". Code 2 also takes in the
    // row with an empty sex, while a single blank finds that row alone.
    const Case cases[] = {
        {"0", {"0000001", "0000099", "01-0000005"}},
        {"1", {"0000002", "0000012"}},
        {"2", {"0000003", "0000100"}},
        {" ", {"0000003"}},
    };
    for (const Case& c : cases) {
        CASE_QUERY_INFO condition = Condition(CASE_QUERY_SEX);
        condition.Sex = c.sex;
        EXPECT_EQ(Run(condition), c.want) << "'" << c.sex << "'";
    }
    // Without the language's words only the codes match.
    CASE_QUERY_INFO condition = Condition(CASE_QUERY_SEX);
    condition.Sex = "1";
    // 0000012 is stored as "Female" and drops out once no words are passed.
    EXPECT_EQ(Run(condition, {}), Ids({"0000002"}));
}

TEST_F(CaseQueryTest, RangesOfIdsAgesAndCheckTimes)
{
    CASE_QUERY_INFO ids = Condition(CASE_QUERY_CASEID);
    // The bounds are given without leading zeros and still find 0000012 and 0000099, leaving out
    // 0000100.
    ids.CaseIdFrom = " 12 ";
    ids.CaseIdTo = "99";
    EXPECT_EQ(Run(ids), Ids({"0000012", "0000099"}));
    // Called directly because Run worked on a copy, so ids still holds " 12 " at this point.
    BuildCaseQuerySql(ids);
    EXPECT_EQ(ids.CaseIdFrom, "12"); // trimmed in the condition
    // With a prefix in the bounds, only numbers carrying that prefix match.
    ids.CaseIdFrom = "01-0000001";
    ids.CaseIdTo = "01-0000009";
    EXPECT_EQ(Run(ids), Ids({"01-0000005"}));

    CASE_QUERY_INFO ages = Condition(CASE_QUERY_AGE);
    ages.AgeMin = "45";
    ages.AgeMax = "50";
    EXPECT_EQ(Run(ages), Ids({"0000002", "0000099", "0000100"}));
    // Ages are stored as text but compared as numbers. As text, "30" or "70" would also fall
    // between "0" and "9"; by value only 8 does. The empty age of 0000003 is not taken as 0.
    ages.AgeMin = "0";
    ages.AgeMax = "9";
    EXPECT_EQ(Run(ages), Ids({"01-0000005"}));
    // A bound that is not a number selects nothing, and the text never runs as SQL.
    ages.AgeMin = "1; DROP TABLE CaseManage";
    EXPECT_EQ(Run(ages), Ids());

    CASE_QUERY_INFO checks = Condition(CASE_QUERY_CHECKTIME);
    // Both days count in full: midnight on the 5th and 23:59:59 on the 31st are in, while one
    // second before the 5th and midnight on 1 April are out.
    checks.CheckFrom = MakeDate(2024, 3, 5);
    checks.CheckTo = MakeDate(2024, 3, 31);
    EXPECT_EQ(Run(checks), Ids({"0000001", "0000002", "0000099", "01-0000005"}));
}

TEST_F(CaseQueryTest, LeadSystemsIncludeTheOldWords)
{
    struct Case {
        const char* code;
        Ids want;
    };
    // Code 10 also finds 30 and "Wilson", and code 11 also finds 31 and "WilsonFrank"; 01 finds
    // only itself.
    const Case cases[] = {
        {"10", {"0000001", "0000099", "0000100"}},
        {"01", {"0000002"}},
        {"11", {"0000003", "0000012", "01-0000005"}},
    };
    for (const Case& c : cases) {
        CASE_QUERY_INFO condition = Condition(CASE_QUERY_LEAD);
        condition.LeadCode = c.code;
        EXPECT_EQ(Run(condition), c.want) << c.code;
    }
}

TEST_F(CaseQueryTest, BitsCombineAndPagesCountTheWholeSelection)
{
    // The conditions are joined with AND: 0000099 has "Li" in its name and is live, but its check
    // on 20 March is past the end of the range.
    CASE_QUERY_INFO condition = Condition(CASE_QUERY_NAME | CASE_QUERY_DELETED | CASE_QUERY_CHECKTIME);
    condition.Name = "li";
    condition.Deleted = 0;
    condition.CheckFrom = MakeDate(2024, 3, 1);
    condition.CheckTo = MakeDate(2024, 3, 16);
    EXPECT_EQ(Run(condition), Ids({"0000001", "01-0000005"}));

    CASE_QUERY_INFO live = Condition(CASE_QUERY_DELETED);
    const CaseQuerySql sql = BuildCaseQuerySql(live);
    CADOParameter count;
    // The count covers the whole selection whatever page is shown, so it takes the parameters
    // without page values.
    ASSERT_TRUE(m_db.ExecuteScalar(sql.CountSql(), sql.params, count));
    EXPECT_EQ(count.AsInteger(), 6);
    // The arguments are rows to skip and rows to return. Six rows are live; skipping two and
    // taking three gives 12, 99 and 100, and skipping five leaves a short last page of one.
    EXPECT_EQ(QueryIds(m_db, sql.PageSql(), sql.PageParams(2, 3)), Ids({"0000012", "0000099", "0000100"}));
    EXPECT_EQ(QueryIds(m_db, sql.PageSql(), sql.PageParams(5, 3)), Ids({"01-0000005"}));
}

} // namespace
