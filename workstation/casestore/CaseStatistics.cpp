/*
 * Counts the cases of a query into a cross table, turns that table into CSV text and appends the
 * text to a file. BuildCaseCrossTable reads the rows once, giving each new label the next index,
 * and sizes the counts only when both label lists are complete. FormatStatisticCsv then adds the
 * sums through the table's total methods. AppendStatisticCsv knows nothing of the table and writes
 * whatever text it gets.
 */
#include "workstation/casestore/CaseStatistics.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CasePaging.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int CaseCrossTable::RowTotal(size_t row) const
{
    int total = 0;
    for (int count : counts[row])
        total += count;
    return total;
}

int CaseCrossTable::ColumnTotal(size_t column) const
{
    int total = 0;
    // Every row must be as long as columnLabels, which BuildCaseCrossTable ensures by sizing the
    // counts in one step.
    for (const auto& row : counts)
        total += row[column];
    return total;
}

int CaseCrossTable::GrandTotal() const
{
    int total = 0;
    for (size_t r = 0; r < counts.size(); ++r)
        total += RowTotal(r);
    return total;
}

namespace {

size_t FindOrAppend(std::vector<std::string>& labels, const std::string& label)
{
    // Labels match byte for byte, so "ENT" and "Ent" become two entries. An index once handed out
    // stays valid because labels are only appended.
    const auto it = std::find(labels.begin(), labels.end(), label);
    if (it != labels.end())
        return static_cast<size_t>(it - labels.begin());
    labels.push_back(label);
    return labels.size() - 1;
}

} // namespace

bool BuildCaseCrossTable(CADODatabase& db, CASE_QUERY_INFO& condition, StatisticRows rows, StatisticColumns columns,
                         CaseCrossTable& table, const CaseSexWords& words)
{
    table = {};
    const CaseQuerySql sql = BuildCaseQuerySql(condition, words, UseTextIndex(db, condition, words));
    CADORecordset rs(db);
    if (!rs.Open("SELECT Office, PhysicianName, CheckTime FROM CaseManage" + sql.where +
                     " ORDER BY CheckTime IS NULL, CheckTime, CaseID",
                 sql.params))
        return false;
    std::string first, last;
    struct Hit {
        size_t row, column;
    };
    // Cells are remembered as index pairs because a later case can still add a column; the counts
    // get their size after the last row.
    std::vector<Hit> hits;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        std::string office, physician, check;
        rs.GetFieldValue("Office", office);
        rs.GetFieldValue("PhysicianName", physician);
        rs.GetFieldValue("CheckTime", check);
        const size_t row = FindOrAppend(table.rowLabels, rows == StatisticRows::Office ? office : physician);
        std::string column;
        // With a check time of "2024-03-15 09:30:00" the month label is "2024-03" and the year
        // label "2024". For Period the label stays empty, so all cases share column 0.
        if (columns == StatisticColumns::Month)
            column = check.substr(0, 7);
        else if (columns == StatisticColumns::Year)
            column = check.substr(0, 4);
        else if (!check.empty()) {
            if (first.empty())
                first = check.substr(0, 7);
            last = check.substr(0, 7);
        }
        hits.push_back({row, FindOrAppend(table.columnLabels, column)});
    }
    if (!rs.GetLastError().empty())
        return false;
    table.counts.assign(table.rowLabels.size(), std::vector<int>(table.columnLabels.size(), 0));
    for (const Hit& hit : hits)
        ++table.counts[hit.row][hit.column];
    // Column 0 is the sole Period column and is renamed only now, as its empty label was the
    // lookup key during the loop. Months 2023-11 to 2024-02 give "2023-11--2024-02"; without any
    // check time it stays empty.
    if (columns == StatisticColumns::Period && !table.columnLabels.empty() && !first.empty())
        table.columnLabels[0] = first + "--" + last;
    return true;
}

std::string FormatStatisticCsv(const CaseCrossTable& table, const std::string& totalWord, const std::string& otherWord)
{
    std::string text = ",";
    for (const std::string& label : table.columnLabels)
        text += label + "\t,";
    text += totalWord + "\r\n";
    for (size_t r = 0; r < table.rowLabels.size(); ++r) {
        const std::string& label = table.rowLabels[r].empty() ? otherWord : table.rowLabels[r];
        std::string quoted;
        for (char c : label) {
            quoted += c;
            if (c == '"')
                quoted += '"';
        }
        text += "\"" + quoted + "\"\t,";
        // Counts 2 and 3 are written as 2, 3 and the row total 5, with a tab before each comma.
        for (int count : table.counts[r])
            text += std::to_string(count) + "\t,";
        text += std::to_string(table.RowTotal(r)) + "\r\n";
    }
    text += totalWord + "\t,";
    for (size_t c = 0; c < table.columnLabels.size(); ++c)
        text += std::to_string(table.ColumnTotal(c)) + "\t,";
    text += std::to_string(table.GrandTotal()) + "\r\n";
    return text;
}

bool AppendStatisticCsv(const std::string& path, const std::string& text, std::string& error)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from `done`; one
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
