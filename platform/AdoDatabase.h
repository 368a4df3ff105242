#pragma once

#include "platform/AdoParameter.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A connection to one SQLite database file: the database object of the kit.
//
// Rules this kit keeps:
// 1. Every value reaches SQL as a bound parameter; SQL text is only ever
//    built from fixed fragments.
// 2. A new database file is created with mode 0600 (owner only).
// 3. No exception leaves the kit: every operation returns success or
//    failure, and the connection keeps the text of the last error.
// 4. One connection may be shared by threads. Each operation takes the
//    connection's lock; a transaction holds it from begin to commit or
//    rollback, so another thread's statement never lands inside it.
// 5. Transactions nest: the outermost is BEGIN IMMEDIATE .. COMMIT, inner
//    ones are savepoints, so a failed inner step rolls back only its part.
class CADODatabase {
public:
    enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };
    static constexpr int kDefaultBusyTimeout_ms = 5000;

    CADODatabase() = default;
    ~CADODatabase();
    CADODatabase(const CADODatabase&) = delete;
    CADODatabase& operator=(const CADODatabase&) = delete;

    // Opens the file. Result: true when open; false with the error text kept
    // (the object then stays closed). An open connection is closed first.
    // A statement waits up to `busyTimeout_ms` for another connection's lock.
    bool Open(const std::string& path, OpenMode mode = OpenMode::ReadWriteCreate,
              int busyTimeout_ms = kDefaultBusyTimeout_ms);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const std::string& GetPath() const { return m_path; }

    // Runs one statement that returns no rows. Result: true when it ran;
    // `rowsChanged` (when given) receives the number of rows it changed.
    bool Execute(const std::string& sql, const std::vector<CADOParameter>& params = {}, int* rowsChanged = nullptr);

    // Runs a statement and reads the first column of its first row.
    // Result: true when it ran and gave a row; `value` is then set.
    bool ExecuteScalar(const std::string& sql, const std::vector<CADOParameter>& params, CADOParameter& value);

    // Transactions (rule 5). Begin returns false when the database is closed
    // or busy; Commit and Rollback return false when no transaction is open
    // or the engine refused.
    bool BeginTransaction();
    bool CommitTransaction();
    bool RollbackTransaction();
    int GetTransactionDepth() const { return m_transactionDepth; }

    int64_t GetLastInsertRowId();

    // Copies the whole database, as one consistent snapshot, into a new file
    // through SQLite's online backup (never a byte copy of the live file).
    // The file is created with mode 0600; an existing file is replaced.
    // Result: true when the copy is complete; false with the file and its
    // journal removed.
    bool BackupToFile(const std::string& path);

    // The text of the last error of this connection (empty after success).
    std::string GetLastError() const;
    // True when the last error was the engine's finding that the file is no
    // database or a damaged one (not a lock, a permission or the disk).
    bool LastErrorIsDamage() const;
    // True when the last error was another connection's lock.
    bool LastErrorIsBusy() const;

    // For the other objects of the kit and for the backup helper.
    sqlite3* GetHandle() const { return m_db; }
    std::recursive_mutex& GetMutex() { return m_mutex; }

    // Prepares a statement and binds the parameters. Result: the statement
    // (the caller finalizes it) or null with the error kept. Call with the
    // mutex held.
    sqlite3_stmt* Prepare(const std::string& sql, const std::vector<CADOParameter>& params);
    void SetError(const std::string& text);
    void SetErrorFromEngine(const std::string& context);
    void ClearError();

private:
    // Commits or rolls back the innermost transaction and releases the lock
    // its begin took. Result: true when it ended as asked.
    bool EndTransaction(bool commit);

    sqlite3* m_db = nullptr;
    std::string m_path;
    mutable std::recursive_mutex m_mutex;
    std::string m_lastError;
    int m_lastErrorCode = 0; // the engine's primary result code, 0 when none
    int m_transactionDepth = 0;
};

// Opens a transaction for the life of the object and rolls it back unless
// Commit was called: an early return or a failed step leaves the database
// as it was.
class CADOTransaction {
public:
    explicit CADOTransaction(CADODatabase& db);
    ~CADOTransaction();
    CADOTransaction(const CADOTransaction&) = delete;
    CADOTransaction& operator=(const CADOTransaction&) = delete;

    // True when the transaction was opened.
    bool IsActive() const { return m_active; }
    // Result: true when committed.
    bool Commit();

private:
    CADODatabase& m_db;
    bool m_active = false;
};
