/*
 * Turns the flagged fields of a case condition into a where clause with bound values, a row order
 * and the look-ups for the text index. BuildCaseQuerySql tests the flags in a fixed order and adds
 * the terms through a TermList, which writes into the one CaseQuerySql. Marks are matched to
 * values by position, so a term and its values must be added before the next term begins.
 * Contained texts go through Contains, which can put a trigram look-up in front of the LIKE.
 */
#include "workstation/casestore/CaseQuery.h"

#include "platform/TextTrim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The text padded on the left with `fill` to `width` characters; a longer
// text stays as it is.
std::string PadLeft(const std::string& text, size_t width, char fill)
{
    return text.size() >= width ? text : std::string(width - text.size(), fill) + text;
}

// A bound whole number, or NULL (which matches nothing) for any other text.
CADOParameter WholeNumber(const std::string& text)
{
    const std::string trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return {};
    char* end = nullptr;
    const long long value = std::strtoll(trimmed.c_str(), &end, 10);
    // Characters left after the number, as in "40x", make the bound NULL instead of using the 40.
    if (*end != '\0')
        return {};
    return CADOParameter(static_cast<int64_t>(value));
}

// The zero-padded form makes text order the same as time order. The caller gives the time that
// opens or closes the day, so both end days lie inside the range.
std::string DayBound(const SYSTEMTIME& date, const char* time)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %s", date.wYear, date.wMonth, date.wDay, time);
    return text;
}

// Characters of a UTF-8 text; -1 when it is not valid UTF-8.
int Utf8Length(const std::string& text)
{
    int count = 0;
    for (size_t n = 0; n < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[n]);
        // The lead byte tells how many continuation bytes must follow; a byte that cannot begin a
        // character ends the count with -1.
        size_t extra = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0)
                extra = 1;
            else if ((lead & 0xF0) == 0xE0)
                extra = 2;
            else if ((lead & 0xF8) == 0xF0)
                extra = 3;
            else
                return -1;
        }
        // The character would run past the end of the text. Testing this first keeps the loop
        // below inside the string.
        if (text.size() - n <= extra)
            return -1;
        for (size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[n + k]) & 0xC0) != 0x80)
                return -1;
        n += extra + 1;
    }
    return count;
}

// Collects the terms of one query, joined by AND. It holds a reference to the CaseQuerySql, which
// must outlive it.
class TermList {
public:
    TermList(CaseQuerySql& sql, bool textIndex) : m_sql(sql), m_textIndex(textIndex) {}
    void Add(const std::string& term)
    {
        m_sql.where += m_sql.where.empty() ? " WHERE " : " AND ";
        m_sql.where += term;
    }
    void Bind(const CADOParameter& value) { m_sql.params.push_back(value); }
    // The LIKE decides which rows match. For a text the trigram index can
    // find, the index first narrows the rows to those holding its chosen
    // trigrams in any case of any letter, a superset of LIKE's matches.
    void Contains(const char* column, const std::string& text)
    {
        if (m_textIndex && UsesTextIndex(text)) {
            const std::string query = TextIndexQuery(column, text);
            Add("rowid IN (SELECT rowid FROM CaseText WHERE CaseText MATCH ?)");
            Bind(query);
            m_sql.textIndexed = true;
            m_sql.textQueries.push_back(query);
        }
        Add(std::string(column) + " LIKE ? ESCAPE '\\'");
        Bind(ContainsPattern(text));
        // The term is also recorded apart from the SQL, with its column, plain text and pattern,
        // whether or not the index is used.
        m_sql.textTerms.push_back({column, text, ContainsPattern(text)});
    }

private:
    CaseQuerySql& m_sql;
    bool m_textIndex;
};

} // namespace

std::vector<CADOParameter> CaseQuerySql::PageParams(int64_t offset, int64_t count) const
{
    // The count is added before the offset, the order in which LIMIT ? OFFSET ? takes them.
    std::vector<CADOParameter> all = params;
    all.emplace_back(count);
    all.emplace_back(offset);
    return all;
}

int LeadCodeGroup(const std::string& leadCode)
{
    // A code other than "10" and "01", an empty one included, falls into the group of both
    // systems.
    return leadCode == "10" ? 0 : leadCode == "01" ? 1 : 2;
}

bool UsesTextIndex(const std::string& text)
{
    // A trigram needs three characters, counted as characters and not bytes. Text that is not
    // valid UTF-8 counts as -1 and so is left to LIKE alone.
    return Utf8Length(text) >= 3;
}

std::string TextIndexQuery(const char* column, const std::string& text)
{
    std::vector<size_t> starts; // of the characters, and the end
    // Continuation bytes are passed over, so cutting at these positions does not split a
    // character.
    for (size_t n = 0; n < text.size(); ++n)
        if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80)
            starts.push_back(n);
    starts.push_back(text.size());
    const size_t characters = starts.size() - 1;
    std::string query = std::string(column) + " : (";
    // Trigrams are taken side by side, and the last is moved back to end with the text: "abcdefg"
    // gives "abc", "def" and "efg". They overlap only there, which keeps the look-up short while
    // covering each character.
    for (size_t first = 0; first + 3 <= characters;) {
        if (first > 0)
            query += " AND ";
        query += '"';
        for (size_t n = starts[first]; n < starts[first + 3]; ++n) {
            // A quote inside a quoted string of the match query is written twice.
            if (text[n] == '"')
                query += '"';
            query += text[n];
        }
        query += '"';
        if (first + 3 == characters)
            break;
        first = std::min(first + 3, characters - 3);
    }
    return query + ')';
}

std::string ContainsPattern(const std::string& text)
{
    std::string pattern = "%";
    for (char c : text) {
        // The wildcards and the escape character itself are escaped, so "5%" finds that text and
        // not everything containing a 5.
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}

CaseQuerySql BuildCaseQuerySql(CASE_QUERY_INFO& condition, const CaseSexWords& words, bool textIndex)
{
    CaseQuerySql sql;
    const int32_t flags = condition.Flags;
    // This flag overrides the others: the whole table is selected, highest CaseID first, with no
    // terms and no values.
    if (flags & CASE_QUERY_ALL_DESC) {
        sql.order = " ORDER BY CaseID DESC";
        sql.descending = true;
        sql.counted = true;
        return sql;
    }
    sql.order = " ORDER BY CaseID";
    // Countable means that no flag besides lead and deletion is set. A condition without flags
    // qualifies too.
    sql.counted = (flags & ~(CASE_QUERY_LEAD | CASE_QUERY_DELETED)) == 0;
    TermList terms(sql, textIndex);

    if (flags & CASE_QUERY_CASEID) {
        condition.CaseIdFrom = TrimBlanks(condition.CaseIdFrom);
        condition.CaseIdTo = TrimBlanks(condition.CaseIdTo);
        // Prefixed IDs have ten characters and compare as they are; plain
        // numbers are brought to their seven-digit form.
        const bool prefixed = condition.CaseIdFrom.size() == 10;
        const size_t width = prefixed ? 10 : 7;
        const char fill = prefixed ? ' ' : '0';
        // CaseIDs are compared as texts, so both bounds need the full width: 123 to 456 becomes
        // 0000123 to 0000456.
        terms.Add("CaseID BETWEEN ? AND ?");
        terms.Bind(PadLeft(condition.CaseIdFrom, width, fill));
        terms.Bind(PadLeft(condition.CaseIdTo, width, fill));
    }
    if (flags & CASE_QUERY_NAME)
        terms.Contains("CaseName", condition.Name);
    if (flags & CASE_QUERY_OFFICE)
        terms.Contains("Office", condition.Office);
    if (flags & CASE_QUERY_SEX) {
        const std::string& sex = condition.Sex;
        const std::string* word = sex == "0" ? &words.male : sex == "1" ? &words.female : nullptr;
        // A row without a stored sex is found together with those that hold the code for none.
        if (sex == "2" || sex == " ") {
            terms.Add("(CaseSex = ? OR CaseSex IS NULL)");
            terms.Bind(sex);
        } else if (word && !word->empty()) {
            // Rows may hold the word instead of the code, so both are matched when the caller
            // supplies the word.
            terms.Add("(CaseSex = ? OR CaseSex = ?)");
            terms.Bind(sex);
            terms.Bind(*word);
        } else {
            terms.Add("CaseSex = ?");
            terms.Bind(sex);
        }
    }
    if (flags & CASE_QUERY_AGE) {
        // The cast makes the comparison numeric; as text, an age of 9 would come after 40. The
        // NULL test keeps rows without an age out.
        terms.Add("(CaseAge IS NOT NULL AND CAST(CaseAge AS INTEGER) BETWEEN ? AND ?)");
        terms.Bind(WholeNumber(condition.AgeMin));
        terms.Bind(WholeNumber(condition.AgeMax));
    }
    if (flags & CASE_QUERY_CHECKTIME) {
        terms.Add("(CheckTime IS NOT NULL AND CheckTime BETWEEN ? AND ?)");
        terms.Bind(DayBound(condition.CheckFrom, "00:00:00"));
        terms.Bind(DayBound(condition.CheckTo, "23:59:59"));
    }
    if (flags & CASE_QUERY_PHYSICIAN)
        terms.Contains("PhysicianName", condition.Physician);
    if (flags & CASE_QUERY_CUSTOM1)
        terms.Contains("Custom1", condition.Custom1);
    if (flags & CASE_QUERY_CUSTOM2)
        terms.Contains("Custom2", condition.Custom2);
    if (flags & CASE_QUERY_CUSTOM3)
        terms.Contains("Custom3", condition.Custom3);
    if (flags & CASE_QUERY_CUSTOM4)
        terms.Contains("Custom4", condition.Custom4);
    if (flags & CASE_QUERY_REMARK)
        terms.Contains("CaseRemark", condition.Remark);
    if (flags & CASE_QUERY_HISTORYID)
        terms.Contains("CaseHistoryID", condition.HistoryID);
    if (flags & CASE_QUERY_LEAD) {
        // Codes of the lead system, with the word older versions stored.
        static const std::vector<const char*> wilson = {"10", "20", "30", "Wilson"};
        static const std::vector<const char*> frank = {"01", "Frank"};
        static const std::vector<const char*> both = {"11", "21", "31", "WilsonFrank"};
        const int group = LeadCodeGroup(condition.LeadCode);
        const std::vector<const char*>& codes = group == 0 ? wilson : group == 1 ? frank : both;
        std::string marks;
        // The values are bound before the term is added, which is harmless because no other term
        // comes between them.
        for (const char* code : codes) {
            marks += marks.empty() ? "?" : ", ?";
            terms.Bind(code);
        }
        terms.Add("SampleFasion IN (" + marks + ")");
    }
    if (flags & CASE_QUERY_DELETED) {
        // Most rows are live, so the index on the mark helps only when the
        // mark is the whole condition; with other terms the unary plus keeps
        // SQLite from walking it for every row.
        const bool alone = (flags & ~CASE_QUERY_DELETED) == 0;
        const char* column = alone ? "CaseBeDelete" : "+CaseBeDelete";
        terms.Add(std::string(column) + (condition.Deleted != 0 ? " <> 0" : " = 0"));
    }
    return sql;
}
