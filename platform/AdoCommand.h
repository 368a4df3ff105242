#pragma once

#include "platform/AdoParameter.h"

#include <string>
#include <vector>

class CADODatabase;
struct sqlite3_stmt;

// One SQL statement with its parameters, prepared once and run as often as
// needed with new values: the command of the kit. The values are bound,
// never written into the text.
class CADOCommand {
public:
    CADOCommand(CADODatabase& db, std::string sql);
    ~CADOCommand();
    CADOCommand(const CADOCommand&) = delete;
    CADOCommand& operator=(const CADOCommand&) = delete;

    void AddParameter(const CADOParameter& value) { m_params.push_back(value); }
    void SetParameters(std::vector<CADOParameter> values) { m_params = std::move(values); }
    void ClearParameters() { m_params.clear(); }

    // Runs the statement with the current parameters. Result: true when it
    // ran; `rowsChanged` (when given) receives the rows it changed.
    bool Execute(int* rowsChanged = nullptr);
    // Runs a query and reads the first column of its first row. Result: true
    // when it gave a row.
    bool ExecuteScalar(CADOParameter& value);

    std::string GetLastError() const { return m_lastError; }

private:
    bool Bind();
    void Finalize();

    CADODatabase& m_db;
    std::string m_sql;
    std::vector<CADOParameter> m_params;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_lastError;
};
