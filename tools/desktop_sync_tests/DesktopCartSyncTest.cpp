// The desktop cart (the real tavroa program, as scripts/run-cart starts it)
// beside the workstation on one machine: the workstation's own port search
// and case download reach the cart through the serial device the desktop
// cart bridges to its sync port, and get the cart's cases. A cart whose
// screen is not its main menu is found, and said to be busy.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/desktop/tests/ChildProgram.h"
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

} // namespace
