// The QT module's data on a synthetic 12-lead case with known T ends: the
// five beats qt.kdx names, mark edits that keep their order, the marks
// saved into qrs.kdx, the colour map and the report page's data.
#include "platform/AtomicFile.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/QtColourMap.h"
#include "workstation/modules/repolarisation/QtConclusion.h"
#include "workstation/modules/repolarisation/QtPage.h"
#include "workstation/modules/repolarisation/QtResultFile.h"
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"
#include "workstation/modules/repolarisation/tests/CaseFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace repol_test;

namespace {

constexpr int kLeads = 12;
constexpr uint32_t kFrame = 2 * kLeads; // bytes of one sample of every lead

// Beats 1000 ms apart from 2000 ms; every lead has QRS onset -40, QRS end
// +50 and T middle +200 ms from its R; lead k's T end is at 300 + 3k ms, so
// its QT is 340 + 3k and its JT 250 + 3k ms: QTd = JTd = 33 ms per beat.
// Beat b's RR is rr[b].
std::vector<BeatRecord> Beats(int count, const std::vector<int>& rr = {})
{
    std::vector<BeatRecord> records(static_cast<size_t>(count));
    for (int b = 0; b < count; ++b) {
        BeatRecord& r = records[static_cast<size_t>(b)];
        r.m_nRR = b < static_cast<int>(rr.size()) ? rr[static_cast<size_t>(b)] : 1000;
        for (int k = 0; k < kLeads; ++k) {
            BeatLeadItem& item = r.m_items[k];
            item.m_nRPos = 2000 + 1000 * b;
            item.m_sQrsOn = -40;
            item.m_sQrsOff = 50;
            item.m_sTMid = 200;
            item.m_sTOff = static_cast<int16_t>(300 + 3 * k);
        }
    }
    return records;
}

std::map<std::string, std::string> AsMap(const CaseResultPairs& pairs)
{
    return {pairs.begin(), pairs.end()};
}

std::string Bytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data, nullptr, size_t {1} << 24);
    return data;
}

// The window's save: the five beats from 6, lead 7's T end of beat 7 moved
// 25 ms later, and a conclusion.
bool SaveEdited(CQtCaseData& data, std::string* why)
{
    if (data.SetFirstBeat(6) != 6 || !data.MoveMark(1, 7, QtMark::TEnd, 25))
        return false;
    const std::string conclusion = "QT dispersion 58 ms";
    return data.Save(&conclusion, why);
}

} // namespace

TEST(QtCaseData, DispersionFromHandValues)
{
    CaseFolder c;
    std::vector<BeatRecord> records = Beats(7, {1000, 810, 640, 1000, 1210, 1000, 1000});
    // Beat 2 lead 11 has no T wave (T end on its T middle): beat 2 spreads
    // from 340 to 370 ms. Beat 4 has none in any lead.
    records[2].m_items[11].m_sTOff = records[2].m_items[11].m_sTMid;
    for (int k = 0; k < kLeads; ++k)
        records[4].m_items[k].m_sTOff = records[4].m_items[k].m_sTMid;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    CQtCaseData data(kLeads, c.paths);
    ASSERT_TRUE(data.Open());
    EXPECT_EQ(data.GetBeatCount(), 7);
    EXPECT_EQ(data.GetFirstBeat(), 0);
    EXPECT_EQ(data.MeasuredBeats(), 4);
    const QtResult& r = data.Result();
    // QTd: (33 + 33 + 30 + 33) / 4 beats = 32.25, whole ms: 32.
    EXPECT_DOUBLE_EQ(r.m_dQTd, 32);
    EXPECT_DOUBLE_EQ(r.m_dJTd, 32);
    // QTcd: each beat's spread over the root of its own RR in seconds.
    const double qtcd = (33 / 1.0 + 33 / 0.9 + 30 / 0.8 + 33 / 1.0) / 4;
    EXPECT_NEAR(r.m_dQTcd, qtcd, 1e-9);
    EXPECT_NEAR(r.m_dJTcd, qtcd, 1e-9);
    // Max and min QTc: 373 (370 in beat 2) and 340 over the roots.
    EXPECT_NEAR(r.m_dMaxQTc, (373 / 1.0 + 373 / 0.9 + 370 / 0.8 + 373 / 1.0) / 4, 1e-9);
    EXPECT_NEAR(r.m_dMinQTc, (340 / 1.0 + 340 / 0.9 + 340 / 0.8 + 340 / 1.0) / 4, 1e-9);
    EXPECT_DOUBLE_EQ(r.m_dMaxQT, 373);
    EXPECT_DOUBLE_EQ(r.m_dMinQT, 340);
    EXPECT_EQ(data.QtTable()[2 * kLeads + 11], -1);
    EXPECT_EQ(data.QtTable()[1 * kLeads + 5], 355);
    EXPECT_EQ(data.QtmTable()[1 * kLeads + 5], 240);
    EXPECT_EQ(data.QtTable()[4 * kLeads], -1);

    const auto values = AsMap(QtCaseResults(c.paths, kLeads));
    EXPECT_EQ(values.at("QTd_ms"), "32.00");
    EXPECT_EQ(values.at("QTmax_ms"), "373.00");
    EXPECT_EQ(values.at("QTmin_ms"), "340.00");
    EXPECT_EQ(values.at("beats_used"), "4");
    EXPECT_EQ(values.at("first_beat"), "0");
    EXPECT_FALSE(std::filesystem::exists(c.paths.qt)); // the tool writes no result
}

// The chosen five beats were written to qt.kdx but never read back: every
// opening measured beats 0 ... 4 while the report page drew the chosen ones.
TEST(QtCaseData, TheChosenBeatsAreReadBack)
{
    CaseFolder c;
    std::vector<BeatRecord> records = Beats(12);
    for (int b = 6; b < 11; ++b)
        records[static_cast<size_t>(b)].m_items[3].m_sTOff = 400; // a longer QT in lead III there
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    {
        CQtCaseData data(kLeads, c.paths);
        ASSERT_TRUE(data.Open());
        EXPECT_DOUBLE_EQ(data.Result().m_dQTd, 33);
        EXPECT_EQ(data.SelectCentreBeat(8), 6);      // beats 6 ... 10
        EXPECT_DOUBLE_EQ(data.Result().m_dQTd, 100); // 440 - 340
        ASSERT_TRUE(data.Save());
    }
    CQtCaseData reopened(kLeads, c.paths);
    ASSERT_TRUE(reopened.Open());
    EXPECT_EQ(reopened.GetFirstBeat(), 6);
    EXPECT_DOUBLE_EQ(reopened.Result().m_dQTd, 100);
    const QtPageData page = LoadQtPage(c.paths, kLeads);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(page.firstBeat, 6);
    EXPECT_DOUBLE_EQ(page.result.m_dQTd, 100);
    EXPECT_EQ(page.marks[0].m_marks[QtMarks::kTEnd + 3], (8000u + 400u) * kFrame);
    EXPECT_EQ(page.stripStartByte, (8000u - 500u) * kFrame);
    EXPECT_EQ(AsMap(QtCaseResults(c.paths, kLeads)).at("first_beat"), "6");

    // Centre beats near either end still measure five beats of the case.
    EXPECT_EQ(reopened.SelectCentreBeat(0), 0);
    EXPECT_EQ(reopened.SelectCentreBeat(11), 7);
    EXPECT_EQ(reopened.SetFirstBeat(-3), 0);

    // A first beat the beats no longer have (the case was edited since)
    // gives beats 0 ... 4.
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(8));
    std::filesystem::remove(c.paths.summary[kWilsonLeads]);
    CQtCaseData shorter(kLeads, c.paths);
    ASSERT_TRUE(shorter.Open());
    EXPECT_EQ(shorter.GetFirstBeat(), 0);
}

// The QRS end moved without limit and could pass the T end (negative JT);
// an onset moved left of the file's start wrapped round.
TEST(QtCaseData, MarkEditsKeepTheMarksInOrder)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(6));
    CQtCaseData data(kLeads, c.paths);
    ASSERT_TRUE(data.Open());
    const uint32_t r = 3000 * kFrame; // beat 1's R
    const auto marks = [&](int mark) { return data.Row(1).m_marks[mark + 4]; };
    struct Edit {
        QtMark mark;
        int frames;
    };
    const int32_t start = -40, end = 50, tEnd = 312; // lead 4, ms from R
    const Edit edits[] = {
        {QtMark::QrsEnd, 10},    // an ordinary step
        {QtMark::QrsEnd, 1000},  // stops on the T end
        {QtMark::TEnd, -1000},   // stops on the QRS end
        {QtMark::QrsOnset, 500}, // stops on the QRS end
        {QtMark::QrsOnset, -30}, // free again
        {QtMark::TEnd, 5000},    // at most kMaxQt_ms after the onset
        {QtMark::QrsEnd, -1000}, // stops on the onset
    };
    int32_t o = start, q = end, t = tEnd;
    for (const Edit& e : edits) {
        ASSERT_TRUE(data.MoveMark(1, 4, e.mark, e.frames));
        if (e.mark == QtMark::QrsEnd)
            q = std::clamp(q + e.frames, o, t);
        else if (e.mark == QtMark::TEnd)
            t = std::clamp(t + e.frames, q, o + CQtCaseData::kMaxQt_ms);
        else
            o = std::clamp(o + e.frames, t - CQtCaseData::kMaxQt_ms, q);
        EXPECT_EQ(marks(QtMarks::kQrsOnset), r + static_cast<uint32_t>(o) * kFrame);
        EXPECT_EQ(marks(QtMarks::kQrsEnd), r + static_cast<uint32_t>(q) * kFrame);
        EXPECT_EQ(marks(QtMarks::kTEnd), r + static_cast<uint32_t>(t) * kFrame);
        EXPECT_LE(marks(QtMarks::kQrsOnset), marks(QtMarks::kQrsEnd));
        EXPECT_LE(marks(QtMarks::kQrsEnd), marks(QtMarks::kTEnd));
        EXPECT_GE(data.Result().m_dJTd, 0);
    }
    EXPECT_EQ(t - o, CQtCaseData::kMaxQt_ms);
    // By hand: the onset ended at 312 - 30 = 282 ms, so the QRS end moved
    // 1000 ms back from 312 ms stops there.
    EXPECT_EQ(marks(QtMarks::kQrsEnd), r + 282u * kFrame);
    EXPECT_FALSE(data.MoveMark(5, 4, QtMark::TEnd, 1));
    EXPECT_FALSE(data.MoveMark(1, kLeads, QtMark::TEnd, 1));

    // The first beat's onset cannot go before the recording.
    CaseFolder early;
    std::vector<BeatRecord> records = Beats(5);
    for (int k = 0; k < kLeads; ++k)
        records[0].m_items[k].m_nRPos = 60; // QRS onset at 20 ms
    WriteRecords(early.paths.beats[kWilsonLeads], records);
    CQtCaseData first(kLeads, early.paths);
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(first.MoveMark(0, 0, QtMark::QrsOnset, -100));
    EXPECT_EQ(first.Row(0).m_marks[QtMarks::kQrsOnset], 0u);
}

// Saving wrote only as many records as the summary counted and could cut
// qrs.kdx short; the records are now all kept, each byte not edited too.
TEST(QtCaseData, SavedMarksLeaveTheRestOfTheBeatFileAlone)
{
    CaseFolder c;
    std::vector<BeatRecord> records = Beats(8);
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    CQtCaseData data(kLeads, c.paths);
    ASSERT_TRUE(data.Open());
    // Two more records arrive after the summary was made, and a torn one.
    records.push_back(Beats(9)[8]);
    records.push_back(Beats(10)[9]);
    std::vector<uint8_t> bytes = EncodeRecords(records);
    bytes.insert(bytes.end(), 100, 0xEE);
    testfiles::WriteBytes(c.paths.beats[kWilsonLeads], bytes);
    ASSERT_TRUE(data.MoveMark(2, 7, QtMark::TEnd, 25));
    ASSERT_TRUE(data.Save());
    std::vector<uint8_t> expected = bytes;
    // Beat 2's lead 7 T end: 321 + 25 ms from R, the int16 at 8 + 24 x 7 + 22.
    const size_t at = 2 * BeatRecord::kSize + 8 + 24 * 7 + 22;
    expected[at] = static_cast<uint8_t>(346 & 0xFF);
    expected[at + 1] = static_cast<uint8_t>(346 >> 8);
    const std::vector<uint8_t> saved = testfiles::ReadBytes(c.paths.beats[kWilsonLeads]);
    ASSERT_EQ(saved.size(), expected.size());
    for (size_t i = 0; i < saved.size(); ++i)
        ASSERT_EQ(saved[i], expected[i]) << "byte " << i;
}

TEST(QtColourMap, WindowsStayInTheFileAroundTheirBeat)
{
    const int64_t bytes = 10000 * kFrame; // 10 s
    struct Case {
        int64_t position;
        int64_t start;
        int frames, beat, baseline;
    };
    const Case cases[] = {
        {5000, 4800, 600, 200, 130}, // the ordinary window
        {100, 0, 500, 100, 30},      // near the start: from the start, not from a hundredth of the file
        {30, 0, 430, 30, 0},         // closer than the baseline point
        {9800, 9600, 400, 200, 130}, // cut at the end
    };
    for (const Case& t : cases) {
        const QtMapWindow w = QtColourMapWindow(t.position, kLeads, bytes);
        EXPECT_EQ(w.startFrame, t.start) << t.position;
        EXPECT_EQ(w.frames, t.frames) << t.position;
        EXPECT_EQ(w.beatFrame, t.beat) << t.position;
        EXPECT_EQ(w.baselineFrame, t.baseline) << t.position;
    }
    // 15 and 18 leads: every stripe inside its lead's band, none overlapping.
    for (int leads : {12, 15, 18}) {
        int next = 0;
        for (int k = 0; k < leads; ++k)
            for (int b = 0; b < kQtMapBeats; ++b) {
                const QtMapStripe s = QtColourMapStripe(k, b, leads, 300);
                EXPECT_EQ(s.top, next) << leads << " " << k << " " << b;
                EXPECT_GE(s.height, 1);
                next = s.top + s.height;
                EXPECT_LE(next, 300 * (k + 1) / leads + 1);
            }
        EXPECT_EQ(next, 300) << leads;
    }
}

TEST(QtColourMap, ColoursGrowWithTheDeviationFromTheLevelBeforeTheBeat)
{
    CaseFolder c;
    // 3 s of flat samples; lead 2 rises by 150 units from 100 ms after each
    // beat on, lead 5 by 1000.
    std::vector<int16_t> samples(3000 * kLeads, 2048);
    for (int s = 0; s < 3000; ++s) {
        const bool raised = (s >= 100 && s < 500) || (s >= 1100 && s < 1500) || (s >= 2100);
        samples[static_cast<size_t>(s) * kLeads + 2] = static_cast<int16_t>(raised ? 2198 : 2048);
        samples[static_cast<size_t>(s) * kLeads + 5] = static_cast<int16_t>(raised ? 3048 : 2048);
    }
    testfiles::WriteSamples(c.paths.filtered[kWilsonLeads], samples);
    std::vector<BeatRecord> records(3);
    for (int b = 0; b < 3; ++b)
        records[static_cast<size_t>(b)].m_items[10].m_nRPos = 1000 * b;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    const QtColourMapData map = ComputeQtColourMap(c.paths, kLeads, 0);
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(map[b].size(), static_cast<size_t>(kLeads)) << b;
        const auto& lead2 = map[b][2];
        EXPECT_EQ(lead2[80], 0) << b;       // on the beat
        EXPECT_EQ(lead2[80 + 41], 15) << b; // 102.5 ms after it
        EXPECT_EQ(map[b][5][80 + 41], kQtMapColours - 1) << b;
        EXPECT_EQ(map[b][0][120], 0) << b;
        // Beat 0 lies at the file's start: the 200 ms before it are no data.
        EXPECT_EQ(lead2[0], b == 0 ? kQtMapNoData : 0) << b;
    }
    EXPECT_TRUE(map[3].empty()); // the case has three beats
}

// The window's map was read by path on every change of the beats, after
// its hold had ended: a re-analysis put in place meanwhile was mapped
// beside the QT data of the first. The map of the files the window opened
// stays theirs.
TEST(QtColourMap, AWindowsMapIsOfTheFilesItOpened)
{
    CaseFolder c;
    std::vector<int16_t> samples(3000 * kLeads, 2048);
    for (int s = 0; s < 3000; ++s)
        if ((s >= 100 && s < 500) || (s >= 1100 && s < 1500) || s >= 2100)
            samples[static_cast<size_t>(s) * kLeads + 2] = 2198;
    testfiles::WriteSamples(c.paths.filtered[kWilsonLeads], samples);
    std::vector<BeatRecord> records(3);
    for (int b = 0; b < 3; ++b)
        records[static_cast<size_t>(b)].m_items[10].m_nRPos = 1000 * b;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    CCaseFileSet files;
    ASSERT_TRUE(files.Open({c.paths.filtered[kWilsonLeads], c.paths.beats[kWilsonLeads]}));

    // The next analysis: flat samples, one beat at 2 s.
    CStagedCaseFolder stage;
    ASSERT_TRUE(stage.Begin(c.folder.Path(), kAnalysisStageKind));
    const CasePaths next = stage.Paths();
    std::filesystem::remove(next.filtered[kWilsonLeads]);
    testfiles::WriteSamples(next.filtered[kWilsonLeads], std::vector<int16_t>(3000 * kLeads, 2048));
    std::filesystem::remove(next.beats[kWilsonLeads]);
    std::vector<BeatRecord> one(1);
    one[0].m_items[10].m_nRPos = 2000;
    WriteRecords(next.beats[kWilsonLeads], one);
    std::string error;
    ASSERT_TRUE(stage.Commit(&error)) << error;

    const QtColourMapData map = ComputeQtColourMap(files, c.paths, kLeads, 0);
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(map[b].size(), static_cast<size_t>(kLeads)) << b;
        EXPECT_EQ(map[b][2][80 + 41], 15) << b; // 150 units over the level: the first analysis
    }
    EXPECT_TRUE(map[3].empty());
    // By path, the case now holds one flat beat.
    const QtColourMapData now = ComputeQtColourMap(c.paths, kLeads, 0);
    ASSERT_EQ(now[0].size(), static_cast<size_t>(kLeads));
    EXPECT_EQ(now[0][2][80 + 41], 0);
    EXPECT_TRUE(now[1].empty());
}

// No beat of the five has a T wave: the result holds only the search's
// start values (a smallest QT of 10000 ms), which the tool, the form and
// the page show as no value.
TEST(QtCaseData, NothingMeasuredShowsNoValue)
{
    CaseFolder c;
    std::vector<BeatRecord> records = Beats(6);
    for (BeatRecord& r : records)
        for (int k = 0; k < kLeads; ++k)
            r.m_items[k].m_sTOff = r.m_items[k].m_sTMid;
    WriteRecords(c.paths.beats[kWilsonLeads], records);
    CQtCaseData data(kLeads, c.paths);
    ASSERT_TRUE(data.Open());
    EXPECT_EQ(data.MeasuredBeats(), 0);
    for (double v : QtResultValues(data.Result(), data.MeasuredBeats()))
        EXPECT_TRUE(std::isnan(v)) << v;

    const auto values = AsMap(QtCaseResults(c.paths, kLeads));
    EXPECT_EQ(values.at("beats_used"), "0");
    for (const char* name : {"QTd_ms", "QTcd_ms", "QTmax_ms", "QTmin_ms", "QTmean_ms", "QTcmax_ms", "QTcmin_ms",
                             "QTc_ms", "JTd_ms", "JTcd_ms"})
        EXPECT_EQ(values.at(name), "n/a") << name;
}

// The window wrote qt.kdx, qrs.kdx and then QT.diag straight into the case
// folder while a report read it: the report could take the new result with
// the old marks.
TEST(QtCaseData, SaveWaitsForTheReadersAndPutsItsThreeFilesInPlaceTogether)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(12));
    CQtCaseData data(kLeads, c.paths);
    ASSERT_TRUE(data.Open());
    const std::string conclusion = "as the report read it";
    ASSERT_TRUE(data.Save(&conclusion));
    const std::string qt = Bytes(c.paths.qt), beats = Bytes(c.paths.beats[kWilsonLeads]);
    std::string seenQt, seenBeats, seenConclusion, why;
    bool saved = false;
    const bool waited = WriteWaitsForReaders(
        c.folder.Path(), [&] { saved = SaveEdited(data, &why); },
        [&] {
            seenQt = Bytes(c.paths.qt);
            seenBeats = Bytes(c.paths.beats[kWilsonLeads]);
            seenConclusion = ReadQtConclusion(c.paths);
        });
    EXPECT_TRUE(waited) << "the save wrote into the folder while it was read";
    EXPECT_TRUE(seenQt == qt) << "the reader saw another qt.kdx";
    EXPECT_TRUE(seenBeats == beats) << "the reader saw other marks";
    EXPECT_EQ(seenConclusion, conclusion);
    ASSERT_TRUE(saved) << why;

    // All three are the case's now: beats 6 ... 10, the moved mark (beat 7's
    // lead 7 T end: 321 + 25 ms from R) and the conclusion.
    QtResultFile stored;
    ASSERT_TRUE(ReadQtResultFile(c.paths.qt, kLeads, stored));
    EXPECT_EQ(stored.firstBeat, 6);
    const std::vector<BeatRecord> records = ReadRecords(c.paths.beats[kWilsonLeads]);
    ASSERT_EQ(records.size(), 12u);
    EXPECT_EQ(records[7].m_items[7].m_sTOff, 346);
    EXPECT_EQ(records[6].m_items[7].m_sTOff, 321);
    EXPECT_EQ(ReadQtConclusion(c.paths), "QT dispersion 58 ms");
}

// qt.kdx went in place before qrs.kdx failed (a file size limit lets the
// result through, not the beat file): the case held the new result beside
// the old marks. Now the case stays as it was, and the save says which
// file and why.
TEST(QtCaseData, SaveThatCannotWriteTheMarksLeavesEveryFile)
{
    CaseFolder c;
    WriteRecords(c.paths.beats[kWilsonLeads], Beats(12));
    CQtCaseData data(kLeads, c.paths);
    ASSERT_TRUE(data.Open());
    const std::string conclusion = "before";
    ASSERT_TRUE(data.Save(&conclusion));
    const std::string qt = Bytes(c.paths.qt), beats = Bytes(c.paths.beats[kWilsonLeads]);
    ASSERT_LT(qt.size(), 1000u);
    ASSERT_GT(beats.size(), 1000u);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        constexpr rlim_t kLimit = 1000; // above qt.kdx, QT.diag and the stage's owner tag, below qrs.kdx
        const rlimit limit {kLimit, kLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        std::string why;
        const bool saved = SaveEdited(data, &why);
        const bool told = ::write(fds[1], why.data(), why.size()) == static_cast<ssize_t>(why.size());
        ::_exit(saved ? 0 : (told ? 1 : 2));
    }
    ::close(fds[1]);
    std::string why;
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(Bytes(c.paths.qt) == qt) << "qt.kdx went in place without the marks";
    EXPECT_TRUE(Bytes(c.paths.beats[kWilsonLeads]) == beats) << "qrs.kdx changed";
    EXPECT_EQ(ReadQtConclusion(c.paths), "before");
    EXPECT_NE(why.find("qrs.kdx"), std::string::npos) << why;
    EXPECT_NE(why.find("File too large"), std::string::npos) << why;
}
