#pragma once

#include "platform/AdoParameter.h"
#include "platform/SystemTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CADODatabase;
struct sqlite3_stmt;

// The rows of one query, read forward one at a time: the recordset of the
// kit. A recordset opened on a table (OpenTable) also edits its current row
// and adds rows (Edit / AddNew, SetFieldValue, Update), through UPDATE and
// INSERT statements with bound values.
//
// The database object must outlive its recordsets. Failures are reported by
// the result and GetLastError; nothing throws.
class CADORecordset {
public:
    explicit CADORecordset(CADODatabase& db);
    ~CADORecordset();
    CADORecordset(const CADORecordset&) = delete;
    CADORecordset& operator=(const CADORecordset&) = delete;

    // Runs a query and stands on its first row (or at the end when it has
    // none). Result: true when the query ran. Such a recordset is read-only.
    bool Open(const std::string& sql, const std::vector<CADOParameter>& params = {});

    // Opens "SELECT * FROM <table> <tail>" for reading and editing; `tail`
    // holds the WHERE and ORDER BY clauses with "?" for the parameters.
    // Result: true when the query ran; false for a table name that is not a
    // plain identifier.
    bool OpenTable(const std::string& table, const std::string& tail = {},
                   const std::vector<CADOParameter>& params = {});

    void Close();
    bool IsOpen() const { return m_open; }
    bool IsEOF() const { return m_eof; }

    // Moves to the next row. Result: false at the end or on an error (the
    // recordset is then at its end and GetLastError tells which).
    bool MoveNext();

    int GetFieldCount() const { return static_cast<int>(m_columns.size()); }
    std::string GetFieldName(int index) const;
    // Index of a column by name (case-insensitive), -1 when there is none.
    int GetFieldIndex(const std::string& name) const;

    // Reads a column of the current row. Results: false when there is no
    // current row, no such column, or (for a date) a value that is not a
    // date; the out value is then left as it was.
    bool GetFieldValue(const std::string& name, CADOParameter& value) const;
    // Text: NULL gives "", numbers their decimal form.
    bool GetFieldValue(const std::string& name, std::string& value) const;
    // Integer: NULL gives 0.
    bool GetFieldValue(const std::string& name, int& value) const;
    // Date: a NULL column leaves `value` as it was and still succeeds.
    bool GetFieldValue(const std::string& name, SYSTEMTIME& value) const;
    bool IsFieldNull(const std::string& name) const;

    // Starts adding a row / editing the current row of a table recordset.
    bool AddNew();
    bool Edit();
    // Sets a column of the row being added or edited. An empty text is
    // stored as NULL; a date as "YYYY-MM-DD HH:MM:SS".
    bool SetFieldValue(const std::string& name, const CADOParameter& value);
    bool SetFieldValue(const std::string& name, const std::string& value);
    bool SetFieldValue(const std::string& name, const char* value);
    bool SetFieldValue(const std::string& name, int value);
    bool SetFieldValue(const std::string& name, const SYSTEMTIME& value);
    // Writes the added or edited row. Result: true when written; on false the
    // table is as it was. Either way the add or edit has ended.
    bool Update();
    void CancelUpdate();
    bool IsEditing() const { return m_editMode != EditMode::None; }

    // Row id of the row added by the last successful AddNew / Update.
    int64_t GetLastInsertRowId() const { return m_lastInsertRowId; }

    std::string GetLastError() const { return m_lastError; }

private:
    enum class EditMode { None, Edit, AddNew };

    bool Start(const std::string& sql, const std::vector<CADOParameter>& params, bool hasRowId);
    bool Fetch();
    bool Fail(const std::string& text);

    CADODatabase& m_db;
    sqlite3_stmt* m_statement = nullptr;
    std::string m_table;     // set for a table recordset
    bool m_hasRowId = false; // column 0 of the statement is rowid
    std::vector<std::string> m_columns;
    std::vector<CADOParameter> m_row; // current row, one value per column
    int64_t m_rowId = 0;
    bool m_open = false;
    bool m_eof = true;
    EditMode m_editMode = EditMode::None;
    std::vector<std::optional<CADOParameter>> m_pending;
    int64_t m_lastInsertRowId = 0;
    std::string m_lastError;
};
