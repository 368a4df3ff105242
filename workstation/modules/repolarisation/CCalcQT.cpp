/*
 * Turns the wave marks stored in beat records into QT and JT intervals for five beats, and into
 * measures of their spread between leads. The constructor obtains the case summary, and only then
 * does the object become ready; loading, measuring and saving all refuse to work before that.
 * Marks go from record to row through MakeBeatMarks, may be changed by the caller, and return to
 * the records through SaveBeatMarks. Measure takes such rows, adds the RR intervals from the beat
 * file and refills the two tables that GetWaveMarks and CopyQtMarks hand out, so those follow the
 * latest measurement.
 */
#include "workstation/modules/repolarisation/CCalcQT.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Byte offsets inside a beat record.
constexpr size_t kItemsOffset = 8;
// Measure takes the RR interval straight from the raw bytes at this offset, without decoding the
// record.
constexpr size_t kRROffset = 448;
// Inside a lead item.
constexpr size_t kItemRPos = 8;
// SaveBeatMarks writes through these offsets while loading goes through BeatRecord::Decode, so
// both must describe the same layout or a saved mark would come back in another field.
constexpr size_t kItemQrsOn = 14;
constexpr size_t kItemQrsOff = 16;
constexpr size_t kItemTMid = 20;
constexpr size_t kItemTOff = 22;

// Start value for the search for the smallest interval, 10 s, far above a real QT, so the first
// valid lead replaces it.
constexpr int64_t kStartMin_ms = 10000;

// Rounds towards minus infinity, where plain division rounds towards zero: -3 / 2 gives q = -1
// with a remainder, the signs differ, and the result is -2. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

// Writes 80 bytes to out. The order of the values is the stored format and must stay the same as
// in Decode.
void QtResult::Encode(uint8_t* out) const
{
    const double values[10] = {m_dMaxQT,  m_dMinQT,  m_dMeanQT, m_dQTd, m_dQTcd,
                               m_dMaxQTc, m_dMinQTc, m_dQTc,    m_dJTd, m_dJTcd};
    for (int i = 0; i < 10; ++i)
        le::PutF64(out, 8 * i, values[i]);
}

QtResult QtResult::Decode(const uint8_t* in)
{
    QtResult r;
    double* values[10] = {&r.m_dMaxQT,  &r.m_dMinQT,  &r.m_dMeanQT, &r.m_dQTd, &r.m_dQTcd,
                          &r.m_dMaxQTc, &r.m_dMinQTc, &r.m_dQTc,    &r.m_dJTd, &r.m_dJTcd};
    for (int i = 0; i < 10; ++i)
        *values[i] = le::GetF64(in, 8 * i);
    return r;
}

CCalcQT::CCalcQT(int leadCount, const CasePaths& paths)
    : m_beatPath(paths.beats[kWilsonLeads]), m_samplePath(paths.filtered[kWilsonLeads]), m_nLeads(leadCount)
{
    // The tables are filled before the early returns, so an object that never becomes ready still
    // hands out -1 and not a QT of 0.
    std::fill(&m_qt[0][0], &m_qt[0][0] + kBeats * kMaxLeads, int16_t {-1});
    std::fill(&m_qtm[0][0], &m_qtm[0][0] + kBeats * kMaxLeads, int16_t {-1});
    // The upper bound keeps lead indexes inside the 18 slots of a mark group and of the tables;
    // the lower one keeps later divisions by the lead count away from 0.
    if (leadCount < 1 || leadCount > kMaxLeads)
        return;
    const std::string& summaryPath = paths.summary[kWilsonLeads];
    if (summaryPath.empty())
        return;
    CaseSummary summary;
    // A missing or damaged summary is worked out here: the calculation also
    // runs for pages and windows, which only read the case.
    if (!ReadCaseSummary(summaryPath, summary)) {
        CCalcCom com(leadCount, paths);
        com.Calc(m_beatPath, m_samplePath, "Wilson");
        summary = com.Summary();
    }
    m_nSeconds = summary.m_nSeconds;
    m_nBeats = summary.m_nBeats;
    m_nMeanHR = summary.m_nMeanHR;
    m_ready = true;
}

CCalcQT::CCalcQT()
{
    std::fill(&m_qt[0][0], &m_qt[0][0] + kBeats * kMaxLeads, int16_t {-1});
    std::fill(&m_qtm[0][0], &m_qtm[0][0] + kBeats * kMaxLeads, int16_t {-1});
}

CCalcQT::~CCalcQT() = default;

int32_t CCalcQT::GetBeatCount() const
{
    return m_ready ? m_nBeats : 0;
}

// Record offsets are relative to m_nRPos, and rows hold absolute byte positions. With 12 leads the
// scale is 24, so m_nRPos 1000 and an onset offset of -40 give 960 x 24 = 23040. The lead count is
// clamped because this can be called on an object that is not ready.
void CCalcQT::MakeBeatMarks(const BeatRecord& record, QtMarks& row) const
{
    const int n = std::clamp(m_nLeads, 0, kMaxLeads);
    const int64_t scale = 2 * static_cast<int64_t>(n);
    for (int k = 0; k < n; ++k) {
        const BeatLeadItem& item = record.m_items[k];
        const int64_t p = item.m_nRPos;
        row.m_marks[QtMarks::kQrsOnset + k] = static_cast<uint32_t>((p + item.m_sQrsOn) * scale);
        row.m_marks[QtMarks::kQrsEnd + k] = static_cast<uint32_t>((p + item.m_sQrsOff) * scale);
        row.m_marks[QtMarks::kTEnd + k] = static_cast<uint32_t>((p + item.m_sTOff) * scale);
        row.m_marks[QtMarks::kTMiddle + k] = static_cast<uint32_t>((p + item.m_sTMid) * scale);
    }
}

int CCalcQT::LoadTemplateMarks(QtMarks marks[kBeats]) const
{
    if (!m_ready)
        return 0;
    // Zeroed so that a record that is not read gives equal T end and T middle marks, which
    // ComputeDispersion takes as no T wave. All five rows are written, however many records were
    // read.
    std::vector<uint8_t> bytes(kBeats * BeatRecord::kSize, 0);
    const uint32_t read = ReadBeatRecords(m_beatPath, bytes.data(), 0, kBeats);
    for (int b = 0; b < kBeats; ++b)
        MakeBeatMarks(BeatRecord::Decode(bytes.data() + b * BeatRecord::kSize), marks[b]);
    return static_cast<int>(read);
}

uint32_t CCalcQT::LoadBeatMarks(QtMarks* rows, uint32_t rowCount) const
{
    if (!m_ready || rows == nullptr || m_nBeats <= 0)
        return 0;
    // The test above has ruled out a negative beat count, which this cast would turn into a huge
    // number.
    const uint32_t wanted = std::min(rowCount, static_cast<uint32_t>(m_nBeats));
    constexpr uint32_t kBlock = 512;
    std::vector<uint8_t> bytes(kBlock * BeatRecord::kSize);
    uint32_t read = 0;
    // Reads in blocks to bound the memory: 1200 beats are taken as 512, 512 and 176.
    for (uint32_t first = 0; first < wanted; first += kBlock) {
        const uint32_t count = std::min(kBlock, wanted - first);
        // The buffer is reused, so without this a short read would leave beats of the previous
        // block in the rows after it.
        std::fill(bytes.begin(), bytes.end(), 0);
        const uint32_t got = ReadBeatRecords(m_beatPath, bytes.data(), first, count);
        read += got;
        for (uint32_t i = 0; i < count; ++i)
            MakeBeatMarks(BeatRecord::Decode(bytes.data() + i * BeatRecord::kSize), rows[first + i]);
        if (got < count)
            break;
    }
    return read;
}

bool CCalcQT::Measure(QtResult& result, const QtMarks marks[kBeats], int firstBeat, int)
{
    // Everything from the last measurement is cleared before the first return, so a failed call
    // leaves no old values behind.
    result = QtResult {};
    m_nMeasuredBeats = 0;
    std::fill(&m_qt[0][0], &m_qt[0][0] + kBeats * kMaxLeads, int16_t {-1});
    std::fill(&m_qtm[0][0], &m_qtm[0][0] + kBeats * kMaxLeads, int16_t {-1});
    if (!m_ready || marks == nullptr)
        return false;
    int32_t rr_ms[kBeats] = {};
    // With a negative first beat the RR intervals stay 0: the tables, the mean and the extremes
    // are still measured, but QTc and the six per-beat means come out as 0.
    if (firstBeat >= 0) {
        std::vector<uint8_t> bytes(kBeats * BeatRecord::kSize, 0);
        ReadBeatRecords(m_beatPath, bytes.data(), static_cast<uint32_t>(firstBeat), kBeats);
        for (int b = 0; b < kBeats; ++b)
            rr_ms[b] = le::GetI32(bytes.data() + b * BeatRecord::kSize, kRROffset);
    }
    ComputeDispersion(result, marks, rr_ms);
    return true;
}

void CCalcQT::ComputeDispersion(QtResult& result, const QtMarks marks[kBeats], const int32_t rr_ms[kBeats])
{
    // At least 1 here, since Measure goes on only when the object is ready.
    const int n = m_nLeads;
    const int64_t twoN = 2 * static_cast<int64_t>(n);
    const int64_t startMin = kStartMin_ms * twoN;

    int64_t maxQT[kBeats], minQT[kBeats], maxJT[kBeats], minJT[kBeats];
    int validLeads[kBeats] = {};
    int64_t sum = 0;
    int64_t counted = 0;
    for (int b = 0; b < kBeats; ++b) {
        maxQT[b] = maxJT[b] = 0;
        minQT[b] = minJT[b] = startMin;
        const uint32_t* row = marks[b].m_marks;
        for (int k = 0; k < n; ++k) {
            const int64_t q = row[QtMarks::kQrsOnset + k];
            const int64_t j = row[QtMarks::kQrsEnd + k];
            const int64_t tEnd = row[QtMarks::kTEnd + k];
            const int64_t tMid = row[QtMarks::kTMiddle + k];
            if (tEnd == tMid)
                continue; // no measurable T wave: the tables keep -1
            const int64_t qt = tEnd - q;
            const int64_t jt = tEnd - j;
            m_qt[b][k] = static_cast<int16_t>((qt / 2) / n);
            // T middle may lie before the onset, so this rounds down: a difference of -3 with 12
            // leads gives -1, where truncation would give 0.
            m_qtm[b][k] = static_cast<int16_t>(FloorDiv(FloorDiv(tMid - q, 2), n));
            // A T end before the QRS onset is as unmeasurable as QT 0.
            if (m_nBeats == 0 || qt <= 0)
                continue;
            maxQT[b] = std::max(maxQT[b], qt);
            minQT[b] = std::min(minQT[b], qt);
            maxJT[b] = std::max(maxJT[b], jt);
            minJT[b] = std::min(minJT[b], jt);
            ++validLeads[b];
            ++counted;
            sum += qt;
        }
    }

    // Truncates twice, first the sum to whole ms and then the mean: QTs of 400, 401 and 401 ms add
    // up to 1202 and give 400. The lower limit of 1 avoids a division by zero when no lead
    // counted.
    result.m_dMeanQT = static_cast<double>((sum / twoN) / std::max<int64_t>(counted, 1));

    double rrSum_s = 0;
    for (int b = 0; b < kBeats; ++b)
        rrSum_s += rr_ms[b] * 0.001;
    // RR intervals of 640 ms add up to 3.2 s, a mean of 0.64 with root 0.8, so a mean QT of 400 ms
    // gives a QTc of 500.
    const double meanRoot = rrSum_s > 0 ? std::sqrt(rrSum_s / 5.0) : 0.0;
    result.m_dQTc = meanRoot > 0 ? result.m_dMeanQT / meanRoot : 0.0;

    // A beat in which no lead has a T wave has no dispersion: it is left out
    // of the means rather than entering them with its start values.
    int64_t dSum = 0, eSum = 0;
    double dcSum = 0, maxcSum = 0, mincSum = 0, ecSum = 0;
    int64_t measuredBeats = 0;
    int64_t maxAll = 0, minAll = startMin;
    for (int b = 0; b < kBeats; ++b) {
        if (validLeads[b] == 0)
            continue;
        // The beat and its extremes are counted before the RR test below, so a beat without RR
        // still enters the divisor and the overall largest and smallest QT.
        ++measuredBeats;
        maxAll = std::max(maxAll, maxQT[b]);
        minAll = std::min(minAll, minQT[b]);
        const double root = rr_ms[b] > 0 ? std::sqrt(rr_ms[b] * 0.001) : 0.0;
        if (root <= 0)
            continue; // an RR of 0 adds 0 and still counts as a beat
        // Differences stay in byte positions, and the divisor after the loop turns them into ms.
        const int64_t d = maxQT[b] - minQT[b];
        const int64_t e = maxJT[b] - minJT[b];
        dSum += d;
        eSum += e;
        dcSum += d / root;
        maxcSum += maxQT[b] / root;
        mincSum += minQT[b] / root;
        ecSum += e / root;
    }
    // With 0 beats in the summary no lead was counted and minAll still holds its start value, so
    // both fields are left at 0.
    if (m_nBeats != 0) {
        result.m_dMaxQT = static_cast<double>(maxAll) / static_cast<double>(twoN);
        result.m_dMinQT = static_cast<double>(minAll) / static_cast<double>(twoN);
    }
    m_nMeasuredBeats = static_cast<int>(measuredBeats);
    if (measuredBeats > 0) {
        // Converts to ms and averages in one step: 12 leads and 5 beats give 24 x 5 = 120. QTd and
        // JTd divide as integers, so a dSum of 4900 gives 40; the corrected values keep their
        // fraction.
        const int64_t divisor = twoN * measuredBeats;
        result.m_dQTd = static_cast<double>(dSum / divisor);
        result.m_dJTd = static_cast<double>(eSum / divisor);
        result.m_dQTcd = dcSum / static_cast<double>(divisor);
        result.m_dMaxQTc = maxcSum / static_cast<double>(divisor);
        result.m_dMinQTc = mincSum / static_cast<double>(divisor);
        result.m_dJTcd = ecSum / static_cast<double>(divisor);
    }
}

void CCalcQT::GetWaveMarks(int16_t* qt, int16_t* qtm) const
{
    CopyQtMarks(qt, qtm, m_nLeads);
}

// The column count is also the row stride: with 12 columns, beat 2 of lead 3 lands at index 27.
// Columns past the 18 table slots are filled with -1, and either pointer may be null to skip that
// table.
void CCalcQT::CopyQtMarks(int16_t* qt, int16_t* qtm, int columns) const
{
    if (columns <= 0)
        return;
    const int copied = std::min(columns, kMaxLeads);
    for (int b = 0; b < kBeats; ++b) {
        for (int k = 0; k < columns; ++k) {
            if (qt != nullptr)
                qt[b * columns + k] = k < copied ? m_qt[b][k] : int16_t {-1};
            if (qtm != nullptr)
                qtm[b * columns + k] = k < copied ? m_qtm[b][k] : int16_t {-1};
        }
    }
}

// The reverse of MakeBeatMarks: with 12 leads, mark 23040 becomes sample 960, and with a stored
// position of 1000 the offset written is -40. The position itself is not changed.
bool CCalcQT::SaveBeatMarks(const QtMarks* rows, uint32_t rowCount, const std::string& beatPath,
                            std::string* error) const
{
    if (!m_ready || rows == nullptr) {
        if (error != nullptr)
            *error = "no beat marks to write";
        return false;
    }
    const std::string& path = beatPath.empty() ? m_beatPath : beatPath;
    std::string bytes, why;
    // The whole file is loaded, at most 1 GiB, so that bytes not touched below are written back as
    // they were.
    if (ReadWholeFile(path, bytes, &why, size_t {1} << 30) != FileReadResult::Ok) {
        if (error != nullptr)
            *error = why.empty() ? "no file " + path : why;
        return false;
    }
    const uint32_t records = static_cast<uint32_t>(bytes.size() / BeatRecord::kSize);
    // Limited by the file, the caller's rows and the summary. A negative beat count is raised to 0
    // before the unsigned cast.
    const uint32_t count = std::min({records, rowCount, static_cast<uint32_t>(std::max<int32_t>(m_nBeats, 0))});
    const int n = m_nLeads;
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t* row = rows[r].m_marks;
        for (int k = 0; k < n; ++k) {
            uint8_t* item = data + static_cast<size_t>(r) * BeatRecord::kSize + kItemsOffset + 24 * k;
            const int64_t p = le::GetI32(item, kItemRPos);
            // The mark is unsigned, so it is widened to a signed type before the subtraction; a
            // wave before the reference position needs a negative offset.
            auto offsetOf = [&](int slot) { return static_cast<int16_t>(static_cast<int64_t>(row[slot] / 2 / n) - p); };
            le::PutI16(item, kItemQrsOn, offsetOf(QtMarks::kQrsOnset + k));
            le::PutI16(item, kItemQrsOff, offsetOf(QtMarks::kQrsEnd + k));
            le::PutI16(item, kItemTOff, offsetOf(QtMarks::kTEnd + k));
            le::PutI16(item, kItemTMid, offsetOf(QtMarks::kTMiddle + k));
        }
    }
    return WriteFileAtomically(path, bytes, error);
}

void CopyQtMarks(const CCalcQT& calc, int16_t* qt, int16_t* qtm, int columns)
{
    calc.CopyQtMarks(qt, qtm, columns);
}
