// The FCG calculation on recordings whose spectra are known: sines on exact
// FFT bins, identical blocks, a lead and its own negation.
#include "workstation/modules/spectral/CCalcFcg.h"

#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/analysis/tests/support/TestFiles.h"
#include "workstation/core/CLanguage.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLeads = 12;

// Samples of one lead at sample index k (counts around mid-scale 0).
using LeadSignal = std::function<double(int lead, int k)>;

// Gives each test its own folder and the case paths inside it. No case file exists until the test
// writes one, so a test chooses which files are missing.
class FcgCase : public ::testing::Test {
protected:
    void SetUp() override { m_paths = MakeCasePaths(m_folder.Path()); }

    // Writes the raw recording alone, interleaved by sample: sample k of lead l is element k *
    // leads + l. The signal is rounded and moved up by 2048, and must then still fit 16 bits.
    void WriteRecording(int samplesPerLead, const LeadSignal& signal, int leads = kLeads)
    {
        std::vector<int16_t> samples(static_cast<size_t>(samplesPerLead) * leads);
        for (int k = 0; k < samplesPerLead; ++k)
            for (int l = 0; l < leads; ++l)
                samples[static_cast<size_t>(k) * leads + l] = static_cast<int16_t>(2048 + std::lround(signal(l, k)));
        testfiles::WriteSamples(m_paths.raw[kWilsonLeads], samples);
    }

    // A failed assertion here leaves just this helper; the calling test is marked failed but runs
    // on.
    void WriteParam() { ASSERT_TRUE(CCalcFcg(kLeads, m_paths).WriteParamHeader(FcgParamHeader::Defaults())); }

    TempFolder m_folder;
    CasePaths m_paths;
};

// Sines on bins of the 4096-point blocks repeat whole in every block.
double HarmonicSeries(int k, int bin, int harmonics)
{
    double v = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        v += (400.0 / h) * std::sin(2.0 * kPi * bin * h * k / 4096.0);
    return v;
}

// The limit is 12 leads of 16384 two-byte samples, 393216 bytes, which is four blocks of 4096
// samples. One byte less halves the curves from 410 to 205 points, while the impulse and
// cross-correlation lengths stay the same.
TEST_F(FcgCase, RecordingLengthChoosesTheSpectrumSize)
{
    struct Length {
        int64_t bytes; // -1: no ecg.kdx
        bool enough;
        int divisor;
        int curvePoints;
    };
    // The row without a file is not enough data either, yet keeps divisor 1 and the full curve
    // length.
    const Length lengths[] = {
        {12 * 32768, true, 1, 410},
        {12 * 32768 - 1, false, 2, 205},
        {12 * 40000, true, 1, 410},
        {-1, false, 1, 410},
    };
    for (const Length& len : lengths) {
        // Clears the previous round's recording, without which the row of length -1 would still
        // find one.
        std::filesystem::remove(m_paths.raw[kWilsonLeads]);
        // Two bytes of 8 make the sample 2056, so the recording is flat; only its length matters
        // here.
        if (len.bytes >= 0)
            testfiles::WriteBytes(m_paths.raw[kWilsonLeads], std::vector<uint8_t>(static_cast<size_t>(len.bytes), 8));
        CCalcFcg fcg(kLeads, m_paths);
        EXPECT_EQ(fcg.HasEnoughData(), len.enough) << len.bytes;
        EXPECT_EQ(fcg.m_nLengthDivisor, len.divisor) << len.bytes;
        fcg.LoadSpectra();
        fcg.CalcCrossSpectrum();
        EXPECT_EQ(fcg.m_nPhaseCount, len.curvePoints) << len.bytes;
        EXPECT_EQ(fcg.m_nCoherenceCount, len.curvePoints) << len.bytes;
        EXPECT_EQ(fcg.m_nImpulseCount, 287);
        EXPECT_EQ(fcg.m_nCrossCorrCount, 3000);
    }
}

// Identical blocks make every block's power the same X: the mean over the
// blocks read is X whatever their count. Dividing by one block less used to
// scale the spectra by the block count and leave a one-block recording
// (4096 to 8191 samples) all zero.
TEST_F(FcgCase, BlocksAverageOverTheirCount)
{
    // Leads take bins 6, 7 and 8 in turn, so spectra stored under the wrong lead would show. The
    // returned array is a copy that outlives the calculation object.
    auto power = [&](int samplesPerLead) {
        WriteRecording(samplesPerLead, [](int l, int k) { return HarmonicSeries(k, 6 + l % 3, 3); });
        CCalcFcg fcg(kLeads, m_paths);
        fcg.CalcHarmonicSpectrum();
        return fcg.m_fPower;
    };
    // The 4000 samples past the first block do not fill a second one, so this is the one-block
    // case.
    const auto one = power(4096 + 4000);
    const auto two = power(2 * 4096);
    const auto three = power(3 * 4096 + 100);
    const auto four = power(4 * 4096);
    const auto more = power(6 * 4096);
    // One sample short of a block: nothing can be averaged and the spectra must stay zero.
    const auto none = power(4095);
    for (int l = 0; l < kLeads; ++l) {
        const int bin = 6 + l % 3;
        ASSERT_GT(one[l][bin], 1.0f);
        for (int k = 0; k < 103; ++k) {
            // The tolerance is a fraction of the lead's peak, not of the bin itself, because most
            // bins hold next to no power and a relative check there would compare rounding errors.
            for (const auto* other : {&two, &three, &four})
                EXPECT_NEAR((*other)[l][k], one[l][k], 1e-4f * one[l][bin]) << l << " " << k;
            // Six blocks must match four exactly, not just within the tolerance.
            EXPECT_EQ(more[l][k], four[l][k]);
            EXPECT_EQ(none[l][k], 0.0f);
        }
        // The lowest three bins are kept at zero whatever the recording holds, which is why no
        // fundamental may lie there.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(one[l][k], 0.0f);
    }
}

TEST_F(FcgCase, HarmonicSeriesGivesItsFundamentalAndPeaks)
{
    // The highest line tested is harmonic 5 of bin 9, bin 45, well inside the 103 bins compared
    // above.
    for (int bin : {4, 6, 9}) {
        WriteRecording(4 * 4096, [bin](int, int k) { return HarmonicSeries(k, bin, 5); });
        CCalcFcg fcg(kLeads, m_paths);
        fcg.CalcHarmonicSpectrum();
        ASSERT_EQ(fcg.m_nFundamental, bin);
        for (int l = 0; l < kLeads; ++l)
            for (int h = 1; h <= 5; ++h)
                EXPECT_EQ(fcg.m_fHarmonic[l][h - 1], fcg.m_fPower[l][h * bin]) << "bin " << bin << " h " << h;
    }
}

// The intervals are rounded to whole milliseconds, so the rate falls just beside its bin: 4096 /
// 819 is 5.001 and 4096 / 683 is 5.997. The search must still settle on 5 and 6, with noise added.
TEST_F(FcgCase, RegularHeartBeatsGiveTheRateLine)
{
    // RR 4096 / b ms puts the rate on bin b.
    for (const auto& [rr, bin] : {std::pair {1024, 4}, {819, 5}, {683, 6}, {512, 8}}) {
        synth::Options options;
        options.duration_ms = 20000;
        options.beats = synth::RegularBeats(300, rr, options.duration_ms);
        options.noise_uV = 10.0;
        ASSERT_TRUE(synth::WriteCase(synth::Generate(options), m_folder.Path()));
        CCalcFcg fcg(kLeads, m_paths);
        fcg.CalcHarmonicSpectrum();
        EXPECT_EQ(fcg.m_nFundamental, bin) << "RR " << rr;
    }
}

TEST_F(FcgCase, FundamentalSearchRules)
{
    // The power spectrum is filled by hand, so no recording is needed, and a single lead keeps
    // other leads from influencing the result.
    CCalcFcg fcg(1, m_paths);
    auto& p = fcg.m_fPower[0];

    // Two equal peaks: the lower bin is listed first and wins the tie.
    p.fill(0.0f);
    p[7] = 5.0f;
    p[5] = 5.0f;
    EXPECT_EQ(fcg.FindFundamental(), 5);

    // The series of 4 outvotes its second harmonic standing alone.
    p.fill(0.0f);
    // Gives 2.5 at bin 4 falling to 0.5 at bin 20. Bin 8 has 16 as a multiple of its own, but
    // fewer of the peaks support it.
    for (int k : {4, 8, 12, 16, 20})
        p[k] = 10.0f / k;
    EXPECT_EQ(fcg.FindFundamental(), 4);

    // Peaks only outside 3 .. 12, or no bin above bin 0: nothing.
    p.fill(0.0f);
    p[30] = 1.0f;
    p[60] = 1.0f;
    EXPECT_EQ(fcg.FindFundamental(), 0);
    // A level spectrum has no peak, so the search must give 0 and not the first bin in its range.
    p.fill(2.0f);
    EXPECT_EQ(fcg.FindFundamental(), 0);
}

TEST_F(FcgCase, LeadScoreFollowsItsSixTerms)
{
    CCalcFcg fcg(kLeads, m_paths);
    struct Case {
        std::array<float, 8> h;
        int score;
    };
    // Harmonics not listed are zero. In the second row 1.2 is 0.6 / 0.5, measured from the point
    // where the two branches meet, so T3 is about 48.4.
    const Case cases[] = {
        {{0.5f}, 41},                                // T3 = 50 from either branch
        {{0.6f}, 40},                                // T3 = 50 - 20 log10(1.2)
        {{0.2f, 0.1f, 0.1f, 0.1f, 0.0f, 0.05f}, 52}, // every linear branch
        {{0.01f, 1.0f}, 100},                        // above 100: 100
        {{1e6f, 0.0f, 1e6f}, -11},                   // negative, truncated toward zero
        {{0.0f, 1.0f, 1.0f}, 0},                     // no first harmonic
    };
    for (const Case& c : cases) {
        // Replaces all eight harmonics of lead 3, so nothing carries over from the row before.
        fcg.m_fHarmonic[3] = c.h;
        EXPECT_EQ(fcg.LeadScore(3), c.score) << c.h[0];
        // No row scores -7, so the comparison below proves that the score is written in every
        // case, also as 0 when the call returns false for a missing first harmonic.
        int score = -7;
        EXPECT_EQ(fcg.TryLeadScore(3, score), c.h[0] > 0.0f) << c.h[0];
        EXPECT_EQ(score, c.score) << c.h[0];
    }
    // Leads just outside 0 .. 11 score 0 and must not index the tables.
    EXPECT_EQ(fcg.LeadScore(12), 0);
    EXPECT_EQ(fcg.LeadScore(-1), 0);
}

// A fundamental dragged to bins 0 ... 2 found its first harmonic among the
// bins the spectra keep at 0: every score divided by zero.
TEST_F(FcgCase, FundamentalsBelowBinThreeAreRefused)
{
    WriteRecording(4 * 4096, [](int, int k) { return HarmonicSeries(k, 6, 5); });
    // Analyse leaves the scores at 0 without this file, and the scores are compared further down.
    WriteParam();
    CCalcFcg fcg(kLeads, m_paths);
    fcg.Analyse();
    ASSERT_EQ(fcg.m_nFundamental, 6);
    // Copied before the refused calls, to show that a refusal changes neither the fundamental nor
    // the harmonics picked for it.
    const auto harmonics = fcg.m_fHarmonic;
    // Bin 2 is the last one refused at the low end; 21 tests the high end.
    for (int bin : {-1, 0, 1, 2, 21}) {
        EXPECT_FALSE(fcg.SetFundamental(bin)) << bin;
        EXPECT_EQ(fcg.m_nFundamental, 6);
        EXPECT_EQ(fcg.m_fHarmonic, harmonics);
    }
    // Bin 12 is the second harmonic of 6, so every lead has power there and can be scored.
    ASSERT_TRUE(fcg.SetFundamental(12));
    EXPECT_EQ(fcg.m_fHarmonic[0][0], fcg.m_fPower[0][12]);
    fcg.CalcLeadScores();
    for (int l = 0; l < kLeads; ++l)
        EXPECT_TRUE(fcg.m_bScored[l]) << l;

    // A saved fundamental of bin 1 is not applied; one of 12 is.
    FcgParamHeader header = FcgParamHeader::Defaults();
    header.m_nFundamental = 1;
    CCalcFcg saved(kLeads, m_paths);
    saved.Analyse();
    EXPECT_FALSE(saved.ApplySavedFundamental(header));
    EXPECT_EQ(saved.m_nFundamental, 6);
    header.m_nFundamental = 12;
    EXPECT_TRUE(saved.ApplySavedFundamental(header));
    EXPECT_EQ(saved.m_nFundamental, 12);
    // Applying a saved fundamental must leave the same scores as setting it by hand and then
    // calling CalcLeadScores, which is not called for this object.
    EXPECT_EQ(saved.m_nScore, fcg.m_nScore);

    // A flat recording has no fundamental: no lead gets a score.
    WriteRecording(4 * 4096, [](int, int) { return 0.0; });
    CCalcFcg flat(kLeads, m_paths);
    flat.Analyse();
    EXPECT_EQ(flat.m_nFundamental, 0);
    for (int l = 0; l < kLeads; ++l) {
        EXPECT_FALSE(flat.m_bScored[l]) << l;
        EXPECT_EQ(flat.m_nScore[l], 0) << l;
    }
}

TEST_F(FcgCase, ScoresNeedTheParameterFile)
{
    WriteRecording(4 * 4096, [](int, int k) { return HarmonicSeries(k, 6, 5); });
    CCalcFcg fcg(kLeads, m_paths);
    fcg.Analyse();
    for (int s : fcg.m_nScore)
        EXPECT_EQ(s, 0);
    WriteParam();
    // The same object is analysed again, so the file must be looked for on each call and not once
    // at construction.
    fcg.Analyse();
    for (int l = 0; l < kLeads; ++l)
        EXPECT_EQ(fcg.m_nScore[l], fcg.LeadScore(l));
    // Without this the loop above would also pass if every score were still 0.
    EXPECT_NE(fcg.m_nScore[0], 0);
}

// Lead B is lead A negated through m_bInverted: the transfer function is -1
// at every bin (phase 180 degrees, which the one-argument arctangent gave as
// 0), the impulse response a unit spike at lag 0 and the cross-correlation
// the negated autocorrelation, deepest at lag 0.
TEST_F(FcgCase, NegatedCopyGivesAUnitTransferFunction)
{
    // Lead 1 carries the samples of lead 10, the two leads that the default header names as the
    // pair. The shift of 37 samples a lead makes the others differ. The term in k squared spreads
    // energy between the harmonics, where the ratio of two nearly empty bins would otherwise be
    // mostly rounding error.
    WriteRecording(4 * 4096, [](int l, int k) {
        const int source = l == 1 ? 10 : l;
        return HarmonicSeries(k + 37 * source, 5, 8) + 40.0 * std::sin(0.37 * k * k / 1000.0);
    });
    CCalcFcg fcg(kLeads, m_paths);
    fcg.m_bInverted[1] = true;
    ASSERT_TRUE(fcg.LoadSpectra());
    fcg.CalcCrossSpectrum();
    // The loop below runs over 410 points, which the curves have only at divisor 1.
    ASSERT_EQ(fcg.m_nLengthDivisor, 1);
    for (int k = 1; k < 410; ++k) {
        // +180 and -180 are the same angle, and rounding decides which one appears, so the sign is
        // ignored.
        EXPECT_NEAR(std::fabs(fcg.m_fPhase[k]), 180.0f, 1e-3f) << k;
        // Magnitude 1 is held as the natural logarithm of 100, about 4.605.
        EXPECT_NEAR(fcg.m_fLogMag[k], std::log(100.0f), 1e-4f) << k;
        EXPECT_NEAR(fcg.m_fCoherence[k], 1.0f, 1e-5f) << k;
    }
    // Must be fatal, as the lines below index the array. Lag 0 is its middle, 143 of 287 values;
    // for the cross-correlation it is 1500 of 3000.
    ASSERT_TRUE(fcg.m_pImpulse);
    EXPECT_NEAR(fcg.m_pImpulse[143], -1.0f, 1e-4f);
    // The maximum is kept as a magnitude: a spike of -1 gives 1, and likewise the negative peak of
    // the cross-correlation below.
    EXPECT_NEAR(fcg.m_fImpulseMax, 1.0f, 1e-4f);
    EXPECT_NEAR(fcg.m_pImpulse[144], 0.0f, 1e-4f);
    EXPECT_NEAR(fcg.m_pImpulse[142], 0.0f, 1e-4f);
    EXPECT_LT(fcg.m_fCrossCorr[1500], 0.0f);
    EXPECT_FLOAT_EQ(-fcg.m_fCrossCorr[1500], fcg.m_fCrossCorrMax);
}

// Without FcgParam.kdx a failed read went on with a zeroed buffer: spectra
// of silence, shown as the case's, with no word of the failure.
TEST_F(FcgCase, FailedSampleReadIsReportedAndComputesNothing)
{
    // Collects the message keys, so the test can check both which message was shown and how often.
    struct Reporter : CAnalysisReporter {
        void ShowMessage(const std::string& key) override { keys.push_back(key); }
        std::vector<std::string> keys;
    } reporter;
    // The failure must be reported alike with and without the parameter file.
    for (bool parameterFile : {false, true}) {
        std::filesystem::remove(m_paths.fcgParam);
        if (parameterFile)
            WriteParam();
        reporter.keys.clear();
        WriteRecording(4 * 4096, [](int, int k) { return HarmonicSeries(k, 6, 2); });
        CCalcFcg fcg(kLeads, m_paths);
        fcg.SetReporter(&reporter);
        ASSERT_TRUE(fcg.LoadSpectra());
        // A value from a good load, taken at bin 24: harmonic 2 of bin 6 lies on bin 12 of 4096
        // points, which is bin 24 of 8192. It must not be zero, or the later check could not tell
        // kept spectra from cleared ones.
        const float kept = fcg.m_fSpecRe[0][24];
        ASSERT_NE(kept, 0.0f);

        std::filesystem::remove(m_paths.raw[kWilsonLeads]);
        // A failed load keeps the spectra already held and gives exactly one message.
        EXPECT_FALSE(fcg.LoadSpectra());
        EXPECT_EQ(fcg.m_fSpecRe[0][24], kept);
        EXPECT_EQ(reporter.keys, std::vector<std::string> {"IDS_TXT_433"}) << parameterFile;

        // A case whose samples never arrived has no pair curves either.
        CCalcFcg never(kLeads, m_paths);
        EXPECT_FALSE(never.LoadSpectra());
        // Must be harmless without spectra: the phase stays zero and no impulse response is made.
        never.CalcCrossSpectrum();
        for (float p : never.m_fPhase)
            ASSERT_EQ(p, 0.0f);
        EXPECT_FALSE(never.m_pImpulse);
    }
}

TEST_F(FcgCase, SampleBlocksAreReadOrRefused)
{
    WriteRecording(100, [](int l, int k) { return l * 100 + k; });
    CCalcFcg fcg(kLeads, m_paths);
    // Filled with 7 so that values the read sets to zero can be told from values it leaves alone.
    std::vector<int16_t> buffer(48, 7);
    // A frame is 24 bytes, so this reads frames 10 and 11 into a buffer of 96 bytes. Element 13 is
    // then lead 1 of frame 11: 2048 + 100 + 11.
    EXPECT_EQ(fcg.ReadEcgBlock(24 * 10, 24 * 2, buffer.data(), 96), 1);
    EXPECT_EQ(buffer[0], 2048 + 10);
    EXPECT_EQ(buffer[13], 2048 + 100 + 11);
    EXPECT_EQ(buffer[24], 0); // zero-filled beyond what was read
    // The file is 2400 bytes long, so only 10 of the 24 bytes asked for exist. A short read gives
    // -1 and hands over none of them.
    EXPECT_EQ(fcg.ReadEcgBlock(2400 - 10, 24, buffer.data(), 96), -1);
    EXPECT_EQ(buffer[0], 0);
    // Two bytes more than the buffer holds; like the negative offset below, this is refused with
    // -3. A missing file gives 0 instead.
    EXPECT_EQ(fcg.ReadEcgBlock(0, 98, buffer.data(), 96), -3);
    EXPECT_EQ(fcg.ReadEcgBlock(-2, 10, buffer.data(), 96), -3);
    std::filesystem::remove(m_paths.raw[kWilsonLeads]);
    EXPECT_EQ(fcg.ReadEcgBlock(0, 10, buffer.data(), 96), 0);
}

TEST_F(FcgCase, ParameterFileLayout)
{
    CCalcFcg fcg(kLeads, m_paths);
    FcgParamHeader header;
    // Set beforehand to show that a failed read clears the header instead of leaving old values in
    // it.
    header.m_dScale = 3.0;
    EXPECT_FALSE(fcg.ReadParamHeader(header));
    EXPECT_EQ(header.m_nFundamental, 0);
    EXPECT_EQ(header.m_dScale, 0.0);
    EXPECT_EQ(header.m_nLeadA, 0);
    EXPECT_EQ(header.m_nLeadB, 0);

    ASSERT_TRUE(fcg.WriteParamHeader(FcgParamHeader::Defaults()));
    const std::vector<uint8_t> bytes = testfiles::ReadBytes(m_paths.fcgParam);
    // The fundamental is at byte 0, the scale at 8 and the leads at 16 and 20. The scale is
    // compared byte by byte to fix its stored form, not just a round trip through the same code.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(le::GetI32(bytes.data(), 0), -1);
    const std::vector<uint8_t> ten = {0, 0, 0, 0, 0, 0, 0x24, 0x40}; // 10.0, IEEE 754
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 16), ten);
    EXPECT_EQ(le::GetI32(bytes.data(), 16), 10);
    EXPECT_EQ(le::GetI32(bytes.data(), 20), 1);
    ASSERT_TRUE(fcg.ReadParamHeader(header));
    EXPECT_EQ(header.m_nFundamental, -1);
    EXPECT_EQ(header.m_dScale, 10.0);

    // Cuts off the second lead only. The first lead's bytes are still there, yet the header must
    // come back cleared and not half filled.
    testfiles::WriteBytes(m_paths.fcgParam, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20));
    EXPECT_FALSE(fcg.ReadParamHeader(header));
    EXPECT_EQ(header.m_nLeadA, 0);
}

TEST_F(FcgCase, AxisComesFromTheDiagnosisFileOrIsZero)
{
    CCalcFcg fcg(kLeads, m_paths);
    EXPECT_EQ(fcg.ReadMeasureAngle(), 0.0);
    // Where the block holding the angle starts: 12 + 12 * 2196 = 26364. The angle is a 32-bit
    // value 68 bytes further on, in tenths, so -300 reads as -30.0.
    const size_t at = 12 + kLeads * (2000 + 36 + 160);
    std::vector<uint8_t> file(at + 76, 0);
    le::PutI32(file.data(), at + 68, -300);
    testfiles::WriteBytes(m_paths.diagnose[kWilsonLeads], file);
    EXPECT_DOUBLE_EQ(fcg.ReadMeasureAngle(), -30.0);
    // Ends the file in the middle of the four-byte angle, which must give 0 and not a value built
    // from two bytes.
    file.resize(at + 70);
    testfiles::WriteBytes(m_paths.diagnose[kWilsonLeads], file);
    EXPECT_EQ(fcg.ReadMeasureAngle(), 0.0);
}

// Adds a small language file and switches the findings on. Both settings are global to the
// program, so their old values are saved before anything is changed and put back after each test.
class FcgFindings : public FcgCase {
protected:
    void SetUp() override
    {
        FcgCase::SetUp();
        m_savedDir = g_languageDir;
        m_savedCondition = CSystemSettingStore::SetFcgCondition;
        g_languageDir = m_folder.Path();
        std::string ini = "[STRING]\n";
        // Each text is its own key number, so the stored finding shows directly which rule was
        // chosen.
        for (int key = 1001; key <= 1009; ++key)
            ini += "IDS_TXT_" + std::to_string(key) + "=T" + std::to_string(key) + "\n";
        TempFolder::WriteFile(m_folder / "Test.ini", ini);
        ASSERT_GT(m_language.Load("Test"), 0);
        CSystemSettingStore::SetFcgCondition = 1;
    }
    void TearDown() override
    {
        g_languageDir = m_savedDir;
        CSystemSettingStore::SetFcgCondition = m_savedCondition;
    }

    // Scores above 50 for the named leads, 50 for the others.
    void SetAbnormal(CCalcFcg& fcg, const std::vector<int>& leads)
    {
        fcg.m_nScore.fill(50);
        for (int l : leads)
            fcg.m_nScore[l] = 51;
    }

    CLanguage m_language;
    std::string m_savedDir;
    int m_savedCondition = 0;
};

// The order is that of the lead indexes, so the names can index the scores: II is 1, aVR is 3 and
// V5 is 10.
enum Lead { I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6 };

TEST_F(FcgFindings, FirstMatchingRuleGivesTheText)
{
    struct Case {
        std::vector<int> abnormal;
        const char* text;
    };
    // Several rows satisfy more than one rule, which fixes their order: V1 to V5 also contains the
    // T1002 set but gives T1001, and II, aVF, V1, V2 gives T1003 before T1007 or T1008. T1006 is
    // preceded by the name of a lead, and T1009 is left when no other rule fits.
    const Case cases[] = {
        {{I, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6}, "T1001"},
        {{}, "T1009"},
        {{V1, V2, V3, V4}, "T1001"},
        {{V1, V2, V3, V4, V5}, "T1001"},
        {{V2, V3, V4, V5}, "T1002"},
        {{II, aVF, V1, V2}, "T1003"},
        {{I, aVR, aVF, V6}, "IT1006"},
        {{II, aVR, aVF}, "IIT1006"},
        {{I, III, aVL}, "aVLT1006"},
        {{V1, V5, V6}, "V6T1006"},
        {{V1, V2}, "T1007"},
        {{II, aVF}, "T1008"},
        {{II, V1}, "T1009"},
    };
    CCalcFcg fcg(kLeads, m_paths);
    for (const Case& c : cases) {
        SetAbnormal(fcg, c.abnormal);
        ASSERT_TRUE(fcg.WriteFindings(m_language));
        EXPECT_EQ(ReadFcgFindingText(m_paths.fcgDiag), c.text);
    }
}

TEST_F(FcgFindings, CirclesFlagTheLeadOfEveryPosition)
{
    CCalcFcg fcg(kLeads, m_paths);
    SetAbnormal(fcg, {V5, aVR});
    ASSERT_TRUE(fcg.WriteFindings(m_language));
    const std::vector<uint8_t> file = testfiles::ReadBytes(m_paths.fcgDiag);
    // 26 entries of 8 bytes, followed by the five characters of the finding text.
    ASSERT_EQ(file.size(), 208u + 5u);
    for (int i = 0; i < 26; ++i) {
        const FcgFindingEntry e = FcgFindingEntry::Decode(&file[static_cast<size_t>(i) * 8]);
        // The entries form two circles of 13 positions, and the numbering starts again at entry
        // 13.
        EXPECT_EQ(e.m_nPosition, i % 13) << i;
        // A lead and its negative lie six entries apart in the same circle, 4 and 10 or 14 and 20,
        // and both carry the lead's result. The flag is 1 for normal.
        const bool abnormal = i == 4 || i == 10 || i == 14 || i == 20; // V5, -V5, aVR, -aVR
        EXPECT_EQ(e.m_nNormal, abnormal ? 0 : 1) << i;
    }
}

TEST_F(FcgFindings, SwitchedOffWritesNothing)
{
    CSystemSettingStore::SetFcgCondition = 0;
    CCalcFcg fcg(kLeads, m_paths);
    EXPECT_FALSE(fcg.WriteFindings(m_language));
    EXPECT_FALSE(std::filesystem::exists(m_paths.fcgDiag));
    EXPECT_EQ(ReadFcgFindingText(m_paths.fcgDiag), "");
    // A file that ends right after the entries has no text, which reads as empty just like a
    // missing file.
    testfiles::WriteBytes(m_paths.fcgDiag, std::vector<uint8_t>(208, 1));
    EXPECT_EQ(ReadFcgFindingText(m_paths.fcgDiag), "");
}

TEST(FcgBaseline, ConstantOffsetIsRemoved)
{
    std::vector<float> x(6000, 300.0f);
    CCalcFcg::RemoveBaseline(x.data(), static_cast<int>(x.size()));
    // The filter works in place and needs time to settle: the first value is still nearly the full
    // 300, and from sample 3000 on at most 1.5, half a percent, may remain.
    EXPECT_GT(x[0], 290.0f);
    for (size_t i = 3000; i < x.size(); ++i)
        ASSERT_LE(std::fabs(x[i]), 1.5f) << i;
    // Every call starts afresh.
    std::vector<float> again(6000, 300.0f);
    CCalcFcg::RemoveBaseline(again.data(), 6000);
    // Exact equality shows that no filter state survives; a second run starting from a settled
    // filter would not begin near 300.
    EXPECT_EQ(again, x);
}

} // namespace
