/*
 * Keeps registry keys with typed values in memory and mirrors them to one text file in the store's
 * folder. Changes go through Modify and lookups through Read; both hold m_mutex and have
 * LoadLocked read the file on first use. NormalizeKey first turns a caller's key into a path
 * relative to the program's key, and the store is a flat list of such paths in which "" is the
 * root. A change is written at once by SaveLocked or, while a Batch is open, when the outermost
 * Batch commits. A failed write brings the earlier keys back.
 */
#include "platform/RegistryStore.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <pwd.h>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view kFileName = "Registry.txt";
constexpr std::string_view kFileHeader = "CorvellaRegistry 1";
// Callers may spell a key with this prefix or relative to it; the stored paths leave it out.
constexpr std::string_view kProgramKeyParts[] = {"SOFTWARE", "Norvane", "Corvel V2.0.2"};

using Key = CRegistryStore::Key;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Turns a key as callers spell it into its path below the program's key.
// Results: false for a path that leads outside the program's key or holds a
// NUL byte.
bool NormalizeKey(const std::string& key, std::string& relative)
{
    if (key.find('\0') != std::string::npos)
        return false;
    std::vector<std::string_view> parts;
    std::string_view rest(key);
    while (!rest.empty()) {
        const auto slash = rest.find('\\');
        const std::string_view part = rest.substr(0, slash);
        // Empty parts are dropped, so "\Main\\Sub\" becomes "Main\Sub".
        if (!part.empty())
            parts.push_back(part);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    size_t first = 0;
    // A key that starts with the first prefix part is taken as a full path and must then hold the
    // whole prefix, so "SOFTWARE" alone is refused. Any other key counts as relative.
    if (!parts.empty() && EqualsIgnoreAsciiCase(parts[0], kProgramKeyParts[0])) {
        if (parts.size() < std::size(kProgramKeyParts))
            return false;
        for (size_t i = 0; i < std::size(kProgramKeyParts); ++i) {
            if (!EqualsIgnoreAsciiCase(parts[i], kProgramKeyParts[i]))
                return false;
        }
        first = std::size(kProgramKeyParts);
    }
    // The bare prefix, like an empty key, leaves relative empty, which names the root.
    relative.clear();
    for (size_t i = first; i < parts.size(); ++i) {
        if (!relative.empty())
            relative += '\\';
        relative.append(parts[i]);
    }
    return true;
}

// The pointer goes into the vector, so adding or erasing keys makes it invalid.
Key* FindKey(std::vector<Key>& keys, std::string_view path)
{
    for (auto& key : keys) {
        if (EqualsIgnoreAsciiCase(key.path, path))
            return &key;
    }
    return nullptr;
}

// Result: whether path lies below parent ("" is the parent of everything).
bool IsBelow(std::string_view path, std::string_view parent)
{
    if (parent.empty())
        return !path.empty();
    // The backslash test keeps names with a common start apart: for the parent "Lead", "Lead\One"
    // is below it and "Leads\One" is not. The size test comes first and keeps the index in range.
    return path.size() > parent.size() + 1 && StartsWithNoCase(path, parent) && path[parent.size()] == '\\';
}

// Finds the key or makes it, together with the root and each missing parent, so that EnumSubKeys
// can list every level. For "Main\Sub\Leaf" the loop adds "Main" and "Main\Sub", and the last step
// adds the full path. The path must already be normalised, and the returned reference holds only
// until the vector changes.
Key& CreateKeyPath(std::vector<Key>& keys, const std::string& path)
{
    if (!FindKey(keys, ""))
        keys.push_back(Key {"", {}});
    for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        if (!FindKey(keys, std::string_view(path).substr(0, slash)))
            keys.push_back(Key {path.substr(0, slash), {}});
    }
    if (Key* key = FindKey(keys, path))
        return *key;
    keys.push_back(Key {path, {}});
    return keys.back();
}

RegValue* FindValue(Key& key, std::string_view name)
{
    for (auto& [valueName, value] : key.values) {
        if (EqualsIgnoreAsciiCase(valueName, name))
            return &value;
    }
    return nullptr;
}

// Lowest byte first, whatever the machine's own order: 258 in 4 bytes gives 02 01 00 00.
std::string LittleEndian(std::uint64_t value, size_t bytes)
{
    std::string data(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return data;
}

// Starts at the last, highest byte: 02 01 00 00 runs through 0, 0 and 1 to 1 * 256 + 2 = 258.
std::uint64_t FromLittleEndian(const std::string& data)
{
    std::uint64_t value = 0;
    for (size_t i = data.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

// SetValue relies on this check: GetDword and GetQword rebuild the number without looking at the
// length, and Serialize writes no line for a value of type None.
bool ValidValue(const RegValue& value)
{
    switch (value.type) {
    case RegType::String:
    case RegType::Binary:
        return true;
    case RegType::Dword:
        return value.data.size() == 4;
    case RegType::Qword:
        return value.data.size() == 8;
    case RegType::None:
        break;
    }
    return false;
}

// ---- file format -------------------------------------------------------

constexpr char kHex[] = "0123456789abcdef";

// Bytes outside printable ASCII become \x and two digits, so a line break in a value is written as
// \x0a and cannot split its line. LineReader::Quoted undoes this.
std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    out += '"';
    return out;
}

// Gives -1 for any other character. Capitals are read too, although the writer uses small letters.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = ToLowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A line being read: each call takes one token off its front.
class LineReader {
public:
    // Holds only a view, so the text behind it must outlive the reader and the words it returns.
    explicit LineReader(std::string_view line) : m_rest(line) {}

    void SkipBlanks()
    {
        while (!m_rest.empty() && (m_rest[0] == ' ' || m_rest[0] == '\t'))
            m_rest.remove_prefix(1);
    }
    bool AtEnd()
    {
        SkipBlanks();
        return m_rest.empty();
    }
    // Gives an empty word at the end of the line, which ParseValue then refuses.
    std::string_view Word()
    {
        SkipBlanks();
        size_t n = 0;
        while (n < m_rest.size() && m_rest[n] != ' ' && m_rest[n] != '\t')
            ++n;
        const std::string_view word = m_rest.substr(0, n);
        m_rest.remove_prefix(n);
        return word;
    }
    // On false the token is still in the reader and out may hold the part decoded so far, so
    // callers must drop it.
    bool Quoted(std::string& out)
    {
        SkipBlanks();
        out.clear();
        if (m_rest.empty() || m_rest[0] != '"')
            return false;
        size_t i = 1;
        for (;;) {
            if (i >= m_rest.size())
                return false;
            const char c = m_rest[i++];
            if (c == '"')
                break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= m_rest.size())
                return false;
            const char escaped = m_rest[i++];
            if (escaped == '\\' || escaped == '"') {
                out += escaped;
            } else if (escaped == 'x' && i + 1 < m_rest.size() && HexDigit(m_rest[i]) >= 0 &&
                       HexDigit(m_rest[i + 1]) >= 0) {
                // Both digits have been checked by now: \xe9 gives 14 * 16 + 9 = 233, one byte.
                out += static_cast<char>(HexDigit(m_rest[i]) * 16 + HexDigit(m_rest[i + 1]));
                i += 2;
            } else {
                return false;
            }
        }
        m_rest.remove_prefix(i);
        return true;
    }

private:
    std::string_view m_rest;
};

template <typename Number>
bool ParseNumber(std::string_view word, Number& value)
{
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    // The word must be used up to its end, so "12a" is refused; a number too large for the type
    // fails through ec.
    return result.ec == std::errc() && result.ptr == word.data() + word.size() && !word.empty();
}

// A value line does not name its key but belongs to the key line above it, so values must directly
// follow their key.
std::string Serialize(const std::vector<Key>& keys)
{
    std::string out(kFileHeader);
    out += '\n';
    for (const auto& key : keys) {
        out += "key " + Quote(key.path) + "\n";
        for (const auto& [name, value] : key.values) {
            switch (value.type) {
            case RegType::String:
                out += "  string " + Quote(name) + " " + Quote(value.data) + "\n";
                break;
            case RegType::Dword:
                out += "  dword " + Quote(name) + " " + std::to_string(FromLittleEndian(value.data)) + "\n";
                break;
            case RegType::Qword:
                out += "  qword " + Quote(name) + " " + std::to_string(FromLittleEndian(value.data)) + "\n";
                break;
            case RegType::Binary: {
                // Empty data leaves the bare "hex:", which ParseValue reads back as empty.
                out += "  binary " + Quote(name) + " hex:";
                for (const char c : value.data) {
                    out += kHex[static_cast<unsigned char>(c) >> 4];
                    out += kHex[static_cast<unsigned char>(c) & 0x0F];
                }
                out += "\n";
                break;
            }
            case RegType::None:
                break;
            }
        }
    }
    return out;
}

// Parses one value line (after its type word).
// Results: true with name and value set; false when the line is damaged.
bool ParseValue(std::string_view type, LineReader& reader, std::string& name, RegValue& value)
{
    if (!reader.Quoted(name))
        return false;
    if (type == "string") {
        value.type = RegType::String;
        return reader.Quoted(value.data) && reader.AtEnd();
    }
    const std::string_view word = reader.Word();
    if (!reader.AtEnd())
        return false;
    if (type == "dword" || type == "qword") {
        const bool wide = type == "qword";
        std::uint32_t narrow = 0;
        std::uint64_t number = 0;
        // A dword is parsed straight into 32 bits, so 4294967296 is refused instead of being cut
        // to 0.
        if (wide ? !ParseNumber(word, number) : !ParseNumber(word, narrow))
            return false;
        value.type = wide ? RegType::Qword : RegType::Dword;
        value.data = wide ? LittleEndian(number, 8) : LittleEndian(narrow, 4);
        return true;
    }
    if (type == "binary") {
        // The prefix has 4 characters, so an odd word length means half a byte at the end.
        // Refusing it also keeps word[i + 1] in range below.
        if (word.substr(0, 4) != "hex:" || word.size() % 2 != 0)
            return false;
        value.type = RegType::Binary;
        value.data.clear();
        for (size_t i = 4; i < word.size(); i += 2) {
            const int high = HexDigit(word[i]);
            const int low = HexDigit(word[i + 1]);
            if (high < 0 || low < 0)
                return false;
            value.data += static_cast<char>(high * 16 + low);
        }
        return true;
    }
    return false;
}

// Results: true with keys filled; false with problem saying where the text is damaged.
bool Parse(const std::string& text, std::vector<Key>& keys, std::string& problem)
{
    keys.clear();
    size_t lineNumber = 0;
    size_t start = 0;
    // Points into keys. CreateKeyPath may move the elements, so every key line sets it anew.
    Key* current = nullptr;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a line break still counts; start then passes the end of the text and
        // the loop stops.
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        start = end + 1;
        ++lineNumber;
        const auto fail = [&](const char* why) {
            problem = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        if (lineNumber == 1) {
            if (line != kFileHeader)
                return fail("not a registry store file");
            continue;
        }
        // Blank lines and comments are not stored, so the next save writes the file without them.
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        LineReader reader(line);
        const std::string_view type = reader.Word();
        if (type == "key") {
            std::string path;
            std::string normal;
            // Only the normal form is accepted, as Serialize writes it: a path with the program
            // prefix or a doubled backslash differs from it and counts as damage.
            if (!reader.Quoted(path) || !reader.AtEnd() || !NormalizeKey(path, normal) || normal != path)
                return fail("bad key line");
            current = &CreateKeyPath(keys, path);
            continue;
        }
        std::string name;
        RegValue value;
        if (!current)
            return fail("value before any key");
        if (!ParseValue(type, reader, name, value))
            return fail("bad value line");
        // A repeated name keeps its first place and spelling but takes the last value.
        if (RegValue* existing = FindValue(*current, name))
            *existing = std::move(value);
        else
            current->values.emplace_back(std::move(name), std::move(value));
    }
    // The loop did not run, so the header was not checked either. A file of zero length is
    // damaged, while a missing one is simply an empty store.
    if (lineNumber == 0) {
        problem = "empty file";
        return false;
    }
    return true;
}

std::string TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

} // namespace

// ---- CRegistryStore ----------------------------------------------------

CRegistryStore& CRegistryStore::Instance()
{
    // A local static is initialised once even when several threads call at the same time. The file
    // is read later, on first use.
    static CRegistryStore store(DefaultFolder());
    return store;
}

CRegistryStore::CRegistryStore(std::string folder) : m_folder(std::move(folder)) {}

std::string CRegistryStore::DefaultFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        std::string homeDir = home && home[0] == '/' ? home : "";
        if (homeDir.empty()) {
            // Without an absolute HOME the folder comes from the user database. The found entry
            // points into buffer, so pw_dir is copied before buffer goes out of scope.
            struct passwd entry {};
            struct passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
                homeDir = found->pw_dir;
        }
        base = homeDir + "/.config";
    }
    return base + "/Norvane/Corvel V2.0.2";
}

// Forgets everything loaded, including unwritten changes of an open Batch; the next access reads
// the new folder. The depth of 0 tells a Batch that is still open to give up its commit. Messages
// already in m_report stay.
void CRegistryStore::SetFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_folder = folder;
    m_loaded = false;
    m_keys.clear();
    m_writeBlocked = false;
    m_batchDepth = 0;
    m_batchDirty = false;
    m_batchSnapshot.clear();
}

std::string CRegistryStore::GetFolder() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder;
}

std::string CRegistryStore::GetFilePath() const
{
    // The path is built from m_folder here because GetFolder locks the same mutex, which one
    // thread must not lock twice.
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_folder + "/" + std::string(kFileName);
}

// The caller must hold m_mutex. The file is read once per folder, so edits made to it from outside
// afterwards are not seen, and the next save replaces them.
void CRegistryStore::LoadLocked()
{
    if (m_loaded)
        return;
    m_loaded = true;
    m_writeBlocked = false;
    m_keys.clear();
    const std::string path = m_folder + "/" + std::string(kFileName);
    std::string text;
    std::string problem;
    const FileReadResult read = ReadWholeFile(path, text, &problem);
    if (read == FileReadResult::Missing)
        return;
    // A file that exists but cannot be read goes the same way below as one that does not parse.
    if (read == FileReadResult::Ok && Parse(text, m_keys, problem))
        return;
    // Parse may have filled in keys before it met the bad line; a half-read store is not used.
    m_keys.clear();
    // Keep the damaged file for a person to look at; never over an older one.
    const std::string base = path + ".damaged-" + TimeStamp();
    std::string aside = base;
    for (int n = 2; std::filesystem::exists(aside) && n < 1000; ++n)
        aside = base + "-" + std::to_string(n);
    // The name is tested again because the loop also ends when all its numbers up to 999 are
    // taken, and rename would replace that older file.
    if (!std::filesystem::exists(aside) && ::rename(path.c_str(), aside.c_str()) == 0) {
        m_report += "registry store " + path + " is damaged (" + problem + "); kept as " + aside + ", starting empty\n";
    } else {
        m_writeBlocked = true;
        m_report += "registry store " + path + " is damaged (" + problem +
                    ") and cannot be moved aside; changes are kept in memory only\n";
    }
}

// The caller must hold m_mutex and have loaded the store, since the whole file is written from
// m_keys.
bool CRegistryStore::SaveLocked()
{
    const std::string path = m_folder + "/" + std::string(kFileName);
    // A damaged file that could not be moved aside is never overwritten.
    if (m_writeBlocked) {
        m_report += "registry store " + path + " not written: its damaged file is still in the way\n";
        return false;
    }
    // The error code only keeps create_directories from throwing; the write below decides the
    // result.
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    std::string error;
    if (!WriteFileAtomically(path, Serialize(m_keys), &error, 0600)) {
        m_report += "registry store not written: " + error + "\n";
        return false;
    }
    return true;
}

// Runs change on the keys under the lock and saves the outcome. As m_mutex is held, change must
// not call the store's public methods.
template <typename Change>
bool CRegistryStore::Modify(Change change)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    LoadLocked();
    // A batch already holds the copy a failed write goes back to; copying
    // the store again for each of its changes made large batches quadratic.
    if (m_batchDepth > 0) {
        // This edits m_keys directly, so a change that refuses must do so before it alters
        // anything. True means accepted, not yet written.
        const int result = change(m_keys);
        m_batchDirty = m_batchDirty || result > 0;
        return result >= 0;
    }
    std::vector<Key> next = m_keys;
    const int result = change(next); // -1 refused, 0 nothing to do, 1 changed
    if (result <= 0)
        return result == 0;
    // After the swap next holds the old keys, ready to go back if the write fails.
    std::swap(m_keys, next);
    if (!SaveLocked()) {
        m_keys = std::move(next);
        return false;
    }
    return true;
}

// Passes the normalised path to read with m_mutex held, which is why the callers' lambdas use
// m_keys and the free helpers. False means a refused key; a missing one is for read to find out.
template <typename Reader>
bool CRegistryStore::Read(const std::string& key, Reader read)
{
    std::string path;
    if (!NormalizeKey(key, path))
        return false;
    const std::lock_guard<std::mutex> lock(m_mutex);
    LoadLocked();
    read(path);
    return true;
}

bool CRegistryStore::KeyExists(const std::string& key)
{
    bool exists = false;
    Read(key, [&](const std::string& path) { exists = FindKey(m_keys, path) != nullptr; });
    return exists;
}

bool CRegistryStore::CreateKey(const std::string& key)
{
    std::string path;
    if (!NormalizeKey(key, path))
        return false;
    return Modify([&](std::vector<Key>& keys) {
        if (FindKey(keys, path))
            return 0;
        CreateKeyPath(keys, path);
        return 1;
    });
}

bool CRegistryStore::DeleteKey(const std::string& key)
{
    std::string path;
    if (!NormalizeKey(key, path))
        return false;
    return Modify([&](std::vector<Key>& keys) {
        const auto before = keys.size();
        // Subkeys are entries of their own in the flat list and must be removed by path. An empty
        // path clears the whole store, root included; CreateKeyPath makes the root again when
        // needed.
        std::erase_if(keys, [&](const Key& k) { return EqualsIgnoreAsciiCase(k.path, path) || IsBelow(k.path, path); });
        return keys.size() == before ? 0 : 1;
    });
}

std::vector<std::string> CRegistryStore::EnumSubKeys(const std::string& key)
{
    std::vector<std::string> names;
    Read(key, [&](const std::string& path) {
        for (const auto& k : m_keys) {
            if (!IsBelow(k.path, path))
                continue;
            // Cuts off the parent and its backslash: below "Main", "Main\Sub" leaves "Sub". If the
            // rest still holds a backslash, the key lies deeper and is skipped.
            const std::string_view rest = std::string_view(k.path).substr(path.empty() ? 0 : path.size() + 1);
            if (rest.find('\\') == std::string_view::npos)
                names.emplace_back(rest);
        }
    });
    return names;
}

std::vector<std::string> CRegistryStore::EnumValueNames(const std::string& key)
{
    std::vector<std::string> names;
    Read(key, [&](const std::string& path) {
        if (const Key* k = FindKey(m_keys, path)) {
            for (const auto& value : k->values)
                names.push_back(value.first);
        }
    });
    return names;
}

bool CRegistryStore::SetValue(const std::string& key, const std::string& name, const RegValue& value)
{
    std::string path;
    if (!NormalizeKey(key, path) || !ValidValue(value))
        return false;
    return Modify([&](std::vector<Key>& keys) {
        const bool created = FindKey(keys, path) == nullptr;
        Key& k = CreateKeyPath(keys, path);
        if (RegValue* existing = FindValue(k, name)) {
            // Storing the same type and bytes again reports no change, which saves a write of the
            // file.
            if (!created && existing->type == value.type && existing->data == value.data)
                return 0;
            *existing = value;
        } else {
            k.values.emplace_back(name, value);
        }
        return 1;
    });
}

bool CRegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value)
{
    return SetValue(key, name, RegValue {RegType::String, value});
}

bool CRegistryStore::SetDword(const std::string& key, const std::string& name, std::uint32_t value)
{
    return SetValue(key, name, RegValue {RegType::Dword, LittleEndian(value, 4)});
}

bool CRegistryStore::SetQword(const std::string& key, const std::string& name, std::uint64_t value)
{
    return SetValue(key, name, RegValue {RegType::Qword, LittleEndian(value, 8)});
}

bool CRegistryStore::SetBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& value)
{
    // The string serves as a plain byte container, so zero bytes are kept.
    return SetValue(key, name, RegValue {RegType::Binary, std::string(value.begin(), value.end())});
}

bool CRegistryStore::DeleteValue(const std::string& key, const std::string& name)
{
    std::string path;
    if (!NormalizeKey(key, path))
        return false;
    return Modify([&](std::vector<Key>& keys) {
        Key* k = FindKey(keys, path);
        if (!k)
            return 0;
        const auto before = k->values.size();
        std::erase_if(k->values, [&](const auto& value) { return EqualsIgnoreAsciiCase(value.first, name); });
        // The key itself stays, even when its last value is gone.
        return k->values.size() == before ? 0 : 1;
    });
}

// Leaves out as it was when the key is refused or the value is missing.
bool CRegistryStore::GetValue(const std::string& key, const std::string& name, RegValue& out)
{
    bool found = false;
    Read(key, [&](const std::string& path) {
        Key* k = FindKey(m_keys, path);
        if (const RegValue* value = k ? FindValue(*k, name) : nullptr) {
            out = *value;
            found = true;
        }
    });
    return found;
}

bool CRegistryStore::GetString(const std::string& key, const std::string& name, std::string& out)
{
    RegValue value;
    // Types are not converted: a dword asked for as a string gives false, just like a missing
    // value.
    if (!GetValue(key, name, value) || value.type != RegType::String)
        return false;
    out = std::move(value.data);
    return true;
}

bool CRegistryStore::GetDword(const std::string& key, const std::string& name, std::uint32_t& out)
{
    RegValue value;
    if (!GetValue(key, name, value) || value.type != RegType::Dword)
        return false;
    // Nothing is lost in the cast, since SetValue and ParseValue let only 4 bytes in for a dword.
    out = static_cast<std::uint32_t>(FromLittleEndian(value.data));
    return true;
}

bool CRegistryStore::GetQword(const std::string& key, const std::string& name, std::uint64_t& out)
{
    RegValue value;
    if (!GetValue(key, name, value) || value.type != RegType::Qword)
        return false;
    out = FromLittleEndian(value.data);
    return true;
}

bool CRegistryStore::GetBinary(const std::string& key, const std::string& name, std::vector<std::uint8_t>& out)
{
    RegValue value;
    if (!GetValue(key, name, value) || value.type != RegType::Binary)
        return false;
    out.assign(value.data.begin(), value.data.end());
    return true;
}

// Hands over the messages of failed loads and failed writes and clears them, so each is given
// once.
std::string CRegistryStore::TakeLoadReport()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::string report;
    report.swap(m_report);
    return report;
}

// ---- Batch -------------------------------------------------------------

CRegistryStore::Batch::Batch(CRegistryStore& store) : m_store(store)
{
    const std::lock_guard<std::mutex> lock(m_store.m_mutex);
    // Loading comes first so that the snapshot holds the file's keys and not a store still unread.
    m_store.LoadLocked();
    // Only the outermost batch takes a snapshot; inner ones just raise the depth. The depth
    // belongs to the store, so changes from other threads join an open batch too.
    if (m_store.m_batchDepth++ == 0) {
        m_store.m_batchSnapshot = m_store.m_keys;
        m_store.m_batchDirty = false;
    }
}

CRegistryStore::Batch::~Batch()
{
    // A failure here shows only in the report, so a caller who needs the result must call Commit
    // itself.
    if (m_open)
        Commit();
}

bool CRegistryStore::Batch::Commit()
{
    if (!m_open)
        return true;
    m_open = false;
    const std::lock_guard<std::mutex> lock(m_store.m_mutex);
    if (m_store.m_batchDepth == 0) // the store was moved to another folder meanwhile
        return false;
    // With two batches open, the inner commit lowers the depth from 2 to 1 and returns true with
    // nothing written; the outer one reaches 0 and saves.
    if (--m_store.m_batchDepth > 0)
        return true;
    std::vector<Key> snapshot;
    // The swap empties the store's copy on every way out below, so it does not stay in memory
    // after the batch.
    snapshot.swap(m_store.m_batchSnapshot);
    if (!m_store.m_batchDirty)
        return true;
    m_store.m_batchDirty = false;
    if (!m_store.SaveLocked()) {
        // Returns to the keys as they were when the outermost batch opened; all changes made since
        // then are undone together.
        m_store.m_keys = std::move(snapshot);
        return false;
    }
    return true;
}
