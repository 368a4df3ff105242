#pragma once

// Records of the cart's own analysis of a stored case. Their layouts are
// stored in the case's .qrs and .app files and read by printing, sync and
// the result screen, so field order and widths are fixed.
//
// Units: one frame is one millisecond (1000 frames a second); 400 sample
// counts are one millivolt; amplitudes in records are microvolts.

#include <cstdint>
#include <cstring>

inline constexpr int kLeadCount = 12;
inline constexpr int kCountsPerMv = 400;
inline constexpr int kFrameBytes = 24; // 12 int16 samples
inline constexpr int kBeatWindowFrames = 1200;
inline constexpr int kFiducialInWindow = 400;
inline constexpr int kStatementCount = 200;

// One lead of the average beat, microvolts and milliseconds.
struct EcgLeadMeasure {
    int32_t pAmp[4];
    int32_t qAmp, rAmp, sAmp, r2Amp, s2Amp;
    int32_t rAmp16, rAmp28, qAmp16, qAmp28;
    int32_t stJ, st20, st40, st60, st80;
    int32_t tAmp[4];
    int32_t pDur[4];
    int32_t qDur, rDur, sDur, r2Dur, s2Dur;
    int32_t rWidth, sWidth, r2Width, s2Width;
    int32_t tDur[4];
    int32_t qrsArea;
};
static_assert(sizeof(EcgLeadMeasure) == 160);

// A lead holds no signal when its average beat moves by no more than 8
// counts (20 uV) over the whole window. The amplitudes are printed to
// 0.01 mV (4 counts), a QRS wave needs 15 counts held for six frames and
// a morphology letter 30 uV, so nothing measured within the band is a
// wave; the 30 uV of noise an electrocardiograph may add averages down
// into it over the beats, while no lead with a heart behind it stays
// there. A lead blanked for an electrode off reads 0.
inline constexpr int32_t kNoSignalRange = 8;

// Whether a lead's record holds a measured value. The analysis leaves
// every field of a lead without signal 0, so an empty record stands for
// a lead without signal, as for one whose electrode was off.
inline bool LeadMeasured(const EcgLeadMeasure& lead)
{
    static constexpr EcgLeadMeasure kEmpty {};
    return std::memcmp(&lead, &kEmpty, sizeof lead) != 0;
}

// Bit l set for each lead l whose record holds no value.
inline uint32_t LeadsWithoutSignal(const EcgLeadMeasure* leads)
{
    uint32_t mask = 0;
    for (int l = 0; l < kLeadCount; ++l)
        if (!LeadMeasured(leads[l]))
            mask |= 1u << l;
    return mask;
}

// Depth of a lead's S wave for the voltage criteria (Sokolow, Cornell,
// R(V5)+S(V1)), microvolts, not negative. A QRS without an R wave is a QS
// complex: the measurement stores its one negative wave as Q, and that
// wave is the S the criteria mean.
inline int32_t SWaveDepth_uV(const EcgLeadMeasure& lead)
{
    const int32_t s = lead.sAmp < 0 ? -lead.sAmp : lead.sAmp;
    if (s != 0 || lead.rAmp != 0 || lead.r2Amp != 0)
        return s;
    return lead.qAmp < 0 ? -lead.qAmp : lead.qAmp;
}

struct EcgGlobalMeasure {
    int32_t hr;
    int32_t pDuration;
    int32_t prInterval;
    int32_t qrsDuration;
    int32_t tDuration;
    int32_t qtInterval;
    int32_t qtc;   // Bazett
    int32_t pAxis; // tenths of a degree; -3600 when not measurable
    int32_t qrsAxis;
    int32_t tAxis;
    int32_t qtcHodges;
    int32_t qtcFridericia;
    int32_t qtcFramingham;
};
static_assert(sizeof(EcgGlobalMeasure) == 52);

// Wave points, frame numbers inside a 1200-frame beat window. A wave whose
// onset equals its offset is absent.
struct EcgWavePoints {
    int32_t pOnset;
    int32_t pOffset;
    int32_t reserved2;
    int32_t reserved3;
    int32_t qrsOnset;
    int32_t qrsOffset;
    int32_t tOnset;
    int32_t reserved7;
    int32_t tOffset;
};
static_assert(sizeof(EcgWavePoints) == 36);

// Display marks as stored in .app: short 0 fiducial, 1 QRS onset, 2 QRS
// offset, 3 P onset, 4 P offset, 27 T onset, 28 T offset.
struct EcgWaveMarks {
    int16_t mark[36];
};
static_assert(sizeof(EcgWaveMarks) == 72);

enum WaveMark {
    kMarkFiducial = 0,
    kMarkQrsOn = 1,
    kMarkQrsOff = 2,
    kMarkPOn = 3,
    kMarkPOff = 4,
    kMarkTOn = 27,
    kMarkTOff = 28
};

struct EcgMeasureResult {
    EcgLeadMeasure lead[kLeadCount];
    EcgGlobalMeasure global;
};
static_assert(sizeof(EcgMeasureResult) == 1972);

// One kept beat of the .qrs file (32 bytes, little-endian on disk).
struct QrsBeatRecord {
    uint32_t fiducial; // byte offset of the fiducial frame in .ecg
    uint32_t onset;    // byte offset of the QRS onset; 0 until delineated
    int32_t rrBefore;
    int32_t rrAfter;
    double rrRatio;
    int32_t width;
    uint8_t label;
    uint8_t pad[3];
};
static_assert(sizeof(QrsBeatRecord) == 32);

enum BeatLabel : uint8_t {
    kLabelPrematureWide = 0,
    kLabelPrematureNarrow = 1,
    kLabelNormal = 2,
    kLabelLongRR = 3,
    kLabelVeryLongRR = 23,
};

// Sample arrays of a beat window: frame after frame of 12 int16.
using AverageBeat = int16_t[kBeatWindowFrames * kLeadCount];

// Rhythm finding of the last DetectBeats call (22: none), and whether the
// last analysed case's RR intervals were irregular. Both describe the most
// recent analysis only; callers read them right after their own call.
extern int32_t g_nRhythmCode;
extern int32_t g_bIrregularRR;
