#pragma once

#include <string>

class CADODatabase;

// The case table CaseManage in the case database CaseManage.db.
//
// Rules of the case database:
// 1. The file lies in the program folder beside Archive and is created with
//    mode 0600 (the Access database password has no SQLite counterpart).
// 2. The table has 36 columns; a table of the older 31-column layout gets
//    Custom5 to Custom9, one ALTER TABLE per column inside one transaction.
// 3. CaseID is unique (an index enforces it); indexes on CheckTime and on
//    (CaseBeDelete, CaseID) keep the case list and its pages fast.
// 4. Dates are stored as "YYYY-MM-DD HH:MM:SS" text, CaseBeDelete as 0/1,
//    an empty text as NULL.
// 5. The table CaseCounts holds how many rows share a bucket of case IDs, a
//    deletion mark and a lead code; triggers keep it with every insert,
//    delete and change of those columns, whoever writes. The case list
//    counts its rows and finds any of its pages from it instead of walking
//    the table (CasePaging). A database without it, or with triggers other
//    than ours, has it rebuilt from the rows when opened.
// 6. The FTS5 table CaseText indexes the text columns a case query searches
//    by trigrams; triggers keep it with every write of those columns, and a
//    database without it (or with another form of it) has it built from the
//    rows when opened, in one transaction. Texts of three or more
//    characters are looked up in it instead of walking the table
//    (CaseQuery).
// 7. The table CaseChanges logs the row id of every row inserted, deleted
//    or changed, by triggers as above, each entry with a random stamp; it
//    keeps the newest kCaseChangesKept entries. A case list's image of the
//    table (CaseSearchImage) reads the rows logged after the entry it last
//    saw instead of the whole table; the stamp tells that entry from one of
//    another database (a restore).

// Name of the case database file in the program folder.
inline constexpr const char* kCaseDatabaseFile = "CaseManage.db";
// Name of the case root folder in the program folder.
inline constexpr const char* kArchiveFolder = "Archive";

// The 36 columns of CaseManage in table order.
inline constexpr int kCaseColumnCount = 36;
// The column count of the layout before Custom5 .. Custom9.
inline constexpr int kOldCaseColumnCount = 31;
extern const char* const kCaseColumns[kCaseColumnCount];
// The text columns a case query finds contained texts in (rule 6).
inline constexpr int kCaseTextColumnCount = 9;
extern const char* const kCaseTextColumns[kCaseTextColumnCount];
// The indexes of CaseManage (rule 3).
inline constexpr int kCaseIndexCount = 3;
extern const char* const kCaseIndexes[kCaseIndexCount];
// Entries CaseChanges keeps (rule 7).
inline constexpr int kCaseChangesKept = 10000;

// Opens (creating when missing) the case database of a program folder and
// brings its table up to date (rules 1 to 3). `programDir` ends in '/'.
// Result: true when the database is open and its table has all 36 columns;
// false with the database's error text set otherwise (the connection is
// then closed).
bool OpenCaseDatabase(CADODatabase& db, const std::string& programDir);
// The same for a database file of another name (a rebuild's new file).
bool OpenCaseDatabaseFile(CADODatabase& db, const std::string& path);

// Creates CaseManage with its 36 columns when the database has none.
// Result: true when the table exists.
bool CreateCaseTable(CADODatabase& db);

// Adds whichever of Custom5 .. Custom9 the table lacks (rule 2). Result:
// true when the table then has them all; false (table unchanged) otherwise.
bool AddCustomColumns(CADODatabase& db);

// Number of columns of CaseManage, -1 when the table cannot be read.
int CountCaseColumns(CADODatabase& db);

// Brings CaseCounts and its triggers in line with rule 5, rebuilding the
// counts from the rows when anything of it is missing or differs, in one
// transaction. Result: true when the database then has them; false (and
// nothing changed) otherwise: the case list then counts by walking.
bool KeepCaseCounts(CADODatabase& db);
// Makes CaseCounts again from the rows whatever it holds (counts that
// disagree with the rows). Result as KeepCaseCounts.
bool RebuildCaseCounts(CADODatabase& db);

// Result: true when the database has CaseCounts with all its triggers.
bool HasCaseCounts(CADODatabase& db);

// The SQL expression of the bucket of the case ID `caseId` (a column or
// an expression) under which CaseCounts counts it (rule 5).
std::string CaseBucketSql(const std::string& caseId);

// Brings CaseText and its triggers in line with rule 6, as KeepCaseCounts
// does for the counts. Result: true when the database then has them; false
// (and nothing changed) otherwise: text queries then walk the table.
bool KeepCaseText(CADODatabase& db);

// Result: true when the database has CaseText with all its triggers.
bool HasCaseText(CADODatabase& db);

// Brings CaseChanges and its triggers in line with rule 7, as
// KeepCaseCounts does for the counts (a new log holds one entry, for no
// row). Result: true when the database then has them.
bool KeepCaseChanges(CADODatabase& db);

// Result: true when the database has CaseChanges with all its triggers.
bool HasCaseChanges(CADODatabase& db);
