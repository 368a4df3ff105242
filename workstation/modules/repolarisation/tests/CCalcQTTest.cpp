/*
 * Checks the QT calculation and its result file against intervals worked out by hand. FiveBeats
 * builds records with known marks, WriteRecords puts them into the beat file of a temporary case,
 * and a CCalcQT made on that case loads the marks as byte positions and measures five beats from
 * them. The beat file has to be written before the CCalcQT is made; tests that rewrite it
 * afterwards do so to imitate a case that changed meanwhile. The later tests take the same records
 * through saving edited marks and through writing, rejecting and renewing the QT result file.
 */
#include "workstation/modules/repolarisation/CCalcQT.h"
#include "workstation/modules/repolarisation/QtResultFile.h"
#include "workstation/modules/repolarisation/tests/CaseFixture.h"

#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LittleEndian.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>

using namespace repol_test;

namespace {

// FiveBeats fills only this many items of a record. Tests that ask for 15 or 18 leads read items
// beyond it, which keep their start values.
constexpr int kLeads = 12;

// Five beats 1000 ms apart; lead k has QRS onset -40, QRS end +50, T middle
// +200 and T end 300 + 2k ms from its R, so its QT is 340 + 2k ms, its JT
// 250 + 2k ms and its onset-to-T-middle 240 ms.
std::vector<BeatRecord> FiveBeats(int count = 5, int rr_ms = 1000)
{
    std::vector<BeatRecord> records(count);
    for (int b = 0; b < count; ++b) {
        BeatRecord& r = records[b];
        // RR is stored apart from the R positions, which stay 1000 ms apart whatever is passed
        // here. A test can therefore change the rate correction without moving a mark.
        r.m_nRR = rr_ms;
        for (int k = 0; k < kLeads; ++k) {
            BeatLeadItem& item = r.m_items[k];
            // The offsets below count from this R, so a shift of k ms moves the whole lead and
            // leaves its intervals alone. Beat 2 of lead 5 has its R at 3005 ms.
            item.m_nRPos = 1000 + 1000 * b + k; // leads need not agree on R
            item.m_sQrsOn = -40;
            item.m_sQrsOff = 50;
            item.m_sTMid = 200;
            item.m_sTOff = static_cast<int16_t>(300 + 2 * k);
        }
    }
    return records;
}

// Both tables hold five rows of kLeads values, one row per beat; beat b of lead k is at b * kLeads
// + k.
struct Measured {
    bool ok = false;
    QtResult result;
    // Parentheses matter here: with braces the vector would hold the single value 60 instead of 60
    // entries.
    std::vector<int16_t> qt = std::vector<int16_t>(5 * kLeads);
    std::vector<int16_t> qtm = std::vector<int16_t>(5 * kLeads);
};

// Runs load, measure and copy in the order they depend on each other. The case files must already
// be in place when it is called.
Measured MeasureCase(const CaseFolder& c)
{
    Measured m;
    CCalcQT calc(kLeads, c.paths);
    QtMarks marks[5] {};
    calc.LoadTemplateMarks(marks);
    // The 0 says that marks[0] belongs to beat 0 of the case; the RR values are taken from that
    // beat on.
    m.ok = calc.Measure(m.result, marks, 0);
    CopyQtMarks(calc, m.qt.data(), m.qtm.data(), kLeads);
    return m;
}

} // namespace

// With an RR of 1000 ms the root of RR in seconds is 1, so each corrected value equals its
// uncorrected one.
TEST(CCalcQT, MeasuresKnownIntervalsPerLead)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], FiveBeats());
    const Measured m = MeasureCase(c);
    ASSERT_TRUE(m.ok);
    // Lead 11 is the longest at 340 + 22 = 362 ms and lead 0 the shortest at 340, which gives a
    // mean of 351 and a spread of 22.
    EXPECT_DOUBLE_EQ(m.result.m_dMaxQT, 362);
    EXPECT_DOUBLE_EQ(m.result.m_dMinQT, 340);
    EXPECT_DOUBLE_EQ(m.result.m_dMeanQT, 351);
    EXPECT_DOUBLE_EQ(m.result.m_dQTd, 22);
    EXPECT_DOUBLE_EQ(m.result.m_dQTcd, 22);
    EXPECT_DOUBLE_EQ(m.result.m_dMaxQTc, 362);
    EXPECT_DOUBLE_EQ(m.result.m_dMinQTc, 340);
    EXPECT_DOUBLE_EQ(m.result.m_dQTc, 351);
    // JT runs from 250 to 272 ms. Its spread equals that of QT because the QRS width is the same
    // in all twelve leads.
    EXPECT_DOUBLE_EQ(m.result.m_dJTd, 22);
    EXPECT_DOUBLE_EQ(m.result.m_dJTcd, 22);
    for (int b = 0; b < 5; ++b) {
        for (int k = 0; k < kLeads; ++k) {
            EXPECT_EQ(m.qt[b * kLeads + k], 340 + 2 * k) << b << "," << k;
            EXPECT_EQ(m.qtm[b * kLeads + k], 240) << b << "," << k;
        }
    }
}

TEST(CCalcQT, LeadWithoutTWaveDropsOutAndMeansTruncate)
{
    CaseFolder c;
    std::vector<BeatRecord> records = FiveBeats();
    // A T end lying on the T middle stands for a lead without a T wave.
    records[2].m_items[11].m_sTOff = records[2].m_items[11].m_sTMid; // the longest lead of beat 2
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    const Measured m = MeasureCase(c);
    ASSERT_TRUE(m.ok);
    // Both tables get -1, although the T middle itself is still set in the record.
    EXPECT_EQ(m.qt[2 * kLeads + 11], -1);
    EXPECT_EQ(m.qtm[2 * kLeads + 11], -1);
    EXPECT_EQ(m.qt[1 * kLeads + 11], 362);
    // Beat 2 spreads 20 ms, the others 22: (4 x 22 + 20) / 5 = 21.6.
    EXPECT_DOUBLE_EQ(m.result.m_dQTd, 21);
    // The corrected spread keeps its fraction, while the uncorrected one is cut, not rounded, to
    // whole ms: 21.6 becomes 21.
    EXPECT_DOUBLE_EQ(m.result.m_dQTcd, 21.6);
    EXPECT_DOUBLE_EQ(m.result.m_dJTd, 21);
    // (12 x 351 x 5 - 362) / 59 leads = 350.8.
    EXPECT_DOUBLE_EQ(m.result.m_dMeanQT, 350);
    // Lead 11 still reaches 362 ms in the other four beats.
    EXPECT_DOUBLE_EQ(m.result.m_dMaxQT, 362);
}

// A beat with RR 0 cannot be rate corrected. It adds nothing to the sums but the divisor stays 5,
// for QTd and JTcd as well as for the corrected extremes.
TEST(CCalcQT, BeatWithZeroRRCountsAsFifthOfTheMeans)
{
    CaseFolder c;
    std::vector<BeatRecord> records = FiveBeats();
    records[3].m_nRR = 0;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    const Measured m = MeasureCase(c);
    ASSERT_TRUE(m.ok);
    EXPECT_DOUBLE_EQ(m.result.m_dQTd, 17); // 88 / 5 = 17.6
    EXPECT_DOUBLE_EQ(m.result.m_dQTcd, 17.6);
    // Four beats give 362 and the fifth gives 0, so the mean is 289.6 ms.
    EXPECT_DOUBLE_EQ(m.result.m_dMaxQTc, 362 * 4 / 5.0);
    EXPECT_DOUBLE_EQ(m.result.m_dMinQTc, 340 * 4 / 5.0);
    EXPECT_DOUBLE_EQ(m.result.m_dJTcd, 17.6);
    // QTc divides the mean QT by the root of the mean RR, and the zero counts there too: (4 x 1.0
    // + 0) / 5 = 0.8 s.
    EXPECT_DOUBLE_EQ(m.result.m_dQTc, 351 / std::sqrt(0.8));
    EXPECT_DOUBLE_EQ(m.result.m_dMaxQT, 362); // the extremes still see every beat
}

TEST(CCalcQT, CorrectsEachBeatByItsOwnRR)
{
    CaseFolder c;
    std::vector<BeatRecord> records = FiveBeats();
    // Apart from 1000, these give the exact roots 0.9, 0.8 and 1.1, so the 22 ms spread becomes
    // 24.4, 27.5 and 20 ms.
    const int rr[5] = {1000, 810, 640, 1000, 1210};
    double dc = 0, maxc = 0;
    double rrSum = 0;
    for (int b = 0; b < 5; ++b) {
        records[b].m_nRR = rr[b];
        dc += 22 / std::sqrt(rr[b] / 1000.0);
        maxc += 362 / std::sqrt(rr[b] / 1000.0);
        rrSum += rr[b] / 1000.0;
    }
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    const Measured m = MeasureCase(c);
    // Dispersion and extremes are corrected beat by beat and then averaged: 115.94 / 5 = 23.19 ms
    // here.
    EXPECT_NEAR(m.result.m_dQTcd, dc / 5, 1e-9);
    EXPECT_NEAR(m.result.m_dMaxQTc, maxc / 5, 1e-9);
    // QTc goes the other way, averaging first and correcting once: the mean RR is 4.66 / 5 = 0.932
    // s, giving about 363.6 ms.
    EXPECT_NEAR(m.result.m_dQTc, 351 / std::sqrt(rrSum / 5), 1e-9);
    EXPECT_DOUBLE_EQ(m.result.m_dQTd, 22);
}

// A beat without any T wave used to enter the dispersion means with its
// start values (0 - 10000 ms), turning QTd hugely negative.
TEST(CCalcQT, BeatWithoutAnyTWaveStaysOutOfTheDispersion)
{
    CaseFolder c;
    std::vector<BeatRecord> records = FiveBeats();
    for (int k = 0; k < kLeads; ++k)
        records[4].m_items[k].m_sTOff = records[4].m_items[k].m_sTMid;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    const Measured m = MeasureCase(c);
    // The divisor drops to the four beats that have a T wave, 88 / 4 = 22. Dividing by five would
    // give 17, as for the beat with RR 0.
    EXPECT_DOUBLE_EQ(m.result.m_dQTd, 22);
    EXPECT_DOUBLE_EQ(m.result.m_dQTcd, 22);
    EXPECT_DOUBLE_EQ(m.result.m_dMinQTc, 340);
    EXPECT_DOUBLE_EQ(m.result.m_dJTd, 22);
    EXPECT_DOUBLE_EQ(m.result.m_dMinQT, 340);
    for (int k = 0; k < kLeads; ++k)
        EXPECT_EQ(m.qt[4 * kLeads + k], -1);
}

TEST(CCalcQT, FewerThanFiveRecordsLeaveTheMissingBeatsEmpty)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], FiveBeats(3));
    CCalcQT calc(kLeads, c.paths);
    EXPECT_EQ(calc.GetBeatCount(), 3);
    QtMarks marks[5] {};
    EXPECT_EQ(calc.LoadTemplateMarks(marks), 3);
    // The row of a beat the file lacks stays 0, which Measure turns into -1 further down.
    for (uint32_t mark : marks[3].m_marks)
        EXPECT_EQ(mark, 0u);
    QtResult result;
    ASSERT_TRUE(calc.Measure(result, marks, 0));
    std::vector<int16_t> qt(5 * kLeads);
    // The second table may be null when only the QT values are wanted. The buffer starts at 0, so
    // a -1 in it was written by the call.
    calc.GetWaveMarks(qt.data(), nullptr);
    EXPECT_EQ(qt[2 * kLeads], 340);
    EXPECT_EQ(qt[3 * kLeads], -1);
    EXPECT_EQ(qt[4 * kLeads + 11], -1);
    // The mean runs over the three beats present; over five it would be 13.
    EXPECT_DOUBLE_EQ(result.m_dQTd, 22);
    EXPECT_DOUBLE_EQ(result.m_dMeanQT, 351);
    // The case is too short to keep a QT result.
    EXPECT_FALSE(MeasureAndWriteQtResult(kLeads, c.paths, c.paths.qt));
    // A refused case must not leave a result file behind either.
    EXPECT_FALSE(std::filesystem::exists(c.paths.qt));
}

// Separates two kinds of empty case: a valid lead count without a whole record measures
// successfully and gives zeros, while a lead count of 0 or 19 makes Measure fail.
TEST(CCalcQT, NoUsableCaseMeasuresNothing)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> beats; // qrs.kdx bytes; empty: no file
        int leads;
    };
    const std::vector<Case> cases = {
        {"no beat file", {}, kLeads},
        {"half a record", std::vector<uint8_t>(300, 0xFF), kLeads},
        {"lead count 0", EncodeRecords(FiveBeats()), 0},
        {"lead count 19", EncodeRecords(FiveBeats()), 19},
    };
    for (const Case& t : cases) {
        CaseFolder c;
        if (!t.beats.empty())
            testfiles::WriteBytes(c.paths.beats[kWilsonLeads], t.beats);
        CCalcQT calc(t.leads, c.paths);
        QtMarks marks[5] {};
        calc.LoadTemplateMarks(marks);
        QtResult result;
        // A value left from earlier shows that Measure clears the result even when it returns
        // false.
        result.m_dMaxQT = 99;
        const bool measured = calc.Measure(result, marks, 0);
        EXPECT_DOUBLE_EQ(result.m_dMaxQT, 0) << t.name;
        EXPECT_DOUBLE_EQ(result.m_dQTd, 0) << t.name;
        EXPECT_DOUBLE_EQ(result.m_dMeanQT, 0) << t.name;
        EXPECT_EQ(measured, t.leads == kLeads) << t.name;
        if (measured) { // a summary of no beats: the documented start values
            EXPECT_DOUBLE_EQ(result.m_dMinQT, 0) << t.name;
        }
    }
}

// The calculation runs for the QT page and window too, which only read the
// case: a missing or damaged summary is worked out and the file left as it
// was (the page once wrote a summary into the case under its read hold).
TEST(CCalcQT, WorksOutAMissingOrDamagedSummaryAndWritesNothing)
{
    // The first round has no summary file, the second one of 7 bytes that cannot be used.
    for (const std::vector<uint8_t>& summary : {std::vector<uint8_t> {}, std::vector<uint8_t>(7, 1)}) {
        CaseFolder c;
        WriteRecords(c.paths.beats[kWilsonLeads], FiveBeats(7));
        if (!summary.empty())
            testfiles::WriteBytes(c.paths.summary[kWilsonLeads], summary);
        CCalcQT calc(kLeads, c.paths);
        EXPECT_TRUE(calc.IsReady());
        // The count comes from the beat file itself, as neither round offers a usable summary.
        EXPECT_EQ(calc.GetBeatCount(), 7);
        if (summary.empty())
            EXPECT_FALSE(std::filesystem::exists(c.paths.summary[kWilsonLeads]));
        else
            EXPECT_EQ(testfiles::ReadBytes(c.paths.summary[kWilsonLeads]), summary);
    }
}

TEST(CCalcQT, MeasuresTheFiveBeatsFromTheGivenFirst)
{
    CaseFolder c;
    std::vector<BeatRecord> records = FiveBeats(9);
    for (int b = 0; b < 9; ++b)
        records[b].m_nRR = b < 4 ? 1000 : 640;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    CCalcQT calc(kLeads, c.paths);
    std::vector<QtMarks> rows(9);
    ASSERT_EQ(calc.LoadBeatMarks(rows.data(), 9), 9u);
    QtResult result;
    // The row pointer and the beat number must name the same beat: the marks come from the rows
    // and the RR values from the number.
    ASSERT_TRUE(calc.Measure(result, &rows[4], 4));
    // Beats 4 to 8 all have an RR of 640 ms, whose root is 0.8. Beats 0 to 4 would average 928 ms
    // and give another value.
    EXPECT_DOUBLE_EQ(result.m_dQTc, 351 / 0.8);
    // Marks are byte positions in the sample data, with one sample per ms and two bytes per lead.
    // Beat 6 has lead 1's R at 7001 and its T end 302 later, so 7303 x 24 = 175272.
    EXPECT_EQ(rows[6].m_marks[QtMarks::kTEnd + 1], static_cast<uint32_t>((7000 + 1 + 302) * 2 * kLeads));
}

TEST(CCalcQT, SavingUnchangedMarksLeavesTheBeatFileByteForByte)
{
    CaseFolder c;
    std::vector<uint8_t> bytes = EncodeRecords(FiveBeats(8));
    // Bytes no decoder reads must survive as well.
    for (size_t r = 0; r < 8; ++r) {
        uint8_t* record = bytes.data() + r * BeatRecord::kSize;
        for (size_t off : {6, 7, 444, 452, 500, 503})
            record[off] = static_cast<uint8_t>(0xA0 + off % 31);
        // A record has 18 items of 24 bytes from byte 8 on, also in a 12-lead case, so the unused
        // items are marked too.
        for (size_t k = 0; k < 18; ++k) {
            record[8 + 24 * k + 6] = 0x5A;
            record[8 + 24 * k + 12] = 0xA5;
        }
    }
    testfiles::WriteBytes(c.paths.beats[kWilsonLeads], bytes);
    CCalcQT calc(kLeads, c.paths);
    std::vector<QtMarks> rows(8);
    ASSERT_EQ(calc.LoadBeatMarks(rows.data(), 8), 8u);
    // Turning the positions back into offsets from R must give the stored values exactly, or the
    // comparison of the whole file fails.
    ASSERT_TRUE(calc.SaveBeatMarks(rows.data(), 8));
    EXPECT_EQ(testfiles::ReadBytes(c.paths.beats[kWilsonLeads]), bytes);
}

TEST(CCalcQT, SavesAnEditedMarkAndKeepsRecordsPastTheSummary)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], FiveBeats(6));
    CCalcQT calc(kLeads, c.paths);
    std::vector<QtMarks> rows(6);
    ASSERT_EQ(calc.LoadBeatMarks(rows.data(), 6), 6u);
    // The beat file grew after the summary was made.
    std::vector<BeatRecord> longer = FiveBeats(8);
    // The calculator still counts six beats, so records 6 and 7 are unknown to it when it saves.
    WriteRecords(c.paths.beats[kWilsonLeads], longer);
    rows[2].m_marks[QtMarks::kTEnd + 4] += 25 * 2 * kLeads; // T end of lead 4 moved 25 ms later
    ASSERT_TRUE(calc.SaveBeatMarks(rows.data(), 6));
    const std::vector<BeatRecord> saved = ReadRecords(c.paths.beats[kWilsonLeads]);
    ASSERT_EQ(saved.size(), 8u);
    EXPECT_EQ(saved[2].m_items[4].m_sTOff, 308 + 25);
    // Only the edited offset changes; R, from which the offsets are counted, stays where it was.
    EXPECT_EQ(saved[2].m_items[4].m_nRPos, longer[2].m_items[4].m_nRPos);
    EXPECT_EQ(saved[2].m_items[5].m_sTOff, 310);
    EXPECT_EQ(EncodeRecords({saved[7]}), EncodeRecords({longer[7]}));
}

TEST(CCalcQT, ShortBeatFileIsNotPaddedOnSave)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], FiveBeats(6));
    CCalcQT calc(kLeads, c.paths);
    std::vector<QtMarks> rows(6);
    calc.LoadBeatMarks(rows.data(), 6);
    WriteRecords(c.paths.beats[kWilsonLeads], FiveBeats(4)); // rebuilt shorter meanwhile
    // Rows 4 and 5 have no record to go into any more. They are dropped, and the save still
    // succeeds.
    ASSERT_TRUE(calc.SaveBeatMarks(rows.data(), 6));
    EXPECT_EQ(ReadRecords(c.paths.beats[kWilsonLeads]).size(), 4u);
}

TEST(QtResultFile, WritesTheMeasurementAndReadsItBack)
{
    for (int leads : {12, 15, 18}) {
        CaseFolder c;
        std::vector<BeatRecord> records = FiveBeats();
        WriteRecords(c.paths.beats[kWilsonLeads], records);
        ASSERT_TRUE(MeasureAndWriteQtResult(leads, c.paths, ""));
        const std::vector<uint8_t> bytes = testfiles::ReadBytes(c.paths.qt);
        // Two tables of five beats with two bytes per lead make 20 bytes a lead, so the file has
        // 356, 416 or 476 bytes.
        ASSERT_EQ(bytes.size(), 116u + 20u * leads);
        EXPECT_EQ(le::GetI32(bytes.data(), 0), static_cast<int32_t>(bytes.size()));
        // The header gives each block as position and size: the values take 80 bytes from 32 on,
        // and the two tables follow without a gap. For 12 leads the tables start at 112 and 232
        // and the last word at 352.
        EXPECT_EQ(le::GetI32(bytes.data(), 4), 32);
        EXPECT_EQ(le::GetI32(bytes.data(), 8), 80);
        EXPECT_EQ(le::GetI32(bytes.data(), 12), 112);
        EXPECT_EQ(le::GetI32(bytes.data(), 16), 10 * leads);
        EXPECT_EQ(le::GetI32(bytes.data(), 20), 112 + 10 * leads);
        EXPECT_EQ(le::GetI32(bytes.data(), 24), 10 * leads);
        EXPECT_EQ(le::GetI32(bytes.data(), 28), 112 + 20 * leads);
        EXPECT_EQ(le::GetI32(bytes.data(), 112 + 20 * leads), 0);
        QtResultFile file;
        ASSERT_TRUE(ReadQtResultFile(c.paths.qt, leads, file));
        // Beat 1 of lead 3: 340 + 2 x 3 = 346 ms.
        EXPECT_EQ(file.qt[leads + 3], 346);
        EXPECT_EQ(file.qtm[leads + 3], 240);
        if (leads > 12) { // beyond the twelve leads of the fixture every mark is 0: no T wave
            EXPECT_EQ(file.qt[leads + 12], -1);
        }
        EXPECT_DOUBLE_EQ(file.result.m_dMaxQT, 362);
    }
}

TEST(QtResultFile, StaleOrForeignFilesAreNotRead)
{
    CaseFolder c;
    QtResultFile good;
    good.leadCount = kLeads;
    // Different fill values show up a reader that mixes up the two tables.
    good.qt.assign(5 * kLeads, 7);
    good.qtm.assign(5 * kLeads, 8);
    good.firstBeat = 3;
    const std::string bytes = EncodeQtResultFile(good);
    ASSERT_EQ(bytes.size(), 356u);
    struct Case {
        const char* name;
        std::string bytes;
        int leads;
        bool valid;
    };
    std::string wrongLength = bytes;
    // The length 356 is 0x164, so this low byte makes the word say 352 while the real size stays
    // right.
    wrongLength[0] = 0x60;
    std::string wrongTable = bytes;
    // The first table's size should be 120 bytes for 12 leads; the file length alone would not
    // show this.
    wrongTable[16] = 100;
    const std::vector<Case> cases = {
        {"as written", bytes, kLeads, true},
        {"one byte more", bytes + '\0', kLeads, false},
        {"cut short", bytes.substr(0, 200), kLeads, false},
        {"length word off", wrongLength, kLeads, false},
        {"table size off", wrongTable, kLeads, false},
        {"other lead count", bytes, 15, false},
    };
    for (const Case& t : cases) {
        testfiles::WriteBytes(c.paths.qt, std::vector<uint8_t>(t.bytes.begin(), t.bytes.end()));
        QtResultFile file;
        EXPECT_EQ(ReadQtResultFile(c.paths.qt, t.leads, file), t.valid) << t.name;
        if (t.valid) {
            EXPECT_EQ(file.firstBeat, 3);
            EXPECT_EQ(file.qtm[5 * kLeads - 1], 8);
        }
    }
}

TEST(QtResultFile, StaleFileIsMeasuredAgainOnLoad)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], FiveBeats(6));
    testfiles::WriteBytes(c.paths.qt, std::vector<uint8_t>(356, 0)); // right size, length word 0
    QtResultFile file;
    // Loading falls back to measuring the beats when the stored file is rejected.
    ASSERT_TRUE(LoadQtResultFile(kLeads, c.paths, file));
    EXPECT_DOUBLE_EQ(file.result.m_dQTd, 22);
    // The new measurement also replaced the stale file on disk.
    EXPECT_EQ(le::GetI32(testfiles::ReadBytes(c.paths.qt).data(), 0), 356);

    CaseFolder tooShort;
    WriteRecords(tooShort.paths.beats[kWilsonLeads], FiveBeats(4));
    // With four beats there is no stored result and too little to measure one, so loading fails.
    EXPECT_FALSE(LoadQtResultFile(kLeads, tooShort.paths, file));
}
