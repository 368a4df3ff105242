/*
 * Manages one SQLite connection: opening and checking the file, running statements, nested
 * transactions and backup. Execute and ExecuteScalar each build a temporary CADOCommand, which
 * calls back into Prepare on the same object, so the mutex has to be recursive. BeginTransaction
 * leaves that mutex locked once per nesting level and EndTransaction gives one level back, so a
 * transaction must end on the thread that began it. The error text and code are shared by all
 * threads using the connection.
 */
#include "platform/AdoDatabase.h"

#include "platform/AdoCommand.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates an empty file with mode 0600 when none exists, so the database
// that SQLite then builds in it is never readable by others.
bool CreatePrivateFile(const std::string& path, std::string& error)
{
    // O_EXCL makes the call fail with EEXIST when the file is there, so an existing database keeps
    // its contents and mode and counts as success below.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return true;
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
}

} // namespace

CADODatabase::~CADODatabase()
{
    Close();
}

bool CADODatabase::Open(const std::string& path, OpenMode mode, int busyTimeout_ms)
{
    std::lock_guard lock(m_mutex);
    // Close rolls back any transaction this thread still has open on the old connection. It locks
    // the mutex a second time, which the recursive type allows.
    Close();
    ClearError();
    if (path.empty()) {
        SetError("no database path");
        return false;
    }
    int flags = SQLITE_OPEN_FULLMUTEX;
    if (mode == OpenMode::ReadOnly) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (mode == OpenMode::ReadWriteCreate) {
            std::string error;
            // The file is made before SQLite sees it, and SQLITE_OPEN_CREATE is left out. SQLite
            // accepts an empty file as a new database.
            if (!CreatePrivateFile(path, error)) {
                SetError(error);
                return false;
            }
        }
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, which supplies the message
        // and still has to be closed. It is null only when no memory was left for it.
        SetError(std::string("cannot open ") + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        // Must follow SetError, which sets the code to 0. The low byte is the primary code:
        // SQLITE_CANTOPEN_ISDIR, 526, becomes 14, SQLITE_CANTOPEN.
        m_lastErrorCode = rc & 0xff;
        sqlite3_close(db);
        return false;
    }
    // Set before the schema is read, so that first read already waits for another program's lock.
    sqlite3_busy_timeout(db, busyTimeout_ms);
    sqlite3_extended_result_codes(db, 1);
    // Reading the schema proves the file is a database: a damaged or foreign
    // file fails here rather than at the first query.
    char* message = nullptr;
    if (const int schema = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &message);
        schema != SQLITE_OK) {
        // The lock message gives whole seconds where it can: a timeout of 5000 reads "5 s", one of
        // 1500 reads "1500 ms".
        const int code = schema & 0xff;
        // A lock is no finding about the file.
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            SetError(path + " is locked by another program: it was not free within " +
                     (busyTimeout_ms % 1000 == 0 ? std::to_string(busyTimeout_ms / 1000) + " s"
                                                 : std::to_string(busyTimeout_ms) + " ms"));
        else
            SetError(std::string("not a usable database: ") + path + ": " + (message ? message : ""));
        m_lastErrorCode = code;
        sqlite3_free(message);
        sqlite3_close(db);
        return false;
    }
    // Stored only after every check has passed, so a failed Open leaves the object closed.
    m_db = db;
    m_path = path;
    return true;
}

void CADODatabase::Close()
{
    std::lock_guard lock(m_mutex);
    if (!m_db)
        return;
    // The loop ends even if the engine refuses a rollback, because EndTransaction lowers the depth
    // either way. Each round also returns one lock taken by BeginTransaction.
    while (m_transactionDepth > 0)
        RollbackTransaction();
    // Statements left open by recordsets are finalized by their owners;
    // close_v2 defers the close until they are.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
}

sqlite3_stmt* CADODatabase::Prepare(const std::string& sql, const std::vector<CADOParameter>& params)
{
    if (!m_db) {
        SetError("database not open");
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail) != SQLITE_OK) {
        SetErrorFromEngine("prepare");
        sqlite3_finalize(statement);
        return nullptr;
    }
    // Text holding only blanks or comments compiles without error but gives no statement.
    if (!statement) {
        SetError("empty statement");
        return nullptr;
    }
    // One statement per call: trailing text would otherwise be ignored.
    for (; tail && *tail; ++tail) {
        // "SELECT 1; " passes, while "SELECT 1; SELECT 2" is refused at the second S. A comment
        // after the semicolon is refused as well.
        if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';') {
            SetError("more than one statement in one call");
            sqlite3_finalize(statement);
            return nullptr;
        }
    }
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(statement)) {
        SetError("statement takes " + std::to_string(sqlite3_bind_parameter_count(statement)) + " parameters, " +
                 std::to_string(params.size()) + " given");
        sqlite3_finalize(statement);
        return nullptr;
    }
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].Bind(statement, static_cast<int>(i + 1)) != SQLITE_OK) {
            SetErrorFromEngine("bind");
            sqlite3_finalize(statement);
            return nullptr;
        }
    }
    return statement;
}

bool CADODatabase::Execute(const std::string& sql, const std::vector<CADOParameter>& params, int* rowsChanged)
{
    std::lock_guard lock(m_mutex);
    CADOCommand command(*this, sql);
    command.SetParameters(params);
    const bool ok = command.Execute(rowsChanged);
    // Success clears the previous error text, and failure copies the command's text here before
    // the command is destroyed.
    SetError(ok ? std::string() : command.GetLastError());
    return ok;
}

// `value` is written only when a row came back. A query without rows returns false with "query
// gave no row".
bool CADODatabase::ExecuteScalar(const std::string& sql, const std::vector<CADOParameter>& params, CADOParameter& value)
{
    std::lock_guard lock(m_mutex);
    CADOCommand command(*this, sql);
    command.SetParameters(params);
    const bool ok = command.ExecuteScalar(value);
    SetError(ok ? std::string() : command.GetLastError());
    return ok;
}

bool CADODatabase::BeginTransaction()
{
    // A plain lock instead of a guard, since it has to outlast this call on success. Each failure
    // path below must therefore unlock by itself.
    m_mutex.lock();
    ClearError();
    if (!m_db) {
        SetError("database not open");
        m_mutex.unlock();
        return false;
    }
    // IMMEDIATE takes the write lock now, so a busy database is reported here and not at the first
    // write. With one transaction already open the text is "SAVEPOINT tx1".
    const std::string sql =
        m_transactionDepth == 0 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT tx" + std::to_string(m_transactionDepth);
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        SetErrorFromEngine("begin transaction");
        m_mutex.unlock();
        return false;
    }
    ++m_transactionDepth;
    // The lock stays held until the matching commit or rollback (rule 4).
    return true;
}

bool CADODatabase::CommitTransaction()
{
    return EndTransaction(true);
}

bool CADODatabase::RollbackTransaction()
{
    return EndTransaction(false);
}

// Ends one nesting level. The guard adds a lock of its own, so the mutex is still held after the
// explicit unlock and is released on return. A thread that does not own the transaction waits here
// until the owner has ended it.
bool CADODatabase::EndTransaction(bool commit)
{
    std::lock_guard lock(m_mutex);
    if (m_transactionDepth == 0) {
        SetError("no transaction");
        return false;
    }
    const int depth = m_transactionDepth - 1;
    // The name must match the one BeginTransaction built: it used the depth before counting up, so
    // ending at depth 2 gives "tx1". ROLLBACK TO undoes the changes but keeps the savepoint, and
    // the RELEASE after it removes that.
    const std::string name = "tx" + std::to_string(depth);
    const std::string undo = depth == 0 ? std::string("ROLLBACK") : "ROLLBACK TO " + name + ";RELEASE " + name;
    bool ok;
    if (commit) {
        const std::string sql = depth == 0 ? std::string("COMMIT") : "RELEASE " + name;
        ok = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            // The message is taken before the undo runs, as that call would replace it.
            SetErrorFromEngine("commit");
            // A commit that fails must not leave the transaction half open.
            sqlite3_exec(m_db, undo.c_str(), nullptr, nullptr, nullptr);
        }
    } else {
        ok = sqlite3_exec(m_db, undo.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok)
            SetErrorFromEngine("rollback");
    }
    // The depth drops and the lock is returned even when the engine refused, so every successful
    // begin is paired with exactly one end.
    m_transactionDepth = depth;
    m_mutex.unlock(); // the lock taken by BeginTransaction
    return ok;
}

bool CADODatabase::BackupToFile(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    ClearError();
    if (!m_db) {
        SetError("database not open");
        return false;
    }
    ::unlink(path.c_str());
    // With the old file unlinked, a fresh one is created with mode 0600. A file left in place
    // would keep its own mode.
    std::string error;
    if (!CreatePrivateFile(path, error)) {
        SetError(error);
        return false;
    }
    sqlite3* target = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (ok) {
        // SQLite reports backup errors on the destination connection, which is why the message
        // below is read from `target`.
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_db, "main");
        if (backup) {
            // All pages in one step: one read lock, one consistent copy.
            const int rc = sqlite3_backup_step(backup, -1);
            ok = rc == SQLITE_DONE;
            // An unfinished backup would keep `target` busy and make the close below fail.
            sqlite3_backup_finish(backup);
        } else {
            ok = false;
        }
        if (!ok)
            SetError(std::string("backup to ") + path + ": " + sqlite3_errmsg(target));
    } else {
        SetError("cannot open " + path);
    }
    // Runs after a failed open too, since that may still leave a handle. Testing `ok` keeps the
    // first error text from being overwritten.
    if (sqlite3_close(target) != SQLITE_OK && ok) {
        SetError("cannot close " + path);
        ok = false;
    }
    if (!ok) {
        // The journal goes with the copy it belonged to.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            ::unlink((path + suffix).c_str());
    }
    return ok;
}

int64_t CADODatabase::GetLastInsertRowId()
{
    std::lock_guard lock(m_mutex);
    // SQLite keeps this value per connection, so a caller that wants the id of its own insert must
    // hold the mutex across both calls.
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

std::string CADODatabase::GetLastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool CADODatabase::LastErrorIsDamage() const
{
    std::lock_guard lock(m_mutex);
    return m_lastErrorCode == SQLITE_CORRUPT || m_lastErrorCode == SQLITE_NOTADB;
}

bool CADODatabase::LastErrorIsBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_lastErrorCode == SQLITE_BUSY || m_lastErrorCode == SQLITE_LOCKED;
}

// Also sets the engine code to 0, so a caller that has a code to keep stores it afterwards.
void CADODatabase::SetError(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    m_lastError = text;
    m_lastErrorCode = 0;
}

void CADODatabase::SetErrorFromEngine(const std::string& context)
{
    std::lock_guard lock(m_mutex);
    m_lastError = context + ": " + (m_db ? sqlite3_errmsg(m_db) : "database not open");
    // Extended result codes are switched on in Open, so the code is cut back to its primary byte
    // for the comparisons above.
    m_lastErrorCode = m_db ? sqlite3_errcode(m_db) & 0xff : 0;
}

void CADODatabase::ClearError()
{
    std::lock_guard lock(m_mutex);
    m_lastError.clear();
    m_lastErrorCode = 0;
}

// If the begin fails, m_active stays false and the destructor does nothing, so it cannot roll back
// an outer transaction or release a lock that was not taken.
CADOTransaction::CADOTransaction(CADODatabase& db) : m_db(db)
{
    m_active = m_db.BeginTransaction();
}

CADOTransaction::~CADOTransaction()
{
    if (m_active)
        m_db.RollbackTransaction();
}

bool CADOTransaction::Commit()
{
    if (!m_active)
        return false;
    // Cleared before the commit, because EndTransaction closes this level even when it fails. A
    // rollback from the destructor would then hit the enclosing transaction.
    m_active = false;
    return m_db.CommitTransaction();
}
