#pragma once

#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseQueryInfo.h"

#include <string>
#include <vector>

class CADODatabase;

// The cross table of the case statistic: cases of a query counted per row
// label (physician or office) and column label (month, year or the whole
// period).
struct CaseCrossTable {
    std::vector<std::string> rowLabels;    // in order of first appearance
    std::vector<std::string> columnLabels; // likewise
    std::vector<std::vector<int>> counts;  // [row][column]

    int RowTotal(size_t row) const;
    int ColumnTotal(size_t column) const;
    int GrandTotal() const;
};

enum class StatisticRows { Physician = 0, Office = 1 };
enum class StatisticColumns { Month = 0, Year = 1, Period = 2 };

// Counts the cases of the query in check-time order. Cases without a check
// time come last and count under an empty column label; the period label
// is made of the first and last check times that exist. Result: false when
// the query cannot be run (table then empty).
bool BuildCaseCrossTable(CADODatabase& db, CASE_QUERY_INFO& condition, StatisticRows rows, StatisticColumns columns,
                         CaseCrossTable& table, const CaseSexWords& words = {});

// The CSV text of a table: header ",label\t,...total", one line per row
// with the label quoted (quotes doubled, `otherWord` for an empty label),
// then the total line; lines end in CR LF.
std::string FormatStatisticCsv(const CaseCrossTable& table, const std::string& totalWord, const std::string& otherWord);

// Appends the text to the file, creating it mode 0600. Result: false with
// `error` set when it cannot be opened or written whole.
bool AppendStatisticCsv(const std::string& path, const std::string& text, std::string& error);
