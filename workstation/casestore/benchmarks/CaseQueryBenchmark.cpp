// A filtered page of 100 cases and the total count of the selection, on a
// generated table of 100,000 cases. Target: under 50 ms for both together.

#include "platform/AdoCommand.h"
#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kCases = 100000;
constexpr int kPageRows = 100;

// One database for the whole run: generating it takes longer than a query.
struct GeneratedTable {
    TempFolder folder;
    CADODatabase db;
    bool ok = false;

    GeneratedTable()
    {
        const std::string programDir = folder.Path() + "/";
        if (!OpenCaseDatabase(db, programDir))
            return;
        static const char* const family[] = {"Li", "Wang", "Zhang", "Liu", "Chen", "Yang", "Huang", "Zhao",
                                             "Wu", "Zhou", "Xu",    "Sun", "Ma",   "Zhu",  "Hu",    "Guo"};
        static const char* const given[] = {"Ming", "Hua", "Fang", "Jun", "Lei", "Yan", "Jing", "Qiang"};
        static const char* const offices[] = {"Cardiology", "Emergency", "Ward 3", "Outpatient", "ICU"};
        static const char* const leads[] = {"10", "20", "30", "01", "11", "21", "31"};
        std::mt19937 random(20240305);
        CADOTransaction tx(db);
        CADOCommand insert(db, "INSERT INTO CaseManage (CaseID, CaseName, CaseSex, CaseBirthday, CaseAge, "
                               "Office, CaseHistoryID, PhysicianName, CheckTime, CaseBeDelete, SampleFasion, "
                               "CaseRemark) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 1; i <= kCases; ++i) {
            char id[16], birthday[32], check[32], history[16];
            std::snprintf(id, sizeof id, "%07d", i);
            const int age = static_cast<int>(random() % 95);
            std::snprintf(birthday, sizeof birthday, "%04d-%02d-%02d 00:00:00", 2024 - age,
                          static_cast<int>(random() % 12 + 1), static_cast<int>(random() % 28 + 1));
            // Check times rise with the case number over about ten years.
            const int day = i * 3650 / kCases;
            std::snprintf(check, sizeof check, "%04d-%02d-%02d %02d:%02d:00", 2014 + day / 365, day % 365 / 31 + 1,
                          day % 31 % 28 + 1, static_cast<int>(random() % 24), static_cast<int>(random() % 60));
            std::snprintf(history, sizeof history, "H%06d", static_cast<int>(random() % 1000000));
            insert.SetParameters({id, std::string(family[random() % 16]) + " " + given[random() % 8],
                                  std::to_string(random() % 3), birthday, std::to_string(age), offices[random() % 5],
                                  history, "Dr " + std::string(family[random() % 16]), check,
                                  static_cast<int>(random() % 20 == 0), leads[random() % 7],
                                  random() % 10 == 0 ? CADOParameter("follow-up 50%") : CADOParameter()});
            if (!insert.Execute())
                return;
        }
        ok = tx.Commit();
        db.Execute("ANALYZE");
    }
};

GeneratedTable& Table()
{
    static GeneratedTable table;
    return table;
}

// Counts the selection, then reads one page of it into case records, as
// the case manager does for each page it shows.
void RunPage(benchmark::State& state, CASE_QUERY_INFO condition, int64_t offset)
{
    GeneratedTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    const CaseQuerySql sql = BuildCaseQuerySql(condition);
    const SYSTEMTIME now = [] {
        SYSTEMTIME t;
        GetLocalTime(t);
        return t;
    }();
    int64_t total = 0;
    int rows = 0;
    for (auto _ : state) {
        CADOParameter count;
        if (!table.db.ExecuteScalar(sql.CountSql(), sql.params, count)) {
            state.SkipWithError("count failed");
            return;
        }
        total = count.AsInteger();
        CADORecordset rs(table.db);
        if (!rs.Open(sql.PageSql(), sql.PageParams(offset, kPageRows))) {
            state.SkipWithError("page failed");
            return;
        }
        rows = 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CASE_INFO record;
            ReadCaseRecord(rs, record, now);
            benchmark::DoNotOptimize(record);
            ++rows;
        }
    }
    state.counters["total"] = static_cast<double>(total);
    state.counters["rows"] = rows;
}

void BM_LiveCasesMiddlePage(benchmark::State& state)
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED;
    RunPage(state, condition, 50000);
}

void BM_LiveCasesLastPage(benchmark::State& state)
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED;
    RunPage(state, condition, 94900);
}

void BM_NameContainsFirstPage(benchmark::State& state)
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED | CASE_QUERY_NAME;
    condition.Name = std::string("li");
    RunPage(state, condition, 0);
}

void BM_NameContainsLastPage(benchmark::State& state)
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED | CASE_QUERY_NAME;
    condition.Name = std::string("li");
    RunPage(state, condition, 11600);
}

void BM_CheckTimeYearAndSex(benchmark::State& state)
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED | CASE_QUERY_CHECKTIME | CASE_QUERY_SEX;
    condition.CheckFrom.wYear = 2019;
    condition.CheckFrom.wMonth = 1;
    condition.CheckFrom.wDay = 1;
    condition.CheckTo.wYear = 2019;
    condition.CheckTo.wMonth = 12;
    condition.CheckTo.wDay = 31;
    condition.Sex = std::string("1");
    RunPage(state, condition, 1000);
}

void BM_AgeRangeAndOffice(benchmark::State& state)
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED | CASE_QUERY_AGE | CASE_QUERY_OFFICE;
    condition.AgeMin = std::string("40");
    condition.AgeMax = std::string("60");
    condition.Office = std::string("card");
    RunPage(state, condition, 2000);
}

// The case manager as it opens (count, then the first page) and as it
// moves to the last page, through the paging functions it calls.
void RunManagerPage(benchmark::State& state, bool lastPage)
{
    GeneratedTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(now);
    std::vector<CASE_INFO> records;
    for (auto _ : state) {
        CASE_QUERY_INFO condition;
        condition.Flags = CASE_QUERY_DELETED;
        int64_t rows = 0;
        const int pages = CountCasePages(table.db, condition, rows);
        if (!ReadCasePage(table.db, condition, lastPage ? pages : 1, records, now)) {
            state.SkipWithError("page failed");
            return;
        }
        benchmark::DoNotOptimize(records);
    }
    state.counters["rows"] = static_cast<double>(records.size());
}

void BM_CaseManagerFirstPage(benchmark::State& state)
{
    RunManagerPage(state, false);
}

void BM_CaseManagerLastPage(benchmark::State& state)
{
    RunManagerPage(state, true);
}

BENCHMARK(BM_CaseManagerFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseManagerLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveCasesMiddlePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveCasesLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameContainsFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameContainsLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTimeYearAndSex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgeRangeAndOffice)->Unit(benchmark::kMillisecond);

} // namespace
