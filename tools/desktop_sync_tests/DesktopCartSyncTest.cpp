// The desktop cart (the real tavroa program, as scripts/run-cart starts it)
// beside the workstation on one machine: the workstation's own port search
// and case download reach the cart through the serial device the desktop
// cart bridges to its sync port, and get the cart's cases. A cart whose
// screen is not its main menu is found, and said to be busy. A program
// update sent on the same link shows the cart's update screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/desktop/tests/ChildProgram.h"
#include "cart/sync/ProgramPackage.h"
#include "cartproto/SevenBit.h"
#include "cartproto/SyncCommands.h"
#include "platform/AdoDatabase.h"
#include "platform/SerialPort.h"
#include "platform/tests/TempFolder.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/CaseDownloadLink.h"
#include "workstation/core/SerialPortStream.h"
#include "workstation/download/CartDownloadLink.h"
#include "workstation/download/CaseDownloadJob.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Two cases in the desktop cart's archive before it starts, written with
// the cart's own patient table.
void StoreCartCases(const std::string& programDir)
{
    fs::create_directories(programDir + "/archive");
    SetCartPath(CartPathId::ProgramDir, programDir);
    g_Settings = DeviceSettings();
    ASSERT_EQ(OpenDatabase(), 0);
    const char* names[] = {"Alpha", "Beta"};
    for (int i = 0; i < 2; ++i) {
        cartsynth::Options options;
        options.duration_ms = 8000;
        options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
        options.seed = static_cast<uint32_t>(i + 1);
        const std::vector<int16_t> samples = cartsynth::Generate(options).samples;
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "2024010203040%d", i);
        std::snprintf(patient.szName, sizeof patient.szName, "%s", names[i]);
        std::snprintf(patient.szDateTime, sizeof patient.szDateTime, "2024-01-02 03:04:0%d", i);
        GetNextPatientNum(&patient);
        ASSERT_EQ(SaveNewPatientInfo(&patient), 1);
        std::ofstream out(GetArchiveDir() + patient.szID + ".ecg", std::ios::binary);
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    }
    CloseDatabase();
    ResetCartPaths();
}

class DesktopCartSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
            GTEST_SKIP() << "no desktop (run the tests under xvfb-run)";
        root = temp.Path() + "/root";
        StoreCartCases(root + "/program");
        programDir = temp.Path() + "/workstation/";
        fs::create_directories(programDir + "Archive");
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    }
    // The script's sign that the test is done with a step.
    void Sign(const std::string& name) { std::ofstream(root + "/" + name).put('\n'); }

    TempFolder temp;
    std::string root;
    std::string programDir;
    CADODatabase db;
};

TEST_F(DesktopCartSyncTest, WorkstationFindsAndDownloadsTheDesktopCartsCases)
{
    const std::string script = temp.Path() + "/script.txt";
    std::ofstream(script) << "wait Gather\n"
                             "echo gather\n"
                             "wait-file "
                          << root
                          << "/go-main\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "echo main\n"
                             "wait-file "
                          << root
                          << "/go-archive\n"
                             "key Right\n"
                             "tap 250 150\n"
                             "wait Archive\n"
                             "echo archive\n"
                             "wait-file "
                          << root
                          << "/go-off\n"
                             "key Enter\n"
                             "wait TVX-EKG\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n";
    ChildProgram cart({TAVROA_PROGRAM, "--device-root", root, "--script", script});
    ASSERT_TRUE(cart.Started());
    // The cart says where the workstation reaches it.
    std::string port;
    {
        std::string line;
        const auto end = ChildProgram::Clock::now() + 60s;
        const std::string said = "tavroa: workstation serial port ";
        while (port.empty() && cart.NextLine(line, end))
            if (line.rfind(said, 0) == 0)
                port = line.substr(said.size());
    }
    ASSERT_EQ(port, root + "/workstation-sync");
    ASSERT_TRUE(cart.WaitForLine("gather", 60s));

    // The recording screen is open: the port search finds the cart all the
    // same, named in the settings' port list, and the download is told it
    // is busy.
    CCartLinkHost host;
    host.appDir = programDir;
    host.settings.portPaths = {port};
    host.settings.roots.devRoot = temp.Path() + "/no-dev";
    host.settings.roots.sysRoot = temp.Path() + "/no-sys";
    host.StartPortSearch();
    ASSERT_TRUE(host.WaitForPortSearch(60000));
    const std::vector<DEVICE_INFO> found = host.m_devices.Snapshot();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].portName, port);
    EXPECT_EQ(found[0].modelName, "TAVROY");

    std::unique_ptr<CSerialPort> serial = OpenComPort(found[0].portName, found[0].baudRate);
    ASSERT_TRUE(serial);
    SerialPortStream stream(*serial);
    std::atomic<bool> stop {false};
    CCartDownloadLink link(stream, &stop);
    EXPECT_FALSE(link.EnterDownloadMode(true));
    EXPECT_TRUE(link.CartBusy());

    // At the main menu the cart lists and hands over its cases.
    Sign("go-main");
    ASSERT_TRUE(cart.WaitForLine("main", 60s));
    ASSERT_TRUE(link.EnterDownloadMode(false));
    EXPECT_FALSE(link.CartBusy());
    DownloadJobSettings settings;
    settings.programDir = programDir;
    settings.archiveDir = programDir + "Archive";
    ASSERT_TRUE(link.ReadIdentity(settings.identity));
    int count = 0;
    ASSERT_TRUE(link.ReadCaseCount(count));
    ASSERT_EQ(count, 2);
    std::vector<tgDEVICECASEINFO> records;
    ASSERT_TRUE(link.ReadCaseInfos(count, settings.catalogue, records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].szName, "Beta"); // newest first
    EXPECT_EQ(records[1].szName, "Alpha");
    DownloadOutcome outcome;
    ASSERT_EQ(DownloadSelectedCases(link, db, records, {0, 1}, settings, stop, {}, {}, outcome), 1);
    EXPECT_EQ(outcome.completed, (std::vector<int> {0, 1}));
    for (const tgDEVICECASEINFO& record : records) {
        const std::string ecg = settings.archiveDir + "/" + record.LocalCaseID + "/ecg.kdx";
        ASSERT_TRUE(fs::exists(ecg)) << ecg;
        // 8 s at 1000 frames a second of 12 leads after the conversion.
        EXPECT_NEAR(static_cast<double>(fs::file_size(ecg)) / 24, 8000, 10) << ecg;
    }

    // Another screen of the main menu: busy again.
    Sign("go-archive");
    ASSERT_TRUE(cart.WaitForLine("archive", 60s));
    EXPECT_FALSE(link.EnterDownloadMode(false));
    EXPECT_TRUE(link.CartBusy());

    Sign("go-off");
    EXPECT_EQ(cart.Wait(60s), 0);
}

// The cart says where the workstation reaches it. Results: the port; empty
// when it never said.
std::string WorkstationPort(ChildProgram& cart)
{
    std::string line;
    const auto end = ChildProgram::Clock::now() + 60s;
    const std::string said = "tavroa: workstation serial port ";
    while (cart.NextLine(line, end))
        if (line.rfind(said, 0) == 0)
            return line.substr(said.size());
    return "";
}

// The next byte from the cart; -1 when none came within the limit.
int NextByte(cartproto::IByteStream& stream, std::chrono::seconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        uint8_t byte = 0;
        const int got = stream.Read(&byte, 1);
        if (got < 0)
            return -1;
        if (got == 1)
            return byte;
    }
    return -1;
}

bool Send(cartproto::IByteStream& stream, const std::vector<uint8_t>& bytes)
{
    return stream.Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// A program update (command 0xA0) on the sync link opens the update screen
// over the main menu, which follows the transfer and the install and
// closes after it. What went wrong: the sync service ran the update with
// no screen at all, as nothing in the program opened it.
TEST_F(DesktopCartSyncTest, ProgramUpdateOnTheLinkShowsTheUpdateScreenUntilItEnds)
{
    // The new program, as a package of the kind the cart installs.
    const std::string tree = temp.Path() + "/tree";
    fs::create_directories(tree + "/tavroa");
    std::ofstream(tree + "/tavroa/tavroa") << std::string(3000, 'n');
    const std::string packagePath = temp.Path() + "/package.tgz";
    ASSERT_TRUE(cartsync::BuildProgramPackage(tree, packagePath));
    std::string package;
    {
        std::ifstream in(packagePath, std::ios::binary);
        package.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(package.empty());

    const std::string screen = std::string(TEST_ARTIFACTS_DIR) + "/cart-update-screen-from-the-link.png";
    fs::create_directories(TEST_ARTIFACTS_DIR);
    fs::remove(screen);
    const std::string script = temp.Path() + "/script.txt";
    std::ofstream(script) << "wait Gather\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "echo main\n"
                             "wait Update Dialog\n"
                             "echo update\n"
                             "sleep 500\n"
                             "snapshot "
                          << screen
                          << "\n"
                             "wait TVX-EKG\n"
                             "echo update-closed\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n";
    ChildProgram cart({TAVROA_PROGRAM, "--device-root", root, "--script", script});
    ASSERT_TRUE(cart.Started());
    const std::string port = WorkstationPort(cart);
    ASSERT_EQ(port, root + "/workstation-sync");
    ASSERT_TRUE(cart.WaitForLine("main", 60s));

    std::unique_ptr<CSerialPort> serial = OpenComPort(port, 115200);
    ASSERT_TRUE(serial);
    SerialPortStream stream(*serial);
    namespace sc = cartproto::sync;
    ASSERT_TRUE(Send(stream, {sc::kLinkCheck}));
    ASSERT_EQ(NextByte(stream), sc::kLinkCheck);

    // Size in four 7-bit groups, then the version 1.07.
    const auto size = static_cast<uint32_t>(package.size());
    ASSERT_TRUE(Send(stream, {sc::kProgramUpdate, static_cast<uint8_t>((size >> 21) & 0x7F),
                              static_cast<uint8_t>((size >> 14) & 0x7F), static_cast<uint8_t>((size >> 7) & 0x7F),
                              static_cast<uint8_t>(size & 0x7F), 1, 7}));
    ASSERT_EQ(NextByte(stream), sc::kProgramUpdate);
    for (size_t at = 0, block = 0; at < package.size(); at += 140, ++block) {
        const size_t n = std::min<size_t>(140, package.size() - at);
        const std::vector<uint8_t> packed =
            cartproto::PackSevenBit(reinterpret_cast<const uint8_t*>(package.data()) + at, n);
        ASSERT_TRUE(Send(stream, packed));
        ASSERT_EQ(NextByte(stream), sc::kAck) << "block " << block;
    }

    EXPECT_TRUE(cart.WaitForLine("update", 60s)) << "no update screen";
    EXPECT_TRUE(cart.WaitForLine("update-closed", 60s)) << "the update screen did not close";
    EXPECT_EQ(cart.Wait(60s), 0);
    // The program the screen reported is in place.
    std::ifstream installed(root + "/opt/tavroa/tavroa", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}), std::string(3000, 'n'));
}

} // namespace
