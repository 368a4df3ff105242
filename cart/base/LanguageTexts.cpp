/*
 * Turns a language file into the texts the screens show. LoadLanguage has ReadLanguage parse the
 * file into entries sorted by key, then calls search to fill the UI text slots; a key without a
 * translation shows as the key itself. The binary search in search depends on that sorting.
 * Listing, enabling and testing a language work on file names alone, where the suffix says whether
 * the language is offered. The two conclusion paths at the end follow the language too, one
 * through the loaded texts and the other through g_Settings.
 */
#include "cart/base/LanguageTexts.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/base/ToolkitFlags.h"
#include "cart/base/UiTextTable.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kLineBufferSize = 256;
constexpr size_t kMaxLines = 2048;
// ReadLanguage counts this limit without a NUL. It holds back continuation lines only, as one
// piece of a line is at most 255 bytes.
constexpr size_t kMaxJoinedValue = 511;
constexpr size_t kConclusionsTempSize = 256;

// Result: where a text is cut to fit maxBytes: on a character boundary for
// UTF-8, byte-wise for a file in a language's single-byte character set.
size_t SlotCutLength(std::string_view text, size_t maxBytes)
{
    return IsValidUtf8(text) ? Utf8PrefixLength(text, maxBytes) : std::min(text.size(), maxBytes);
}

std::string LanguageFilePath(const char* name, const char* suffix)
{
    // The callers check the name with IsBareName before they build a path from it. "French" with
    // ".ini_bk" becomes "language/French.ini_bk" under the program folder.
    return CartProgramFile(std::string("language/") + name + suffix);
}

// Splits off the line end (LF or CR LF); returns the content length.
size_t ContentLength(const std::string& line)
{
    // "ab\r\n" has 4 bytes and gives 2. A CR counts as line end only in front of an LF; a CR at
    // the very end of the file stays content.
    size_t length = line.size();
    if (length > 0 && line[length - 1] == '\n') {
        --length;
        if (length > 0 && line[length - 1] == '\r')
            --length;
    }
    return length;
}

// A CR LF line end becomes LF, as continuation lines keep their line feed.
std::string NormalisedLine(const std::string& line)
{
    const size_t content = ContentLength(line);
    // Equal lengths mean there was no line end, and none may be added: the last line of a file, or
    // a piece of a long line, must join the next text without a gap.
    if (content == line.size())
        return line;
    return line.substr(0, content) + "\n";
}

struct VietPair {
    unsigned char base;
    unsigned char results[5]; // grave, acute, tilde, hook above, dot below; 0 = none
};

// The order must match the columns of VietPair::results, because VietnameseJoin uses the index of
// the mark found here to pick the column.
constexpr unsigned char kToneMarks[5] = {0xCC, 0xEC, 0xDE, 0xD2, 0xF2};

constexpr VietPair kVietPairs[] = {
    {0x61, {0xE0, 0xE1, 0x82, 0x83, 0x81}},
    {0x65, {0xE8, 0xE9, 0xB1, 0xB3, 0xB2}},
    {0x69, {0x94, 0xED, 0x95, 0x96, 0x93}},
    {0x6F, {0x98, 0xF3, 0x99, 0x9A, 0x97}},
    {0x75, {0xF9, 0xFA, 0xB4, 0xB6, 0xB5}},
    {0x79, {0xAB, 0xAA, 0, 0, 0}},
    {0xE2, {0x86, 0x85, 0x87, 0x88, 0x84}},
    {0xE3, {0x8B, 0x8A, 0x8C, 0x8D, 0x89}},
    {0xEA, {0x90, 0x8F, 0x91, 0x92, 0x8E}},
    {0xF4, {0x9D, 0x9C, 0x9E, 0x9F, 0x9B}},
    {0xF5, {0xA2, 0xA1, 0xA3, 0xA4, 0xA0}},
    {0xFD, {0xA7, 0xA6, 0xA8, 0xA9, 0xA5}},
    {0x41, {0, 0, 0, 0, 0xAF}},
    {0x49, {0, 0, 0, 0, 0xB0}},
    {0xC3, {0xAE, 0, 0, 0, 0}},
    {0xD4, {0, 0, 0, 0, 0xAC}},
    {0xDD, {0, 0, 0, 0, 0xAD}},
};

unsigned char VietnameseJoin(unsigned char base, unsigned char mark)
{
    for (int m = 0; m < 5; ++m) {
        if (kToneMarks[m] != mark)
            continue;
        for (const VietPair& pair : kVietPairs) {
            if (pair.base == base)
                return pair.results[m];
        }
    }
    // Reached when the byte is no tone mark or the base has no row. It means the same as a 0 in
    // the table: leave both bytes as they are.
    return 0;
}

} // namespace

int ConvertVietnameseLine(char* line)
{
    if (line == nullptr)
        return 0;
    // The length is taken once, before any NUL is written into the line. Both loops run to this
    // length, so the NULs made below do not end them early.
    const size_t length = std::strlen(line);
    int replaced = 0;
    // Testing i + 1 instead of length - 1 keeps an empty line from wrapping the unsigned length
    // around.
    for (size_t i = 0; i + 1 < length;) {
        const unsigned char joined =
            VietnameseJoin(static_cast<unsigned char>(line[i]), static_cast<unsigned char>(line[i + 1]));
        if (joined != 0) {
            line[i] = static_cast<char>(joined);
            // The mark's byte becomes a NUL that the second loop squeezes out. Stepping by 2 keeps
            // the joined letter from being taken as the base of another pair.
            line[i + 1] = '\0';
            replaced = 1;
            i += 2;
        } else {
            ++i;
        }
    }
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        if (line[i] != '\0')
            line[out++] = line[i];
    }
    line[out] = '\0';
    return replaced;
}

void ReadLanguage(const char* path, LanguageFile& file)
{
    file.entries.clear();
    std::vector<std::string> lines;
    FILE* stream = path ? std::fopen(path, "r") : nullptr;
    if (stream == nullptr) {
        CART_LOG("fopen error\n");
    } else {
        const bool vietnamese = std::strstr(path, "Vietnamese") != nullptr;
        char buffer[kLineBufferSize];
        // fgets takes at most 255 bytes, so a longer line arrives in pieces and each piece counts
        // towards kMaxLines. The rest of a long value normally has no '=' and is put back by the
        // continuation rule below.
        while (lines.size() < kMaxLines && std::fgets(buffer, sizeof buffer, stream) != nullptr) {
            // Our files are UTF-8 and carry precomposed letters; only a line
            // in the old single-byte form is joined.
            if (vietnamese && !IsValidUtf8(buffer))
                ConvertVietnameseLine(buffer);
            lines.emplace_back(buffer);
        }
        std::fclose(stream);
        if (vietnamese && !lines.empty())
            CART_LOG("Convent Vietnamese in runtime\n");
    }

    bool haveEntry = false;
    for (const std::string& raw : lines) {
        if (raw.empty())
            continue;
        const std::string line = NormalisedLine(raw);
        const size_t content = ContentLength(line);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals < content) {
            // The value runs from after the first '=' to the line end, so "a=b=c" gives key "a"
            // and value "b=c", and "a=" gives an empty value.
            file.entries.emplace_back(line.substr(0, equals), line.substr(equals + 1, content - equals - 1));
            haveEntry = true;
        } else if (haveEntry) {
            std::string& value = file.entries.back().second;
            // A value of 500 bytes has room for 11 more; a full one has room 0 and the rest of its
            // lines is dropped. The entry's own line feed was removed above, so "k=one" followed
            // by "two" gives "onetwo" and a line feed.
            const size_t room = value.size() < kMaxJoinedValue ? kMaxJoinedValue - value.size() : 0;
            value += line.substr(0, room);
        }
    }
    // The lookup is a binary search; sorting here keeps a file whose keys are
    // out of order fully usable.
    std::stable_sort(file.entries.begin(), file.entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

char* search(const LanguageFile& file, const char* key, char* slot, size_t capacity, const char* callerFile,
             int callerLine)
{
    // A capacity of 0 must stop here, as capacity - 1 below would wrap to a huge number.
    if (slot == nullptr || capacity == 0)
        return slot;
    const std::string wanted = key ? key : "";
    // lower_bound stops at the first of several equal keys. With the stable sort in ReadLanguage
    // that is the one standing first in the file.
    const auto found = std::lower_bound(file.entries.begin(), file.entries.end(), wanted,
                                        [](const auto& entry, const std::string& k) { return entry.first < k; });
    std::string text;
    // lower_bound gives the place where the key would stand, so the key found there must still be
    // compared.
    if (found == file.entries.end() || found->first != wanted) {
        CART_LOG("error = '%s'\n", wanted.c_str());
        text = wanted;
    } else {
        text = found->second;
        if (text.size() >= capacity) {
            std::printf("%s +%d:'%s(%s)' %d %d\n", callerFile ? callerFile : "", callerLine, wanted.c_str(),
                        text.c_str(), static_cast<int>(text.size()), static_cast<int>(capacity));
        }
    }
    if (text.size() >= capacity)
        text.resize(SlotCutLength(text, capacity - 1));
    // Clearing the whole slot first removes the tail of a longer text from the language before,
    // and supplies the closing NUL, since the text is now at most capacity - 1 bytes.
    std::memset(slot, 0, capacity);
    std::memcpy(slot, text.data(), text.size());
    return slot;
}

int LoadLanguage(const char* name)
{
    // The flag is set before the name is checked, so name may still be null here and is tested
    // before strcmp.
    SetToolkitRussianFlag(name != nullptr && std::strcmp(name, "Russian") == 0);
    if (!IsBareName(name)) {
        CART_LOG("bad language name\n");
        return 0;
    }
    const std::string path = LanguageFilePath(name, ".ini");
    // ReadLanguage has no result, and a missing file would look like an empty one: every slot
    // would then be overwritten with its key. Opening the file first lets the load stop while the
    // slots are untouched.
    const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return 0;

    LanguageFile file;
    ReadLanguage(path.c_str(), file);
    for (size_t i = 0; i < UiTextSlotCount(); ++i) {
        const UiTextSlotDef& def = UiTextSlotAt(i);
        if (def.group == TextGroup::PrintedReport && std::strcmp(def.key, kConclusionsKey) == 0)
            continue;
        search(file, def.key, UiTextSlotBuffer(i), def.capacity, __FILE__, __LINE__);
    }
    // The report heading is never looked up under its own key: it is framed.
    char conclusions[kConclusionsTempSize];
    search(file, kConclusionsKey, conclusions, sizeof conclusions, __FILE__, __LINE__);
    const int heading = UiTextSlotIndex(TextGroup::PrintedReport, kConclusionsKey);
    // A negative index means the table has no such slot, and it must not be cast to size_t.
    if (heading >= 0) {
        const size_t capacity = UiTextSlotAt(static_cast<size_t>(heading)).capacity;
        // A translation "ABC" becomes "<<ABC>>", 7 bytes. In a slot of 8 it fits with its NUL; in
        // a slot of 6 it is cut to "<<ABC", losing the closing marks.
        std::string framed = std::string("<<") + conclusions + ">>";
        if (framed.size() >= capacity)
            framed.resize(SlotCutLength(framed, capacity - 1));
        char* slot = UiTextSlotBuffer(static_cast<size_t>(heading));
        std::memset(slot, 0, capacity);
        std::memcpy(slot, framed.data(), framed.size());
    }
    close(probe);
    return 1;
}

int GetLanguage(char list[][kLanguageNameSize], int enabledOnly)
{
    DIR* dir = opendir(CartProgramFile("language").c_str());
    if (dir == nullptr)
        return 0;
    std::vector<std::string> names;
    // The limit keeps the rows within list, which the caller must size for kLanguageListMax names.
    // It applies before sorting, so in a fuller folder the order of readdir decides which names
    // are kept.
    while (names.size() < static_cast<size_t>(kLanguageListMax)) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        const std::string fileName = entry->d_name;
        if (fileName == "." || fileName == ".." || fileName.size() <= 4)
            continue;
        std::string name;
        // "French.ini" loses 4 bytes and "French.ini_bk" 7, so both give "French". A file named
        // only ".ini_bk" gives an empty name, which is refused below.
        if (fileName.ends_with(".ini"))
            name = fileName.substr(0, fileName.size() - 4);
        else if (!enabledOnly && fileName.ends_with(".ini_bk"))
            name = fileName.substr(0, fileName.size() - 7);
        else
            continue;
        // A longer name would be cut into another language's name.
        if (name.empty() || name.size() >= static_cast<size_t>(kLanguageNameSize) || !IsBareName(name.c_str()))
            continue;
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i < names.size(); ++i) {
        // Names are at most 15 bytes here, so the cleared row always keeps a closing NUL.
        std::memset(list[i], 0, kLanguageNameSize);
        std::memcpy(list[i], names[i].data(), names[i].size());
        CART_LOG("%d: %s\n", static_cast<int>(i), list[i]);
    }
    return static_cast<int>(names.size());
}

int SetLanguageEnabled(const char* name, bool enabled)
{
    if (!IsBareName(name) || (!enabled && std::strcmp(name, "English") == 0))
        return -1;
    const std::string on = LanguageFilePath(name, ".ini");
    const std::string off = LanguageFilePath(name, ".ini_bk");
    const std::string& from = enabled ? off : on;
    const std::string& to = enabled ? on : off;
    struct stat info {};
    // No file under the old name counts as done, so enabling a language that is already enabled
    // gives 0. lstat looks at the entry itself, the same thing rename moves.
    if (lstat(from.c_str(), &info) != 0)
        return 0;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : -1;
}

bool IsLanguageEnabled(const char* name)
{
    struct stat info {};
    return IsBareName(name) && stat(LanguageFilePath(name, ".ini").c_str(), &info) == 0;
}

const char* LanguageCharset()
{
    // The key doubles as the fallback: a language file without this entry leaves "ISO8859-1" in
    // the slot.
    return UiText(TextGroup::MainMenu, "ISO8859-1");
}

int IsRussianLanguage()
{
    return GetToolkitRussianFlag();
}

std::string ConclusionFilePath()
{
    // The name is a translated text, so it follows the language last loaded into the slots, not
    // g_Settings.language.
    const char* name = UiText(TextGroup::PrintedReport, "conclusion.en");
    // A name from the language file stays inside the program folder.
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, "..") == 0)
        name = "conclusion.en";
    return CartProgramFile(name);
}

std::string RhythmConclusionFilePath()
{
    // This goes by the setting, not the loaded texts, so it agrees with ConclusionFilePath only
    // when the language in g_Settings is also the one loaded.
    return CartProgramFile(std::strcmp(g_Settings.language, "Chinese") == 0 ? "conclusionarrhy.cn"
                                                                            : "conclusionarrhy.en");
}
