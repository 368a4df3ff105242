#pragma once

// The case database as start-up finds it, and the ways back from a damaged
// or lost one.
//
// Rules:
// 1. Before anything writes to it, start-up reads every page and every
//    index of the database both ways, keys included (PRAGMA integrity_check:
//    about 0.25 s for 100,000 cases), then asks rule 12's questions. A damaged
//    file is first copied aside, as "CaseManage.db.damaged-YYYYMMDD-HHMMSS"
//    beside it (the copy an earlier start made is kept instead when it holds
//    the same bytes); without that copy nothing changes the file.
// 2. Whether the case table itself is whole is checked on a scratch copy
//    from which every other object is unlisted, so that the check reads the
//    table's own pages alone.
// 3. A database whose table is whole is rebuilt from the table's rows: they
//    go into a new file (row ids kept), where the indexes, counts, text index
//    and change log are made from them; that file is checked and only then
//    copied into the open connection (online backup), so a failure leaves
//    the database as it was.
// 4. A damaged table is never rebuilt (its rows may be short without a
//    trace): the way back is the newest database backup, restored only when
//    the user agrees; otherwise the program goes on with the damaged file,
//    having said so. A table whose pages are whole but that holds fewer rows
//    than an index lists, or than the counts, the text index or the record
//    of imported files show (each made from the rows, never the other way),
//    lost them, and one that holds a key a unique index allows once in two
//    rows cannot say which is the case: either is damaged too (rule 1 finds
//    it). Nothing is made down to a table that lost rows, nor a folder
//    listed again beside it: without the backup it stays as it is, the
//    traces of what it held with it. Beside a key held twice only the
//    indexes that lack rows are made from the rows, and no folder is listed.
// 5. A database made anew beside case folders in Archive is told, with how
//    many there are and a way back that works: the backup that holds the
//    most of their cases is offered (only one that holds some), and then
//    the folders no row lists are offered to be listed again as cases under
//    their folder's number, their patient fields empty. Folders left
//    unlisted are offered again at every start with a whole database until
//    they are listed or removed; a folder that carries another run's marker
//    is none to offer.
// 9. A file the engine cannot open as a database at all (cut short,
//    overwritten) is damage too: once its copy is kept it is set aside under
//    that copy's name (its journal beside it), a new database is made, the
//    newest backup is offered and then rule 5 applies; the program starts
//    either way.
// 10. A database the program cannot write is told at start-up, and nothing
//    else is tried on it.
// 11. The rebuild of rule 3 keeps every table the program keeps beside the
//    case table (ImportedFiles and any other that is not made from the rows),
//    with its indexes; the check of rule 2 reads those tables' pages too.
// 6. A damaged, lost or declined database is not backed up automatically at
//    that start: no backup of it replaces a same-day backup of the whole one.
// 7. What the case list counts from agrees with the table at every start:
//    each index of CaseManage holds one entry per row and CaseCounts, whose
//    own index agrees with it, as many rows per bucket of case numbers,
//    deletion mark and lead code as the table (never more in all: rule 4);
//    an index that misses rows is built again (REINDEX; one that cannot be,
//    as a unique one over rows that repeat its key, does not keep the
//    others from it), counts that disagree are made again from the rows; an
//    index that lists rows the table lacks is left to rule 4.
//    The record of imported files is checked with its index the same way
//    (ImportedFileTable.h, rule 5).
// 8. Scratch work lives in a folder "~casedb-XXXXXX" of the program folder;
//    one that a killed start left is removed at the next, as is the
//    rollback copy ("CaseManage.db.restore-XXXXXX") of a killed restore.
// 12. Damage each page read alone cannot show is asked after by every
//    program before it writes the database or reads a case from it for an
//    export, start-up too (FindHiddenDamage). The engine's full check
//    compares every index with its table's rows both ways, keys included;
//    what it finds is told in plain words: a table that lacks rows an index
//    lists (a new row would take a lost row's id, which the index still
//    lists under the lost case), an index that lacks rows its table holds
//    (a look-up through it misses them), rows an index lists under other
//    values than they hold (a number or a deletion mark changed on the
//    table's page), and a key a unique index allows once that the rows hold
//    twice. Beside it the counts are made again from the rows per bucket,
//    mark and lead code and compared, the text index reads its structure
//    and, where the file can be written, compares every entry with the rows
//    (its own check, rolled back), and the cases the counts, the text index
//    and the record of imported files show are compared with the rows the
//    case table holds. Start-up takes the way back: an index that lacks rows
//    is built again and counts made again (rule 7), anything else is damage
//    (rules 1, 3 and 4; ImportedFiles mends by its own rule); any other
//    writer, and the export of a case, refuses, naming the database and
//    each damaged table or index in plain words.
// 15. What gives a new case number, and the look for folders no row lists,
//    read the case table's own rows, never an index, so that a number the
//    table holds is never given again nor its folder offered.
// 13. A writer beside or without the workstation opens the database
//    read-write, so the journal of a write a kill cut short is rolled back
//    as at any later opening; one that cannot write the folder names the
//    interrupted write and how to finish it.
// 14. Every start tells the cases the database lists (not deleted) whose
//    folders are missing from Archive, by number, in the log and a box:
//    the case list leaves them out. A case whose folder a run beside the
//    program is replacing (a stage of its number) is not one.

#include "platform/SystemTime.h"
#include "workstation/casestore/DatabaseRestore.h"
#include "workstation/casestore/InterruptedWork.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CADODatabase;

enum class CaseDatabaseFile {
    Present,
    Missing,
    Empty,    // 0 bytes: the engine takes it for a new database
    SetAside, // the engine could not open it: rule 9
};

// What start-up found of the database file before it opened it.
struct CaseDatabaseFinding {
    CaseDatabaseFile file = CaseDatabaseFile::Present;
    bool damaged = false;
    // Rule 12 found nothing at all: every index, the counts and the record
    // of imported files agree with the rows, so rule 7 has nothing to make.
    bool inStep = false;
    std::string reason;    // what the check found; "" when sound
    std::string keptCopy;  // the copy of the damaged file; "" when none
    std::string copyError; // why there is no copy
};

// Rule 1, before the database is opened for use (`programDir` ends in
// '/'). `now` names the copy. A file the engine finds no database at all is
// damaged with the engine's words as the reason.
CaseDatabaseFinding ExamineCaseDatabase(const std::string& programDir, const SYSTEMTIME& now);

// Opens the examined database for use (OpenCaseDatabase); a damaged file
// the engine cannot open is set aside by rule 9 and a new one opened.
// Results: true when `db` is open; false with `error` (a lock, a permission,
// a full disk: nothing is then set aside).
bool OpenExaminedCaseDatabase(CADODatabase& db, const std::string& programDir, CaseDatabaseFinding& finding,
                              std::string& error);

enum class CaseDatabaseWait {
    Free,    // no other connection holds it
    Stopped, // `keepWaiting` said no
    Failed,  // not for a lock: the opening reports why
};

// Waits while another program holds the database locked, asking
// `keepWaiting` with the time waited so far at least every 250 ms; a
// missing file is free.
CaseDatabaseWait WaitForCaseDatabase(const std::string& programDir,
                                     const std::function<bool(int waited_ms)>& keepWaiting);

// Rule 10. Results: true when a change can be written (tried and rolled
// back); false with `why`.
bool CanWriteDatabase(CADODatabase& db, std::string& why);

// Rule 12: a table the program keeps that lacks rows an index lists.
struct LostRows {
    std::string table;
    std::string index; // the first index found listing them
    int64_t rows = 0;
};

// Rule 12: an index that lacks rows its table holds.
struct UnindexedRows {
    std::string table;
    std::string index;
    int64_t rows = 0;
};

// Rule 12: keys a unique index allows once that the table holds in more
// than one row each.
struct RepeatedKeys {
    std::string table;
    std::string index;
    std::string column;            // the key's column(s), joined by ", "
    std::vector<std::string> keys; // the first few, in key order
    int64_t count = 0;             // how many keys repeat
    int64_t rows = 0;              // the rows of the first key
};

// Rule 12: rows an index lists under other values than the rows hold (a
// key or a deletion mark changed on the table's page): a look-up through
// it finds the row under values it no longer has.
struct MisfiledRows {
    std::string table;
    std::string index;
    int64_t rows = 0;     // how many the engine's check names
    int64_t firstRow = 0; // the first of them, by row id
};

// Rule 12: the case table holds fewer rows than a table made from its rows
// shows: it lost them.
struct ShortCaseTable {
    std::string shownBy;              // in plain words: what shows them and how ("... counts")
    int64_t shown = 0;                // rows, or cases, the other table shows
    int64_t held = 0;                 // rows the case table holds (of those cases)
    std::vector<std::string> caseIds; // the first few cases it lacks, when known
};

// Rule 12: what the page check cannot see.
struct HiddenDamage {
    std::vector<LostRows> lost;           // one entry per table
    std::vector<UnindexedRows> unindexed; // one entry per index
    std::vector<RepeatedKeys> repeated;   // one entry per unique index
    std::vector<MisfiledRows> misfiled;   // one entry per index
    std::vector<ShortCaseTable> shortOf;  // one entry per table that shows it
    std::vector<std::string> other;       // what else the engine's full check finds, in its words
    std::string pages;                    // pages the engine cannot read; "" when it can (nothing else is asked then)
    std::string counts;                   // how the case counts disagree with the rows; "" when they agree
    std::string textIndex;                // why the text index cannot be used; "" when it can
    std::string error;                    // the question could not be asked; "" when it was
    // The case table lost rows: an index lists them, or the counts, the
    // text index or the record of imported files show more cases.
    bool CaseRowsLost() const;
    // Rows of the case table that repeat a key of a unique index.
    bool CaseRowsRepeated() const;
    bool Any() const
    {
        return !lost.empty() || !unindexed.empty() || !repeated.empty() || !misfiled.empty() || !shortOf.empty() ||
               !other.empty() || !pages.empty() || !counts.empty() || !textIndex.empty();
    }
};

// Rule 12 on an open database: the case table, every other table the
// program keeps (ImportedFiles) and the text index.
HiddenDamage FindHiddenDamage(CADODatabase& db);

// Rule 12 in plain words, each damaged table or index named: "the case
// table lacks 3 rows that its index CaseManage_CaseID lists"; "" when there
// is nothing to say.
std::string DescribeHiddenDamage(const HiddenDamage& damage);

// Rules 12 and 13, for a program about to write the case database of
// `programDir` (ending in '/'); every page is read either way (rule 12's
// full check), `readEveryPage` stays for its callers. Results: true when
// it may be written (or is missing or empty: it is made then); false with
// `why` naming the database, what is wrong and how it is mended.
bool CheckCaseDatabaseForWriting(const std::string& programDir, bool readEveryPage, std::string& why);

// The same, then opens it for use (OpenCaseDatabase). Results: true when
// `db` is open; false with `why` (nothing written).
bool OpenCaseDatabaseForWriting(CADODatabase& db, const std::string& programDir, std::string& why);

// Rule 5: the case folders of Archive that no row of the table names and
// no other run is making (no marker), in name order; none when the table
// cannot be read.
std::vector<std::string> UnlistedCaseFolders(CADODatabase& db, const std::string& archiveDir);

// Rules 5 and 14 at once, as every start asks both: one read of the case
// IDs from the table's rows (rule 15) and one walk of the case root, never
// a look into a listed case's folder.
struct FolderCensus {
    std::vector<std::string> unlisted; // as UnlistedCaseFolders
    std::vector<std::string> missing;  // as CasesWithoutFolders
};
FolderCensus TakeFolderCensus(CADODatabase& db, const std::string& archiveDir);

// Rule 14: the cases the table lists, not deleted, whose folders are
// missing from `archiveDir` (no folder of their number and no stage of a
// run that replaces it), in case-ID order; none when the table cannot be
// read.
std::vector<std::string> CasesWithoutFolders(CADODatabase& db, const std::string& archiveDir);

// Rule 5: lists each folder of `caseIds` (in `archiveDir`) as a case of
// that number with empty patient fields, the recording's time as its check
// time and the lead system its raw files tell; the document a folder says
// it was imported from is recorded as its case's (ImportedFileTable.h). A
// number the table's rows hold is not listed again (rule 15). Results: how
// many were listed.
int RelistCaseFolders(CADODatabase& db, const std::string& archiveDir, const std::vector<std::string>& caseIds);

// Rule 5. Results: true with `set` and `held` when a backup set holds rows
// of some of `caseIds`: the one holding the most, the newest of equals.
bool FindBackupHoldingCases(const std::string& backupFolder, const std::vector<std::string>& caseIds, BackupSetRow& set,
                            int& held);

// Reads every page of an open database. Results: true when sound; false
// with `findings` (the check's first lines, or the engine's error) set.
bool QuickCheckDatabase(CADODatabase& db, std::string& findings);

// Rule 2, on the database file `path`, working in `scratchFolder`.
// Results: true when the table CaseManage is whole; false with `finding`.
bool IsCaseTableWhole(const std::string& path, const std::string& scratchFolder, std::string& finding);

// Rule 3, working in `scratchFolder`. Results: true with `rows` set when the
// open database is the rebuilt one; false with `error` (the database is then
// as it was).
bool RebuildCaseDatabase(CADODatabase& db, const std::string& scratchFolder, int64_t& rows, std::string& error);

// Rule 7. Results: true when the counts agree with the table (made again
// where they did not; `remade` names what was); false with `error` when a
// check or a repair failed.
bool KeepCountsInStep(CADODatabase& db, std::vector<std::string>& remade, std::string& error);

// Results: the folders of the case root named like a case ID.
int CountCaseFolders(const std::string& archiveDir);

// Results: true with `set` when the backup folder holds a set with its copy;
// the newest by the time its copy was written.
bool FindNewestBackupSet(const std::string& backupFolder, BackupSetRow& set);

// Rule 8. Results: how many scratch folders and rollback copies were
// removed.
int RemoveDatabaseScratch(const std::string& programDir);

// The boxes the settling shows: the program shows windows, tests answer.
class CStartupQuestions {
public:
    enum class Answer { Yes, No, Ended };
    virtual ~CStartupQuestions() = default;
    // A message with OK. Results: Ended when a termination signal closed it.
    virtual Answer Tell(const std::string& text) = 0;
    // A question with Yes and No. Results: Ended as for Tell.
    virtual Answer Ask(const std::string& text) = 0;
    // A message with OK that tells only of success (a box of warning would
    // alarm for nothing). Results: as for Tell.
    virtual Answer Inform(const std::string& text) { return Tell(text); }
};

enum class CaseDatabaseOutcome {
    Whole,     // sound, repaired or restored: the automatic backup may run
    Untrusted, // lost or damaged and told: no automatic backup this start
    Ended,     // a termination signal closed a box: start-up ends
};

// After the database is open and the language loaded: tells what the
// finding means and takes the way back (rules 3 to 7). `backupFolder` is
// where the database backups are ("" when none is set).
CaseDatabaseOutcome SettleCaseDatabase(CADODatabase& db, const CaseDatabaseFinding& finding,
                                       const std::string& programDir, const std::string& backupFolder,
                                       CStartupQuestions& user);

// Tells which recordings the program died in start-up set aside, and
// where (InterruptedWork.h). Results: Yes when there were none.
CStartupQuestions::Answer TellSetAsideRecordings(const std::vector<SetAsideRecording>& recordings,
                                                 CStartupQuestions& user);
