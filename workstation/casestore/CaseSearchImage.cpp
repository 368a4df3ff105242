#include "workstation/casestore/CaseSearchImage.h"

#include "platform/AdoDatabase.h"

#include <sqlite3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>
#include <string_view>

namespace {

using Block = CaseSearchImage::Block;
using Texts = CaseSearchImage::Texts;

// Rows a block holds after a full read; one that grows to twice as many is
// split, so a change moves only a block's rows.
constexpr size_t kBlockRows = 4096;

// The deletion-mark and lead-code terms, one bit each in Block::marks.
enum MarkBit : uint8_t { kLive = 1, kDeleted = 2, kWilson = 4, kFrank = 8, kBoth = 16 };

// How LIKE reads a text.
enum TextKind : uint8_t {
    kNull = 0,  // NULL (or a BLOB, which LIKE never matches here)
    kAscii = 1, // bytes below 0x80 only
    kUtf8 = 2,  // valid UTF-8 that SQLite reads back as written
    kOther = 3, // anything else: SQLite's reading decides
};

// Result: true when the bytes are UTF-8 that SQLite reads character by
// character as written: no overlong forms, surrogates, code points past
// U+10FFFF, stray continuation bytes, nor U+FFFE and U+FFFF (which SQLite
// reads as U+FFFD).
bool StrictUtf8(const unsigned char* p, size_t n)
{
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (n - i <= extra || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        if (c == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE)
            return false;
        i += extra + 1;
    }
    return true;
}

TextKind KindOf(const unsigned char* p, size_t n)
{
    if (std::all_of(p, p + n, [](unsigned char c) { return c < 0x80; }))
        return kAscii;
    return StrictUtf8(p, n) ? kUtf8 : kOther;
}

std::string LowerAscii(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

// Calls `found(offset)` for every place of `needle` (not empty) in `text`,
// in order. SSE2 compares its first and last bytes sixteen places at a
// time (far faster than memmem on texts where the needle is common), the
// bytes between only where both agree.
template <typename Found>
void FindAll(std::string_view text, std::string_view needle, Found found)
{
    const size_t size = text.size(), length = needle.size();
    if (length > size)
        return;
    const char* base = text.data();
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    for (; at + length - 1 + 16 <= size; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + length - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
        while (mask != 0) {
            const size_t place = at + static_cast<size_t>(__builtin_ctz(mask));
            if (length <= 2 || std::memcmp(base + place + 1, needle.data() + 1, length - 2) == 0)
                found(place);
            mask &= mask - 1;
        }
    }
#endif
    for (; at + length <= size; ++at)
        if (std::memcmp(base + at, needle.data(), length) == 0)
            found(at);
}

std::string_view TextOf(const Texts& texts, size_t row)
{
    const size_t start = row == 0 ? 0 : texts.ends[row - 1] + 1;
    return std::string_view(texts.bytes).substr(start, texts.ends[row] - start);
}

std::string_view KeyOf(const Block& block, size_t row)
{
    const size_t start = row == 0 ? 0 : block.keyEnds[row - 1];
    return std::string_view(block.keys).substr(start, block.keyEnds[row] - start);
}

// Rows sort by CaseID, its bytes as BINARY compares them; CaseID is unique,
// the row id only orders a table without that index.
bool Before(std::string_view keyA, int64_t rowA, std::string_view keyB, int64_t rowB)
{
    const int order = keyA.compare(keyB);
    return order != 0 ? order < 0 : rowA < rowB;
}

// Puts `text` (with a NUL after it when `separated`) in place of row `at`
// of a text store. Result: false when the store would outgrow its offsets.
bool InsertText(std::string& bytes, std::vector<uint32_t>& ends, size_t at, std::string_view text, bool separated)
{
    const size_t gap = separated ? 1 : 0;
    const size_t added = text.size() + gap;
    if (bytes.size() + added > std::numeric_limits<uint32_t>::max())
        return false;
    const size_t start = at == 0 ? 0 : ends[at - 1] + gap;
    if (at == ends.size()) {
        bytes.append(text);
        if (separated)
            bytes.push_back('\0');
    } else {
        bytes.insert(start, text);
        if (separated)
            bytes.insert(start + text.size(), 1, '\0');
        for (size_t n = at; n < ends.size(); ++n)
            ends[n] += static_cast<uint32_t>(added);
    }
    ends.insert(ends.begin() + static_cast<ptrdiff_t>(at), static_cast<uint32_t>(start + text.size()));
    return true;
}

void EraseText(std::string& bytes, std::vector<uint32_t>& ends, size_t at, bool separated)
{
    const size_t gap = separated ? 1 : 0;
    const size_t start = at == 0 ? 0 : ends[at - 1] + gap;
    const size_t removed = ends[at] + gap - start;
    bytes.erase(start, removed);
    ends.erase(ends.begin() + static_cast<ptrdiff_t>(at));
    for (size_t n = at; n < ends.size(); ++n)
        ends[n] -= static_cast<uint32_t>(removed);
}

// Copies row `row` of `from` into `to` before its row `at`, with the text
// columns of `columns`.
bool InsertRow(Block& to, size_t at, const Block& from, size_t row, unsigned columns)
{
    if (!InsertText(to.keys, to.keyEnds, at, KeyOf(from, row), false))
        return false;
    for (int column = 0; column < kCaseTextColumnCount; ++column) {
        if (!(columns & (1u << column)))
            continue;
        const Texts& source = from.texts[column];
        Texts& target = to.texts[column];
        if (!InsertText(target.bytes, target.ends, at, TextOf(source, row), true))
            return false;
        target.kinds.insert(target.kinds.begin() + static_cast<ptrdiff_t>(at), source.kinds[row]);
    }
    to.rows.insert(to.rows.begin() + static_cast<ptrdiff_t>(at), from.rows[row]);
    to.marks.insert(to.marks.begin() + static_cast<ptrdiff_t>(at), from.marks[row]);
    to.minRow = std::min(to.minRow, from.rows[row]);
    to.maxRow = std::max(to.maxRow, from.rows[row]);
    return true;
}

// Gives back what appending left over.
void Shrink(Block& block)
{
    block.rows.shrink_to_fit();
    block.marks.shrink_to_fit();
    block.keys.shrink_to_fit();
    block.keyEnds.shrink_to_fit();
    for (Texts& texts : block.texts) {
        texts.bytes.shrink_to_fit();
        texts.ends.shrink_to_fit();
        texts.kinds.shrink_to_fit();
    }
}

void EraseRow(Block& block, size_t at, unsigned columns)
{
    EraseText(block.keys, block.keyEnds, at, false);
    for (int column = 0; column < kCaseTextColumnCount; ++column) {
        if (!(columns & (1u << column)))
            continue;
        Texts& texts = block.texts[column];
        EraseText(texts.bytes, texts.ends, at, true);
        texts.kinds.erase(texts.kinds.begin() + static_cast<ptrdiff_t>(at));
    }
    block.rows.erase(block.rows.begin() + static_cast<ptrdiff_t>(at));
    block.marks.erase(block.marks.begin() + static_cast<ptrdiff_t>(at));
}

// The places of `all`'s rows in CaseID order. Rows mostly come in that
// order already (CaseIDs rise with the row ids); else they are sorted by
// the first eight bytes of their CaseIDs, the whole only where those agree.
std::vector<uint32_t> InCaseIdOrder(const Block& all)
{
    const size_t count = all.rows.size();
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    size_t n = 1;
    while (n < count && Before(KeyOf(all, n - 1), all.rows[n - 1], KeyOf(all, n), all.rows[n]))
        ++n;
    if (n >= count)
        return order;
    struct Place {
        uint64_t prefix; // the first bytes big-endian, NULs after a shorter key
        uint32_t row;
    };
    std::vector<Place> places(count);
    for (size_t row = 0; row < count; ++row) {
        const std::string_view key = KeyOf(all, row);
        uint64_t prefix = 0;
        for (size_t k = 0; k < 8; ++k)
            prefix = prefix << 8 | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
        places[row] = {prefix, static_cast<uint32_t>(row)};
    }
    std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return Before(KeyOf(all, a.row), all.rows[a.row], KeyOf(all, b.row), all.rows[b.row]);
    });
    for (size_t row = 0; row < count; ++row)
        order[row] = places[row].row;
    return order;
}

// Cuts the rows of `all`, taken in `order`, into blocks of kBlockRows, each
// sized to what it holds.
bool CutBlocks(const Block& all, const std::vector<uint32_t>& order, unsigned columns, std::vector<Block>& blocks)
{
    blocks.reserve((order.size() + kBlockRows - 1) / kBlockRows);
    for (size_t first = 0; first < order.size(); first += kBlockRows) {
        const size_t last = std::min(order.size(), first + kBlockRows);
        Block& block = blocks.emplace_back();
        const size_t rows = last - first;
        size_t keyBytes = 0;
        std::array<size_t, kCaseTextColumnCount> textBytes {};
        for (size_t n = first; n < last; ++n) {
            keyBytes += KeyOf(all, order[n]).size();
            for (int column = 0; column < kCaseTextColumnCount; ++column)
                if (columns & (1u << column))
                    textBytes[column] += TextOf(all.texts[column], order[n]).size() + 1;
        }
        block.rows.reserve(rows);
        block.marks.reserve(rows);
        block.keys.reserve(keyBytes);
        block.keyEnds.reserve(rows);
        for (int column = 0; column < kCaseTextColumnCount; ++column) {
            if (!(columns & (1u << column)))
                continue;
            block.texts[column].bytes.reserve(textBytes[column]);
            block.texts[column].ends.reserve(rows);
            block.texts[column].kinds.reserve(rows);
        }
        for (size_t n = first; n < last; ++n)
            if (!InsertRow(block, block.rows.size(), all, order[n], columns))
                return false;
    }
    return true;
}

// Adds a text as LIKE reads it: NULL, a BLOB (which LIKE matches with
// nothing in this build of SQLite) or the value's text up to its first NUL,
// lowered as it is copied.
// `utf8`: the database keeps texts in UTF-8, so that a text's bytes are
// taken as they are stored (asking for a text copies it to end it in a NUL).
bool AppendText(Texts& texts, sqlite3_value* value, bool utf8)
{
    const int type = sqlite3_value_type(value);
    TextKind kind = kNull;
    static const bool blobsNeverMatch = sqlite3_compileoption_used("LIKE_DOESNT_MATCH_BLOBS") != 0;
    const size_t start = texts.bytes.size();
    if (type != SQLITE_NULL && !(type == SQLITE_BLOB && blobsNeverMatch)) {
        const auto* bytes = static_cast<const unsigned char*>(type == SQLITE_TEXT && utf8 ? sqlite3_value_blob(value)
                                                                                          : sqlite3_value_text(value));
        if (!bytes && (type != SQLITE_TEXT || !utf8 || sqlite3_value_bytes(value) != 0))
            return false;
        if (!bytes)
            bytes = reinterpret_cast<const unsigned char*>("");
        const auto size = static_cast<size_t>(sqlite3_value_bytes(value));
        const void* nul = std::memchr(bytes, 0, size);
        const size_t length = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - bytes) : size;
        if (start + length + 1 > std::numeric_limits<uint32_t>::max())
            return false;
        texts.bytes.resize(start + length);
        auto* to = reinterpret_cast<unsigned char*>(&texts.bytes[start]);
        unsigned char seen = 0;
        for (size_t n = 0; n < length; ++n) {
            const unsigned char c = bytes[n];
            seen |= c;
            to[n] = static_cast<unsigned char>(static_cast<unsigned>(c - 'A') < 26u ? c + ('a' - 'A') : c);
        }
        kind = seen < 0x80 ? kAscii : StrictUtf8(bytes, length) ? kUtf8 : kOther;
    } else if (start + 1 > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    texts.ends.push_back(static_cast<uint32_t>(texts.bytes.size()));
    texts.bytes.push_back('\0');
    texts.kinds.push_back(kind);
    return true;
}

// The terms of the marks, as BuildCaseQuerySql writes them, in MarkBit order.
struct MarkTerms {
    std::string sql; // one value: the sum of the bits whose term holds
    std::vector<CADOParameter> params;
    struct Code {
        std::string text;
        uint8_t bit;
    };
    std::vector<Code> leadCodes; // the texts each lead-code term takes
};

const MarkTerms& MarksSql()
{
    static const MarkTerms terms = [] {
        MarkTerms made;
        CASE_QUERY_INFO conditions[5];
        conditions[0].Flags = conditions[1].Flags = CASE_QUERY_DELETED;
        conditions[1].Deleted = 1;
        const char* const codes[] = {"10", "01", "11"};
        for (int n = 0; n < 3; ++n) {
            conditions[2 + n].Flags = CASE_QUERY_LEAD;
            conditions[2 + n].LeadCode = codes[n];
        }
        for (int n = 0; n < 5; ++n) {
            const CaseQuerySql sql = BuildCaseQuerySql(conditions[n]);
            made.sql += (n ? " + " : "") + std::string("(CASE WHEN ") + sql.where.substr(sizeof " WHERE " - 1) +
                        " THEN " + std::to_string(1 << n) + " ELSE 0 END)";
            made.params.insert(made.params.end(), sql.params.begin(), sql.params.end());
            if (n >= 2)
                for (const CADOParameter& code : sql.params)
                    made.leadCodes.push_back({code.AsText(), static_cast<uint8_t>(1 << n)});
        }
        return made;
    }();
    return terms;
}

// Result: true when SampleFasion compares a text with the lead codes by its
// bytes (text affinity, BINARY), so that the image can decide those terms.
bool LeadCodesCompareAsBytes(CADODatabase& db)
{
    const char* type = nullptr;
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(db.GetHandle(), "main", "CaseManage", "SampleFasion", &type, &collation, nullptr,
                                      nullptr, nullptr) != SQLITE_OK ||
        !type || !collation || sqlite3_stricmp(collation, "BINARY") != 0)
        return false;
    std::string declared(type);
    for (char& c : declared)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return declared.find("INT") == std::string::npos &&
           (declared.find("CHAR") != std::string::npos || declared.find("CLOB") != std::string::npos ||
            declared.find("TEXT") != std::string::npos);
}

// The marks of a row from its CaseBeDelete and SampleFasion, when they are
// the ordinary values: an integer, and NULL or a text. Result: false for
// other values, whose terms SQLite decides.
bool OrdinaryMarks(sqlite3_value* deleted, sqlite3_value* lead, const MarkTerms& terms, uint8_t& marks)
{
    if (sqlite3_value_type(deleted) != SQLITE_INTEGER)
        return false;
    marks = sqlite3_value_int64(deleted) == 0 ? kLive : kDeleted;
    const int type = sqlite3_value_type(lead);
    if (type == SQLITE_NULL)
        return true;
    if (type != SQLITE_TEXT)
        return false;
    const void* code = sqlite3_value_blob(lead);
    const auto size = static_cast<size_t>(sqlite3_value_bytes(lead));
    for (const MarkTerms::Code& known : terms.leadCodes) {
        if (known.text.size() == size && std::memcmp(known.text.data(), code, size) == 0) {
            marks |= known.bit;
            break;
        }
    }
    return true;
}

// Sets the marks of the rows at `places` of `into` as SQLite's terms decide
// them. A row gone meanwhile keeps none: its change is logged, or moves the
// database's state, and is read again.
bool ReadMarks(CADODatabase& db, Block& into, const std::vector<uint32_t>& places)
{
    const MarkTerms& marks = MarksSql();
    std::vector<std::pair<int64_t, uint32_t>> byRow;
    std::string list;
    for (const uint32_t place : places) {
        byRow.emplace_back(into.rows[place], place);
        into.marks[place] = 0;
        list += (list.empty() ? "[" : ",") + std::to_string(into.rows[place]);
    }
    std::sort(byRow.begin(), byRow.end());
    std::vector<CADOParameter> params = marks.params;
    params.emplace_back(list + "]");
    sqlite3_stmt* statement = db.Prepare(
        "SELECT rowid, " + marks.sql + " FROM CaseManage WHERE rowid IN (SELECT value FROM json_each(?))", params);
    if (!statement)
        return false;
    int rc = SQLITE_ERROR;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const int64_t row = sqlite3_column_int64(statement, 0);
        const auto found = std::lower_bound(byRow.begin(), byRow.end(), std::make_pair(row, uint32_t {0}));
        if (found != byRow.end() && found->first == row)
            into.marks[found->second] = static_cast<uint8_t>(sqlite3_column_int(statement, 1));
    }
    if (rc != SQLITE_DONE)
        db.SetErrorFromEngine("reading the case image");
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE;
}

// Where the rows of a read go, handed to kRowsFunction as a pointer.
struct RowSink {
    Block& into;
    unsigned columns;
    bool utf8;                     // the database keeps its texts in UTF-8
    bool decides;                  // the marks from CaseBeDelete and SampleFasion, else summed
    std::vector<uint32_t> unusual; // rows whose marks SQLite decides
    bool ok = true;
};
constexpr const char* kRowsFunction = "case_image_rows";
constexpr const char* kSinkType = "CaseSearchImage.RowSink";

// Takes one row: the sink, row id, CaseID, the marks (one sum, or
// CaseBeDelete and SampleFasion), then the text columns.
void TakeRow(sqlite3_context*, int count, sqlite3_value** values)
{
    auto* sink = count > 0 ? static_cast<RowSink*>(sqlite3_value_pointer(values[0], kSinkType)) : nullptr;
    if (!sink || !sink->ok)
        return;
    Block& into = sink->into;
    const int marksAt = 3, textsAt = sink->decides ? 5 : 4;
    if (count < textsAt || sqlite3_value_type(values[2]) != SQLITE_TEXT ||
        into.rows.size() >= std::numeric_limits<uint32_t>::max()) {
        sink->ok = false;
        return;
    }
    const auto* key = static_cast<const char*>(sqlite3_value_blob(values[2]));
    const auto keySize = static_cast<size_t>(sqlite3_value_bytes(values[2]));
    if (into.keys.size() + keySize > std::numeric_limits<uint32_t>::max()) {
        sink->ok = false;
        return;
    }
    into.keys.append(key ? key : "", keySize);
    into.keyEnds.push_back(static_cast<uint32_t>(into.keys.size()));
    const int64_t row = sqlite3_value_int64(values[1]);
    uint8_t mark = 0;
    if (!sink->decides)
        mark = static_cast<uint8_t>(sqlite3_value_int(values[marksAt]));
    else if (!OrdinaryMarks(values[marksAt], values[marksAt + 1], MarksSql(), mark))
        sink->unusual.push_back(static_cast<uint32_t>(into.rows.size()));
    into.rows.push_back(row);
    into.marks.push_back(mark);
    into.minRow = std::min(into.minRow, row);
    into.maxRow = std::max(into.maxRow, row);
    int field = textsAt;
    for (int column = 0; column < kCaseTextColumnCount; ++column) {
        if (!(sink->columns & (1u << column)))
            continue;
        if (field >= count || !AppendText(into.texts[column], values[field++], sink->utf8)) {
            sink->ok = false;
            return;
        }
    }
}

void RowsDone(sqlite3_context* context)
{
    sqlite3_result_null(context);
}

// Result: true when the connection has kRowsFunction.
bool HasRowsFunction(sqlite3* handle)
{
    sqlite3_stmt* probe = nullptr;
    const bool found = sqlite3_prepare_v2(handle, (std::string("SELECT ") + kRowsFunction + "()").c_str(), -1, &probe,
                                          nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    return found || sqlite3_create_function_v2(handle, kRowsFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                               nullptr, TakeRow, RowsDone, nullptr) == SQLITE_OK;
}

// Reads rows (row id, CaseID, marks, then the columns of `columns` in
// kCaseTextColumns order) of CaseManage `tail` selects into `into`, in the
// order they come. Result: false when the read fails or a CaseID is not a
// text (which would not sort as its bytes).
bool ReadRows(CADODatabase& db, unsigned columns, const std::string& tail, const std::vector<CADOParameter>& params,
              Block& into)
{
    // The rows go to a function of the query in one step: each value read
    // through the statement would take the connection's mutex. The marks of
    // ordinary values are decided there; SQL per row would cost more than
    // reading the table.
    if (!HasRowsFunction(db.GetHandle())) {
        db.SetErrorFromEngine("reading the case image");
        return false;
    }
    const MarkTerms& marks = MarksSql();
    CADOParameter encoding;
    if (!db.ExecuteScalar("SELECT encoding FROM pragma_encoding", {}, encoding))
        return false;
    const bool utf8 = encoding.AsText() == "UTF-8";
    RowSink sink {into, columns, utf8, utf8 && LeadCodesCompareAsBytes(db), {}};
    std::string sql = std::string("SELECT ") + kRowsFunction + "(?, rowid, CaseID, " +
                      (sink.decides ? std::string("CaseBeDelete, SampleFasion") : marks.sql);
    for (int column = 0; column < kCaseTextColumnCount; ++column)
        if (columns & (1u << column))
            sql += std::string(", ") + kCaseTextColumns[column];
    std::vector<CADOParameter> all(1);
    if (!sink.decides)
        all.insert(all.end(), marks.params.begin(), marks.params.end());
    all.insert(all.end(), params.begin(), params.end());
    sqlite3_stmt* statement = db.Prepare(sql + ") FROM CaseManage" + tail, all);
    if (!statement)
        return false;
    int rc = sqlite3_bind_pointer(statement, 1, &sink, kSinkType, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    if (rc != SQLITE_ROW)
        db.SetErrorFromEngine("reading the case image");
    sqlite3_finalize(statement);
    return rc == SQLITE_ROW && sink.ok && (sink.unusual.empty() || ReadMarks(db, into, sink.unusual));
}

// Result: true when LIKE folds ASCII letters and nothing else, and CaseID
// sorts by BINARY: what the image's scan and order rest on.
bool ReadsAsTheImage(CADODatabase& db)
{
    CADOParameter folds;
    if (!db.ExecuteScalar("SELECT ('A' LIKE 'a') = 1 AND ('\xc3\x89' LIKE '\xc3\xa9') = 0", {}, folds) ||
        folds.AsInteger() != 1)
        return false;
    const char* collation = nullptr;
    return sqlite3_table_column_metadata(db.GetHandle(), "main", "CaseManage", "CaseID", nullptr, &collation, nullptr,
                                         nullptr, nullptr) == SQLITE_OK &&
           collation && sqlite3_stricmp(collation, "BINARY") == 0;
}

bool ReadSchemaVersion(CADODatabase& db, int64_t& version)
{
    CADOParameter value;
    if (!db.ExecuteScalar("SELECT schema_version FROM pragma_schema_version", {}, value))
        return false;
    version = value.AsInteger();
    return true;
}

// The newest entry of CaseChanges.
bool ReadNewestChange(CADODatabase& db, int64_t& seq, int64_t& stamp)
{
    sqlite3_stmt* statement = db.Prepare("SELECT Seq, Stamp FROM CaseChanges ORDER BY Seq DESC LIMIT 1", {});
    if (!statement)
        return false;
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    if (found) {
        seq = sqlite3_column_int64(statement, 0);
        stamp = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    return found;
}

// Index of a column in kCaseTextColumns, -1 for another.
int ColumnIndex(const char* name)
{
    for (int column = 0; column < kCaseTextColumnCount; ++column)
        if (std::strcmp(kCaseTextColumns[column], name) == 0)
            return column;
    return -1;
}

// The column bits a query's text terms read; false for a column the image
// does not know.
bool ColumnsOf(const CaseQuerySql& sql, unsigned& columns)
{
    columns = 0;
    for (const CaseQuerySql::TextTerm& term : sql.textTerms) {
        const int column = ColumnIndex(term.column);
        if (column < 0)
            return false;
        columns |= 1u << column;
    }
    return true;
}

} // namespace

bool ReadDatabaseState(CADODatabase& db, std::string& state)
{
    CADOParameter value;
    if (!db.ExecuteScalar("SELECT total_changes() || ' ' || (SELECT schema_version FROM pragma_schema_version) || ' ' "
                          "|| (SELECT data_version FROM pragma_data_version)",
                          {}, value))
        return false;
    state = value.AsText();
    return true;
}

bool CaseSearchImage::Answers(const CASE_QUERY_INFO& condition)
{
    const int32_t flags = condition.Flags;
    return !(flags & CASE_QUERY_ALL_DESC) && (flags & kCaseQueryTextBits) != 0 &&
           (flags & ~(kCaseQueryTextBits | CASE_QUERY_DELETED | CASE_QUERY_LEAD)) == 0;
}

int64_t CaseSearchImage::RowCount() const
{
    int64_t count = 0;
    for (const Block& block : m_blocks)
        count += static_cast<int64_t>(block.rows.size());
    return count;
}

size_t CaseSearchImage::Bytes() const
{
    size_t bytes = m_blocks.capacity() * sizeof(Block);
    for (const Block& block : m_blocks) {
        bytes += block.rows.capacity() * sizeof(int64_t) + block.marks.capacity() + block.keys.capacity() +
                 block.keyEnds.capacity() * sizeof(uint32_t);
        for (const Texts& texts : block.texts)
            bytes += texts.bytes.capacity() + texts.ends.capacity() * sizeof(uint32_t) + texts.kinds.capacity();
    }
    return bytes;
}

void CaseSearchImage::Clear()
{
    m_db = nullptr;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_columns = 0;
    m_schema = -1;
    m_logged = false;
    m_seq = m_stamp = 0;
    m_state.clear();
    ++m_generation;
}

bool CaseSearchImage::Rebuild(CADODatabase& db, unsigned columns)
{
    Clear();
    // The schema and the log's newest entry are read before the rows: a
    // change between them is read again with the entries after it.
    int64_t schema = -1;
    if (!ReadSchemaVersion(db, schema))
        return false;
    const bool logged = HasCaseChanges(db) && ReadNewestChange(db, m_seq, m_stamp);
    Block all;
    if (!ReadRows(db, columns, "", {}, all))
        return false;
    std::vector<Block> blocks;
    if (!CutBlocks(all, InCaseIdOrder(all), columns, blocks))
        return false;
    m_blocks = std::move(blocks);
    m_db = &db;
    m_columns = columns;
    m_schema = schema;
    m_logged = logged;
    return true;
}

// Puts row `row` of `from` at its place in CaseID order.
bool CaseSearchImage::Place(const Block& from, size_t row)
{
    const std::string_view key = KeyOf(from, row);
    const int64_t id = from.rows[row];
    // The first block whose last row sorts after the new one, else the last.
    auto block = std::partition_point(m_blocks.begin(), m_blocks.end(), [&](const Block& b) {
        const size_t last = b.rows.size() - 1;
        return Before(KeyOf(b, last), b.rows[last], key, id);
    });
    if (m_blocks.empty())
        block = m_blocks.emplace(m_blocks.end());
    else if (block == m_blocks.end())
        block = m_blocks.end() - 1;
    size_t low = 0, high = block->rows.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (Before(KeyOf(*block, middle), block->rows[middle], key, id))
            low = middle + 1;
        else
            high = middle;
    }
    if (!InsertRow(*block, low, from, row, m_columns))
        return false;
    if (block->rows.size() < 2 * kBlockRows)
        return true;
    // Split in halves.
    Block upper;
    const size_t half = block->rows.size() / 2;
    for (size_t n = half; n < block->rows.size(); ++n)
        if (!InsertRow(upper, upper.rows.size(), *block, n, m_columns))
            return false;
    Block lower;
    for (size_t n = 0; n < half; ++n)
        if (!InsertRow(lower, lower.rows.size(), *block, n, m_columns))
            return false;
    *block = std::move(lower);
    m_blocks.insert(block + 1, std::move(upper));
    return true;
}

// Reads the rows logged after the entry seen last again. `current` is set
// when the log still holds that entry, so that the image is the table's
// again; false otherwise (the caller reads the whole table).
bool CaseSearchImage::ApplyLog(CADODatabase& db, bool& current)
{
    current = false;
    sqlite3_stmt* statement =
        db.Prepare("SELECT Seq, Row, Stamp FROM CaseChanges WHERE Seq >= ? ORDER BY Seq", {CADOParameter(m_seq)});
    if (!statement)
        return false;
    std::vector<int64_t> changed;
    int64_t seq = 0, stamp = 0;
    bool first = true, continues = false;
    int rc = SQLITE_ERROR;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        seq = sqlite3_column_int64(statement, 0);
        stamp = sqlite3_column_int64(statement, 2);
        if (first) {
            continues = seq == m_seq && stamp == m_stamp;
            first = false;
            if (!continues)
                break;
            continue;
        }
        if (sqlite3_column_type(statement, 1) != SQLITE_NULL)
            changed.push_back(sqlite3_column_int64(statement, 1));
    }
    const bool read = rc == SQLITE_DONE || (rc == SQLITE_ROW && !continues);
    sqlite3_finalize(statement);
    if (!read || !continues)
        return read;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (!changed.empty()) {
        // Each changed row leaves its place, then comes back at its new one
        // when it is still there.
        for (Block& block : m_blocks) {
            if (block.maxRow < changed.front() || block.minRow > changed.back())
                continue;
            for (size_t n = block.rows.size(); n-- > 0;)
                if (std::binary_search(changed.begin(), changed.end(), block.rows[n]))
                    EraseRow(block, n, m_columns);
        }
        m_blocks.erase(
            std::remove_if(m_blocks.begin(), m_blocks.end(), [](const Block& block) { return block.rows.empty(); }),
            m_blocks.end());
        std::string list;
        for (const int64_t row : changed)
            list += (list.empty() ? "[" : ",") + std::to_string(row);
        Block fresh;
        if (!ReadRows(db, m_columns, " WHERE rowid IN (SELECT value FROM json_each(?))", {list + "]"}, fresh))
            return false;
        for (size_t n = 0; n < fresh.rows.size(); ++n)
            if (!Place(fresh, n))
                return false;
        ++m_generation;
    }
    m_seq = seq;
    m_stamp = stamp;
    current = true;
    return true;
}

// Reads one more text column for the rows the image holds. Result: false
// when the table's rows are not the image's (the caller reads it whole).
bool CaseSearchImage::ReadColumn(CADODatabase& db, int column)
{
    Block fresh;
    if (!ReadRows(db, 1u << column, "", {}, fresh) || static_cast<int64_t>(fresh.rows.size()) != RowCount())
        return false;
    const Texts& read = fresh.texts[column];
    std::vector<std::pair<int64_t, uint32_t>> ids(fresh.rows.size()); // row id, place in `fresh`
    for (size_t n = 0; n < ids.size(); ++n)
        ids[n] = {fresh.rows[n], static_cast<uint32_t>(n)};
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
    std::vector<Texts> columns(m_blocks.size());
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        for (const int64_t id : m_blocks[b].rows) {
            const auto found = std::lower_bound(ids.begin(), ids.end(), std::make_pair(id, uint32_t {0}));
            if (found == ids.end() || found->first != id)
                return false;
            const size_t n = found->second;
            Texts& texts = columns[b];
            if (!InsertText(texts.bytes, texts.ends, texts.ends.size(), TextOf(read, n), true))
                return false;
            texts.kinds.push_back(read.kinds[n]);
        }
    }
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        m_blocks[b].texts[column] = std::move(columns[b]);
        Shrink(m_blocks[b]);
    }
    m_columns |= 1u << column;
    ++m_generation;
    return true;
}

bool CaseSearchImage::Update(CADODatabase& db, const CaseQuerySql& sql, const std::string& state)
{
    unsigned wanted = 0;
    if (!ColumnsOf(sql, wanted) || !ReadsAsTheImage(db)) {
        Clear();
        return false;
    }
    m_likeLimit = sqlite3_limit(db.GetHandle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1);
    bool current = false;
    int64_t schema = -1;
    if (IsOf(db) && ReadSchemaVersion(db, schema) && schema == m_schema) {
        if (m_logged)
            current = ApplyLog(db, current) && current;
        else
            current = !HasCaseChanges(db) && state == m_state;
    }
    if (!current && !Rebuild(db, m_columns | wanted)) {
        Clear();
        return false;
    }
    m_state = state;
    for (int column = 0; column < kCaseTextColumnCount; ++column) {
        if ((wanted & ~m_columns) & (1u << column) && !ReadColumn(db, column) && !Rebuild(db, m_columns | wanted)) {
            Clear();
            return false;
        }
    }
    return true;
}

bool CaseSearchImage::Find(const CASE_QUERY_INFO& condition, const CaseQuerySql& sql, std::vector<int64_t>& rows) const
{
    rows.clear();
    if (!Answers(condition) || sql.textTerms.empty())
        return false;
    struct Term {
        int column;
        std::string needle; // the text, ASCII letters lowered
        TextKind kind;      // kNull for an empty text
        const char* pattern;
    };
    std::vector<Term> terms;
    unsigned columns = 0;
    if (!ColumnsOf(sql, columns) || (columns & ~m_columns) != 0)
        return false;
    for (const CaseQuerySql::TextTerm& term : sql.textTerms) {
        // LIKE stops at a NUL, and refuses a pattern past its limit.
        if (term.text.find('\0') != std::string::npos || term.pattern.size() > static_cast<size_t>(m_likeLimit))
            return false;
        const auto* bytes = reinterpret_cast<const unsigned char*>(term.text.data());
        terms.push_back({ColumnIndex(term.column), LowerAscii(term.text),
                         term.text.empty() ? kNull : KindOf(bytes, term.text.size()), term.pattern.c_str()});
    }
    uint8_t required = 0;
    if (condition.Flags & CASE_QUERY_DELETED)
        required |= condition.Deleted != 0 ? kDeleted : kLive;
    if (condition.Flags & CASE_QUERY_LEAD)
        required |= static_cast<uint8_t>(kWilson << LeadCodeGroup(condition.LeadCode));

    // The scan runs on the longest text the bytes can find.
    size_t driver = 0;
    for (size_t n = 0; n < terms.size(); ++n) {
        const bool scans = terms[n].kind == kAscii || terms[n].kind == kUtf8;
        const bool driverScans = terms[driver].kind == kAscii || terms[driver].kind == kUtf8;
        if (scans && (!driverScans || terms[n].needle.size() > terms[driver].needle.size()))
            driver = n;
    }
    const auto likeHolds = [](const Term& term, const Texts& texts, size_t row) {
        const size_t start = row == 0 ? 0 : texts.ends[row - 1] + 1;
        return sqlite3_strlike(term.pattern, texts.bytes.c_str() + start, '\\') == 0;
    };
    // Whether the row of a candidate of the scan holds the term's text.
    const auto confirmed = [&](const Term& term, const Texts& texts, size_t row) {
        return texts.kinds[row] == kAscii || likeHolds(term, texts, row);
    };
    const auto holds = [&](const Term& term, const Texts& texts, size_t row) {
        const uint8_t kind = texts.kinds[row];
        if (kind == kNull)
            return false;
        if (term.kind == kNull)
            return confirmed(term, texts, row);
        if (kind == kAscii && term.kind != kAscii)
            return false;
        if (kind == kOther || term.kind == kOther)
            return likeHolds(term, texts, row);
        const std::string_view text = TextOf(texts, row);
        return text.find(term.needle) != std::string_view::npos && confirmed(term, texts, row);
    };

    const Term& scan = terms[driver];
    std::vector<uint32_t> candidates;
    for (const Block& block : m_blocks) {
        const Texts& texts = block.texts[scan.column];
        candidates.clear();
        const size_t count = block.rows.size();
        if (scan.kind == kAscii || scan.kind == kUtf8) {
            // A place inside row `row` or a later one: the rows pass by in order.
            size_t row = 0;
            FindAll(texts.bytes, scan.needle, [&](size_t at) {
                while (texts.ends[row] < at)
                    ++row;
                if (candidates.empty() || candidates.back() != row)
                    candidates.push_back(static_cast<uint32_t>(row));
            });
            // Rows SQLite may read otherwise than their bytes.
            if (scan.kind == kUtf8) {
                const size_t found = candidates.size();
                for (size_t n = 0; n < count; ++n)
                    if (texts.kinds[n] == kOther)
                        candidates.push_back(static_cast<uint32_t>(n));
                if (candidates.size() > found) {
                    std::inplace_merge(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(found),
                                       candidates.end());
                    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
                }
            }
        } else {
            for (size_t n = 0; n < count; ++n)
                if (texts.kinds[n] != kNull && (scan.kind == kNull || texts.kinds[n] != kAscii))
                    candidates.push_back(static_cast<uint32_t>(n));
        }
        for (const uint32_t row : candidates) {
            if ((block.marks[row] & required) != required || !confirmed(scan, texts, row))
                continue;
            bool all = true;
            for (size_t n = 0; all && n < terms.size(); ++n)
                if (n != driver)
                    all = holds(terms[n], block.texts[terms[n].column], row);
            if (all)
                rows.push_back(block.rows[row]);
        }
    }
    if (sql.descending)
        std::reverse(rows.begin(), rows.end());
    return true;
}
