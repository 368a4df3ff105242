// The pieces of a desktop run without a window: the options, the input
// script and the device root.
#include "cart/desktop/CartScript.h"
#include "cart/desktop/DesktopCart.h"
#include "cart/desktop/DeviceRoot.h"
#include "cart/desktop/PtyBridge.h"
#include "cart/gui/tests/CartTempFolder.h"
#include "cart/base/CartPaths.h"
#include "cart/shell/CommandRules.h"
#include "cart/shell/ShellCommand.h"
#include "cart/printer/UsbPrinterSpool.h"
#include "cart/shell/ShellWiring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// One row of the options table: what goes in and what must come out. A null environment means that
// the variable is unset. root, script and left are compared only where ok is true, so the failing
// rows leave them empty.
struct OptionCase {
    std::vector<std::string> args;
    const char* environment;
    bool ok;
    std::string root;
    std::string script;
    std::vector<std::string> left;
};

TEST(DesktopOptionsTest, TakesItsOptionsAndLeavesTheCartsOwn)
{
    // The rows fix these rules: a value may follow its option or be joined to it with "=", the
    // command line wins over the environment, an option without its value is an error, and so is a
    // script without a device root.
    const std::vector<OptionCase> cases = {
        {{"tavroa"}, nullptr, true, "", "", {"tavroa"}},
        {{"tavroa", "57600"}, nullptr, true, "", "", {"tavroa", "57600"}},
        {{"tavroa", "--device-root", "/tmp/r", "57600"}, nullptr, true, "/tmp/r", "", {"tavroa", "57600"}},
        {{"tavroa", "--device-root=/tmp/r", "--script", "s.txt"}, nullptr, true, "/tmp/r", "s.txt", {"tavroa"}},
        {{"tavroa"}, "/tmp/env", true, "/tmp/env", "", {"tavroa"}},
        {{"tavroa", "--device-root", "/tmp/r"}, "/tmp/env", true, "/tmp/r", "", {"tavroa"}},
        {{"tavroa", "--device-root"}, nullptr, false, "", "", {}},
        {{"tavroa", "--script", "s.txt"}, nullptr, false, "", "", {}},
    };
    for (const OptionCase& c : cases) {
        // The variable belongs to the whole process, so each row sets or clears it. Otherwise
        // /tmp/env from an earlier row would still be there as a root for the last row, which must
        // fail for want of one.
        if (c.environment)
            setenv(kDeviceRootVariable, c.environment, 1);
        else
            unsetenv(kDeviceRootVariable);
        // argv needs writable characters and the table is const, so the row is copied. The
        // pointers stay good because storage is not changed after they are taken.
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv;
        for (std::string& a : storage)
            argv.push_back(a.data());
        // As for main, a null stands behind the last argument. The check after the loop wants it
        // there again at the new argc, once the taken options are gone.
        argv.push_back(nullptr);
        // argc is changed in place: for "tavroa --device-root /tmp/r 57600" it goes in as 4 and
        // comes back as 2.
        int argc = static_cast<int>(storage.size());
        DesktopCartOptions options;
        std::string error;
        const bool ok = TakeDesktopOptions(argc, argv.data(), options, &error);
        const std::string name = c.args.size() > 1 ? c.args[1] : "(none)";
        EXPECT_EQ(ok, c.ok) << name;
        if (!ok) {
            EXPECT_FALSE(error.empty()) << name;
            // After a refusal only the error text counts; what argv and options hold then is not
            // part of the rule.
            continue;
        }
        EXPECT_EQ(options.deviceRoot, c.root) << name;
        EXPECT_EQ(options.script, c.script) << name;
        // This has to be an ASSERT, because the loop below uses argc to index c.left.
        ASSERT_EQ(argc, static_cast<int>(c.left.size())) << name;
        for (int i = 0; i < argc; ++i)
            EXPECT_EQ(argv[i], c.left[i]) << name;
        EXPECT_EQ(argv[argc], nullptr) << name;
    }
    unsetenv(kDeviceRootVariable);
}

// Each run of the desktop cart numbers its strips on from the paper that
// is there already (every start began at strip-001 and overwrote it).
TEST(DesktopPaperTest, StripsAreNumberedOnFromThoseThere)
{
    CartTempFolder folder;
    const std::string paper = folder.File("paper");
    std::filesystem::create_directories(paper);
    EXPECT_EQ(NextStripFile(paper), paper + "/strip-001.png");
    // The highest number decides, not the count of files or the first gap: with 1, 3 and 7 there
    // the next is 8, though 2 is free. Names without a number after "strip-" and other files are
    // passed over.
    for (const char* name : {"strip-001.png", "strip-007.png", "strip-003.png", "strip-x.png", "notes.txt"})
        folder.Write(std::string("paper/") + name, "");
    EXPECT_EQ(NextStripFile(paper), paper + "/strip-008.png");
    // Three digits are the least width, not a limit: 999 is followed by 1000.
    folder.Write("paper/strip-999.png", "");
    EXPECT_EQ(NextStripFile(paper), paper + "/strip-1000.png");
}

TEST(CartScriptTest, ParsesStepsAndNamesTheBadLine)
{
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(ParseCartScript("# a comment\n\nwait Confirm Dialog\nkey enter\ntap 1023 599\nsleep 20\n"
                                "snapshot out/a b.png\n",
                                steps, &error))
        << error;
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].text, "Confirm Dialog");
    EXPECT_EQ(steps[0].line, 3);
    // The number fields are shared between the kinds of step: x holds the key code of a key, the
    // column of a tap and the length of a sleep.
    EXPECT_EQ(steps[1].x, KEY_ENTER);
    // 1023 and 599 are the last column and row that are accepted; the bad lines below go one
    // further, with x 1024 and y 600.
    EXPECT_EQ(steps[2].x, 1023);
    EXPECT_EQ(steps[2].y, 599);
    EXPECT_EQ(steps[3].x, 20);
    EXPECT_EQ(steps[4].text, "out/a b.png");

    // Unknown words and keys, missing or extra arguments and numbers out of range are all refused.
    // A colour needs exactly six hex digits: B4000 is one short, and B4000G has six characters but
    // G is no digit.
    for (const char* bad :
         {"press E", "key Hyper", "key", "tap 1024 0", "tap 5", "tap 1 2 3", "sleep -1", "wait", "snapshot",
          "wait-pixel 5 5", "wait-pixel 1 2 B4000", "wait-pixel 1 2 B4000G", "wait-pixel 1 600 B40000"}) {
        EXPECT_FALSE(ParseCartScript(std::string("wait Gather\n") + bad + "\n", steps, &error)) << bad;
        // rfind with position 0 looks only at the start of the text, so this asks whether the
        // error begins with the line number.
        EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << error;
    }
}

TEST(CartScriptTest, RunsInOrderAndStopsAtAFailedStep)
{
    std::vector<ScriptStep> steps;
    ASSERT_TRUE(ParseCartScript("key F10\ntap 3 4\nsnapshot a.png\nkey E\n", steps, nullptr));
    std::vector<std::string> done;
    ScriptActions actions;
    actions.key = [&](int key) { done.push_back("key " + std::to_string(key)); };
    actions.tap = [&](int x, int y) { done.push_back("tap " + std::to_string(x) + " " + std::to_string(y)); };
    // The call is noted before it reports failure, so the failed snapshot is itself in the list.
    // The key E behind it must not be.
    actions.snapshot = [&](const std::string& file) {
        done.push_back("snapshot " + file);
        return false;
    };
    std::atomic<bool> stop {false};
    std::string error;
    EXPECT_FALSE(RunCartScript(steps, actions, stop, &error));
    // The number is the line in the script, counted from 1, not the index of the step.
    EXPECT_EQ(error, "line 3: cannot save a.png");
    // 68 is KEY_F10 in the Linux input codes.
    EXPECT_EQ(done, (std::vector<std::string> {"key 68", "tap 3 4", "snapshot a.png"}));
}

TEST(CartScriptTest, WaitFileWaitsForTheSignFromOutside)
{
    CartTempFolder folder;
    const std::string sign = folder.File("go");
    std::vector<ScriptStep> steps;
    ASSERT_TRUE(ParseCartScript("wait-file " + sign + "\nkey E\n", steps, nullptr));
    // Atomic because the outside thread reads it while the script may be counting it up.
    std::atomic<int> keys {0};
    ScriptActions actions;
    actions.key = [&](int) { ++keys; };
    std::atomic<bool> stop {false};
    // The key count is read before the sign is written; read afterwards, it would race with the
    // script, which may go on at once.
    std::thread outside([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(keys.load(), 0) << "the key waits for the sign";
        folder.Write("go", "");
    });
    std::string error;
    // An EXPECT, so that a failed run still reaches the join: destroying a thread that was not
    // joined ends the whole program.
    EXPECT_TRUE(RunCartScript(steps, actions, stop, &error)) << error;
    outside.join();
    EXPECT_EQ(keys.load(), 1);
}

TEST(CartScriptTest, WaitPixelWaitsUntilTheScreenShowsTheColour)
{
    std::vector<ScriptStep> steps;
    ASSERT_TRUE(ParseCartScript("wait-pixel 520 45 b40000\nkey E\n", steps, nullptr));
    ASSERT_EQ(steps.size(), 2u);
    // The colour is kept as 0xRRGGBB, and small hex letters are taken as well as capitals.
    EXPECT_EQ(steps[0].colour, 0xB40000u);
    std::atomic<int> looks {0};
    // Starts at -1, so a wait that ended before the fifth look fails the check for 0 below instead
    // of passing by chance.
    std::atomic<int> keysBefore {-1};
    std::atomic<int> keys {0};
    ScriptActions actions;
    // The colour is given only for the point in the script, so the run can succeed only if both
    // coordinates arrive unchanged.
    actions.pixel = [&](int x, int y, uint32_t& rgb) {
        if (x != 520 || y != 45)
            return false;
        // Black for the first looks, then the colour: a screen still drawing.
        rgb = ++looks > 5 ? 0xB40000u : 0u;
        // The fifth look is the last black one; the sixth shows the colour. No key may have been
        // sent by then.
        if (looks == 5)
            keysBefore = keys.load();
        return true;
    };
    actions.key = [&](int) { ++keys; };
    std::atomic<bool> stop {false};
    std::string error;
    EXPECT_TRUE(RunCartScript(steps, actions, stop, &error)) << error;
    EXPECT_EQ(keysBefore.load(), 0) << "the key waits for the colour";
    EXPECT_EQ(keys.load(), 1);
}

// "wait" lasts until the screen is drawn, not only up: a window is active
// before it paints. What went wrong: a snapshot right after the damaged
// table's notice came up was black when the machine was busy.
TEST(CartScriptTest, WaitLastsUntilTheScreenIsDrawn)
{
    std::vector<ScriptStep> steps;
    ASSERT_TRUE(ParseCartScript("wait Confirm Dialog\nsnapshot a.png\n", steps, nullptr));
    std::atomic<int> looks {0};
    std::atomic<int> drawnLooks {0};
    // -1 stands for a snapshot that was never taken.
    int looksAtSnapshot = -1;
    ScriptActions actions;
    // The caption fits from the first look on, so only activeDrawn can hold the script back.
    actions.activeCaption = [] { return std::string("Confirm Dialog"); };
    // Up at once, drawn from the sixth look on.
    actions.activeDrawn = [&] { return ++looks > 5 && ++drawnLooks > 0; };
    actions.snapshot = [&](const std::string&) {
        // drawnLooks grows only on looks that answer true, since the && stops at the first five.
        // It is therefore 0 if the snapshot came too early.
        looksAtSnapshot = drawnLooks.load();
        return true;
    };
    std::atomic<bool> stop {false};
    std::string error;
    EXPECT_TRUE(RunCartScript(steps, actions, stop, &error)) << error;
    // Exactly 1: the wait ends at the first look that finds the screen drawn, and nothing looks
    // again before the snapshot.
    EXPECT_EQ(looksAtSnapshot, 1) << "the snapshot waits for the screen to be drawn";
}

// Gives each test a small program folder to link from: an executable, a language folder and a
// conclusion text. The cart's paths, the command settings and PATH belong to the whole process, so
// what a test changes is put back afterwards.
class DeviceRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCartPaths();
        // Copied into a string, because a later setenv may make the pointer from getenv invalid.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::filesystem::create_directories(folder.File("program/language"));
        folder.Write("program/tavroa", "");
        // The execute permission makes this file a program like those of a build, which Prepare
        // must not link into the root.
        std::filesystem::permissions(folder.File("program/tavroa"), std::filesystem::perms::owner_all);
        folder.Write("program/conclusion.en", "\r\n");
    }
    void TearDown() override
    {
        ResetCartPaths();
        // Empty texts end the noting of commands that Prepare turned on; otherwise later tests
        // would go on with this test's root and log.
        SetCommandDeviceRoot("");
        SetCommandLog("");
        setenv("PATH", m_path.c_str(), 1);
    }

    CartTempFolder folder;
    std::string m_path;
};

TEST_F(DeviceRootTest, EveryDeviceLivesUnderTheRoot)
{
    // The file is there before Prepare runs, as if the user had made it, and must come through
    // unchanged.
    std::filesystem::create_directories(folder.File("root/proc"));
    folder.Write("root/proc/cpuinfo", "Hardware : RK3308\n");
    CDeviceRoot root;
    std::string error;
    ASSERT_TRUE(root.Prepare(folder.File("root"), folder.File("program"), &error)) << error;

    // The paths are compared as text, so the root is resolved first: a temporary folder reached
    // through a link would otherwise have a different beginning.
    const std::string base = std::filesystem::canonical(folder.File("root")).string();
    // Runs up to Count, so a path added to the list later is checked too. ProgramDir is compared
    // in full below.
    for (int i = 0; i < static_cast<int>(CartPathId::Count); ++i) {
        const auto id = static_cast<CartPathId>(i);
        if (id != CartPathId::ProgramDir) {
            EXPECT_EQ(CartPath(id).rfind(base + "/", 0), 0u) << CartPath(id);
        }
    }
    EXPECT_EQ(CartPath(CartPathId::KeyBoard), base + "/dev/tvdev/skbfd");
    EXPECT_EQ(CartPath(CartPathId::UsbArchiveDir), base + "/mnt/tavroa_archive/");
    EXPECT_EQ(CartPath(CartPathId::ProgramDir), base + "/program");
    EXPECT_TRUE(std::filesystem::is_symlink(base + "/program/language"));
    EXPECT_FALSE(std::filesystem::exists(base + "/program/tavroa")) << "programs stay where they were built";
    EXPECT_TRUE(std::filesystem::is_symlink(base + "/program/conclusion.en")) << "the conclusion texts are found";
    EXPECT_EQ(folder.Read("root/proc/cpuinfo"), "Hardware : RK3308\n") << "a kernel file of the user stays";
    EXPECT_TRUE(std::filesystem::is_directory(CartPath(CartPathId::UsbMountPoint)));
    // The USB printer is a file a user can open, known by its device ID.
    EXPECT_TRUE(std::filesystem::is_regular_file(base + "/dev/lp0"));
    EXPECT_TRUE(std::filesystem::is_regular_file(base + "/sys/class/usbmisc/lp0/device/ieee1284_id"));
    EXPECT_EQ(IdentifyUsbPrinter().type, kPrintTypePcl5);

    // The key board's device is the simulator's pseudo-terminal.
    const int port = open(CartPath(CartPathId::KeyBoard).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(port, 0);
    // A key press arrives as two bytes, 0x83 and then the key's number. The port was opened
    // without O_NONBLOCK, so the read waits for them and no sleep is needed.
    ASSERT_TRUE(root.Board().PressKey(13));
    uint8_t packet[2] = {};
    EXPECT_EQ(read(port, packet, 2), 2);
    EXPECT_EQ(packet[0], 0x83);
    EXPECT_EQ(packet[1], 13);
    close(port);

    // The workstation's end of the sync port is there for the bridge.
    EXPECT_TRUE(std::filesystem::is_symlink(root.WorkstationPortPath()));
    // Compares where the two links lead, not their own names, which differ.
    EXPECT_EQ(std::filesystem::read_symlink(CartPath(CartPathId::SyncPortBridge)),
              std::filesystem::read_symlink(CartPath(CartPathId::SyncPort)))
        << "the link opens the same device, whichever name the main screen gives";
}

// No command of the cart reaches this machine on a desktop: a command that
// would run leaves a mark, and none is left.
TEST_F(DeviceRootTest, CommandsAreOnlyNoted)
{
    const std::string marks = folder.File("ran");
    std::filesystem::create_directories(folder.File("bin"));
    for (const char* program : {"killall", "ifconfig", "sync", "udhcpc"})
        folder.Write(std::string("bin/") + program, "#!/bin/sh\necho \"$0\" >> " + marks + "\n");
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("bin")))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all);
    setenv("PATH", (folder.File("bin") + ":" + m_path).c_str(), 1);

    CDeviceRoot root;
    std::string error;
    ASSERT_TRUE(root.Prepare(folder.File("root"), folder.File("program"), &error)) << error;
    // Commands can go out as a shell line, as an argument vector or through the Wi-Fi rules. Each
    // way must report 0, as if the command had worked, so that the callers carry on.
    EXPECT_EQ(RunShellCommand("sync"), 0);
    EXPECT_EQ(RunCommandArgv({"ifconfig", "rausb0", "down"}), 0);
    // Filled beforehand to show that the output is cleared, not merely left alone, when nothing
    // runs.
    std::string output = "left over";
    EXPECT_EQ(RunWifiCommand({"killall", "udhcpc"}, &output), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(RunWifiCommand({"udhcpc", "-i", "rausb0", "-n"}, nullptr), 0);
    EXPECT_EQ(RunWifiCommand({"killall", "tavroa"}, nullptr), -1) << "refused vectors are not even noted";
    EXPECT_FALSE(std::filesystem::exists(marks)) << folder.Read("ran");
    // Five calls leave four lines: one per command in the order of the calls, with the arguments
    // joined by spaces and the refused killall missing.
    EXPECT_EQ(folder.Read("root/commands.log"), "sync\nifconfig rausb0 down\nkillall udhcpc\nudhcpc -i rausb0 -n\n");
}

// The desktop cart joins its sync port to the workstation's device: bytes
// cross both ways, also after the workstation closed and opened its port.
TEST(PtyBridgeTest, BytesCrossBothWays)
{
    CPtyDevice cart, workstation;
    ASSERT_TRUE(cart.IsOpen() && workstation.IsOpen());
    CPtyBridge bridge;
    // The bridge holds the master ends, while the test opens the slave ends and plays the two
    // programs that talk through them.
    ASSERT_TRUE(bridge.Start(cart.Master(), workstation.Master()));
    // Raw mode is needed because a terminal by default echoes its input and holds it back until a
    // line end, and these packets have none. The lambda hides the system's open, hence the :: in
    // its body.
    auto open = [](const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios tio {};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
        return fd;
    };
    // The bytes may come in pieces, so they are gathered until n are there or five seconds are
    // over. The short poll lets the time limit be checked; when it runs out the shorter text is
    // returned and the comparison fails.
    auto receive = [](int fd, size_t n) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p {fd, POLLIN, 0};
            char buffer[64];
            if (poll(&p, 1, 100) == 1) {
                const ssize_t r = read(fd, buffer, sizeof buffer);
                if (r > 0)
                    got.append(buffer, static_cast<size_t>(r));
            }
        }
        return got;
    };
    const int cartPort = open(cart.SlavePath());
    // The cart's port stays open through both rounds and only the workstation's is closed and
    // opened again. While no slave is open the master reports a hang-up, and the bridge has to
    // outlast that.
    for (int round = 0; round < 2; ++round) {
        const int workstationPort = open(workstation.SlavePath());
        ASSERT_GE(workstationPort, 0);
        ASSERT_EQ(write(workstationPort, "\x91\x86", 2), 2);
        EXPECT_EQ(receive(cartPort, 2), "\x91\x86") << round;
        ASSERT_EQ(write(cartPort, "\x91\x86\x00\x02", 4), 4);
        // The length is given because the packet contains a zero byte; without it the expected
        // text would end after two bytes.
        EXPECT_EQ(receive(workstationPort, 4), std::string("\x91\x86\x00\x02", 4)) << round;
        close(workstationPort);
    }
    close(cartPort);
    bridge.Stop();
}

TEST_F(DeviceRootTest, AStartReplacesTheLinksOfTheLastOne)
{
    std::string error;
    std::string first;
    {
        // This root is destroyed at the end of the block, so the second start meets what a
        // finished run leaves behind.
        CDeviceRoot root;
        ASSERT_TRUE(root.Prepare(folder.File("root"), folder.File("program"), &error)) << error;
        first = std::filesystem::read_symlink(CartPath(CartPathId::PowerBoard)).string();
    }
    // Removed first, because writing to a link would write to what it points at instead of putting
    // a plain file in its place.
    std::filesystem::remove(folder.File("root/dev/tvdev/syncfd"));
    folder.Write("root/dev/tvdev/syncfd", "a device of the user's own");
    CDeviceRoot root;
    ASSERT_TRUE(root.Prepare(folder.File("root"), folder.File("program"), &error)) << error;
    // Compared with the new simulator's own device and not with the first target: the system may
    // hand out the same pseudo-terminal number again, so the two targets can be equal.
    EXPECT_EQ(std::filesystem::read_symlink(CartPath(CartPathId::PowerBoard)).string(),
              root.Board().SlavePath(CKeyBoardSimulator::kPower));
    EXPECT_FALSE(std::filesystem::is_symlink(CartPath(CartPathId::SyncPort)));
    EXPECT_FALSE(first.empty());
}

TEST(DeviceRootFailureTest, ARootThatIsAFileIsRefused)
{
    CartTempFolder folder;
    // A plain file stands where the root should be, so no folders can be made under it.
    folder.Write("file", "");
    CDeviceRoot root;
    std::string error;
    EXPECT_FALSE(root.Prepare(folder.File("file"), folder.Path(), &error));
    EXPECT_FALSE(error.empty());
    // This test does not use the fixture, so it resets the paths itself.
    ResetCartPaths();
}

} // namespace

TEST_F(DeviceRootTest, TheStorageIsWhatItsFolderHoldsAndWhatThisMachineHasLeft)
{
    std::filesystem::create_directories(folder.File("store/program/archive"));
    std::filesystem::create_directories(folder.File("store/mnt/tavroa_archive"));
    folder.Write("store/program/archive/1.ecg", std::string(3000, 'a'));
    folder.Write("store/program/archive/patients.db", std::string(5000, 'b'));
    folder.Write("store/mnt/tavroa_archive/2.ecg", std::string(7000, 'c'));
    // A linked resource folder is the program's, not the storage's.
    std::filesystem::create_directory_symlink(folder.File("program"), folder.File("store/program/language"));
    // The mount point tells the measurement which folder inside the store belongs to the USB disk.
    // TearDown resets it.
    SetCartPath(CartPathId::UsbMountPoint, folder.File("store/mnt"));

    unsigned long long total = 0, free = 0;
    ASSERT_EQ(MeasureStorageFolder(folder.File("store"), total, free), 1);
    // The total is the free space plus the files' bytes, so the difference is what the folder
    // holds: 3000 + 5000 = 8000. With the USB folder it would be 15000, and following the language
    // link would add the two bytes of conclusion.en.
    EXPECT_EQ(total - free, 8000u) << "the USB disk's folder is not the internal storage's";
    // Measured by itself, the mount point's folder does count its own files.
    ASSERT_EQ(MeasureStorageFolder(folder.File("store/mnt"), total, free), 1);
    EXPECT_EQ(total - free, 7000u);
    struct statvfs host {};
    ASSERT_EQ(statvfs(folder.File("store").c_str(), &host), 0);
    // Other programs write meanwhile: the free space is this machine's
    // within a little.
    const double hostFree = static_cast<double>(host.f_bavail) * host.f_frsize;
    EXPECT_NEAR(static_cast<double>(free), hostFree, 64.0 * 1024 * 1024);

    // A folder that is not there gives 0, where a successful measurement gives 1.
    EXPECT_EQ(MeasureStorageFolder(folder.File("no-such-folder"), total, free), 0);
}
