// The SAECG measures of synthetic Frank recordings with a late potential of
// known duration and amplitude, checked against an average, a filter and
// the definitions computed here on their own; and the interfaces the
// windows and the pages share: marks, page data, case results.
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/SaecgCaseResults.h"
#include "workstation/modules/latepotential/SaecgMeasures.h"
#include "workstation/modules/latepotential/tests/support/FrankCase.h"
#include "workstation/modules/latepotential/tests/support/SaecgReference.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using saecgtest::FrankCase;
using saecgtest::FrankCaseOptions;
using saecgtest::ReferenceHighPass;
using saecgtest::RmsOver;

constexpr double kUvPerCount = 2.25;

// The filtered vector magnitude (uV) of the case's analysis window, from
// the recording itself: the mean of every normal beat the detector found
// with its whole second, less the sample at `baseline`, filtered by the
// reference design centred on each sample (ends repeated).
std::vector<double> IndependentMagnitude(const FrankCase& c, int fiducial, int baseline, double fc_Hz, int* beats)
{
    std::vector<BeatIndexEntry> entries;
    EXPECT_TRUE(ReadBeatIndexFile(c.paths.beatIndex[kFrankLeads], entries));
    const int n = c.rec.SampleCount();
    std::vector<double> avg(3000, 0.0);
    *beats = 0;
    for (const BeatIndexEntry& e : entries) {
        if (e.m_nClass != kBeatNormal || e.m_nRPos < 400 || e.m_nRPos + 600 > n)
            continue;
        for (int k = 0; k < 3000; ++k)
            avg[k] += c.rec.samples[static_cast<size_t>(e.m_nRPos - 400) * 3 + k];
        ++*beats;
    }
    for (double& v : avg)
        v /= std::max(*beats, 1);
    std::vector<double> d(3000);
    for (int k = 0; k < 1000; ++k)
        for (int ch = 0; ch < 3; ++ch)
            d[k * 3 + ch] = avg[k * 3 + ch] - avg[baseline * 3 + ch];

    const std::vector<double> h = ReferenceHighPass(99, fc_Hz);
    std::vector<double> vm(600);
    for (int p = 0; p < 600; ++p) {
        const int k = fiducial - 200 + p;
        double sum = 0;
        for (int ch = 0; ch < 3; ++ch) {
            double y = 0;
            for (int m = 0; m < 99; ++m)
                y += h[m] * d[std::clamp(k + 49 - m, 0, 999) * 3 + ch];
            sum += y * y;
        }
        vm[p] = std::sqrt(sum) * kUvPerCount;
    }
    return vm;
}

// A 12-s case with a late potential of the given vector magnitude.
void MakeLateCase(FrankCase& c, double tail_uV)
{
    FrankCaseOptions o;
    o.tailMagnitude_uV = tail_uV;
    saecgtest::MakeFrankCase(c, o);
    ASSERT_TRUE(c.ok);
}

CVlpAnalysis& Analyse(CVlpAnalysis& vlp, int filter = CVlpAnalysis::kFilter25Hz)
{
    vlp.LoadSelection();
    vlp.m_beatFlags.assign(vlp.m_beatFlags.size(), 1);
    vlp.m_nFilter = filter;
    vlp.RunAnalysis();
    return vlp;
}

TEST(SaecgLatePotential, MeasuresOfTheAverageFollowTheirDefinitions)
{
    for (const int filter : {CVlpAnalysis::kFilter25Hz, CVlpAnalysis::kFilter40Hz}) {
        SCOPED_TRACE(filter);
        FrankCase c;
        FrankCaseOptions o;
        o.duration_ms = 40000;
        o.noise_uV = 10;
        o.tailMagnitude_uV = 25;
        o.tail_ms = 40;
        saecgtest::MakeFrankCase(c, o);
        ASSERT_TRUE(c.ok);
        CVlpAnalysis vlp(3, c.paths);
        Analyse(vlp, filter);

        const int F = vlp.m_nFiducial;
        const int baseline = vlp.m_wavePoints[0].m_nQrsOn - 20 + F - 200;
        int beats = 0;
        const std::vector<double> vm = IndependentMagnitude(c, F, baseline, filter == 0 ? 25 : 40, &beats);
        ASSERT_GT(beats, 40);
        EXPECT_EQ(vlp.BeatsAveraged(), beats);
        for (int p = 0; p < 600; ++p)
            ASSERT_NEAR(vlp.m_dFiltMag[p] * kUvPerCount, vm[p], 0.01) << p;

        const int on = vlp.m_nShowFQrsOn;
        const int off = vlp.m_nShowFQrsOff;
        int k = off;
        while (k > on && vm[k] < 40)
            --k;
        const SaecgMeasures& m = vlp.Measures();
        EXPECT_EQ(m.fqrsd_ms, off - on);
        EXPECT_EQ(m.las40_ms, off - k);
        EXPECT_EQ(vlp.m_nLas40, off - k);
        EXPECT_NEAR(m.rms40_uV, RmsOver(vm, off - 39, off), 0.01);
        EXPECT_EQ(vlp.m_nRms, static_cast<int>(m.rms40_uV));
        EXPECT_NEAR(m.noise_uV, RmsOver(vm, off + 50, off + 89), 0.01);

        // The late potential ends 40 ms after the QRS; the offset lies there.
        const int tailEnd = 200 + c.rec.qrsOffAfterR + o.tail_ms;
        EXPECT_NEAR(off, tailEnd, 8);
        // The noise of an average of white noise: per lead sigma^2 / beats,
        // times the filter's power gain (the sum of its squared taps), three
        // leads; the recording's rounding adds 2.25^2 / 12 uV^2.
        double gain = 0;
        for (double t : ReferenceHighPass(99, filter == 0 ? 25 : 40))
            gain += t * t;
        const double expected = std::sqrt(3 * (o.noise_uV * o.noise_uV + 2.25 * 2.25 / 12) * gain / beats);
        EXPECT_NEAR(m.noise_uV, expected, 0.3 * expected) << "expected " << expected;
    }
}

TEST(SaecgLatePotential, TailOfKnownDurationAndAmplitudeShowsInTheMeasures)
{
    // 60 ms of 15 uV after a 90-ms QRS, through the consensus's 40 Hz filter.
    FrankCase normal, late;
    FrankCaseOptions o;
    saecgtest::MakeFrankCase(normal, o);
    o.tailMagnitude_uV = 15;
    o.tail_ms = 60;
    saecgtest::MakeFrankCase(late, o);
    ASSERT_TRUE(normal.ok && late.ok);
    CVlpAnalysis a(3, normal.paths), b(3, late.paths);
    Analyse(a, CVlpAnalysis::kFilter40Hz);
    Analyse(b, CVlpAnalysis::kFilter40Hz);
    const SaecgMeasures& without = a.Measures();
    const SaecgMeasures& with = b.Measures();

    // The filtered QRS ends with the tail; the tail is the low-amplitude
    // end (the QRS's own end rings above 40 uV up to where it begins), and
    // the last 40 ms hold nothing but the tail.
    const int tailEnd = 200 + late.rec.qrsOffAfterR + o.tail_ms;
    EXPECT_NEAR(b.m_nShowFQrsOff, tailEnd, 3);
    // The onset stays (its noise limit is read after each QRS's own end).
    EXPECT_NEAR(b.m_nShowFQrsOn, a.m_nShowFQrsOn, 2);
    EXPECT_GT(with.fqrsd_ms, without.fqrsd_ms + 40) << without.fqrsd_ms << " -> " << with.fqrsd_ms;
    EXPECT_NEAR(with.las40_ms, o.tail_ms, 6) << without.las40_ms << " -> " << with.las40_ms;
    EXPECT_NEAR(with.rms40_uV, 15, 2);

    // Read against the consensus cut-offs of the 40 Hz filter.
    const SaecgCriteria yes = EvaluateSaecg(with, b.Band());
    const SaecgCriteria no = EvaluateSaecg(without, a.Band());
    EXPECT_TRUE(yes.cutOffsApply);
    EXPECT_TRUE(yes.rms40Low && yes.las40Long && yes.fqrsdLong);
    EXPECT_TRUE(yes.latePotentials);
    EXPECT_FALSE(no.latePotentials);
}

// The workstation's analysis copy is low-passed by the EMG filter (25 Hz by
// default): a late potential of 100 Hz averaged from it would vanish. The
// average comes from the unfiltered recording, so the tail's known
// duration and amplitude still show with the usual filters on.
TEST(SaecgLatePotential, LatePotentialAboveTheEmgBandSurvivesTheUsualFilters)
{
    FrankCase normal, late;
    FrankCaseOptions o;
    o.usualFilters = true;
    o.duration_ms = 20000;
    saecgtest::MakeFrankCase(normal, o);
    o.tailMagnitude_uV = 15;
    o.tail_ms = 60;
    o.tail_Hz = 100;
    saecgtest::MakeFrankCase(late, o);
    ASSERT_TRUE(normal.ok && late.ok);
    // The analysis copy really is low-passed: the tail is gone from it.
    ASSERT_NE(analysis::FileLength(late.paths.raw[kFrankLeads]), 0);
    CVlpAnalysis a(3, normal.paths), b(3, late.paths);
    Analyse(a, CVlpAnalysis::kFilter40Hz);
    Analyse(b, CVlpAnalysis::kFilter40Hz);
    ASSERT_GT(b.BeatsAveraged(), 10);
    const SaecgMeasures& without = a.Measures();
    const SaecgMeasures& with = b.Measures();
    EXPECT_GT(with.fqrsd_ms, without.fqrsd_ms + 40) << without.fqrsd_ms << " -> " << with.fqrsd_ms;
    EXPECT_NEAR(with.las40_ms, o.tail_ms, 6) << without.las40_ms << " -> " << with.las40_ms;
    EXPECT_NEAR(with.rms40_uV, 15, 2);
    EXPECT_TRUE(EvaluateSaecg(with, b.Band()).latePotentials);
    EXPECT_FALSE(EvaluateSaecg(without, a.Band()).latePotentials);
}

TEST(SaecgLatePotential, ConsensusCutOffs)
{
    struct Case {
        int fqrsd;
        double rms40;
        int las40;
        int met;
    };
    const Case cases[] = {
        {114, 20.0, 38, 0},  // every value on its cut-off is normal
        {115, 20.0, 38, 1},  // QRS too long
        {114, 19.99, 38, 1}, // terminal voltage too low
        {114, 20.0, 39, 1},  // low-amplitude end too long
        {115, 19.0, 39, 3},  {120, 30.0, 45, 2},
    };
    for (const Case& c : cases) {
        SaecgMeasures m;
        m.fqrsd_ms = c.fqrsd;
        m.rms40_uV = c.rms40;
        m.las40_ms = c.las40;
        const SaecgCriteria r = EvaluateSaecg(m, BandOfFilter(1));
        EXPECT_EQ(r.met, c.met) << c.fqrsd << " " << c.rms40 << " " << c.las40;
        EXPECT_EQ(r.latePotentials, c.met >= 2);
        EXPECT_TRUE(r.cutOffsApply);
        EXPECT_FALSE(EvaluateSaecg(m, BandOfFilter(0)).cutOffsApply);
    }
}

// "25-250Hz" was shown while no 250 Hz low pass was applied: the band is
// what the filter did.
TEST(SaecgLatePotential, BandIsTheFilterApplied)
{
    struct Case {
        int filter;
        int highPass;
        bool consensus;
        const char* text;
        const char* key;
        const char* note;
    };
    const Case cases[] = {
        {0, 25, false, "HP 25Hz", "IDS_TXT_VLP_BAND_25", "IDS_TXT_VLP_NOT_CONSENSUS"},
        {1, 40, true, "HP 40Hz", "IDS_TXT_VLP_BAND_40", ""},
        {7, 40, true, "HP 40Hz", "IDS_TXT_VLP_BAND_40", ""},
    };
    for (const Case& c : cases) {
        const SaecgBand band = BandOfFilter(c.filter);
        EXPECT_EQ(band.highPass_Hz, c.highPass);
        EXPECT_EQ(band.lowPass_Hz, 0);
        EXPECT_EQ(band.consensus, c.consensus);
        EXPECT_EQ(SaecgBandText(band), c.text);
        EXPECT_STREQ(SaecgBandKey(band), c.key);
        EXPECT_STREQ(SaecgFilterNoteKey(band), c.note);
    }
}

TEST(SaecgLatePotential, MarkerClampsOfThePanes)
{
    struct Pair {
        int on, off, limit, wantOn, wantOff;
    };
    const Pair pairs[] = {
        {10, 200, 560, 40, 200},                              // onset never below 40
        {190, 200, 560, 160, 200},                            // onset pulled back to offset - 40
        {150, 170, 560, 130, 170}, {100, 600, 560, 100, 560}, // offset never past the limit
        {100, 300, 280, 100, 280},                            // the averaged-lead pane's limit
        {20, 30, 560, 40, 80},                                // offset pushed to onset + 40
    };
    for (const Pair& p : pairs) {
        int on = p.on, off = p.off;
        ClampMarkerPair(on, off, p.limit);
        EXPECT_EQ(on, p.wantOn) << p.on << "," << p.off;
        EXPECT_EQ(off, p.wantOff) << p.on << "," << p.off;
    }
    // Frequency mode: with onset 100, a window start dragged to 120 leaves
    // onset 80 and start 140.
    int onset = 100, start = 120;
    ClampWindowStart(onset, start);
    EXPECT_EQ(onset, 80);
    EXPECT_EQ(start, 140);
    onset = 100, start = 400;
    ClampWindowStart(onset, start);
    EXPECT_EQ(onset, 100);
    EXPECT_EQ(start, 280);
}

TEST(SaecgLatePotential, SpectraPeakAtTheFrequencyOfTheSegment)
{
    // Lead Y holds 125 Hz (bin 128 of 1024 at 1000 samples/s), X and Z 0.
    std::vector<float> xyz(600 * 3, 0.0f);
    for (int p = 0; p < 600; ++p)
        xyz[p * 3 + 1] = static_cast<float>(100 * std::sin(2 * 3.14159265358979 * 125 * p / 1000.0));
    const int starts[3] = {300, 300, 300};
    const std::vector<float> s = ComputeSaecgSpectra(xyz.data(), 0, starts);
    ASSERT_EQ(s.size(), 3u * 25 * 1024);
    for (int t = 0; t < 25; ++t) {
        const float* y = s.data() + (25 + t) * 1024;
        EXPECT_EQ(std::max_element(y, y + 512) - y, 128) << t;
        EXPECT_EQ(*std::max_element(s.data() + t * 1024, s.data() + (t + 1) * 1024), 0.0f);
    }
    // A start beyond 460 puts every segment at 0.
    const int beyond[3] = {461, 10, 10};
    const int zero[3] = {0, 0, 0};
    EXPECT_EQ(ComputeSaecgSpectra(xyz.data(), 0, beyond), ComputeSaecgSpectra(xyz.data(), 0, zero));
}

// Printing or exporting used to reload the filtered marks of the last
// analysis, losing the user's edits; now every output takes the marks as
// edited, and they survive a new selection, closing and reopening.
TEST(SaecgLatePotential, EditedMarksArePrintedSavedAndReadBack)
{
    FrankCase c;
    ASSERT_NO_FATAL_FAILURE(MakeLateCase(c, 20));
    CVlpAnalysis vlp(3, c.paths);
    vlp.LoadSelection();
    vlp.RunAnalysis();
    const int revision = vlp.Revision();
    const int on = vlp.m_nShowFQrsOn - 3;
    const int off = vlp.m_nShowFQrsOff + 12;
    vlp.SetFilteredMarks(on, off);
    vlp.SetAveragedMarks(vlp.m_nShowQrsOn + 2, vlp.m_nShowQrsOff - 4);
    vlp.SetGain(CVlpAnalysis::kGain5uV);
    vlp.m_strDiagnosis = "SAECG: late potentials.";
    EXPECT_GT(vlp.Revision(), revision);
    const int averaged[2] = {vlp.m_nShowQrsOn, vlp.m_nShowQrsOff};

    // The measures follow the edit at once.
    EXPECT_EQ(vlp.Measures().fqrsd_ms, off - on);
    EXPECT_EQ(vlp.m_nLas40, vlp.Measures().las40_ms);

    const SaecgPageData printed = vlp.PageData();
    EXPECT_EQ(printed.qrsLimits[2], on);
    EXPECT_EQ(printed.qrsLimits[3], off);
    EXPECT_EQ(printed.qrsLimits[0], averaged[0]);
    EXPECT_EQ(printed.gain, CVlpAnalysis::kGain5uV);
    EXPECT_EQ(printed.diagnosis, "SAECG: late potentials.");

    // A new selection and a filter change average and filter again; the
    // marks the user placed stay.
    std::vector<int> flags = vlp.m_beatFlags;
    flags[2] = 0;
    vlp.SetBeatFlags(flags);
    vlp.SetFilter(CVlpAnalysis::kFilter40Hz);
    EXPECT_EQ(vlp.m_nShowFQrsOn, on);
    EXPECT_EQ(vlp.m_nShowFQrsOff, off);
    const SaecgPageData exported = vlp.PageData();
    EXPECT_EQ(exported.qrsLimits[3], off);
    EXPECT_TRUE(exported.band.consensus);

    ASSERT_TRUE(vlp.SaveVlpFile());
    ASSERT_TRUE(vlp.SaveDiagnosis());

    CVlpAnalysis reopened(3, c.paths);
    ASSERT_TRUE(reopened.LoadSelection());
    ASSERT_TRUE(reopened.LoadDiagnosis());
    reopened.RunAnalysis();
    const SaecgPageData again = reopened.PageData();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(again.qrsLimits[k], exported.qrsLimits[k]) << k;
    EXPECT_EQ(reopened.m_beatFlags, flags);
    EXPECT_EQ(again.filter, CVlpAnalysis::kFilter40Hz);
    EXPECT_EQ(again.gain, CVlpAnalysis::kGain5uV);
    EXPECT_EQ(again.measures.las40_ms, exported.measures.las40_ms);
    EXPECT_DOUBLE_EQ(again.measures.rms40_uV, exported.measures.rms40_uV);
    EXPECT_EQ(again.diagnosis, "SAECG: late potentials.");

    // The quick print shows the same.
    const SaecgPageData quick = ComputeSaecgPage(c.paths, true);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(quick.qrsLimits[k], exported.qrsLimits[k]) << k;
    EXPECT_EQ(quick.diagnosis, "SAECG: late potentials.");
}

// The page once refined the onset with another neighbour and its own
// baseline, so page and module could disagree: both now run one path.
TEST(SaecgLatePotential, PageAndModuleAgree)
{
    FrankCase c;
    FrankCaseOptions o;
    o.noise_uV = 6;
    o.tailMagnitude_uV = 20;
    saecgtest::MakeFrankCase(c, o);
    ASSERT_TRUE(c.ok);
    std::filesystem::remove(c.paths.vlp);

    const SaecgPageData page = ComputeSaecgPage(c.paths, false);
    EXPECT_FALSE(std::filesystem::exists(c.paths.vlp));
    CVlpAnalysis module(3, c.paths);
    module.LoadSelection();
    module.RunAnalysis();
    const SaecgPageData shown = module.PageData();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(page.qrsLimits[k], shown.qrsLimits[k]) << k;
    EXPECT_EQ(page.measures.las40_ms, shown.measures.las40_ms);
    EXPECT_DOUBLE_EQ(page.measures.rms40_uV, shown.measures.rms40_uV);
    EXPECT_DOUBLE_EQ(page.measures.noise_uV, shown.measures.noise_uV);
    EXPECT_EQ(page.magnitude, shown.magnitude);
    EXPECT_EQ(page.spectra, shown.spectra);
    EXPECT_EQ(page.beatsAveraged, shown.beatsAveraged);
}

TEST(SaecgLatePotential, CaseResultsForTheModuleTool)
{
    FrankCase c;
    ASSERT_NO_FATAL_FAILURE(MakeLateCase(c, 15));
    const CaseResultPairs pairs = SaecgCaseResults(MakeCasePaths(c.folder.Path()));
    std::vector<std::string> names;
    for (const auto& pair : pairs)
        names.push_back(pair.first);
    EXPECT_EQ(names, (std::vector<std::string> {"beats_total", "beats_selected", "beats_averaged", "filter_Hz", "band",
                                                "consensus_filter", "noise_uV", "QRSd_ms", "fQRSd_ms", "RMS40_uV",
                                                "LAS40_ms", "criteria_met", "late_potentials"}));
    const std::map<std::string, std::string> values(pairs.begin(), pairs.end());
    const SaecgPageData page = ComputeSaecgPage(c.paths, false);
    EXPECT_EQ(values.at("beats_averaged"), std::to_string(page.beatsAveraged));
    EXPECT_EQ(values.at("fQRSd_ms"), std::to_string(page.measures.fqrsd_ms));
    EXPECT_EQ(values.at("LAS40_ms"), std::to_string(page.measures.las40_ms));
    EXPECT_EQ(values.at("filter_Hz"), "25");
    EXPECT_EQ(values.at("band"), "HP 25Hz");
    EXPECT_EQ(values.at("consensus_filter"), "no");
    EXPECT_EQ(values.at("late_potentials"), "n/a");     // the cut-offs are those of 40 Hz
    EXPECT_FALSE(std::filesystem::exists(c.paths.vlp)); // reading writes nothing

    TempFolder empty;
    const CaseResultPairs none = SaecgCaseResults(MakeCasePaths(empty.Path()));
    const std::map<std::string, std::string> nothing(none.begin(), none.end());
    EXPECT_EQ(nothing.at("beats_total"), "0");
    EXPECT_EQ(nothing.at("fQRSd_ms"), "n/a");
    EXPECT_EQ(nothing.at("noise_uV"), "n/a");
}

} // namespace
