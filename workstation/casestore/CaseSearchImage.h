#pragma once

#include "workstation/casestore/CaseQuery.h"
#include "workstation/casestore/CaseQueryInfo.h"
#include "workstation/casestore/CaseTable.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class CADODatabase;

// Where the database stands: the rows this connection changed, the schema
// (which a restore or VACUUM moves on) and the commits of other
// connections. Equal texts mean the same rows with the same row ids.
bool ReadDatabaseState(CADODatabase& db, std::string& state);

// An image in memory of what a case query looks at when it asks for
// contained texts: every row of CaseManage in CaseID order (BINARY, as
// ORDER BY CaseID sorts) with its row id, whether each deletion-mark and
// lead-code term holds for it (as SQLite decides them), and, once a query
// first asks for a text column, that column's text as LIKE reads it, ASCII
// letters lowered. A query of those terms alone is answered from it with
// exactly the rows LIKE gives, in a scan of the lowered texts: a row of
// ASCII or of valid UTF-8 holds the text when its bytes do; any other row,
// and any row not pure ASCII that the scan finds, is decided by SQLite's
// own LIKE (sqlite3_strlike), which folds ASCII letters only.
//
// The image follows the table through CaseChanges: it reads again only the
// rows logged after the entry it saw last; it reads the whole table again
// when that entry is gone or differs (the log moved past it, a restore),
// the schema changed (a VACUUM renumbers rows) or the database keeps no
// log. Belongs to one case list on one connection, used by one thread.
class CaseSearchImage {
public:
    // Result: true when the image can answer the condition: its terms are
    // contained texts (one at least), the deletion mark and the lead code.
    static bool Answers(const CASE_QUERY_INFO& condition);

    // Result: true when the image was read from this connection.
    bool IsOf(const CADODatabase& db) const { return m_db == &db; }

    // Brings the image to the database as it stands, with the text columns
    // `sql` asks for. Call with the connection's lock held; `state` tells
    // the database's state apart (ReadDatabaseState) for a
    // database without the log. Result: false when the image cannot stand
    // for the table (then it holds nothing): a read failed, LIKE does not
    // fold as the image does, or CaseID does not sort as its bytes.
    bool Update(CADODatabase& db, const CaseQuerySql& sql, const std::string& state);

    // The row ids `condition` (whose SQL is `sql`) selects, in query order.
    // Result: false when the image cannot decide it (a text holding a NUL,
    // a pattern LIKE refuses, a column not read): the caller asks SQLite.
    bool Find(const CASE_QUERY_INFO& condition, const CaseQuerySql& sql, std::vector<int64_t>& rows) const;

    // Moves on whenever the rows the image holds change.
    uint64_t Generation() const { return m_generation; }
    int64_t RowCount() const;
    // Bytes of memory the image holds.
    size_t Bytes() const;
    void Clear();

    // One text column of a block: each row's text then a NUL.
    struct Texts {
        std::string bytes;
        std::vector<uint32_t> ends; // offset of each row's NUL
        std::vector<uint8_t> kinds; // TextKind of each row
    };
    // Consecutive rows in CaseID order.
    struct Block {
        std::vector<int64_t> rows;
        std::vector<uint8_t> marks;                    // the terms that hold (MarkBit)
        std::string keys;                              // the CaseIDs, back to back
        std::vector<uint32_t> keyEnds;                 // where each CaseID ends
        std::array<Texts, kCaseTextColumnCount> texts; // the columns read
        int64_t minRow = std::numeric_limits<int64_t>::max();
        int64_t maxRow = std::numeric_limits<int64_t>::min();
    };

private:
    bool Rebuild(CADODatabase& db, unsigned columns);
    bool ApplyLog(CADODatabase& db, bool& current);
    bool ReadColumn(CADODatabase& db, int column);
    bool Place(const Block& from, size_t row);

    const CADODatabase* m_db = nullptr;
    std::vector<Block> m_blocks;
    unsigned m_columns = 0; // bit per column of kCaseTextColumns read
    int64_t m_schema = -1;
    bool m_logged = false;          // the database keeps CaseChanges
    int64_t m_seq = 0, m_stamp = 0; // the log entry seen last
    std::string m_state;            // for a database without the log
    int m_likeLimit = 0;            // longest LIKE pattern SQLite takes
    uint64_t m_generation = 0;
};
