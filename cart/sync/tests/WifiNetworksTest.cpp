// Wi-Fi set-up on a simulated interface: the scan's parsing, saved networks,
// the supplicant configuration and the joining through fixed commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "cart/sync/WifiNetworks.h"
#include "cart/sync/tests/SyncTestSupport.h"

namespace fs = std::filesystem;
using namespace cartsync;
using Argv = std::vector<std::string>;

namespace {

// Lobby is open and strongest; the other two tie at 75, one written with "level:" and one with
// "level=", so both spellings have to parse alike. The third name carries a semicolon and a space,
// which must survive as plain text.
const char* kScan = "rausb0    Scan completed :\n"
                    "          Cell 01 - Address: 00:11:22:33:44:55\n"
                    "                    ESSID:\"Ward7\"\n"
                    "                    Encryption key:on\n"
                    "                    Quality=60/100  Signal level:-75 dBm\n"
                    "                    IE: WPA Version 1\n"
                    "          Cell 02 - Address: 00:11:22:33:44:66\n"
                    "                    ESSID:\"Lobby\"\n"
                    "                    Encryption key:off\n"
                    "                    Quality=90/100  Signal level:-45 dBm\n"
                    "          Cell 03 - Address: 00:11:22:33:44:77\n"
                    "                    ESSID:\"Old; reboot\"\n"
                    "                    Encryption key:on\n"
                    "                    Quality=60/100  Signal level=-75 dBm\n";

TEST(WifiScanTest, CellsAreRatedAndSorted)
{
    // The level goes in without its minus sign. The pairs fit twice the distance to 100, held to 0
    // to 100: 75 gives 50, 45 would give 110 and is cut to 100, and 101 stays at 0 instead of
    // going negative.
    for (auto [dbm, quality] : std::vector<std::pair<int, int>> {{45, 100}, {75, 50}, {100, 0}, {101, 0}})
        EXPECT_EQ(SignalQuality(dbm), quality) << dbm;
    std::vector<ScanRecord> cells = ParseScanOutput(kScan);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].essid, "Lobby");
    EXPECT_EQ(cells[0].security, 0);
    // Equal quality: the later cell first.
    EXPECT_EQ(cells[1].essid, "Old; reboot");
    // Encryption is on but the cell has no WPA line, so it rates as 1 (WEP); Ward7 below has that
    // line and rates as 2.
    EXPECT_EQ(cells[1].security, 1);
    EXPECT_EQ(cells[2].essid, "Ward7");
    EXPECT_EQ(cells[2].security, 2);
    EXPECT_EQ(cells[2].cell, "Cell 01");
    const std::string bytes = EncodeScanRecords(cells);
    // Three names of different lengths still come to 100 bytes a cell, so a record's size does not
    // depend on its text.
    ASSERT_EQ(bytes.size(), 300u);
    EXPECT_EQ(DecodeScanRecords(bytes)[2].essid, "Ward7");
    // A cell without its name ends the parsing; the cells before it stay.
    EXPECT_EQ(ParseScanOutput("Cell 01 ESSID:\"A\"\n Cell 02 no name\n").size(), 1u);
    EXPECT_TRUE(ParseScanOutput("no cells").empty());
}

TEST(RouterRecordTest, KeysFitPassPhrasesAndHexKeys)
{
    struct Case {
        uint8_t security, format;
        std::string key;
        bool valid;
    };
    // Security 2 takes a pass phrase of up to 63 characters, or exactly 64 hex digits: 64 times
    // 'a' passes and 64 times 'p' does not. Security 1 takes 5 characters as text (format 0) or 10
    // digits as hex (format 1), so 6 characters fit neither size. An unknown security such as 7 is
    // refused even with an empty key.
    const Case cases[] = {
        {2, 0, std::string(63, 'p'), true},
        {2, 0, std::string(64, 'a'), true},
        {2, 0, std::string(64, 'p'), false},
        {2, 0, std::string(65, 'a'), false},
        {2, 0, "short", false},
        {2, 0, "pass\nword", false},
        {1, 0, "abcde", true},
        {1, 1, "0123456789", true},
        {1, 1, "012345678g", false},
        {1, 0, "abcdef", false},
        {0, 0, "", true},
        {7, 0, "", false},
    };
    for (const Case& c : cases) {
        RouterRecord r;
        r.ssid = "Ward7";
        r.security = c.security;
        r.keyFormat = c.format;
        r.key = c.key;
        EXPECT_EQ(RouterKeyValid(r), c.valid) << int(c.security) << " " << c.key;
        // The 64-digit key is the longest that gets here, so it would be the first to be cut if
        // the record's key field shrank.
        if (c.valid) {
            const RouterRecord back = DecodeRouterRecords(EncodeRouterRecords({r}))[0];
            EXPECT_EQ(back.key, c.key); // the whole key, terminated, in the record
        }
    }
}

TEST(RouterRecordTest, SavingReplacesInPlaceAndAFailedWriteIsNotStored)
{
    const std::string folder = synctest::FreshFolder("routers");
    const std::string path = folder + "/router.txt";
    RouterRecord a, b;
    a.ssid = "Ward7";
    a.key = "correct horse battery";
    b.ssid = "Lobby";
    b.security = 0;
    ASSERT_TRUE(SaveRouter(path, a));
    ASSERT_TRUE(SaveRouter(path, b));
    // The same name is saved again with a new key. The record is matched by name, so the count
    // stays at two and Ward7 keeps its place before Lobby.
    a.key = "another pass phrase";
    ASSERT_TRUE(SaveRouter(path, a));
    std::vector<RouterRecord> saved = LoadRouters(path);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].ssid, "Ward7");
    EXPECT_EQ(saved[0].key, "another pass phrase");
    EXPECT_EQ(fs::file_size(path), 2 * kRouterRecordBytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The records give their keys back on loading, so the file must not be readable by group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A static record with a bad address, or a file that cannot be written.
    RouterRecord s = b;
    // Without DHCP the address fields count, and 300 is beyond what one part of a dotted address
    // can hold.
    s.dhcp = 0;
    s.ip = "10.0.0.300";
    s.netmask = "255.255.255.0";
    EXPECT_FALSE(SaveRouter(path, s));
    EXPECT_FALSE(SaveRouter(folder + "/missing/router.txt", b));
    // A folder standing at the target path makes the write fail even for root, whom permission
    // bits would not stop.
    fs::create_directories(folder + "/adir");
    EXPECT_FALSE(SaveRouter(folder + "/adir", b));
    // Index 0 is Ward7; the records after it move up, which leaves Lobby first.
    ASSERT_TRUE(DeleteRouter(path, 0));
    EXPECT_EQ(LoadRouters(path)[0].ssid, "Lobby");
}

TEST(SupplicantConfigTest, NameAsHexAndThePassPhrasesKey)
{
    // Security is not set here, yet the WPA form is expected: the test leans on the record's
    // defaults.
    RouterRecord r;
    r.ssid = "IEEE";
    r.key = "password";
    // The psk is derived from the pass phrase with the network name as salt, so changing either
    // one changes the whole value. The name is written as hex without quotes: "IEEE" becomes 49 45
    // 45 45.
    EXPECT_EQ(SupplicantConfig(r), "ctrl_interface=/var/run/wpa_supplicant\nnetwork={\n\tssid=49454545\n"
                                   "\tkey_mgmt=WPA-PSK\n"
                                   "\tpsk=f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e\n}");
    // A quote inside a name or key would end a quoted value early. As hex it is just 22: a"b gives
    // 612262, and ab"cd gives 6162226364.
    r.ssid = "a\"b";
    r.security = 1;
    r.keyFormat = 0;
    r.key = "ab\"cd";
    EXPECT_EQ(SupplicantConfig(r), "ctrl_interface=/var/run/wpa_supplicant\nnetwork={\n\tssid=612262\n"
                                   "\tkey_mgmt=NONE\n\twep_key0=6162226364\n\twep_tx_keyidx=0\n\tpriority=5\n}");
    r.security = 0;
    // The record still holds the WEP key from above. The searched text has auth_alg straight after
    // key_mgmt, so a leftover key line between them would fail this.
    EXPECT_NE(SupplicantConfig(r).find("\tkey_mgmt=NONE\n\tauth_alg=OPEN\n\tpriority=5\n}"), std::string::npos);
    r.security = 2;
    r.key = "short";
    // A key that does not fit its security yields no configuration at all, not a partial one.
    EXPECT_EQ(SupplicantConfig(r), "");
}

// Runs the joining code against a made-up machine: its paths lie under one scratch folder, and its
// commands go to a recorder instead of the system. Tests steer it through the files, the interface
// folder and failingDhcp, then read the commands back.
class WifiJoinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = synctest::FreshFolder("wifi");
        platform.programDir = root + "/opt/tavroa";
        platform.interfaceListDir = root + "/sys/class/net";
        platform.resolvConf = root + "/etc/resolv.conf";
        platform.kernelVersionFile = root + "/proc/version";
        fs::create_directories(platform.programDir);
        // This folder is the adapter as far as the code can tell; tests unplug it by removing the
        // folder.
        fs::create_directories(platform.interfaceListDir + "/rausb0");
        fs::create_directories(root + "/etc");
        platform.settleMs = 0;
        platform.run = [this](const Argv& argv, std::string* output) {
            // Recorded before the outcome is decided, so commands that fail are listed too.
            commands.push_back(argv);
            // ifconfig, like the real one, fails on an interface that is not there.
            if (argv[0] == "ifconfig" && !WifiInterfacePresent(platform))
                return 1;
            if (argv[0] == "iwlist" && output)
                *output = synctest::ReadText(root + "/iwlist.txt");
            // With failingDhcp at 1 the first call sees 1 > 0 and fails, the second sees 0 and
            // succeeds. The count then runs below zero and later calls succeed until a test sets
            // it again.
            if (argv[0] == "udhcpc")
                return failingDhcp-- > 0 ? 1 : 0;
            return 0;
        };
        synctest::WriteText(root + "/iwlist.txt", kScan);
    }
    std::string root;
    WifiPlatform platform;
    std::vector<Argv> commands;
    int failingDhcp = 0;
};

TEST_F(WifiJoinTest, BestSavedNetworkIsTriedFirstThenTheNext)
{
    RouterRecord ward, lobby, stranger;
    ward.ssid = "Ward7";
    ward.key = "ward seven key";
    lobby.ssid = "Lobby";
    lobby.security = 0;
    // Saved in the opposite order to their signal strength, so trying Lobby first can only come
    // from the scan's ranking.
    ASSERT_TRUE(SaveRouter(platform.programDir + "/router.txt", ward));
    ASSERT_TRUE(SaveRouter(platform.programDir + "/router.txt", lobby));
    // A stale configuration with open bits is replaced by a private one.
    synctest::WriteText(platform.programDir + "/wpa_supplicant.config", "old");
    ::chmod((platform.programDir + "/wpa_supplicant.config").c_str(), 0777);
    failingDhcp = 1; // the better network (Lobby) gives no address
    EXPECT_EQ(ConnectSavedNetwork(platform), 0);
    std::vector<std::string> joined;
    for (const Argv& c : commands)
        if (c[0] == "./wpa_supplicant")
            joined.push_back(c[0]);
    // One start for Lobby and one for Ward7. The third scanned network is not saved, so it must
    // not add another.
    EXPECT_EQ(joined.size(), 2u);
    const std::string config = synctest::ReadText(platform.programDir + "/wpa_supplicant.config");
    EXPECT_NE(config.find("ssid=5761726437"), std::string::npos); // Ward7, joined second
    // Only the derived key may reach the file, not the pass phrase itself.
    EXPECT_EQ(config.find("ward seven key"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((platform.programDir + "/wpa_supplicant.config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The scan list keeps all three cells, including the one with no saved record.
    EXPECT_EQ(DecodeScanRecords(synctest::ReadText(platform.programDir + "/mrouter.txt")).size(), 3u);
}

TEST_F(WifiJoinTest, StaticAddressSetsRouteAndNameServerByArgumentVector)
{
    RouterRecord r;
    r.ssid = "Ward7";
    r.key = "ward seven key";
    r.dhcp = 0;
    r.ip = "10.1.2.3";
    r.netmask = "255.255.0.0";
    r.gateway = "10.1.0.1";
    r.dns = "10.1.0.2";
    ASSERT_TRUE(ConnectRouter(platform, r));
    // Whole vectors are compared, so each argument has to be an element of its own; one joined
    // command string would not match.
    EXPECT_NE(std::find(commands.begin(), commands.end(), Argv {"route", "add", "default", "gw", "10.1.0.1"}),
              commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(),
                        Argv {"ifconfig", "rausb0", "10.1.2.3", "netmask", "255.255.0.0", "broadcast", "10.1.255.255"}),
              commands.end());
    EXPECT_EQ(synctest::ReadText(platform.resolvConf), "nameserver 10.1.0.2\n");
    // An address with a command in it never runs.
    commands.clear();
    r.gateway = "10.1.0.1; reboot";
    EXPECT_FALSE(ConnectRouter(platform, r));
    // The addresses are checked before the first command, so a refused record does not even stop
    // the running clients.
    EXPECT_TRUE(commands.empty());
    // Leaving while a join runs undoes the next join.
    r.gateway.clear();
    WifiDisconnect(platform);
    // The leave request is used up by this one failed join; the same record connects on the next
    // call.
    EXPECT_FALSE(ConnectRouter(platform, r));
    EXPECT_TRUE(ConnectRouter(platform, r));
}

TEST_F(WifiJoinTest, DhcpJoinBringsTheInterfaceUpAndAsksForAnAddress)
{
    RouterRecord r;
    r.ssid = "Ward7";
    r.key = "ward seven key";
    ASSERT_TRUE(ConnectRouter(platform, r));
    // The list is compared whole and in order. Old clients are stopped before the interface is
    // cycled, and the supplicant starts before udhcpc, which needs the link to get a lease. With
    // -n udhcpc exits when it gets none, which is how a join learns of the failure.
    const std::vector<Argv> expected = {
        {"killall", "udhcpc"},
        {"killall", "wpa_supplicant"},
        {"ifconfig", "rausb0", "down"},
        {"ifconfig", "rausb0", "up"},
        {"ifconfig", "rausb0", "mtu", "1400"},
        {"./wpa_supplicant", "-B", "-i", "rausb0", "-c", "./wpa_supplicant.config"},
        {"udhcpc", "-i", "rausb0", "-n"},
    };
    EXPECT_EQ(commands, expected);

    // No lease: the link is torn down and the interface left down.
    commands.clear();
    failingDhcp = 1;
    EXPECT_FALSE(ConnectRouter(platform, r));
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), (Argv {"ifconfig", "rausb0", "down"}));
    // The configuration holds the derived key, so a failed join does not leave it behind.
    EXPECT_FALSE(fs::exists(platform.programDir + "/wpa_supplicant.config"));
}

TEST_F(WifiJoinTest, WithoutTheAdapterNoScanAndNoJoin)
{
    fs::remove_all(platform.interfaceListDir + "/rausb0");
    fs::remove(platform.programDir + "/srouter.txt");
    EXPECT_EQ(RouterSearch(platform, 0), -1);
    // A failed search must not write a result file that could pass for an empty scan.
    EXPECT_FALSE(fs::exists(platform.programDir + "/srouter.txt"));
    for (const Argv& c : commands)
        EXPECT_NE(c[0], "iwlist");
    RouterRecord r;
    r.ssid = "Ward7";
    r.key = "ward seven key";
    commands.clear();
    // The recorder's ifconfig returns 1 without the interface folder, and the join has to stop on
    // that result.
    EXPECT_FALSE(ConnectRouter(platform, r));
    for (const Argv& c : commands)
        EXPECT_NE(c[0], "./wpa_supplicant") << "nothing is started on an interface that never came up";
}

TEST(WifiAddressCommand, BroadcastFromAddressAndMaskOnlyForDottedAddresses)
{
    EXPECT_EQ(
        InterfaceAddressCommand("192.168.10.20", "255.255.255.0"),
        (Argv {"ifconfig", "rausb0", "192.168.10.20", "netmask", "255.255.255.0", "broadcast", "192.168.10.255"}));
    // A mask that splits a byte: 252 leaves the low two bits of the third part free, so 2 becomes
    // 3 and the last part 255.
    EXPECT_EQ(InterfaceAddressCommand("10.1.2.3", "255.255.252.0").back(), "10.1.3.255");
    // An empty vector means there is no command to run; a missing mask, trailing words and a host
    // name each end that way.
    EXPECT_TRUE(InterfaceAddressCommand("10.1.2.3", "").empty());
    EXPECT_TRUE(InterfaceAddressCommand("10.1.2.3 up", "255.0.0.0").empty());
    EXPECT_TRUE(InterfaceAddressCommand("ward.example", "255.0.0.0").empty());
}

TEST_F(WifiJoinTest, DriverByKernelAndInterfaceByList)
{
    synctest::WriteText(platform.kernelVersionFile, "Linux version 2.6.24.4 (gcc)");
    commands.clear();
    LoadWifiDriver(platform);
    // This kernel takes three separate commands, of which only the module load is compared; the
    // later kernel below takes a single install script.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0], (Argv {"/sbin/insmod", "/opt/Wireless/8712u2440.ko"}));
    synctest::WriteText(platform.kernelVersionFile, "Linux version 2.6.27.8");
    commands.clear();
    LoadWifiDriver(platform);
    EXPECT_EQ(commands, (std::vector<Argv> {{"/opt/Wireless/install.sh"}}));
    EXPECT_TRUE(WifiInterfacePresent(platform));
    fs::remove_all(platform.interfaceListDir + "/rausb0");
    // Presence is looked up afresh on each call, so pulling the adapter shows at once.
    EXPECT_FALSE(WifiInterfacePresent(platform));
}

} // namespace
