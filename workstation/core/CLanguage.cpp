/*
 * Turns a text file of sections and "key=value" lines into an in-memory table and answers text
 * lookups from it. Load reads the lines, replaces the escapes and then calls BuildIndex, which
 * maps section and key to a position in m_lines. Lookup goes through that map and hands names the
 * map cannot hold to WalkLookup, which must give the same results from the lines themselves. Both
 * pass the value through ApplyLengthCut. The index stores positions, not text, so m_lines must not
 * change without a new BuildIndex.
 */
#include "workstation/core/CLanguage.h"

#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramFiles.h"

#include <algorithm>
#include <cctype>
#include <sstream>

CLanguage g_language;
// Read afresh by each Load and ListLanguageFiles, so a new value takes effect at the next call;
// texts already loaded stay.
std::string g_languageDir = "Language";

namespace {

constexpr const char* kLanguageExtension = ".ini";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string::size_type FirstNonBlank(const std::string& line)
{
    std::string::size_type i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i;
}

// The search resumes behind the inserted text, so a replacement is not searched again. An empty
// from would match forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    std::string::size_type p = 0;
    while ((p = text.find(from, p)) != std::string::npos) {
        text.replace(p, from.size(), to);
        p += to.size();
    }
}

// A key the index answers exactly: the walk's "key, blanks, =" test then
// equals "the line's text before its first = , right-trimmed, is the key".
bool IsIndexableKey(const std::string& key)
{
    // BuildIndex stores keys cut at the first "=" and right-trimmed, so "A=B" or "A " can never be
    // found there, although the walk can match them.
    return !key.empty() && std::none_of(key.begin(), key.end(), [](char c) { return c == '=' || IsBlank(c); });
}

// The entry key of a line that begins (after blanks) with a letter and
// holds "=": its text before the first "=", trailing blanks removed.
bool EntryKeyOf(const std::string& line, std::string::size_type start, std::string& key,
                std::string::size_type& valueStart)
{
    // For "  AB = x=y" start is 2 and the first "=" is at 5, so the key is "AB" and valueStart is
    // 6; the value keeps its leading blank and its own "=".
    if (start >= line.size() || !IsAsciiLetter(line[start]))
        return false;
    const auto eq = line.find('=', start);
    if (eq == std::string::npos)
        return false;
    auto end = eq;
    while (end > start && IsBlank(line[end - 1]))
        --end;
    key.assign(line, start, end - start);
    valueStart = eq + 1;
    return true;
}

bool IsLanguageFileName(const std::string& name)
{
    // A "/" would lead out of the language folder, and a NUL would end the path early for C file
    // calls, dropping the extension.
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos && name != "." && name != "..";
}

} // namespace

int CLanguage::Load(const std::string& name)
{
    // Emptied before anything can fail, so after a failed load lookups find nothing instead of
    // texts of the previous language.
    m_lines.clear();
    m_sections.clear();
    m_name = name;
    m_problem.clear();
    if (!IsLanguageFileName(name)) {
        m_problem = "\"" + name.substr(0, 40) + "\" names no language file";
        return 0;
    }
    std::string folder = g_languageDir;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string bytes;
    const std::string path = folder + name + kLanguageExtension;
    switch (ReadProgramFile(ProgramFileKind::Language, path, bytes, &m_problem)) {
    case FileReadResult::Ok:
        break;
    case FileReadResult::Missing:
        m_problem = std::string(ProgramFileKindOf(ProgramFileKind::Language).what) + " " + path + " is not there";
        return 0;
    case FileReadResult::Error:
        return 0;
    }
    std::istringstream in(std::move(bytes));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // m_lines is empty only for the first line. A byte order mark left there would hide a "["
        // behind it, and that section would be lost.
        if (m_lines.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        ReplaceAll(line, "\\t", "\t");
        ReplaceAll(line, "\\n", "\n");
        m_lines.push_back(std::move(line));
        line.clear();
    }
    BuildIndex();
    return static_cast<int>(m_lines.size());
}

void CLanguage::BuildIndex()
{
    // The pointer stays valid while sections are added, because unordered_map does not move its
    // elements on a rehash. Null means that lines are being skipped.
    Section* current = nullptr;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const std::string& line = m_lines[i];
        const auto start = FirstNonBlank(line);
        if (start >= line.size())
            continue;
        if (line[start] == '[') {
            // Any line beginning with "[" ends the section, even one without "]", just as
            // WalkLookup stops there with -2.
            if (current != nullptr)
                current->endResult = -2;
            current = nullptr;
            const auto close = line.find(']', start + 1);
            if (close == std::string::npos)
                continue;
            // Only the first header of a name is ever searched.
            auto [it, inserted] = m_sections.try_emplace(line.substr(start + 1, close - start - 1));
            // For a repeated name current stays null, so the entries below the second header are
            // ignored.
            if (inserted)
                current = &it->second;
            continue;
        }
        if (current == nullptr)
            continue;
        std::string key;
        std::string::size_type valueStart = 0;
        // try_emplace keeps the first entry of a repeated key.
        if (EntryKeyOf(line, start, key, valueStart))
            current->entries.try_emplace(std::move(key), static_cast<int>(i));
    }
}

int CLanguage::Lookup(const std::string& section, const std::string& key, std::string& out) const
{
    out.clear();
    if (m_lines.empty())
        return -1;
    if (!IsIndexableKey(key) || section.find(']') != std::string::npos)
        return WalkLookup(section, key, out);
    const auto s = m_sections.find(section);
    if (s == m_sections.end())
        return -1;
    const auto e = s->second.entries.find(key);
    if (e == s->second.entries.end())
        return s->second.endResult;
    const std::string& line = m_lines[static_cast<size_t>(e->second)];
    out = ApplyLengthCut(line.substr(line.find('=') + 1));
    return e->second;
}

// The plain walk of the file for keys and sections the index cannot answer
// exactly (blanks or "=" in a key, "]" in a section name).
int CLanguage::WalkLookup(const std::string& section, const std::string& key, std::string& out) const
{
    const std::string header = "[" + section + "]";
    size_t i = 0;
    for (; i < m_lines.size(); ++i) {
        const std::string& line = m_lines[i];
        if (line.compare(FirstNonBlank(line), header.size(), header) == 0)
            break;
    }
    // Steps past the header; when none was found, i is already at the end and the result is -1.
    for (++i; i < m_lines.size(); ++i) {
        const std::string& line = m_lines[i];
        const auto start = FirstNonBlank(line);
        if (start >= line.size())
            continue;
        if (line[start] == '[')
            return -2;
        if (!IsAsciiLetter(line[start]) || line.compare(start, key.size(), key) != 0)
            continue;
        auto p = start + key.size();
        while (p < line.size() && IsBlank(line[p]))
            ++p;
        if (p < line.size() && line[p] == '=') {
            out = ApplyLengthCut(line.substr(p + 1));
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string CLanguage::GetString(const std::string& key) const
{
    std::string text;
    Lookup(kStringSection, key, text);
    return text;
}

std::string CLanguage::GetString(const std::string& key, std::initializer_list<std::string> values) const
{
    std::string text = GetString(key);
    // Searching on behind each inserted value keeps a "%s" inside it untouched: "%s-%s" with "%s"
    // and "b" gives "%s-b".
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

std::string CLanguage::ControlKey(int index)
{
    return "IDC" + std::to_string(index);
}

std::string CLanguage::MenuItemKey(const std::string& prefix, int index)
{
    return prefix + std::to_string(index);
}

std::string CLanguage::MenuPopupPrefix(const std::string& prefix, int index)
{
    // Levels are chained by feeding the result back in: "IDM" and 0 give "IDM0-", whose item 1 has
    // the key "IDM0-1".
    return MenuItemKey(prefix, index) + "-";
}

std::string CLanguage::ApplyLengthCut(const std::string& value)
{
    const auto lt = value.rfind('<');
    const auto gt = value.rfind('>');
    // Without both signs, or with nothing between them as in "<>", the value is returned whole,
    // signs included.
    if (lt == std::string::npos || gt == std::string::npos || gt <= lt + 1)
        return value;
    size_t count = 0;
    for (auto p = lt + 1; p < gt && std::isdigit(static_cast<unsigned char>(value[p])); ++p) {
        count = count * 10 + static_cast<size_t>(value[p] - '0');
        // The cap keeps a long row of digits from overflowing and changes no result, since a value
        // has no more characters than bytes.
        count = std::min<size_t>(count, value.size());
    }
    // Keep `count` code points: stop at the lead byte of the next one.
    size_t seen = 0;
    size_t end = 0;
    // "Größe<3>" stops at byte 4, the lead byte of the third letter's successor, and gives "Grö".
    // With fewer characters than count, end reaches lt and only the "<...>" part goes.
    for (; end < lt; ++end) {
        const auto byte = static_cast<unsigned char>(value[end]);
        if ((byte & 0xC0) != 0x80) {
            if (seen == count)
                break;
            ++seen;
        }
    }
    return value.substr(0, end);
}

int ListLanguageFiles(std::vector<std::string>& names)
{
    names.clear();
    std::string folder = g_languageDir;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::vector<std::string> files;
    ListFolderFiles(folder, files, std::string("*") + kLanguageExtension, false);
    // The match ignores letter case; Load opens "<name>.ini" exactly.
    const std::string extension = kLanguageExtension;
    for (const std::string& file : files) {
        // The strict size test drops a file called just ".ini", which would give an empty name.
        if (file.size() > extension.size() &&
            file.compare(file.size() - extension.size(), extension.size(), extension) == 0)
            names.push_back(file.substr(0, file.size() - extension.size()));
    }
    return 0;
}

std::string BeatCountText(long long count, const CLanguage& language)
{
    std::string unit = language.GetString(count == 1 ? "IDS_TXT_002_ONE" : "IDS_TXT_002");
    // The count is joined on directly, so the unit must bring its own leading blank. Only exactly
    // 1 takes the singular; 0 gives "0 beats".
    if (unit.empty())
        unit = count == 1 ? " beat" : " beats";
    return std::to_string(count) + unit;
}
