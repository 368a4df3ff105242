/*
 * Runs one SQL statement, as often as wanted, through a SQLite statement that is prepared at the
 * first run and kept until the destructor. Execute and ExecuteScalar follow the same path: take
 * the connection's lock, call Bind, step, reset. Bind and the engine's error text rely on that
 * lock being held. The command keeps a reference to the database object, which must outlive it.
 */
#include "platform/AdoCommand.h"

#include "platform/AdoDatabase.h"

#include <mutex>
#include <sqlite3.h>

CADOCommand::CADOCommand(CADODatabase& db, std::string sql) : m_db(db), m_sql(std::move(sql)) {}

CADOCommand::~CADOCommand()
{
    Finalize();
}

void CADOCommand::Finalize()
{
    if (m_statement) {
        std::lock_guard lock(m_db.GetMutex());
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

// Prepares the statement on first use, else resets it; then binds the
// current parameters. Call with the database lock held.
bool CADOCommand::Bind()
{
    m_lastError.clear();
    if (!m_statement) {
        // Prepare has already checked the parameter count and bound the values, so the first run
        // skips the code below.
        m_statement = m_db.Prepare(m_sql, m_params);
        if (!m_statement) {
            m_lastError = m_db.GetLastError();
            return false;
        }
        return true;
    }
    // A reset keeps the old bindings, so they are cleared separately before the new values go in.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    if (static_cast<int>(m_params.size()) != sqlite3_bind_parameter_count(m_statement)) {
        m_lastError = "wrong number of parameters";
        return false;
    }
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (m_params[i].Bind(m_statement, static_cast<int>(i + 1)) != SQLITE_OK) {
            m_lastError = std::string("bind: ") + sqlite3_errmsg(m_db.GetHandle());
            return false;
        }
    }
    return true;
}

bool CADOCommand::Execute(int* rowsChanged)
{
    std::lock_guard lock(m_db.GetMutex());
    if (!Bind())
        return false;
    int rc;
    // Rows are stepped over and dropped, so a statement that yields rows still runs to its end.
    do {
        rc = sqlite3_step(m_statement);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE)
        m_lastError = std::string("execute: ") + sqlite3_errmsg(m_db.GetHandle());
    // Reset at once so the statement holds no lock between runs.
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE)
        return false;
    // Read under the same lock as the step, so another thread's statement cannot change the count
    // in between.
    if (rowsChanged)
        *rowsChanged = sqlite3_changes(m_db.GetHandle());
    return true;
}

bool CADOCommand::ExecuteScalar(CADOParameter& value)
{
    std::lock_guard lock(m_db.GetMutex());
    if (!Bind())
        return false;
    const int rc = sqlite3_step(m_statement);
    bool ok = false;
    if (rc == SQLITE_ROW) {
        // The value is copied out before the reset, which ends the life of the column's memory.
        value = CADOParameter::FromColumn(m_statement, 0);
        ok = true;
    } else if (rc == SQLITE_DONE) {
        m_lastError = "query gave no row";
    } else {
        m_lastError = std::string("query: ") + sqlite3_errmsg(m_db.GetHandle());
    }
    sqlite3_reset(m_statement);
    return ok;
}
