#include "workstation/modules/repolarisation/CCalcPMEcg.h"
#include "workstation/modules/repolarisation/PacingClassFile.h"
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"
#include "workstation/modules/repolarisation/tests/CaseFixture.h"

#include "workstation/casestore/tests/support/CaseExchangeProbe.h"

#include "workstation/core/LittleEndian.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace repol_test;

namespace {

constexpr int kLeads = 12;
constexpr int kLead = 10; // the analysis lead of 12 leads by default

struct Beat {
    int ref;
    int kind = 1;
    int width = 150;
    int rr = 800;
    int qrsOff = 50;
};

BeatRecord MakeRecord(const Beat& b)
{
    BeatRecord r;
    r.m_nClass = b.kind;
    r.m_nQrsWidth = b.width;
    r.m_nRR = b.rr;
    BeatLeadItem& item = r.m_items[kLead];
    item.m_nRPos = b.ref;
    item.m_sPOn = -160;
    item.m_sQrsOn = -40;
    item.m_sQrsOff = static_cast<int16_t>(b.qrsOff);
    return r;
}

// Beats every rr ms from 1000 ms.
std::vector<Beat> Regular(int count, int rr = 800, int width = 150)
{
    std::vector<Beat> beats;
    for (int i = 0; i < count; ++i)
        beats.push_back({1000 + rr * i, 1, width, rr});
    return beats;
}

struct PacedCase {
    CaseFolder c;
    std::vector<Beat> beats;
    std::vector<uint8_t> pace;

    explicit PacedCase(std::vector<Beat> b) : beats(std::move(b))
    {
        pace.assign(static_cast<size_t>(beats.back().ref + 2000), 0);
    }
    void Pulse(int sample, int span = 1)
    {
        for (int i = 0; i < span; ++i)
            pace.at(static_cast<size_t>(sample + i)) = 1;
    }
    void Write(const std::string& type = "DDD", int paceShift = 0)
    {
        std::vector<BeatRecord> records;
        for (const Beat& b : beats)
            records.push_back(MakeRecord(b));
        WriteRecords(c.paths.beats[kWilsonLeads], records);
        std::vector<uint8_t> shifted(pace.size() + static_cast<size_t>(paceShift), 0);
        std::copy(pace.begin(), pace.end(), shifted.begin() + paceShift);
        testfiles::WriteBytes(c.paths.pace[kWilsonLeads], shifted);
        PaceMakerParams params = PaceMakerParams::Defaults();
        std::memset(params.m_szType, 0, sizeof params.m_szType);
        std::strncpy(params.m_szType, type.c_str(), sizeof params.m_szType - 1);
        uint8_t bytes[PaceMakerParams::kSize];
        params.Encode(bytes);
        testfiles::WriteBytes(c.paths.pacePm, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    }
    // Each beat's pacing class, or its own kind where it has none.
    std::vector<int> Kinds() const
    {
        std::vector<int> classes;
        EXPECT_TRUE(ReadPacingClasses(c.paths, classes));
        std::vector<int> kinds;
        for (const BeatRecord& r : ReadRecords(c.paths.beats[kWilsonLeads]))
            kinds.push_back(r.m_nClass);
        EXPECT_EQ(classes.size(), kinds.size());
        for (size_t i = 0; i < std::min(classes.size(), kinds.size()); ++i)
            if (classes[i] != 0)
                kinds[i] = classes[i];
        return kinds;
    }
    PaceMakerParams Stored() const
    {
        PaceMakerParams p;
        EXPECT_TRUE(ReadPaceMakerParams(c.paths.pacePm, p));
        return p;
    }
    // The classification leaves the beat file as it was, byte for byte.
    bool Run(PacingSettings settings = {}) const
    {
        const std::vector<uint8_t> before = testfiles::ReadBytes(c.paths.beats[kWilsonLeads]);
        CCalcPMEcg calc(kLeads, settings, c.paths);
        const bool ok = calc.AnalyseAndSave();
        EXPECT_EQ(testfiles::ReadBytes(c.paths.beats[kWilsonLeads]), before);
        return ok;
    }
};

double Ratio(const PaceMakerParams& p, int cls)
{
    return p.m_dRatios[cls - PacingClass::kFirst];
}

// Beats 1 ... 8 carry a ventricular pulse `before` ms ahead of their
// reference.
void PulseBeforeBeats(PacedCase& pc, int before)
{
    for (int i = 1; i <= 8; ++i)
        pc.Pulse(pc.beats[i].ref - before);
}

} // namespace

TEST(CCalcPMEcg, DualChamberPulsesGiveAtrialThenDualClass)
{
    PacedCase pc(Regular(10));
    for (int i = 1; i <= 8; ++i) {
        pc.Pulse(pc.beats[i].ref - 180, 3); // atrial
        pc.Pulse(pc.beats[i].ref - 20, 3);  // ventricular, 160 ms later
    }
    pc.Write();
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds(), (std::vector<int> {1, 9, 9, 9, 9, 9, 9, 9, 9, 1}));
    const PaceMakerParams p = pc.Stored();
    EXPECT_DOUBLE_EQ(Ratio(p, PacingClass::kDD), 8 / 16.0);
    EXPECT_DOUBLE_EQ(Ratio(p, PacingClass::kAP), 0);
}

TEST(CCalcPMEcg, VentricularPulsesByTypeWidthAndTiming)
{
    struct Case {
        const char* type;
        int before, width, rr;
        int firstKind; // beat 1, the first pulse
        int kind;      // beats 2 ... 8
    };
    const Case cases[] = {
        {"DDD", 50, 150, 800, 9, 12},                                 // the first pulse is its own predecessor
        {"DDD", 50, 150, 650, 9, 11},                                 // RR not beyond 1.4 x the upper cycle
        {"DDD", 50, 80, 800, 9, 15},                                  // 'D' wants a width above the threshold
        {"DDD", 50, 81, 800, 9, 12},    {"DDD", 10, 150, 800, 9, 16}, // QRS within 20 ms of the pulse
        {"DDD", 30, 150, 800, 9, 15},   {"VVI", 50, 150, 800, 12, 12},
        {"VVI", 50, 80, 800, 12, 12}, // 'V' takes a width at the threshold
        {"VVI", 50, 79, 800, 15, 15},   {"VVI", 10, 150, 800, 16, 16},
        {"VVI", 50, 150, 1300, 14, 14}, // RR of 1.3 x the lower cycle
        {"ddd", 50, 150, 800, 1, 1},    // only an upper-case first letter selects rules
        {"", 50, 150, 800, 1, 1},       {"X", 50, 150, 800, 1, 1},
    };
    for (const Case& t : cases) {
        PacedCase pc(Regular(10, t.rr, t.width));
        PulseBeforeBeats(pc, t.before);
        pc.Write(t.type);
        ASSERT_TRUE(pc.Run()) << t.type;
        std::vector<int> expected(10, t.kind);
        expected[0] = expected[9] = 1;
        expected[1] = t.firstKind;
        const std::string label = std::string(t.type) + " " + std::to_string(t.before) + " " + std::to_string(t.width) +
                                  " " + std::to_string(t.rr);
        EXPECT_EQ(pc.Kinds(), expected) << label;
        const PaceMakerParams p = pc.Stored();
        double sum = 0;
        for (double r : p.m_dRatios)
            sum += r;
        EXPECT_DOUBLE_EQ(sum, t.kind == 1 ? 0.0 : 1.0) << label;
    }
}

TEST(CCalcPMEcg, FlaggedSamplesWithinTenSamplesAreOnePulse)
{
    for (int gap : {5, 10, 11}) {
        PacedCase pc(Regular(10, 800, 150));
        PulseBeforeBeats(pc, 50);
        for (int i = 1; i <= 8; ++i)
            pc.Pulse(pc.beats[i].ref - 50 + gap);
        pc.Write();
        ASSERT_TRUE(pc.Run());
        const PaceMakerParams p = pc.Stored();
        // A second pulse is dropped as too early for the next beat but
        // still counts among the pulses.
        EXPECT_DOUBLE_EQ(Ratio(p, PacingClass::kVP), gap > 10 ? 7 / 16.0 : 7 / 8.0) << gap;
        EXPECT_EQ(pc.Kinds()[5], 12) << gap;
    }
}

TEST(CCalcPMEcg, BeatOfKindSevenAndTheOneAfterAreLeftAlone)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.beats[4].kind = 7;
    pc.Write();
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds(), (std::vector<int> {1, 9, 12, 12, 7, 1, 12, 12, 12, 1}));
    EXPECT_DOUBLE_EQ(Ratio(pc.Stored(), PacingClass::kVP), 5 / 8.0);
}

TEST(CCalcPMEcg, PulseAfterABeatWithoutOneIsUndersensing)
{
    PacedCase pc(Regular(5, 300));
    pc.Pulse(1700); // 100 ms after the third beat
    pc.Write();
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds(), (std::vector<int> {1, 1, 13, 10, 1}));
    const PaceMakerParams p = pc.Stored();
    EXPECT_DOUBLE_EQ(Ratio(p, PacingClass::kVUS), 1);
    EXPECT_DOUBLE_EQ(Ratio(p, PacingClass::kAP), 1);
}

// Class 13 needs no pulse of its own: two beats on one pulse gave 200 %.
TEST(CCalcPMEcg, UndersensingNeedsNoPulseOfItsOwnSoItsRatioIsCapped)
{
    std::vector<Beat> beats = Regular(6, 300);
    for (Beat& b : beats)
        b.qrsOff = -200; // QRS ends read before R: one pulse lies after two of them
    PacedCase pc(beats);
    pc.Pulse(1740);
    pc.Write();
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds(), (std::vector<int> {1, 1, 13, 13, 1, 1}));
    EXPECT_DOUBLE_EQ(Ratio(pc.Stored(), PacingClass::kVUS), 1.0);
}

TEST(CCalcPMEcg, LongPauseAfterAPacedBeatIsOversensing)
{
    std::vector<Beat> beats = Regular(6);
    beats.push_back({beats.back().ref + 1500, 1, 150, 1500});
    beats.push_back({beats.back().ref + 1300, 1, 150, 1300});
    beats.push_back({beats.back().ref + 800, 1, 150, 800});
    PacedCase pc(beats);
    for (int i = 1; i <= 8; ++i)
        pc.Pulse(pc.beats[i].ref - 50);
    pc.Write();
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds(), (std::vector<int> {1, 9, 12, 12, 12, 12, 14, 12, 1}));
}

TEST(CCalcPMEcg, AtrialPulsesAheadOfTheirBeats)
{
    PacedCase pc(Regular(10));
    for (int i = 1; i <= 8; ++i)
        pc.Pulse(pc.beats[i].ref - 180);
    pc.Pulse(pc.beats[5].ref + 10); // after its beat: no atrial class
    pc.Write("AAI");
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds(), (std::vector<int> {1, 10, 10, 10, 10, 10, 10, 10, 10, 1}));
    EXPECT_DOUBLE_EQ(Ratio(pc.Stored(), PacingClass::kAP), 8 / 9.0);
}

TEST(CCalcPMEcg, PulsesOfAFilteredCopyLieTheFilterDelayLater)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write("DDD", 1109);
    testfiles::WriteBytes(pc.c.paths.raw[kWilsonLeads], std::vector<uint8_t>(2400, 0));
    testfiles::WriteBytes(pc.c.paths.filtered[kWilsonLeads], std::vector<uint8_t>(2400 - 24, 0));
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds(), (std::vector<int> {1, 9, 12, 12, 12, 12, 12, 12, 12, 1}));
}

TEST(CCalcPMEcg, BeatsPastTheFirstBlockLandAtTheirOwnPlaces)
{
    PacedCase pc(Regular(600));
    for (int i = 1; i < 600; ++i)
        pc.Pulse(pc.beats[i].ref - 50);
    pc.Write();
    // A torn last record must survive the rewrite.
    std::vector<uint8_t> beatFile = testfiles::ReadBytes(pc.c.paths.beats[kWilsonLeads]);
    beatFile.insert(beatFile.end(), 100, 0xEE);
    testfiles::WriteBytes(pc.c.paths.beats[kWilsonLeads], beatFile);
    ASSERT_TRUE(pc.Run()); // the torn record stays too
    const std::vector<int> kinds = pc.Kinds();
    ASSERT_EQ(kinds.size(), 600u);
    EXPECT_EQ(kinds[1], 9);
    for (int i : {2, 400, 510, 511, 512, 598})
        EXPECT_EQ(kinds[i], 12) << i;
    EXPECT_EQ(kinds[599], 1);
    EXPECT_DOUBLE_EQ(Ratio(pc.Stored(), PacingClass::kVP), 597 / 598.0);
}

TEST(CCalcPMEcg, WithoutPulsesNothingChangesAndDefaultsAreStored)
{
    PacedCase pc(Regular(10));
    pc.Write();
    std::filesystem::remove(pc.c.paths.pacePm);
    const std::vector<uint8_t> before = testfiles::ReadBytes(pc.c.paths.beats[kWilsonLeads]);
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(testfiles::ReadBytes(pc.c.paths.beats[kWilsonLeads]), before);

    const std::vector<uint8_t> bytes = testfiles::ReadBytes(pc.c.paths.pacePm);
    ASSERT_EQ(bytes.size(), 128u);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    const int32_t words[10] = {200, local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, 500, 1000, 500, 1000, 2, 1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(le::GetI32(bytes.data(), 4 * i), words[i]) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 40)), "DDD");
    for (int i = 43; i < 64; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(le::GetF64(bytes.data(), 64 + 8 * i), 0.0);
}

TEST(CCalcPMEcg, CasesWithNothingToClassifyStillStoreTheRecord)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> beats; // empty: no file
        bool paceFile;
    };
    const std::vector<Case> cases = {
        {"no beat file", {}, true},
        {"one record", EncodeRecords({MakeRecord({1000})}), true},
        {"no pace-mark file", EncodeRecords({MakeRecord({1000}), MakeRecord({1800}), MakeRecord({2600})}), false},
    };
    for (const Case& t : cases) {
        CaseFolder c;
        if (!t.beats.empty())
            testfiles::WriteBytes(c.paths.beats[kWilsonLeads], t.beats);
        if (t.paceFile)
            testfiles::WriteBytes(c.paths.pace[kWilsonLeads], std::vector<uint8_t>(5000, 1));
        CCalcPMEcg calc(kLeads, PacingSettings {}, c.paths);
        EXPECT_TRUE(calc.AnalyseAndSave()) << t.name;
        if (!t.beats.empty())
            EXPECT_EQ(testfiles::ReadBytes(c.paths.beats[kWilsonLeads]), t.beats) << t.name;
        else
            EXPECT_FALSE(std::filesystem::exists(c.paths.beats[kWilsonLeads])) << t.name;
        PaceMakerParams p;
        ASSERT_TRUE(ReadPaceMakerParams(c.paths.pacePm, p)) << t.name;
        EXPECT_EQ(p.m_nAVDelay_ms, 200) << t.name;
        for (double r : p.m_dRatios)
            EXPECT_DOUBLE_EQ(r, 0.0) << t.name;
    }
}

TEST(CCalcPMEcg, StoredParametersAreUsedAndKept)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write("VVI");
    PaceMakerParams params = pc.Stored();
    params.m_nVentricularLower_ms = 600; // 800 >= 1.3 x 600: over-sensing
    params.m_nImplantYear = 2019;
    std::strcpy(params.m_szMode, "R");
    uint8_t bytes[PaceMakerParams::kSize];
    params.Encode(bytes);
    testfiles::WriteBytes(pc.c.paths.pacePm, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds()[3], 14);
    const PaceMakerParams stored = pc.Stored();
    EXPECT_EQ(stored.m_nImplantYear, 2019);
    EXPECT_STREQ(stored.m_szMode, "R");
    EXPECT_STREQ(stored.m_szType, "VVI");
    EXPECT_DOUBLE_EQ(Ratio(stored, PacingClass::kVOS), 1.0);
}

// A save cut off after pacepm.kdx left the new ratios without pacecls.kdx.
// The two go in place together: a write of the classes that fails (a file
// size limit lets the 128 bytes of the ratios through, not the classes)
// leaves both as they were, and no stage beside the case.
TEST(CCalcPMEcg, RatiosAndClassesGoInPlaceTogether)
{
    PacedCase pc(Regular(40, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write("VVI");
    const std::vector<uint8_t> ratios = testfiles::ReadBytes(pc.c.paths.pacePm);
    ASSERT_EQ(ratios.size(), static_cast<size_t>(PaceMakerParams::kSize));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {PaceMakerParams::kSize, PaceMakerParams::kSize};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(3);
        CCalcPMEcg calc(kLeads, PacingSettings {}, pc.c.paths);
        ::_exit(calc.AnalyseAndSave() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(testfiles::ReadBytes(pc.c.paths.pacePm), ratios);
    EXPECT_FALSE(std::filesystem::exists(pc.c.paths.paceClass));
    const std::filesystem::path folder = pc.c.folder.Path();
    for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(folder.filename().string() + "-"), std::string::npos)
            << entry.path();

    // Without the limit both are written, and the ratios are new ones.
    ASSERT_TRUE(pc.Run());
    EXPECT_NE(testfiles::ReadBytes(pc.c.paths.pacePm), ratios);
    EXPECT_TRUE(std::filesystem::exists(pc.c.paths.paceClass));
}

// The classification read the beats of the case, then put its classes in
// place through an exchange: an analysis put in place between the two got
// classes of beats it no longer held. It reads what it classifies from
// the copy it writes into, so both are of one analysis.
TEST(CCalcPMEcg, WhatIsClassifiedAndWhatIsWrittenAreOfOneAnalysis)
{
    PacedCase pc(Regular(40, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write("VVI");
    const std::vector<Beat> next = Regular(20, 800, 150);
    bool saved = false;
    const CaseExchangeProbe probe = ReadDuringExchange(
        pc.c.folder.Path(),
        [&](const std::string& work) {
            const CasePaths copy = MakeCasePaths(work);
            std::vector<BeatRecord> records;
            for (const Beat& b : next)
                records.push_back(MakeRecord(b));
            std::filesystem::remove(copy.beats[kWilsonLeads]);
            WriteRecords(copy.beats[kWilsonLeads], records);
        },
        [&] {
            CCalcPMEcg calc(kLeads, PacingSettings {}, pc.c.paths);
            saved = calc.AnalyseAndSave();
        });
    EXPECT_TRUE(probe.Ok());
    ASSERT_TRUE(saved);
    ASSERT_EQ(ReadRecords(pc.c.paths.beats[kWilsonLeads]).size(), next.size());
    std::vector<int> classes;
    EXPECT_TRUE(ReadPacingClasses(pc.c.paths, classes));
    EXPECT_EQ(classes.size(), next.size());
}

// A cut pacepm.kdx used to fill only the front of the record: a zero type
// that silently classified nothing.
TEST(CCalcPMEcg, DamagedParameterFileGivesTheDefaults)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write("VVI");
    std::vector<uint8_t> bytes = testfiles::ReadBytes(pc.c.paths.pacePm);
    bytes.resize(20);
    testfiles::WriteBytes(pc.c.paths.pacePm, bytes);
    ASSERT_TRUE(pc.Run());
    EXPECT_EQ(pc.Kinds()[1], 9); // the 'D' rules of the default type
    EXPECT_STREQ(pc.Stored().m_szType, "DDD");
}

TEST(CCalcPMEcg, ReadsLeadAndWidthFromTheSettingsStore)
{
    const int width = CSystemSettingStore::FilterVEWidth.load();
    CSystemSettingStore::FilterVEWidth = 200;
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write();
    CCalcPMEcg calc(kLeads, pc.c.paths);
    EXPECT_TRUE(calc.AnalyseAndSave());
    CSystemSettingStore::FilterVEWidth = width;
    EXPECT_EQ(pc.Kinds()[3], 15);
    EXPECT_DOUBLE_EQ(calc.GetRatios()[PacingClass::kVFB - PacingClass::kFirst], 7 / 8.0);
}

// The classes used to overwrite the beat kinds in qrs.kdx: HRT and the
// review lost the normal and ventricular beats, and the next run took the
// old classes for kinds.
TEST(CCalcPMEcg, ClassesLiveBesideTheBeatKinds)
{
    std::vector<Beat> beats = Regular(10, 800, 150);
    beats[6].kind = 2; // ventricular
    PacedCase pc(beats);
    PulseBeforeBeats(pc, 50);
    pc.Write();
    ASSERT_TRUE(pc.Run()); // qrs.kdx byte for byte as it was
    std::vector<int> classes;
    ASSERT_TRUE(ReadPacingClasses(pc.c.paths, classes));
    EXPECT_EQ(classes, (std::vector<int> {0, 9, 12, 12, 12, 12, 12, 12, 12, 0}));
    std::vector<int> kinds;
    for (const BeatRecord& r : ReadRecords(pc.c.paths.beats[kWilsonLeads]))
        kinds.push_back(r.m_nClass);
    EXPECT_EQ(kinds, (std::vector<int> {1, 1, 1, 1, 1, 1, 2, 1, 1, 1}));

    // A second run classifies the same beats the same way.
    ASSERT_TRUE(pc.Run());
    std::vector<int> again;
    ASSERT_TRUE(ReadPacingClasses(pc.c.paths, again));
    EXPECT_EQ(again, classes);

    // pacecls.kdx: 20-byte header, then reference and class per beat.
    const std::vector<uint8_t> file = testfiles::ReadBytes(pc.c.paths.paceClass);
    ASSERT_EQ(file.size(), 20u + 8u * 10u);
    EXPECT_EQ(le::GetI32(file.data(), 0), 100);
    EXPECT_EQ(le::GetI32(file.data(), 8), 10);
    EXPECT_EQ(le::GetI32(file.data(), 12), kLead);
    EXPECT_EQ(le::GetI32(file.data(), 16), 8); // pulses
    EXPECT_EQ(le::GetI32(file.data(), 20 + 8 * 2), beats[2].ref);
    EXPECT_EQ(le::GetI32(file.data(), 20 + 8 * 2 + 4), 12);
}

TEST(CCalcPMEcg, OpeningShowsTheSavedClassificationUntilTheBeatsChange)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write();
    ASSERT_TRUE(pc.Run());
    const PaceMakerParams saved = pc.Stored();

    // The pulses are gone, yet opening shows what was saved: the case is
    // classified once, and the window shows the ratios the report prints.
    testfiles::WriteBytes(pc.c.paths.pace[kWilsonLeads], std::vector<uint8_t>(pc.pace.size(), 0));
    CCalcPMEcg opened(kLeads, PacingSettings {}, pc.c.paths);
    ASSERT_TRUE(opened.LoadOrAnalyse());
    for (int c = 0; c < PacingClass::kCount; ++c)
        EXPECT_EQ(opened.GetRatios()[c], saved.m_dRatios[c]) << c;
    EXPECT_EQ(opened.GetClassCounts()[PacingClass::kVP - PacingClass::kFirst], 7);
    EXPECT_EQ(opened.GetPulseCount(), 8);
    EXPECT_EQ(opened.GetClasses()[3], 12);

    // Beats moved by a re-analysis: the saved classes no longer belong to
    // them, and opening classifies (and saves) again.
    std::vector<BeatRecord> records = ReadRecords(pc.c.paths.beats[kWilsonLeads]);
    records[3].m_items[kLead].m_nRPos += 4;
    WriteRecords(pc.c.paths.beats[kWilsonLeads], records);
    std::vector<int> stale;
    EXPECT_FALSE(ReadPacingClasses(pc.c.paths, stale));
    EXPECT_EQ(stale[3], 0);
    EXPECT_EQ(stale[4], 12);
    CCalcPMEcg reopened(kLeads, PacingSettings {}, pc.c.paths);
    ASSERT_TRUE(reopened.LoadOrAnalyse());
    EXPECT_EQ(reopened.GetPulseCount(), 0);
    for (int c = 0; c < PacingClass::kCount; ++c)
        EXPECT_EQ(pc.Stored().m_dRatios[c], 0.0) << c;
    std::vector<int> now;
    EXPECT_TRUE(ReadPacingClasses(pc.c.paths, now));
    EXPECT_EQ(now, std::vector<int>(10, 0));
}

// A case an older version classified holds kinds 9 ... 16 in qrs.kdx: the
// kinds cannot be told back from them; the calculation counts them for the
// window to say so (a re-analysis rebuilds qrs.kdx) and classifies as usual.
TEST(CCalcPMEcg, KindsAnOlderVersionOverwroteAreCounted)
{
    std::vector<Beat> beats = Regular(10, 800, 150);
    for (int i : {2, 3, 5})
        beats[static_cast<size_t>(i)].kind = 12;
    PacedCase pc(beats);
    PulseBeforeBeats(pc, 50);
    pc.Write();
    CCalcPMEcg calc(kLeads, PacingSettings {}, pc.c.paths);
    ASSERT_TRUE(calc.AnalyseAndSave());
    EXPECT_EQ(calc.LegacyKindCount(), 3);
    EXPECT_EQ(calc.GetClasses()[4], 12);
    EXPECT_EQ(calc.GetClasses()[1], 9);
}

TEST(CCalcPMEcg, CaseResultsAreTheSavedClassification)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write();
    std::map<std::string, std::string> values;
    for (const auto& [name, value] : PmecgCaseResults(pc.c.paths, kLeads))
        values[name] = value;
    EXPECT_EQ(values.at("beats"), "10");
    EXPECT_EQ(values.at("pulses"), "8");
    EXPECT_EQ(values.at("DD_count"), "1");
    EXPECT_EQ(values.at("DD_pct"), "12.50");
    EXPECT_EQ(values.at("VP_count"), "7");
    EXPECT_EQ(values.at("VP_pct"), "87.50");
    EXPECT_EQ(values.at("VUS_pct"), "0.00");
    EXPECT_EQ(values.at("legacy_kinds"), "0");
    // Opening the module classified and saved, as the window does.
    EXPECT_DOUBLE_EQ(Ratio(pc.Stored(), PacingClass::kVP), 7 / 8.0);
}

// Saved ratios that no classification gives (no number, infinite, below 0
// or above 1) are never shown or printed: the page computes them from the
// saved classes without writing, opening the module computes and saves them
// again, and the physician's parameters of the file stay.
TEST(CCalcPMEcg, SavedRatiosThatCannotBeAreComputedAgainAndTheParametersKept)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write();
    ASSERT_TRUE(pc.Run());
    // The fixture's classification, by hand: of 8 pulses, beat 1's is the
    // first met in rule D4 (class 9), the seven after it are class 12.
    const double dd = 1 / 8.0, vp = 7 / 8.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf, -0.25, 1.5, 1e300}) {
        SCOPED_TRACE(bad);
        PaceMakerParams damaged = pc.Stored();
        damaged.m_nAVDelay_ms = 170; // the physician's
        damaged.m_dRatios[PacingClass::kDD - PacingClass::kFirst] = bad;
        damaged.m_dRatios[PacingClass::kVOS - PacingClass::kFirst] = bad;
        ASSERT_TRUE(WritePaceMakerParams(pc.c.paths.pacePm, damaged));
        const std::vector<uint8_t> file = testfiles::ReadBytes(pc.c.paths.pacePm);

        PaceMakerParams read;
        bool usable = true;
        ASSERT_TRUE(ReadPaceMakerParams(pc.c.paths.pacePm, read, &usable));
        EXPECT_FALSE(usable);
        EXPECT_EQ(read.m_nAVDelay_ms, 170);
        EXPECT_TRUE(PacingRatiosUsable(read.m_dRatios));

        double page[8] = {};
        ASSERT_TRUE(ReadPacingRatios(pc.c.paths, page));
        EXPECT_DOUBLE_EQ(page[PacingClass::kDD - PacingClass::kFirst], dd);
        EXPECT_DOUBLE_EQ(page[PacingClass::kVP - PacingClass::kFirst], vp);
        EXPECT_EQ(page[PacingClass::kVOS - PacingClass::kFirst], 0.0);
        EXPECT_EQ(testfiles::ReadBytes(pc.c.paths.pacePm), file); // the page wrote nothing

        std::map<std::string, std::string> values;
        for (const auto& [name, value] : PmecgCaseResults(pc.c.paths, kLeads))
            values[name] = value;
        EXPECT_EQ(values.at("DD_pct"), "12.50");
        EXPECT_EQ(values.at("VP_pct"), "87.50");
        EXPECT_EQ(values.at("VOS_pct"), "0.00");
        const PaceMakerParams saved = pc.Stored();
        EXPECT_EQ(saved.m_nAVDelay_ms, 170);
        EXPECT_TRUE(PacingRatiosUsable(saved.m_dRatios));
        EXPECT_DOUBLE_EQ(Ratio(saved, PacingClass::kDD), dd);
    }
}

// On a full disk module_case printed its results and exited 0 while neither
// pacepm.kdx nor pacecls.kdx was stored: the calculation told the failure
// only to the program log. Every road that saves the classes gives its
// caller the case's file that could not be written and why (a folder in
// pacecls.kdx's place stands for any write the system refuses), and keeps
// pacepm.kdx as it was.
TEST(CCalcPMEcg, EverySaveRoadTellsItsCallerWhichFileItCouldNotWriteAndWhy)
{
    PacedCase pc(Regular(10, 800, 150));
    PulseBeforeBeats(pc, 50);
    pc.Write();
    std::filesystem::create_directory(pc.c.paths.paceClass);
    const std::vector<uint8_t> before = testfiles::ReadBytes(pc.c.paths.pacePm);
    const struct {
        const char* name;
        std::function<bool(std::string&)> save;
    } roads[] = {
        {"AnalyseAndSave", [&](std::string& why) { return CCalcPMEcg(kLeads, pc.c.paths).AnalyseAndSave(&why); }},
        {"AnalyseAndSave with parameters",
         [&](std::string& why) {
             return CCalcPMEcg(kLeads, pc.c.paths).AnalyseAndSave(PaceMakerParams::Defaults(), &why);
         }},
        {"SaveResults",
         [&](std::string& why) {
             CCalcPMEcg calc(kLeads, pc.c.paths);
             EXPECT_TRUE(calc.ClassifyPacedBeats(PaceMakerParams::Defaults()));
             return calc.SaveResults(&why);
         }},
        {"LoadOrAnalyse", [&](std::string& why) { return CCalcPMEcg(kLeads, pc.c.paths).LoadOrAnalyse(&why); }},
        {"PmecgCaseResults", [&](std::string& why) { return !PmecgCaseResults(pc.c.paths, kLeads, &why).empty(); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        std::string why;
        EXPECT_FALSE(road.save(why));
        EXPECT_NE(why.find("cannot put in place " + pc.c.paths.paceClass + ": " + std::strerror(EISDIR)),
                  std::string::npos)
            << why;
        EXPECT_EQ(why.find("~module"), std::string::npos) << why;
        EXPECT_EQ(testfiles::ReadBytes(pc.c.paths.pacePm), before);
    }
}
