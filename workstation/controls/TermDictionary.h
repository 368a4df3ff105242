#pragma once

// The term dictionary: short phrases a doctor inserts into a text field,
// kept in one term file with a use count each, most used first.
//
// Term file: one entry a line, "<term>|Times:|<count>" and CR LF, in list
// order. Rules for keeping it:
// 1. Lines end at CR LF, LF or a lone CR; a last line without an ending is
//    an entry too. A line without the separator is a term with count 0.
// 2. Text is UTF-8; a file that is not valid UTF-8 was written in the old
//    GBK code page and is converted when read. Files are written as UTF-8.
// 3. A file that cannot be read, or that is not a term file (a count text
//    longer than 255 bytes), is never written over: the copy that failed to
//    load cannot be saved.
// 4. Every save re-reads the file and merges by entry (an entry is a term
//    text and its occurrence among equal texts): counts add up the uses made
//    here and elsewhere, entries added elsewhere stay, entries deleted here
//    or elsewhere go. Two windows on one file so never lose each other's
//    changes.
// 5. The file is replaced atomically (platform/AtomicFile.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TermEntry {
    std::string text;
    int32_t uses = 0;
    bool operator==(const TermEntry&) const = default;
};
using TermList = std::vector<TermEntry>;

inline constexpr std::string_view kTermSeparator = "|Times:|";
inline constexpr size_t kMaxCountTextBytes = 255;

enum class TermFileStatus {
    Ok,         // read
    Missing,    // no term file (yet)
    Unreadable, // exists but cannot be read
    Damaged,    // not a term file (rule 3)
};

// Results: Ok with `out` holding the entries of the (UTF-8) text; Damaged,
// with `out` empty, when a count text is too long.
TermFileStatus ParseTermText(std::string_view text, TermList& out);
// Results: the file's bytes for the list.
std::string SerialiseTermList(const TermList& list);

// Reads the term file. Results: as TermFileStatus; `out` is set only on Ok.
TermFileStatus ReadTermFile(const std::string& path, TermList& out);

// Results: the list `mine` (edited from `base`) merged with `theirs` (what
// the file holds now), by rule 4; entries whose count rose through uses
// made elsewhere move up past entries with fewer uses.
TermList MergeTermLists(const TermList& base, const TermList& mine, const TermList& theirs);

// One use of entry `index`: its count grows by one and it moves up past
// every entry above it with fewer uses (one pass from index to the top that
// also repairs other inversions above it).
// Results: false for a negative index; true otherwise, with `selection`
// (when given) the entry's new index; an index at or past the end changes
// nothing and leaves `selection` alone.
bool CountTermUse(TermList& list, int index, int* selection = nullptr);

// Editor commands. Each returns the index to select afterwards, or -1 when
// the command did nothing (no such entry, or a blank text for AddTerm).
int AddTerm(TermList& list, std::string_view text); // trimmed; appended with count 0
int DeleteTerm(TermList& list, int index);          // removes it; returns -1 (nothing selected)
int MoveTermTop(TermList& list, int index);
int MoveTermUp(TermList& list, int index);
int MoveTermDown(TermList& list, int index);
int MoveTermBottom(TermList& list, int index);

// One window's copy of the term file (rules 3 to 5).
class CTermDictionary {
public:
    explicit CTermDictionary(std::string path) : m_path(std::move(path)) {}

    // Reads the file. On Ok the list is replaced and may be saved. On Missing
    // the list empties and may be saved only when `createMissing` is set
    // (the editor creates the file, a combo never does). Unreadable and
    // Damaged keep the list as it was and forbid saving until a good load.
    TermFileStatus Load(bool createMissing);

    // Merges with the file and replaces it (rules 4 and 5); the list becomes
    // the merged list. Results: true when written; false when the last load
    // forbids saving, when the file is unreadable or damaged now, or when it
    // cannot be replaced (error says why; the list is then unchanged).
    bool Save(std::string* error = nullptr);

    bool CanSave() const { return m_canSave; }
    const std::string& Path() const { return m_path; }
    TermList& Entries() { return m_entries; }
    const TermList& Entries() const { return m_entries; }

private:
    std::string m_path;
    TermList m_entries;
    TermList m_base; // the file's entries at the last load or save
    bool m_canSave = false;
};
