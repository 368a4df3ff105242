/*
 * Reads the rows of a query one at a time and, when opened on a table, writes single rows back.
 * Open and OpenTable both go through Start, which prepares the statement and fetches, so the first
 * row is current on return; MoveNext fetches the next. Fetch copies the row into m_row, and the
 * getters read that copy. AddNew or Edit begins a change, SetFieldValue collects it in m_pending,
 * and Update turns it into one INSERT or UPDATE. The database object must outlive the recordset.
 */
#include "platform/AdoRecordset.h"

#include "platform/AdoDatabase.h"

#include <mutex>
#include <sqlite3.h>
#include <strings.h>

namespace {

// Table names are code constants; anything but a plain identifier is refused
// so that no outside text can reach the SQL of a table recordset.
bool IsPlainIdentifier(const std::string& name)
{
    // "cases_2" passes; "2cases", "a b" and any name with non-ASCII letters are refused.
    if (name.empty() || name.size() > 64)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// Column names are quoted as identifiers; they come from the table itself.
std::string QuoteIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

CADORecordset::CADORecordset(CADODatabase& db) : m_db(db) {}

CADORecordset::~CADORecordset()
{
    Close();
}

bool CADORecordset::Fail(const std::string& text)
{
    m_lastError = text;
    return false;
}

bool CADORecordset::Open(const std::string& sql, const std::vector<CADOParameter>& params)
{
    Close();
    // Without a row id and with m_table empty, such a recordset is read-only: AddNew and Edit
    // refuse it.
    return Start(sql, params, false);
}

bool CADORecordset::OpenTable(const std::string& table, const std::string& tail,
                              const std::vector<CADOParameter>& params)
{
    Close();
    if (!IsPlainIdentifier(table))
        return Fail("not a table name: " + table);
    m_table = table;
    // The row id comes first, so that Update can find the row again whatever columns the table
    // has. `tail` is appended as it stands, so it has to be fixed text with its values passed in
    // `params`.
    std::string sql = "SELECT rowid, * FROM " + table;
    if (!tail.empty())
        sql += " " + tail;
    if (!Start(sql, params, true)) {
        m_table.clear();
        return false;
    }
    return true;
}

bool CADORecordset::Start(const std::string& sql, const std::vector<CADOParameter>& params, bool hasRowId)
{
    // Held from the prepare through the reading of the error, so the text belongs to this failure
    // and not to another thread's.
    std::lock_guard lock(m_db.GetMutex());
    m_lastError.clear();
    m_statement = m_db.Prepare(sql, params);
    if (!m_statement)
        return Fail(m_db.GetLastError());
    m_hasRowId = hasRowId;
    const int count = sqlite3_column_count(m_statement);
    // The row id is left out of m_columns, so field 0 of a table recordset is column 1 of the
    // statement.
    for (int i = hasRowId ? 1 : 0; i < count; ++i) {
        const char* name = sqlite3_column_name(m_statement, i);
        m_columns.emplace_back(name ? name : "");
    }
    m_open = true;
    // A false Fetch with no error text means an empty result, which still opens, with no current
    // row. On a real error Close leaves m_lastError alone, so the message survives.
    if (!Fetch() && !m_lastError.empty()) {
        Close();
        return false;
    }
    return true;
}

// Steps the statement and copies the row. Result: true on a row; false at
// the end (m_lastError empty) or on an error (m_lastError set).
bool CADORecordset::Fetch()
{
    std::lock_guard lock(m_db.GetMutex());
    // Cleared first, so the end of the data and an error both leave no current row behind.
    m_row.clear();
    m_eof = true;
    if (!m_statement)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW) {
        m_lastError = std::string("read row: ") + sqlite3_errmsg(m_db.GetHandle());
        return false;
    }
    const int first = m_hasRowId ? 1 : 0;
    if (m_hasRowId)
        m_rowId = sqlite3_column_int64(m_statement, 0);
    m_row.reserve(m_columns.size());
    for (int i = 0; i < static_cast<int>(m_columns.size()); ++i)
        m_row.push_back(CADOParameter::FromColumn(m_statement, i + first));
    m_eof = false;
    return true;
}

// Also run before each open, so it resets all state that depends on the statement, including an
// unfinished edit. It may be called repeatedly.
void CADORecordset::Close()
{
    if (m_statement) {
        std::lock_guard lock(m_db.GetMutex());
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
    m_open = false;
    m_table.clear();
    m_hasRowId = false;
    m_columns.clear();
    m_row.clear();
    m_eof = true;
    m_editMode = EditMode::None;
    m_pending.clear();
}

bool CADORecordset::MoveNext()
{
    if (!m_open || m_eof)
        return Fail("no current row");
    m_lastError.clear();
    // False means either the end or an error; at the end the error text is empty. A further call
    // at the end fails with "no current row".
    return Fetch();
}

std::string CADORecordset::GetFieldName(int index) const
{
    if (index < 0 || index >= GetFieldCount())
        return {};
    return m_columns[index];
}

int CADORecordset::GetFieldIndex(const std::string& name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // Case is ignored, as SQLite does for column names. When a join gives two columns the same
        // name, the first one is found.
        if (strcasecmp(m_columns[i].c_str(), name.c_str()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool CADORecordset::GetFieldValue(const std::string& name, CADOParameter& value) const
{
    const int index = GetFieldIndex(name);
    // On failure `value` keeps what the caller put in it.
    if (m_eof || index < 0)
        return false;
    value = m_row[index];
    return true;
}

bool CADORecordset::GetFieldValue(const std::string& name, std::string& value) const
{
    CADOParameter field;
    if (!GetFieldValue(name, field))
        return false;
    value = field.AsText();
    return true;
}

bool CADORecordset::GetFieldValue(const std::string& name, int& value) const
{
    CADOParameter field;
    if (!GetFieldValue(name, field))
        return false;
    value = static_cast<int>(field.AsInteger());
    return true;
}

bool CADORecordset::GetFieldValue(const std::string& name, SYSTEMTIME& value) const
{
    CADOParameter field;
    if (!GetFieldValue(name, field))
        return false;
    // NULL counts as success but leaves `value` untouched, so the caller should give it a starting
    // value.
    if (field.IsNull())
        return true;
    return ParseSqlDateTime(field.AsText(), value);
}

bool CADORecordset::IsFieldNull(const std::string& name) const
{
    CADOParameter field;
    // A missing column, or no current row, also counts as null.
    return !GetFieldValue(name, field) || field.IsNull();
}

bool CADORecordset::AddNew()
{
    if (!m_open || m_table.empty())
        return Fail("rows can be added only to a table recordset");
    m_editMode = EditMode::AddNew;
    // An empty optional marks a column that was not set, which differs from one set to NULL.
    // Update leaves unset columns out of the SQL.
    m_pending.assign(m_columns.size(), std::nullopt);
    return true;
}

bool CADORecordset::Edit()
{
    if (!m_open || m_table.empty())
        return Fail("only a table recordset can be edited");
    if (m_eof)
        return Fail("no current row");
    m_editMode = EditMode::Edit;
    m_pending.assign(m_columns.size(), std::nullopt);
    return true;
}

bool CADORecordset::SetFieldValue(const std::string& name, const CADOParameter& value)
{
    if (m_editMode == EditMode::None)
        return Fail("not adding or editing a row");
    const int index = GetFieldIndex(name);
    if (index < 0)
        return Fail("no column " + name);
    // Nothing reaches the database yet, and setting a column twice keeps the last value.
    m_pending[index] = value;
    return true;
}

bool CADORecordset::SetFieldValue(const std::string& name, const std::string& value)
{
    // Empty text is stored as NULL here; the const char* overload passes through this one, so a
    // null pointer is too. To store an empty string, pass a CADOParameter.
    return SetFieldValue(name, CADOParameter::TextOrNull(value));
}

bool CADORecordset::SetFieldValue(const std::string& name, const char* value)
{
    return SetFieldValue(name, std::string(value ? value : ""));
}

bool CADORecordset::SetFieldValue(const std::string& name, int value)
{
    return SetFieldValue(name, CADOParameter(value));
}

bool CADORecordset::SetFieldValue(const std::string& name, const SYSTEMTIME& value)
{
    return SetFieldValue(name, CADOParameter(FormatSqlDateTime(value)));
}

void CADORecordset::CancelUpdate()
{
    m_editMode = EditMode::None;
    m_pending.clear();
}

bool CADORecordset::Update()
{
    if (m_editMode == EditMode::None)
        return Fail("not adding or editing a row");
    const EditMode mode = m_editMode;
    // The edit ends before the SQL runs, so after a failed Update the caller must start again with
    // AddNew or Edit.
    std::vector<std::optional<CADOParameter>> pending = std::move(m_pending);
    CancelUpdate();

    std::vector<CADOParameter> params;
    std::string sql;
    if (mode == EditMode::AddNew) {
        std::string names, marks;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (!pending[i])
                continue;
            // Names, marks and params grow together. Setting a and c of columns a, b, c gives
            // ("a","c") VALUES (?,?) with two parameters.
            if (!names.empty()) {
                names += ',';
                marks += ',';
            }
            names += QuoteIdentifier(m_columns[i]);
            marks += '?';
            params.push_back(*pending[i]);
        }
        sql = "INSERT INTO " + m_table +
              (names.empty() ? std::string(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")");
    } else {
        std::string sets;
        for (size_t i = 0; i < pending.size(); ++i) {
            if (!pending[i])
                continue;
            if (!sets.empty())
                sets += ',';
            sets += QuoteIdentifier(m_columns[i]);
            sets += "=?";
            params.push_back(*pending[i]);
        }
        // An edit that set no column succeeds without running any SQL.
        if (sets.empty())
            return true;
        sql = "UPDATE " + m_table + " SET " + sets + " WHERE rowid=?";
        // Added last to match the final "?" of the WHERE clause. It is the id of the row current
        // now, so do not call MoveNext between Edit and Update.
        params.emplace_back(m_rowId);
    }

    // Held across the insert and the reading of its row id, so no other thread can insert in
    // between.
    std::lock_guard lock(m_db.GetMutex());
    int changed = 0;
    if (!m_db.Execute(sql, params, &changed))
        return Fail(m_db.GetLastError());
    if (mode == EditMode::AddNew) {
        m_lastInsertRowId = m_db.GetLastInsertRowId();
    } else {
        // A row id matches at most one row, so a count of 0 means the row was deleted, or its id
        // changed, since it was read.
        if (changed != 1)
            return Fail("the row is no longer in the table");
        // The current row shows what the table now holds.
        for (size_t i = 0; i < pending.size(); ++i) {
            if (pending[i] && i < m_row.size())
                m_row[i] = *pending[i];
        }
    }
    return true;
}
