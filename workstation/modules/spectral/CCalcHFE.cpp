/*
 * Stores the marks set per beat and lead, with their totals, in one binary result file: a header,
 * two counters, a count table, a mark table and a trailing text. WriteResult builds that file as
 * one image, and the creating, editing and saving methods all end in it. Reading runs in a fixed
 * order: compare the recorded length, check the header, size the buffers, then fill them. The case
 * summary's beat count decides how many mark rows a new or rebuilt file gets, so methods that
 * create, edit or rebuild read the summary first. A file whose length disagrees with its header is
 * copied aside and rebuilt from what can still be read.
 */
#include "workstation/modules/spectral/CCalcHFE.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace {

// The lead count is tested against this before it is multiplied or divided by, which keeps table
// sizes small and the divisor above zero.
constexpr int kMaxLeads = 18;
// Highest gain index taken over from a stored file.
constexpr int kMaxGainIndex = 5;
// Copies of a replaced result tried per second before giving up.
constexpr int kMaxStaleCopies = 100;
// The order here fixes which row of the count table belongs to which mark, so reordering it would
// change the meaning of the tables in files already written.
constexpr uint8_t kMarkBits[kHfeMarkKinds] = {HFE_MARK_NOTCHING, HFE_MARK_SLURRING, HFE_MARK_BEADING};

// Results: true when the header describes the layout this keeper writes and
// its tables end inside a file of fileLength bytes.
bool LayoutFits(const HfeHeader& h, int64_t fileLength)
{
    // Sizes and offsets are compared with the constants rather than followed, so a file with
    // another arrangement is refused instead of being read at the wrong places.
    if (h.m_nHeaderSize != CCalcHFE::kHeaderSize || h.m_nCounterSize != CCalcHFE::kCounterSize ||
        h.m_nCountOffset != CCalcHFE::kCountOffset)
        return false;
    // Counts are stored as 4-byte values, so a size that is not a multiple of 4 would leave part
    // of a value at the end.
    if (h.m_nCountSize < 0 || h.m_nCountSize % 4 != 0 || h.m_nMarkSize < 0)
        return false;
    // The mark table must start exactly where the count table ends. The sum is taken in 64 bits
    // because both numbers may come from a damaged file and could overflow 32.
    if (static_cast<int64_t>(h.m_nMarkOffset) != static_cast<int64_t>(h.m_nCountOffset) + h.m_nCountSize)
        return false;
    return static_cast<int64_t>(h.m_nMarkOffset) + h.m_nMarkSize <= fileLength;
}

// The current beat of a table of `beats` rows: inside it, 0 for none.
int32_t ClampBeat(int32_t beat, int beats)
{
    // With no beats the upper bound would be -1, below the lower one, which std::clamp does not
    // allow; the max keeps it at 0.
    return std::clamp<int32_t>(beat, 0, std::max(beats - 1, 0));
}

// An index outside the range falls back to the initial gain, not to the nearest end: a stored 9
// does not become 5.
int32_t ClampGain(int32_t gain)
{
    return gain >= 0 && gain <= kMaxGainIndex ? gain : CCalcHFE::kInitialGainIndex;
}

// Callers that want no message pass null, so every failure path can report without testing the
// pointer itself.
void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

} // namespace

// Copies the result to a time-stamped name beside it and returns that name, or an empty string
// when no copy was made. Callers must take an empty return as a reason to leave the original
// alone.
std::string KeepStaleHfeCopy(const std::string& path, std::string* error)
{
    // The time is read once, so all tries share one stamp and differ only in the number after it.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= kMaxStaleCopies; ++n) {
        std::string copy = path;
        copy.append(".").append(stamp);
        // The first try has no number: path.stamp.bak, then path.stamp-2.bak, path.stamp-3.bak and
        // so on.
        if (n > 1)
            copy.append("-").append(std::to_string(n));
        copy.append(".bak");
        if (CopyFileAtomically(path, copy, true, error))
            return copy;
        // The error_code overload keeps exists from throwing; if the check itself fails it yields
        // false, and the loop gives up as it does for a folder that takes no copy.
        std::error_code ec;
        if (!std::filesystem::exists(copy, ec))
            return {}; // not a name clash: the folder takes no copy
    }
    SetError(error, "no free name for a copy of " + path);
    return {};
}

// Writes seven little-endian 32-bit values at offsets 0, 4, up to 24, so out needs room for 28
// bytes. Decode reads the same order; a change to one must be made in the other.
void HfeHeader::Encode(uint8_t* out) const
{
    const int32_t fields[7] = {m_nFileLength, m_nHeaderSize, m_nCounterSize, m_nCountOffset,
                               m_nCountSize,  m_nMarkOffset, m_nMarkSize};
    for (int i = 0; i < 7; ++i)
        le::PutI32(out, 4 * i, fields[i]);
}

// Takes the values as they are, with no check. LayoutFits has to accept the header before an
// offset or size from it is used to reach into a file.
HfeHeader HfeHeader::Decode(const uint8_t* in)
{
    HfeHeader h;
    h.m_nFileLength = le::GetI32(in, 0);
    h.m_nHeaderSize = le::GetI32(in, 4);
    h.m_nCounterSize = le::GetI32(in, 8);
    h.m_nCountOffset = le::GetI32(in, 12);
    h.m_nCountSize = le::GetI32(in, 16);
    h.m_nMarkOffset = le::GetI32(in, 20);
    h.m_nMarkSize = le::GetI32(in, 24);
    return h;
}

void HfeCounters::Encode(uint8_t* out) const
{
    le::PutI32(out, 0, m_nCurrentBeat);
    le::PutI32(out, 4, m_nGainIndex);
}

HfeCounters HfeCounters::Decode(const uint8_t* in)
{
    return {le::GetI32(in, 0), le::GetI32(in, 4)};
}

// One row for each of the three mark kinds, each with a value per lead and a total at its end: 12
// leads give 3 * 13 = 39 values, or 156 bytes.
int HfeCountTableSize(int leads)
{
    return 3 * leads + 3;
}

// Rebuilds the count table from the marks alone, so earlier counts play no part. Returns 0 and
// leaves counts untouched when a size is negative or a buffer is too small; larger buffers are
// accepted and their tails ignored.
int CountHfeMarks(std::vector<int32_t>& counts, const std::vector<uint8_t>& marks, int leads, int beats)
{
    if (leads < 0 || beats < 0)
        return 0;
    const size_t countValues = static_cast<size_t>(HfeCountTableSize(leads));
    const size_t markBytes = static_cast<size_t>(beats) * static_cast<size_t>(leads);
    if (counts.size() < countValues || marks.size() < markBytes)
        return 0;
    std::fill(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(countValues), 0);
    const size_t row = static_cast<size_t>(leads) + 1;
    // Marks lie beat by beat, counts kind by kind. With 12 leads a row is 13 values, so a slurring
    // mark on lead 2 adds to counts[13 + 2]. A byte with several bits set counts once under each
    // kind.
    for (size_t l = 0; l < static_cast<size_t>(leads); ++l)
        for (size_t b = 0; b < static_cast<size_t>(beats); ++b)
            for (size_t k = 0; k < kHfeMarkKinds; ++k)
                if (marks[b * static_cast<size_t>(leads) + l] & kMarkBits[k])
                    ++counts[k * row + l];
    // Totals are summed after the per-lead counts are final; with 12 leads they land at indexes
    // 12, 25 and 38.
    for (size_t k = 0; k < kHfeMarkKinds; ++k)
        for (size_t l = 0; l < static_cast<size_t>(leads); ++l)
            counts[k * row + static_cast<size_t>(leads)] += counts[k * row + l];
    return 1;
}

// Swapping with an empty temporary gives the memory back, which clear() need not do. Either
// pointer may be null.
void FreeResultBuffers(std::vector<int32_t>* counts, std::vector<uint8_t>* marks)
{
    if (counts)
        std::vector<int32_t>().swap(*counts);
    if (marks)
        std::vector<uint8_t>().swap(*marks);
}

CCalcHFE::CCalcHFE(int leads, const std::string& resultPath, const CasePaths& paths)
    : m_nLeads(leads), m_strCommonPath(paths.summary[kWilsonLeads]), m_strQrsPath(paths.beats[kWilsonLeads]),
      m_strEcgPath(paths.filtered[kWilsonLeads]), m_strResultPath(resultPath.empty() ? paths.hfe : resultPath)
{}

CCalcHFE::~CCalcHFE() = default;

// Describes a file with one mark row per beat and no text. The length stays 0 here because
// WriteResult fills in the real one.
HfeHeader CCalcHFE::EmptyHeader(int beats) const
{
    HfeHeader h;
    h.m_nFileLength = 0;
    h.m_nHeaderSize = kHeaderSize;
    h.m_nCounterSize = kCounterSize;
    h.m_nCountOffset = kCountOffset;
    h.m_nCountSize = CountSizeBytes();
    h.m_nMarkOffset = kCountOffset + CountSizeBytes();
    h.m_nMarkSize = beats * m_nLeads;
    return h;
}

// Loads the summary, first computing and saving it again when the file does not have the expected
// size. Returns 1 only if the summary could be read and DamagedSummaryCount found nothing to
// report.
int CCalcHFE::ReadSummary(CaseSummary& summary, std::string* error)
{
    if (m_strCommonPath.empty()) {
        SetError(error, "the case summary has no path");
        return 0;
    }
    if (analysis::FileLength(m_strCommonPath) != static_cast<int64_t>(CaseSummary::kSize)) {
        CCalcCom com(m_nLeads, CasePaths {});
        com.Calc(m_strQrsPath, m_strEcgPath, "Wilson");
        if (!com.SaveSummary(m_strCommonPath, error))
            return 0;
    }
    // Its beat count sizes the mark table.
    if (!ReadCaseSummary(m_strCommonPath, summary)) {
        SetError(error, "cannot read the case summary " + m_strCommonPath);
        return 0;
    }
    const std::string damaged = DamagedSummaryCount(m_strCommonPath, summary, m_strQrsPath);
    // On success this stores an empty string, which clears any message left in error.
    SetError(error, damaged);
    return damaged.empty() ? 1 : 0;
}

// Writes a fresh result with all marks and counts at zero, the cursor on beat 0 and no text. It
// replaces a result already at that path without a copy, so RewriteForSummary calls it only when
// the file is missing.
int CCalcHFE::Calculate(std::string* error)
{
    if (m_nLeads <= 0 || m_nLeads > kMaxLeads) {
        SetError(error, "no HFECG result for " + std::to_string(m_nLeads) + " leads");
        return 0;
    }
    CaseSummary summary;
    if (!ReadSummary(summary, error))
        return 0;
    // A negative count would turn into a huge size in the casts below. Zero is accepted and gives
    // an empty mark table.
    if (summary.m_nBeats < 0) {
        SetError(error, "the case summary " + m_strCommonPath + " counts no beats");
        return 0;
    }
    const int beats = summary.m_nBeats;
    std::vector<int32_t> counts(static_cast<size_t>(HfeCountTableSize(m_nLeads)), 0);
    std::vector<uint8_t> marks(static_cast<size_t>(beats) * static_cast<size_t>(m_nLeads), 0);
    const HfeCounters counters {0, kInitialGainIndex};
    const int result = WriteResult(EmptyHeader(beats), counters, counts, marks, std::string(), error);
    FreeResultBuffers(&counts, &marks);
    return result;
}

// Checks that header and buffers agree, then builds the whole file in memory and hands it over in
// one atomic write. Nothing is written when a check fails. Buffers may be longer than the header
// says; only the described part is stored.
int CCalcHFE::WriteResult(const HfeHeader& header, const HfeCounters& counters, const std::vector<int32_t>& counts,
                          const std::vector<uint8_t>& marks, const std::string& text, std::string* error)
{
    if (m_strResultPath.empty()) {
        SetError(error, "hfe.kdx has no path");
        return 0;
    }
    // The header must describe what follows it, or readers would misplace
    // the tables and the text.
    const int64_t tablesEnd = static_cast<int64_t>(header.m_nMarkOffset) + header.m_nMarkSize;
    // A negative size becomes a huge number here, but LayoutFits rejects the header in the test
    // below before the value is used.
    const size_t countValues = static_cast<size_t>(header.m_nCountSize) / 4;
    const size_t markBytes = static_cast<size_t>(header.m_nMarkSize);
    const int64_t length = tablesEnd + static_cast<int64_t>(text.size());
    // Passing the tables' own end as the file length makes this a test of the header's consistency
    // alone. The total must also fit the 32-bit length field.
    if (!LayoutFits(header, tablesEnd) || counts.size() < countValues || marks.size() < markBytes ||
        length > INT32_MAX) {
        SetError(error, "the HFECG result does not fit the layout of " + m_strResultPath);
        return 0;
    }

    std::string image(static_cast<size_t>(length), '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    HfeHeader written = header;
    // The recorded length always comes from the image itself, whatever the caller's header held;
    // IsResultValid later compares it with the size on disk.
    written.m_nFileLength = static_cast<int32_t>(length);
    written.Encode(bytes);
    counters.Encode(bytes + kHeaderSize);
    for (size_t i = 0; i < countValues; ++i)
        le::PutI32(bytes, static_cast<size_t>(kCountOffset) + 4 * i, counts[i]);
    std::copy_n(marks.begin(), markBytes, bytes + header.m_nMarkOffset);
    std::copy(text.begin(), text.end(), image.begin() + tablesEnd);
    return WriteFileAtomically(m_strResultPath, image, error) ? 1 : 0;
}

// Compares only the recorded length with the real one, so a missing, cut or grown file gives 0.
// Sizes and offsets are left to ReadHeader.
int CCalcHFE::IsResultValid()
{
    analysis::CReadOnlyFile file;
    if (!file.Open(m_strResultPath))
        return 0;
    uint8_t bytes[HfeHeader::kSize];
    if (file.ReadAt(0, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes))
        return 0;
    return static_cast<int64_t>(HfeHeader::Decode(bytes).m_nFileLength) == file.Length() ? 1 : 0;
}

// Fills header only when the layout was accepted; on failure the caller's value stays as it was.
int CCalcHFE::ReadHeader(HfeHeader* header)
{
    if (!header)
        return 0;
    analysis::CReadOnlyFile file;
    if (!file.Open(m_strResultPath))
        return 0;
    uint8_t bytes[HfeHeader::kSize];
    if (file.ReadAt(0, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes))
        return 0;
    const HfeHeader h = HfeHeader::Decode(bytes);
    if (!LayoutFits(h, file.Length()))
        return 0;
    *header = h;
    return 1;
}

// count is a number of 32-bit values, bytes a number of bytes. Both buffers come back zeroed at
// exactly those sizes; a negative size releases both and returns 0.
int CCalcHFE::AllocResultBuffers(std::vector<int32_t>* counts, int count, std::vector<uint8_t>* marks, int bytes)
{
    if (!counts || !marks)
        return 0;
    if (count < 0 || bytes < 0) {
        FreeResultBuffers(counts, marks);
        return 0;
    }
    counts->assign(static_cast<size_t>(count), 0);
    marks->assign(static_cast<size_t>(bytes), 0);
    return 1;
}

// Reads the file into buffers the caller has already sized. They may be larger than the tables,
// which EditBeat uses to get a spare row. Header and counters are set only at full success, but
// marks and counts may already be overwritten when a later read fails, so their contents count
// only after a return of 1.
int CCalcHFE::ReadResult(HfeHeader* header, HfeCounters* counters, std::vector<int32_t>* counts,
                         std::vector<uint8_t>* marks, std::string* text)
{
    if (!header || !counters || !counts || !marks || !text)
        return 0;
    analysis::CReadOnlyFile file;
    if (!file.Open(m_strResultPath))
        return 0;
    uint8_t head[HfeHeader::kSize + HfeCounters::kSize];
    if (file.ReadAt(0, head, sizeof head) != static_cast<int64_t>(sizeof head))
        return 0;
    const HfeHeader h = HfeHeader::Decode(head);
    // The count table's size reveals the lead count it was written for: 39 values fit 12 leads,
    // and a keeper set up for 8 leads expects 27 and refuses the file.
    if (!LayoutFits(h, file.Length()) || h.m_nCountSize / 4 != HfeCountTableSize(m_nLeads))
        return 0;
    const size_t countValues = static_cast<size_t>(h.m_nCountSize) / 4;
    const size_t markBytes = static_cast<size_t>(h.m_nMarkSize);
    if (counts->size() < countValues || marks->size() < markBytes)
        return 0;

    // Counts go through a byte buffer because they need decoding from little-endian; marks are
    // single bytes and are read straight into place.
    std::vector<uint8_t> countBytes(static_cast<size_t>(h.m_nCountSize));
    if (file.ReadAt(h.m_nCountOffset, countBytes.data(), countBytes.size()) != static_cast<int64_t>(countBytes.size()))
        return 0;
    if (markBytes > 0 && file.ReadAt(h.m_nMarkOffset, marks->data(), markBytes) != static_cast<int64_t>(markBytes))
        return 0;
    for (size_t i = 0; i < countValues; ++i)
        (*counts)[i] = le::GetI32(countBytes.data(), 4 * i);

    // The text has no size field of its own: everything from the end of the mark table to the end
    // of the file belongs to it. With nothing there, the caller's string is left unchanged.
    const int64_t textAt = static_cast<int64_t>(h.m_nMarkOffset) + h.m_nMarkSize;
    const int64_t textLength = file.Length() - textAt;
    if (textLength > 0) {
        std::string read(static_cast<size_t>(textLength), '\0');
        if (file.ReadAt(textAt, read.data(), read.size()) != textLength)
            return 0;
        *text = std::move(read);
    }
    *header = h;
    *counters = HfeCounters::Decode(head + HfeHeader::kSize);
    return 1;
}

// Header and counters are reset and both buffers released before anything is read, so a failed
// load does not leave the previous case's values in them.
int CCalcHFE::LoadResult(HfeHeader* header, HfeCounters* counters, std::vector<int32_t>* counts,
                         std::vector<uint8_t>* marks, std::string* text)
{
    if (header)
        *header = HfeHeader {};
    if (counters)
        *counters = HfeCounters {};
    if (!header || !counters || !counts || !marks || !text)
        return 0;
    FreeResultBuffers(counts, marks);
    // Recovery rewrites the file on disk, so loading can change it. The header is read afterwards
    // because the rebuilt tables may have other sizes.
    if (!IsResultValid() && !RecoverResult())
        return 0;
    HfeHeader stored;
    if (!ReadHeader(&stored))
        return 0;
    if (!AllocResultBuffers(counts, stored.m_nCountSize / 4, marks, stored.m_nMarkSize))
        return 0;
    return ReadResult(header, counters, counts, marks, text);
}

// Adds (op 1) or removes (op 0) the mark row of one beat. The beat list and its summary must have
// been changed first: the stored table has to be exactly one row behind that change, or the call
// returns 0 and makes no edit.
int CCalcHFE::EditBeat(int index, int op)
{
    if (m_nLeads <= 0 || m_nLeads > kMaxLeads || index < 0)
        return 0;
    CaseSummary summary;
    if (!ReadSummary(summary))
        return 0;
    const int beats = summary.m_nBeats;
    // A recovered file already has one row per beat in the summary, so the difference test below
    // then ends the call with no further edit.
    if (!IsResultValid() && !RecoverResult())
        return 0;
    HfeHeader header;
    if (!ReadHeader(&header))
        return 0;
    const int rows = header.m_nMarkSize / m_nLeads;
    // With 12 leads and 1200 mark bytes the table has 100 rows, so the summary must count 99 or
    // 101 beats.
    if (header.m_nMarkSize % m_nLeads != 0 || std::abs(rows - beats) != 1)
        return 0;
    // An edit against the way the beat list moved would shift every later
    // beat's marks onto its neighbour.
    if ((op == 1 && beats != rows + 1) || (op == 0 && beats != rows - 1))
        return 0;
    // A removal names a row of the stored table, which still holds the beat
    // the summary has already lost; an insert names a row of the new list.
    const int rowLimit = op == 0 ? rows : beats;
    if (index >= rowLimit)
        return 0;

    const size_t leads = static_cast<size_t>(m_nLeads);
    // For an insert the buffer gets one row more than the file holds. ReadResult fills the first
    // rows and leaves the last one free for the shift.
    const int tableRows = op == 1 ? rows + 1 : rows;
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
    HfeCounters counters;
    std::string text;
    if (!AllocResultBuffers(&counts, HfeCountTableSize(m_nLeads), &marks, tableRows * m_nLeads) ||
        !ReadResult(&header, &counters, &counts, &marks, &text))
        return 0;

    const size_t at = static_cast<size_t>(index) * leads;
    if (op == 1) {
        header.m_nMarkSize += m_nLeads;
        header.m_nFileLength += m_nLeads;
        // Inserting at or before the current beat pushes it one row down, so the cursor follows
        // it: on beat 5, an insert at 5 moves it to 6.
        if (counters.m_nCurrentBeat >= index)
            ++counters.m_nCurrentBeat;
        // Source and target overlap, so the copy must run from the back. With 3 rows of 12 leads
        // and index 1, bytes 12 to 35 move to 24 to 47, then 12 to 23 are cleared. An index equal
        // to rows moves nothing and appends.
        std::copy_backward(marks.begin() + static_cast<std::ptrdiff_t>(at),
                           marks.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(rows) * leads), marks.end());
        // The new beat starts without marks, which is why the count table needs no change on an
        // insert.
        std::fill_n(marks.begin() + static_cast<std::ptrdiff_t>(at), leads, uint8_t {0});
    } else if (op == 0) {
        header.m_nMarkSize -= m_nLeads;
        header.m_nFileLength -= m_nLeads;
        // The cursor stays on its beat, or moves back from the removed one;
        // removing beat 0 under it leaves it on the new beat 0, never -1.
        if (counters.m_nCurrentBeat >= index)
            --counters.m_nCurrentBeat;
        counters.m_nCurrentBeat = ClampBeat(counters.m_nCurrentBeat, rows - 1);
        // The row is saved before the erase because its marks decide which counts go down.
        const std::vector<uint8_t> removed(marks.begin() + static_cast<std::ptrdiff_t>(at),
                                           marks.begin() + static_cast<std::ptrdiff_t>(at + leads));
        marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(at),
                    marks.begin() + static_cast<std::ptrdiff_t>(at + leads));
        const size_t row = leads + 1;
        for (size_t l = 0; l < leads; ++l)
            for (size_t k = 0; k < kHfeMarkKinds; ++k)
                if (removed[l] & kMarkBits[k]) {
                    // The counts come from the file and are not recounted here, so they could be
                    // lower than the marks suggest; the floor keeps them from going negative.
                    counts[k * row + l] = std::max(0, counts[k * row + l] - 1);
                    counts[k * row + leads] = std::max(0, counts[k * row + leads] - 1);
                }
    }
    const int result = WriteResult(header, counters, counts, marks, text);
    FreeResultBuffers(&counts, &marks);
    return result;
}

// Replaces the text by loading the whole result and writing it again with the same tables and
// counters. The old text is read only because the load fills it.
int CCalcHFE::SaveText(const std::string& text)
{
    HfeHeader header;
    HfeCounters counters;
    std::vector<int32_t> counts;
    std::vector<uint8_t> marks;
    std::string old;
    int result = LoadResult(&header, &counters, &counts, &marks, &old);
    if (result)
        result = WriteResult(header, counters, counts, marks, text);
    FreeResultBuffers(&counts, &marks);
    return result;
}

// Writes the file anew from the caller's tables with no text part, so a text stored before does
// not survive this call.
int CCalcHFE::SaveResult(const HfeHeader& header, int currentBeat, int gainIndex, const std::vector<int32_t>& counts,
                         const std::vector<uint8_t>& marks)
{
    return WriteResult(header, HfeCounters {currentBeat, gainIndex}, counts, marks, std::string());
}

// Takes what is still usable from the raw bytes of a result. The output starts as a complete empty
// result, so each early return is fit to write; the flags tell the caller what was carried over.
// Needs a positive lead count, since it divides by it, and a beat count that is not negative.
CCalcHFE::Salvage CCalcHFE::SalvageResult(const std::string& data, int beats) const
{
    Salvage out;
    out.counts.assign(static_cast<size_t>(HfeCountTableSize(m_nLeads)), 0);
    out.marks.assign(static_cast<size_t>(beats) * static_cast<size_t>(m_nLeads), 0);
    out.counters = HfeCounters {0, kInitialGainIndex};
    if (data.size() < HfeHeader::kSize + HfeCounters::kSize)
        return out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const HfeHeader h = HfeHeader::Decode(bytes);
    const int64_t size = static_cast<int64_t>(data.size());
    const int64_t markEnd = static_cast<int64_t>(h.m_nMarkOffset) + h.m_nMarkSize;
    // The header must describe this layout for this lead count before
    // anything after it is taken for a table or a text.
    if (!LayoutFits(h, markEnd) || h.m_nCountSize != CountSizeBytes() || h.m_nMarkSize % m_nLeads != 0)
        return out;
    const HfeCounters stored = HfeCounters::Decode(bytes + HfeHeader::kSize);
    out.counters.m_nGainIndex = ClampGain(stored.m_nGainIndex);
    if (markEnd > size)
        return out; // the file ends inside the mark table: nothing after it is known
    out.lengthValid = h.m_nFileLength == size;
    // Marks belong to the beat list they were set on: a table of another
    // length would move them onto other beats.
    if (h.m_nMarkSize / m_nLeads == beats) {
        std::copy_n(bytes + h.m_nMarkOffset, static_cast<size_t>(h.m_nMarkSize), out.marks.begin());
        // Counts are made again from the kept marks instead of being copied from the file, so the
        // two tables agree.
        CountHfeMarks(out.counts, out.marks, m_nLeads, beats);
        out.marksKept = true;
        out.counters.m_nCurrentBeat = ClampBeat(stored.m_nCurrentBeat, beats);
    }
    // The text runs to the length the header recorded when that lies inside
    // the file (a file grown past it carries no more of the text), else to
    // the end; a zero byte ends it.
    const int64_t textEnd = h.m_nFileLength >= markEnd && h.m_nFileLength <= size ? h.m_nFileLength : size;
    out.text = data.substr(static_cast<size_t>(markEnd), static_cast<size_t>(textEnd - markEnd));
    out.text = out.text.substr(0, out.text.find('\0'));
    out.textKept = true;
    return out;
}

// Rebuilds the result for the summary's present beat count, keeping what SalvageResult could carry
// over. A missing file is created empty; one that cannot be read is left alone.
int CCalcHFE::RewriteForSummary(bool keepCopyAlways, std::string* error)
{
    if (m_nLeads <= 0 || m_nLeads > kMaxLeads) {
        SetError(error, "no HFECG result for " + std::to_string(m_nLeads) + " leads");
        return 0;
    }
    CaseSummary summary;
    if (!ReadSummary(summary, error))
        return 0;
    if (summary.m_nBeats < 0) {
        SetError(error, "the case summary " + m_strCommonPath + " counts no beats");
        return 0;
    }
    std::string data;
    const FileReadResult read = ReadWholeFile(m_strResultPath, data, error, size_t {1} << 30);
    if (read == FileReadResult::Missing)
        return Calculate(error);
    if (read != FileReadResult::Ok)
        return 0;
    const int beats = summary.m_nBeats;
    const Salvage salvage = SalvageResult(data, beats);
    // Whatever the rewrite leaves out stays in a copy beside the result; a
    // copy that cannot be made leaves the result as it is.
    const bool whole = salvage.lengthValid && salvage.marksKept && salvage.textKept;
    // The copy must exist before the write below replaces the file, as it is then the only place
    // that holds the dropped marks or text.
    if ((keepCopyAlways || !whole) && KeepStaleHfeCopy(m_strResultPath, error).empty())
        return 0;
    return WriteResult(EmptyHeader(beats), salvage.counters, salvage.counts, salvage.marks, salvage.text, error);
}

// Always keeps a copy, even if everything could be carried over.
int CCalcHFE::RecoverResult(std::string* error)
{
    return RewriteForSummary(true, error);
}

// Makes a copy only when the length, marks or text did not come through whole, so a refresh with
// an unchanged beat count leaves no extra file behind.
int CCalcHFE::RefreshForBeats(std::string* error)
{
    return RewriteForSummary(false, error);
}
