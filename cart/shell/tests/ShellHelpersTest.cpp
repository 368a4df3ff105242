// Shell helpers: speed codes, delays, drift-filter list, pace latch, serial
// number, archive space, low-battery alarm, charging animation, short-case
// removal.
#include "cart/base/tests/CartFolder.h"

#include "cart/archive/ArchiveCleanup.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/Settings.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/IdleTimers.h"
#include "cart/shell/InputEngine.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace {

// A rate between two table entries takes the lower one, so 115199 gives B57600. Rates below the
// smallest entry still give B50, and 2000000 stops at B1000000.
TEST(ShellHelpersTest, BaudRatesRoundDownToAStandardSpeed)
{
    const struct {
        int baud;
        speed_t speed;
    } cases[] = {
        {115199, B57600},    {115200, B115200}, {230400, B230400}, {74, B50}, {75, B75},
        {2000000, B1000000}, {921599, B576000}, {19199, B9600},    {0, B50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BaudToSpeed(c.baud), c.speed) << c.baud;
}

TEST(ShellHelpersTest, IdleDelaysFollowTheSettings)
{
    // The same setting value means different times in each table: 1 is 60 seconds for the lamp and
    // 30 for the screen saver. Values past the last delay give 0.
    const int lamp[] = {30, 60, 120, 300, 600, 0, 0};
    for (int value = 0; value < 7; ++value)
        EXPECT_EQ(LampTimeoutSeconds(value), lamp[value]) << value;
    const int saver[] = {0, 30, 60, 120, 300, 600, 0};
    for (int value = 0; value < 7; ++value)
        EXPECT_EQ(ScreenSaverTimeoutSeconds(value), saver[value]) << value;
    const int autoOff[] = {0, 60, 180, 300, 600, 900, 1800, 3600, 0};
    for (int value = 0; value < 9; ++value)
        EXPECT_EQ(AutoPowerOffTimeoutSeconds(value), autoOff[value]) << value;

    // The three values differ so that a mixed-up setting would show: lamp 2 is 120 seconds, screen
    // saver 4 is 300 and power-off 7 is 3600. The Apply calls read g_Settings, so it has to be
    // filled first.
    g_Settings.lamp = 2;
    g_Settings.screensaver = 4;
    g_Settings.autodown = 7;
    ApplyLampTimeout();
    ApplyScreenSaverTimeout();
    ApplyAutoPowerOffTimeout();
    EXPECT_EQ(TheInputEngine().BacklightSeconds(), 120);
    EXPECT_EQ(TheInputEngine().ScreenSaverSeconds(), 300);
    EXPECT_EQ(TheInputEngine().AutoPowerOffSeconds(), 3600);
    // The settings are global, so they go back to defaults for the tests that follow.
    g_Settings = DeviceSettings();
}

// The s001 switch puts value 7 in front of the list and s067 puts 6 before the final 2. A position
// therefore means a different filter under other switches: position 0 is 0 without s001 and 7 with
// it.
TEST(ShellHelpersTest, DriftFilterListFollowsTheFactorySwitches)
{
    const struct {
        int s001, s067;
        std::vector<int> values;
        int unknownPosition;
    } lists[] = {
        {0, 0, {0, 3, 4, 5, 1, 2}, 1},
        {0, 1, {0, 3, 4, 5, 1, 6, 2}, 0},
        {1, 0, {7, 0, 3, 4, 5, 1, 2}, 1},
        {1, 1, {7, 0, 3, 4, 5, 1, 6, 2}, 1},
    };
    for (const auto& list : lists) {
        g_BkSettings.dft001hz_switch = list.s001;
        g_BkSettings.dft067hz_switch = list.s067;
        for (size_t position = 0; position < list.values.size(); ++position) {
            EXPECT_EQ(DFTdropdownbarnum2filenum(static_cast<int>(position), 0), list.values[position]);
            // Each value is mapped back to its position under the same switches, so the two
            // conversions have to stay exact inverses.
            g_Settings.ecgdft = list.values[position];
            EXPECT_EQ(DFTfilenum2dropdownbarnum(), static_cast<int>(position));
        }
        // One past the end and -1 are both outside the list and fall back to filter 0.
        EXPECT_EQ(DFTdropdownbarnum2filenum(static_cast<int>(list.values.size()), 0), 0);
        EXPECT_EQ(DFTdropdownbarnum2filenum(-1, 0), 0);
        // 99 is in none of the lists, so the fallback position is used, and that depends on the
        // switches.
        g_Settings.ecgdft = 99;
        EXPECT_EQ(DFTfilenum2dropdownbarnum(), list.unknownPosition);
    }
    g_BkSettings = BkSettings();
    g_Settings = DeviceSettings();
}

TEST(ShellHelpersTest, PaceMarkOfADroppedSampleMovesToTheNextKeptOne)
{
    // The latch keeps state between calls, so a mark left by earlier samples could otherwise turn
    // up in this run.
    ResetPaceLatch();
    uint8_t marks[8] = {0, 0, 0, 0, 0, 1, 2, 0};
    std::vector<uint8_t> kept;
    for (int n = 0; n < 8; ++n) {
        // The call may rewrite the mark through the pointer, so the value is stored after it. Six
        // of the eight samples are kept, and the neighbouring marks 1 and 2 come out as a single 1
        // followed by 0.
        if (LatchPaceMark(n, &marks[n]))
            kept.push_back(marks[n]);
    }
    EXPECT_EQ(kept, (std::vector<uint8_t> {0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(LatchPaceMark(10, nullptr), 0);
}

TEST(ShellHelpersTest, SerialNumberLosesBlanksAndLineEnds)
{
    CartFolder folder;
    char buffer[40];
    SetCartPath(CartPathId::SerialNumber, folder.Write("serialno", "AB 12\r\n"));
    EXPECT_EQ(getSerialno(buffer), 0);
    EXPECT_STREQ(buffer, "AB12");
    EXPECT_FALSE(std::filesystem::exists(folder.File("run/serialnotmp")));

    SetCartPath(CartPathId::SerialNumber, folder.Write("serialno", " \r\n"));
    EXPECT_EQ(getSerialno(buffer), -1);
    // Forty digits and the terminator need 41 bytes, one more than the buffer holds, so the number
    // is refused rather than cut.
    SetCartPath(CartPathId::SerialNumber, folder.Write("serialno", std::string(40, '7')));
    EXPECT_EQ(getSerialno(buffer), -1);
    SetCartPath(CartPathId::SerialNumber, folder.Write("serialno", ""));
    EXPECT_EQ(getSerialno(buffer), -1);
    SetCartPath(CartPathId::SerialNumber, folder.File("missing"));
    EXPECT_EQ(getSerialno(buffer), -1);
}

TEST(ShellHelpersTest, ArchiveSpaceOfTheChosenStorage)
{
    CartFolder folder;
    SetCartPath(CartPathId::InternalStorage, folder.Path());
    SetCartPath(CartPathId::UsbMountPoint, folder.File("no-disk"));
    // Both start at 1 so that the zeros expected for the missing disk prove that a failed call
    // writes its outputs.
    unsigned total = 1, free = 1;
    EXPECT_EQ(GetArchiveFsUsage(total, free), 1);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    g_Settings.storagedevice = 1;
    EXPECT_EQ(GetArchiveFsUsage(total, free), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, 0u);
    g_Settings = DeviceSettings();
    EXPECT_EQ(GetFileSize(folder.File("no-disk").c_str()), 0);
}

// The sizes are reported in 32-bit values, so only the ratio can be kept for large disks. In KiB,
// 10 TiB is 10 * 2^30 and wraps to 2 * 2^30, while 4.1 TiB wraps to about 0.1 * 2^30; that is
// where 5 % instead of 41 % would come from. Exactly 4 TiB would wrap to 0.
TEST(ShellHelpersTest, ADiskBeyondWhatKiBHoldsKeepsItsFreeShare)
{
    constexpr unsigned long long kTiB = 1ull << 40;
    struct Case {
        unsigned long long total, free;
    };
    // 10 TiB with 4.1 TiB free cut to 32 bits of KiB would read 5 % free
    // and have the space check delete cases.
    for (const Case c : {Case {10 * kTiB, 4 * kTiB + kTiB / 10}, Case {4 * kTiB, kTiB}, Case {kTiB, kTiB / 20},
                         Case {(1ull << 62), (1ull << 61)}}) {
        // The case is captured by value because the installed function outlives this pass of the
        // loop.
        SetStorageMeasure([c](const std::string&, unsigned long long& total, unsigned long long& free) {
            total = c.total;
            free = c.free;
            return 1;
        });
        unsigned total = 0, free = 0;
        EXPECT_EQ(GetArchiveFsUsage(total, free), 1);
        ASSERT_GT(total, 0u);
        EXPECT_NEAR(static_cast<double>(free) / total, static_cast<double>(c.free) / static_cast<double>(c.total), 1e-6)
            << c.total << " bytes";
    }
    SetStorageMeasure([](const std::string&, unsigned long long&, unsigned long long&) { return 0; });
    unsigned total = 1, free = 1;
    EXPECT_EQ(GetArchiveFsUsage(total, free), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, 0u);
    // Takes the fake measure away again so that later tests do not use it.
    SetStorageMeasure({});
}

TEST(BatteryAlarmTest, AlarmRepeatsAtMostOncePerMinuteOrOnlyOnce)
{
    int alarms = 0;
    // The starter holds a reference to the local counter, so it has to be cleared before this test
    // returns.
    SetBatteryAlarmStarter([&] { ++alarms; });
    ResetBatteryAlarm();
    g_Settings.battery = 2;
    const time_t start = 1700000000;
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start), 1);
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start + 30), 0);
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start + 91), 1);
    // More than a minute has passed since the last alarm, but a report carrying the animation's
    // mark does not raise one.
    EXPECT_EQ(CheckLowBatteryAlarmAt(static_cast<int>(kChargeAnimationMark), start + 500), 0);
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start - 3600), 0) << "a clock set back restarts the minute";
    // Exactly 60 seconds after the restarted minute is enough for the next alarm.
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start - 3600 + 60), 1);

    ResetBatteryAlarm();
    // With setting 1 a whole hour brings no second alarm until ResetBatteryAlarm is called, and
    // with 0 there is none at all.
    g_Settings.battery = 1;
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start), 1);
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start + 3600), 0);
    g_Settings.battery = 0;
    ResetBatteryAlarm();
    EXPECT_EQ(CheckLowBatteryAlarmAt(0, start), 0);
    // Three alarms come from the repeating setting, at start, start + 91 and start - 3540, and one
    // from the once-only setting.
    EXPECT_EQ(alarms, 4);
    SetBatteryAlarmStarter(nullptr);
    g_Settings = DeviceSettings();
}

// Records the key-ups posted to the desktop and drops the other two kinds. Posts may come from
// another thread, so the lists are filled under the lock and WaitFor sleeps until enough have
// arrived.
class CountingSink : public CInputSink {
public:
    void PostKeyUp(InputWindow, int, uint32_t) override {}
    void PostKeyUpToDesktop(int scanCode, uint32_t param) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        codes.push_back(scanCode);
        params.push_back(param);
        m_changed.notify_all();
    }
    void SendKeyUpToDesktop(int, uint32_t) override {}
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Gives false after five seconds, so an animation that never posts fails the test instead
        // of hanging it.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return codes.size() >= count; });
    }
    std::vector<int> codes;
    std::vector<uint32_t> params;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

TEST(BatteryAlarmTest, ChargingAnimationCyclesTheFourChargeLevels)
{
    CartFolder folder;
    // These paths lead to files that do not exist, which keeps the engine off the real devices.
    SetCartPath(CartPathId::CpuInfo, folder.File("none"));
    SetCartPath(CartPathId::InputDevices, folder.File("none"));
    SetCartPath(CartPathId::PowerBoard, folder.File("none"));
    SetCartPath(CartPathId::KeyBoard, folder.File("none"));
    SetCartPath(CartPathId::PrinterBoard, folder.File("none"));
    SetCartPath(CartPathId::InputEventPrefix, folder.File("event"));
    CountingSink sink;
    InputEngineConfig config;
    config.sink = &sink;
    config.openTslib = false;
    config.startTimerThread = false;
    TheInputEngine().Init(std::move(config));

    // A period of 1 ms makes six frames arrive quickly. It is a global value and is set back at
    // the end.
    SetChargeAnimationPeriodMs(1);
    StartChargeAnimation(0, 3);
    StartChargeAnimation(0, 1);
    ASSERT_TRUE(sink.WaitFor(6));
    StopChargeAnimation();
    EXPECT_FALSE(IsChargeAnimationRunning());
    // The animation may post more frames before it stops, so only the first six are compared. The
    // lists are read without the lock, which is why the stop comes first.
    const std::vector<int> first(sink.codes.begin(), sink.codes.begin() + 6);
    EXPECT_EQ(first, (std::vector<int> {5, 6, 3, 4, 5, 6})) << "a second start while running is ignored";
    EXPECT_EQ(sink.params.front(), kChargeAnimationMark);
    StopChargeAnimation();
    TheInputEngine().Term();
    SetChargeAnimationPeriodMs(2000);
}

// A recording of 47999 bytes goes and one of 48000 stays, and a .recg file counts as a recording
// too. Row 4 has no file at all. Rows are visited from the highest iNum down, which gives the
// order 5, 4, 1 in the deleted list.
TEST(ArchiveCleanupTest, ShortOrMissingRecordingsAreRemoved)
{
    CartFolder folder;
    std::filesystem::create_directories(folder.File("program/archive"));
    folder.WriteProgram("archive/20240101000001.ecg", std::string(47999, 'x'));
    folder.WriteProgram("archive/20240101000002.ecg", std::string(48000, 'x'));
    folder.WriteProgram("archive/20240101000003.recg", std::string(50000, 'x'));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE patients (szID TEXT, iNum INTEGER);"
                           "INSERT INTO patients VALUES ('20240101000001', 1), ('20240101000002', 2),"
                           "('20240101000003', 3), ('20240101000004', 4), ('x'' OR ''1''=''1', 5),"
                           "('../../etc/passwd', 6);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::vector<std::string> deleted;
    EXPECT_EQ(CheckPatientsNotNormalsec(db, false, [&](const char* id) { deleted.push_back(id); }), 3);
    EXPECT_EQ(deleted, (std::vector<std::string> {"x' OR '1'='1", "20240101000004", "20240101000001"}));
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT group_concat(iNum) FROM (SELECT iNum FROM patients ORDER BY iNum)", -1, &count,
                       nullptr);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    // The remaining rows show that the quotes in row 5's id were treated as text; read as SQL, its
    // condition would have matched every row. The text belongs to the statement, so it is compared
    // before the finalize.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(count, 0)), "2,3,6");
    // An open statement would make sqlite3_close refuse, so it is finalized first.
    sqlite3_finalize(count);
    sqlite3_close(db);
    EXPECT_EQ(CheckPatientsNotNormalsec(nullptr, false, nullptr), -1);
}

} // namespace
