/*
 * Holds one SQL value and converts it between its C++ form and SQLite's. GetType maps the variant
 * to a type, and the As methods and Bind switch on that, while FromColumn goes the other way and
 * builds a value from a result row. Conversions do not report failure: NULL and text without a
 * number fall back to empty or zero.
 */
#include "platform/AdoParameter.h"

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

CADOParameter CADOParameter::TextOrNull(const std::string& text)
{
    return text.empty() ? CADOParameter() : CADOParameter(text);
}

CADOParameter::Type CADOParameter::GetType() const
{
    // The numbers follow the order of the alternatives in m_value's declaration, so reordering
    // them there means changing them here.
    switch (m_value.index()) {
    case 1:
        return Type::Integer;
    case 2:
        return Type::Real;
    case 3:
        return Type::Text;
    default:
        return Type::Null;
    }
}

std::string CADOParameter::AsText() const
{
    switch (GetType()) {
    case Type::Integer:
        return std::to_string(std::get<int64_t>(m_value));
    case Type::Real: {
        char text[64];
        // Fifteen digits print 0.1 as "0.1" and 2.0 as "2". An exact round trip of a double can
        // need seventeen.
        std::snprintf(text, sizeof text, "%.15g", std::get<double>(m_value));
        return text;
    }
    case Type::Text:
        return std::get<std::string>(m_value);
    default:
        return {};
    }
}

int64_t CADOParameter::AsInteger() const
{
    switch (GetType()) {
    case Type::Integer:
        return std::get<int64_t>(m_value);
    case Type::Real:
        // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<int64_t>(std::get<double>(m_value));
    case Type::Text:
        // "12 mm" gives 12 and "abc" gives 0.
        return std::strtoll(std::get<std::string>(m_value).c_str(), nullptr, 10);
    default:
        return 0;
    }
}

double CADOParameter::AsReal() const
{
    switch (GetType()) {
    case Type::Integer:
        return static_cast<double>(std::get<int64_t>(m_value));
    case Type::Real:
        return std::get<double>(m_value);
    case Type::Text:
        return std::strtod(std::get<std::string>(m_value).c_str(), nullptr);
    default:
        return 0.0;
    }
}

int CADOParameter::Bind(sqlite3_stmt* statement, int index) const
{
    switch (GetType()) {
    case Type::Integer:
        return sqlite3_bind_int64(statement, index, std::get<int64_t>(m_value));
    case Type::Real:
        return sqlite3_bind_double(statement, index, std::get<double>(m_value));
    case Type::Text: {
        const std::string& text = std::get<std::string>(m_value);
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the parameter may be destroyed
        // before the statement is stepped.
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default:
        return sqlite3_bind_null(statement, index);
    }
}

// Columns count from 0, unlike the parameter index of Bind, which counts from 1.
CADOParameter CADOParameter::FromColumn(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return CADOParameter(static_cast<int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return CADOParameter(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return CADOParameter();
    default: {
        // Text and blobs both come back as their bytes.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The length is asked for after the text, because fetching the text may convert the value
        // and change its byte count.
        const int length = sqlite3_column_bytes(statement, column);
        return CADOParameter(std::string(bytes ? bytes : "", bytes ? static_cast<size_t>(length) : 0));
    }
    }
}
