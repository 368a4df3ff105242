// The result keeper of the HFECG module: the notching, slurring and beading
// marks that the physician sets per beat and lead, their counts, the review
// position and the conclusion, kept in the case member file hfe.kdx.
//
// hfe.kdx, little-endian int32 fields, L = lead count, B = beats:
//   0   file length (the result is valid when it equals the real length)
//   4   28 (header size)      8   8 (counter block size)
//   12  36 (count table offset)              16  4 x (3L + 3) (its size)
//   20  36 + 4 x (3L + 3) (mark table offset) 24  B x L (its size)
//   28  current beat index    32  gain index (0 .. 5)
//   36  count table: 3 rows (notching, slurring, beading) of L + 1 int32,
//       column L the row's sum
//   then the mark table: B rows of L bytes, HFE_MARK_* bits
//   then the conclusion text (UTF-8, no terminator) to the end of the file
//
// Rules:
// 1. Every operation opens, reads or writes and closes the file within the
//    call; nothing stays open and no buffer is kept between calls.
// 2. The file is replaced whole (platform/AtomicFile): a failed write keeps
//    the old result.
// 3. A file is read only when its header describes this layout, its tables
//    lie inside the file and its count table is made for this lead count.
// 4. Operations return 1 on success and 0 on failure; none shows a message.
// 5. The tables handed out are vectors owned by the caller; FreeResultBuffers
//    empties them.
// 6. A result is never replaced by one that holds less without a copy of
//    the old file beside it ("hfe.kdx.<date>-<time>.bak"): a stale file is
//    salvaged (marks, counters and text that still parse are kept) and a
//    copy that cannot be made leaves the old file in place.
#pragma once

#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bits of a mark byte, tested in this order.
inline constexpr uint8_t HFE_MARK_NOTCHING = 1;
inline constexpr uint8_t HFE_MARK_SLURRING = 2;
inline constexpr uint8_t HFE_MARK_BEADING = 4;
inline constexpr int kHfeMarkKinds = 3;

struct HfeHeader {
    static constexpr size_t kSize = 28;

    int32_t m_nFileLength = 0;
    int32_t m_nHeaderSize = 0;
    int32_t m_nCounterSize = 0;
    int32_t m_nCountOffset = 0;
    int32_t m_nCountSize = 0; // bytes
    int32_t m_nMarkOffset = 0;
    int32_t m_nMarkSize = 0; // bytes

    void Encode(uint8_t* out) const;
    static HfeHeader Decode(const uint8_t* in);
};

struct HfeCounters {
    static constexpr size_t kSize = 8;

    int32_t m_nCurrentBeat = 0; // 0-based, within the beats (0 when there is none)
    int32_t m_nGainIndex = 0;   // 0 .. 5 for 10 .. 60 mm/mV

    void Encode(uint8_t* out) const;
    static HfeCounters Decode(const uint8_t* in);
};

// Results: the number of int32 values of the count table, 3 x leads + 3.
int HfeCountTableSize(int leads);

// Rebuilds the count table from the mark table of `beats` rows.
// Results: 1; 0 when the lead count or beat count is negative or a table is
// smaller than they need.
int CountHfeMarks(std::vector<int32_t>& counts, const std::vector<uint8_t>& marks, int leads, int beats);

// Empties and releases both tables; a null pointer is skipped.
void FreeResultBuffers(std::vector<int32_t>* counts, std::vector<uint8_t>* marks);

// Copies a result file to "<path>.<yyyymmdd>-<hhmmss>[-n].bak" beside it,
// never over an existing file.
// Results: the copy's path; "" when no copy could be made (error, when
// given, says why).
std::string KeepStaleHfeCopy(const std::string& path, std::string* error = nullptr);

class CCalcHFE {
public:
    static constexpr int32_t kHeaderSize = 28;
    static constexpr int32_t kCounterSize = 8;
    static constexpr int32_t kCountOffset = 36;
    static constexpr int32_t kInitialGainIndex = 1;

    // resultPath empty: the hfe.kdx of the case of paths.
    CCalcHFE(int leads, const std::string& resultPath, const CasePaths& paths);
    virtual ~CCalcHFE();

    // Writes an empty result (no marks, no text, beat 0, gain index 1) with
    // one row per beat of the case summary. Each operation that writes
    // gives, where it fails and error is given, the file and why.
    int Calculate(std::string* error = nullptr);
    // Fills header, counters, both tables and the text (text only when the
    // file holds one); a missing result is calculated first, a stale one
    // recovered (RecoverResult). The tables are replaced whatever they held.
    // After a failure the caller still releases them with FreeResultBuffers.
    int LoadResult(HfeHeader* header, HfeCounters* counters, std::vector<int32_t>* counts, std::vector<uint8_t>* marks,
                   std::string* text);
    // Results: 1 when the file opens and its first field equals its length.
    int IsResultValid();
    // op 1 inserts an empty row at index, op 0 removes the row of index, any
    // other value rewrites the file unchanged. The case's beat files and
    // summary must already hold the edited beat list: the stored rows and
    // the summary's beat count must differ by exactly one, the summary's
    // being larger for an insert and smaller for a removal. The index must
    // name a row of the longer of the two lists (an insert's new row, a
    // removal's old one).
    int EditBeat(int index, int op);
    // Loads the result and writes it back with text as its conclusion.
    int SaveText(const std::string& text);
    // A result whose first field is not its length: a copy of it is kept
    // beside it, then it is rewritten for the case summary's beats with
    // what still parses: the gain, the text up to the recorded length (or
    // the end of the file), and the marks and current beat when the mark
    // table lies whole in the file and has one row per beat. The counts
    // are rebuilt from the marks. A missing result is calculated.
    // Results: 1 when the result was written; 0 when nothing was written.
    int RecoverResult(std::string* error = nullptr);
    // After the case's beats were analysed or edited again: the marks stay
    // when the table still has one row per beat of the summary (the copy
    // rule 6 asks for otherwise), the text and gain always, the current
    // beat within the beats; the counts are rebuilt from the marks.
    // Results: 1 when the result is in place; 0 when nothing was written.
    int RefreshForBeats(std::string* error = nullptr);
    // Writes header, counters and tables with an empty text.
    int SaveResult(const HfeHeader& header, int currentBeat, int gainIndex, const std::vector<int32_t>& counts,
                   const std::vector<uint8_t>& marks);
    // The case summary {seconds, beats, mean HR}; commonW.kdx is rebuilt from
    // qrs.kdx and tmpecg.kdx first when it is missing or not 12 bytes long.
    int ReadSummary(CaseSummary& summary, std::string* error = nullptr);

    // The steps the operations above are made of.
    int ReadHeader(HfeHeader* header);
    // Results: 0 when a pointer is null or a size negative (tables emptied).
    int AllocResultBuffers(std::vector<int32_t>* counts, int count, std::vector<uint8_t>* marks, int bytes);
    // Fills the tables, which must be at least as large as the header says.
    int ReadResult(HfeHeader* header, HfeCounters* counters, std::vector<int32_t>* counts, std::vector<uint8_t>* marks,
                   std::string* text);
    // Results: 0 when a table is smaller than the header says, the header's
    // sizes are negative or the file cannot be written (error, when given,
    // says why).
    int WriteResult(const HfeHeader& header, const HfeCounters& counters, const std::vector<int32_t>& counts,
                    const std::vector<uint8_t>& marks, const std::string& text, std::string* error = nullptr);

    int m_nLeads = 0;
    std::string m_strCommonPath;
    std::string m_strQrsPath;
    std::string m_strEcgPath;
    std::string m_strResultPath;

    // What a result file's bytes still give for a case of `beats` beats:
    // what RecoverResult writes (none: the empty result Calculate writes),
    // for a reader that writes nothing.
    struct Salvage {
        HfeCounters counters;
        std::vector<int32_t> counts;
        std::vector<uint8_t> marks; // beats x leads, zero where not kept
        std::string text;
        bool lengthValid = false; // the first field equals the length
        bool marksKept = false;
        bool textKept = false;
    };
    Salvage SalvageResult(const std::string& data, int beats) const;

private:
    // RecoverResult and RefreshForBeats; keepCopyAlways: copy even when the
    // rewrite keeps everything.
    int RewriteForSummary(bool keepCopyAlways, std::string* error);
    // Results: the header of an empty result of `beats` rows.
    HfeHeader EmptyHeader(int beats) const;
    int CountSizeBytes() const { return 4 * HfeCountTableSize(m_nLeads); }
};
