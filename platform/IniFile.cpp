/*
 * Reads and edits INI files as lists of lines, so that comments, blank lines and unknown lines
 * survive an edit. ParseText splits the file and JoinText puts it together again; between them,
 * FindSection and FindKey parse lines on demand and give indexes into the list. CIniFile answers
 * its getters from the text held in memory, while its writes go through ModifyFile, which reads
 * the file anew under a mutex for its path, applies the change, replaces the file atomically and
 * then refreshes that text. The GetPrivateProfile-style functions at the end build a CIniFile for
 * one call.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"

#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_set>

namespace {

// Other covers blank lines, comments and lines without "=" or without a name before it; lookups
// pass over them and edits keep them.
enum class LineKind { Other, Section, Key };

// The views point into the parsed line, so they are good only until that line is changed or moved.
struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value; // raw value of a key line
};

constexpr std::string_view kBlanks = " \t\f\v";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Splits at the first "=", so " Path = a=b " gives the name "Path" and the value "a=b". Quotes
// stay in the value; Unquote takes them off for the getters.
ParsedLine ParseLine(std::string_view line, bool firstLine)
{
    // A byte order mark in front of "[" or a key would otherwise become part of the first line and
    // hide its section.
    if (firstLine && line.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        line.remove_prefix(kUtf8Bom.size());
    line = Trim(line);
    ParsedLine parsed;
    if (line.empty() || line[0] == ';' || line[0] == '#')
        return parsed;
    if (line[0] == '[') {
        const auto close = line.find(']');
        parsed.kind = LineKind::Section;
        // Without a closing bracket the rest of the line is the name; text after a bracket is
        // ignored.
        parsed.name = Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return parsed;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return parsed;
    parsed.name = Trim(line.substr(0, eq));
    if (parsed.name.empty())
        return parsed;
    parsed.kind = LineKind::Key;
    parsed.value = Trim(line.substr(eq + 1));
    return parsed;
}

ParsedLine ParseAt(const CIniFile::Text& text, size_t index)
{
    return ParseLine(text.lines[index], index == 0);
}

// The first line's ending stands for the whole file: JoinText writes it after each line, so an
// edited file with mixed endings comes out uniform. "a\r\nb" gives the lines "a" and "b", a "\r\n"
// ending and finalEol false.
CIniFile::Text ParseText(const std::string& data)
{
    CIniFile::Text text;
    const auto firstNl = data.find('\n');
    if (firstNl != std::string::npos && firstNl > 0 && data[firstNl - 1] == '\r')
        text.eol = "\r\n";
    size_t start = 0;
    while (start < data.size()) {
        auto nl = data.find('\n', start);
        const bool hasEol = nl != std::string::npos;
        if (!hasEol)
            nl = data.size();
        size_t end = nl;
        if (end > start && data[end - 1] == '\r')
            --end;
        text.lines.emplace_back(data, start, end - start);
        // Overwritten for each line, so the value left is that of the last one; JoinText uses it
        // to keep a missing final line break missing.
        text.finalEol = hasEol;
        start = nl + 1;
    }
    // An empty file has no last line to judge by; true makes the first lines added to it end with
    // a line break.
    if (text.lines.empty())
        text.finalEol = true;
    return text;
}

std::string JoinText(const CIniFile::Text& text)
{
    std::string data;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        data += text.lines[i];
        if (i + 1 < text.lines.size() || text.finalEol)
            data += text.eol;
    }
    return data;
}

struct SectionRange {
    bool found = false;
    size_t header = 0; // index of the "[name]" line
    size_t end = 0;    // index of the next section's line, or the line count
};

// Finds the first section of that name; a later one with the same name is not merged in. For the
// lines "[A]", "x=1", "[B]", looking for "a" gives header 0 and end 2, so the keys lie between
// header + 1 and end.
SectionRange FindSection(const CIniFile::Text& text, std::string_view section, size_t from = 0)
{
    SectionRange range;
    for (size_t i = from; i < text.lines.size(); ++i) {
        const ParsedLine parsed = ParseAt(text, i);
        if (parsed.kind != LineKind::Section)
            continue;
        if (range.found) {
            range.end = i;
            return range;
        }
        if (EqualsIgnoreAsciiCase(parsed.name, section)) {
            range.found = true;
            range.header = i;
        }
    }
    range.end = text.lines.size();
    return range;
}

// The largest size_t, which no line index reaches.
constexpr size_t kNone = static_cast<size_t>(-1);

// The first of several equal keys wins. The search takes an unfound range too, so callers can pass
// FindSection's result straight in.
size_t FindKey(const CIniFile::Text& text, const SectionRange& range, std::string_view key)
{
    if (!range.found)
        return kNone;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const ParsedLine parsed = ParseAt(text, i);
        if (parsed.kind == LineKind::Key && EqualsIgnoreAsciiCase(parsed.name, key))
            return i;
    }
    return kNone;
}

// Takes off one matching pair of quotes, so blanks inside them survive the trimming done by
// ParseLine. The length test keeps a lone quote character from counting as both ends.
std::string Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool HasLineBreakOrNul(std::string_view s)
{
    // The explicit length 3 is needed because the NUL would otherwise end the set after "\r\n".
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A name with "]" would be cut at that bracket when read back, and a line break would put the rest
// on a line of its own.
bool ValidSection(std::string_view section)
{
    return !section.empty() && !HasLineBreakOrNul(section) && section.find(']') == std::string_view::npos;
}

// Expects a trimmed key. An "=" inside would move the split between name and value, and a leading
// "[", ";" or "#" would make the line read back as a section or a comment.
bool ValidKey(std::string_view key)
{
    return !key.empty() && !HasLineBreakOrNul(key) && key.find('=') == std::string_view::npos && key[0] != '[' &&
           key[0] != ';' && key[0] != '#';
}

bool ValidValue(std::string_view value)
{
    return !HasLineBreakOrNul(value);
}

// Sets key in the first matching section, adding the key after the section's
// last key, or the section at the end of the file.
// Result: whether the text changed.
bool SetKey(CIniFile::Text& text, std::string_view section, std::string_view key, std::string_view value)
{
    const SectionRange range = FindSection(text, section);
    if (!range.found) {
        // A blank line sets the new section apart from what comes before, unless the file is empty
        // or already ends with one.
        if (!text.lines.empty() && !Trim(text.lines.back()).empty())
            text.lines.emplace_back();
        std::string header(1, '[');
        header.append(section).push_back(']');
        text.lines.push_back(std::move(header));
        text.lines.push_back(std::string(key) + "=" + std::string(value));
        text.finalEol = true;
        return true;
    }
    const size_t at = FindKey(text, range, key);
    if (at != kNone) {
        const ParsedLine parsed = ParseAt(text, at);
        // An equal value reports no change, which lets ModifyFile leave the file alone.
        if (parsed.value == value)
            return false;
        // The key keeps the spelling it has in the file. The new line is built completely before
        // the assignment, because parsed.name points into the line being replaced.
        text.lines[at] = std::string(parsed.name) + "=" + std::string(value);
        return true;
    }
    // Starts right below the header for a section without keys. For "[A]", "x=1", "", "[B]" it
    // ends at 2, so the new key goes above the blank line and not below it.
    size_t insertAt = range.header + 1;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (ParseAt(text, i).kind == LineKind::Key)
            insertAt = i + 1;
    }
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                      std::string(key) + "=" + std::string(value));
    // The new key became the last line of the file and gets a line break even if the former last
    // line had none.
    if (insertAt == text.lines.size() - 1)
        text.finalEol = true;
    return true;
}

// Removes each duplicate in the first matching section; if one were left, the next read would find
// it and the key would seem to come back.
bool RemoveKey(CIniFile::Text& text, std::string_view section, std::string_view key)
{
    SectionRange range = FindSection(text, section);
    bool changed = false;
    for (size_t at = FindKey(text, range, key); at != kNone; at = FindKey(text, range, key)) {
        text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(at));
        // One line fewer lies before the next section; without this the search would run into that
        // section's keys.
        --range.end;
        changed = true;
    }
    return changed;
}

bool RemoveSection(CIniFile::Text& text, std::string_view section)
{
    bool changed = false;
    // The section is looked up again after each erase because the indexes have moved. The loop
    // goes on until no section of that name is left, and the comments between its header and the
    // next one go with it.
    for (SectionRange range = FindSection(text, section); range.found; range = FindSection(text, section)) {
        text.lines.erase(text.lines.begin() + static_cast<std::ptrdiff_t>(range.header),
                         text.lines.begin() + static_cast<std::ptrdiff_t>(range.end));
        changed = true;
    }
    return changed;
}

// Gives one mutex per file for the whole process. Paths are made absolute and normalised first, so
// "x.ini" and "a/../x.ini" share a mutex; symbolic links are not resolved.
std::mutex& MutexForPath(const std::string& path)
{
    static std::mutex mapMutex;
    static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
    std::error_code ec;
    std::string key = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec)
        key = path;
    // Guards only the map. The returned reference stays valid after this lock ends, because
    // entries are never removed and each mutex has its own allocation.
    const std::lock_guard<std::mutex> lock(mapMutex);
    auto& slot = mutexes[key];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

// Reads the file; Missing gives an empty text.
bool ReadText(const std::string& path, CIniFile::Text& text, std::string& error)
{
    std::string data;
    const FileReadResult result = ReadWholeFile(path, data, &error);
    // After a failed read data is empty, so text becomes empty as well and nothing of its former
    // contents remains.
    text = ParseText(data);
    return result != FileReadResult::Error;
}

// Applies change to the file's current contents under the file's mutex and
// writes the result when it differs.
// Results: true when the file holds the change; false when it could not be
// read or written (the file is then unchanged). current receives the text
// the file holds afterwards when the call succeeds.
template <typename Change>
bool ModifyFile(const std::string& path, Change change, CIniFile::Text* current, std::string& error)
{
    // Held from the read to the write; otherwise two threads could start from the same contents
    // and the later write would drop the earlier change.
    const std::lock_guard<std::mutex> lock(MutexForPath(path));
    CIniFile::Text text;
    if (!ReadText(path, text, error))
        return false;
    // change reports whether it altered the text, and only then is the file written. On a failed
    // write current keeps its former contents.
    if (change(text) && !WriteFileAtomically(path, JoinText(text), &error))
        return false;
    if (current)
        *current = std::move(text);
    return true;
}

// Names met so far, compared without regard to ASCII letter case, so that a
// listing of n names costs n hash look-ups rather than n squared compares.
class FirstSpellings {
public:
    // Result: true the first time a name is given in any spelling.
    bool IsNew(std::string_view name)
    {
        std::string folded(name);
        for (char& c : folded)
            c = ToLowerAscii(c);
        return m_names.insert(std::move(folded)).second;
    }

private:
    std::unordered_set<std::string> m_names;
};

// Reads an optional sign, then decimal or 0x digits, and stops at the first other character:
// "12abc" gives 12, "-0x1F" gives -31 and "abc" gives 0.
int ParseProfileInt(std::string_view value)
{
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    int base = 10;
    if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    long long magnitude = 0;
    for (; i < value.size(); ++i) {
        const char c = value[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && ToLowerAscii(c) >= 'a' && ToLowerAscii(c) <= 'f')
            digit = ToLowerAscii(c) - 'a' + 10;
        else
            break;
        magnitude = magnitude * base + digit;
        // Capped at one above INT_MAX, 2147483648, on each round, so long digit strings cannot
        // overflow. Negated, that is exactly INT_MIN; without a minus sign the return below cuts
        // it to 2147483647.
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    const long long result = negative ? -magnitude : magnitude;
    return static_cast<int>(result > INT_MAX ? INT_MAX : result);
}

} // namespace

CIniFile::CIniFile(std::string path) : m_path(std::move(path))
{
    Reload();
}

// A missing file counts as success and reads as empty. After a real read error the text is empty
// too, and only the result and the stored error tell the two apart.
bool CIniFile::Reload()
{
    m_error.clear();
    m_readError = !ReadText(m_path, m_text, m_error);
    if (m_readError)
        m_text = Text {};
    return !m_readError;
}

std::string CIniFile::GetString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const
{
    const size_t at = FindKey(m_text, FindSection(m_text, Trim(section)), Trim(key));
    if (at == kNone) {
        // The default loses its trailing blanks but keeps its leading ones: " a " comes back as "
        // a".
        const auto last = defaultValue.find_last_not_of(kBlanks);
        return last == std::string::npos ? std::string() : defaultValue.substr(0, last + 1);
    }
    return Unquote(ParseAt(m_text, at).value);
}

int CIniFile::GetInt(const std::string& section, const std::string& key, int defaultValue) const
{
    const size_t at = FindKey(m_text, FindSection(m_text, Trim(section)), Trim(key));
    if (at == kNone)
        return defaultValue;
    const std::string value = Unquote(ParseAt(m_text, at).value);
    // A key with an empty value gives the default, like a missing key, but text that is not a
    // number gives 0.
    return value.empty() ? defaultValue : ParseProfileInt(value);
}

bool CIniFile::HasSection(const std::string& section) const
{
    return FindSection(m_text, Trim(section)).found;
}

bool CIniFile::HasKey(const std::string& section, const std::string& key) const
{
    return FindKey(m_text, FindSection(m_text, Trim(section)), Trim(key)) != kNone;
}

std::vector<std::string> CIniFile::GetSectionNames() const
{
    std::vector<std::string> names;
    FirstSpellings seen;
    for (size_t i = 0; i < m_text.lines.size(); ++i) {
        const ParsedLine parsed = ParseAt(m_text, i);
        // A repeated section is listed once, at the place and in the spelling of its first header.
        if (parsed.kind == LineKind::Section && seen.IsNew(parsed.name))
            names.emplace_back(parsed.name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> CIniFile::GetSection(const std::string& section) const
{
    std::vector<std::pair<std::string, std::string>> pairs;
    const SectionRange range = FindSection(m_text, Trim(section));
    if (!range.found)
        return pairs;
    FirstSpellings seen;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const ParsedLine parsed = ParseAt(m_text, i);
        // Keeping only the first of equal keys makes the listing agree with what GetString returns
        // for each name.
        if (parsed.kind == LineKind::Key && seen.IsNew(parsed.name))
            pairs.emplace_back(std::string(parsed.name), Unquote(parsed.value));
    }
    return pairs;
}

std::vector<std::string> CIniFile::GetKeyNames(const std::string& section) const
{
    std::vector<std::string> names;
    for (auto& pair : GetSection(section))
        names.push_back(std::move(pair.first));
    return names;
}

bool CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    return WriteSection(section, {{key, value}});
}

bool CIniFile::WriteInt(const std::string& section, const std::string& key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

// All pairs are checked before the file is touched, and all are set in one rewrite, so either the
// whole set arrives or none of it does.
bool CIniFile::WriteSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values)
{
    const std::string_view name = Trim(section);
    bool valid = ValidSection(name);
    for (const auto& [key, value] : values)
        valid = valid && ValidKey(Trim(key)) && ValidValue(value);
    if (!valid) {
        m_error = "refused section, key or value for " + m_path;
        return false;
    }
    return ModifyFile(
        m_path,
        [&](Text& text) {
            bool changed = false;
            // SetKey stands before the "||" on purpose: the other way round, the first change
            // would stop the remaining keys from being set.
            for (const auto& [key, value] : values)
                changed = SetKey(text, name, Trim(key), value) || changed;
            return changed;
        },
        &m_text, m_error);
}

// Deleting a key that is not there succeeds without writing the file, and still refreshes the text
// in memory.
bool CIniFile::DeleteKey(const std::string& section, const std::string& key)
{
    return ModifyFile(
        m_path, [&](Text& text) { return RemoveKey(text, Trim(section), Trim(key)); }, &m_text, m_error);
}

bool CIniFile::DeleteSection(const std::string& section)
{
    return ModifyFile(
        m_path, [&](Text& text) { return RemoveSection(text, Trim(section)); }, &m_text, m_error);
}

// The file is read anew on each call, so changes made by others are seen; for many values, one
// CIniFile costs a single read.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    const std::string& path)
{
    return CIniFile(path).GetString(section, key, defaultValue);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue, const std::string& path)
{
    return CIniFile(path).GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path)
{
    return CIniFile(path).WriteString(section, key, value);
}

std::vector<std::string> GetPrivateProfileSectionNames(const std::string& path)
{
    return CIniFile(path).GetSectionNames();
}

std::vector<std::string> GetPrivateProfileKeyNames(const std::string& section, const std::string& path)
{
    return CIniFile(path).GetKeyNames(section);
}

// Values come without their quotes, so the line k="v" is returned as k=v.
std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& path)
{
    std::vector<std::string> lines;
    for (const auto& [key, value] : CIniFile(path).GetSection(section))
        lines.push_back(key + "=" + value);
    return lines;
}

bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& path)
{
    return CIniFile(path).DeleteKey(section, key);
}

bool DeletePrivateProfileSection(const std::string& section, const std::string& path)
{
    return CIniFile(path).DeleteSection(section);
}
