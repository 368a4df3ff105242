// What every start costs on a large case database: the look at the file
// before it is opened (the engine's full check of every page and every
// index both ways; beside it, each on a connection of its own, the counts
// made again from the rows per bucket, mark and lead code, the record of
// imported files against the rows, and the text index's own comparison of
// every entry with the rows), the opening and the settling (a whole
// database is not checked again; the look for case folders no row lists
// and cases without a folder), on 100,000 cases (about 60 MB), each
// imported and with its folder. Target: all together under 1 s; measured
// on 8 cores at a load of 3 to 5: 0.69 to 0.80 s (0.48 to 0.62 s for the
// look, which the text index's comparison leads, 0.15 to 0.17 s for the
// folders); at a load of 9 to 16 the look alone took 0.72 to 1.09 s and
// all together 1.03 to 1.26 s. It grows with the file, the texts and the
// folders (a million cases take about ten times as long).
//
// What every import asks before it writes (a tool's import, each pass of
// the import, a restore of a case, an export): the same look. Target: under
// 1 s; measured at a load of 3 to 5 0.50 to 0.66 s, the opening included.

#include "platform/AdoCommand.h"
#include "platform/AdoDatabase.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseDatabaseCheck.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/core/FileUtils.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

constexpr int kCases = 100000;
constexpr double kStartCheckMarkMs = 1000;
constexpr double kWritersCheckMarkMs = 1000;

// One database for the whole run, closed: each start opens it anew.
struct StartTable {
    TempFolder folder;
    std::string programDir;
    bool ok = false;

    StartTable() : programDir(folder.Path() + "/")
    {
        CADODatabase db;
        if (!OpenCaseDatabase(db, programDir))
            return;
        static const char* const names[] = {"Li Ming", "Wang Fang", "Zhang Wei", "Liu Yang", "Chen Jing"};
        static const char* const leads[] = {"10", "20", "30", "01", "11"};
        std::mt19937 random(20240305);
        db.Execute("PRAGMA cache_size = -262144");
        CADOTransaction tx(db);
        CADOCommand insert(db, "INSERT INTO CaseManage (CaseID, CaseName, CaseSex, CaseBirthday, CaseAge, Office, "
                               "CaseHistoryID, HospitalName, PhysicianName, CheckTime, CaseBeDelete, SampleFasion, "
                               "CaseRemark) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 1; i <= kCases; ++i) {
            char id[16], history[16], check[32];
            std::snprintf(id, sizeof id, "%07d", i);
            std::snprintf(history, sizeof history, "H%08d", i);
            std::snprintf(check, sizeof check, "2024-%02d-%02d 10:20:00", i % 12 + 1, i % 28 + 1);
            insert.SetParameters({id, std::string(names[random() % 5]) + " " + std::to_string(i),
                                  std::to_string(random() % 3), "1970-06-15 00:00:00", "54", "Cardiology", history,
                                  "General Hospital", "Dr Wang", check, static_cast<int>(random() % 20 == 0),
                                  leads[random() % 5], "Sinus rhythm;\r\nNormal QRS axis;\r\n"});
            if (!insert.Execute())
                return;
            char digest[72];
            std::snprintf(digest, sizeof digest, "%064x", i);
            if (!RememberImportedCase(db, digest, id) || !MakeDirectoryPath(programDir + kArchiveFolder + "/" + id))
                return;
        }
        ok = tx.Commit();
    }
};

StartTable& Table()
{
    static StartTable table;
    return table;
}

// Answers no box: a whole database shows none.
class NoBoxes : public CStartupQuestions {
public:
    Answer Tell(const std::string&) override { return Answer::Ended; }
    Answer Ask(const std::string&) override { return Answer::Ended; }
};

// The start's look at the file, its opening and settling, as start-up runs
// them.
void BM_StartCheckOf100000Cases(benchmark::State& state)
{
    state.counters["mark_ms"] = kStartCheckMarkMs;
    StartTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(now);
    for (auto _ : state) {
        CaseDatabaseFinding finding = ExamineCaseDatabase(table.programDir, now);
        CADODatabase db;
        std::string error;
        NoBoxes user;
        if (finding.damaged || !finding.inStep || !OpenExaminedCaseDatabase(db, table.programDir, finding, error) ||
            SettleCaseDatabase(db, finding, table.programDir, "", user) != CaseDatabaseOutcome::Whole) {
            state.SkipWithError("the generated database is not whole");
            return;
        }
    }
}
BENCHMARK(BM_StartCheckOf100000Cases)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts alone.
void BM_QuickCheckOf100000Cases(benchmark::State& state)
{
    StartTable& table = Table();
    SYSTEMTIME now;
    GetLocalTime(now);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExamineCaseDatabase(table.programDir, now));
}
BENCHMARK(BM_QuickCheckOf100000Cases)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CountsInStepOf100000Cases(benchmark::State& state)
{
    StartTable& table = Table();
    CADODatabase db;
    OpenCaseDatabase(db, table.programDir);
    std::vector<std::string> remade;
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(KeepCountsInStep(db, remade, error));
}
BENCHMARK(BM_CountsInStepOf100000Cases)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportedFilesCheckOf100000Cases(benchmark::State& state)
{
    StartTable& table = Table();
    CADODatabase db;
    OpenCaseDatabase(db, table.programDir);
    ImportedFilesRepair repair;
    std::string error;
    for (auto _ : state)
        benchmark::DoNotOptimize(KeepImportedFilesWhole(db, table.programDir + kArchiveFolder, repair, error));
}
BENCHMARK(BM_ImportedFilesCheckOf100000Cases)->Unit(benchmark::kMillisecond)->Iterations(5);

// What every import asks before it writes, with the opening it needs.
void BM_WritersCheckOf100000Cases(benchmark::State& state)
{
    state.counters["mark_ms"] = kWritersCheckMarkMs;
    StartTable& table = Table();
    if (!table.ok) {
        state.SkipWithError("table not generated");
        return;
    }
    for (auto _ : state) {
        std::string why;
        if (!CheckCaseDatabaseForWriting(table.programDir, false, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    }
}
BENCHMARK(BM_WritersCheckOf100000Cases)->Unit(benchmark::kMillisecond)->Iterations(5);

// Folders no row lists and cases without a folder, asked together.
void BM_UnlistedFoldersOf100000Cases(benchmark::State& state)
{
    StartTable& table = Table();
    CADODatabase db;
    OpenCaseDatabase(db, table.programDir);
    for (auto _ : state)
        benchmark::DoNotOptimize(TakeFolderCensus(db, table.programDir + kArchiveFolder));
}
BENCHMARK(BM_UnlistedFoldersOf100000Cases)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
