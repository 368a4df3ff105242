/*
 * Takes the review model through open, edit and close and compares its values and texts with the
 * files on disk. The StoredCase tests start from a demo recording that the external driver has
 * analysed, then read the diagnosis and beat files at fixed byte offsets. The ReviewValues tests
 * open an empty folder, which still succeeds, and write measurements straight into the model, so
 * that formatting and range checks run on chosen numbers. Leads count from 0, so index 6 is V1 and
 * index 10 is V5.
 */
#include "platform/AtomicFile.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/review/BeatEditing.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

namespace {

// The read result is dropped here, so a failed read shows up only in what the callers compare.
std::string Bytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data, nullptr, size_t {1} << 28);
    return data;
}

// SetUp analyses a new copy of the recording for each test, so a test may overwrite or remove case
// files without touching another. When the driver fails, the fatal assertion in SetUp keeps the
// test body from running.
class StoredCase : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
    }
    TempFolder folder;
    std::string caseFolder;
    CasePaths paths;
};

} // namespace

TEST_F(StoredCase, MovedQrsOffsetIsMeasuredInterpretedAndSavedOnClose)
{
    // Written before Open, because the model picks the position up there. The same offset, 96000,
    // goes back through SaveOnClose and must still be in the file at the end.
    ASSERT_TRUE(WriteStripPosition(paths.ecgPos, 24 * 4000));
    CReviewModel model;
    ASSERT_TRUE(model.Open(paths, 12, ReviewSettings {}));
    ASSERT_EQ(model.State(), DiagnosisState::Loaded);
    ASSERT_TRUE(model.m_hasStripPosition);
    EXPECT_EQ(model.m_stripOffset, 24u * 4000u);

    const std::string before = model.m_conclusion;
    const int qrsOn = model.m_global.m_nQrsOn;
    const int moved = model.m_global.m_nQrsOff + 60;
    // Edit point 3 is the QRS offset. Remeasure carries it into the global record and takes the
    // duration from the unchanged onset: with an onset of 400 and an offset of 500, the point
    // moves to 560 and the duration becomes 160.
    model.m_editPoints[3] = moved;
    model.Remeasure();
    EXPECT_EQ(model.m_global.m_nQrsOff, moved);
    EXPECT_EQ(model.m_global.m_nQRSDur, moved - qrsOn);

    // The rules ran on the new intervals: the same run on the records as
    // they are now gives the same text, and the wide QRS changed it.
    {
        CWaveDiagnose diagnose(paths);
        diagnose.Init(0, 12);
        // The second run gets copies of the measures and the global record, so nothing it writes
        // there can alter the model, whose values are compared with the saved file below.
        auto measures = model.m_leadMeasures;
        GlobalMeasure global = model.m_global;
        QrsShapes shapes;
        std::string text;
        diagnose.MakeConclusion(model.m_averageBeat.data(), model.m_leadPoints.data(), measures.data(), global, shapes,
                                text);
        EXPECT_EQ(text, model.m_conclusion);
        EXPECT_NE(before, model.m_conclusion);
        EXPECT_EQ(std::string(shapes.Of(0)), std::string(model.m_shapes.Of(0)));
    }

    const std::string advice = "Reviewed: wide QRS.";
    const CReviewModel::SaveReport report = model.SaveOnClose(advice, model.m_stripOffset);
    EXPECT_TRUE(report.Ok());
    const std::string file = Bytes(paths.diagnose[0]);
    // The text starts at byte 26560 and runs to the end of the file with no terminator or padding:
    // 19 characters of advice make 26579 bytes.
    ASSERT_EQ(file.size(), 26560u + advice.size());
    const auto* b = reinterpret_cast<const uint8_t*>(file.data());
    // These offsets hold for a 12-lead file: the first lead's measures at 24444, the global
    // measures at 26364, the first QRS shape at 26440 as a zero-terminated string, and then the
    // text. A change of the file layout has to be followed here.
    const GlobalMeasure saved = GlobalMeasure::Decode(b + 26364);
    EXPECT_EQ(saved.m_nQrsOff, moved);
    EXPECT_EQ(saved.m_nQRSDur, moved - qrsOn);
    EXPECT_EQ(LeadMeasure::Decode(b + 24444).m_nRAmp, model.m_leadMeasures[0].m_nRAmp);
    EXPECT_EQ(file.substr(26560), advice);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 26440)), std::string(model.m_shapes.Of(0)));
    uint64_t strip = 0;
    ASSERT_TRUE(ReadStripPosition(paths.ecgPos, strip));
    EXPECT_EQ(strip, 24u * 4000u);

    // Opened again, the case shows what was saved.
    CReviewModel again;
    ASSERT_TRUE(again.Open(paths, 12, ReviewSettings {}));
    EXPECT_EQ(again.m_global.m_nQrsOff, moved);
    EXPECT_EQ(again.m_conclusion, advice);
}

TEST_F(StoredCase, DiagnosisFileOfAnotherShapeIsRefusedAndLeftUntouched)
{
    // A 0-byte file, and an 18-channel file on this 12-lead case.
    std::vector<std::string> files;
    files.emplace_back();
    {
        // Built by the regular writer, so the file is well formed and differs from what the case
        // needs only in its lead count. The buffer holds 18 channels of 1000 samples.
        std::vector<int16_t> beat(18 * 1000, 2048);
        std::vector<LeadMeasure> measures(18);
        std::vector<WavePoints> points(18);
        GlobalMeasure global;
        QrsShapes shapes;
        std::string text = "old";
        const std::string other = folder.Path() + "/eighteen.kdx";
        ASSERT_EQ(SaveDiagnosisFile(other, beat.data(), 1000, 18, 800, measures.data(), global, points.data(), shapes,
                                    text, InterpretationSettings {}),
                  1);
        files.push_back(Bytes(other));
    }
    for (const std::string& content : files) {
        ASSERT_TRUE(WriteFileAtomically(paths.diagnose[0], content));
        CReviewModel model;
        // Open succeeds even though the diagnosis is refused; only State tells the two outcomes
        // apart.
        ASSERT_TRUE(model.Open(paths, 12, ReviewSettings {}));
        EXPECT_EQ(model.State(), DiagnosisState::Refused);
        // An edited value and a new text give the close something to write. It must report failure
        // and leave the file byte for byte as it was, the empty one included.
        model.m_global.m_nHR = 77;
        const CReviewModel::SaveReport report = model.SaveOnClose("text", 0);
        EXPECT_FALSE(report.Ok());
        EXPECT_EQ(Bytes(paths.diagnose[0]), content);
    }
}

TEST_F(StoredCase, CaseWithoutDiagnosisKeepsItsTextBesideItAndRemarkIsNotWipedByAnEmptyText)
{
    std::filesystem::remove(paths.diagnose[0]);
    ReviewSettings settings;
    settings.Remark = 1;
    CReviewModel model;
    ASSERT_TRUE(model.Open(paths, 12, settings));
    EXPECT_EQ(model.State(), DiagnosisState::Missing);
    CReviewModel::SaveReport report = model.SaveOnClose(std::string(300, 'x'), 0);
    EXPECT_TRUE(report.Ok());
    EXPECT_TRUE(report.writeRemark);
    // Only the remark is cut: of 300 characters it keeps 254, while the text stored with the case
    // comes back with all 300 at the next open.
    EXPECT_EQ(report.remark.size(), 254u);
    EXPECT_FALSE(std::filesystem::exists(paths.diagnose[0]));
    CReviewModel again;
    ASSERT_TRUE(again.Open(paths, 12, settings));
    EXPECT_EQ(again.m_conclusion, std::string(300, 'x'));
    // An empty text asks for no remark update even with the Remark setting on, so the remark
    // already stored survives.
    EXPECT_FALSE(again.SaveOnClose("", 0).writeRemark);
}

TEST(ReviewValues, ParameterEditsRefuseTextAndKeepTheTypedSign)
{
    TempFolder folder;
    CReviewModel model;
    ASSERT_TRUE(model.Open(MakeCasePaths(folder.Path()), 12, ReviewSettings {}));
    // The two phases start with different values, so the edit of row 10 below shows that it sets
    // both.
    model.m_leadMeasures[10].m_nPAmp[0] = -80;
    model.m_leadMeasures[10].m_nPAmp[1] = 20;
    model.m_global.m_nQTDur = 400;

    // The whole text has to be a number: trailing letters refuse the edit and leave 400 in place,
    // while blanks around the number are accepted.
    EXPECT_FALSE(model.EditParam(5, "abc", 10));
    EXPECT_FALSE(model.EditParam(5, "12abc", 10));
    EXPECT_EQ(model.m_global.m_nQTDur, 400);
    EXPECT_TRUE(model.EditParam(5, " 452 ", 10));
    EXPECT_EQ(model.m_global.m_nQTDur, 452);

    // Amplitudes are typed in mV and kept in µV, so 0.15 becomes 150 and -0.05 becomes -50.
    EXPECT_TRUE(model.EditParam(10, "0.15", 10));
    EXPECT_EQ(model.m_leadMeasures[10].m_nPAmp[0], 150);
    EXPECT_EQ(model.m_leadMeasures[10].m_nPAmp[1], 150);
    EXPECT_TRUE(model.EditParam(15, "-0.05", 10));
    EXPECT_EQ(model.m_leadMeasures[10].m_nST[0], -50);
    // The axis is kept in whole tenths of a degree: 12.34 gives 123, and the last digit is lost.
    EXPECT_TRUE(model.EditParam(8, "12.34", 10));
    EXPECT_EQ(model.m_global.m_nQRSAxis, 123);
    EXPECT_FALSE(model.EditParam(12, "", 10));

    struct Case {
        int row;
        int value;
        int setAxis;
        const char* text;
    };
    // A zero heart rate or axis reads as dashes. With SetAxis on, a negative axis is shown a full
    // turn higher: -300 is -30.00 degrees, and -30 + 360 gives 330.00.
    const Case cases[] = {
        {0, 0, 0, "-- "}, {5, 452, 0, "452"}, {8, -300, 0, "-30.00"}, {8, -300, 1, "330.00"}, {8, 0, 1, "--"}};
    for (const Case& c : cases) {
        model.Settings().SetAxis = c.setAxis;
        model.m_global = GlobalMeasure {};
        model.m_global.m_nHR = c.row == 0 ? c.value : 0;
        model.m_global.m_nQTDur = c.row == 5 ? c.value : 0;
        model.m_global.m_nQRSAxis = c.row == 8 ? c.value : 0;
        std::string text = model.ParamValue(c.row, 0);
        // Padding in front of the number is ignored, but row 0 is compared as it stands because
        // its trailing blank is part of the expected text.
        if (c.row != 0)
            text.erase(0, text.find_first_not_of(' '));
        EXPECT_EQ(text, c.text) << c.row << " " << c.value;
    }
}

TEST(ReviewValues, AdviceRowsMarkValuesOutsideTheRangesAndKeepTypedRows)
{
    TempFolder folder;
    CReviewModel model;
    ASSERT_TRUE(model.Open(MakeCasePaths(folder.Path()), 12, ReviewSettings {}));
    model.m_global.m_nHR = 72;
    model.m_global.m_nQTDur = 450;
    model.m_global.m_nPAxis = 0;
    model.m_leadMeasures[10].m_nRAmp = 2800;
    model.m_leadMeasures[6].m_nSAmp = -1200;
    // No none.ini exists in the new folder, so both sets hold the built-in ranges and differ only
    // by sex. A QT of 450 is outside the male range and inside the female one.
    const auto male = model.AdviceRows(LoadAbnormalThresholds(folder.Path() + "/none.ini", false));
    const auto female = model.AdviceRows(LoadAbnormalThresholds(folder.Path() + "/none.ini", true));
    EXPECT_TRUE(male[5].abnormal);
    EXPECT_FALSE(female[5].abnormal);
    EXPECT_EQ(male[7].value, "--");
    // S is stored negative but shown by its size: 2800 and -1200 read 2.80/1.20 and add up to
    // 4.00.
    EXPECT_EQ(male[10].value, "2.80/1.20");
    EXPECT_TRUE(male[10].abnormal);
    EXPECT_EQ(male[11].value, "4.00");
    EXPECT_FALSE(male[11].abnormal);
    EXPECT_TRUE(female[11].abnormal);

    // A typed number replaces the computed 4.00 in later calls, whichever thresholds are passed;
    // text that is not a number is refused.
    EXPECT_TRUE(model.EditAdvice(11, "3.10"));
    EXPECT_FALSE(model.EditAdvice(2, "fast"));
    EXPECT_EQ(model.AdviceRows(LoadAbnormalThresholds("", false))[11].value, "3.10");
}

// A damaged DiagnoseW.kdx: the advice rows added R(V5) and S(V1) as ints
// (undefined behaviour past 2^31 µV), and every box showed the file's
// numbers as a body's. Sums are taken wide and an amplitude beyond 10 mV
// reads "--" in the advice rows, the parameter box and the measurement
// table alike.
TEST(ReviewValues, AmplitudesNoBodyGivesReadDashesInEveryBox)
{
    TempFolder folder;
    CReviewModel model;
    ASSERT_TRUE(model.Open(MakeCasePaths(folder.Path()), 12, ReviewSettings {}));
    // The first pair adds up to 3000000000, past the int32 maximum of 2147483647, and INT32_MIN
    // has no positive counterpart in 32 bits. The limit applies to each amplitude and includes
    // 10000 itself: 10001 turns to dashes and takes the sum with it, while two amplitudes of 10000
    // still give 20.00.
    const struct {
        int32_t rv5, sv1;
        const char* pair;
        const char* sum;
        const char* r;  // parameter box, V5's R
        const char* rt; // measurement table, V5's R
    } rows[] = {
        {1500000000, -1500000000, "--/--", "--", "--", "--"}, {INT32_MIN, INT32_MIN, "--/--", "--", "--", "--"},
        {10001, -1200, "--/1.20", "--", "--", "--"},          {10000, -10000, "10.00/10.00", "20.00", "10.00", "10000"},
        {2800, -1200, "2.80/1.20", "4.00", "2.80", "2800"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.rv5) + ", " + std::to_string(row.sv1));
        model.m_leadMeasures[10] = LeadMeasure {};
        model.m_leadMeasures[6] = LeadMeasure {};
        model.m_leadMeasures[10].m_nRAmp = row.rv5;
        model.m_leadMeasures[6].m_nSAmp = row.sv1;
        model.m_leadMeasures[10].m_nST[0] = row.rv5;
        const auto advice = model.AdviceRows(LoadAbnormalThresholds("", false));
        EXPECT_EQ(advice[10].value, row.pair);
        EXPECT_EQ(advice[11].value, row.sum);
        // The parameter box shows mV with two decimals and the measurement table whole µV, so 2800
        // reads "2.80" in one and "2800" in the other.
        EXPECT_EQ(model.ParamValue(12, 10), row.r);
        EXPECT_EQ(model.MeasureRow(10)[5], row.rt);
        EXPECT_EQ(model.MeasureRow(10)[9], row.rt); // the ST level at J
    }
}

TEST(ReviewValues, MeasurementTableShowsPhasesAndDashes)
{
    TempFolder folder;
    CReviewModel model;
    ASSERT_TRUE(model.Open(MakeCasePaths(folder.Path()), 18, ReviewSettings {}));
    LeadMeasure& m = model.m_leadMeasures[17];
    m.m_nPAmp[0] = 80;
    m.m_nPAmp[1] = 50;
    m.m_nPWaveDur[0] = 40;
    m.m_nPWaveDur[1] = 20;
    const auto row = model.MeasureRow(17);
    EXPECT_EQ(row[0], "V9");
    EXPECT_EQ(row[2], "80");
    EXPECT_EQ(row[3], "50");
    // A zero ST level is a real reading and prints as 0, whereas the unset entry 17 prints dashes.
    EXPECT_EQ(row[9], "0");
    EXPECT_EQ(row[16], "20");
    EXPECT_EQ(row[17], "--");
    const auto global = model.GlobalValues();
    EXPECT_EQ(global[0], "1000");
    EXPECT_EQ(global[3], "--");
}

TEST_F(StoredCase, InsertedBeatIsMeasuredFromTheRecording)
{
    std::string before;
    ASSERT_EQ(ReadWholeFile(paths.beats[0], before), FileReadResult::Ok);
    // Beat records are 504 bytes each, so the third one starts at byte 1008.
    const BeatRecord third = BeatRecord::Decode(reinterpret_cast<const uint8_t*>(before.data()) + 2 * 504);
    const int sample = third.m_items[0].m_nRPos;
    // Reusing the R position of an existing beat guarantees a real QRS at that sample for the
    // insert to measure.
    ASSERT_TRUE(EditBeatFile(paths.beats[0], paths.filtered[0], 12, BeatEdit::Insert, 2, 2, sample));
    std::string after;
    ASSERT_EQ(ReadWholeFile(paths.beats[0], after), FileReadResult::Ok);
    ASSERT_EQ(after.size(), before.size() + 504);
    const BeatRecord added = BeatRecord::Decode(reinterpret_cast<const uint8_t*>(after.data()) + 2 * 504);
    EXPECT_EQ(added.m_nClass, 2);
    // The position was taken from the first lead; finding it in the last one shows that the insert
    // fills the other leads too.
    EXPECT_EQ(added.m_items[11].m_nRPos, sample);
    EXPECT_GT(added.m_nQrsWidth, 40);
    EXPECT_LT(added.m_nQrsWidth, 200);
    EXPECT_GE(RefreshCaseSummary(paths, 12), 7);
}
