#pragma once

#include "platform/AdoParameter.h"
#include "workstation/casestore/CaseQueryInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// The SQL of a case query over CaseManage: a WHERE clause whose values are
// all bound parameters, and the order. The texts of a condition never
// become SQL: LIKE patterns are bound with an ESCAPE clause that escapes
// %, _ and the escape character itself, so every value matches literally.
struct CaseQuerySql {
    std::string where;                 // "" or " WHERE ..."
    std::string order;                 // " ORDER BY CaseID" or " ... DESC"
    std::vector<CADOParameter> params; // in the order of the "?" in where
    bool descending = false;           // order is by descending CaseID
    // Every term lies on CaseBeDelete and SampleFasion, which CaseCounts
    // keeps too: where applies to it as it stands.
    bool counted = false;
    // A text term is looked up in CaseText, with these MATCH values.
    bool textIndexed = false;
    std::vector<std::string> textQueries;
    // The contained texts, in the order of their terms.
    struct TextTerm {
        const char* column;
        std::string text;
        std::string pattern; // the LIKE value bound for it
    };
    std::vector<TextTerm> textTerms;

    // All matching rows with all columns, in order.
    std::string SelectSql() const { return "SELECT * FROM CaseManage" + where + order; }
    // The number of matching rows (one row, one column).
    std::string CountSql() const { return "SELECT COUNT(*) FROM CaseManage" + where; }
    // The same number from CaseCounts; only when `counted`.
    std::string CountFromCountsSql() const { return "SELECT COALESCE(SUM(Rows), 0) FROM CaseCounts" + where; }
    // One page of matching rows; run with PageParams. Only the rowids of the
    // selection are sorted (CaseID is unique), then the page's rows are read.
    std::string PageSql() const
    {
        return "SELECT * FROM CaseManage WHERE rowid IN (SELECT rowid FROM CaseManage" + where + order +
               " LIMIT ? OFFSET ?)" + order;
    }
    std::vector<CADOParameter> PageParams(int64_t offset, int64_t count) const;
};

// The words that rows of older versions hold for the sex codes in the
// interface language (IDS_TXT_MALE and IDS_TXT_FEMALE); a sex condition
// also matches them. Empty words match nothing more.
struct CaseSexWords {
    std::string male;
    std::string female;
};

// The condition bits that ask for a contained text.
inline constexpr int32_t kCaseQueryTextBits = CASE_QUERY_NAME | CASE_QUERY_OFFICE | CASE_QUERY_PHYSICIAN |
                                              CASE_QUERY_CUSTOM1 | CASE_QUERY_CUSTOM2 | CASE_QUERY_CUSTOM3 |
                                              CASE_QUERY_CUSTOM4 | CASE_QUERY_REMARK | CASE_QUERY_HISTORYID;

// The lead system a LeadCode asks for: 0 Wilson ("10"), 1 Frank ("01"),
// 2 both (any other code).
int LeadCodeGroup(const std::string& leadCode);

// Turns a condition into its SQL. Flags 0 selects every row by CaseID; bit
// CASE_QUERY_ALL_DESC every row by descending CaseID whatever the other
// bits; otherwise one term per set bit, joined by AND. When the case-ID bit
// is set, CaseIdFrom and CaseIdTo are trimmed in the condition. A bound of
// the age range that is not a whole number matches no row. With
// `textIndex` (the database has CaseText) a contained text that the index
// can find is looked up there first; the rows are the same either way.
CaseQuerySql BuildCaseQuerySql(CASE_QUERY_INFO& condition, const CaseSexWords& words = {}, bool textIndex = false);

// Result: true when the trigram index can find `text`: valid UTF-8 of at
// least three characters (a trigram). Shorter texts walk the table.
bool UsesTextIndex(const std::string& text);

// The CaseText query that narrows the rows to those that may hold `text` in
// `column` (a text UsesTextIndex takes): the rows holding, in any case of
// any letter, every third trigram of it from the first and its last, so
// that every character lies in one. Each trigram's list of rows is read
// whole: the fewer, the faster; the LIKE decides. Quotes are doubled.
std::string TextIndexQuery(const char* column, const std::string& text);

// A LIKE pattern that finds `text` anywhere in a column: "%" + text with
// %, _ and \ escaped by \ + "%", for "LIKE ? ESCAPE '\'".
std::string ContainsPattern(const std::string& text);
