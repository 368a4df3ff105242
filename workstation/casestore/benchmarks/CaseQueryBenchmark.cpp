// One page of 100 cases and the count of the selection, as the case manager
// shows them, on a generated table of 1,000,000 cases. Target: under 20 ms
// for any page of the case list (its lead and deleted choices; 44 ms for
// the first and 113 ms for the last page when every page counted the whole
// table) and for any page of a name search, which the case list keeps
// between its pages (0.25 s for the first and 0.57 s for the last page
// walking the table). A new search is answered from the list's image of the
// table once it has one (180-260 ms for a family name on about 60,000 rows
// when every new search walked the table): also under 20 ms, after a case
// was added too. The list's first search reads the image: measured apart,
// with the image's size.
// Pages of date and age filters, which the database still counts and skips
// row by row, are measured beside it.

#include "platform/AdoCommand.h"
#include "platform/AdoDatabase.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CasePaging.h"
#include "workstation/casestore/CaseTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kCases = 1000000;
// Any page of the case list's own choices and of a name search.
constexpr double kListMarkMs = 20;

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
        // Given names of two syllables: about 40 patients share a full name.
        static const char* const syllables[] = {"Ming", "Hua",  "Fang", "Jun",  "Lei",  "Yan",  "Jing", "Qiang",
                                                "Wei",  "Xin",  "Hong", "Li",   "Na",   "Min",  "Jie",  "Tao",
                                                "Bo",   "Chao", "Hui",  "Ying", "Lan",  "Yu",   "Bin",  "Kai",
                                                "Rui",  "Xue",  "Mei",  "Ping", "Gang", "Dong", "Feng", "Lin",
                                                "Qing", "Shan", "Song", "Tian", "Wen",  "Xiao", "Yong", "Zhen"};
        static const char* const offices[] = {"Cardiology", "Emergency", "Ward 3", "Outpatient", "ICU"};
        static const char* const leads[] = {"10", "20", "30", "01", "11", "21", "31"};
        std::mt19937 random(20240305);
        // A large page cache while generating; the queries run with the
        // default one, as the program's do.
        db.Execute("PRAGMA cache_size = -262144");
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
            const int day = static_cast<int>(int64_t {i} * 3650 / kCases);
            std::snprintf(check, sizeof check, "%04d-%02d-%02d %02d:%02d:00", 2014 + day / 365, day % 365 / 31 + 1,
                          day % 31 % 28 + 1, static_cast<int>(random() % 24), static_cast<int>(random() % 60));
            std::snprintf(history, sizeof history, "H%06d", static_cast<int>(random() % 1000000));
            std::string second = syllables[random() % 40];
            second[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(second[0])));
            const std::string name = std::string(family[random() % 16]) + " " + syllables[random() % 40] + second;
            insert.SetParameters({id, name, std::to_string(random() % 3), birthday, std::to_string(age),
                                  offices[random() % 5], history, "Dr " + std::string(family[random() % 16]), check,
                                  static_cast<int>(random() % 20 == 0), leads[random() % 7],
                                  random() % 10 == 0 ? CADOParameter("follow-up 50%") : CADOParameter()});
            if (!insert.Execute())
                return;
        }
        ok = tx.Commit();
        db.Execute("ANALYZE");
        db.Execute("PRAGMA cache_size = -2000");
    }
};

GeneratedTable& Table()
{
    static GeneratedTable table;
    return table;
}

// How a run keeps the rows of its query between counts and pages.
enum class Selection {
    Kept,  // as the case manager keeps them while its query and the table stay
    Found, // found again each time, as for a query just run
};

// Counts the selection, then reads one page of it through the paging
// functions the case manager calls; `where` places the page between the
// first (0) and the last (1). `markMs` is the target of one count and page
// (0: none), which scripts/bench prints beside the figure.
void RunPage(benchmark::State& state, CASE_QUERY_INFO condition, double where, double markMs,
             Selection kept = Selection::Kept)
{
    if (markMs > 0)
        state.counters["mark_ms"] = markMs;
    GeneratedTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(now);
    std::vector<CASE_INFO> records;
    int64_t rows = 0;
    CaseSelection selection;
    // The list holds the search before the pages are timed.
    CountCasePages(table.db, condition, rows, selection);
    for (auto _ : state) {
        if (kept == Selection::Found)
            selection.Clear();
        const int pages = CountCasePages(table.db, condition, rows, selection);
        const int page = std::max(1, static_cast<int>(1 + where * (pages - 1)));
        if (!ReadCasePage(table.db, condition, page, records, now, selection)) {
            state.SkipWithError("page failed");
            return;
        }
        benchmark::DoNotOptimize(records);
    }
    state.counters["total"] = static_cast<double>(rows);
    state.counters["rows"] = static_cast<double>(records.size());
}

CASE_QUERY_INFO LiveCases()
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_DELETED;
    return condition;
}

// The case manager as it opens (the undeleted cases) on its first, middle
// and last page.
void BM_CaseManagerFirstPage(benchmark::State& state)
{
    RunPage(state, LiveCases(), 0.0, kListMarkMs);
}
void BM_CaseManagerMiddlePage(benchmark::State& state)
{
    RunPage(state, LiveCases(), 0.5, kListMarkMs);
}
void BM_CaseManagerLastPage(benchmark::State& state)
{
    RunPage(state, LiveCases(), 1.0, kListMarkMs);
}

// The radio choices: Wilson cases among the undeleted, every case newest
// first, the deleted cases.
void BM_WilsonLiveMiddlePage(benchmark::State& state)
{
    RunPage(state, BuildStyleQuery(0, 0), 0.5, kListMarkMs);
}
void BM_AllCasesDescendingMiddlePage(benchmark::State& state)
{
    CASE_QUERY_INFO condition;
    condition.Flags = CASE_QUERY_ALL_DESC;
    RunPage(state, condition, 0.5, kListMarkMs);
}
void BM_DeletedCasesLastPage(benchmark::State& state)
{
    RunPage(state, BuildStyleQuery(3, 1), 1.0, kListMarkMs);
}

// Name searches the trigram index finds: a patient's name (about 40 cases
// share it) and a family name (one case in 16).
CASE_QUERY_INFO NameSearch(const char* name)
{
    CASE_QUERY_INFO condition = LiveCases();
    condition.Flags |= CASE_QUERY_NAME;
    condition.Name = std::string(name);
    return condition;
}
void BM_PatientNameFirstPage(benchmark::State& state)
{
    RunPage(state, NameSearch("zhang xiaoming"), 0.0, kListMarkMs);
}
void BM_PatientNameLastPage(benchmark::State& state)
{
    RunPage(state, NameSearch("zhang xiaoming"), 1.0, kListMarkMs);
}
void BM_FamilyNameFirstPage(benchmark::State& state)
{
    RunPage(state, NameSearch("Zhang"), 0.0, kListMarkMs);
}
void BM_FamilyNameLastPage(benchmark::State& state)
{
    RunPage(state, NameSearch("Zhang"), 1.0, kListMarkMs);
}
// A name search just run: its rows found, counted and the last page read.
void BM_PatientNameNewSearch(benchmark::State& state)
{
    RunPage(state, NameSearch("zhang xiaoming"), 1.0, kListMarkMs, Selection::Found);
}

// Counts `condition` and reads its last page through `selection`. Result:
// false when the page cannot be read.
bool CountAndReadLastPage(GeneratedTable& table, CASE_QUERY_INFO& condition, CaseSelection& selection, int64_t& rows,
                          std::vector<CASE_INFO>& records)
{
    SYSTEMTIME now;
    GetLocalTime(now);
    const int pages = CountCasePages(table.db, condition, rows, selection);
    return ReadCasePage(table.db, condition, std::max(pages, 1), records, now, selection);
}

// New family-name searches of a list that searched before: each another
// name than the one before, counted and its last page read.
void BM_FamilyNameNewSearch(benchmark::State& state)
{
    state.counters["mark_ms"] = kListMarkMs;
    GeneratedTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    CASE_QUERY_INFO names[] = {NameSearch("Zhang"), NameSearch("Wang")};
    CaseSelection selection;
    std::vector<CASE_INFO> records;
    int64_t rows = 0;
    CountCasePages(table.db, names[1], rows, selection);
    size_t next = 0;
    for (auto _ : state) {
        if (!CountAndReadLastPage(table, names[next], selection, rows, records)) {
            state.SkipWithError("page failed");
            return;
        }
        next = 1 - next;
    }
    state.counters["total"] = static_cast<double>(rows);
    state.counters["rows"] = static_cast<double>(records.size());
}

// The search again after a case was added in the middle of the CaseIDs:
// the image reads the one logged row.
void BM_FamilyNameAfterInsert(benchmark::State& state)
{
    state.counters["mark_ms"] = kListMarkMs;
    GeneratedTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    CASE_QUERY_INFO condition = NameSearch("Zhang");
    CaseSelection selection;
    std::vector<CASE_INFO> records;
    int64_t rows = 0;
    CountCasePages(table.db, condition, rows, selection);
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool inserted =
            table.db.Execute("INSERT INTO CaseManage (CaseID, CaseName, SampleFasion) VALUES (?, ?, '10')",
                             {"0500000+" + std::to_string(added++), std::string("Zhang Added")});
        state.ResumeTiming();
        if (!inserted || !CountAndReadLastPage(table, condition, selection, rows, records)) {
            state.SkipWithError("insert or page failed");
            return;
        }
    }
    table.db.Execute("DELETE FROM CaseManage WHERE CaseID LIKE '0500000+%'");
    state.counters["total"] = static_cast<double>(rows);
}

// The first search of a list: its image is read, then searched. The
// image's size is reported in MB.
void RunFirstSearch(benchmark::State& state, CASE_QUERY_INFO condition)
{
    GeneratedTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    std::vector<CASE_INFO> records;
    int64_t rows = 0;
    for (auto _ : state) {
        CaseSelection selection;
        if (!CountAndReadLastPage(table, condition, selection, rows, records)) {
            state.SkipWithError("page failed");
            return;
        }
        state.counters["image_mb"] = static_cast<double>(selection.Image().Bytes()) / 1e6;
    }
    state.counters["total"] = static_cast<double>(rows);
}

// The image of the names.
void BM_FamilyNameFirstSearch(benchmark::State& state)
{
    RunFirstSearch(state, NameSearch("Zhang"));
}

// An image of every text column a search can ask for, read at once.
void BM_ImageOfAllTextColumns(benchmark::State& state)
{
    CASE_QUERY_INFO condition = LiveCases();
    condition.Flags |= kCaseQueryTextBits;
    RunFirstSearch(state, condition);
}

// Filters of the query fields; a name of two letters is too short for the
// index.
void BM_NameContainsFirstPage(benchmark::State& state)
{
    CASE_QUERY_INFO condition = LiveCases();
    condition.Flags |= CASE_QUERY_NAME;
    condition.Name = std::string("li");
    RunPage(state, condition, 0.0, 0);
}
void BM_NameContainsLastPage(benchmark::State& state)
{
    CASE_QUERY_INFO condition = LiveCases();
    condition.Flags |= CASE_QUERY_NAME;
    condition.Name = std::string("li");
    RunPage(state, condition, 1.0, 0);
}
void BM_CheckTimeYearAndSex(benchmark::State& state)
{
    CASE_QUERY_INFO condition = LiveCases();
    condition.Flags |= CASE_QUERY_CHECKTIME | CASE_QUERY_SEX;
    condition.CheckFrom.wYear = 2019;
    condition.CheckFrom.wMonth = 1;
    condition.CheckFrom.wDay = 1;
    condition.CheckTo.wYear = 2019;
    condition.CheckTo.wMonth = 12;
    condition.CheckTo.wDay = 31;
    condition.Sex = std::string("1");
    RunPage(state, condition, 0.1, 0);
}
void BM_AgeRangeAndOffice(benchmark::State& state)
{
    CASE_QUERY_INFO condition = LiveCases();
    condition.Flags |= CASE_QUERY_AGE | CASE_QUERY_OFFICE;
    condition.AgeMin = std::string("40");
    condition.AgeMax = std::string("60");
    condition.Office = std::string("card");
    RunPage(state, condition, 0.1, 0);
}

BENCHMARK(BM_CaseManagerFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseManagerMiddlePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseManagerLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WilsonLiveMiddlePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllCasesDescendingMiddlePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeletedCasesLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientNameFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientNameLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyNameFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyNameLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientNameNewSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyNameNewSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyNameAfterInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FamilyNameFirstSearch)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImageOfAllTextColumns)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NameContainsFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameContainsLastPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTimeYearAndSex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgeRangeAndOffice)->Unit(benchmark::kMillisecond);

} // namespace
