#pragma once

#include "platform/SystemTime.h"
#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseQueryInfo.h"
#include "workstation/casestore/CaseSearchImage.h"

#include <cstdint>
#include <string>
#include <vector>

class CADODatabase;

// Counting and paging the rows of a case query. Queries on the deletion
// mark and the lead code alone (the case list's own choices) are counted
// from CaseCounts and start their page in the bucket of case IDs that holds
// it, so no page walks the table; other queries are counted and skipped by
// the database (COUNT(*), LIMIT/OFFSET), or, for a case list, found once
// and kept as a CaseSelection. Reading a page never writes.

inline constexpr int kCasePageRows = 100;

// Pages of a query with `rows` rows: rows / 100 rounded up, 0 for none.
int PageCountForRows(int64_t rows);

// Result: true when the query's texts are looked up in CaseText: the
// database has it and one of the look-ups finds few enough rows for reading
// them one by one to beat walking the table (the others only narrow them).
bool UseTextIndex(CADODatabase& db, const CASE_QUERY_INFO& condition, const CaseSexWords& words = {});

// Counts the query's rows. Result: the page count; rows 0 and result 0 when
// the count cannot be run.
int CountCasePages(CADODatabase& db, CASE_QUERY_INFO& condition, int64_t& rows, const CaseSexWords& words = {});

// The rows of the last query a case list counted or paged that CaseCounts
// cannot count, in query order, so that its recounts and pages neither look
// its texts up again nor walk the table. The rows are found again when the
// query differs or the database changed since they were found: any write
// through this connection or another, or a change of the schema (a
// restore). A query of contained texts, the deletion mark and the lead code
// is answered from the list's CaseSearchImage once the list has one: it is
// read when such a query's text is not one the trigram index finds on few
// rows, and kept as long as the list. Belongs to one list on one
// connection, used by one thread.
class CaseSelection {
public:
    // Makes the selection that of `condition` as the database holds it now.
    // Result: false when the rows cannot be read (nothing is kept then).
    bool Refresh(CADODatabase& db, CASE_QUERY_INFO& condition, const CaseSexWords& words);
    // Forgets the rows; the image stays.
    void Clear();

    int64_t RowCount() const { return static_cast<int64_t>(m_rows.size()); }
    // Row ids of rows `first` .. `first + count - 1` (fewer at the end).
    std::vector<int64_t> Rows(int64_t first, int64_t count) const;

    const CaseSearchImage& Image() const { return m_image; }

private:
    void Keep(const CADODatabase& db, const CaseQuerySql& query, const std::string& state, std::vector<int64_t> rows,
              bool fromImage);

    const CADODatabase* m_db = nullptr;
    std::string m_where, m_order;
    std::vector<CADOParameter> m_params;
    std::string m_state; // of the database when the rows were found
    std::vector<int64_t> m_rows;
    bool m_kept = false;
    CaseSearchImage m_image;
    uint64_t m_imageGeneration = 0; // of the image the rows came from
    bool m_fromImage = false;
};

// As above, counting a query CaseCounts cannot count from `selection`.
int CountCasePages(CADODatabase& db, CASE_QUERY_INFO& condition, int64_t& rows, CaseSelection& selection,
                   const CaseSexWords& words = {});

// How a page fill moves the page.
enum class PageMove { First = 0, Previous = 1, Next = 2, Given = 3, Keep = 4 };

// The page after a move: First 1, Previous max(page - 1, 1), Next
// min(page + 1, pageCount), Given `given`, Keep `page`.
int MovePage(int page, int pageCount, PageMove move, int given);

// Reads page `page` (from 1) of the query into records, in query order.
// Result: false when the query cannot be run (records then empty). A page
// beyond the rows is empty and true.
bool ReadCasePage(CADODatabase& db, CASE_QUERY_INFO& condition, int page, std::vector<CASE_INFO>& records,
                  const SYSTEMTIME& now, const CaseSexWords& words = {});
// As above, reading a query CaseCounts cannot count from `selection`. The
// page's rows are read again and must still meet the condition. `rowIds`,
// when given, receives each record's row id, in the same order.
bool ReadCasePage(CADODatabase& db, CASE_QUERY_INFO& condition, int page, std::vector<CASE_INFO>& records,
                  const SYSTEMTIME& now, CaseSelection& selection, const CaseSexWords& words = {},
                  std::vector<int64_t>* rowIds = nullptr);

// Enabled state of the paging buttons "|<<", "<<", ">>", "|>>".
struct PagingButtons {
    bool first = false;
    bool previous = false;
    bool next = false;
    bool last = false;
};
PagingButtons PagingButtonState(int pageCount, int page);

// Result: true when `page` may be typed into the page edit: 1 .. pageCount,
// or 0 while the query has no page.
bool IsValidTypedPage(int page, int pageCount);

// The query fields of the case manager, as read from its controls.
struct CaseQueryFields {
    std::string snFrom, snTo, name, remark, caseNo;
    int leadStyle = 3; // 0 Wilson, 1 Frank, 2 both, 3 all
    int caseStyle = 0; // 0 undeleted, 1 deleted, 2 all
    int sex = -1;      // combo index, -1 none
    std::string office, physician;
    std::string custom[4];
    bool useAge = false;
    std::string ageFrom = "40", ageTo = "50";
    bool useTime = false;
    SYSTEMTIME timeFrom, timeTo;
};

// Builds the condition of "Run Query": lead and case styles, the case-ID
// range (a missing bound becomes the lowest or highest CaseID of the
// table), the texts, the age range with the smaller bound first (an empty
// bound counts as 0) and the date range with the earlier date first.
// Result: false when a case-ID bound could not be looked up.
bool BuildFieldsQuery(CADODatabase& db, const CaseQueryFields& fields, CASE_QUERY_INFO& condition);

// The condition of a radio button: only the lead and case styles count.
CASE_QUERY_INFO BuildStyleQuery(int leadStyle, int caseStyle);

// Texts of the 25 list fields of a case (field ids of the case list), each
// for a one-line cell: the remark's lines joined (TextOnOneLine).
inline constexpr int kCaseFieldCount = 25;
struct CaseListWords {
    std::string male, female; // IDS_TXT_MALE, IDS_TXT_FEMALE
    std::string years, days;  // IDS_TXT_380, IDS_TXT_382
    bool showAgeDays = false; // setting AgePre
};
std::string CaseFieldText(const CASE_INFO& record, int field, const CaseListWords& words);

// State image of a list row: 4 deleted, 2 Frank only, 3 Wilson and Frank,
// 1 Wilson only.
int CaseStateImage(const CASE_INFO& record);
