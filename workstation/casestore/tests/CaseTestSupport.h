#pragma once

// Helpers shared by the case-store tests: a case database in a temporary
// program folder and a quick way to put records into it.

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/CLanguage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

inline SYSTEMTIME MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    SYSTEMTIME time;
    time.wYear = static_cast<uint16_t>(year);
    time.wMonth = static_cast<uint16_t>(month);
    time.wDay = static_cast<uint16_t>(day);
    time.wHour = static_cast<uint16_t>(hour);
    time.wMinute = static_cast<uint16_t>(minute);
    time.wSecond = static_cast<uint16_t>(second);
    return time;
}

inline CASE_INFO MakeCase(const std::string& id, const std::string& name = "Patient")
{
    CASE_INFO record;
    record.CaseID = id;
    record.CaseName = name;
    // Whole strings, not literals: GCC 12 warns falsely on literal assignment here.
    record.CaseSex = std::string("0");
    record.CaseBirthday = MakeDate(1970, 6, 15);
    record.CaseAge = std::string("50");
    record.CheckTime = MakeDate(2024, 3, 5, 10, 20, 30);
    record.SampleFasion = std::string("10");
    return record;
}

// Adds one row through WriteCaseRecord. Result: true when stored.
inline bool InsertCase(CADODatabase& db, CASE_INFO record, const std::string& programDir = "")
{
    CADORecordset rs(db);
    std::string signPath;
    return rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() && WriteCaseRecord(rs, record, programDir, signPath) &&
           rs.Update();
}

// Reads the row of one case. Result: true when found and read.
inline bool LoadCase(CADODatabase& db, const std::string& id, CASE_INFO& record, const SYSTEMTIME& now)
{
    CADORecordset rs(db);
    return rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {id}) && !rs.IsEOF() && ReadCaseRecord(rs, record, now);
}

// Case IDs of all rows a query returns, in order.
inline std::vector<std::string> QueryIds(CADODatabase& db, const std::string& sql,
                                         const std::vector<CADOParameter>& params)
{
    std::vector<std::string> ids;
    CADORecordset rs(db);
    EXPECT_TRUE(rs.Open(sql, params)) << rs.GetLastError();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string id;
        rs.GetFieldValue("CaseID", id);
        ids.push_back(id);
    }
    return ids;
}

// Case IDs of records, in order.
inline std::vector<std::string> IdsOf(const std::vector<CASE_INFO>& records)
{
    std::vector<std::string> ids;
    for (const CASE_INFO& record : records)
        ids.push_back(record.CaseID);
    return ids;
}

// The case IDs of pages 1 .. pages of a query, read with `selection` when
// given; the page after the last is empty.
inline std::vector<std::string> ReadCasePages(CADODatabase& db, CASE_QUERY_INFO& condition, int pages,
                                              CaseSelection* selection)
{
    SYSTEMTIME now;
    GetLocalTime(now);
    std::vector<std::string> ids;
    for (int page = 1; page <= pages + 1; ++page) {
        std::vector<CASE_INFO> records;
        const bool read = selection ? ReadCasePage(db, condition, page, records, now, *selection)
                                    : ReadCasePage(db, condition, page, records, now);
        EXPECT_TRUE(read) << page;
        EXPECT_EQ(records.empty(), page > pages) << page;
        for (const std::string& id : IdsOf(records))
            ids.push_back(id);
    }
    return ids;
}

// A kept selection counts and pages a query as the walk of the table does.
// Result: the number of rows.
inline size_t ExpectKeptAsTheTableWalks(CADODatabase& db, CASE_QUERY_INFO condition, CaseSelection& selection)
{
    CASE_QUERY_INFO walkCondition = condition;
    const CaseQuerySql walk = BuildCaseQuerySql(walkCondition);
    const std::vector<std::string> walked = QueryIds(db, walk.SelectSql(), walk.params);
    int64_t rows = -1;
    const int pages = CountCasePages(db, condition, rows, selection);
    EXPECT_EQ(rows, static_cast<int64_t>(walked.size()));
    EXPECT_EQ(ReadCasePages(db, condition, pages, &selection), walked);
    return walked.size();
}

// A case table of the layout before Custom5 .. Custom9 (31 columns).
inline bool CreateOldCaseTable(CADODatabase& db)
{
    std::string sql = "CREATE TABLE CaseManage (";
    for (int i = 0; i < kOldCaseColumnCount; ++i) {
        sql += i ? ", " : "";
        sql += kCaseColumns[i];
        sql += std::string(kCaseColumns[i]) == "CaseBeDelete" ? " INTEGER NOT NULL DEFAULT 0" : " TEXT";
    }
    return db.Execute(sql + ")");
}

// The damage the engine's page check does not see: the root page of the
// `type` ("index" or "table") `name` of the closed database `path` replaced
// by a well-formed leaf that holds no entry (`pageType` 0x0A, an index leaf,
// or 0x0D, a table leaf). Result: true when written.
inline bool EmptyRootLeaf(const std::string& path, const char* type, const std::string& name, char pageType)
{
    int64_t page = 0, pageBytes = 0;
    {
        CADODatabase db;
        CADOParameter value;
        if (!db.Open(path, CADODatabase::OpenMode::ReadOnly) ||
            !db.ExecuteScalar("SELECT rootpage FROM sqlite_master WHERE type = ? AND name = ?",
                              {std::string(type), name}, value))
            return false;
        page = value.AsInteger();
        if (!db.ExecuteScalar("PRAGMA page_size", {}, value))
            return false;
        pageBytes = value.AsInteger();
    }
    if (page < 2 || pageBytes < 512 || pageBytes > 32768)
        return false;
    // Leaf page: no free block, no cell, the content area at the end.
    std::string leaf(static_cast<size_t>(pageBytes), '\0');
    leaf[0] = pageType;
    leaf[5] = static_cast<char>(pageBytes >> 8);
    leaf[6] = static_cast<char>(pageBytes & 0xff);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr)
        return false;
    const bool written = std::fseek(file, static_cast<long>((page - 1) * pageBytes), SEEK_SET) == 0 &&
                         std::fwrite(leaf.data(), 1, leaf.size(), file) == leaf.size();
    return std::fclose(file) == 0 && written;
}

inline bool EmptyIndexLeaf(const std::string& path, const std::string& name)
{
    return EmptyRootLeaf(path, "index", name, 0x0A);
}

// The same of a table whose rows all lie in its root page: the table loses
// them while its indexes still list them.
inline bool EmptyTableLeaf(const std::string& path, const std::string& name)
{
    return EmptyRootLeaf(path, "table", name, 0x0D);
}

// An index or a table of the case database that a well-formed empty root
// leaf hides from the page check.
struct EmptiableObject {
    std::string type; // "index" or "table"
    std::string name;
};

// As a test names it.
inline void PrintTo(const EmptiableObject& object, std::ostream* out)
{
    *out << object.type << " " << object.name;
}

// Every index and every table of the closed database `path` but the case
// table itself and those a virtual table keeps for itself (the text index's
// own, which tests of their own empty), as the schema lists them: one added
// later is listed too.
inline std::vector<EmptiableObject> EmptiableObjects(const std::string& path)
{
    std::vector<EmptiableObject> objects;
    CADODatabase db;
    if (!db.Open(path, CADODatabase::OpenMode::ReadOnly))
        return objects;
    CADORecordset rs(db);
    if (!rs.Open("SELECT type, name FROM sqlite_master AS m WHERE rootpage > 0 AND type IN ('index', 'table') AND "
                 "NOT (type = 'table' AND name = 'CaseManage') AND NOT EXISTS (SELECT 1 FROM sqlite_master AS v "
                 "WHERE v.type = 'table' AND v.sql LIKE 'CREATE VIRTUAL%' AND "
                 "substr(m.tbl_name, 1, length(v.name) + 1) = v.name || '_') ORDER BY type, name"))
        return objects;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        EmptiableObject object;
        rs.GetFieldValue("type", object.type);
        rs.GetFieldValue("name", object.name);
        objects.push_back(object);
    }
    return objects;
}

inline bool EmptyObject(const std::string& path, const EmptiableObject& object)
{
    return object.type == "index" ? EmptyIndexLeaf(path, object.name) : EmptyTableLeaf(path, object.name);
}

// The engine's full check of the closed database `path`, which compares
// every index with its table entry by entry: "ok" when they agree.
inline std::string IntegrityVerdict(const std::string& path)
{
    CADODatabase db;
    if (!db.Open(path, CADODatabase::OpenMode::ReadOnly))
        return db.GetLastError();
    CADORecordset rs(db);
    if (!rs.Open("PRAGMA integrity_check"))
        return rs.GetLastError();
    std::string verdict;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string line;
        rs.GetFieldValue(rs.GetFieldName(0), line);
        verdict += (verdict.empty() ? "" : "; ") + line;
    }
    return verdict;
}

// A temporary program folder holding an open case database.
class CaseDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        m_programDir = m_temp.Path() + "/";
        // The program log of the code under test goes to the test's folder.
        SetProgramFolder(m_temp.Path());
        ASSERT_TRUE(OpenCaseDatabase(m_db, m_programDir)) << m_db.GetLastError();
    }

    void TearDown() override { SetProgramFolder(""); }

    // Runs a statement that must succeed. Result: true when it ran.
    bool RunSql(const std::string& sql, const std::vector<CADOParameter>& params = {})
    {
        const bool ok = m_db.Execute(sql, params);
        EXPECT_TRUE(ok) << sql << ": " << m_db.GetLastError();
        return ok;
    }

    TempFolder m_temp;
    std::string m_programDir;
    CADODatabase m_db;
};

// Case number n as the program numbers cases: seven digits.
inline std::string NumberedCaseId(int n)
{
    char id[16];
    std::snprintf(id, sizeof id, "%07d", n);
    return id;
}

// The shipped English texts as the program's language for the test's life.
class ShippedEnglish {
public:
    ShippedEnglish() : m_saved(g_languageDir)
    {
        g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
        EXPECT_GT(g_language.Load("English"), 0);
    }
    ~ShippedEnglish()
    {
        g_languageDir = m_saved;
        g_language.Load("");
    }
    ShippedEnglish(const ShippedEnglish&) = delete;
    ShippedEnglish& operator=(const ShippedEnglish&) = delete;

private:
    std::string m_saved;
};
