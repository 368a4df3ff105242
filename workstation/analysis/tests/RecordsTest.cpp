// Byte layouts of the analysis records against fixed offsets, and the
// unit conversions every measurement uses.
#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/MeasureRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the raw pointer and offset reach the decoder, not the vector's size, so the caller must
// keep off + 4 within b.
int32_t I32At(const std::vector<uint8_t>& b, size_t off)
{
    return le::GetI32(b.data(), off);
}
int16_t I16At(const std::vector<uint8_t>& b, size_t off)
{
    return le::GetI16(b.data(), off);
}

} // namespace

TEST(Units, MillivoltsToCountsTruncate)
{
    // The factor is 444.44... counts per millivolt and the fraction is dropped: 0.02 mV gives 8.89
    // and becomes 8, 0.035 mV gives 15.56 and becomes 15. The -0.5 row pins truncation toward
    // zero, since -222.2 must become -222 and not -223.
    const struct {
        double mv;
        int counts;
    } table[] = {
        {0.02, 8},  {0.035, 15}, {0.04, 17}, {0.05, 22}, {0.07, 31},
        {0.08, 35}, {0.1, 44},   {0.4, 177}, {0.5, 222}, {-0.5, -222},
    };
    for (const auto& row : table)
        EXPECT_EQ(MvToAdcCount(row.mv), row.counts) << row.mv;
    EXPECT_DOUBLE_EQ(AdcCountToMv(444.44444444444446), 1.0);
    // One count is 2.25 microvolts, so 9 counts are 20.25 and the fraction is dropped.
    EXPECT_EQ(CountDiffToUv(9), 20);
    EXPECT_EQ(CountDiffToUv(-9), -20); // toward zero, not toward minus infinity
    // Milliseconds and sample indexes are numerically equal here, one sample per millisecond.
    EXPECT_EQ(MsToSamples(250), 250);
    EXPECT_EQ(SamplesToMs(250), 250);
}

TEST(Records, BeatIndexEntryLayout)
{
    BeatIndexEntry e;
    e.m_nQrsBegin = 0x01020304;
    e.m_nRPos = -5;
    e.m_nQrsEnd = 70000;
    e.m_nRR = -2;
    e.m_nRRPercent = 32767;
    e.m_nQrsWidth = 400;
    e.m_nClass = 5;
    e.m_nNoise = 255;
    // The 0xEE fill makes a byte that Encode skips show up, so the zero checks on the padding
    // below prove it is written and not just left over.
    std::vector<uint8_t> b(BeatIndexEntry::kSize, 0xEE);
    e.Encode(b.data());
    // Lowest byte first: 0x01020304 starts with 0x04 and has 0x01 at offset 3.
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(b[3], 0x01);
    EXPECT_EQ(I32At(b, 4), -5);
    EXPECT_EQ(I32At(b, 8), 70000);
    EXPECT_EQ(I16At(b, 12), -2);
    EXPECT_EQ(I16At(b, 14), 32767);
    EXPECT_EQ(I16At(b, 16), 400);
    EXPECT_EQ(b[18], 0);
    EXPECT_EQ(b[19], 0);
    EXPECT_EQ(I32At(b, 20), 5);
    EXPECT_EQ(b[24], 255);
    // OR-ing the three bytes gives zero only if each of them is zero.
    EXPECT_EQ(b[25] | b[26] | b[27], 0);
    const BeatIndexEntry d = BeatIndexEntry::Decode(b.data());
    EXPECT_EQ(d.m_nQrsBegin, e.m_nQrsBegin);
    EXPECT_EQ(d.m_nRPos, e.m_nRPos);
    EXPECT_EQ(d.m_nQrsEnd, e.m_nQrsEnd);
    EXPECT_EQ(d.m_nRR, e.m_nRR);
    EXPECT_EQ(d.m_nRRPercent, e.m_nRRPercent);
    EXPECT_EQ(d.m_nQrsWidth, e.m_nQrsWidth);
    EXPECT_EQ(d.m_nClass, e.m_nClass);
    EXPECT_EQ(d.m_nNoise, e.m_nNoise);
}

TEST(Records, FreshBeatRecordBytes)
{
    const BeatRecord r;
    std::vector<uint8_t> b(BeatRecord::kSize, 0xEE);
    r.Encode(b.data());
    EXPECT_EQ(I32At(b, 0), 1);
    EXPECT_EQ(b[4], 0x30);
    // The lead items and the integers after them must start out zero. The scan stops at 456
    // because the eight bytes there hold a double that defaults to 1.0, and it resumes at 464
    // behind it.
    for (size_t i = 8; i < 456; ++i)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(le::GetF64(b.data(), 456), 1.0);
    for (size_t i = 464; i < 504; ++i)
        ASSERT_EQ(b[i], 0) << i;
}

TEST(Records, BeatRecordFieldsAtTheirOffsets)
{
    BeatRecord r;
    r.m_nClass = 3;
    r.m_cNoise = 7;
    r.m_nQrsWidth = 96;
    r.m_nRR = 32767;
    r.m_dRRPercent = 78.0;
    // The P onset, R position, T offset and ST60 values vary with k, so an item written to the
    // wrong channel's slot is caught. An R position of 100000 also fails if it is squeezed into 16
    // bits.
    for (int k = 0; k < analysis::kMaxChannels; ++k) {
        BeatLeadItem& it = r.m_items[k];
        it.m_sPOn = static_cast<int16_t>(-200 - k);
        it.m_sPOff = -100;
        it.m_sPMid = -150;
        it.m_nRPos = 100000 + k;
        it.m_sQrsOn = -40;
        it.m_sQrsOff = 50;
        it.m_sTOn = 150;
        it.m_sTMid = 250;
        it.m_sTOff = static_cast<int16_t>(340 + k);
        r.m_sST60[k] = static_cast<int16_t>(-k * 10);
    }
    std::vector<uint8_t> b(BeatRecord::kSize);
    r.Encode(b.data());
    EXPECT_EQ(I32At(b, 0), 3);
    EXPECT_EQ(b[5], 7);
    EXPECT_EQ(I32At(b, 440), 96);
    EXPECT_EQ(I32At(b, 448), 32767);
    EXPECT_EQ(le::GetF64(b.data(), 456), 78.0);
    for (int k = 0; k < analysis::kMaxChannels; ++k) {
        // Items are 24 bytes apart from offset 8, so channel 1 starts at 32, while its ST60 value
        // sits in a separate 16-bit array at 466. The slots at +6 and +12 match nothing set above
        // and must read zero.
        const size_t item = 8 + 24 * static_cast<size_t>(k);
        EXPECT_EQ(I16At(b, item + 0), -200 - k);
        EXPECT_EQ(I16At(b, item + 2), -100);
        EXPECT_EQ(I16At(b, item + 4), -150);
        EXPECT_EQ(I16At(b, item + 6), 0);
        EXPECT_EQ(I32At(b, item + 8), 100000 + k);
        EXPECT_EQ(I16At(b, item + 12), 0);
        EXPECT_EQ(I16At(b, item + 14), -40);
        EXPECT_EQ(I16At(b, item + 16), 50);
        EXPECT_EQ(I16At(b, item + 18), 150);
        EXPECT_EQ(I16At(b, item + 20), 250);
        EXPECT_EQ(I16At(b, item + 22), 340 + k);
        EXPECT_EQ(I16At(b, 464 + 2 * static_cast<size_t>(k)), -k * 10);
    }
    const BeatRecord d = BeatRecord::Decode(b.data());
    // Encoding the decoded record again compares every byte at once, which covers the fields
    // without having to name them.
    std::vector<uint8_t> again(BeatRecord::kSize);
    d.Encode(again.data());
    EXPECT_EQ(again, b);
}

TEST(Records, WavePointsAndGlobalMeasure)
{
    GlobalMeasure g;
    // The pointers are listed in stored order, so index i is also the field's position in the
    // encoding, at byte 4 * i. A new or moved field must change this list too.
    int32_t* fields[19] = {&g.m_nPOn,   &g.m_nPOff,   &g.m_nPMid,  &g.m_nRPos,    &g.m_nQrsOn, &g.m_nQrsOff, &g.m_nTOn,
                           &g.m_nTMid,  &g.m_nTOff,   &g.m_nHR,    &g.m_nPDur,    &g.m_nPR,    &g.m_nQRSDur, &g.m_nTDur,
                           &g.m_nQTDur, &g.m_nQTCDur, &g.m_nPAxis, &g.m_nQRSAxis, &g.m_nTAxis};
    // Each field gets a different value, so two swapped fields cannot pass: the first is 1000, the
    // eighteenth 18000, and the last 19000 - 5000 = 14000.
    for (int i = 0; i < 19; ++i)
        *fields[i] = 1000 * (i + 1) - (i == 18 ? 5000 : 0);
    std::vector<uint8_t> b(GlobalMeasure::kSize);
    g.Encode(b.data());
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(I32At(b, 4 * static_cast<size_t>(i)), *fields[i]) << i;
    const GlobalMeasure d = GlobalMeasure::Decode(b.data());
    EXPECT_EQ(d.Points(), g.Points());
    EXPECT_EQ(d.m_nTAxis, 14000);
    // A global measure begins with its wave points in the same encoding, so the shorter record
    // must equal the first WavePoints::kSize bytes of the longer one.
    std::vector<uint8_t> w(WavePoints::kSize);
    g.Points().Encode(w.data());
    EXPECT_TRUE(std::equal(w.begin(), w.end(), b.begin()));
}

TEST(Records, LeadMeasureFieldOffsets)
{
    LeadMeasure m;
    m.m_nPAmp[0] = 1;
    m.m_nQAmp = 2;
    m.m_nS2Amp = 3;
    m.m_nQ28ms = 4;
    m.m_nST[0] = 5;
    m.m_nST[4] = 6;
    m.m_nTAmp[2] = 7;
    m.m_nPWaveDur[0] = 8;
    m.m_nQDur = 9;
    m.m_nS2HalfWidth = 10;
    m.m_nTWaveDur[0] = 11;
    m.m_nQRSArea = -12;
    std::vector<uint8_t> b(LeadMeasure::kSize);
    m.Encode(b.data());
    // Arrays are probed at chosen elements to fix both start and stride: m_nST[0] at 52 and
    // m_nST[4] at 68 are four 32-bit steps apart, and m_nTAmp[2] at 80 puts that array's start at
    // 72.
    const struct {
        size_t off;
        int value;
    } table[] = {{0, 1},  {16, 2}, {32, 3},  {48, 4},   {52, 5},   {68, 6},
                 {80, 7}, {88, 8}, {104, 9}, {136, 10}, {140, 11}, {156, -12}};
    for (const auto& row : table)
        EXPECT_EQ(I32At(b, row.off), row.value) << row.off;
    std::vector<uint8_t> again(LeadMeasure::kSize);
    LeadMeasure::Decode(b.data()).Encode(again.data());
    EXPECT_EQ(again, b);
}

TEST(Records, CaseSummaryLayout)
{
    // The three numbers are stored independently: 612 beats in 499 seconds would be about 73.6 per
    // minute, yet 75 must come back unchanged.
    const CaseSummary s {499, 612, 75};
    uint8_t b[CaseSummary::kSize];
    s.Encode(b);
    EXPECT_EQ(le::GetI32(b, 0), 499);
    EXPECT_EQ(le::GetI32(b, 4), 612);
    EXPECT_EQ(le::GetI32(b, 8), 75);
    const CaseSummary d = CaseSummary::Decode(b);
    EXPECT_EQ(d.m_nSeconds, 499);
    EXPECT_EQ(d.m_nBeats, 612);
    EXPECT_EQ(d.m_nMeanHR, 75);
}
