#pragma once

// The conclusion file of one language as the conclusion-list editor edits
// it. The analysis engine reads statement k from line k, so:
// 1. Lines are kept exactly as read, line ends included; a save without an
//    edit leaves the file byte for byte as it was.
// 2. Lines 0 .. 10 and statements without text are never shown.
// 3. An edit replaces only the line the row was read from, as "str<k>=text;",
//    keeping that line's line end; a row whose code is not its line number
//    cannot be edited, so it never overwrites another statement.
// 4. The file is replaced atomically; a failed write is reported and the
//    old file stays.

#include <string>
#include <vector>

struct ConclusionRow {
    int line = 0;     // where the statement was read from
    int code = 0;     // the code its line carries (0 when not a number)
    std::string text; // escapes turned into TAB and line feed, ';' removed
    bool editable = false;
    bool edited = false;
};

enum class ConclusionSave { Unchanged, Written, WriteFailed };

class CConclusionFile {
public:
    static constexpr int kFirstStatementLine = 11;

    // Reads the file through the program files' door (ProgramFiles.h).
    // Results: false when it exists but cannot be read (the editor then
    // shows nothing and writes nothing); a missing file reads as empty.
    bool Load(const std::string& path);
    // Why the last Load could not read the file ("" when it could).
    const std::string& LoadProblem() const { return m_problem; }

    const std::vector<ConclusionRow>& Rows() const { return m_rows; }
    // Results: false for a row that does not exist or cannot be edited.
    bool SetText(int row, const std::string& text);

    // Writes the edited rows (rule 3 and 4). Results: Unchanged without an
    // edit (nothing written), Written, or WriteFailed (error says why).
    ConclusionSave Save(std::string* error = nullptr);

    // The file's text as Save would write it.
    std::string Contents() const;

private:
    struct Line {
        std::string text;
        std::string ending;
    };
    std::string m_path;
    std::vector<Line> m_lines;
    std::vector<ConclusionRow> m_rows;
    std::string m_problem;
    bool m_readable = false;
};

// Results: the text with its "\t" and "\n" escapes turned into TAB and line
// feed, and back.
std::string UnescapeStatement(const std::string& text);
std::string EscapeStatement(const std::string& text);

// Restores "conclusion_cn.sys" and "conclusion_en.sys" of the program folder
// (ending in '/') from their "_default" copies: both or neither.
// Results: true when both were replaced; false when either default copy
// cannot be read or a target cannot be written, with failedFile naming it and
// both targets as they were.
bool RestoreDefaultConclusions(const std::string& programDir, std::string* failedFile = nullptr);
