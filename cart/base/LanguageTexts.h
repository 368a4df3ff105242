// Language texts: "language/<name>.ini" under the program folder fills the
// UI text slots; "<name>.ini_bk" is a language kept on the cart but not
// offered.
//
// File rules:
// 1. One entry a line, "key=value"; the key is every byte before the first
//    '='. Lines are read in pieces of at most 255 bytes, at most 2048 lines.
// 2. The line end (LF, or CR LF) is not part of the value; a last line
//    without a line end keeps all its bytes.
// 3. A line with no '=' is appended whole (line feed included) to the value
//    before it, up to 511 bytes a value; before the first entry it is
//    dropped.
// 4. Keys and values are bytes: no trimming, no escapes. The keys are the
//    English texts of the slot table.
// 5. The entries are sorted by key after reading, so a file out of order
//    still finds every key. Of equal keys the first in the file wins.
// 6. Files we ship are UTF-8. The translation of the key "ISO8859-1" names
//    the language's character set, which selects the toolkit's fonts.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

inline constexpr int kLanguageNameSize = 16; // bytes of a name row, NUL included
inline constexpr int kLanguageListMax = 20;

// The entries of one language file, sorted by key.
struct LanguageFile {
    std::vector<std::pair<std::string, std::string>> entries;
};

// Reads and parses a language file. A file that cannot be opened gives no
// entries (logged).
void ReadLanguage(const char* path, LanguageFile& file);

// Stores the translation of key (or the key) into slot, cut to capacity - 1
// bytes on a character boundary, the rest of the slot filled with NUL.
// callerFile and callerLine label the warning for a cut translation.
// Result: slot.
char* search(const LanguageFile& file, const char* key, char* slot, size_t capacity, const char* callerFile,
             int callerLine);

// Fills every UI text slot from "language/<name>.ini". Results: 1 when the
// slots were filled; 0 when the name is not a bare name or the file cannot be
// opened, and then no slot changes. Sets the toolkit's Russian flag to
// whether name is exactly "Russian".
int LoadLanguage(const char* name);

// Lists language names of "language/": ".ini" files, and with enabledOnly 0
// ".ini_bk" files too; at most 20, sorted by bytes. Result: how many (0 when
// the folder cannot be read).
int GetLanguage(char list[][kLanguageNameSize], int enabledOnly);

// Enables (".ini_bk" -> ".ini") or disables (".ini" -> ".ini_bk") one
// language by renaming its file. English cannot be disabled. Results: 0 when
// done or nothing was to rename; -1 for a name that is not bare, English to
// disable, or a failed rename.
int SetLanguageEnabled(const char* name, bool enabled);

// True when "language/<name>.ini" exists.
bool IsLanguageEnabled(const char* name);

// Joins a CP1258 base letter and its tone mark into the cart's precomposed
// Vietnamese byte, in place. Result: 1 when at least one pair was replaced.
int ConvertVietnameseLine(char* line);

// The character set named by the loaded language ("GB2312", "ISO8859-5",
// "ISO8859-2", "CP1258", anything else Latin-1).
const char* LanguageCharset();

// The toolkit flag for Cyrillic layouts, as LoadLanguage last set it.
int IsRussianLanguage();

// The conclusion files of the interface language, in the program folder:
// the statement texts are in the file the language text of
// "conclusion.en" names, the rhythm texts in "conclusionarrhy.cn" for the
// Chinese interface and "conclusionarrhy.en" otherwise.
std::string ConclusionFilePath();
std::string RhythmConclusionFilePath();
