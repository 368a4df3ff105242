#pragma once

#include <string>
#include <vector>

// The fields of one text split on a separator, with typed getters by index.
// Report template parsers read every field through it. Numbers are read in
// the classic "C" locale whatever locale the interface has set, so that
// templates written with '.' decimals read the same everywhere.
class CTokenArray {
public:
    CTokenArray() = default;
    CTokenArray(const std::string& text, const std::string& separator);

    // Empties the array and cuts `text` at every occurrence of `separator`;
    // the text after the last separator is always the last field, so an
    // empty text gives one empty field. An empty separator gives one field.
    void Split(const std::string& text, const std::string& separator);

    // Results: the number of fields.
    int GetCount() const;

    // Results: the field at `index`; the empty text for an index outside
    // the array.
    std::string GetText(int index) const;
    void GetText(int index, std::string& out) const;

    // Results: the leading decimal integer of the field (as atoi reads it,
    // clamped to the int range); 0 for an index outside the array or a
    // field that does not begin with a number.
    int GetInt(int index) const;
    void GetInt(int index, int& out) const;
    int GetLong(int index) const;
    void GetLong(int index, int& out) const;

    // Results: the leading floating-point number of the field (as strtod
    // reads it in the "C" locale); 0 out of range or without a number.
    double GetDouble(int index) const;
    void GetDouble(int index, double& out) const;

    const std::vector<std::string>& Fields() const { return m_fields; }

private:
    std::vector<std::string> m_fields;
};
