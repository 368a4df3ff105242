#include "workstation/casestore/CaseDatabaseCheck.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/ScratchFolder.h"
#include "platform/SystemTime.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace {

constexpr const char* kDamagedCopyInfix = ".damaged-";
constexpr const char* kScratchPrefix = kCaseDatabaseScratchPrefix;
constexpr const char* kRollbackCopyInfix = ".restore-"; // DatabaseRestore's, made with mkstemp
// Lines of the check kept for the log; the box shows the first few.
constexpr int kFindingsLogged = 20;
constexpr int kFindingsShown = 2;

// A restore's rollback copy of the live database and its journal: the
// restore itself is one transaction of the live file, so after a kill the
// copy is never the only one of anything.
bool IsRollbackCopyName(const std::string& name, const std::string& head)
{
    if (name.compare(0, head.size(), head) != 0)
        return false;
    std::string_view rest(name);
    rest.remove_prefix(head.size());
    if (rest.size() > 6 && rest.substr(6) == "-journal")
        rest = rest.substr(0, 6);
    return rest.size() == 6 &&
           rest.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
               std::string_view::npos;
}

std::string WithoutTrailingSlash(const std::string& folder)
{
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

// Results: true when both files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    const int fa = OpenRegularFileForReading(a);
    const int fb = OpenRegularFileForReading(b);
    bool same = fa >= 0 && fb >= 0;
    std::vector<char> bufferA(1 << 16), bufferB(1 << 16);
    while (same) {
        const ssize_t na = ::read(fa, bufferA.data(), bufferA.size());
        if (na <= 0) {
            same = na == 0 && ::read(fb, bufferB.data(), 1) == 0;
            break;
        }
        size_t got = 0;
        while (got < static_cast<size_t>(na)) {
            const ssize_t nb = ::read(fb, bufferB.data() + got, static_cast<size_t>(na) - got);
            if (nb <= 0)
                break;
            got += static_cast<size_t>(nb);
        }
        same = got == static_cast<size_t>(na) && std::memcmp(bufferA.data(), bufferB.data(), got) == 0;
    }
    if (fa >= 0)
        ::close(fa);
    if (fb >= 0)
        ::close(fb);
    return same;
}

// Rule 1: the newest earlier copy when it holds the same bytes, else a new
// one. Results: its path, "" with `error` when none could be made.
std::string KeepDamagedCopy(const std::string& path, const SYSTEMTIME& now, std::string& error)
{
    const std::filesystem::path file(path);
    const std::string folder = file.parent_path().string();
    const std::string head = file.filename().string() + kDamagedCopyInfix;
    std::vector<std::string> copies;
    for (const std::string& name : FolderEntryNames(folder))
        if (name.compare(0, head.size(), head) == 0)
            copies.push_back(name);
    if (!copies.empty()) {
        // The time in the name sorts as text.
        const std::string newest = folder + "/" + *std::max_element(copies.begin(), copies.end());
        if (SameBytes(path, newest))
            return newest;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::string copy = path + kDamagedCopyInfix + stamp;
    for (int n = 1; PathExists(copy) && n < 100; ++n)
        copy = path + kDamagedCopyInfix + stamp + "-" + std::to_string(n);
    if (!CopyFileAtomically(path, copy, true, &error))
        return {};
    ::chmod(copy.c_str(), 0600);
    return copy;
}

// The key of a text about `count` folders: its "_ONE" form for one, where
// the language table words that apart ("1 case folder", not "folders").
std::string CountedKey(const char* key, size_t count)
{
    const std::string one = std::string(key) + "_ONE";
    return count == 1 && !g_language.GetString(one).empty() ? one : std::string(key);
}

std::string Paragraphs(std::initializer_list<std::string> parts)
{
    std::string text;
    for (const std::string& part : parts)
        if (!part.empty())
            text += (text.empty() ? "" : "\n\n") + part;
    return text;
}

// The first findings of a check, for a box.
std::string ShownReason(const std::string& findings)
{
    size_t at = 0;
    for (int n = 0; n < kFindingsShown; ++n) {
        at = findings.find("; ", n == 0 ? 0 : at + 2);
        if (at == std::string::npos)
            return findings;
    }
    return findings.substr(0, at) + "; ...";
}

int64_t CountRows(CADODatabase& db)
{
    CADOParameter rows;
    return db.ExecuteScalar("SELECT COUNT(*) FROM CaseManage NOT INDEXED", {}, rows) ? rows.AsInteger() : -1;
}

std::string Quoted(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Rows an index of `table` lists that the table itself lacks. An index is
// made from the rows, never the other way, so such entries are rows the
// table lost. Results: the count; -1 when it cannot be read (a damaged
// index, which the rebuild mends).
int64_t RowsOnlyIndexed(CADODatabase& db, const std::string& table, const std::string& index)
{
    CADOParameter count;
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM (SELECT rowid FROM " + Quoted(table) + " INDEXED BY " + Quoted(index) +
                              " EXCEPT SELECT rowid FROM " + Quoted(table) + " NOT INDEXED)",
                          {}, count))
        return -1;
    return count.AsInteger();
}

// The row ids read from `source` ("T NOT INDEXED", "T INDEXED BY I") told
// by their count and sum: a walk of the pages, no sort. Results: "" when
// they cannot be read (a sum past 64 bits too).
std::string RowIdPrint(CADODatabase& db, const std::string& source)
{
    CADOParameter print;
    return db.ExecuteScalar("SELECT COUNT(*) || ':' || COALESCE(SUM(rowid), 0) FROM " + source, {}, print)
               ? print.AsText()
               : std::string();
}

// An index of a table and whether it allows a key once.
struct TableIndex {
    std::string name;
    bool unique = false;
};

// The indexes of `table` that list every row (partial ones aside).
std::vector<TableIndex> WholeIndexes(CADODatabase& db, const std::string& table)
{
    std::vector<TableIndex> indexes;
    CADORecordset rs(db);
    if (!rs.Open("SELECT name, \"unique\" AS once FROM pragma_index_list(?) WHERE partial = 0 ORDER BY name", {table}))
        return indexes;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        TableIndex index;
        int once = 0;
        rs.GetFieldValue("name", index.name);
        rs.GetFieldValue("once", once);
        index.unique = once != 0;
        indexes.push_back(std::move(index));
    }
    return indexes;
}

// Rows `table` holds that its index `index` lacks: a look-up through the
// index misses them. Results: the count; -1 when it cannot be read.
int64_t RowsNotIndexed(CADODatabase& db, const std::string& table, const std::string& index)
{
    CADOParameter count;
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM (SELECT rowid FROM " + Quoted(table) + " NOT INDEXED EXCEPT SELECT " +
                              "rowid FROM " + Quoted(table) + " INDEXED BY " + Quoted(index) + ")",
                          {}, count))
        return -1;
    return count.AsInteger();
}

// Keys named in a description of keys that repeat; the count is told beside.
constexpr size_t kRepeatedKeysNamed = 5;

// Keys of the unique index `index` that `table` holds in more than one row
// each, read from the table's rows (a key with a NULL is never one: a
// unique index allows those again). Results: true with `repeated` when
// there are some.
bool FindRepeatedKeys(CADODatabase& db, const std::string& table, const std::string& index, RepeatedKeys& repeated)
{
    std::vector<std::string> columns;
    {
        CADORecordset rs(db);
        if (!rs.Open("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {index}))
            return false;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CADOParameter name;
            rs.GetFieldValue("name", name);
            if (name.IsNull())
                return false; // an expression or the row id: no column to group by
            columns.push_back(name.AsText());
        }
    }
    if (columns.empty())
        return false;
    std::string key, group, present, named;
    for (const std::string& column : columns) {
        key += (key.empty() ? "" : " || ', ' || ") + Quoted(column);
        group += (group.empty() ? "" : ", ") + Quoted(column);
        present += (present.empty() ? "" : " AND ") + Quoted(column) + " IS NOT NULL";
        named += (named.empty() ? "" : ", ") + column;
    }
    CADORecordset rs(db);
    if (!rs.Open("SELECT " + key + " AS RepeatedKey, COUNT(*) AS Rows FROM " + Quoted(table) + " NOT INDEXED WHERE " +
                 present + " GROUP BY " + group + " HAVING COUNT(*) > 1 ORDER BY " + group))
        return false;
    RepeatedKeys found {table, index, named, {}, 0, 0};
    for (; !rs.IsEOF(); rs.MoveNext()) {
        if (found.count++ == 0) {
            int rows = 0;
            rs.GetFieldValue("Rows", rows);
            found.rows = rows;
        }
        if (found.keys.size() < kRepeatedKeysNamed) {
            std::string text;
            rs.GetFieldValue("RepeatedKey", text);
            found.keys.push_back(std::move(text));
        }
    }
    if (found.count == 0 || !rs.GetLastError().empty())
        return false;
    repeated = std::move(found);
    return true;
}

// One index against its table's rows.
struct IndexComparison {
    TableIndex index;
    bool agrees = true;      // the prints agree: nothing more is asked
    int64_t onlyIndexed = 0; // rows the index lists that the table lacks; -1 unreadable
    int64_t notIndexed = 0;  // rows the table holds that the index lacks; -1 unreadable
};

// Rule 12 for one table: each of its indexes against its rows, both ways.
// An index whose print agrees is taken as whole; one whose print differs is
// looked at row by row.
std::vector<IndexComparison> CompareIndexes(CADODatabase& db, const std::string& table)
{
    std::vector<IndexComparison> compared;
    const std::vector<TableIndex> indexes = WholeIndexes(db, table);
    if (indexes.empty())
        return compared;
    const std::string rows = RowIdPrint(db, Quoted(table) + " NOT INDEXED");
    for (const TableIndex& index : indexes) {
        IndexComparison comparison {index};
        comparison.agrees =
            !rows.empty() && RowIdPrint(db, Quoted(table) + " INDEXED BY " + Quoted(index.name)) == rows;
        if (!comparison.agrees) {
            comparison.onlyIndexed = RowsOnlyIndexed(db, table, index.name);
            comparison.notIndexed = RowsNotIndexed(db, table, index.name);
        }
        compared.push_back(std::move(comparison));
    }
    return compared;
}

// Rule 12 for one table into `damage`. An index that cannot be read tells
// nothing here (the page check finds it).
void CompareIndexesWithTable(CADODatabase& db, const std::string& table, HiddenDamage& damage)
{
    bool lost = false;
    for (const IndexComparison& compared : CompareIndexes(db, table)) {
        // The table's loss is told once, by the first index that shows it.
        if (compared.onlyIndexed > 0 && !lost) {
            damage.lost.push_back({table, compared.index.name, compared.onlyIndexed});
            lost = true;
        }
        if (compared.notIndexed > 0) {
            damage.unindexed.push_back({table, compared.index.name, compared.notIndexed});
            RepeatedKeys repeated;
            if (compared.index.unique && FindRepeatedKeys(db, table, compared.index.name, repeated))
                damage.repeated.push_back(std::move(repeated));
        }
    }
}

// A table in plain words.
std::string TableWords(const std::string& table)
{
    if (table == "CaseManage")
        return "the case table";
    if (table == "ImportedFiles")
        return "the table of the imported files (ImportedFiles)";
    if (table == "CaseCounts")
        return "the table of the case counts (CaseCounts)";
    if (table == "CaseChanges")
        return "the change log of the case table (CaseChanges)";
    return "the table " + table;
}

std::string Rows(int64_t rows)
{
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

std::string DescribeLostRows(const LostRows& lost)
{
    return TableWords(lost.table) + " lacks " + Rows(lost.rows) + " that its index " + lost.index + " lists";
}

std::string DescribeUnindexedRows(const UnindexedRows& unindexed)
{
    return "the index " + unindexed.index + " lacks " + Rows(unindexed.rows) + " of " + TableWords(unindexed.table);
}

std::string DescribeRepeatedKeys(const RepeatedKeys& repeated)
{
    // A case number is told as the case it names.
    const bool cases = repeated.table == "CaseManage" && repeated.column == "CaseID";
    std::string keys;
    for (const std::string& key : repeated.keys)
        keys += (keys.empty() ? "" : ", ") + key;
    if (repeated.count > static_cast<int64_t>(repeated.keys.size()))
        keys += ", …";
    const std::string what = repeated.count == 1
                                 ? Rows(repeated.rows) + " of " + (cases ? "case " : repeated.column + " ") + keys
                                 : "more than one row of each of " + std::to_string(repeated.count) +
                                       (cases ? " cases (" : " values of " + repeated.column + " (") + keys + ")";
    return TableWords(repeated.table) + " holds " + what + ", where its index " + repeated.index + " allows one";
}

// The engine's full check (PRAGMA integrity_check), line by line: what it
// says of an index's entries by index, the rest in its own words. It reads
// every table and index both ways, keys and values included.
struct IntegrityFindings {
    std::string error;                                       // it could not be run
    std::map<std::string, std::vector<int64_t>> rowsMissing; // "row N missing from index I"
    std::set<std::string> wrongCount;                        // "wrong # of entries in index I"
    std::set<std::string> nonUnique;                         // "non-unique entry in index I"
    std::vector<std::string> rowLines;                       // other findings of a row's values
    std::vector<std::string> pages;                          // pages the engine cannot read as they are
    bool Ok() const
    {
        return error.empty() && rowsMissing.empty() && wrongCount.empty() && nonUnique.empty() && rowLines.empty() &&
               pages.empty();
    }
};

// Lines of the full check read: enough to name every index of a table of
// lost rows, few enough to stay small.
constexpr int kIntegrityLines = 2000;

// Results: true with `rest` set when `line` starts with `head`.
bool After(const std::string& line, std::string_view head, std::string& rest)
{
    if (line.compare(0, head.size(), head) != 0)
        return false;
    rest = line.substr(head.size());
    return true;
}

void SortIntegrityLine(const std::string& line, IntegrityFindings& found)
{
    std::string rest;
    if (After(line, "row ", rest)) {
        const size_t at = rest.find(" missing from index ");
        if (at != std::string::npos && at > 0 && rest.find_first_not_of("0123456789") == at) {
            found.rowsMissing[rest.substr(at + 20)].push_back(std::stoll(rest.substr(0, at)));
            return;
        }
    }
    if (After(line, "wrong # of entries in index ", rest))
        found.wrongCount.insert(rest);
    else if (After(line, "non-unique entry in index ", rest))
        found.nonUnique.insert(rest);
    else if (line.rfind("NULL value in ", 0) == 0 || line.rfind("CHECK constraint failed in ", 0) == 0 ||
             line.find(" value in ") != std::string::npos)
        found.rowLines.push_back(line);
    else
        found.pages.push_back(line);
}

// A check that stops on an error: a lock is the caller's to report, any
// other stop is damage of the file, as the page check took it.
void CheckStopped(CADODatabase& db, const std::string& error, IntegrityFindings& found)
{
    int code = SQLITE_OK;
    {
        std::lock_guard lock(db.GetMutex());
        code = db.GetHandle() != nullptr ? sqlite3_errcode(db.GetHandle()) & 0xff : SQLITE_OK;
    }
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        found.error = error;
    else
        found.pages.push_back(error);
}

IntegrityFindings ReadIntegrity(CADODatabase& db)
{
    IntegrityFindings found;
    CADORecordset rs(db);
    if (!rs.Open("PRAGMA integrity_check(" + std::to_string(kIntegrityLines) + ")")) {
        CheckStopped(db, rs.GetLastError(), found);
        return found;
    }
    const std::string column = rs.GetFieldName(0);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string text;
        rs.GetFieldValue(column, text);
        if (text == "ok")
            continue;
        // One row may carry several lines, headed by the schema's name.
        for (size_t from = 0; from <= text.size();) {
            const size_t end = std::min(text.find('\n', from), text.size());
            const std::string line = text.substr(from, end - from);
            if (!line.empty() && line.rfind("***", 0) != 0)
                SortIntegrityLine(line, found);
            from = end + 1;
        }
    }
    if (!rs.GetLastError().empty())
        CheckStopped(db, rs.GetLastError(), found);
    return found;
}

// The table each index belongs to.
std::map<std::string, std::string> IndexTables(CADODatabase& db)
{
    std::map<std::string, std::string> tables;
    CADORecordset rs(db);
    if (!rs.Open("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'"))
        return tables;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string name, table;
        rs.GetFieldValue("name", name);
        rs.GetFieldValue("tbl_name", table);
        tables[name] = table;
    }
    return tables;
}

// The case table's rows, and what the case counts hold, per bucket of case
// numbers, deletion mark and lead code (the key of CaseCounts), read from
// the tables' own rows in one statement, so one state of both. A NULL is
// kept apart from every text.
using CountKey = std::tuple<std::string, std::string, std::string>;
using RowsPerKey = std::map<CountKey, int64_t>;

std::string KeyPart(const CADOParameter& value)
{
    return value.IsNull() ? std::string("\x01") : "=" + value.AsText();
}

bool ReadRowsPerKey(CADODatabase& db, RowsPerKey& table, RowsPerKey& counted)
{
    table.clear();
    counted.clear();
    CADORecordset rs(db);
    if (!rs.Open("SELECT 1 AS Side, " + CaseBucketSql("CaseID") +
                 " AS Bucket, CaseBeDelete AS Mark, SampleFasion AS Lead, COUNT(*) AS Rows FROM CaseManage NOT "
                 "INDEXED GROUP BY 2, 3, 4 UNION ALL SELECT 2, Bucket, CaseBeDelete, SampleFasion, SUM(Rows) FROM "
                 "CaseCounts NOT INDEXED GROUP BY 2, 3, 4 HAVING SUM(Rows) <> 0"))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        int side = 0;
        CADOParameter bucket, mark, lead, count;
        rs.GetFieldValue("Side", side);
        rs.GetFieldValue("Bucket", bucket);
        rs.GetFieldValue("Mark", mark);
        rs.GetFieldValue("Lead", lead);
        rs.GetFieldValue("Rows", count);
        (side == 2 ? counted : table)[{KeyPart(bucket), KeyPart(mark), KeyPart(lead)}] += count.AsInteger();
    }
    return rs.GetLastError().empty();
}

// All rows, or the deleted ones alone (a mark other than 0).
int64_t RowsOf(const RowsPerKey& rows, bool deletedOnly)
{
    int64_t sum = 0;
    for (const auto& [key, count] : rows)
        sum += !deletedOnly || std::get<1>(key) != "=0" ? count : 0;
    return sum;
}

// Rule 7's question of the counts, per bucket, mark and lead code. Results:
// true when it could be asked, with `fault` "" when the counts agree with
// the rows, else how they differ; `counted` and `held` the counts' total
// and the table's rows.
bool CountsFault(CADODatabase& db, std::string& fault, int64_t* counted = nullptr, int64_t* held = nullptr)
{
    fault.clear();
    RowsPerKey table, counts;
    if (!ReadRowsPerKey(db, table, counts))
        return false;
    const int64_t all = RowsOf(table, false), deleted = RowsOf(table, true);
    const int64_t countedAll = RowsOf(counts, false), countedDeleted = RowsOf(counts, true);
    if (counted != nullptr)
        *counted = countedAll;
    if (held != nullptr)
        *held = all;
    if (table == counts)
        return true;
    const auto cases = [](int64_t n, const char* kind) {
        return std::to_string(n) + " " + kind + (n == 1 ? "case" : "cases");
    };
    const std::string by = "the case counts (CaseCounts) count ";
    if (all != countedAll) {
        fault = by + cases(countedAll, "") + " where the case table holds " + std::to_string(all);
        return true;
    }
    if (deleted != countedDeleted) {
        fault = by + cases(countedDeleted, "deleted ") + " where the case table holds " + std::to_string(deleted);
        return true;
    }
    const auto perMark = [](const RowsPerKey& rows) {
        std::map<std::string, int64_t> marks;
        for (const auto& [key, count] : rows)
            marks[std::get<1>(key)] += count;
        return marks;
    };
    if (perMark(table) != perMark(counts)) {
        fault = by + "the cases under other deletion marks than the case table";
        return true;
    }
    size_t differ = 0;
    for (const auto& [key, count] : table)
        differ += counts.count(key) == 0 || counts.at(key) != count ? 1 : 0;
    for (const auto& [key, count] : counts)
        differ += table.count(key) == 0 ? 1 : 0;
    fault = by + "the cases under other case numbers or lead codes than the case table (" + std::to_string(differ) +
            (differ == 1 ? " group differs)" : " groups differ)");
    return true;
}

// Keys named of the cases a table lacks; the count is told beside.
constexpr size_t kCasesNamed = 5;

// Rule 12: cases the record of imported files names that the case table's
// rows lack, read from the rows themselves or, `throughIndex`, from the
// unique index of the numbers (a tenth of the work; only where the
// engine's full check compares that index with the rows too). Results:
// true when some are (`shortOf` then says which).
bool ImportedFilesShowMore(CADODatabase& db, ShortCaseTable& shortOf, bool throughIndex)
{
    CADOParameter present;
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'ImportedFiles'", {},
                          present) ||
        present.AsInteger() == 0)
        return false;
    CADORecordset rs(db);
    if (!rs.Open(std::string("SELECT DISTINCT CaseID FROM ImportedFiles NOT INDEXED WHERE CaseID NOT IN (SELECT "
                             "CaseID FROM CaseManage ") +
                 (throughIndex ? "INDEXED BY CaseManage_CaseID" : "NOT INDEXED") +
                 " WHERE CaseID IS NOT NULL) ORDER BY CaseID"))
        return false;
    ShortCaseTable found {"the table of the imported files (ImportedFiles)", 0, 0, {}};
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++found.shown;
        if (found.caseIds.size() < kCasesNamed) {
            std::string id;
            rs.GetFieldValue("CaseID", id);
            found.caseIds.push_back(std::move(id));
        }
    }
    if (found.shown == 0 || !rs.GetLastError().empty())
        return false;
    shortOf = std::move(found);
    return true;
}

// The first varint of a record of the text index (given in hex): SQLite's
// big-endian form, seven bits a byte, the ninth byte whole; a new index
// keeps an empty record for none. Results: -1 when it is cut short.
int64_t FirstVarint(const std::string& hex)
{
    if (hex.empty())
        return 0;
    uint64_t value = 0;
    for (size_t n = 0; n < 9 && 2 * n + 1 < hex.size(); ++n) {
        const unsigned byte = static_cast<unsigned>(std::stoul(hex.substr(2 * n, 2), nullptr, 16));
        if (n == 8)
            return static_cast<int64_t>((value << 8) | byte);
        value = (value << 7) | (byte & 0x7f);
        if ((byte & 0x80) == 0)
            return static_cast<int64_t>(value);
    }
    return -1;
}

// Results: true when `db` may write its main database.
bool Writable(CADODatabase& db)
{
    std::lock_guard lock(db.GetMutex());
    return db.GetHandle() != nullptr && sqlite3_db_readonly(db.GetHandle(), "main") == 0;
}

// The text index's own full check, which compares every entry with the
// rows. It writes nothing but needs the writer's lock, so it runs on a
// connection of its own (`probe`, see TakeTextIndexProbe), rolled back.
// Results: true when it finds that the index disagrees with the rows.
bool TextIndexDisagrees(CADODatabase& probe)
{
    bool damage = false;
    if (!probe.Execute("INSERT INTO CaseText (CaseText, rank) VALUES ('integrity-check', 1)")) {
        std::lock_guard lock(probe.GetMutex());
        damage = (sqlite3_errcode(probe.GetHandle()) & 0xff) == SQLITE_CORRUPT;
    }
    probe.Execute("ROLLBACK");
    return damage;
}

// Opens `probe` on the file of `db` with the writer's lock for
// TextIndexDisagrees, only where that lock is free at once (no reader waits
// behind a writer for it) and `db` may write the file. While `db` reads in a
// transaction no writer can commit, so both see one state. Results: true
// when `probe` holds the lock.
bool TakeTextIndexProbe(CADODatabase& db, CADODatabase& probe)
{
    return Writable(db) && !db.GetPath().empty() && probe.Open(db.GetPath(), CADODatabase::OpenMode::ReadWrite, 0) &&
           probe.Execute("BEGIN IMMEDIATE");
}

// Rule 12 for the text index's structure: it must open, read its structure
// and count as many rows as the case table (its record of averages keeps
// that count first). Results: "" when it can be used, else why not;
// `indexed` the rows it counts (-1 unknown).
std::string TextIndexFault(CADODatabase& db, int64_t& indexed)
{
    indexed = -1;
    CADOParameter present;
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'CaseText'", {}, present) ||
        present.AsInteger() == 0)
        return {};
    CADOParameter found;
    // A term of three characters reads the index's structure and one list.
    if (!db.ExecuteScalar("SELECT COUNT(*) FROM (SELECT rowid FROM CaseText WHERE CaseText MATCH ? LIMIT 1)",
                          {std::string("\"q~z\"")}, found))
        return "the text index CaseText of the case table cannot be read";
    CADOParameter averages;
    const int64_t rows = CountRows(db);
    if (!db.ExecuteScalar("SELECT hex(substr(block, 1, 9)) FROM CaseText_data WHERE id = 1", {}, averages))
        return "the text index CaseText of the case table has lost its count of rows";
    indexed = FirstVarint(averages.AsText());
    if (rows >= 0 && indexed != rows)
        return "the text index CaseText of the case table counts " + std::to_string(indexed) + " cases of " +
               std::to_string(rows);
    return {};
}

// Rule 12 for the counts, per bucket, mark and lead code, and the record of
// imported files (`throughIndex` as ImportedFilesShowMore), into `damage`.
// More cases counted or named there than the table holds are rows the
// table lost.
void AskCountsAndImported(CADODatabase& db, HiddenDamage& damage, bool throughIndex)
{
    if (HasCaseCounts(db)) {
        std::string fault;
        int64_t counted = 0, held = 0;
        if (CountsFault(db, fault, &counted, &held) && !fault.empty()) {
            if (counted > held)
                damage.shortOf.push_back({"the case counts (CaseCounts) count", counted, held, {}});
            else
                damage.counts = fault;
        }
    }
    ShortCaseTable imported;
    if (ImportedFilesShowMore(db, imported, throughIndex))
        damage.shortOf.push_back(std::move(imported));
}

// Rule 12 for the text index into `damage`: its structure, then what its
// own comparison with the rows found (`disagrees`).
void AddTextIndex(CADODatabase& db, bool disagrees, HiddenDamage& damage)
{
    int64_t indexed = -1;
    const std::string fault = TextIndexFault(db, indexed);
    const int64_t rows = CountRows(db);
    if (rows >= 0 && indexed > rows)
        damage.shortOf.push_back({"the text index CaseText counts", indexed, rows, {}});
    else if (!fault.empty())
        damage.textIndex = fault;
    else if (disagrees)
        damage.textIndex = "the text index CaseText does not agree with the rows of the case table";
}

// Rule 12 for what is made from the case table's rows: the counts, the
// record of imported files and the text index (compared entry by entry
// with `compareText`), into `damage`, one after the other, every question
// of the rows themselves (no full check beside it).
void AskBesideTheRows(CADODatabase& db, bool compareText, HiddenDamage& damage)
{
    AskCountsAndImported(db, damage, false);
    CADODatabase probe;
    AddTextIndex(db, compareText && TakeTextIndexProbe(db, probe) && TextIndexDisagrees(probe), damage);
}

// Whether the case table lost rows (an index still lists them, or the
// counts, the text index or the record of imported files show more cases
// than it holds) or holds rows that repeat a key a unique index of it
// allows once (read from its rows, whatever the index holds). What cannot
// be read tells nothing here. Results: true with `finding` saying which,
// and `repeatedOnly` set when no row was lost but a key repeats.
bool CaseTableLostOrRepeatedRows(CADODatabase& db, std::string& finding, bool* repeatedOnly = nullptr)
{
    HiddenDamage damage;
    CompareIndexesWithTable(db, "CaseManage", damage);
    for (const TableIndex& index : WholeIndexes(db, "CaseManage")) {
        RepeatedKeys repeated;
        const bool told = std::any_of(damage.repeated.begin(), damage.repeated.end(),
                                      [&](const RepeatedKeys& keys) { return keys.index == index.name; });
        if (index.unique && !told && FindRepeatedKeys(db, "CaseManage", index.name, repeated))
            damage.repeated.push_back(std::move(repeated));
    }
    AskBesideTheRows(db, false, damage);
    const bool lost = damage.CaseRowsLost();
    if (repeatedOnly != nullptr)
        *repeatedOnly = !lost && !damage.repeated.empty();
    if (!lost && damage.repeated.empty())
        return false;
    HiddenDamage told;
    told.lost = damage.lost;
    told.shortOf = damage.shortOf;
    told.repeated = damage.repeated;
    finding = DescribeHiddenDamage(told);
    return true;
}

std::string ColumnList()
{
    std::string list;
    for (const char* column : kCaseColumns)
        list += (list.empty() ? "" : ", ") + std::string(column);
    return list;
}

void LogCountsRepair(CADODatabase& db, const std::string& archiveDir)
{
    std::vector<std::string> remade;
    std::string error;
    if (!KeepCountsInStep(db, remade, error))
        WriteLog("Case database: the indexes and counts beside the case table could not all be kept in step: " + error);
    for (const std::string& what : remade)
        WriteLog("Case database: " + what + " disagreed with the case table and was made again from its rows");
    ImportedFilesRepair repair;
    if (!KeepImportedFilesWhole(db, archiveDir, repair, error))
        WriteLog("Case database: the record of imported files could not be made whole: " + error);
    else if (repair.lostRows > 0)
        WriteLog("Case database: the table of the imported files lost " + std::to_string(repair.lostRows) +
                 " rows that its index listed; its index was built again and " +
                 std::to_string(repair.takenFromFolders) + " documents were recorded again from the case folders");
    else if (repair.remade)
        WriteLog("Case database: the index of the imported files missed rows of its table and was built again");
}

// How long one look at a locked database waits.
constexpr int kLockPoll_ms = 250;

// Tables the rebuild makes from the case table's rows, and the engine's own.
bool IsMadeFromRows(const std::string& name)
{
    return name == "CaseManage" || name == "CaseCounts" || name == "CaseChanges" || name == "CaseText" ||
           name.rfind("CaseText_", 0) == 0 || name.rfind("sqlite_", 0) == 0;
}

// Rule 11: the tables of `schema` the program keeps beside the case table
// (virtual tables aside). Results: false when the schema cannot be read.
bool KeptTables(CADODatabase& db, const std::string& schema, std::vector<std::string>& tables)
{
    tables.clear();
    CADORecordset rs(db);
    if (!rs.Open("SELECT name FROM " + schema +
                 ".sqlite_master WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' "
                 "ORDER BY name"))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string name;
        rs.GetFieldValue("name", name);
        if (!IsMadeFromRows(name))
            tables.push_back(name);
    }
    return rs.GetLastError().empty();
}

// Rule 12: the tables whose indexes are asked, the case table first: every
// ordinary table but the engine's own and those a virtual table keeps for
// itself (the text index's, which its own question asks). Results: false
// when the schema cannot be read.
bool IndexedTables(CADODatabase& db, std::vector<std::string>& tables)
{
    tables.clear();
    CADORecordset rs(db);
    if (!rs.Open("SELECT name FROM sqlite_master AS t WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' AND "
                 "substr(name, 1, 7) <> 'sqlite_' AND NOT EXISTS (SELECT 1 FROM sqlite_master AS v WHERE "
                 "v.type = 'table' AND v.sql LIKE 'CREATE VIRTUAL%' AND substr(t.name, 1, length(v.name) + 1) = "
                 "v.name || '_') ORDER BY name <> 'CaseManage', name"))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string name;
        rs.GetFieldValue("name", name);
        tables.push_back(name);
    }
    return rs.GetLastError().empty();
}

// Results: "ok" when the pages of table `name` are whole, else the first
// finding (or the engine's error). The case table is checked page by page;
// a kept table is read row by row from the table itself, since its key's own
// index must stay listed with it.
std::string CheckTablePages(CADODatabase& db, const std::string& name)
{
    CADORecordset rs(db);
    if (name != "CaseManage") {
        if (!rs.Open("SELECT * FROM " + Quoted(name) + " NOT INDEXED"))
            return rs.GetLastError();
        while (!rs.IsEOF())
            rs.MoveNext();
        return rs.GetLastError().empty() ? "ok" : rs.GetLastError();
    }
    if (!rs.Open("PRAGMA quick_check(" + Quoted(name) + ")") || rs.IsEOF())
        return rs.GetLastError().empty() ? "no answer" : rs.GetLastError();
    std::string text;
    rs.GetFieldValue(rs.GetFieldName(0), text);
    rs.MoveNext();
    if (text == "ok" && !(rs.IsEOF() && rs.GetLastError().empty()))
        return rs.GetLastError().empty() ? "more than one answer" : rs.GetLastError();
    return text;
}

// Rule 11: copies the kept tables of the attached "damaged" into the main
// database of `fresh`, with their indexes and triggers, read from the tables
// alone. Results: false with `error`.
bool CopyKeptTables(CADODatabase& fresh, std::string& error)
{
    std::vector<std::string> tables;
    if (!KeptTables(fresh, "damaged", tables)) {
        error = fresh.GetLastError();
        return false;
    }
    for (const std::string& table : tables) {
        std::vector<std::string> statements;
        {
            CADORecordset rs(fresh);
            if (!rs.Open("SELECT sql FROM damaged.sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL "
                         "ORDER BY type = 'table' DESC, type = 'index' DESC",
                         {table})) {
                error = rs.GetLastError();
                return false;
            }
            for (; !rs.IsEOF(); rs.MoveNext()) {
                std::string sql;
                rs.GetFieldValue("sql", sql);
                statements.push_back(sql);
            }
        }
        if (statements.empty() || !fresh.Execute(statements.front())) {
            error = "the table " + table + " could not be made again: " + fresh.GetLastError();
            return false;
        }
        int copied = 0;
        CADOParameter rows;
        // The WHERE keeps the engine from copying the table with its indexes
        // page by page, the damaged ones too.
        if (!fresh.Execute("INSERT INTO main." + Quoted(table) + " SELECT * FROM damaged." + Quoted(table) +
                               " NOT INDEXED WHERE 1",
                           {}, &copied) ||
            !fresh.ExecuteScalar("SELECT COUNT(*) FROM damaged." + Quoted(table) + " NOT INDEXED", {}, rows) ||
            rows.AsInteger() != copied) {
            error = "the rows of the table " + table + " could not be copied: " + fresh.GetLastError();
            return false;
        }
        for (size_t n = 1; n < statements.size(); ++n) {
            if (!fresh.Execute(statements[n])) {
                error =
                    "an index or trigger of the table " + table + " could not be made again: " + fresh.GetLastError();
                return false;
            }
        }
    }
    // The counters of AUTOINCREMENT tables go with them.
    CADOParameter sequences;
    if (fresh.ExecuteScalar("SELECT COUNT(*) FROM damaged.sqlite_master WHERE name = 'sqlite_sequence'", {},
                            sequences) &&
        sequences.AsInteger() > 0 &&
        fresh.ExecuteScalar("SELECT COUNT(*) FROM main.sqlite_master WHERE name = 'sqlite_sequence'", {}, sequences) &&
        sequences.AsInteger() > 0 &&
        (!fresh.Execute("DELETE FROM main.sqlite_sequence") ||
         !fresh.Execute("INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM damaged.sqlite_sequence "
                        "WHERE name <> 'CaseManage'"))) {
        error = fresh.GetLastError();
        return false;
    }
    return true;
}

// Rule 9: the damaged file (whose copy is kept) takes its copy's name, its
// journal beside it, so nothing of it is lost and nothing of it reaches the
// new database. Results: true when the file is gone from its place.
bool SetDamagedFileAside(const std::string& path, const std::string& copy, std::string& error)
{
    const std::string journal = path + "-journal";
    if (PathExists(journal) && ::rename(journal.c_str(), (copy + "-journal").c_str()) != 0) {
        error = "its journal cannot be moved: " + std::string(std::strerror(errno));
        return false;
    }
    if (::rename(path.c_str(), copy.c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// The raw files of a case folder tell its lead-system code: a Wilson
// recording is taken for twelve leads, since its file does not say.
std::string LeadCodeOfFolder(const std::string& folder)
{
    const bool wilson = PathExists(folder + "/" + CaseMember::kRaw[kWilsonLeads]);
    const bool frank = PathExists(folder + "/" + CaseMember::kRaw[kFrankLeads]);
    return std::string(wilson ? "1" : "0") + (frank ? "1" : "0");
}

// The time of the recording: its raw file's last change, else the folder's.
SYSTEMTIME RecordingTime(const std::string& folder)
{
    struct stat st {};
    if (::stat((folder + "/" + CaseMember::kRaw[kWilsonLeads]).c_str(), &st) != 0 &&
        ::stat((folder + "/" + CaseMember::kRaw[kFrankLeads]).c_str(), &st) != 0)
        ::stat(folder.c_str(), &st);
    return LocalSystemTime(st.st_mtime);
}

} // namespace

bool QuickCheckDatabase(CADODatabase& db, std::string& findings)
{
    findings.clear();
    CADORecordset rs(db);
    if (!rs.Open("PRAGMA quick_check(" + std::to_string(kFindingsLogged) + ")")) {
        findings = rs.GetLastError();
        return false;
    }
    const std::string column = rs.GetFieldName(0);
    int lines = 0;
    bool sound = false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string text;
        rs.GetFieldValue(column, text);
        if (text == "ok" && lines == 0) {
            sound = true;
            continue;
        }
        sound = false;
        // One row may carry several lines, headed by the schema's name.
        size_t from = 0;
        while (from <= text.size() && lines < kFindingsLogged) {
            const size_t end = std::min(text.find('\n', from), text.size());
            const std::string line = text.substr(from, end - from);
            if (!line.empty() && line.rfind("***", 0) != 0) {
                findings += (findings.empty() ? "" : "; ") + line;
                ++lines;
            }
            from = end + 1;
        }
    }
    if (!rs.GetLastError().empty()) {
        findings += (findings.empty() ? "" : "; ") + rs.GetLastError();
        return false;
    }
    return sound && findings.empty();
}

CaseDatabaseFinding ExamineCaseDatabase(const std::string& programDir, const SYSTEMTIME& now)
{
    CaseDatabaseFinding finding;
    const std::string path = programDir + kCaseDatabaseFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            finding.file = CaseDatabaseFile::Missing;
        return finding;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        finding.file = CaseDatabaseFile::Empty;
        return finding;
    }
    {
        // Read-write, so that the journal of a write a crash cut short is
        // rolled back as any later opening would.
        CADODatabase check;
        if (!check.Open(path, CADODatabase::OpenMode::ReadWrite) &&
            !check.Open(path, CADODatabase::OpenMode::ReadOnly)) {
            // A lock or a permission is the opening's to report.
            if (!check.LastErrorIsDamage())
                return finding;
            finding.reason = check.GetLastError();
        } else {
            // The engine's full check reads every page and every index both
            // ways (rule 1), the questions of rule 12 what is made from the
            // rows. An index that lacks rows and counts that disagree are
            // made again by rule 7; what the table of imported files lost or
            // holds twice its own rule mends.
            HiddenDamage damage = FindHiddenDamage(check);
            finding.inStep = !damage.Any() && damage.error.empty();
            if (damage.pages.empty()) {
                const auto notCaseTable = [](const auto& entry) { return entry.table != "CaseManage"; };
                damage.lost.erase(std::remove_if(damage.lost.begin(), damage.lost.end(), notCaseTable),
                                  damage.lost.end());
                damage.repeated.erase(std::remove_if(damage.repeated.begin(), damage.repeated.end(), notCaseTable),
                                      damage.repeated.end());
                damage.misfiled.erase(std::remove_if(damage.misfiled.begin(), damage.misfiled.end(), notCaseTable),
                                      damage.misfiled.end());
                damage.unindexed.clear();
                damage.counts.clear();
            }
            if (!damage.Any())
                return finding;
            finding.reason = DescribeHiddenDamage(damage);
        }
    }
    finding.damaged = true;
    finding.keptCopy = KeepDamagedCopy(path, now, finding.copyError);
    return finding;
}

bool IsCaseTableWhole(const std::string& path, const std::string& scratchFolder, std::string& finding)
{
    const std::string copy = scratchFolder + "/table.db";
    std::string error;
    if (!CopyFileAtomically(path, copy, false, &error)) {
        finding = "no scratch copy: " + error;
        return false;
    }
    bool whole = false;
    {
        CADODatabase db;
        std::vector<std::string> tables;
        // Every object but the tables the rebuild keeps is unlisted (its
        // pages stay, unread).
        if (db.Open(copy, CADODatabase::OpenMode::ReadWrite) && CaseTableLostOrRepeatedRows(db, finding)) {
            // Well-formed pages that lost rows, or hold a case twice: nothing
            // is rebuilt from them.
        } else if (db.IsOpen() && KeptTables(db, "main", tables)) {
            tables.insert(tables.begin(), "CaseManage");
            std::string list;
            std::vector<CADOParameter> names;
            for (const std::string& table : tables) {
                list += list.empty() ? "?" : ", ?";
                names.emplace_back(table);
            }
            CADOParameter listed;
            if (!db.Execute("PRAGMA writable_schema = ON") ||
                !db.Execute("DELETE FROM sqlite_master WHERE NOT ((type = 'table' AND name IN (" + list +
                                "))) AND NOT (type = 'index' AND sql IS NULL AND tbl_name IN (" + list + "))",
                            [&names] {
                                std::vector<CADOParameter> twice = names;
                                twice.insert(twice.end(), names.begin(), names.end());
                                return twice;
                            }()) ||
                !db.Open(copy, CADODatabase::OpenMode::ReadWrite)) {
                finding = db.GetLastError();
            } else if (!db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'CaseManage'", {}, listed) ||
                       listed.AsInteger() != 1) {
                finding = "the case table is not in the schema";
            } else {
                whole = true;
                for (const std::string& table : tables) {
                    const std::string text = CheckTablePages(db, table);
                    if (text != "ok") {
                        finding = table == "CaseManage" ? text : "the table " + table + ": " + text;
                        whole = false;
                        break;
                    }
                }
            }
        } else {
            finding = db.GetLastError();
        }
    }
    std::remove(copy.c_str());
    return whole;
}

bool RebuildCaseDatabase(CADODatabase& db, const std::string& scratchFolder, int64_t& rows, std::string& error)
{
    rows = 0;
    const std::string freshPath = scratchFolder + "/rebuilt.db";
    std::remove(freshPath.c_str());
    CADODatabase fresh;
    const auto fail = [&](const std::string& what) {
        error = what;
        fresh.Close();
        std::remove(freshPath.c_str());
        return false;
    };
    if (!db.IsOpen())
        return fail("the case database is not open");
    if (!fresh.Open(freshPath, CADODatabase::OpenMode::ReadWriteCreate) || !CreateCaseTable(fresh))
        return fail(fresh.GetLastError());
    // The rows as the table holds them, read from the table alone (never
    // through an index); the indexes and the rest are made from them after.
    int copied = 0;
    {
        if (!fresh.Execute("ATTACH DATABASE ? AS damaged", {db.GetPath()}))
            return fail(fresh.GetLastError());
        CADOTransaction tx(fresh);
        const std::string columns = ColumnList();
        std::string copyError;
        const bool ok = tx.IsActive() &&
                        fresh.Execute("INSERT INTO main.CaseManage (rowid, " + columns + ") SELECT rowid, " + columns +
                                          " FROM damaged.CaseManage NOT INDEXED",
                                      {}, &copied) &&
                        CopyKeptTables(fresh, copyError) && tx.Commit();
        if (copyError.empty())
            copyError = fresh.GetLastError();
        fresh.Execute("DETACH DATABASE damaged");
        if (!ok)
            return fail(copyError);
    }
    fresh.Close();
    if (!OpenCaseDatabaseFile(fresh, freshPath) || !HasCaseCounts(fresh) || !HasCaseText(fresh) ||
        !HasCaseChanges(fresh))
        return fail("the rebuilt database is not complete: " + fresh.GetLastError());
    std::string findings;
    if (!QuickCheckDatabase(fresh, findings))
        return fail("the rebuilt database fails its check: " + findings);
    if (CountRows(fresh) != copied)
        return fail("the rebuilt database lacks rows");
    if (!CopyDatabaseInto(fresh, db))
        return fail("the rebuilt database could not be copied in: " + db.GetLastError());
    fresh.Close();
    std::remove(freshPath.c_str());
    if (!QuickCheckDatabase(db, findings)) {
        error = "the database fails its check after the rebuild: " + findings;
        return false;
    }
    rows = copied;
    return true;
}

bool KeepCountsInStep(CADODatabase& db, std::vector<std::string>& remade, std::string& error)
{
    remade.clear();
    error.clear();
    const auto failed = [&error](const std::string& why) { error += (error.empty() ? "" : "; ") + why; };
    bool caseRowsLost = false;
    for (const IndexComparison& compared : CompareIndexes(db, "CaseManage")) {
        if (compared.agrees)
            continue;
        const std::string& index = compared.index.name;
        // An index that lists rows the table lacks is not the bad one: the
        // table lost them, and only the database check's ways back (a
        // backup, the case folders) bring them again.
        if (compared.onlyIndexed != 0) {
            if (compared.onlyIndexed < 0)
                failed(db.GetLastError());
            else if (!caseRowsLost)
                failed(DescribeLostRows({"CaseManage", index, compared.onlyIndexed}));
            caseRowsLost = caseRowsLost || compared.onlyIndexed > 0;
            continue;
        }
        // One that cannot be built again keeps none of the others from it.
        if (!db.Execute("REINDEX " + Quoted(index))) {
            RepeatedKeys repeated;
            failed("the index " + index + " could not be built again: " +
                   (compared.index.unique && FindRepeatedKeys(db, "CaseManage", index, repeated)
                        ? DescribeRepeatedKeys(repeated)
                        : db.GetLastError()));
            continue;
        }
        remade.push_back("the index " + index);
    }
    if (caseRowsLost || !HasCaseCounts(db))
        return error.empty(); // without the counts the case list counts by walking the table
    // The counts are read through their own index by the triggers: one that
    // disagrees with them, in its rows or its keys, makes them as
    // untrustworthy as wrong numbers.
    const std::vector<IndexComparison> countIndexes = CompareIndexes(db, "CaseCounts");
    CADOParameter countsChecked;
    bool remake = std::any_of(countIndexes.begin(), countIndexes.end(),
                              [](const IndexComparison& compared) { return !compared.agrees; }) ||
                  !db.ExecuteScalar("PRAGMA integrity_check(CaseCounts)", {}, countsChecked) ||
                  countsChecked.AsText() != "ok";
    std::string fault;
    int64_t counted = 0, held = 0;
    if (!CountsFault(db, fault, &counted, &held)) {
        failed(db.GetLastError());
        return false;
    }
    // More cases counted than the table holds are rows it lost: the counts
    // keep their trace for the database check's ways back.
    if (counted > held) {
        failed("the case table holds " + Rows(held) + " where the case counts (CaseCounts) count " +
               std::to_string(counted));
        return false;
    }
    if (!remake && fault.empty())
        return error.empty();
    if (!RebuildCaseCounts(db)) {
        failed("the case counts could not be made again: " + db.GetLastError());
        return false;
    }
    remade.push_back("the case counts");
    return error.empty();
}

int CountCaseFolders(const std::string& archiveDir)
{
    const std::string root = WithoutTrailingSlash(archiveDir);
    int folders = 0;
    for (const std::string& name : FolderEntryNames(root))
        if (IsCaseIdForm(name) && IsFolderNotLink(root + "/" + name))
            ++folders;
    return folders;
}

bool FindNewestBackupSet(const std::string& backupFolder, BackupSetRow& set)
{
    bool found = false;
    struct timespec newest {};
    for (const BackupSetRow& row : ListBackupSets(backupFolder)) {
        struct stat st {};
        if (::stat((backupFolder + "/" + row.stem + ".cmg").c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const bool newer = !found || st.st_mtim.tv_sec > newest.tv_sec ||
                           (st.st_mtim.tv_sec == newest.tv_sec && st.st_mtim.tv_nsec >= newest.tv_nsec);
        if (newer) {
            set = row;
            newest = st.st_mtim;
            found = true;
        }
    }
    return found;
}

bool OpenExaminedCaseDatabase(CADODatabase& db, const std::string& programDir, CaseDatabaseFinding& finding,
                              std::string& error)
{
    if (OpenCaseDatabase(db, programDir))
        return true;
    error = db.GetLastError();
    // Only damage with its copy kept goes aside: a lock or a permission
    // leaves the file where it is.
    if (!db.LastErrorIsDamage() || finding.file != CaseDatabaseFile::Present || !finding.damaged ||
        finding.keptCopy.empty())
        return false;
    const std::string path = programDir + kCaseDatabaseFile;
    std::string why;
    if (!SetDamagedFileAside(path, finding.keptCopy, why)) {
        WriteLog("Case database: the damaged file cannot be set aside (" + why + ")");
        error += " (it cannot be set aside: " + why + ")";
        return false;
    }
    WriteLog("Case database: the engine cannot open " + path + " (" + error + "); it is set aside as " +
             finding.keptCopy + " and a new database is made");
    if (finding.reason.empty())
        finding.reason = error;
    finding.file = CaseDatabaseFile::SetAside;
    if (OpenCaseDatabase(db, programDir))
        return true;
    error = db.GetLastError();
    return false;
}

CaseDatabaseWait WaitForCaseDatabase(const std::string& programDir,
                                     const std::function<bool(int waited_ms)>& keepWaiting)
{
    const std::string path = programDir + kCaseDatabaseFile;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!PathExists(path))
            return CaseDatabaseWait::Free;
        CADODatabase probe;
        if (probe.Open(path, CADODatabase::OpenMode::ReadWrite, kLockPoll_ms)) {
            // A writer's lock too: start-up writes.
            CADOTransaction tx(probe);
            if (tx.IsActive())
                return CaseDatabaseWait::Free;
        }
        if (!probe.LastErrorIsBusy())
            return probe.IsOpen() ? CaseDatabaseWait::Free : CaseDatabaseWait::Failed;
        probe.Close();
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!keepWaiting(static_cast<int>(waited.count())))
            return CaseDatabaseWait::Stopped;
    }
}

bool CanWriteDatabase(CADODatabase& db, std::string& why)
{
    CADOParameter version;
    if (!db.ExecuteScalar("PRAGMA user_version", {}, version)) {
        why = db.GetLastError();
        return false;
    }
    // The same value written again touches the first page and so the
    // journal; the transaction is rolled back.
    CADOTransaction tx(db);
    if (!tx.IsActive() || !db.Execute("PRAGMA user_version = " + std::to_string(version.AsInteger()))) {
        why = db.GetLastError();
        return false;
    }
    return true;
}

FolderCensus TakeFolderCensus(CADODatabase& db, const std::string& archiveDir)
{
    const std::string root = WithoutTrailingSlash(archiveDir);
    FolderCensus census;
    std::vector<std::string> listed, live;
    {
        // The table's own rows (rule 15): an index that lacks some would
        // have their folders offered again.
        CADORecordset rs(db);
        if (!rs.Open("SELECT CaseID, CaseBeDelete FROM CaseManage NOT INDEXED"))
            return census;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string id;
            int deleted = 0;
            rs.GetFieldValue("CaseID", id);
            rs.GetFieldValue("CaseBeDelete", deleted);
            if (deleted == 0)
                live.push_back(id);
            listed.push_back(std::move(id));
        }
        if (!rs.GetLastError().empty())
            return census;
    }
    std::sort(listed.begin(), listed.end());
    // The case root's names; a stage "~<kind>-<case ID>-XXXXXX" stands for
    // its case, whose folder a run beside the program is replacing.
    std::vector<std::string> present;
    for (const std::string& name : FolderEntryNames(root)) {
        if (!name.empty() && name[0] == '~') {
            const size_t first = name.find('-');
            const size_t last = name.rfind('-');
            if (first != std::string::npos && last > first + 1)
                present.push_back(name.substr(first + 1, last - first - 1));
            continue;
        }
        present.push_back(name);
        const std::string folder = root + "/" + name;
        // A marked folder is another run's work, not a case to list.
        if (!IsCaseIdForm(name) || std::binary_search(listed.begin(), listed.end(), name) || !IsFolderNotLink(folder) ||
            PathExists(folder + "/" + kIncompleteCaseMarker) || PathExists(folder + "/" + kRecordingMarker))
            continue;
        census.unlisted.push_back(name);
    }
    std::sort(census.unlisted.begin(), census.unlisted.end());
    std::sort(present.begin(), present.end());
    for (const std::string& id : live)
        if (IsCaseIdForm(id) && !std::binary_search(present.begin(), present.end(), id))
            census.missing.push_back(id);
    std::sort(census.missing.begin(), census.missing.end());
    return census;
}

std::vector<std::string> UnlistedCaseFolders(CADODatabase& db, const std::string& archiveDir)
{
    return TakeFolderCensus(db, archiveDir).unlisted;
}

bool HiddenDamage::CaseRowsLost() const
{
    return !shortOf.empty() ||
           std::any_of(lost.begin(), lost.end(), [](const LostRows& rows) { return rows.table == "CaseManage"; });
}

bool HiddenDamage::CaseRowsRepeated() const
{
    return std::any_of(repeated.begin(), repeated.end(),
                       [](const RepeatedKeys& keys) { return keys.table == "CaseManage"; });
}

HiddenDamage FindHiddenDamage(CADODatabase& db)
{
    // Every question of one state of the file: a write another program
    // commits between two of them would read as a disagreement.
    struct ReadSnapshot {
        CADODatabase& db;
        const bool taken = db.GetTransactionDepth() == 0 && db.Execute("BEGIN");
        ~ReadSnapshot()
        {
            if (taken)
                db.Execute("ROLLBACK");
        }
    } snapshot {db};
    HiddenDamage damage;
    // The questions that read every row beside the engine's check run at
    // once, each on a connection of its own whose read (or writer's) lock
    // is taken here, after this one's: while this read lasts no writer can
    // commit, so all see one state. A lock not had at once (a writer about
    // to commit) leaves the question to this connection, after the check.
    CADOParameter begun;
    const std::string path = db.GetPath();
    const bool reading =
        snapshot.taken && !path.empty() && db.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master", {}, begun);
    CADODatabase probe, side;
    const bool probed = reading && TakeTextIndexProbe(db, probe);
    const bool apart = reading && side.Open(path, CADODatabase::OpenMode::ReadOnly, 0) && side.Execute("BEGIN") &&
                       side.ExecuteScalar("SELECT COUNT(*) FROM sqlite_master", {}, begun);
    std::future<bool> disagrees;
    std::future<HiddenDamage> beside;
    if (probed)
        disagrees = std::async(std::launch::async, [&probe] { return TextIndexDisagrees(probe); });
    if (apart)
        beside = std::async(std::launch::async, [&side] {
            HiddenDamage found;
            AskCountsAndImported(side, found, true);
            side.Execute("ROLLBACK");
            return found;
        });
    const IntegrityFindings integrity = ReadIntegrity(db);
    if (!integrity.error.empty()) {
        damage.error = integrity.error;
        return damage;
    }
    if (!integrity.pages.empty()) {
        // Nothing more can be asked of pages the engine cannot read.
        for (size_t n = 0; n < integrity.pages.size() && n < static_cast<size_t>(kFindingsLogged); ++n)
            damage.pages += (n == 0 ? "" : "; ") + integrity.pages[n];
        return damage;
    }
    if (!integrity.Ok()) {
        std::vector<std::string> tables;
        if (!IndexedTables(db, tables)) {
            damage.error = db.GetLastError();
            return damage;
        }
        for (const std::string& table : tables)
            CompareIndexesWithTable(db, table, damage);
        // A key a unique index holds once may repeat in the rows while the
        // index lists each row (a key changed on the table's page).
        std::map<std::string, std::string> tableOf = IndexTables(db);
        std::set<std::string> named;
        for (const auto& [index, rows] : integrity.rowsMissing)
            named.insert(tableOf[index]);
        for (const std::set<std::string>* indexes : {&integrity.wrongCount, &integrity.nonUnique})
            for (const std::string& index : *indexes)
                named.insert(tableOf[index]);
        for (const std::string& table : named) {
            for (const TableIndex& index : WholeIndexes(db, table)) {
                const bool told = std::any_of(damage.repeated.begin(), damage.repeated.end(),
                                              [&](const RepeatedKeys& keys) { return keys.index == index.name; });
                RepeatedKeys repeated;
                if (index.unique && !told && FindRepeatedKeys(db, table, index.name, repeated))
                    damage.repeated.push_back(std::move(repeated));
            }
        }
        // Rows an index misses under the values they hold, where it lists
        // as many rows as the table: it lists them under other values.
        for (const auto& missingFromIndex : integrity.rowsMissing) {
            const std::string& index = missingFromIndex.first;
            const auto& rows = missingFromIndex.second;
            const bool told = std::any_of(damage.unindexed.begin(), damage.unindexed.end(),
                                          [&](const UnindexedRows& missing) { return missing.index == index; });
            if (!told && !rows.empty())
                damage.misfiled.push_back({tableOf[index], index, static_cast<int64_t>(rows.size()),
                                           *std::min_element(rows.begin(), rows.end())});
        }
        damage.other = integrity.rowLines;
    }
    if (apart) {
        HiddenDamage found = beside.get();
        damage.shortOf = std::move(found.shortOf);
        damage.counts = std::move(found.counts);
    } else {
        AskCountsAndImported(db, damage, true);
    }
    // The numbers read through their index hold only where the full check
    // found every index whole; else they are read from the rows.
    if (!integrity.Ok()) {
        const auto imported = [](const ShortCaseTable& entry) { return !entry.caseIds.empty(); };
        damage.shortOf.erase(std::remove_if(damage.shortOf.begin(), damage.shortOf.end(), imported),
                             damage.shortOf.end());
        ShortCaseTable lacking;
        if (ImportedFilesShowMore(db, lacking, false))
            damage.shortOf.push_back(std::move(lacking));
    }
    AddTextIndex(db, probed && disagrees.get(), damage);
    return damage;
}

std::string DescribeHiddenDamage(const HiddenDamage& damage)
{
    std::string text;
    const auto add = [&text](const std::string& what) { text += (text.empty() ? "" : "; ") + what; };
    if (!damage.pages.empty())
        add(damage.pages);
    for (const LostRows& lost : damage.lost)
        add(DescribeLostRows(lost));
    for (const ShortCaseTable& shortOf : damage.shortOf) {
        if (!shortOf.caseIds.empty()) {
            std::string ids;
            for (const std::string& id : shortOf.caseIds)
                ids += (ids.empty() ? "" : ", ") + id;
            if (shortOf.shown > static_cast<int64_t>(shortOf.caseIds.size()))
                ids += ", …";
            add("the case table lacks " + std::to_string(shortOf.shown) + (shortOf.shown == 1 ? " case" : " cases") +
                " that " + shortOf.shownBy + " names (" + ids + ")");
        } else {
            add("the case table holds " + Rows(shortOf.held) + " where " + shortOf.shownBy + " " +
                std::to_string(shortOf.shown));
        }
    }
    for (const RepeatedKeys& repeated : damage.repeated)
        add(DescribeRepeatedKeys(repeated));
    for (const MisfiledRows& misfiled : damage.misfiled)
        add("the index " + misfiled.index + " lists " +
            (misfiled.rows == 1 ? "row " + std::to_string(misfiled.firstRow) + " of " + TableWords(misfiled.table) +
                                      " under other values than the row holds"
                                : Rows(misfiled.rows) + " of " + TableWords(misfiled.table) +
                                      " under other values than they hold (the first is row " +
                                      std::to_string(misfiled.firstRow) + ")"));
    for (const UnindexedRows& unindexed : damage.unindexed)
        add(DescribeUnindexedRows(unindexed));
    for (const std::string& line : damage.other)
        add("the engine's full check finds: " + line);
    if (!damage.counts.empty())
        add(damage.counts);
    if (!damage.textIndex.empty())
        add(damage.textIndex);
    return text;
}

bool CheckCaseDatabaseForWriting(const std::string& programDir, bool readEveryPage, std::string& why)
{
    const std::string path = programDir + kCaseDatabaseFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode) && st.st_size == 0)
        return true; // made when it is opened
    const auto damaged = [&](const std::string& what) {
        why = "the case database " + path + " is damaged (" + what +
              "); nothing is imported (a start of the workstation checks the database and mends it)";
        return false;
    };
    CADODatabase db;
    // Rule 13: a write a kill cut short is rolled back by this opening.
    if (!db.Open(path, CADODatabase::OpenMode::ReadWrite)) {
        if (db.LastErrorIsDamage())
            return damaged(db.GetLastError());
        std::error_code error;
        const std::string journal = path + "-journal";
        if (!db.LastErrorIsBusy() && std::filesystem::file_size(journal, error) > 0 && !error) {
            why = "the case database " + path + " holds a write that was cut off (its journal " + journal +
                  "), which this program cannot roll back: " + db.GetLastError() +
                  ". Nothing is imported. The first program that may write the folder " +
                  WithoutTrailingSlash(programDir) +
                  " and opens the database rolls the write back: start the workstation, or run this again as a user "
                  "who may write that folder";
            return false;
        }
        why = "case database: " + db.GetLastError();
        return false;
    }
    // The full check of rule 12 reads every page as well.
    static_cast<void>(readEveryPage);
    const HiddenDamage damage = FindHiddenDamage(db);
    if (damage.Any())
        return damaged(DescribeHiddenDamage(damage));
    if (!damage.error.empty()) {
        why = "the case database " + path + " cannot be checked before it is written: " + damage.error;
        return false;
    }
    return true;
}

bool OpenCaseDatabaseForWriting(CADODatabase& db, const std::string& programDir, std::string& why)
{
    if (!CheckCaseDatabaseForWriting(programDir, false, why))
        return false;
    if (OpenCaseDatabase(db, programDir))
        return true;
    why = "case database: " + db.GetLastError();
    return false;
}

std::vector<std::string> CasesWithoutFolders(CADODatabase& db, const std::string& archiveDir)
{
    return TakeFolderCensus(db, archiveDir).missing;
}

int RelistCaseFolders(CADODatabase& db, const std::string& archiveDir, const std::vector<std::string>& caseIds)
{
    const std::string root = WithoutTrailingSlash(archiveDir);
    // The numbers the table holds, read from its own rows (rule 15).
    std::vector<std::string> held;
    {
        CADORecordset rs(db);
        if (!rs.Open("SELECT CaseID FROM CaseManage NOT INDEXED"))
            return 0;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string id;
            rs.GetFieldValue("CaseID", id);
            held.push_back(std::move(id));
        }
        if (!rs.GetLastError().empty())
            return 0;
    }
    std::sort(held.begin(), held.end());
    int listed = 0;
    for (const std::string& id : caseIds) {
        const std::string folder = root + "/" + id;
        if (!IsCaseIdForm(id) || !IsFolderNotLink(folder) || std::binary_search(held.begin(), held.end(), id))
            continue;
        CASE_INFO record;
        record.CaseID = id;
        record.CaseSex = "2";
        record.CaseBirthday = SYSTEMTIME {kNoBirthdayYear, 1, 0, 1, 1, 1, 1, 0};
        record.CheckTime = RecordingTime(folder);
        record.SampleFasion = LeadCodeOfFolder(folder);
        CADORecordset rs(db);
        std::string signPath;
        if (rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() && WriteCaseRecord(rs, record, "", signPath) &&
            rs.Update()) {
            ++listed;
            if (!RememberKeptDigest(db, folder, id))
                WriteLog("Case database: case " + id + " is listed again, but the document it was imported from " +
                         "is not recorded: " + db.GetLastError());
        } else
            WriteLog("Case database: the case folder " + folder + " could not be listed again: " + rs.GetLastError());
    }
    return listed;
}

bool FindBackupHoldingCases(const std::string& backupFolder, const std::vector<std::string>& caseIds, BackupSetRow& set,
                            int& held)
{
    held = 0;
    struct timespec newest {};
    for (const BackupSetRow& row : ListBackupSets(backupFolder)) {
        const std::string copy = backupFolder + "/" + row.stem + ".cmg";
        struct stat st {};
        if (::stat(copy.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        CADODatabase backup;
        if (!backup.Open(copy, CADODatabase::OpenMode::ReadOnly))
            continue;
        int holds = 0;
        for (const std::string& id : caseIds) {
            CADORecordset rs(backup);
            if (rs.Open("SELECT 1 FROM CaseManage WHERE CaseID = ?", {id}) && !rs.IsEOF())
                ++holds;
        }
        const bool newer = st.st_mtim.tv_sec > newest.tv_sec ||
                           (st.st_mtim.tv_sec == newest.tv_sec && st.st_mtim.tv_nsec >= newest.tv_nsec);
        if (holds > held || (holds == held && holds > 0 && newer)) {
            set = row;
            held = holds;
            newest = st.st_mtim;
        }
    }
    return held > 0;
}

int RemoveDatabaseScratch(const std::string& programDir)
{
    const std::string root = WithoutTrailingSlash(programDir);
    const std::string rollback = std::string(kCaseDatabaseFile) + kRollbackCopyInfix;
    int removed = 0;
    for (const std::string& name : FolderEntryNames(root)) {
        const std::string path = root + "/" + name;
        if (name.rfind(kScratchPrefix, 0) == 0 && IsFolderNotLink(path)) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            removed += ec ? 0 : 1;
        } else if (IsRollbackCopyName(name, rollback) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    if (removed > 0)
        WriteLog("Start-up: removed " + std::to_string(removed) +
                 " scratch folders and rollback copies that killed checks and restores of the case database left");
    return removed;
}

namespace {

using Answer = CStartupQuestions::Answer;

CaseDatabaseOutcome Told(Answer answer, CaseDatabaseOutcome outcome)
{
    return answer == Answer::Ended ? CaseDatabaseOutcome::Ended : outcome;
}

// How many case numbers a box and the log name; the count is told beside.
constexpr size_t kCaseIdsShown = 20;
constexpr size_t kCaseIdsLogged = 200;

std::string CaseIdList(const std::vector<std::string>& ids, size_t shown)
{
    std::string list;
    for (size_t n = 0; n < ids.size() && n < shown; ++n)
        list += (n == 0 ? "" : ", ") + ids[n];
    return ids.size() > shown ? list + ", …" : list;
}

// Rule 14: the cases whose folders went, told before what follows.
std::string TellCasesWithoutFolders(const std::vector<std::string>& missing, const std::string& lead)
{
    if (missing.empty())
        return lead;
    WriteLog("Case database: " + std::to_string(missing.size()) +
             " cases it lists have no folder in Archive and are left out of the case list: " +
             CaseIdList(missing, kCaseIdsLogged));
    return Paragraphs(
        {lead, g_language.GetString(CountedKey("IDS_TXT_DB_NO_FOLDERS", missing.size()).c_str(),
                                    {std::to_string(missing.size()), CaseIdList(missing, kCaseIdsShown)})});
}

// Rule 5's last way back: the folders no row lists, listed again when the
// user agrees. `lead` is what is still to be told before (a success alone
// when `leadTellsSuccess`); rule 14 comes with it. A last box that tells
// only of success is told as such.
CaseDatabaseOutcome OfferRelisting(CADODatabase& db, const std::string& archiveDir, const FolderCensus& census,
                                   std::string lead, CaseDatabaseOutcome outcome, CStartupQuestions& user,
                                   bool leadTellsSuccess = false)
{
    bool success = leadTellsSuccess && census.missing.empty();
    lead = TellCasesWithoutFolders(census.missing, lead);
    const std::vector<std::string>& unlisted = census.unlisted;
    if (!unlisted.empty()) {
        success = false;
        const std::string count = std::to_string(unlisted.size());
        WriteLog("Case database: Archive holds " + count + " case folders that it does not list");
        const Answer answer = user.Ask(Paragraphs(
            {lead, g_language.GetString(CountedKey("IDS_TXT_DB_ASK_RELIST", unlisted.size()).c_str(), {count})}));
        lead.clear();
        if (answer == Answer::Ended)
            return CaseDatabaseOutcome::Ended;
        if (answer == Answer::Yes) {
            const int listed = RelistCaseFolders(db, archiveDir, unlisted);
            WriteLog("Case database: " + std::to_string(listed) + " of the " + count +
                     " case folders are listed again as cases, their patient fields empty");
            lead = g_language.GetString(
                CountedKey("IDS_TXT_DB_RELISTED", unlisted.size() == 1 && listed == 1 ? 1 : 2).c_str(),
                {std::to_string(listed), count});
            success = listed == static_cast<int>(unlisted.size());
        } else {
            WriteLog("Case database: listing the case folders again was declined; they stay in Archive, unlisted");
        }
    }
    if (lead.empty())
        return outcome;
    return Told(success ? user.Inform(lead) : user.Tell(lead), outcome);
}

// Rules 5 and 9: a database made anew, empty or in place of one set aside.
CaseDatabaseOutcome SettleNewDatabase(CADODatabase& db, const CaseDatabaseFinding& finding,
                                      const std::string& programDir, const std::string& backupFolder,
                                      CStartupQuestions& user)
{
    const std::string archiveDir = programDir + kArchiveFolder;
    FolderCensus census = TakeFolderCensus(db, archiveDir);
    const std::vector<std::string> unlisted = census.unlisted;
    const bool setAside = finding.file == CaseDatabaseFile::SetAside;
    std::string lead;
    if (setAside) {
        WriteLog(std::string("Case database: ") + kCaseDatabaseFile + " is damaged: " + finding.reason);
        lead = Paragraphs({g_language.GetString("IDS_TXT_DB_DAMAGED", {ShownReason(finding.reason)}),
                           g_language.GetString("IDS_TXT_DB_SET_ASIDE", {finding.keptCopy})});
    } else {
        if (unlisted.empty())
            return CaseDatabaseOutcome::Whole; // a first start
        const bool missing = finding.file == CaseDatabaseFile::Missing;
        WriteLog(std::string("Case database: ") + kCaseDatabaseFile +
                 (missing ? " was missing" : " was empty (0 bytes)") +
                 " and has been made anew; no automatic backup at this start");
        lead = g_language.GetString(
            CountedKey(missing ? "IDS_TXT_DB_MISSING_ANEW" : "IDS_TXT_DB_EMPTY_ANEW", unlisted.size()).c_str(),
            {std::to_string(unlisted.size())});
    }

    // Only a backup that holds the unlisted folders' cases is offered for
    // them; a set-aside file's newest backup when there are none.
    BackupSetRow set;
    int held = 0;
    bool offer = false;
    if (!backupFolder.empty())
        offer = unlisted.empty() ? setAside && FindNewestBackupSet(backupFolder, set)
                                 : FindBackupHoldingCases(backupFolder, unlisted, set, held);
    CaseDatabaseOutcome outcome = CaseDatabaseOutcome::Untrusted;
    bool restored = false;
    if (offer) {
        const std::string date = BackupDateText(set.index.date);
        const std::string question =
            unlisted.empty()
                ? g_language.GetString("IDS_TXT_DB_ASK_RESTORE_NEWEST", {date, std::to_string(set.index.caseCount)})
                : g_language.GetString("IDS_TXT_DB_ASK_RESTORE_HOLDING",
                                       {date, std::to_string(held), std::to_string(unlisted.size()),
                                        std::to_string(set.index.caseCount)});
        const Answer answer = user.Ask(Paragraphs({lead, question}));
        lead.clear();
        if (answer == Answer::Ended)
            return CaseDatabaseOutcome::Ended;
        if (answer == Answer::Yes) {
            const DatabaseRestoreResult result =
                RestoreDatabaseBackup(db, backupFolder, set.stem, false, MakeBackupName());
            if (result == DatabaseRestoreResult::Restored) {
                LogCountsRepair(db, archiveDir);
                const int64_t rows = CountRows(db);
                WriteLog("Case database: backup " + set.stem + " restored, " + std::to_string(rows) + " cases");
                lead = g_language.GetString("IDS_TXT_DB_RESTORED", {date, std::to_string(rows)});
                outcome = CaseDatabaseOutcome::Whole;
                restored = true;
                census = TakeFolderCensus(db, archiveDir);
            } else {
                WriteLog("Case database: backup " + set.stem + " could not be restored (" +
                         std::to_string(static_cast<int>(result)) + ")");
                lead = g_language.GetString("IDS_TXT_RESTOREDBFAIL");
            }
        } else {
            WriteLog("Case database: the restore of backup " + set.stem + " was declined");
        }
    }
    return OfferRelisting(db, archiveDir, census, lead, outcome, user, restored);
}

} // namespace

CaseDatabaseOutcome SettleCaseDatabase(CADODatabase& db, const CaseDatabaseFinding& finding,
                                       const std::string& programDir, const std::string& backupFolder,
                                       CStartupQuestions& user)
{
    // Rule 10: nothing can be repaired or restored in a file that cannot be
    // written, and the user would lose every new case unwarned.
    std::string why;
    if (!CanWriteDatabase(db, why)) {
        const std::string path = programDir + kCaseDatabaseFile;
        WriteLog("Case database: " + path + " cannot be written: " + why + "; no automatic backup at this start");
        return Told(user.Tell(Paragraphs(
                        {finding.damaged ? g_language.GetString("IDS_TXT_DB_DAMAGED", {ShownReason(finding.reason)})
                                         : std::string(),
                         g_language.GetString("IDS_TXT_DB_READ_ONLY", {path, why})})),
                    CaseDatabaseOutcome::Untrusted);
    }
    if (finding.file != CaseDatabaseFile::Present)
        return SettleNewDatabase(db, finding, programDir, backupFolder, user);
    const std::string archiveDir = programDir + kArchiveFolder;
    if (!finding.damaged) {
        if (!finding.inStep)
            LogCountsRepair(db, archiveDir);
        // Folders declined at an earlier start stay offered.
        return OfferRelisting(db, archiveDir, TakeFolderCensus(db, archiveDir), "", CaseDatabaseOutcome::Whole, user);
    }

    WriteLog(std::string("Case database: ") + kCaseDatabaseFile + " is damaged: " + finding.reason);
    const std::string damaged = g_language.GetString("IDS_TXT_DB_DAMAGED", {ShownReason(finding.reason)});
    const std::string goesOn = g_language.GetString("IDS_TXT_DB_GOES_ON");
    if (finding.keptCopy.empty()) {
        WriteLog("Case database: no copy of the damaged file could be made (" + finding.copyError +
                 "); it is left as it is, no automatic backup at this start");
        return Told(
            user.Tell(Paragraphs({damaged, g_language.GetString("IDS_TXT_DB_NOT_KEPT", {finding.copyError}), goesOn})),
            CaseDatabaseOutcome::Untrusted);
    }
    WriteLog("Case database: the damaged file is kept as " + finding.keptCopy);
    const std::string kept = g_language.GetString("IDS_TXT_DB_KEPT", {finding.keptCopy});

    // Rules 2 and 3: only indexes and what is made from the rows damaged.
    std::string what;
    bool rowsAmiss = false;
    {
        const ScratchFolder scratch(kScratchPrefix, WithoutTrailingSlash(programDir));
        std::string tableFinding;
        if (scratch.Path().empty()) {
            WriteLog("Case database: no scratch folder to check the case table in");
            what = g_language.GetString("IDS_TXT_DB_TABLE_DAMAGED");
        } else if (IsCaseTableWhole(finding.keptCopy, scratch.Path(), tableFinding)) {
            int64_t rows = 0;
            std::string error;
            if (RebuildCaseDatabase(db, scratch.Path(), rows, error)) {
                WriteLog("Case database: the case table is whole; the database was rebuilt from its " +
                         std::to_string(rows) + " rows");
                LogCountsRepair(db, archiveDir);
                return OfferRelisting(
                    db, archiveDir, TakeFolderCensus(db, archiveDir),
                    Paragraphs({damaged, g_language.GetString("IDS_TXT_DB_REBUILT", {std::to_string(rows)}), kept}),
                    CaseDatabaseOutcome::Whole, user);
            }
            WriteLog("Case database: the case table is whole but the database could not be rebuilt: " + error);
            what = g_language.GetString("IDS_TXT_DB_NOT_REBUILT", {error});
        } else {
            WriteLog("Case database: the case table itself is damaged: " + tableFinding);
            std::string lost;
            bool repeatedOnly = false;
            rowsAmiss = CaseTableLostOrRepeatedRows(db, lost, &repeatedOnly) && repeatedOnly;
            // A case number held twice loses no case: say what it is.
            what = g_language.GetString(repeatedOnly ? "IDS_TXT_DB_TABLE_REPEATS" : "IDS_TXT_DB_TABLE_DAMAGED");
        }
    }
    // A case held twice, no row lost: without the backup the indexes that
    // lack rows are made from the rows (a unique index the rows repeat a key
    // of cannot be made, and keeps none of the others from it), so the list
    // shows every row; no folder is listed again beside a row whose number
    // may be the folder's own. A table that lost rows is left as it is: the
    // counts, the text index and the record of imported files keep the
    // trace of what it held, and nothing is made down to it.
    const auto goOnWithTheRowsThatRemain = [&](const std::string& lead) {
        WriteLog("Case database: the case table holds a case twice; the indexes that lack rows are made from its " +
                 std::to_string(CountRows(db)) + " rows, and no case folder is listed again");
        LogCountsRepair(db, archiveDir);
        FolderCensus census = TakeFolderCensus(db, archiveDir);
        census.unlisted.clear();
        return OfferRelisting(db, archiveDir, census, lead, CaseDatabaseOutcome::Untrusted, user);
    };

    // Rule 4: the newest backup, when the user agrees.
    BackupSetRow set;
    if (backupFolder.empty() || !FindNewestBackupSet(backupFolder, set)) {
        WriteLog("Case database: no database backup to restore; the program goes on with the damaged database, "
                 "no automatic backup at this start");
        // No backup: no road through one is named.
        const std::string told =
            Paragraphs({damaged, what, kept, g_language.GetString("IDS_TXT_DB_GOES_ON_NO_BACKUP")});
        if (rowsAmiss)
            return goOnWithTheRowsThatRemain(told);
        return Told(user.Tell(told), CaseDatabaseOutcome::Untrusted);
    }
    const std::string date = BackupDateText(set.index.date);
    const Answer answer = user.Ask(
        Paragraphs({damaged, what, kept,
                    g_language.GetString("IDS_TXT_DB_ASK_RESTORE", {date, std::to_string(set.index.caseCount)})}));
    if (answer == Answer::Ended)
        return CaseDatabaseOutcome::Ended;
    if (answer != Answer::Yes) {
        WriteLog("Case database: the restore of backup " + set.stem +
                 " was declined; the program goes on with the damaged database, no automatic backup at this start");
        return rowsAmiss ? goOnWithTheRowsThatRemain("") : CaseDatabaseOutcome::Untrusted;
    }
    const DatabaseRestoreResult result = RestoreDatabaseBackup(db, backupFolder, set.stem, false, MakeBackupName());
    if (result != DatabaseRestoreResult::Restored) {
        WriteLog("Case database: backup " + set.stem + " could not be restored (" +
                 std::to_string(static_cast<int>(result)) + "); the program goes on with the damaged database");
        return Told(user.Tell(Paragraphs({g_language.GetString("IDS_TXT_RESTOREDBFAIL"), goesOn})),
                    CaseDatabaseOutcome::Untrusted);
    }
    LogCountsRepair(db, archiveDir);
    const int64_t rows = CountRows(db);
    WriteLog("Case database: backup " + set.stem + " restored, " + std::to_string(rows) + " cases");
    // Cases recorded after the backup keep their folders: they can be
    // listed again.
    return OfferRelisting(db, archiveDir, TakeFolderCensus(db, archiveDir),
                          g_language.GetString("IDS_TXT_DB_RESTORED", {date, std::to_string(rows)}),
                          CaseDatabaseOutcome::Whole, user, true);
}

CStartupQuestions::Answer TellSetAsideRecordings(const std::vector<SetAsideRecording>& recordings,
                                                 CStartupQuestions& user)
{
    std::string text;
    for (const SetAsideRecording& recording : recordings)
        text = Paragraphs(
            {text, g_language.GetString(recording.part ? "IDS_TXT_UNSAVED_PART" : "IDS_TXT_UNSAVED_RECORDING",
                                        {recording.caseId, recording.path})});
    return text.empty() ? Answer::Yes : user.Tell(text);
}
