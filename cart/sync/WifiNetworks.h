// Wi-Fi on the cart: the scan for visible networks, the saved networks of
// "router.txt", the supplicant's configuration and the joining and leaving
// of a network.
//
// Rules:
// 1. Programs run by argument vector through the platform's runner (the
//    command helper's fixed commands); no text from a network name, a key
//    or an address ever reaches a shell.
// 2. The supplicant's configuration is written by this code, mode 0600: the
//    network name as hex, the WPA pass phrase turned into its 64-hex key,
//    a WEP key as hex. Keys and addresses are checked before anything runs.
// 3. Saved networks are written whole and atomically; a failed write is
//    reported, never shown as stored.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace cartsync {

inline constexpr const char* kWifiInterface = "rausb0";

// One visible network of a scan, as the scan-result files hold it (100
// bytes each, best quality first).
struct ScanRecord {
    std::string cell;       // "Cell 01"
    std::string essid;      // at most 64 bytes
    int32_t quality = 0;    // 0..100
    std::string encryption; // "on" / "off"
    int32_t security = 0;   // 0 open, 1 WEP, 2 WPA
};
inline constexpr size_t kScanRecordBytes = 100;

// Parses the scan tool's text: cells in order, rated, sorted by quality
// (highest first; equal qualities keep the later cell first).
std::vector<ScanRecord> ParseScanOutput(const std::string& text);
// The 5..100 quality of a "Signal level:-N" reading.
int SignalQuality(int dbmWithoutSign);
std::string EncodeScanRecords(const std::vector<ScanRecord>& records);
std::vector<ScanRecord> DecodeScanRecords(const std::string& bytes);

// One saved network. The key field holds a 63-character pass phrase or a
// 64-hex key with its terminating NUL.
struct RouterRecord {
    std::string ssid;      // at most 64 bytes
    uint8_t security = 2;  // 0 no key, 1 WEP, 2 WPA
    uint8_t keyFormat = 0; // WEP: 0 ASCII, 1 HEX
    std::string key;
    uint8_t dhcp = 1;
    uint8_t enable = 1;
    std::string ip, netmask, gateway, dns;
};
inline constexpr size_t kRouterKeyBytes = 65;
inline constexpr size_t kRouterRecordBytes = 64 + 1 + 1 + kRouterKeyBytes + 1 + 1 + 4 * 64;

std::string EncodeRouterRecords(const std::vector<RouterRecord>& records);
std::vector<RouterRecord> DecodeRouterRecords(const std::string& bytes);

// Results: true when the key suits the security: none for no key; WEP 5 or
// 13 printable characters (ASCII) or 10 or 26 hex digits (HEX); WPA 8 to 63
// printable characters or 64 hex digits.
bool RouterKeyValid(const RouterRecord& record);
// Results: true when a static record's address and netmask, and its gateway
// and name server when given, are dotted IPv4 addresses.
bool RouterAddressesValid(const RouterRecord& record);

// Guards "router.txt" against the dialogs and the sync thread.
extern std::mutex g_RouterMutex;
// The saved networks of the file (empty when missing).
std::vector<RouterRecord> LoadRouters(const std::string& path);
// Replaces the saved network of the same name in place, or appends it.
// Results: false when the record is invalid or the file cannot be written.
bool SaveRouter(const std::string& path, const RouterRecord& record);
// Removes the saved network at index. Results: false when it cannot.
bool DeleteRouter(const std::string& path, size_t index);

// The supplicant configuration of a record; empty when the record is invalid.
std::string SupplicantConfig(const RouterRecord& record);

// What the Wi-Fi code needs of the system; tests give fakes.
struct WifiPlatform {
    std::string programDir;        // router.txt, srouter.txt, mrouter.txt, wpa_supplicant.config
    std::string interfaceListDir;  // "/sys/class/net": one entry per interface
    std::string resolvConf;        // "/etc/resolv.conf"
    std::string kernelVersionFile; // "/proc/version"
    // Runs a program; output (when given) receives its standard output.
    // Results: the exit status, negative when it could not run.
    std::function<int(const std::vector<std::string>& argv, std::string* output)> run;
    int settleMs = 1000; // pauses between the steps of a join
};

// The DHCP client: bounded in the foreground (-n gives up after its
// retries) and, once it has a lease, keeps renewing it in the background.
std::vector<std::string> DhcpClientCommand();
// "ifconfig rausb0 <ip> netmask <mask> broadcast <ip | ~mask>"; empty when
// the address or netmask is no dotted IPv4 address.
std::vector<std::string> InterfaceAddressCommand(const std::string& ip, const std::string& netmask);

bool WifiInterfacePresent(const WifiPlatform& platform);
// Brings the interface up or down, then lets it settle. Results: true when
// the interface took the state.
bool SetInterfaceUp(const WifiPlatform& platform, bool up);
// Sets the interface's static address, netmask and broadcast address.
bool SetInterfaceAddress(const WifiPlatform& platform, const std::string& ip, const std::string& netmask);
// Loads the adapter's driver. Results: the last program's status.
int LoadWifiDriver(const WifiPlatform& platform);
// Scans and writes "srouter.txt" (kind 0) or "mrouter.txt". Results: 0; -1.
int RouterSearch(const WifiPlatform& platform, int kind);
// Joins the network of the record. Results: true when joined.
bool ConnectRouter(const WifiPlatform& platform, const RouterRecord& record);
void WifiDisconnect(const WifiPlatform& platform);
// Joins the best saved network in reach. Results: 0; -1.
int ConnectSavedNetwork(const WifiPlatform& platform);

} // namespace cartsync
