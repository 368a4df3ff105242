#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

// Language texts: every text the workstation shows is looked up by key in
// the language file of the chosen interface language, Language/<name>.ini
// beside the program (UTF-8).
//
// File layout:
//   1. "[NAME]" starts section NAME (case-sensitive). Lines are looked at
//      after their leading blanks.
//   2. A line that begins with a letter and holds "=" is an entry: key,
//      optional blanks, "=", value (not trimmed). Other lines are comments.
//   3. "\t" and "\n" anywhere in a line stand for TAB and line feed.
//   4. A value whose last "<" is followed, one or more characters later, by
//      its last ">" is cut: the part before that "<", to as many characters
//      as the leading digits between the two signs say (none: 0).
//   5. Only the first section of a name counts, and within it the first
//      entry of a key; a section ends at the next line beginning with "[".
//   6. Section STRING holds the strings; a dialog's texts are in the section
//      of its template name ("CAPTION", "IDC0", "IDC1" ...), a menu's in the
//      section of the menu ("IDM0", "IDM0-1", "IDM0-1-0" ...).
//
// There is no fall-back language: a missing file, section or key gives the
// empty text. The file is indexed once when loaded; lookups read the index
// without a lock, loads happen on the interface thread only.
class CLanguage {
public:
    CLanguage() = default;
    virtual ~CLanguage() = default;

    // Empties the texts, remembers `name` and reads g_languageDir/<name>.ini.
    // Results: the number of lines read; 0 when the file cannot be opened or
    // the name is not a plain file name (then every lookup gives "").
    int Load(const std::string& name);
    // Why the last Load read no lines ("" when it read the file).
    const std::string& LoadProblem() const { return m_problem; }

    // Looks `key` up in `section`; `out` is emptied first and holds the value
    // (length cut applied) only on success.
    // Results: the index of the entry's line; -1 when there are no lines,
    // the section does not exist or the file ends inside it before the key;
    // -2 when the next section begins before the key.
    int Lookup(const std::string& section, const std::string& key, std::string& out) const;

    // Results: the value of `key` in section STRING; "" when missing.
    std::string GetString(const std::string& key) const;
    // The same with each "%s" in turn replaced by the next value (a value
    // is never searched again); extra values are dropped.
    std::string GetString(const std::string& key, std::initializer_list<std::string> values) const;

    // Results: the key of a dialog's child window n (Z order from 0): "IDC<n>".
    static std::string ControlKey(int index);
    // Results: the key of item `index` of a menu level: the level's prefix
    // followed by the index ("IDM" for the menu bar).
    static std::string MenuItemKey(const std::string& prefix, int index);
    // Results: the prefix of the popup under item `index`: its key and "-".
    static std::string MenuPopupPrefix(const std::string& prefix, int index);
    static constexpr const char* kMenuBarPrefix = "IDM";
    static constexpr const char* kCaptionKey = "CAPTION";
    static constexpr const char* kStringSection = "STRING";

    // Results: `value` after the length cut of rule 4 (characters are UTF-8
    // code points, so a cut never splits one).
    static std::string ApplyLengthCut(const std::string& value);

    // The lines of the loaded file, escapes replaced, in file order.
    const std::vector<std::string>& Lines() const { return m_lines; }
    // The language name last asked for.
    const std::string& Name() const { return m_name; }

private:
    struct Section {
        std::unordered_map<std::string, int> entries; // key -> line index
        int endResult = -1;                           // -2 when ended by "["
    };

    void BuildIndex();
    int WalkLookup(const std::string& section, const std::string& key, std::string& out) const;

    std::vector<std::string> m_lines;
    std::string m_name;
    std::string m_problem;
    std::unordered_map<std::string, Section> m_sections;
};

// The one language object of the program.
extern CLanguage g_language;
// The language folder: "Language" until start-up sets it to the program
// folder's Language sub-folder.
extern std::string g_languageDir;

// A count of beats in the language's words: the count and the text of
// IDS_TXT_002 (" beats"), or of IDS_TXT_002_ONE (" beat") for one beat.
std::string BeatCountText(long long count, const CLanguage& language = g_language);

// Empties `names` and fills it with the names (without ".ini") of the
// language files in g_languageDir, sorted by name.
// Results: 0.
int ListLanguageFiles(std::vector<std::string>& names);
