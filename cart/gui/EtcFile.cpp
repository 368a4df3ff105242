// Rules of the configuration-file writer:
// 1. The whole file is read, changed in memory and replaced through the
//    shared atomic writer (temporary in the same folder, synced, renamed
//    over the file). A half-written file never appears under the file's
//    name.
// 2. Every line that is not the changed key goes back byte for byte (CR LF
//    lines keep their CR); new lines end in "\n".
// 3. A replaced file keeps its permission bits.
// 4. One process-wide lock serialises writers, so two threads writing
//    different keys of one file do not lose either key.
// 5. Names and values holding a line break are refused: they would add
//    lines the caller never meant to write.
#include "cart/gui/EtcFile.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

std::mutex g_etcWriteLock;

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One line without its "\n"; a CR before it stays in the text.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool IsComment(std::string_view trimmed)
{
    return !trimmed.empty() && (trimmed.front() == '#' || trimmed.front() == ';');
}

// Results: true with the name when the line opens a section.
bool SectionName(const std::string& line, std::string_view& name)
{
    std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// Results: true with the key and the value when the line holds a value.
bool KeyValue(const std::string& line, std::string_view& key, std::string_view& value)
{
    std::string_view t = Trim(line);
    if (t.empty() || IsComment(t) || t.front() == '[')
        return false;
    std::string_view whole = line;
    size_t eq = whole.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(whole.substr(0, eq));
    value = whole.substr(eq + 1);
    if (!value.empty() && value.back() == '\r')
        value.remove_suffix(1);
    return !key.empty();
}

// Where a key of a section sits in the lines. sectionLine is -1 for the
// part before the first section (null section name) and when the section
// is missing (found false); keyLine -1 when the key is missing; endLine is
// one past the section's last non-empty line.
struct KeyPlace {
    bool sectionFound = false;
    int sectionLine = -1;
    int keyLine = -1;
    int endLine = 0;
};

KeyPlace FindKey(const std::vector<std::string>& lines, const char* section, const char* key)
{
    KeyPlace place;
    bool inside = section == nullptr;
    place.sectionFound = inside;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (SectionName(lines[i], name)) {
            if (inside)
                break; // the wanted section ends here
            if (section && name == section) {
                inside = true;
                place.sectionFound = true;
                place.sectionLine = static_cast<int>(i);
                place.endLine = static_cast<int>(i) + 1;
            }
            continue;
        }
        if (!inside)
            continue;
        if (!Trim(lines[i]).empty())
            place.endLine = static_cast<int>(i) + 1;
        std::string_view k, v;
        if (place.keyLine < 0 && KeyValue(lines[i], k, v) && k == key)
            place.keyLine = static_cast<int>(i);
    }
    return place;
}

bool HasLineBreak(const char* s)
{
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

// Results: ETC_OK, ETC_TMPFILEFAILED or ETC_FILEIOFAILED (file unchanged).
int ReplaceFile(const char* target, const std::string& text, mode_t mode)
{
    CAtomicFileWriter file(target);
    if (!file.Open(mode))
        return ETC_TMPFILEFAILED;
    return file.Write(text) && file.Commit(true) ? ETC_OK : ETC_FILEIOFAILED;
}

} // namespace

int GetValueFromEtcFile(const char* etcFile, const char* section, const char* key, char* value, int length)
{
    if (!etcFile)
        return ETC_FILENOTFOUND;
    std::string text;
    if (ReadWholeFile(etcFile, text) != FileReadResult::Ok)
        return ETC_FILENOTFOUND;
    if (!key || !value || length <= 0)
        return ETC_KEYNOTFOUND;
    std::vector<std::string> lines = SplitLines(text);
    KeyPlace place = FindKey(lines, section, key);
    if (!place.sectionFound)
        return ETC_SECTIONNOTFOUND;
    if (place.keyLine < 0)
        return ETC_KEYNOTFOUND;
    std::string_view k, v;
    KeyValue(lines[static_cast<size_t>(place.keyLine)], k, v);
    size_t n = std::min(v.size(), static_cast<size_t>(length - 1));
    std::memcpy(value, v.data(), n);
    value[n] = '\0';
    return ETC_OK;
}

int GetIntValueFromEtcFile(const char* etcFile, const char* section, const char* key, int* value)
{
    char text[64];
    int result = GetValueFromEtcFile(etcFile, section, key, text, sizeof text);
    if (result != ETC_OK)
        return result;
    errno = 0;
    long number = std::strtol(text, nullptr, 0);
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return ETC_INTCONV;
    if (value)
        *value = static_cast<int>(number);
    return ETC_OK;
}

int SetValueToEtcFile(const char* etcFile, const char* section, const char* key, const char* value)
{
    if (!etcFile || !key || !*key || !value || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        std::strchr(key, '='))
        return ETC_FILEIOFAILED;

    std::lock_guard<std::mutex> lock(g_etcWriteLock);
    std::string text;
    mode_t mode = 0644;
    struct stat st {};
    if (stat(etcFile, &st) == 0) {
        if (ReadWholeFile(etcFile, text) != FileReadResult::Ok)
            return ETC_FILEIOFAILED;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return ETC_FILEIOFAILED;
    }

    std::vector<std::string> lines = SplitLines(text);
    std::string keyLine = std::string(key) + "=" + value;
    KeyPlace place = FindKey(lines, section, key);
    if (place.keyLine >= 0) {
        std::string& old = lines[static_cast<size_t>(place.keyLine)];
        bool crlf = !old.empty() && old.back() == '\r';
        old = keyLine + (crlf ? "\r" : "");
    } else if (place.sectionFound) {
        lines.insert(lines.begin() + place.endLine, keyLine);
    } else {
        if (!lines.empty())
            lines.emplace_back("");
        std::string header = "[";
        header.append(section).append("]");
        lines.push_back(header);
        lines.push_back(keyLine);
    }

    std::string out;
    for (const std::string& line : lines)
        out.append(line).append("\n");
    return ReplaceFile(etcFile, out, mode);
}
