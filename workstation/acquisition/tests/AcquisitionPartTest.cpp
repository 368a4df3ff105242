// One recording part without its window: a simulated cart streams through
// the link into the real-time analysis; Exit keeps or discards the part.
#include "workstation/acquisition/AcquisitionPart.h"

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/tests/sim/CartSides.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/RecentPatients.h"
#include "workstation/core/LeadOffMaps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class NullSink : public ISampleSink {
public:
    void PostSampleNotify(int, uint16_t, int32_t) override {}
    void PostSampleFull(int32_t) override {}
    void PostSampleFailure(const std::string&) override {}
    void OnWarmingUp() override {}
    void OnFirstOutput() override {}
    void DrawBlock(const int16_t*, int, int64_t, int, const int*) override { ++draws; }
    std::atomic<int> draws {0};
};

class AcquisitionPartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = folder.Path();
        fs::create_directories(folder / "dev");
        fs::create_directories(folder / "Archive");
        SetProgramFolder(dir);
        host.settings.roots.devRoot = folder / "dev";
        host.settings.roots.sysRoot = folder / "sys";
        host.appDir = dir + "/";
        host.onMessage = [this](const std::string& key, LinkMessageIcon) { messages.push_back(key); };
        ASSERT_TRUE(OpenCaseDatabase(db, dir + "/")) << db.GetLastError();
        record.CaseID = "0000007";
        record.CaseName = "Ada Lovelace";
        record.CaseSex = "1";
        plan.m_wilsonLeadCode = 1;
    }
    void TearDown() override { SetProgramFolder(""); }

    // A legacy recorder that sends `frames` frames as fast as the line takes them.
    void Cart(int64_t frames)
    {
        auto side = std::make_unique<cartsim::CLegacyRecorderSide>();
        cartsim::StreamPlan streamPlan;
        streamPlan.framesPerSecond = 0;
        streamPlan.frameLimit = frames;
        side->SetPlan(streamPlan);
        ASSERT_TRUE(sim.Ok());
        sim.Start(std::move(side));
        host.m_devices.Add({sim.PortPath(), 960000, 0, "NORVANEM1", ""});
    }

    PartSetup Setup(int part = 0, bool demo = false)
    {
        PartSetup s;
        s.part = part;
        s.leads = part == 1 ? 3 : 12;
        s.demo = demo;
        s.archiveDir = dir + "/Archive";
        s.programDir = dir + "/";
        s.caseId = record.CaseID;
        return s;
    }

    // Records until the raw file stops growing.
    void RecordAll(CAcquisitionPart& part)
    {
        ASSERT_EQ(part.StartRecording(), 1);
        int64_t last = -1;
        for (int quiet = 0; quiet < 10;) {
            std::this_thread::sleep_for(100ms);
            const int64_t now = part.Session().SampleFileLength();
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
        part.StopRecording();
    }

    int Rows(std::string& code)
    {
        CADORecordset rs(db);
        int rows = 0;
        if (!rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {record.CaseID}))
            return -1;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            rs.GetFieldValue("SampleFasion", code);
            ++rows;
        }
        return rows;
    }

    TempFolder folder;
    std::string dir;
    CCartLinkHost host;
    CADODatabase db;
    CASE_INFO record;
    AcquisitionPlan plan;
    NullSink sink;
    cartsim::CCartSimulator sim;
    std::vector<std::string> messages;
};

// Under eight seconds of analysed signal the case goes with its folder and
// no row; a longer recording is saved with its row. (The exact limit is the
// case store's, tested there.)
TEST_F(AcquisitionPartTest, ShortRecordingIsDiscardedWithItsFolderLongOneSaved)
{
    for (const int64_t frames : {int64_t {9000}, int64_t {13000}}) {
        SCOPED_TRACE(frames);
        cartsim::CCartSimulator cart;
        auto side = std::make_unique<cartsim::CLegacyRecorderSide>();
        cartsim::StreamPlan streamPlan;
        streamPlan.framesPerSecond = 0;
        streamPlan.frameLimit = frames;
        side->SetPlan(streamPlan);
        ASSERT_TRUE(cart.Ok());
        cart.Start(std::move(side));
        host.m_devices.Add({cart.PortPath(), 960000, 0, "NORVANEM1", ""});
        host.m_curDevice = -1;
        CAcquisitionPart part(host, sink, Setup(), AnalysisSettings());
        ASSERT_TRUE(part.CreateSampleFiles());
        RecordAll(part);
        const PartEnd end = part.Finish(db, record, plan);
        // Saved or discarded, the part is no longer a recording in progress.
        EXPECT_FALSE(fs::exists(dir + "/Archive/~recording-0000007"));
        EXPECT_FALSE(fs::exists(dir + "/Archive/0000007/" + kRecordingMarker));
        std::string code;
        if (frames == 9000) {
            EXPECT_EQ(end.state, 2);
            EXPECT_FALSE(end.goOn);
            EXPECT_FALSE(fs::exists(dir + "/Archive/0000007"));
            EXPECT_EQ(Rows(code), 0);
        } else {
            EXPECT_EQ(end.state, 3);
            EXPECT_TRUE(end.goOn);
            EXPECT_TRUE(fs::exists(dir + "/Archive/0000007/ecg.kdx"));
            EXPECT_EQ(Rows(code), 1);
            EXPECT_EQ(code, "10");
            // The lead-off words carry the layout of the cart that recorded
            // them: a legacy recorder's are in the workstation layout, and a
            // reader that falls back to the cart layout finds the record.
            const std::string lost = dir + "/Archive/0000007/LostW.kdx";
            std::string words;
            ASSERT_EQ(ReadWholeFile(lost, words), FileReadResult::Ok);
            EXPECT_EQ(DetectLeadOffLayout(lost, words, LeadOffLayout::Cart), LeadOffLayout::Workstation);
        }
        host.m_devices.Clear();
    }
}

TEST_F(AcquisitionPartTest, ExitWithoutStartDeletesTheFolderAndKeepsThePatient)
{
    Cart(5000);
    {
        CAcquisitionPart part(host, sink, Setup(), AnalysisSettings());
        ASSERT_TRUE(part.CreateSampleFiles());
        ASSERT_EQ(part.StartSampling(), 1);
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(fs::exists(dir + "/Archive/0000007/ecg.kdx"));
        const PartEnd end = part.Finish(db, record, plan);
        EXPECT_EQ(end.state, 1);
        EXPECT_FALSE(end.goOn);
    }
    EXPECT_FALSE(fs::exists(dir + "/Archive/0000007"));
    std::string code;
    EXPECT_EQ(Rows(code), 0);
    std::vector<std::string> names;
    CCacheInfo::ReadNames(names);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "Ada Lovelace");
}

// The demo records into its own folder: the case keeps its ID and its
// folder, and nothing of the demo stays.
TEST_F(AcquisitionPartTest, DemoNeverTouchesTheCaseFolderOrItsId)
{
    fs::create_directories(dir + "/Archive/0000007");
    TempFolder::WriteFile(folder / "Archive/0000007/keep.txt", "x");
    host.m_demo = 1;
    fs::copy_file(std::string(PROGRAM_DIR) + "/Demo12.ecg", folder / "Demo12.ecg");
    CAcquisitionPart part(host, sink, Setup(0, true), AnalysisSettings());
    EXPECT_EQ(part.Folder(), dir + "/Archive/DemoTempData");
    ASSERT_TRUE(part.CreateSampleFiles());
    ASSERT_EQ(part.StartRecording(), 1);
    std::this_thread::sleep_for(1500ms);
    const PartEnd end = part.Finish(db, record, plan);
    EXPECT_EQ(end.state, 3);
    EXPECT_TRUE(end.goOn);
    EXPECT_EQ(record.CaseID, "0000007");
    EXPECT_FALSE(fs::exists(dir + "/Archive/DemoTempData"));
    EXPECT_TRUE(fs::exists(dir + "/Archive/0000007/keep.txt"));
    std::string code;
    EXPECT_EQ(Rows(code), 0);
}

// The program killed while a recording ran left Archive/<ID> with partial
// files and no row; start-up kept it and the case numbers moved past it. A
// recording's folder is now marked until its row is written: start-up sets
// it aside as an unsaved recording, never a case, and the number is free.
TEST_F(AcquisitionPartTest, RecordingOfAKilledProgramIsSetAsideAtTheNextStart)
{
    record.CaseID = "0000001";
    const std::string caseFolder = dir + "/Archive/0000001";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The recording runs in a process of its own, which is then killed.
        cartsim::CCartSimulator cart;
        auto side = std::make_unique<cartsim::CLegacyRecorderSide>();
        cartsim::StreamPlan streamPlan;
        streamPlan.framesPerSecond = 1000;
        side->SetPlan(streamPlan);
        cart.Start(std::move(side));
        host.m_devices.Add({cart.PortPath(), 960000, 0, "NORVANEM1", ""});
        CAcquisitionPart part(host, sink, Setup(), AnalysisSettings());
        if (!part.CreateSampleFiles() || part.StartRecording() != 1)
            _exit(1);
        for (;;)
            std::this_thread::sleep_for(1s);
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::error_code error;
    while (std::chrono::steady_clock::now() < deadline &&
           (fs::file_size(caseFolder + "/ecg.kdx", error) < 24000 || error))
        std::this_thread::sleep_for(20ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GE(fs::file_size(caseFolder + "/ecg.kdx"), 24000u) << "the recording never began";
    const uintmax_t recorded = fs::file_size(caseFolder + "/ecg.kdx");

    const InterruptedWorkReport report = RemoveInterruptedWork(db, dir + "/Archive");
    EXPECT_EQ(report.recordingsSetAside, 1);
    EXPECT_FALSE(fs::exists(caseFolder));
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir + "/Archive", error))
        entries.push_back(entry.path().filename());
    EXPECT_EQ(entries, std::vector<fs::path> {kUnsavedRecordingsFolder});
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir + "/Archive/" + kUnsavedRecordingsFolder, error))
        aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].filename().string().rfind("0000001-", 0), 0u) << aside[0];
    EXPECT_EQ(fs::file_size(aside[0] / "ecg.kdx"), recorded);
    EXPECT_FALSE(fs::exists(aside[0] / kRecordingMarker));
    std::string code;
    EXPECT_EQ(Rows(code), 0);
    std::string next, why;
    ASSERT_TRUE(NextCaseId(db, dir + "/Archive/", "", next, why)) << why;
    // The set-aside recording keeps its number: a new case does not take it.
    EXPECT_EQ(next, "0000002");
}

// Wilson then Frank: the first part is saved as a case and the second is
// recorded into the same folder. A program killed during the second part
// left its partial files inside the listed case.
TEST_F(AcquisitionPartTest, ASecondPartOfAKilledProgramLeavesTheSavedCaseAsItWas)
{
    record.CaseID = "0000001";
    const std::string caseFolder = dir + "/Archive/0000001";
    const auto contents = [](const std::string& folder) {
        std::map<std::string, std::string> files;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            std::string data;
            EXPECT_EQ(ReadWholeFile(entry.path(), data), FileReadResult::Ok) << entry.path();
            files[entry.path().filename()] = data;
        }
        return files;
    };
    {
        cartsim::CCartSimulator cart;
        auto side = std::make_unique<cartsim::CLegacyRecorderSide>();
        cartsim::StreamPlan streamPlan;
        streamPlan.framesPerSecond = 0;
        streamPlan.frameLimit = 13000;
        side->SetPlan(streamPlan);
        ASSERT_TRUE(cart.Ok());
        cart.Start(std::move(side));
        host.m_devices.Add({cart.PortPath(), 960000, 0, "NORVANEM1", ""});
        CAcquisitionPart wilson(host, sink, Setup(0), AnalysisSettings());
        ASSERT_TRUE(wilson.CreateSampleFiles());
        RecordAll(wilson);
        ASSERT_EQ(wilson.Finish(db, record, plan).state, 3);
        host.m_devices.Clear();
        host.m_curDevice = -1;
    }
    const auto savedFiles = contents(caseFolder);
    std::string savedCode;
    ASSERT_EQ(Rows(savedCode), 1);
    ASSERT_EQ(savedCode, "10");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cartsim::CCartSimulator cart;
        auto side = std::make_unique<cartsim::CLegacyRecorderSide>();
        cartsim::StreamPlan streamPlan;
        streamPlan.framesPerSecond = 1000;
        side->SetPlan(streamPlan);
        cart.Start(std::move(side));
        host.m_devices.Add({cart.PortPath(), 960000, 0, "NORVANEM1", ""});
        CAcquisitionPart frank(host, sink, Setup(1), AnalysisSettings());
        if (!frank.CreateSampleFiles() || frank.StartRecording() != 1)
            _exit(1);
        for (;;)
            std::this_thread::sleep_for(1s);
    }
    const std::string frankRaw = caseFolder + "/vcg.kdx";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::error_code error;
    while (std::chrono::steady_clock::now() < deadline && (fs::file_size(frankRaw, error) < 6000 || error))
        std::this_thread::sleep_for(20ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GE(fs::file_size(frankRaw), 6000u) << "the second part never began";
    const uintmax_t recorded = fs::file_size(frankRaw);

    const InterruptedWorkReport report = RemoveInterruptedWork(db, dir + "/Archive");
    EXPECT_EQ(report.partsSetAside, 1);
    // Compared whole but never printed: the recordings run to megabytes.
    const auto after = contents(caseFolder);
    std::string names;
    for (const auto& [name, data] : after)
        names += name + " (" + std::to_string(data.size()) + " bytes) ";
    EXPECT_TRUE(after == savedFiles) << names;
    std::string code;
    EXPECT_EQ(Rows(code), 1);
    EXPECT_EQ(code, "10");
    EXPECT_FALSE(fs::exists(dir + "/Archive/~recording-0000001"));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir + "/Archive/" + kUnsavedRecordingsFolder, error))
        aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0].filename().string().rfind("0000001-", 0), 0u) << aside[0];
    EXPECT_EQ(fs::file_size(aside[0] / "vcg.kdx"), recorded);
    EXPECT_TRUE(fs::exists(aside[0] / "pmsF.kdx"));
}

TEST_F(AcquisitionPartTest, NoFilesForAnEmptyCaseId)
{
    record.CaseID.clear();
    CAcquisitionPart part(host, sink, Setup(), AnalysisSettings());
    EXPECT_FALSE(part.CreateSampleFiles());
    EXPECT_TRUE(fs::is_empty(dir + "/Archive"));
}

} // namespace
