/*
 * Cuts a text into a vector of fields and converts a field to a number only when it is asked for.
 * Split replaces the stored fields, and the getters check the index against GetCount before they
 * touch the vector, so a bad index yields an empty text or zero. The overloads with an out
 * parameter forward to the value-returning ones and therefore overwrite their argument even then.
 */
#include "workstation/core/CTokenArray.h"

#include "workstation/core/NumberUtils.h"

#include <cstdlib>
#include <locale.h>

namespace {

// One "C" locale object for the life of the process; newlocale is not
// cheap and the object is read-only once made.
locale_t ClassicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

CTokenArray::CTokenArray(const std::string& text, const std::string& separator)
{
    Split(text, separator);
}

void CTokenArray::Split(const std::string& text, const std::string& separator)
{
    m_fields.clear();
    if (separator.empty()) {
        m_fields.push_back(text);
        return;
    }
    std::string::size_type start = 0;
    for (;;) {
        const auto p = text.find(separator, start);
        if (p == std::string::npos)
            break;
        m_fields.push_back(text.substr(start, p - start));
        // The search resumes behind the whole separator, so matches never overlap and neighbouring
        // separators give an empty field: "a,,b" cut at "," becomes "a", "" and "b".
        start = p + separator.size();
    }
    m_fields.push_back(text.substr(start));
}

int CTokenArray::GetCount() const
{
    return static_cast<int>(m_fields.size());
}

std::string CTokenArray::GetText(int index) const
{
    if (index < 0 || index >= GetCount())
        return {};
    return m_fields[static_cast<size_t>(index)];
}

void CTokenArray::GetText(int index, std::string& out) const
{
    out = GetText(index);
}

int CTokenArray::GetInt(int index) const
{
    if (index < 0 || index >= GetCount())
        return 0;
    return LeadingInt(m_fields[static_cast<size_t>(index)]);
}

void CTokenArray::GetInt(int index, int& out) const
{
    out = GetInt(index);
}

int CTokenArray::GetLong(int index) const
{
    return GetInt(index);
}

void CTokenArray::GetLong(int index, int& out) const
{
    out = GetInt(index);
}

double CTokenArray::GetDouble(int index) const
{
    if (index < 0 || index >= GetCount())
        return 0.0;
    // The locale goes in as an argument, so the process locale is neither consulted nor changed.
    return strtod_l(m_fields[static_cast<size_t>(index)].c_str(), nullptr, ClassicLocale());
}

void CTokenArray::GetDouble(int index, double& out) const
{
    out = GetDouble(index);
}
