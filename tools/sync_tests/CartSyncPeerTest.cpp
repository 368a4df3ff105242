// The cart's sync service against the workstation's own download code: a
// case recorded on the cart reaches the workstation's case store over a
// pseudo-terminal, field by field and sample by sample.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/sync/tests/PtyCart.h"
#include "cartproto/SevenBit.h"
#include "cartproto/SyncCommands.h"
#include "platform/AdoDatabase.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/download/CartDownloadLink.h"
#include "workstation/download/CaseDownloadJob.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t> SyntheticCase(uint32_t seed)
{
    cartsynth::Options options;
    options.duration_ms = 8000;
    options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
    options.noise_uV = 10;
    options.seed = seed;
    return cartsynth::Generate(options).samples;
}

// Frames of a converted file where two files differ (empty when equal).
std::vector<size_t> DifferentFrames(const std::string& a, const std::string& b)
{
    std::vector<size_t> frames;
    if (a.size() != b.size())
        return {a.size(), b.size()};
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && (frames.empty() || frames.back() != i / 24))
            frames.push_back(i / 24);
    return frames;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the workstation must store for a cart recording: the cart's frames
// reduced to 400 a second as the cart reduces them, converted by the
// workstation's own conversion.
std::string ExpectedKdx(const std::vector<int16_t>& samples, bool paced, const std::string& scratch)
{
    std::vector<int16_t> kept;
    ResetLiveDecimators();
    const size_t frames = samples.size() / 12;
    for (size_t chunk = 0; chunk < frames; chunk += 1000) {
        for (size_t i = 0; i < 1000 && chunk + i < frames; ++i) {
            LiveFrame frame;
            std::copy_n(&samples[(chunk + i) * 12], 12, frame.samples);
            const int keep = paced ? DecimateLiveFramePeak(frame, static_cast<int32_t>(i))
                                   : DecimateLiveFrame(frame, static_cast<int32_t>(i));
            if (keep)
                kept.insert(kept.end(), frame.samples, frame.samples + 12);
        }
    }
    {
        std::ofstream out(scratch + ".raw", std::ios::binary);
        out.write(reinterpret_cast<const char*>(kept.data()), static_cast<std::streamsize>(kept.size() * 2));
    }
    EXPECT_TRUE(ConvertCartSamples(scratch + ".raw", scratch + ".kdx", 12, 400));
    return ReadFile(scratch + ".kdx");
}

class CartSyncPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = SyntheticCase(1);
        second = SyntheticCase(2);
        cart.AddCase("20240102030405", "Alpha", first);
        cart.AddCase("20240102030406", "Beta", second, 1);
        programDir = workstation.Path() + "/";
        fs::create_directories(programDir + "Archive");
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
        settings.programDir = programDir;
        settings.archiveDir = programDir + "Archive";
        settings.catalogue = "str1=Sinus rhythm;\r\n";
    }
    void OverPty()
    {
        ASSERT_TRUE(cart.Start());
        link = std::make_unique<CCartDownloadLink>(cart.Peer(), &stop);
    }
    void OverTcp()
    {
        ASSERT_TRUE(cart.StartWifi());
        link = std::make_unique<CCartDownloadLink>(cart.Peer(), &stop);
    }
    void ListAndDownload();

    synctest::PtyCart cart;
    TempFolder workstation;
    std::vector<int16_t> first, second;
    std::unique_ptr<CCartDownloadLink> link;
    std::atomic<bool> stop {false};
    CADODatabase db;
    std::string programDir;
    DownloadJobSettings settings;
};

void CartSyncPeerTest::ListAndDownload()
{
    int count = -1;
    EXPECT_FALSE(link->ReadCaseCount(count)); // refused before the opening
    ASSERT_TRUE(link->EnterDownloadMode(true));
    ASSERT_TRUE(link->ReadIdentity(settings.identity));
    EXPECT_EQ(settings.identity, "TAVROA");
    ASSERT_TRUE(link->ReadCaseCount(count));
    ASSERT_EQ(count, 2);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(link->ReadCaseInfos(count, settings.catalogue, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].szID, "20240102030406"); // newest first
    EXPECT_EQ(records[0].szName, "Beta");
    EXPECT_EQ(records[1].szID, "20240102030405");
    EXPECT_EQ(records[1].szName, "Alpha");
    EXPECT_EQ(records[1].szCaseID, "C030405");
    EXPECT_EQ(records[1].szDateTime, "2024-01-02 03:04:05");
    EXPECT_EQ(records[1].Sex, "Male");
    EXPECT_EQ(records[1].iAge, "57");
    EXPECT_FALSE(records[1].szDiagnose.empty()); // the statements of the analysis run for the record
    // The record's analysis left the case's result beside its recording.
    EXPECT_TRUE(fs::exists(GetArchiveDir() + "20240102030405.app"));

    const std::string folder = workstation.Path() + "/direct";
    fs::create_directories(folder);
    ASSERT_TRUE(link->ReceiveCase(1, 0, folder));
    EXPECT_EQ(DifferentFrames(ReadFile(folder + "/ecg.kdx"), ExpectedKdx(first, false, workstation.Path() + "/first")),
              std::vector<size_t> {});

    DownloadOutcome outcome;
    ASSERT_EQ(DownloadSelectedCases(*link, db, records, {0, 1}, settings, stop, {}, {}, outcome), 1);
    ASSERT_EQ(outcome.completed, (std::vector<int> {0, 1}));
    // The paced case went through the peak-keeping reduction.
    EXPECT_EQ(DifferentFrames(ReadFile(settings.archiveDir + "/" + records[0].LocalCaseID + "/ecg.kdx"),
                              ExpectedKdx(second, true, workstation.Path() + "/second")),
              std::vector<size_t> {});
    EXPECT_EQ(DifferentFrames(ReadFile(settings.archiveDir + "/" + records[1].LocalCaseID + "/ecg.kdx"),
                              ExpectedKdx(first, false, workstation.Path() + "/first")),
              std::vector<size_t> {});
}

TEST_F(CartSyncPeerTest, WorkstationListsAndDownloadsOverAPseudoTerminal)
{
    OverPty();
    ListAndDownload();
}

TEST_F(CartSyncPeerTest, WorkstationListsAndDownloadsOverLoopbackTcp)
{
    OverTcp();
    ListAndDownload();
}

TEST_F(CartSyncPeerTest, WorkstationDeletesOnTheCart)
{
    OverPty();
    int count = 0;
    ASSERT_TRUE(link->EnterDownloadMode(true));
    ASSERT_TRUE(link->ReadCaseCount(count));
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(link->ReadCaseInfos(count, settings.catalogue, records));
    ASSERT_TRUE(DeleteSelectedCases(*link, records, {0}));
    EXPECT_EQ(GetPatientCount(), 1);
    EXPECT_FALSE(fs::exists(GetArchiveDir() + "20240102030406.ecg"));
    EXPECT_TRUE(fs::exists(GetArchiveDir() + "20240102030405.ecg"));
    ASSERT_TRUE(DeleteSelectedCases(*link, records, {0}));
    EXPECT_EQ(GetPatientCount(), 0);
}

// The statement codes a case record carries leave out what leads without
// signal cannot show: a case whose limb leads were flat once sent "Sinus
// rhythm" (11), which the rules give when no finding is seen, though the
// P waves and the limb leads' findings could not be seen at all.
TEST(CartSyncPeer, RecordOfFlatLimbLeadsCarriesNoLimbStatement)
{
    std::vector<int16_t> samples = SyntheticCase(3);
    for (size_t f = 0; f < samples.size() / 12; ++f)
        for (size_t lead = 0; lead < 6; ++lead)
            samples[f * 12 + lead] = 0;
    synctest::PtyCart cart;
    cart.AddCase("20240102030407", "Gamma", samples);
    ASSERT_TRUE(cart.Start());
    std::atomic<bool> stop {false};
    CCartDownloadLink link(cart.Peer(), &stop);
    ASSERT_TRUE(link.EnterDownloadMode(true));
    int count = 0;
    ASSERT_TRUE(link.ReadCaseCount(count));
    ASSERT_EQ(count, 1);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(link.ReadCaseInfos(count, "str11=Sinus rhythm;\r\n", records));
    ASSERT_EQ(records.size(), 1u);
    std::stringstream codes(records[0].szDiagnose);
    for (std::string code; std::getline(codes, code, ':');)
        EXPECT_TRUE(code != "11" && code != "20" && code != "127") << records[0].szDiagnose;
    EXPECT_TRUE(fs::exists(GetArchiveDir() + "20240102030407.app")) << "the record's analysis ran";
}

// The fields of a case record as the cart sends them: type, then text.
std::map<int, std::string> CaseRecordFields(synctest::PtyCart& cart, int index)
{
    std::map<int, std::string> fields;
    cart.Send({cartproto::sync::kCaseRecord, 0, static_cast<uint8_t>(index)});
    const std::vector<uint8_t> head = cart.Receive(2, 10000);
    if (head.size() != 2 || head[0] != cartproto::sync::kCaseRecord)
        return fields;
    for (int f = 0; f < head[1]; ++f) {
        const std::vector<uint8_t> typeAndLength = cart.Receive(2);
        if (typeAndLength.size() != 2)
            break;
        const size_t length = typeAndLength[1];
        const std::vector<uint8_t> packed = cart.Receive(cartproto::PackedSize(length));
        std::vector<uint8_t> text(length);
        if (packed.size() != cartproto::PackedSize(length) ||
            !cartproto::UnpackSevenBit(packed.data(), length, text.data()))
            break;
        fields[typeAndLength[0]] = std::string(text.begin(), text.end());
        cart.Send({cartproto::sync::kAck});
    }
    return fields;
}

// The measurement field of a case record leaves R(V5) and S(V1) empty when
// their lead holds no signal; they were sent as 0.00.
TEST(CartSyncPeer, RecordGivesNoAmplitudeOfALeadWithoutSignal)
{
    std::vector<int16_t> samples = SyntheticCase(4);
    for (size_t f = 0; f < samples.size() / 12; ++f)
        samples[f * 12 + 10] = 0; // V5
    synctest::PtyCart cart;
    cart.AddCase("20240102030408", "Delta", samples);
    ASSERT_TRUE(cart.Start());
    ASSERT_TRUE(cart.Open());
    cart.Send({0x86}); // the case count lists the cases
    ASSERT_EQ(cart.Receive(3), (std::vector<uint8_t> {0x86, 0, 1}));
    const std::map<int, std::string> fields = CaseRecordFields(cart, 0);
    ASSERT_EQ(fields.count(0x15), 1u) << "the measurements";
    std::vector<std::string> items;
    std::stringstream list(fields.at(0x15));
    for (std::string item; std::getline(list, item, ';');)
        items.push_back(item);
    ASSERT_EQ(items.size(), 12u) << fields.at(0x15);
    EXPECT_FALSE(items[0].empty()) << "the heart rate: " << fields.at(0x15);
    EXPECT_EQ(items[10], "") << "R(V5): " << fields.at(0x15);
    EXPECT_NE(items[11], "") << "S(V1): " << fields.at(0x15);
}

} // namespace
