#pragma once

// INI files with the Windows profile semantics.
//
// Rules:
// 1. Section and key names compare without regard to ASCII letter case; the
//    first matching section, and the first matching key in it, wins.
// 2. A line "[name]" opens a section; "key=value" is a key (blanks around the
//    key and the value are dropped, a value wrapped in matching single or
//    double quotes loses them on reading); lines starting with ';' or '#' and
//    all other lines are kept as they are and never read as keys.
// 3. A missing file reads as empty; reading returns the default only when the
//    key is missing (an empty value is returned as empty).
// 4. A write re-reads the file, changes only the lines it must and keeps every
//    other line, comment and line ending; the file is replaced atomically
//    (AtomicFile.h). A file that exists but cannot be read is never written.
// 5. Writers of one file inside the process are serialised by a mutex per
//    path, so concurrent writes never lose each other's changes. The free
//    functions may be called from any thread; one CIniFile object belongs to
//    one thread at a time.
// 6. Names and values that would change the structure of the file (line
//    breaks; ']' in a section; '=' in a key) are refused with false.
// 7. Bytes are taken as they are: the file's encoding is the caller's concern.

#include <string>
#include <utility>
#include <vector>

class CIniFile {
public:
    // Reads the file at once; a missing file gives an empty copy.
    explicit CIniFile(std::string path);

    const std::string& GetPath() const { return m_path; }

    // Reads the file again. Results: true when the file was read or is
    // missing; false when it exists but cannot be read (the copy is then empty
    // and GetError says why).
    bool Reload();
    // Result: whether the last read failed (see Reload).
    bool HasReadError() const { return m_readError; }
    const std::string& GetError() const { return m_error; }

    // Results: the value of key in section, or defaultValue (trailing blanks
    // removed, as Windows does) when the key is missing.
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& defaultValue = "") const;
    // Results: the value read as a decimal (or "0x" hexadecimal) integer with an
    // optional sign; defaultValue when the key is missing or its value empty;
    // 0 when the value does not start with a number; clamped to the int range.
    int GetInt(const std::string& section, const std::string& key, int defaultValue) const;

    bool HasSection(const std::string& section) const;
    bool HasKey(const std::string& section, const std::string& key) const;
    // Results: the section names in file order, each once (first spelling).
    std::vector<std::string> GetSectionNames() const;
    // Results: the key names of the first matching section, each once.
    std::vector<std::string> GetKeyNames(const std::string& section) const;
    // Results: (key, value) pairs of the first matching section in file order,
    // values as GetString returns them; a repeated key only at its first place.
    std::vector<std::pair<std::string, std::string>> GetSection(const std::string& section) const;

    // Each change below is written to the file at once (rules 4 to 6).
    // Results: true when the file holds the change (or nothing had to change);
    // false when a name is refused or the file cannot be read or written.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInt(const std::string& section, const std::string& key, int value);
    // Several keys of one section in one write.
    bool WriteSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& values);
    // Removes every line of key in the first matching section.
    bool DeleteKey(const std::string& section, const std::string& key);
    // Removes every section of that name with all its lines.
    bool DeleteSection(const std::string& section);

    // The parsed lines of a file; public for the free functions below.
    struct Text {
        std::vector<std::string> lines; // without line endings
        std::string eol = "\n";         // line ending used for new lines
        bool finalEol = true;           // whether the last line had an ending
    };

private:
    std::string m_path;
    Text m_text;
    bool m_readError = false;
    std::string m_error;
};

// The Windows profile calls over CIniFile, for code written against them.
// Each call reads the file anew.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    const std::string& path);
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue, const std::string& path);
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);
// Windows spells these as GetPrivateProfileString with a null section or key.
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& path);
std::vector<std::string> GetPrivateProfileKeyNames(const std::string& section, const std::string& path);
// Results: the section's lines as "key=value" texts.
std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& path);
// Windows spells these as WritePrivateProfileString with a null value or key.
bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& path);
bool DeletePrivateProfileSection(const std::string& section, const std::string& path);
