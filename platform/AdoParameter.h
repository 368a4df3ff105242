#pragma once

#include <cstdint>
#include <string>
#include <variant>

struct sqlite3_stmt;

// One value that goes into an SQL statement as a bound parameter, or comes
// out of a row: NULL, a 64-bit integer, a double or a text (UTF-8). Values
// never become part of the SQL text, so no value can change what a
// statement does.
class CADOParameter {
public:
    enum class Type { Null, Integer, Real, Text };

    CADOParameter() = default;
    CADOParameter(int value) : m_value(static_cast<int64_t>(value)) {}
    CADOParameter(int64_t value) : m_value(value) {}
    CADOParameter(double value) : m_value(value) {}
    CADOParameter(std::string value) : m_value(std::move(value)) {}
    CADOParameter(const char* value) : m_value(std::string(value ? value : "")) {}

    // A text that is stored as NULL when empty (the case table's rule).
    static CADOParameter TextOrNull(const std::string& text);

    Type GetType() const;
    bool IsNull() const { return GetType() == Type::Null; }

    // The value as text: NULL gives "", numbers their decimal form.
    std::string AsText() const;
    // The value as an integer: NULL gives 0, a text its leading number.
    int64_t AsInteger() const;
    double AsReal() const;

    // Binds the value to parameter `index` (1-based) of a prepared statement.
    // Result: the SQLite result code (SQLITE_OK on success).
    int Bind(sqlite3_stmt* statement, int index) const;

    // Reads column `column` of the statement's current row.
    static CADOParameter FromColumn(sqlite3_stmt* statement, int column);

    bool operator==(const CADOParameter& other) const { return m_value == other.m_value; }

private:
    std::variant<std::monostate, int64_t, double, std::string> m_value;
};
