// The command helper link, the command rules, the in-process runner and the
// USB disk routines, with fake commands first on PATH and fake kernel
// lists.
#include "cart/base/tests/CartFolder.h"

#include "cart/archive/ArchiveCopy.h"
#include "cart/base/Settings.h"
#include "cart/shell/CommandHelper.h"
#include "cart/shell/CommandHelperServer.h"
#include "cart/shell/CommandRules.h"
#include "cart/shell/ShellCommand.h"
#include "cart/shell/ShellWiring.h"
#include "cart/shell/UsbDisk.h"
#include "cart/sync/WifiNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

// Puts the command helper, the command rules, the in-process runner and the USB disk routines to
// work against scripts that take the place of system commands. SetUp places those scripts ahead of
// the real programs and moves the helper's socket into the same temporary folder. A script made by
// FakeCommand appends its name and arguments to one log, which Calls reads back, so a test can
// check what ran and in what order. StartHelper runs the server on a thread of the test process.
// The disk flags, settings and hooks are global, so TearDown resets them for the next test.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // getenv gives null when PATH is unset, and a string cannot be built from null, hence the
        // empty fallback.
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        std::filesystem::create_directories(folder.File("bin"));
        // The old PATH stays at the end so that scripts still find real programs such as sleep.
        // The search goes left to right, so a name with a fake resolves to the fake.
        setenv("PATH", (folder.File("bin") + ":" + m_oldPath).c_str(), 1);
        SetCartPath(CartPathId::HelperSocket, folder.File("helper/temp.unix"));
        // These exit 0 until a test replaces them. Without a fake, the search would go on to the
        // real reboot or umount in the old PATH.
        for (const char* name : {"mount", "umount", "hwclock", "reboot", "sync", "mv"})
            FakeCommand(name, 0);
    }
    void TearDown() override
    {
        // The server thread must be joined before setenv below, because changing the environment
        // while another thread reads it is a data race.
        StopHelper();
        setenv("PATH", m_oldPath.c_str(), 1);
        SetCommandDeviceRoot("");
        g_bHasUSB = 0;
        g_bDoMount = 0;
        g_bDiskRemoveSeen = 0;
        g_Settings = DeviceSettings();
        SetUsbDiskHooks({});
    }

    // A fake command that logs its arguments and exits with status, or with
    // 0 only for the one argument list given.
    void FakeCommand(const std::string& name, int status, const std::string& succeedFor = "")
    {
        // Opening the stream truncates the file, so a second call for the same name replaces the
        // earlier script, which is how tests turn a success into a failure.
        const std::string path = folder.File("bin/" + name);
        std::ofstream script(path);
        // The script logs before it decides its exit status, so failed runs are logged too. "$*"
        // joins the arguments with blanks, so the log does not show where one argument ends and
        // the next begins.
        script << "#!/bin/sh\necho \"" << name << " $*\" >> '" << folder.File("calls") << "'\n";
        if (!succeedFor.empty())
            script << "[ \"$*\" = '" << succeedFor << "' ] && exit 0\n";
        script << "exit " << status << "\n";
        // The stream has to be closed before the script is run: this flushes the text, and Linux
        // refuses to execute a file that is still open for writing.
        script.close();
        chmod(path.c_str(), 0755);
    }
    // The log does not exist until a fake has run; the tests rely on an empty string in that case.
    std::string Calls() const { return folder.Read("calls"); }

    void StartHelper(uid_t allowed = getuid())
    {
        // A failed ASSERT leaves only this method, not the test. The thread is then not created,
        // and StopHelper finds nothing to join.
        ASSERT_EQ(server.Start(CartPath(CartPathId::HelperSocket), allowed), 0);
        m_serverThread = std::thread([this] { server.Run(); });
    }
    void StopHelper()
    {
        // Tests that did not start the helper also come through here from TearDown. Stop has to
        // precede join, since the thread ends only when Run returns.
        if (m_serverThread.joinable()) {
            server.Stop();
            m_serverThread.join();
        }
    }

    // Members are destroyed in reverse order, so the folder declared first outlives the server
    // whose socket lies in it.
    CartFolder folder;
    CCommandHelperServer server;

private:
    std::string m_oldPath;
    std::thread m_serverThread;
};

TEST_F(CommandTest, HelperRunsKnownCommandsWithTheirArguments)
{
    StartHelper();
    EXPECT_EQ(mysystem("hwclock -w -u"), 0);
    const std::string move =
        "mv " + folder.Program("archive/20240101120000.ecg") + " /mnt/tavroa_archive/20240101120000.ecg";
    EXPECT_EQ(mysystem(move.c_str()), 0);
    // The exit status 3 reaches the caller as -1: mysystem tells success from failure but does not
    // pass the status on.
    FakeCommand("reboot", 3);
    EXPECT_EQ(mysystem("reboot"), -1);
    // reboot has no arguments, so "$*" is empty and its log line ends in a blank. The line is
    // there although the command failed.
    EXPECT_EQ(Calls(), "hwclock -w -u\n" + move + "\nreboot \n");
}

TEST_F(CommandTest, HelperRefusesAnythingElse)
{
    StartHelper();
    // Some of these start with a command the helper knows, so the name alone is not enough to
    // pass. The mv line has the right form, but its source is not in the test's program folder,
    // from which the accepted move above takes its file.
    for (const char* line : {"reboot; mount -t vfat /dev/sda1 /mnt", "umount /mnt -l && reboot", "$(reboot)",
                             "reboot now", "rm -rf /", "mount -t vfat /dev/sda1 /mnt",
                             "mv /opt/tavroa/archive/20240101120000.ecg /mnt/tavroa_archive/20240101120000.ecg", ""}) {
        EXPECT_EQ(mysystem(line), -1) << line;
    }
    const std::string archive = folder.Program("archive/");
    // Each line breaks one rule of the accepted move: a source that climbs out of the archive with
    // "..", a target name that differs from the source, a name of 13 digits instead of 14, and an
    // ending other than .ecg.
    for (const std::string& line : {"mv " + archive + "../../etc/passwd /mnt/tavroa_archive/x.ecg",
                                    "mv " + archive + "20240101120000.ecg /mnt/tavroa_archive/20240101120001.ecg",
                                    "mv " + archive + "2024010112000.ecg /mnt/tavroa_archive/2024010112000.ecg",
                                    "mv " + archive + "20240101120000.txt /mnt/tavroa_archive/20240101120000.txt"}) {
        EXPECT_EQ(mysystem(line.c_str()), -1) << line;
    }
    // The empty log is the stronger check, because -1 would also come back from a command that ran
    // and failed.
    EXPECT_EQ(Calls(), "");
}

// The helper is not started here, so nothing answers at the socket path. mysystem reports that
// with the same -1 as a refusal, while IpcConnect and IpcClose give -4.
TEST_F(CommandTest, FailedConnectionIsAnError)
{
    EXPECT_EQ(mysystem("sync"), -1);
    EXPECT_EQ(IpcConnect(), -4);
    EXPECT_EQ(IpcClose(), -4);
    EXPECT_EQ(Calls(), "");
}

TEST_F(CommandTest, HelperServesOnlyItsOwnUser)
{
    // The caller is this same process, so allowing the next higher user id makes it a foreign user
    // to the server.
    StartHelper(getuid() + 1);
    EXPECT_EQ(mysystem("sync"), -1);
    EXPECT_EQ(Calls(), "");
}

TEST_F(CommandTest, HelperRefusesAFolderOthersCanEnter)
{
    std::filesystem::create_directories(folder.File("helper"));
    // The mode is set explicitly because the one create_directories gives depends on the umask.
    // Mode 0755 lets group and others enter, and Start refuses it; the same server object starts
    // once the folder is 0700.
    chmod(folder.File("helper").c_str(), 0755);
    EXPECT_EQ(server.Start(CartPath(CartPathId::HelperSocket), getuid()), -1);
    chmod(folder.File("helper").c_str(), 0700);
    ASSERT_EQ(server.Start(CartPath(CartPathId::HelperSocket), getuid()), 0);
    struct stat info {};
    ASSERT_EQ(stat(CartPath(CartPathId::HelperSocket).c_str(), &info), 0);
    // The mask 077 keeps the group and other bits: 0600 & 077 is 0, while 0660 & 077 would leave
    // 060.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(CommandTest, ThreadsSendCommandsAtOnce)
{
    StartHelper();
    std::vector<std::thread> threads;
    // The threads only add to an atomic counter, and the check is made after all of them are
    // joined.
    std::atomic<int> failures {0};
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] { failures += mysystem("sync") != 0; });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    IpcConnect();
    // 0 is a valid descriptor, so an open link is tested with >= 0; -1 marks a closed one.
    EXPECT_GE(g_ipcfd.load(), 0);
    EXPECT_EQ(IpcClose(), 0);
    EXPECT_EQ(g_ipcfd.load(), -1);
}

TEST_F(CommandTest, ReplyIsLittleEndian)
{
    unsigned char bytes[4];
    // The lowest byte goes first, so 0x01020304 is sent as 04 03 02 01. The second round trip
    // shows that the sign survives: -1 travels as four FF bytes and comes back as -1.
    EncodeHelperReply(0x01020304, bytes);
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[3], 0x01);
    EXPECT_EQ(DecodeHelperReply(bytes), 0x01020304);
    EncodeHelperReply(-1, bytes);
    EXPECT_EQ(DecodeHelperReply(bytes), -1);
}

TEST_F(CommandTest, InProcessRunnerReportsTheExitStatus)
{
    FakeCommand("sync", 3);
    EXPECT_EQ(RunShellCommand("sync"), -1);
    FakeCommand("sync", 0);
    EXPECT_EQ(RunShellCommand("sync"), 0);
    // Null names no command and yields 1, much as system() answers null with a nonzero value when
    // a shell exists. The line after it shows that ";" does not chain commands.
    EXPECT_EQ(RunShellCommand(nullptr), 1);
    EXPECT_EQ(RunShellCommand("sync; reboot"), -1);
    std::filesystem::remove(folder.File("bin/hwclock"));
    // The value is copied into a string because the setenv below may invalidate the pointer getenv
    // returned. Removing the fake is not enough for this case: a real hwclock could still be found
    // in the old PATH, so the search is narrowed to the fake folder.
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", folder.File("bin").c_str(), 1);
    EXPECT_EQ(RunShellCommand("hwclock -w -u"), -1) << "a command that cannot be found";
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(CommandTest, DevicePatternsExpandLikeTheShell)
{
    std::filesystem::create_directories(folder.File("dev"));
    // sdb has no partition digit and must not match the partition pattern; sdb1 and sdc2 must.
    for (const char* device : {"sdb", "sdb1", "sdc2"})
        folder.Write(std::string("dev/") + device, "");
    SetCommandDeviceRoot(folder.Path());
    std::vector<std::string> argv;
    ASSERT_TRUE(ParseAllowedCommand(kMountCommands[5], argv));
    // Devices are looked up under the device root, but the resulting words carry plain /dev names.
    // One pattern can give several words, here two.
    EXPECT_EQ(argv, (std::vector<std::string> {"mount", "-t", "vfat", "/dev/sdb1", "/dev/sdc2", "/mnt"}));
    ASSERT_TRUE(ParseAllowedCommand(kMountCommands[6], argv));
    // No device has two letters after "sd", so the pattern stays in the arguments unexpanded, as a
    // shell leaves a pattern without a match.
    EXPECT_EQ(argv, (std::vector<std::string> {"mount", "-t", "vfat", "/dev/sd[a-z][a-z][1-4]", "/mnt"}));
    ASSERT_TRUE(ParseAllowedCommand("umount  /mnt\t-l", argv));
    EXPECT_EQ(argv, (std::vector<std::string> {"umount", "/mnt", "-l"}));
}

TEST_F(CommandTest, DiskOnSdb1MountsWithTheSixthCommand)
{
    std::filesystem::create_directories(folder.File("dev"));
    folder.Write("dev/sdb1", "");
    SetCommandDeviceRoot(folder.Path());
    // Only the exact list for sdb1 succeeds; the other mount commands end with 32. MountUDisk
    // therefore works through five failures and stops at the sixth command, which gives the six
    // log lines counted below.
    FakeCommand("mount", 32, "-t vfat /dev/sdb1 /mnt");
    StartHelper();
    EXPECT_EQ(MountUDisk(), 1);
    const std::string calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 6);
    EXPECT_NE(calls.find("mount -t vfat /dev/sd[a-z] /mnt\n"), std::string::npos);
    EXPECT_TRUE(calls.ends_with("mount -t vfat /dev/sdb1 /mnt\n"));

    std::filesystem::remove(folder.File("calls"));
    EXPECT_EQ(TryMountUDisk(), 1);
    FakeCommand("mount", 32);
    EXPECT_EQ(TryMountUDisk(), 0);
    EXPECT_EQ(MountUDisk(), 0);
}

TEST_F(CommandTest, UnmountTriesTheLazyFormFirst)
{
    StartHelper();
    int closed = 0;
    // The first hook counts its calls. It runs on both attempts, also on the one where umount
    // fails.
    SetUsbDiskHooks({[&] { ++closed; }, nullptr, nullptr});
    g_bDoMount = 1;
    EXPECT_EQ(DoUMount(), 1);
    EXPECT_EQ(g_bDoMount.load(), 0);
    EXPECT_EQ(Calls(), "umount /mnt -l\n");
    FakeCommand("umount", 1);
    g_bDoMount = 1;
    EXPECT_EQ(DoUMount(), 0);
    // A failed unmount leaves the mounted flag set, because the disk is still on /mnt.
    EXPECT_EQ(g_bDoMount.load(), 1);
    EXPECT_EQ(closed, 2);
}

TEST_F(CommandTest, ScsiListFindsDirectAccessDevices)
{
    SetCartPath(CartPathId::ScsiDevices, folder.Write("scsi", "Attached devices:\n"));
    // The flag starts at 1 so that clearing it is visible. An unreadable list is different from an
    // empty one: further down it leaves the flag as it was.
    g_bHasUSB = 1;
    EXPECT_EQ(CheckUsbDevice(), 0) << "a header alone clears the flag";
    SetCartPath(
        CartPathId::ScsiDevices,
        folder.Write(
            "scsi",
            "Attached devices:\nHost: scsi0 Channel: 00 Id: 00 Lun: 00\n  Vendor: Kingston Model: DataTraveler\n"
            "  Type:   Direct-Access                    ANSI  SCSI revision: 06\n"));
    EXPECT_EQ(CheckUsbDevice(), 1);
    SetCartPath(CartPathId::ScsiDevices, folder.File("missing"));
    EXPECT_EQ(CheckUsbDevice(), 1) << "an unreadable list leaves the flag";
    SetCartPath(CartPathId::ScsiDevices,
                folder.Write("scsi", "Attached devices:\nHost: scsi0 Channel: 00 Id: 00 Lun: 00\n  Type:   CD-ROM\n"));
    g_bHasUSB = 0;
    EXPECT_EQ(CheckUsbDevice(), 0);
}

TEST_F(CommandTest, MountListShowsTheDiskOnlyWithADevicePresent)
{
    // The disk's line stands beyond the first kilobyte of a longer list.
    std::string mounts(2000, '#');
    mounts += "\n/dev/sdb1 /mnt vfat rw 0 0\n";
    SetCartPath(CartPathId::Mounts, folder.Write("mounts", mounts));
    // The list already names the disk, but without the device flag the result is 0.
    EXPECT_EQ(CheckMount(), 0);
    g_bHasUSB = 1;
    EXPECT_EQ(CheckMount(), 1);
    SetCartPath(CartPathId::Mounts, folder.Write("mounts", "rootfs / rootfs rw 0 0\n"));
    // The list no longer shows /mnt, so this 1 comes from g_bDoMount, set by the call before. Once
    // the flag is cleared below, the same list gives 0.
    EXPECT_EQ(CheckMount(), 1) << "once mounted it stays so until unmounted";
    g_bDoMount = 0;
    EXPECT_EQ(CheckMount(), 0);
}

// The manufacturer functions find the USB disk as the archive export does:
// by the file system mounted on /mnt, whether or not a plug-in event was
// seen (the upgrade said "U disk not detected" where the export worked).
TEST_F(CommandTest, UsbDiskIsFoundByWhatIsMountedOnMnt)
{
    g_bHasUSB = 0;
    g_bDoMount = 0;
    // The disk is mounted whole, without a partition number, and both flags are 0; the entry for
    // /mnt alone decides, and FindUsbDisk then sets g_bDoMount.
    SetCartPath(CartPathId::Mounts, folder.Write("mounts", "rootfs / rootfs rw 0 0\n/dev/sdb /mnt vfat rw 0 0\n"));
    EXPECT_TRUE(UsbDiskMounted());
    EXPECT_EQ(FindUsbDisk(), 1);
    EXPECT_EQ(g_bDoMount.load(), 1);

    // Nothing on /mnt, and no helper to run the mount commands.
    g_bDoMount = 0;
    // A disk mounted elsewhere does not count: sda1 is present but on /media.
    SetCartPath(CartPathId::Mounts, folder.Write("mounts", "rootfs / rootfs rw 0 0\n/dev/sda1 /media vfat rw 0 0\n"));
    EXPECT_FALSE(UsbDiskMounted());
    EXPECT_EQ(FindUsbDisk(), 0);
    EXPECT_EQ(g_bDoMount.load(), 0);
}

TEST_F(CommandTest, KernelEventsAreClassifiedByTheirHeader)
{
    // The usb-ohci line appears twice because its meaning depends on removeSeen: none without it,
    // a controller removal with it. The ff440000.usb line counts as a removal even without it.
    const struct {
        const char* message;
        bool removeSeen;
        int kind;
    } cases[] = {
        {"add@/class/scsi_device/0:0:0:0", false, kUsbEventDiskAdded},
        {"add@/devices/virtual/bdi/8:0", false, kUsbEventDiskAdded},
        {"remove@/class/usb/lp0", true, kUsbEventPrinterRemoved},
        {"remove@/block/sda/sda1", false, kUsbEventBlockRemoved},
        {"remove@/devices/platform/usb-ohci/usb1", false, kUsbEventNone},
        {"remove@/devices/platform/usb-ohci/usb1", true, kUsbEventControllerRemoved},
        {"remove@/devices/platform/ff440000.usb/usb1", false, kUsbEventControllerRemoved},
        {"change@/devices/virtual/net/wlan0", false, kUsbEventNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyUsbEvent(c.message, std::strlen(c.message), c.removeSeen), c.kind) << c.message;
}

TEST_F(CommandTest, PullingTheArchiveDiskFallsBackToTheInternalArchive)
{
    StartHelper();
    folder.WriteProgram("settings.ini", "[SETTINGS]\nstoragedevice=1\n");
    g_Settings.storagedevice = 1;
    g_bHasUSB = 1;
    g_bDoMount = 1;
    std::vector<std::string> hooks;
    SetUsbDiskHooks(
        {[&] { hooks.push_back("close"); }, [&] { hooks.push_back("open"); }, [&] { hooks.push_back("notice"); }});
    CUsbMonitor monitor;
    monitor.sleepSeconds = [](int) {};

    const char* fake = "remove@/devices/platform/ff440000.usb/usb1";
    // Taken alone, this message classifies as a controller removal, so the sender 1234 is what
    // makes the monitor ignore it; 0 is the kernel's own id. The result is true although nothing
    // was done.
    EXPECT_TRUE(monitor.HandleMessage(fake, std::strlen(fake), 1234));
    EXPECT_TRUE(hooks.empty()) << "only the kernel speaks on this socket";

    const char* block = "remove@/block/sda";
    const char* printer = "remove@/class/usb/lp0";
    const char* controller = "remove@/devices/platform/usb-ohci/usb1";
    // The order matters. A block removal is remembered as a sign of a pulled disk, the printer
    // removal that follows cancels it, and the usb-ohci controller event then has no effect.
    monitor.HandleMessage(block, std::strlen(block), 0);
    monitor.HandleMessage(printer, std::strlen(printer), 0);
    monitor.HandleMessage(controller, std::strlen(controller), 0);
    EXPECT_TRUE(hooks.empty()) << "the printer was pulled, not the disk";

    monitor.HandleMessage(block, std::strlen(block), 0);
    EXPECT_TRUE(monitor.HandleMessage(controller, std::strlen(controller), 0));
    // The whole list is compared, so order and repeats count: close comes before open and once
    // more after notice.
    EXPECT_EQ(hooks, (std::vector<std::string> {"close", "open", "notice", "close"}));
    EXPECT_EQ(g_Settings.storagedevice, 0);
    EXPECT_EQ(g_bDoMount.load(), 0);
    EXPECT_EQ(g_bHasUSB.load(), 0);
    // The change must reach the file as well as g_Settings, or the next start would read
    // storagedevice=1 again.
    EXPECT_NE(folder.ReadProgram("settings.ini").find("storagedevice=0"), std::string::npos);
    EXPECT_EQ(Calls(), "umount /mnt -l\n");
}

TEST_F(CommandTest, PluggedDiskIsMountedByTheMonitor)
{
    StartHelper();
    SetCartPath(
        CartPathId::ScsiDevices,
        folder.Write("scsi", "Attached devices:\nHost: scsi0 Channel: 00 Id: 00 Lun: 00\n  Type:   Direct-Access\n"));
    FakeCommand("mount", 32, "-t vfat /dev/scsi/host1/bus0/target0/lun0/part1 /mnt");
    CUsbMonitor monitor;
    int sleeps = 0;
    // Waits are counted instead of slept, which keeps the test quick and lets it check the number
    // of attempts.
    monitor.sleepSeconds = [&](int) { ++sleeps; };
    const char* added = "add@/class/scsi_device/0:0:0:0";
    monitor.HandleMessage(added, std::strlen(added), 0);
    EXPECT_EQ(g_bDoMount.load(), 1);
    EXPECT_EQ(sleeps, 1);
    EXPECT_TRUE(Calls().ends_with("host1/bus0/target0/lun0/part1 /mnt\n"));

    // Only the device list changes; the mount fake would still accept the same command. The flag
    // staying 0 thus comes from no device being listed.
    SetCartPath(CartPathId::ScsiDevices, folder.Write("scsi", "Attached devices:\n"));
    g_bDoMount = 0;
    sleeps = 0;
    monitor.HandleMessage(added, std::strlen(added), 0);
    EXPECT_EQ(sleeps, 6) << "five attempts a second apart after the first wait";
    EXPECT_EQ(g_bDoMount.load(), 0);
}

} // namespace

namespace {

TEST(WifiCommandRules, OnlyTheSyncCodesArgumentVectors)
{
    using Argv = std::vector<std::string>;
    const struct {
        Argv argv;
        bool allowed;
    } cases[] = {
        {{"iwlist", "rausb0", "scan"}, true},
        {{"killall", "udhcpc"}, true},
        {{"killall", "wpa_supplicant"}, true},
        {{"ifconfig", "rausb0", "mtu", "1400"}, true},
        {{"ifconfig", "rausb0", "up"}, true},
        {{"ifconfig", "rausb0", "down"}, true},
        {{"ifconfig", "rausb0", "10.1.2.3", "netmask", "255.255.0.0", "broadcast", "10.1.255.255"}, true},
        {{"./wpa_supplicant", "-B", "-i", "rausb0", "-c", "./wpa_supplicant.config"}, true},
        {{"udhcpc", "-i", "rausb0", "-n"}, true},
        {{"/sbin/insmod", "/opt/Wireless/8192cu2440.ko"}, true},
        {{"/opt/Wireless/install.sh"}, true},
        {{"route", "add", "default", "gw", "192.168.1.1"}, true},
        // Other interfaces, programs, modules, files and addresses.
        {{"iwlist", "eth0", "scan"}, false},
        {{"killall", "tavroa"}, false},
        {{"ifconfig", "eth0", "down"}, false},
        {{"ifconfig", "rausb0", "promisc"}, false},
        {{"ifconfig", "rausb0", "10.1.2.3", "netmask", "255.255.0.0", "broadcast", "10.255.255.255"}, false},
        {{"ifconfig", "rausb0", "10.1.2.3;reboot", "netmask", "255.255.0.0", "broadcast", "10.1.255.255"}, false},
        {{"ifconfig", "rausb0", "10.1.2.3", "netmask", "255.255.0.0", "broadcast", "10.1.255.255", "up"}, false},
        // Without -n the client never gives up in the foreground.
        {{"udhcpc", "-i", "rausb0"}, false},
        {{"/opt/Wireless/install.sh", "--force"}, false},
        {{"./wpa_supplicant", "-B", "-i", "rausb0", "-c", "/etc/shadow"}, false},
        {{"/sbin/insmod", "/tmp/evil.ko"}, false},
        {{"route", "add", "default", "gw", "192.168.1.1; reboot"}, false},
        {{"route", "add", "default", "gw", "gateway.example"}, false},
        {{"route", "del", "default", "gw", "192.168.1.1"}, false},
        {{"udhcpc", "-i", "rausb0", "-s", "/tmp/script"}, false},
        {{"iwlist rausb0 scan"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        // The bar after each word shows the word limits: three words print as
        // "iwlist|rausb0|scan|", the single word as "iwlist rausb0 scan|".
        for (const std::string& word : c.argv)
            shown += word + "|";
        EXPECT_EQ(IsAllowedWifiCommand(c.argv), c.allowed) << shown;
    }
}

TEST_F(CommandTest, WifiRunnerCapturesOutputRunsInTheProgramFolderAndKillsHangs)
{
    const std::string iwlist = folder.File("bin/iwlist");
    {
        // The inner block ends the stream's life, and with it the open write handle, before the
        // script is run.
        std::ofstream script(iwlist);
        script << "#!/bin/sh\necho \"$*\"\necho 'Cell 01 - Address: 00:11:22:33:44:55'\nexit 0\n";
    }
    chmod(iwlist.c_str(), 0755);
    std::string output;
    EXPECT_EQ(RunWifiCommand({"iwlist", "rausb0", "scan"}, &output), 0);
    EXPECT_EQ(output, "rausb0 scan\nCell 01 - Address: 00:11:22:33:44:55\n");

    // The supplicant and its configuration are named relative to the
    // program folder.
    const std::string supplicant = folder.WriteProgram("wpa_supplicant", "#!/bin/sh\npwd\nexit 4\n");
    chmod(supplicant.c_str(), 0755);
    output.clear();
    // Unlike RunShellCommand, this runner hands the exit status 4 back unchanged.
    EXPECT_EQ(RunWifiCommand({"./wpa_supplicant", "-B", "-i", "rausb0", "-c", "./wpa_supplicant.config"}, &output), 4);
    // pwd ends its line with a newline, which substr drops. Both sides are made canonical because
    // the temporary folder may be reached through symbolic links.
    EXPECT_EQ(std::filesystem::canonical(output.substr(0, output.size() - 1)),
              std::filesystem::canonical(folder.Program("")));

    FakeCommand("killall", 0);
    // A working killall fake is in place, so its absence from the log shows that the rules stopped
    // the command, not a failed search.
    EXPECT_EQ(RunWifiCommand({"killall", "tavroa"}, nullptr), -1);
    EXPECT_EQ(Calls().find("killall"), std::string::npos) << "a refused vector never runs";

    const std::string udhcpc = folder.File("bin/udhcpc");
    {
        std::ofstream script(udhcpc);
        // exec turns the shell into sleep, so killing that one process ends the hang and leaves no
        // child behind.
        script << "#!/bin/sh\nexec sleep 30\n";
    }
    chmod(udhcpc.c_str(), 0755);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunWifiCommand({"udhcpc", "-i", "rausb0", "-n"}, nullptr, 300), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the hang was killed";
}

TEST_F(CommandTest, WifiRunnerReturnsWhenTheClientLeavesItsDaemonBehind)
{
    // A DHCP client with a lease forks its renewing half and exits; that
    // half still holds the output pipe.
    const std::string udhcpc = folder.File("bin/udhcpc");
    {
        std::ofstream script(udhcpc);
        // The background part redirects only its error output and so keeps the output pipe open
        // for three seconds. A runner waiting for end of file would be held up that long; the
        // large limit in the call keeps a timeout from being the reason it returns.
        script << "#!/bin/sh\necho lease\n( sleep 3 ) 2>/dev/null &\nexit 0\n";
    }
    chmod(udhcpc.c_str(), 0755);
    std::string output;
    EXPECT_EQ(RunWifiCommand({"udhcpc", "-i", "rausb0", "-n"}, &output, 60000), 0);
    EXPECT_EQ(output, "lease\n");
}

// Every program the Wi-Fi code runs on a join, a scan and a driver load must
// pass the runner's rules, or a real cart never joins.
TEST_F(CommandTest, WifiCodeRunsOnlyAllowedCommands)
{
    using Argv = std::vector<std::string>;
    std::vector<Argv> refused;
    cartsync::WifiPlatform platform;
    platform.programDir = folder.Program("");
    platform.interfaceListDir = folder.File("sys/class/net");
    platform.resolvConf = folder.File("etc/resolv.conf");
    platform.kernelVersionFile = folder.File("proc/version");
    std::filesystem::create_directories(platform.interfaceListDir + "/rausb0");
    std::filesystem::create_directories(folder.File("etc"));
    std::filesystem::create_directories(folder.File("proc"));
    platform.settleMs = 0;
    // Nothing is executed here. The function applies the rules, keeps each refused vector for the
    // report at the end, and answers 0 for the rest so that the Wi-Fi code goes on to its next
    // command.
    platform.run = [&](const Argv& argv, std::string* output) {
        if (!IsAllowedWifiCommand(argv)) {
            refused.push_back(argv);
            return -1;
        }
        // The scan result names the same network as the saved router record, so
        // ConnectSavedNetwork has a match to join. Callers may pass no output string, hence the
        // null check.
        if (argv[0] == "iwlist" && output)
            *output = "Cell 01 - Address: 00:11:22:33:44:55\n ESSID:\"Ward7\"\n Encryption key:on\n"
                      " Signal level:-60 dBm\n IE: WPA\n";
        return 0;
    };
    cartsync::RouterRecord r;
    r.ssid = "Ward7";
    r.key = "ward seven key";
    ASSERT_TRUE(cartsync::SaveRouter(platform.programDir + "/router.txt", r));
    EXPECT_EQ(cartsync::ConnectSavedNetwork(platform), 0);
    // With dhcp at 0 the second join uses the fixed address, so its commands are checked against
    // the rules as well.
    r.dhcp = 0;
    r.ip = "10.1.2.3";
    r.netmask = "255.255.0.0";
    r.gateway = "10.1.0.1";
    r.dns = "10.1.0.2";
    EXPECT_TRUE(cartsync::ConnectRouter(platform, r));
    // This must come after the joins that should succeed, because the leave makes the next
    // ConnectRouter fail.
    cartsync::WifiDisconnect(platform);
    EXPECT_FALSE(cartsync::ConnectRouter(platform, r)) << "a leave undoes the next join";
    for (const char* version : {"Linux version 2.6.24.4", "Linux version 2.6.27.8"}) {
        folder.Write("proc/version", version);
        EXPECT_EQ(cartsync::LoadWifiDriver(platform), 0) << version;
    }
    // Reporting at the end lists all refusals at once, including any whose -1 the Wi-Fi code did
    // not pass on in its own result.
    for (const Argv& argv : refused) {
        std::string shown;
        for (const std::string& word : argv)
            shown += word + "|";
        ADD_FAILURE() << "refused: " << shown;
    }
}

} // namespace
