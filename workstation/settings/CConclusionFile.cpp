/*
 * Splits a conclusion file into lines, offers the statements among them as rows, and writes the
 * lines back with the edited ones replaced. Load fills m_lines with each line and its own line
 * end, then builds m_rows, whose line member points back into m_lines. SetText changes a row and
 * its line together, so Contents only has to join the lines and Save only has to look at the
 * edited flags. RestoreDefaultConclusions works apart from the class, directly on the files of
 * both languages.
 */
#include "workstation/settings/CConclusionFile.h"

#include "platform/AtomicFile.h"
#include "workstation/core/ProgramFiles.h"

#include <charconv>
#include <cstdio>

std::string UnescapeStatement(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by 't' or 'n' is an escape. Another pair, or a backslash at
        // the very end, is copied as it stands; the length test keeps the look-ahead inside the
        // text.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'n')) {
            out += text[i + 1] == 't' ? '\t' : '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EscapeStatement(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A raw line feed would split the statement and shift the line number of each one after
        // it. Carriage returns are dropped, so a CR LF typed in an edit is stored as one "\n"
        // escape.
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

bool CConclusionFile::Load(const std::string& path)
{
    m_path = path;
    m_lines.clear();
    m_rows.clear();
    m_problem.clear();
    std::string data;
    const FileReadResult read = ReadProgramFile(ProgramFileKind::Conclusion, path, data, &m_problem);
    m_readable = read != FileReadResult::Error;
    if (!m_readable)
        return false;

    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t end = data.find('\n', start);
        Line line;
        // A last line without a line feed keeps an empty ending, so joining the lines does not add
        // one. A file that ends in a line feed gets no extra empty line.
        if (end == std::string::npos) {
            line.text = data.substr(start);
            start = data.size();
        } else {
            line.text = data.substr(start, end - start);
            line.ending = "\n";
            start = end + 1;
        }
        // The carriage return moves from the text to the ending: "str12=abc;\r\n" gives the text
        // "str12=abc;" and the ending "\r\n". An edit can then replace the text alone.
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.ending.insert(0, "\r");
        }
        m_lines.push_back(std::move(line));
    }

    for (int k = kFirstStatementLine; k < static_cast<int>(m_lines.size()); ++k) {
        const std::string& line = m_lines[k].text;
        const std::size_t equals = line.find('=');
        const std::string text = equals == std::string::npos ? line : line.substr(equals + 1);
        // Skipped lines stay in m_lines, so the line numbers of the others and the saved file are
        // not affected.
        if (text.empty() || text == ";")
            continue;
        ConclusionRow row;
        row.line = k;
        const std::string head = equals == std::string::npos ? line : line.substr(0, equals);
        if (head.size() > 3) {
            const auto [stop, error] = std::from_chars(head.data() + 3, head.data() + head.size(), row.code);
            if (error != std::errc())
                row.code = 0;
            row.editable = error == std::errc() && stop == head.data() + head.size() &&
                           head.compare(0, 3, "str") == 0 && row.code == k && equals != std::string::npos;
        }
        std::string shown = UnescapeStatement(text);
        std::erase(shown, ';');
        row.text = std::move(shown);
        m_rows.push_back(std::move(row));
    }
    return true;
}

bool CConclusionFile::SetText(int row, const std::string& text)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_rows[row].editable)
        return false;
    ConclusionRow& target = m_rows[row];
    std::string clean = text;
    std::erase(clean, ';'); // ';' ends a statement
    // Typing back the same text does not mark the row, so Save can still report Unchanged.
    if (clean == target.text)
        return true;
    target.text = std::move(clean);
    target.edited = true;
    Line& line = m_lines[target.line];
    // An emptied statement becomes "str12=;". Its row stays in the list until the next Load, which
    // skips lines without text.
    line.text = "str" + std::to_string(target.code) + "=" + EscapeStatement(target.text) + ";";
    return true;
}

std::string CConclusionFile::Contents() const
{
    std::string data;
    for (const Line& line : m_lines)
        data += line.text + line.ending;
    return data;
}

ConclusionSave CConclusionFile::Save(std::string* error)
{
    bool edited = false;
    for (const ConclusionRow& row : m_rows)
        edited = edited || row.edited;
    // Load clears the rows before it reads, so after a failed Load nothing is edited and the save
    // ends here.
    if (!edited)
        return ConclusionSave::Unchanged;
    if (!m_readable || m_path.empty()) {
        if (error)
            *error = "the file was not read";
        return ConclusionSave::WriteFailed;
    }
    if (!WriteFileAtomically(m_path, Contents(), error))
        return ConclusionSave::WriteFailed;
    // The flags are cleared only after a successful write; after a failure they stay set, and
    // calling Save again retries the same edits.
    for (ConclusionRow& row : m_rows)
        row.edited = false;
    return ConclusionSave::Written;
}

bool RestoreDefaultConclusions(const std::string& programDir, std::string* failedFile)
{
    const std::string names[2] = {"conclusion_cn", "conclusion_en"};
    std::string defaults[2];
    std::string previous[2];
    FileReadResult previousRead[2] {};
    // All four files are read before the first write, so an unreadable one ends the restore while
    // both targets are still untouched.
    for (int i = 0; i < 2; ++i) {
        const std::string source = programDir + names[i] + "_default.sys";
        if (ReadWholeFile(source, defaults[i]) != FileReadResult::Ok) {
            if (failedFile)
                *failedFile = source;
            return false;
        }
        previousRead[i] = ReadWholeFile(programDir + names[i] + ".sys", previous[i]);
        if (previousRead[i] == FileReadResult::Error) {
            if (failedFile)
                *failedFile = programDir + names[i] + ".sys";
            return false;
        }
    }
    for (int i = 0; i < 2; ++i) {
        const std::string target = programDir + names[i] + ".sys";
        if (WriteFileAtomically(target, defaults[i]))
            continue;
        if (failedFile)
            *failedFile = target;
        // Put back what the first write replaced.
        for (int j = 0; j < i; ++j) {
            // With i = 1 the first file has already been replaced: its earlier contents are
            // written back, or the file is removed if there was none before.
            const std::string done = programDir + names[j] + ".sys";
            if (previousRead[j] == FileReadResult::Ok)
                WriteFileAtomically(done, previous[j]);
            else
                std::remove(done.c_str());
        }
        return false;
    }
    return true;
}
