/*
 * Keeps the patient table in SQLite and the case files beside it in step. OpenDatabase checks the
 * file, sets a damaged one aside and leaves the connection in g_db; while that is null the other
 * calls have no table to work on. Calls that use g_db hold g_lock and run their SQL through
 * Statement or the helpers of the archive clean-up. A search goes from BuildPatientQuery, which
 * makes the condition and its values, to QueryPatients, which binds them and reads the rows with
 * ReadRecord. Calls that delete whole cases take the rows first and the files afterwards, outside
 * the lock.
 */
#include "cart/archive/PatientDatabase.h"

#include "cart/archive/ArchiveCleanup.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Filled by position, so the values follow the field order of PatientInfo. The 14 characters of
// the identity and the terminator fill szID[15] exactly.
PatientInfo g_Patient = {"20070430161900", "200701300001", "DEMO", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// The column order matters: SaveNewPatientInfo inserts by position, without column names. A new
// column also needs an entry in kColumns, or older tables will not get it.
constexpr const char* kCreateTable =
    "CREATE TABLE patients (szID TEXT PRIMARY KEY,szCaseID TEXT,szName TEXT,szDateTime TEXT,iSex "
    "INTEGER,iAge INTEGER,iSys INTEGER,iDia INTEGER,iHeight INTEGER,iWeight INTEGER,iNum INTEGER,iPace "
    "INTEGER,iFilter INTEGER, iInvalid INTEGER, iRace INTEGER)";

// Serves both to delete the files of a case and to recognise case files in the folder. An
// extension added here is therefore also removed by DeleteCaseFiles and ClearArchiveFolder.
constexpr const char* kCaseExtensions[] = {".app", ".qrs", ".tmp", ".ecg", ".recg", ".pace", ".all", ".lost", ".over"};

// Guards g_db, g_dbIsUsb and g_damagedKeptAs. The mutex is not recursive: a function that holds it
// must not call another one that locks it, which is why OpenDatabase and RestoreDatabase use
// CloseLocked and not CloseDatabase.
std::mutex g_lock;
sqlite3* g_db = nullptr;
// The kind of archive g_db was opened on. CloseUsbDatabase goes by this and not by the setting,
// which may have changed since.
bool g_dbIsUsb = false;
// Where the last damaged database was kept, until the screen has said so.
std::string g_damagedKeptAs;

// Any value of the setting other than 1 selects the internal archive.
bool UsbArchive()
{
    return std::atomic_ref<int>(g_Settings.storagedevice).load() == 1;
}

// The caller holds g_lock. Calling it with no open connection is harmless.
void CloseLocked()
{
    if (g_db != nullptr)
        sqlite3_close(g_db);
    g_db = nullptr;
    g_dbIsUsb = false;
}

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        // A failed prepare leaves the object empty: Ok is false and Step gives SQLITE_ERROR, so a
        // loop that waits for SQLITE_ROW simply ends.
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            CART_LOG("%s\n", db ? sqlite3_errmsg(db) : "no database");
            m_statement = nullptr;
        }
    }
    // sqlite3_finalize accepts null, so an empty object needs no test.
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_statement != nullptr; }
    sqlite3_stmt* Get() const { return m_statement; }
    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text at once, so the
    // caller's string may go before Step runs.
    void Text(int index, const char* text) { sqlite3_bind_text(m_statement, index, text, -1, SQLITE_TRANSIENT); }
    void Int(int index, int value) { sqlite3_bind_int(m_statement, index, value); }
    int Step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    std::string ColumnText(int column) const
    {
        // SQLite's pointer is good only until the next step or the finalise, hence the copy. An
        // SQL NULL comes as a null pointer and becomes an empty string.
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

// Cuts the text to size - 1 bytes and always ends it with a zero byte; an 18-byte name just fits
// szName[19].
void CopyText(char* field, size_t size, const std::string& text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

// The recording of a case: ".ecg", or ".recg" when there is no ".ecg".
std::string RecordingFile(const std::string& folder, const std::string& caseId)
{
    const std::string ecg = folder + caseId + ".ecg";
    // With neither file present the ".recg" path is returned all the same; the caller's own stat
    // then finds it missing.
    return StatFileExists(ecg.c_str()) ? ecg : folder + caseId + ".recg";
}

// A null addition marks a column that cannot be added afterwards; a table without it is refused.
struct ColumnDefinition {
    const char* name;
    const char* addition;
};

// The fifteen columns the insert writes, with what an older table gets.
constexpr ColumnDefinition kColumns[] = {
    {"szID", nullptr}, // a table without its key is not a patients table
    {"szCaseID", "ALTER TABLE patients ADD szCaseID TEXT default ''"},
    {"szName", "ALTER TABLE patients ADD szName TEXT default ''"},
    {"szDateTime", "ALTER TABLE patients ADD szDateTime TEXT default ''"},
    {"iSex", "ALTER TABLE patients ADD iSex INTEGER default 0"},
    {"iAge", "ALTER TABLE patients ADD iAge INTEGER default 0"},
    {"iSys", "ALTER TABLE patients ADD iSys INTEGER default 0"},
    {"iDia", "ALTER TABLE patients ADD iDia INTEGER default 0"},
    {"iHeight", "ALTER TABLE patients ADD iHeight INTEGER default 0"},
    {"iWeight", "ALTER TABLE patients ADD iWeight INTEGER default 0"},
    {"iNum", "ALTER TABLE patients ADD iNum INTEGER default 1"},
    {"iPace", "ALTER TABLE patients ADD iPace INTEGER default 0"},
    {"iFilter", "ALTER TABLE patients ADD iFilter INTEGER default 0"},
    {"iInvalid", "ALTER TABLE patients ADD iInvalid INTEGER default 0"},
    {"iRace", "ALTER TABLE patients ADD iRace INTEGER default 0"},
};

// Field 1 of each table_info row is the column name. If the statement fails the list stays empty,
// and AddMissingColumns then stops at szID with -1.
std::vector<std::string> TableColumns(sqlite3* db)
{
    std::vector<std::string> names;
    Statement info(db, "PRAGMA table_info(patients)");
    while (info.Step() == SQLITE_ROW)
        names.push_back(info.ColumnText(1));
    return names;
}

// Results: 0 when the table has every column; -1 when one is missing and
// cannot be added (the rows are left as they were).
int AddMissingColumns(sqlite3* db)
{
    const std::vector<std::string> present = TableColumns(db);
    // Compares without regard to case, as SQLite does with column names; otherwise a column "ISEX"
    // would seem missing and adding iSex would fail as a duplicate.
    auto has = [&](const char* name) {
        for (const std::string& column : present)
            if (sqlite3_stricmp(column.c_str(), name) == 0)
                return true;
        return false;
    };
    for (const ColumnDefinition& column : kColumns) {
        if (has(column.name))
            continue;
        // Columns added before a failure stay in the table. They do no harm: the next open finds
        // them present and goes on with the rest.
        if (column.addition == nullptr || !ExecPatientsSql(db, column.addition)) {
            CART_LOG("nCols:%d, cannot add %s\n", static_cast<int>(present.size()), column.name);
            return -1;
        }
    }
    return 0;
}

// The column numbers follow kRecordColumns, not the table: iRace is number 6 here but the last
// column of the table. Change both together.
void ReadRecord(const Statement& row, PatientInfo* patient)
{
    // Clears the whole record first, so the bytes behind each text's terminator and the padding
    // are zero too.
    std::memset(patient, 0, sizeof(PatientInfo));
    CopyText(patient->szID, sizeof patient->szID, row.ColumnText(0));
    CopyText(patient->szCaseID, sizeof patient->szCaseID, row.ColumnText(1));
    CopyText(patient->szName, sizeof patient->szName, row.ColumnText(2));
    CopyText(patient->szDateTime, sizeof patient->szDateTime, row.ColumnText(3));
    auto column = [&](int i) { return sqlite3_column_int(row.Get(), i); };
    patient->iSex = static_cast<uint8_t>(column(4));
    patient->iAge = static_cast<uint8_t>(column(5));
    patient->iRace = static_cast<uint8_t>(column(6));
    patient->iSys = static_cast<uint8_t>(column(7));
    patient->iDia = static_cast<uint8_t>(column(8));
    patient->iHeight = static_cast<uint8_t>(column(9));
    patient->iWeight = static_cast<uint16_t>(column(10));
    patient->iNum = column(11);
    patient->iPace = static_cast<uint8_t>(column(12));
    patient->iFilter = column(13);
    patient->iInvalid = column(14);
}

// Ends in a blank because the callers append their WHERE directly.
constexpr const char* kRecordColumns = "SELECT szID, szCaseID, szName, szDateTime, iSex, iAge, iRace, iSys, iDia, "
                                       "iHeight, iWeight, iNum, iPace, iFilter, iInvalid FROM patients ";

// "%", "_" and the escape character itself match only themselves.
std::string LikePattern(const std::string& text)
{
    // The backslash is the escape character named in BuildPatientQuery's LIKE clauses. The text
    // 5%_a becomes %5\%\_a%, which finds exactly those four characters anywhere in the column.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// Strips blanks only, not tabs. For "  Li " the first non-blank is at 2 and the last at 3, so 3 -
// 2 + 1 = 2 characters remain; text of blanks alone becomes empty.
std::string Trimmed(const char* text)
{
    std::string value = text;
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// Decides the course of OpenDatabase: go on, set the file aside and start anew, or give up and
// leave the file where it is.
enum class FileState { Sound, Damaged, Unreadable };

// SQLite's own structure check, which reads every page of the tables and
// indexes. A file it cannot read for another reason (a busy or failing
// disk) is not called damaged.
FileState CheckDatabaseFile(sqlite3* db)
{
    Statement check(db, "PRAGMA quick_check");
    const int step = check.Step();
    if (step != SQLITE_ROW) {
        // The low byte is SQLite's primary result code; the extended codes add detail above it.
        // Without the mask a detailed corruption code would match neither constant and the file
        // would count as unreadable.
        const int code = sqlite3_errcode(db) & 0xFF;
        return code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? FileState::Damaged : FileState::Unreadable;
    }
    // A sound file gives the single row "ok"; otherwise the first row describes a problem, and
    // that is enough to decide.
    const std::string verdict = check.ColumnText(0);
    if (verdict == "ok")
        return FileState::Sound;
    CART_LOG("patients.db: %s\n", verdict.c_str());
    return FileState::Damaged;
}

// Moves a damaged database (with its journal) aside under a name of its own
// in the same folder. Results: the new name; empty when it could not move.
std::string KeepDamagedAside(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string kept = path + ".damaged-" + stamp;
    // A second damaged file within the same second gets "-2", the next "-3", so rename never
    // replaces one kept earlier.
    for (int n = 2; StatFileExists(kept.c_str()); ++n)
        kept = path + ".damaged-" + stamp + "-" + std::to_string(n);
    if (rename(path.c_str(), kept.c_str()) != 0)
        return {};
    // The companions must follow the database. A journal left under the old name could be taken
    // for that of the new database and played into it, and the kept file would lack what its
    // journal holds.
    for (const char* companion : {"-journal", "-wal"}) {
        const std::string from = path + companion;
        if (StatFileExists(from.c_str()))
            rename(from.c_str(), (kept + companion).c_str());
    }
    return kept;
}

} // namespace

// Example: an empty szID, szName "Li" and iSex 1 give the condition 1 AND (szName LIKE ? escape
// '\') AND (iSex = ?), with texts "%Li%" and "1" and kinds 0 and 1. Texts and kinds grow together,
// one entry for each placeholder in the same order; QueryPatients relies on that.
PatientQuery BuildPatientQuery(const PatientInfo* condition)
{
    PatientQuery query;
    if (condition == nullptr)
        return query;
    char id[sizeof condition->szID];
    std::memcpy(id, condition->szID, sizeof id);
    id[sizeof id - 1] = '\0';
    const bool any = id[0] != '\0';
    const char* joining = any ? " OR " : " AND ";
    // Starts with the value that does not change the result: 0 for OR, 1 for AND. Each condition
    // can then be appended with the joining word in front, the first one too.
    std::string where = any ? "0" : "1";
    bool added = false;
    auto addText = [&](const char* column, const char* value) {
        const std::string text = Trimmed(value);
        if (text.empty())
            return;
        where += joining;
        where += std::string("(") + column + " LIKE ? escape '\\')";
        query.texts.push_back(LikePattern(text));
        query.kinds.push_back(0);
        added = true;
    };
    // The fields may be full without a terminator, so their length is bounded by the array size.
    std::string name(condition->szName, strnlen(condition->szName, sizeof condition->szName));
    std::string caseId(condition->szCaseID, strnlen(condition->szCaseID, sizeof condition->szCaseID));
    addText("szName", name.c_str());
    addText("szCaseID", caseId.c_str());
    const std::pair<const char*, int> numbers[] = {
        {"iSex", condition->iSex},       {"iAge", condition->iAge}, {"iRace", condition->iRace},
        {"iSys", condition->iSys},       {"iDia", condition->iDia}, {"iHeight", condition->iHeight},
        {"iWeight", condition->iWeight},
    };
    for (const auto& [column, value] : numbers) {
        // Zero means the field was not filled in, so a search for the value 0 itself is not
        // possible.
        if (value == 0)
            continue;
        where += joining;
        where += std::string("(") + column + " = ?)";
        query.texts.push_back(std::to_string(value));
        query.kinds.push_back(1);
        added = true;
    }
    // Without any condition the OR form would be left as "0" and match nothing; "1" lists every
    // case.
    query.where = added ? where : std::string("1");
    return query;
}

std::vector<PatientInfo> QueryPatients(const PatientQuery* query)
{
    std::vector<PatientInfo> rows;
    std::lock_guard<std::mutex> lock(g_lock);
    std::string sql = kRecordColumns;
    // Only the condition text is joined in, which holds fixed column names and placeholders; the
    // values are bound below.
    sql += "WHERE " + (query ? query->where : std::string("1")) + " ORDER BY iNum DESC";
    Statement select(g_db, sql.c_str());
    if (!select.Ok())
        return rows;
    if (query != nullptr) {
        for (size_t i = 0; i < query->texts.size(); ++i) {
            // Numbers travel as text and are turned back here, so that they are bound as integers.
            // Entry i belongs to parameter i + 1.
            if (query->kinds[i] == 1)
                select.Int(static_cast<int>(i) + 1, std::atoi(query->texts[i].c_str()));
            else
                select.Text(static_cast<int>(i) + 1, query->texts[i].c_str());
        }
    }
    int step;
    while ((step = select.Step()) == SQLITE_ROW) {
        PatientInfo patient;
        ReadRecord(select, &patient);
        rows.push_back(patient);
    }
    // The loop also ends on an error. The rows read so far are then dropped, so the caller never
    // takes part of the list for the whole.
    if (step != SQLITE_DONE) {
        CART_LOG("err=%s\n", sqlite3_errmsg(g_db));
        rows.clear();
    }
    return rows;
}

// An szID that matches no row still gives 1, since the statement itself succeeds.
int DeletePatientInfo(const char* szID)
{
    if (szID == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    Statement remove(g_db, "DELETE FROM patients WHERE szID = ?");
    if (!remove.Ok())
        return 0;
    remove.Text(1, szID);
    if (remove.Step() != SQLITE_DONE) {
        CART_LOG("%s\n", sqlite3_errmsg(g_db));
        return 0;
    }
    return 1;
}

// Reads the identities before the rows go, because they name the files. If the delete fails, no
// file is touched. The two file passes complement each other: DeleteCaseFiles also reaches bare
// names that are not all digits, while ClearArchiveFolder finds digit-named files that had no row.
int DeleteAllPatients()
{
    std::vector<std::string> all;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        Statement select(g_db, "SELECT szID FROM patients");
        while (select.Step() == SQLITE_ROW)
            all.push_back(select.ColumnText(0));
        if (g_db == nullptr || !ExecPatientsSql(g_db, "DELETE FROM patients WHERE 1"))
            return 0;
    }
    for (const std::string& caseId : all)
        DeleteCaseFiles(caseId.c_str());
    ClearArchiveFolder();
    return 1;
}

// The digit rule protects the rest of the folder: "123.ecg" is a case file, while "patients.db",
// ".ecg", "123.old.ecg" and "a1.ecg" are not.
bool IsCaseFileName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot);
    if (!IsBareName(stem.c_str()) || stem.find('.') != std::string::npos)
        return false;
    for (char c : stem)
        if (c < '0' || c > '9')
            return false;
    for (const char* known : kCaseExtensions)
        if (extension == known)
            return true;
    return false;
}

void ClearArchiveFolder()
{
    const std::string folder = GetArchiveDir();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // The names are gathered first and deleted after closedir, so the folder does not change while
    // it is being read.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (IsCaseFileName(entry->d_name))
            names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names)
        unlink((folder + name).c_str());
}

// Builds the empty table in a ".new" file and renames it over the old one, so the path holds
// either the old or the complete new database. The connection is closed first because it would go
// on using the replaced file.
int RestoreDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    CloseLocked();
    const std::string path = PatientsDatabasePath();
    const std::string fresh = path + ".new";
    // A ".new" file left by an interrupted run would already hold the table and make CREATE TABLE
    // fail.
    unlink(fresh.c_str());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(fresh.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              ExecPatientsSql(db, kCreateTable);
    // Needed after a failed open too, since SQLite may hand out a handle even then; null is
    // accepted.
    sqlite3_close(db);
    if (ok) {
        // The contents must reach the disk before the rename; otherwise a power cut could leave
        // the final name on an incomplete file.
        int fd = open(fresh.c_str(), O_RDONLY);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
    }
    // The old table goes only when the new one is in place.
    if (!ok || rename(fresh.c_str(), path.c_str()) != 0) {
        CART_LOG("createDatabase failed\n");
        unlink(fresh.c_str());
        return -1;
    }
    return 0;
}

std::string GetArchiveDir()
{
    return UsbArchive() ? CartPath(CartPathId::UsbArchiveDir) : CartProgramFile("archive/");
}

std::string PatientsDatabasePath()
{
    return GetArchiveDir() + "patients.db";
}

// The old connection is closed first, so after any failure g_db is null and no call goes on with
// the previous device. g_db is set only at the end, when the file has passed the check and the
// table has all its columns.
int OpenDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    CloseLocked();
    const std::string folder = GetArchiveDir();
    // Fails harmlessly when the folder exists; if it cannot be made, the open below fails.
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "patients.db";
    CART_LOG("dbExist:%d\n", StatFileExists(path.c_str()));
    sqlite3* db = nullptr;
    auto open = [&] {
        // FULLMUTEX lets SQLite serialise the use of the connection itself, which matters because
        // CurrentPatientsDatabase hands it out beyond g_lock.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) == SQLITE_OK)
            return true;
        CART_LOG("Can't open database.\n");
        sqlite3_close(db);
        db = nullptr;
        return false;
    };
    if (!open())
        return -1;
    // A damaged file would list nothing and take new rows into its damage:
    // it is kept aside, untouched with the case files, and a new table is
    // started.
    const FileState state = CheckDatabaseFile(db);
    // A busy or failing disk may work again later, so the file is neither moved nor replaced.
    if (state == FileState::Unreadable) {
        CART_LOG("-----%s-----\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return -1;
    }
    if (state == FileState::Damaged) {
        sqlite3_close(db);
        db = nullptr;
        const std::string kept = KeepDamagedAside(path);
        if (kept.empty()) {
            CART_LOG("patients.db is damaged and cannot be moved aside\n");
            return -1;
        }
        CART_LOG("patients.db is damaged; kept as %s\n", kept.c_str());
        // Set before the second open, so the notice remains even if the new database cannot be
        // started.
        g_damagedKeptAs = kept;
        if (!open())
            return -1;
    }
    bool haveTable = false;
    {
        Statement check(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'patients'");
        const int step = check.Step();
        if (!check.Ok() || (step != SQLITE_ROW && step != SQLITE_DONE)) {
            CART_LOG("-----%s-----\n", sqlite3_errmsg(db));
            sqlite3_close(db);
            return -1;
        }
        haveTable = step == SQLITE_ROW;
    }
    // Reached with a file just created, or with a sound database that lacks the patients table.
    if (!haveTable && !ExecPatientsSql(db, kCreateTable)) {
        CART_LOG("createDatabase failed\n");
        sqlite3_close(db);
        return -1;
    }
    // An older table (or one with no rows yet) keeps its rows; what the
    // insert needs and the table lacks is added to it.
    if (haveTable && AddMissingColumns(db) != 0) {
        sqlite3_close(db);
        return -1;
    }
    // Runs at each open and turns iInvalid 2 into 0, leaving other values alone. Its result is not
    // used: the database opens even if this fails.
    ExecPatientsSql(db, "UPDATE patients SET iInvalid=0 WHERE iInvalid = 2");
    g_db = db;
    g_dbIsUsb = UsbArchive();
    return 0;
}

// Takes the name out by swapping it with an empty string, so each damaged file is reported once.
std::string TakeDamagedDatabaseNotice()
{
    std::lock_guard<std::mutex> lock(g_lock);
    std::string kept;
    kept.swap(g_damagedKeptAs);
    return kept;
}

void CloseDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    CloseLocked();
}

void CloseUsbDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_dbIsUsb)
        CloseLocked();
}

// The lock covers only the reading of the pointer. It stays valid until the next OpenDatabase,
// RestoreDatabase or close call, so do not keep it across these.
sqlite3* CurrentPatientsDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_db;
}

int GetPatientCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    Statement count(g_db, "SELECT COUNT(szID) FROM patients");
    if (!count.Ok()) {
        CART_LOG(" \nPrepare Error!\n");
        return -1;
    }
    const int step = count.Step();
    if (step == SQLITE_ROW)
        return sqlite3_column_int(count.Get(), 0);
    return step == SQLITE_DONE ? 0 : -1;
}

// Finds the cases without a usable recording and removes their rows under one lock. Files are
// deleted only if the rows went, so a failure leaves both as they were.
void CheckPatients()
{
    const std::string folder = GetArchiveDir();
    std::vector<std::string> empty;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        Statement select(g_db, "SELECT szID FROM patients ORDER BY iNum DESC");
        while (select.Step() == SQLITE_ROW) {
            const std::string caseId = select.ColumnText(0);
            // Such an identity must not become part of a path; its row stays, whatever its files.
            if (!IsBareName(caseId.c_str()))
                continue;
            struct stat info {};
            const std::string recording = RecordingFile(folder, caseId);
            if (stat(recording.c_str(), &info) != 0 || info.st_size == 0)
                empty.push_back(caseId);
        }
        if (!DeletePatientRows(g_db, empty)) {
            CART_LOG(" \nEXEC Error!5\n");
            return;
        }
    }
    for (const std::string& caseId : empty)
        DeleteCaseFiles(caseId.c_str());
}

int GetNextPatientNum(PatientInfo* patient)
{
    if (patient == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    patient->iNum = 1;
    Statement maximum(g_db, "SELECT MAX(iNum) FROM patients");
    // MAX over an empty table still returns a row, with NULL in it; iNum then keeps the 1 set
    // above. With a largest number of 41 it becomes 42. The number is not reserved: two calls
    // without an insert between them get the same one.
    if (maximum.Step() == SQLITE_ROW && sqlite3_column_type(maximum.Get(), 0) != SQLITE_NULL)
        patient->iNum = sqlite3_column_int(maximum.Get(), 0) + 1;
    CART_LOG("iRow:%d\n", patient->iNum);
    return 0;
}

int SaveNewPatientInfo(const PatientInfo* patient)
{
    if (patient == nullptr)
        return 0;
    // Packs four settings into decimal places, which stay apart as long as each part is a single
    // digit: ecgac 1, ecgemg 0, ecgdft 2 and lowpassfilter 3 give 1000 + 0 + 30 + 3 = 1033. This
    // code is stored; the record's own iFilter is ignored.
    const int filter =
        g_Settings.ecgac * 1000 + g_Settings.ecgemg * 100 + (g_Settings.ecgdft + 1) * 10 + g_Settings.lowpassfilter;
    CART_LOG("SaveNewPatientInfo %d pInfo->iAge:%d pInfo->iRace:%d\n", filter, patient->iAge, patient->iRace);
    std::lock_guard<std::mutex> lock(g_lock);
    Statement insert(g_db, "INSERT INTO patients VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert.Ok())
        return 0;
    insert.Text(1, patient->szID);
    insert.Text(2, patient->szCaseID);
    insert.Text(3, patient->szName);
    insert.Text(4, patient->szDateTime);
    // In the order of kCreateTable, with iRace last. Number i goes to parameter 5 + i, so iSex is
    // 5 and iRace 15.
    const int numbers[] = {patient->iSex,    patient->iAge,     patient->iSys, patient->iDia,
                           patient->iHeight, patient->iWeight,  patient->iNum, patient->iPace,
                           filter,           patient->iInvalid, patient->iRace};
    for (int i = 0; i < 11; ++i)
        insert.Int(5 + i, numbers[i]);
    // A second row with the same szID fails here on the primary key, and the stored one stays as
    // it is.
    if (insert.Step() != SQLITE_DONE) {
        CART_LOG("%s\n", sqlite3_errmsg(g_db));
        return 0;
    }
    return 1;
}

int UpdatePatientInfo(const PatientInfo* patient)
{
    if (patient == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    Statement update(g_db, "UPDATE patients SET szCaseID = ?, szName = ?, iSex = ?, iAge = ?, iSys = ?, iDia = ?, "
                           "iHeight = ?, iWeight = ?, iNum = ?, iPace = ?, iInvalid = ?, iRace = ? WHERE szID = ?");
    if (!update.Ok())
        return 0;
    update.Text(1, patient->szCaseID);
    update.Text(2, patient->szName);
    // Parameters 3 to 12 in the order of the SET list; szID follows as 13. Changing one of the two
    // lists alone would store values in the wrong columns.
    const int numbers[] = {patient->iSex,    patient->iAge, patient->iSys,  patient->iDia,     patient->iHeight,
                           patient->iWeight, patient->iNum, patient->iPace, patient->iInvalid, patient->iRace};
    for (int i = 0; i < 10; ++i)
        update.Int(3 + i, numbers[i]);
    update.Text(13, patient->szID);
    // An szID without a row also ends in SQLITE_DONE, so 1 does not prove that a row was changed.
    if (update.Step() != SQLITE_DONE) {
        CART_LOG("%s\n", sqlite3_errmsg(g_db));
        return 0;
    }
    return 1;
}

std::unique_ptr<PatientInfo> GetPatientByID(const char* szID)
{
    if (szID == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    Statement select(g_db, (std::string(kRecordColumns) + "WHERE szID = ?").c_str());
    if (!select.Ok())
        return nullptr;
    select.Text(1, szID);
    if (select.Step() != SQLITE_ROW)
        return nullptr;
    auto patient = std::make_unique<PatientInfo>();
    ReadRecord(select, patient.get());
    // A damaged table with two rows of one identity names no single case.
    if (select.Step() == SQLITE_ROW)
        return nullptr;
    return patient;
}

// The newest case is the one with the largest iNum. On 0 the buffer is left untouched; an identity
// longer than size - 1 bytes is cut.
int GetLastPatientID(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    Statement select(g_db, "SELECT szID FROM patients ORDER by iNum DESC LIMIT 1");
    if (select.Step() != SQLITE_ROW)
        return 0;
    CopyText(buffer, size, select.ColumnText(0));
    return 1;
}

// Works in the folder of the storage device set at the time of the call. Extensions the case does
// not have just make unlink fail, which is ignored.
void DeleteCaseFiles(const char* szID)
{
    if (!IsBareName(szID))
        return;
    const std::string folder = GetArchiveDir();
    for (const char* extension : kCaseExtensions)
        unlink((folder + szID + extension).c_str());
}

void DeleteLastPatients(int n)
{
    // SQLite takes a negative LIMIT as no limit, so without this test n = -1 would delete every
    // case.
    if (n <= 0)
        return;
    std::vector<std::string> oldest;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        Statement select(g_db, "SELECT szID FROM patients ORDER BY iNum ASC LIMIT ?");
        select.Int(1, n);
        while (select.Step() == SQLITE_ROW)
            oldest.push_back(select.ColumnText(0));
        if (!DeletePatientRows(g_db, oldest)) {
            CART_LOG(" \nEXEC Error!4\n");
            return;
        }
    }
    for (const std::string& caseId : oldest)
        DeleteCaseFiles(caseId.c_str());
}

// Directories count as existing too, and any failure of stat, not only a missing file, gives 0.
int StatFileExists(const char* path)
{
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 ? 1 : 0;
}
