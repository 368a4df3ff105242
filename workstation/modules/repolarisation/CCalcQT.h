// QT dispersion of a stored case: the QT interval of every lead on five
// consecutive beats, measured from the wave marks the analysis engine keeps
// in each beat record of qrs.kdx, and the spread of QT between leads.
//
// Positions are byte offsets into the analysis copy tmpecg.kdx (16-bit
// samples, n channels interleaved, 1000 samples per second): byte position
// = sample x 2 x n, so a difference divided by 2n is a time in ms. The
// arithmetic is kept in byte positions, with the integer truncations of the
// stored results, and converted to ms at the end.
//
// Rules:
// 1. The object keeps no file open between calls and owns nothing on the
//    heap.
// 2. A beat record that cannot be read counts as all zero: every lead of it
//    has no measurable T wave.
// 3. A lead whose T end lies on its T-wave middle has no measurable T wave:
//    -1 in both tables, no part in any result.
// 4. A beat in which no lead has a measurable T wave has no dispersion: it
//    is left out of the per-beat means (QTd, QTcd, Max/Min QTc, JTd, JTcd),
//    which are divided by the beats that had one. A beat with RR 0 still
//    counts as one of them and adds 0 to all six.
// 5. qrs.kdx is replaced as a whole (platform/AtomicFile.h) and only the
//    records that were read are changed; any record after them is kept.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct BeatRecord;

// The mark row of one beat: 72 byte positions, four groups of 18 lead slots.
// Slots of leads n ... 17 keep what the caller put there (zero).
struct QtMarks {
    static constexpr int kLeadSlots = 18;
    static constexpr int kQrsOnset = 0;
    static constexpr int kQrsEnd = 18;
    static constexpr int kTEnd = 36;
    static constexpr int kTMiddle = 54;
    static constexpr int kCount = 72;
    static constexpr size_t kSize = kCount * 4; // 288 bytes

    uint32_t m_marks[kCount] = {};
};

// One measurement, all in ms; 80 bytes, ten little-endian doubles in field
// order, the same in qt.kdx.
struct QtResult {
    static constexpr size_t kSize = 80;

    double m_dMaxQT = 0;  // largest QT of all valid leads of the five beats
    double m_dMinQT = 0;  // smallest QT of all valid leads
    double m_dMeanQT = 0; // whole ms
    double m_dQTd = 0;    // mean per-beat (largest - smallest QT), whole ms
    double m_dQTcd = 0;   // mean per-beat dispersion / sqrt(RR s)
    double m_dMaxQTc = 0; // mean per-beat largest QT / sqrt(RR s)
    double m_dMinQTc = 0; // mean per-beat smallest QT / sqrt(RR s)
    double m_dQTc = 0;    // mean QT / sqrt(mean RR s)
    double m_dJTd = 0;    // mean per-beat (largest - smallest JT), whole ms
    double m_dJTcd = 0;   // mean per-beat JT dispersion / sqrt(RR s)

    void Encode(uint8_t* out) const;
    static QtResult Decode(const uint8_t* in);
};

class CCalcQT {
public:
    static constexpr int kBeats = 5;
    static constexpr int kMaxLeads = QtMarks::kLeadSlots;

    // Takes the paths of the case (the current case by default) and makes
    // sure commonW.kdx holds a 12-byte case summary, rebuilding it from
    // qrs.kdx and tmpecg.kdx when it is missing or of another size; then
    // reads it. leadCount is the Wilson channel count (12, 15 or 18).
    CCalcQT(int leadCount, const CasePaths& paths);
    // Empty paths; nothing can be measured.
    CCalcQT();
    virtual ~CCalcQT();

    // Results: true when the lead count lies in 1 ... 18 and the case
    // summary was read; every other call fails or measures nothing without.
    bool IsReady() const { return m_ready; }
    // The summary's beat-record count (0 when it was not read).
    int32_t GetBeatCount() const;

    // Fills marks[0 ... 4] from beat records 0 ... 4 of qrs.kdx.
    // Results: the number of records read (0 ... 5).
    int LoadTemplateMarks(QtMarks marks[kBeats]) const;

    // Fills rows[0 ... rowCount-1] from records 0 ... of qrs.kdx, at most the
    // summary's beat-record count of them; unread rows stay zero.
    // Results: the number of records read.
    uint32_t LoadBeatMarks(QtMarks* rows, uint32_t rowCount) const;

    // Fills one row for leads 0 ... n-1 from a beat record.
    void MakeBeatMarks(const BeatRecord& record, QtMarks& row) const;

    // Measures the five beats first ... first+4, whose marks the rows hold
    // (their RR intervals are read from qrs.kdx), into result and the
    // object's QT and QTM tables. The last argument is unused.
    // Results: true when measured; false (result zeroed, tables -1) when
    // the object is not ready.
    bool Measure(QtResult& result, const QtMarks marks[kBeats], int firstBeat, int unused = 0);

    // Copy the QT and QTM tables row-major (row = beat, first of the five
    // first), each into 5 x columns int16 (ms, or -1 without a T wave).
    // GetWaveMarks packs to the lead count; CopyQtMarks takes the column
    // count from the caller (at most 18).
    void GetWaveMarks(int16_t* qt, int16_t* qtm) const;
    void CopyQtMarks(int16_t* qt, int16_t* qtm, int columns) const;

    // Writes the marks of every beat back into the lead items of qrs.kdx,
    // or of the qrs.kdx at beatPath (a stage's copy of the case's).
    // Results: true when that file was replaced; false (error, when given,
    // says why) with it as it was.
    bool SaveBeatMarks(const QtMarks* rows, uint32_t rowCount, const std::string& beatPath = {},
                       std::string* error = nullptr) const;

    int GetLeadCount() const { return m_nLeads; }
    // Beats of the last measurement in which some lead had a T wave: the
    // beats the dispersion means are taken over.
    int GetMeasuredBeats() const { return m_nMeasuredBeats; }

private:
    // rr_ms: the five beats' RR intervals (0 for a record not read).
    void ComputeDispersion(QtResult& result, const QtMarks marks[kBeats], const int32_t rr_ms[kBeats]);

    int32_t m_nSeconds = 0;
    int32_t m_nBeats = 0;
    int32_t m_nMeanHR = 0;
    std::string m_beatPath;
    std::string m_samplePath;
    int16_t m_qt[kBeats][kMaxLeads] = {};
    int16_t m_qtm[kBeats][kMaxLeads] = {};
    int m_nLeads = 0;
    int m_nMeasuredBeats = 0;
    bool m_ready = false;
};

// The batch reanalysis's copy of the two mark tables of a measured
// calculation (CCalcQT::CopyQtMarks).
void CopyQtMarks(const CCalcQT& calc, int16_t* qt, int16_t* qtm, int columns);
