/*
 * Turns a case query into page counts, pages of records and the texts and state images of list
 * rows. BuildFieldsQuery or BuildStyleQuery fills the condition, CountCasePages sizes it and
 * ReadCasePage reads one page. Queries that CaseCounts can count seek to their page through its
 * buckets; for the others a list passes its CaseSelection, whose Refresh finds the row ids once
 * and reuses them while query and database state stay the same. Both overloads taking a selection
 * refresh it themselves, so neither depends on the other having run.
 */
#include "workstation/casestore/CasePaging.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/TextTrim.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/CaseListText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

// Adding one less than a page before the integer division rounds up: 250 rows give 349 / 100 = 3
// pages, 200 rows give 299 / 100 = 2.
int PageCountForRows(int64_t rows)
{
    if (rows <= 0)
        return 0;
    return static_cast<int>((rows + kCasePageRows - 1) / kCasePageRows);
}

namespace {

// Rows a text look-up may find for the index to pay: each is then read
// apart, which costs more than walking the table past about this many.
constexpr int64_t kTextIndexMaxRows = 20000;

// Looks the query's texts up in CaseText until one is on few enough rows;
// `rows` then holds their row ids as a JSON array, so that a caller need
// not look them up again. Result: false when none is.
bool FindRareText(CADODatabase& db, CASE_QUERY_INFO condition, const CaseSexWords& words, std::string& rows)
{
    if (!HasCaseText(db))
        return false;
    // The condition is a copy because building the SQL trims its case-ID bounds. Passing true
    // makes each text of three or more characters leave its look-up in textQueries.
    const CaseQuerySql sql = BuildCaseQuerySql(condition, words, true);
    for (const std::string& query : sql.textQueries) {
        CADOParameter found;
        // The inner LIMIT stops the count at 20001, so a frequent text costs no more than that.
        // Above 20000 the CASE has no ELSE and yields NULL, which leads on to the next text. A
        // text found nowhere yields an empty array and still counts as rare.
        if (db.ExecuteScalar("SELECT CASE WHEN COUNT(*) <= ? THEN json_group_array(Row) END FROM "
                             "(SELECT rowid AS Row FROM CaseText WHERE CaseText MATCH ? LIMIT ?)",
                             {kTextIndexMaxRows, query, kTextIndexMaxRows + 1}, found) &&
            !found.IsNull()) {
            rows = found.AsText();
            return true;
        }
    }
    return false;
}

} // namespace

bool UseTextIndex(CADODatabase& db, const CASE_QUERY_INFO& condition, const CaseSexWords& words)
{
    // The row ids are dropped here; the caller only needs to know whether some text is rare
    // enough.
    std::string rows;
    return FindRareText(db, condition, words, rows);
}

int CountCasePages(CADODatabase& db, CASE_QUERY_INFO& condition, int64_t& rows, const CaseSexWords& words)
{
    rows = 0;
    const CaseQuerySql sql = BuildCaseQuerySql(condition, words, UseTextIndex(db, condition, words));
    // CaseCounts is asked for only when the query is countable. Both statements take the same
    // parameters.
    const bool fromCounts = sql.counted && HasCaseCounts(db);
    CADOParameter count;
    if (!db.ExecuteScalar(fromCounts ? sql.CountFromCountsSql() : sql.CountSql(), sql.params, count))
        return 0;
    rows = count.AsInteger();
    return PageCountForRows(rows);
}

namespace {

// Result: true when CaseCounts counts and pages the query.
bool CountedQuery(CADODatabase& db, CASE_QUERY_INFO& condition, const CaseSexWords& words)
{
    // No text index is asked for, since `counted` depends on the flags alone.
    return BuildCaseQuerySql(condition, words).counted && HasCaseCounts(db);
}

} // namespace

// Refresh calls this before it reads rows by SQL, so a read that fails halfway leaves nothing that
// looks kept. m_imageGeneration may stay, as it counts only together with m_kept and m_fromImage.
void CaseSelection::Clear()
{
    m_db = nullptr;
    m_fromImage = false;
    m_where.clear();
    m_order.clear();
    m_params.clear();
    m_state.clear();
    m_rows.clear();
    m_kept = false;
}

std::vector<int64_t> CaseSelection::Rows(int64_t first, int64_t count) const
{
    // These checks keep both iterators inside the vector. With 250 rows, first 200 and count 100
    // give rows 200 to 249.
    if (first < 0 || first >= RowCount() || count <= 0)
        return {};
    const int64_t end = std::min(RowCount(), first + count);
    return std::vector<int64_t>(m_rows.begin() + first, m_rows.begin() + end);
}

bool CaseSelection::Refresh(CADODatabase& db, CASE_QUERY_INFO& condition, const CaseSexWords& words)
{
    // No other thread's write may fall between reading the state and the rows.
    std::lock_guard<std::recursive_mutex> lock(db.GetMutex());
    // Built without the text index, so that the SQL compared with the kept one does not depend on
    // how rare a text happens to be at the moment.
    const CaseQuerySql query = BuildCaseQuerySql(condition, words);
    std::string state;
    // Without a known state a later write could not be noticed, so nothing may be kept.
    if (!ReadDatabaseState(db, state)) {
        Clear();
        return false;
    }
    // The bound values belong to the comparison: queries for two different names have the same SQL
    // and differ only in m_params.
    const bool sameQuery =
        m_kept && m_db == &db && m_where == query.where && m_order == query.order && m_params == query.params;
    if (sameQuery && m_state == state)
        return true;
    // The image answers once the list has one; it is read for a text the
    // trigram index does not find on few rows.
    std::string found;
    bool rare = false;
    // The order of these tests matters. A list that has an image skips the look-up; without one, a
    // rare text leaves the image unread. `rare` and `found` then carry the result on to the SQL
    // path below.
    if (CaseSearchImage::Answers(condition) &&
        (m_image.IsOf(db) || !(rare = FindRareText(db, condition, words, found)))) {
        // When the update or the search of the image fails, control falls through to the SQL path,
        // which can answer the query without it.
        if (m_image.Update(db, query, state)) {
            // A write that changed nothing the image holds keeps the rows.
            if (sameQuery && m_fromImage && m_imageGeneration == m_image.Generation()) {
                // Storing the new state lets the next refresh return at its first comparison.
                m_state = state;
                return true;
            }
            std::vector<int64_t> rows;
            if (m_image.Find(condition, query, rows)) {
                Keep(db, query, state, std::move(rows), true);
                return true;
            }
        }
    }
    // The old rows are given up here, so each failing return below leaves an empty selection.
    Clear();
    // The rows of a rare text are read one by one, others by walking.
    CaseQuerySql sql = query;
    // When `rare` is set, `found` already holds the ids and the look-up is not repeated.
    if (rare || FindRareText(db, condition, words, found)) {
        // A rare text comes with a LIKE term, so the where clause is not empty and AND can follow
        // it. Only the copy `sql` is changed, because `query` is what Keep stores and the next
        // refresh compares.
        sql.where += " AND rowid IN (SELECT value FROM json_each(?))";
        sql.params.emplace_back(found);
    }
    // All rows are read: in storage order, then sorted ("+" keeps the CaseID
    // index out of it), which beats seeking each row along the index.
    const char* order = sql.descending ? " ORDER BY +CaseID DESC" : " ORDER BY +CaseID";
    CADORecordset rs(db);
    if (!rs.Open("SELECT rowid AS Row FROM CaseManage" + sql.where + order, sql.params))
        return false;
    std::vector<int64_t> rows;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CADOParameter row;
        if (!rs.GetFieldValue("Row", row))
            return false;
        rows.push_back(row.AsInteger());
    }
    // The loop may also have ended on an error; without this check a partial list would be kept as
    // the whole result.
    if (!rs.GetLastError().empty())
        return false;
    Keep(db, query, state, std::move(rows), false);
    return true;
}

// Stores the rows together with all that Refresh compares next time. The image generation is taken
// for rows read by SQL as well, where m_fromImage keeps it from being used.
void CaseSelection::Keep(const CADODatabase& db, const CaseQuerySql& query, const std::string& state,
                         std::vector<int64_t> rows, bool fromImage)
{
    m_db = &db;
    m_where = query.where;
    m_order = query.order;
    m_params = query.params;
    m_state = state;
    m_rows = std::move(rows);
    m_kept = true;
    m_fromImage = fromImage;
    m_imageGeneration = m_image.Generation();
}

int CountCasePages(CADODatabase& db, CASE_QUERY_INFO& condition, int64_t& rows, CaseSelection& selection,
                   const CaseSexWords& words)
{
    rows = 0;
    // A counted query leaves the selection as it is, so its rows can serve again when the list
    // goes back to the earlier query.
    if (CountedQuery(db, condition, words))
        return CountCasePages(db, condition, rows, words);
    if (!selection.Refresh(db, condition, words))
        return 0;
    rows = selection.RowCount();
    return PageCountForRows(rows);
}

// First gives 1 even when there are no pages, while Next is capped by pageCount and then gives 0.
// `given` is passed on unchecked, so its range has to be tested before, as IsValidTypedPage does.
int MovePage(int page, int pageCount, PageMove move, int given)
{
    switch (move) {
    case PageMove::First:
        return 1;
    case PageMove::Previous:
        return std::max(page - 1, 1);
    case PageMove::Next:
        return std::min(page + 1, pageCount);
    case PageMove::Given:
        return given;
    case PageMove::Keep:
        break;
    }
    return page;
}

namespace {

// How a page is read: its SQL and values, or nothing at all when it lies
// beyond the rows.
struct PageRead {
    // When set, `sql` stays empty and must not be run.
    bool beyondRows = false;
    std::string sql;
    std::vector<CADOParameter> params;
};

// A page of a counted query, found through CaseCounts: the buckets of the
// selection in query order, summed up to the one that holds row `offset`;
// the page then starts in that bucket (CaseID from its text up, or below
// the text of the bucket after it when descending), skipping only the
// selection's rows before it there. Result: false when the counts cannot
// be read or a bucket is NULL (the caller then skips from the start).
bool SeekThroughCounts(CADODatabase& db, const CaseQuerySql& sql, int64_t offset, PageRead& read)
{
    CADORecordset buckets(db);
    // GROUP BY joins the rows that share a bucket, and the lowest rowid stands for the group, so
    // that its text can be fetched again by that id.
    if (!buckets.Open("SELECT MIN(rowid) AS Name, SUM(Rows) AS Rows, Bucket IS NULL AS Unnamed FROM CaseCounts" +
                          sql.where + " GROUP BY Bucket ORDER BY Bucket" + (sql.descending ? " DESC" : ""),
                      sql.params))
        return false;
    int64_t before = 0;
    int64_t passed = -1; // rowid naming the bucket passed last
    for (; !buckets.IsEOF(); buckets.MoveNext()) {
        CADOParameter name, rows, isNull;
        if (!buckets.GetFieldValue("Name", name) || !buckets.GetFieldValue("Rows", rows) ||
            !buckets.GetFieldValue("Unnamed", isNull) || isNull.AsInteger() != 0)
            return false;
        // With buckets of 30, 50 and 80 rows and offset 100, `before` is 80 at the third bucket.
        // As 80 + 80 > 100, the page starts there and skips 100 - 80 = 20 rows.
        if (before + rows.AsInteger() > offset) {
            read.params = sql.params;
            std::string bound;
            if (!sql.descending) {
                // The bound has no upper end, so a page that starts near the end of this bucket
                // runs on into the next ones until LIMIT stops it.
                bound = "CaseID >= (SELECT Bucket FROM CaseCounts WHERE rowid = ?)";
                read.params.emplace_back(name.AsInteger());
            } else if (passed >= 0) {
                // In descending order `passed` is the bucket just above this one, so the IDs below
                // its text begin with this bucket's highest. In the first bucket nothing has been
                // passed and no bound is needed.
                bound = "CaseID < (SELECT Bucket FROM CaseCounts WHERE rowid = ?)";
                read.params.emplace_back(passed);
            }
            read.sql = "SELECT * FROM CaseManage" + sql.where;
            if (!bound.empty())
                read.sql += (sql.where.empty() ? " WHERE " : " AND ") + bound;
            read.sql += sql.order + " LIMIT ? OFFSET ?";
            // The values must follow the order of the marks in the SQL: the query's own, the
            // bound, the limit, the offset.
            read.params.emplace_back(static_cast<int64_t>(kCasePageRows));
            read.params.emplace_back(offset - before);
            return true;
        }
        before += rows.AsInteger();
        passed = name.AsInteger();
    }
    // The buckets ended before the offset was reached, which is an empty page and not a failure.
    read.beyondRows = true;
    return true;
}

// Reads the rows of a page into records, and their row ids into `rowIds`
// when given; a row that cannot be read ends the page.
bool ReadRecords(CADODatabase& db, const PageRead& read, std::vector<CASE_INFO>& records, const SYSTEMTIME& now,
                 std::vector<int64_t>* rowIds = nullptr)
{
    constexpr std::string_view kAll = "SELECT * FROM CaseManage";
    std::string sql = read.sql;
    // Row ids are obtained by adding a column to the select list. SQL that does not begin with the
    // expected text is run as it stands, and no ids are returned.
    if (rowIds != nullptr && sql.compare(0, kAll.size(), kAll) == 0)
        sql = "SELECT rowid AS RowKey, * FROM CaseManage" + sql.substr(kAll.size());
    else
        rowIds = nullptr;
    CADORecordset rs(db);
    if (!rs.Open(sql, read.params))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CASE_INFO record;
        if (!ReadCaseRecord(rs, record, now))
            break;
        // The id is added only after its record could be read, which keeps both vectors matched by
        // position.
        if (rowIds != nullptr) {
            CADOParameter key;
            rs.GetFieldValue("RowKey", key);
            rowIds->push_back(key.AsInteger());
        }
        records.push_back(std::move(record));
    }
    return true;
}

} // namespace

namespace {

bool ReadCountedPage(CADODatabase& db, CASE_QUERY_INFO& condition, int page, std::vector<CASE_INFO>& records,
                     const SYSTEMTIME& now, const CaseSexWords& words, std::vector<int64_t>* rowIds)
{
    records.clear();
    // Page 0, which IsValidTypedPage accepts for a query without pages, is an empty page here and
    // does not reach the offset, which would be negative.
    if (page < 1)
        return true;
    const CaseQuerySql sql = BuildCaseQuerySql(condition, words, UseTextIndex(db, condition, words));
    // The cast comes before the multiplication, so the product is computed in 64 bits. Page 3
    // gives offset 200.
    const int64_t offset = static_cast<int64_t>(page - 1) * kCasePageRows;
    PageRead read;
    if (!sql.counted || !HasCaseCounts(db) || !SeekThroughCounts(db, sql, offset, read)) {
        // A fresh PageRead drops whatever the seek left behind; the database then skips `offset`
        // rows itself.
        read = PageRead {};
        read.sql = sql.PageSql();
        read.params = sql.PageParams(offset, kCasePageRows);
    }
    if (read.beyondRows)
        return true;
    return ReadRecords(db, read, records, now, rowIds);
}

} // namespace

bool ReadCasePage(CADODatabase& db, CASE_QUERY_INFO& condition, int page, std::vector<CASE_INFO>& records,
                  const SYSTEMTIME& now, const CaseSexWords& words)
{
    return ReadCountedPage(db, condition, page, records, now, words, nullptr);
}

bool ReadCasePage(CADODatabase& db, CASE_QUERY_INFO& condition, int page, std::vector<CASE_INFO>& records,
                  const SYSTEMTIME& now, CaseSelection& selection, const CaseSexWords& words,
                  std::vector<int64_t>* rowIds)
{
    // Both outputs are emptied first because ReadRecords only appends.
    records.clear();
    if (rowIds != nullptr)
        rowIds->clear();
    if (page < 1)
        return true;
    if (CountedQuery(db, condition, words))
        return ReadCountedPage(db, condition, page, records, now, words, rowIds);
    // Refreshing here as well gives a page current rows when the database was written to after the
    // count.
    if (!selection.Refresh(db, condition, words))
        return false;
    const std::vector<int64_t> rows =
        selection.Rows(static_cast<int64_t>(page - 1) * kCasePageRows, static_cast<int64_t>(kCasePageRows));
    // This is a page past the end. Going on would also build an IN list without marks.
    if (rows.empty())
        return true;
    // The rows are found by their ids; the condition, without the index,
    // checks them again.
    const CaseQuerySql sql = BuildCaseQuerySql(condition, words);
    PageRead read;
    read.params = sql.params;
    std::string marks;
    // The ids are bound after the query's own values because the IN list stands behind the where
    // clause.
    for (const int64_t row : rows) {
        marks += marks.empty() ? "?" : ", ?";
        read.params.emplace_back(row);
    }
    // An IN list gives no order, so sql.order puts the rows back into query order. A row that was
    // removed or no longer matches makes the page shorter; no other row moves up.
    read.sql = "SELECT * FROM CaseManage" + sql.where + (sql.where.empty() ? " WHERE " : " AND ") + "rowid IN (" +
               marks + ")" + sql.order;
    return ReadRecords(db, read, records, now, rowIds);
}

// First and last are both enabled as soon as there are two pages, whatever the current page. On
// page 1 of 5 previous is off, on page 5 next is off, and page 0 is treated like page 1.
PagingButtons PagingButtonState(int pageCount, int page)
{
    PagingButtons buttons;
    if (pageCount <= 1)
        return buttons;
    buttons.first = buttons.last = true;
    if (page <= 1) {
        buttons.next = true;
    } else {
        buttons.previous = true;
        buttons.next = page < pageCount;
    }
    return buttons;
}

bool IsValidTypedPage(int page, int pageCount)
{
    if (pageCount == 0)
        return page == 0;
    return page >= 1 && page <= pageCount;
}

namespace {

// CaseID at one end of the whole table.
bool LookUpEndCaseId(CADODatabase& db, bool highest, std::string& caseId)
{
    CADOParameter value;
    if (!db.ExecuteScalar(highest ? "SELECT CaseID FROM CaseManage ORDER BY CaseID DESC LIMIT 1"
                                  : "SELECT CaseID FROM CaseManage ORDER BY CaseID LIMIT 1",
                          {}, value))
        return false;
    caseId = value.AsText();
    return true;
}

// strtol reads the leading digits and gives 0 when there are none, so "45x" counts as 45 and an
// empty text as 0.
long WholeNumber(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

// The day number leaves out the time of day, so two times on the same day compare as equal.
int64_t DayKey(const SYSTEMTIME& time)
{
    return DayNumber(time.wYear, time.wMonth, time.wDay);
}

// The caller sets CASE_QUERY_LEAD beforehand. A style outside 0 to 2, such as 3 for all, takes the
// flag away so that no lead term is built.
void SetLead(CASE_QUERY_INFO& condition, int leadStyle)
{
    static const char* const codes[] = {"10", "01", "11"};
    if (leadStyle >= 0 && leadStyle <= 2)
        condition.LeadCode = codes[leadStyle];
    else
        condition.Flags &= ~CASE_QUERY_LEAD;
}

// Unlike SetLead, this adds the flag itself, and only for styles 0 and 1, whose number is also the
// value of the mark. Style 2 adds no term and so lets live and deleted cases through.
void SetDeleted(CASE_QUERY_INFO& condition, int caseStyle)
{
    if (caseStyle == 0 || caseStyle == 1) {
        condition.Flags |= CASE_QUERY_DELETED;
        condition.Deleted = caseStyle;
    }
}

} // namespace

bool BuildFieldsQuery(CADODatabase& db, const CaseQueryFields& fields, CASE_QUERY_INFO& condition)
{
    // The condition is built in a local and copied out at the end, so a failed look-up leaves the
    // caller's condition as it was.
    CASE_QUERY_INFO query;
    query.Flags = CASE_QUERY_LEAD;
    SetDeleted(query, fields.caseStyle);
    SetLead(query, fields.leadStyle);

    const std::string from = TrimBlanks(fields.snFrom);
    const std::string to = TrimBlanks(fields.snTo);
    // One typed bound is enough for a range, the table's end supplying the other; with both empty
    // there is no case-ID term at all.
    if (!from.empty() || !to.empty()) {
        query.Flags |= CASE_QUERY_CASEID;
        query.CaseIdFrom = from;
        query.CaseIdTo = to;
        if (to.empty() && !LookUpEndCaseId(db, true, query.CaseIdTo))
            return false;
        if (from.empty() && !LookUpEndCaseId(db, false, query.CaseIdFrom))
            return false;
    }
    if (!fields.name.empty()) {
        query.Flags |= CASE_QUERY_NAME;
        query.Name = fields.name;
    }
    // The combo index is itself the sex code of the query; -1 adds no condition.
    if (fields.sex >= 0 && fields.sex <= 2) {
        query.Flags |= CASE_QUERY_SEX;
        query.Sex = std::to_string(fields.sex);
    }
    struct TextBit {
        const std::string& value;
        int32_t bit;
        std::string& target;
    };
    // Each entry refers to its field and to its target inside `query`, so the loop sets flag and
    // text together and an empty field sets neither.
    const TextBit texts[] = {
        {fields.office, CASE_QUERY_OFFICE, query.Office},
        {fields.custom[0], CASE_QUERY_CUSTOM1, query.Custom1},
        {fields.custom[1], CASE_QUERY_CUSTOM2, query.Custom2},
        {fields.custom[2], CASE_QUERY_CUSTOM3, query.Custom3},
        {fields.custom[3], CASE_QUERY_CUSTOM4, query.Custom4},
        {fields.physician, CASE_QUERY_PHYSICIAN, query.Physician},
    };
    for (const TextBit& text : texts) {
        if (!text.value.empty()) {
            query.Flags |= text.bit;
            text.target = text.value;
        }
    }
    if (fields.useAge) {
        query.Flags |= CASE_QUERY_AGE;
        std::string a = TrimBlanks(fields.ageFrom), b = TrimBlanks(fields.ageTo);
        if (a.empty())
            a = "0";
        if (b.empty())
            b = "0";
        // Numbers are compared here, not texts, so 9 stays before 10. With 40 and an empty upper
        // bound, 0 < 40 swaps them and the range becomes 0 to 40.
        if (WholeNumber(b) < WholeNumber(a))
            std::swap(a, b);
        query.AgeMin = a;
        query.AgeMax = b;
    }
    if (fields.useTime) {
        query.Flags |= CASE_QUERY_CHECKTIME;
        // `swapped` is decided once and used for both ends, so the two dates cannot both come from
        // the same control.
        const bool swapped = DayKey(fields.timeTo) < DayKey(fields.timeFrom);
        query.CheckFrom = swapped ? fields.timeTo : fields.timeFrom;
        query.CheckTo = swapped ? fields.timeFrom : fields.timeTo;
    }
    if (!fields.caseNo.empty()) {
        query.Flags |= CASE_QUERY_HISTORYID;
        query.HistoryID = fields.caseNo;
    }
    if (!fields.remark.empty()) {
        query.Flags |= CASE_QUERY_REMARK;
        query.Remark = fields.remark;
    }
    condition = query;
    return true;
}

// Needs no database and cannot fail. Lead style 3 with case style 2 leaves no flag set, which
// selects every case in ascending order.
CASE_QUERY_INFO BuildStyleQuery(int leadStyle, int caseStyle)
{
    CASE_QUERY_INFO query;
    query.Flags = CASE_QUERY_LEAD;
    SetLead(query, leadStyle);
    SetDeleted(query, caseStyle);
    return query;
}

namespace {

std::string DateText(const SYSTEMTIME& time)
{
    // A year of 0 stands for a date that is not set and gives an empty cell.
    if (time.wYear == 0)
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.wYear, time.wMonth, time.wDay);
    return text;
}

// A part appears only when its number is above 0, and each ends with a blank. An age of 0 years
// and 20 days shows the days alone, and nothing when showAgeDays is off.
std::string AgeText(const CASE_INFO& record, const CaseListWords& words)
{
    std::string text;
    if (WholeNumber(record.CaseAge) > 0)
        text = record.CaseAge + words.years + " ";
    if (words.showAgeDays && WholeNumber(record.CaseAgeDay) > 0)
        text += record.CaseAgeDay + words.days + " ";
    return text;
}

} // namespace

std::string CaseFieldText(const CASE_INFO& record, int field, const CaseListWords& words)
{
    // The case numbers are the field ids that callers pass, so they must not be renumbered; an
    // unknown id gives an empty text.
    switch (field) {
    case 0:
        return record.CaseID;
    case 1:
        return record.CaseName;
    case 2:
        // Codes 0 and 1 become the interface's words and 2 an empty cell. Other contents, such as
        // a word stored in place of a code, are shown as they stand.
        if (record.CaseSex == "0")
            return words.male;
        if (record.CaseSex == "1")
            return words.female;
        if (record.CaseSex == "2")
            return {};
        return record.CaseSex;
    case 3:
        return DateText(record.CaseBirthday);
    case 4:
        return AgeText(record, words);
    case 5:
        return BodyMeasureText(record.CaseHeight);
    case 6:
        return BodyMeasureText(record.CaseWeight);
    case 7:
        return record.Office;
    case 8:
        return record.CaseDoorID;
    case 9:
        return record.CaseBedID;
    case 10:
        return record.CaseHistoryID;
    case 11:
        return record.CaseInHospitalID;
    case 12:
        return record.CaseIDCard;
    case 13:
        return record.CaseInsureID;
    case 14:
        return record.CaseTel;
    case 15:
        return record.CaseAddress;
    case 16:
        return record.PhysicianName;
    case 17:
        return record.PhysicianTel;
    case 18:
        return DateText(record.CheckTime);
    case 19:
        return LeadCodeDisplayText(record.SampleFasion);
    case 20:
        return TextOnOneLine(record.CaseRemark);
    case 21:
        return record.Custom1;
    case 22:
        return record.Custom2;
    case 23:
        return record.Custom3;
    case 24:
        return record.Custom4;
    default:
        return {};
    }
}

int CaseStateImage(const CASE_INFO& record)
{
    // The deletion mark comes first, so a deleted case shows it whatever its leads are.
    if (record.CaseBeDelete)
        return 4;
    // "01" reads as 1, Frank only. Otherwise the last digit decides: 11, 21 and 31 leave 1 and
    // hold both systems, while 10, 20 and 30 leave 0 and are Wilson only.
    const long code = WholeNumber(record.SampleFasion);
    if (code == 1)
        return 2;
    if (code % 10 != 0)
        return 3;
    return 1;
}
