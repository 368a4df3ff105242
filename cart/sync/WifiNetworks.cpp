/*
 * Finds, stores and joins Wi-Fi networks by running the system's network programs through the
 * platform's runner. A scan is parsed, sorted by quality and written to a file of fixed-size
 * records; the saved networks live in a second file of that kind, changed only under
 * g_RouterMutex. ConnectSavedNetwork brings the two together: it scans, reads the result back and
 * tries the saved networks in view, strongest first. ConnectRouter does the joining: it checks the
 * record, writes the supplicant's configuration, starts the programs in order and takes them down
 * again on failure.
 */
#include "cart/sync/WifiNetworks.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "cart/base/CartLog.h"
#include "cart/sync/WifiSync.h"
#include "platform/AtomicFile.h"

namespace cartsync {

// Held from the read to the write of a change to the saved list, so that two changes cannot
// overwrite each other. It is not recursive: code that holds it must not call LoadRouters,
// SaveRouter or DeleteRouter.
std::mutex g_RouterMutex;

namespace {

std::mutex g_ScanMutex;
std::atomic<int> g_WifiCancel {0};

// Cuts or zero-fills to exactly width bytes, which keeps the later fields at their offsets. A text
// that fills the field has no closing zero, and GetText then takes the whole width.
void PutText(std::string& out, const std::string& text, size_t width)
{
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    out += field;
}

std::string GetText(const std::string& in, size_t at, size_t width)
{
    const std::string field = in.substr(at, width);
    return field.substr(0, field.find('\0'));
}

void PutInt(std::string& out, int32_t value)
{
    // Lowest byte first whatever the processor's own order: 258 is written as 2, 1, 0, 0.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

int32_t GetInt(const std::string& in, size_t at)
{
    uint32_t v = 0;
    // The step through uint8_t keeps a byte such as 0x80 from being sign-extended over the higher
    // bytes.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + static_cast<size_t>(i)])) << (8 * i);
    return static_cast<int32_t>(v);
}

bool AllHex(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

bool AllPrintable(const std::string& text)
{
    // Empty text passes, so callers check the length themselves.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool DottedAddress(const std::string& text)
{
    in_addr address {};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

int Run(const WifiPlatform& platform, const std::vector<std::string>& argv, std::string* output = nullptr)
{
    // Without a runner the answer is -1, which callers treat like a program that failed.
    return platform.run ? platform.run(argv, output) : -1;
}

void Settle(const WifiPlatform& platform)
{
    if (platform.settleMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(platform.settleMs));
}

bool WriteRouters(const std::string& path, const std::vector<RouterRecord>& records)
{
    // Mode 0600 because the records hold the network keys as typed.
    return WriteFileAtomically(path, EncodeRouterRecords(records), nullptr, 0600);
}

} // namespace

int SignalQuality(int dbm)
{
    // Takes the level without its minus sign: -50 dBm comes in as 50 and gives 100, 65 gives 70,
    // and 100 gives 0. The two limits keep the result within 0..100.
    if (dbm < 50)
        return 100;
    if (dbm > 100)
        return 0;
    return (100 - dbm) * 2;
}

std::vector<ScanRecord> ParseScanOutput(const std::string& text)
{
    std::vector<ScanRecord> cells;
    size_t at = text.find("Cell ");
    while (at != std::string::npos) {
        ScanRecord record;
        record.cell = text.substr(at, 7);
        const size_t next = text.find("Cell ", at + 5);
        const size_t essid = text.find("ESSID:\"", at);
        if (essid == std::string::npos)
            break;
        const size_t nameStart = essid + 7;
        const size_t nameEnd = text.find('"', nameStart);
        if (nameEnd == std::string::npos)
            break;
        record.essid = text.substr(nameStart, std::min<size_t>(nameEnd - nameStart, 64));
        // The remaining fields are searched behind the name, so a network that calls itself "WPA"
        // is not taken for a protected one.
        const std::string rest = text.substr(nameEnd, next == std::string::npos ? std::string::npos : next - nameEnd);
        const size_t encryption = rest.find("Encryption key:");
        if (encryption != std::string::npos) {
            const size_t from = encryption + 15;
            // Without a line end find() returns npos, the difference is huge, and the limit of 10
            // characters decides.
            record.encryption = rest.substr(from, std::min<size_t>(rest.find('\n', from) - from, 10));
        }
        size_t signal = rest.find("Signal level:-");
        if (signal == std::string::npos)
            signal = rest.find("Signal level=-");
        if (signal != std::string::npos) {
            // The minus sign is part of the searched text, so "Signal level=-65" yields 65 and a
            // quality of 70. A level without a minus is taken as the quality itself: "Signal
            // level=80/100" gives 80.
            record.quality = SignalQuality(std::atoi(rest.substr(signal + 14, 16).c_str()));
        } else if ((signal = rest.find("Signal level=")) != std::string::npos) {
            record.quality = std::atoi(rest.substr(signal + 13, 16).c_str());
        }
        if (rest.find("WPA") != std::string::npos)
            record.security = 2;
        else
            record.security = record.encryption == "on" ? 1 : 0;
        cells.push_back(record);
        at = next;
    }
    // The later cell first among equals, as the cart has always listed them.
    std::reverse(cells.begin(), cells.end());
    // Cells A at 70, B at 70 and C at 90 come out as C, B, A; only a stable sort is sure to keep
    // the reversed order of A and B.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const ScanRecord& a, const ScanRecord& b) { return a.quality > b.quality; });
    return cells;
}

// A record is 100 bytes: cell at 0, name at 10, quality at 76, encryption at 80, security at 92.
// The zero bytes between them put the numbers on multiples of four. DecodeScanRecords reads by
// these offsets, so a change here must be made there and in kScanRecordBytes too.
std::string EncodeScanRecords(const std::vector<ScanRecord>& records)
{
    std::string out;
    for (const ScanRecord& r : records) {
        PutText(out, r.cell, 10);
        PutText(out, r.essid, 64);
        out.append(2, '\0');
        PutInt(out, r.quality);
        PutText(out, r.encryption, 10);
        out.append(2, '\0');
        PutInt(out, r.security);
        out.append(4, '\0');
    }
    return out;
}

std::vector<ScanRecord> DecodeScanRecords(const std::string& bytes)
{
    std::vector<ScanRecord> records;
    for (size_t at = 0; at + kScanRecordBytes <= bytes.size(); at += kScanRecordBytes) {
        ScanRecord r;
        r.cell = GetText(bytes, at, 10);
        r.essid = GetText(bytes, at + 10, 64);
        r.quality = GetInt(bytes, at + 76);
        r.encryption = GetText(bytes, at + 80, 10);
        r.security = GetInt(bytes, at + 92);
        records.push_back(r);
    }
    return records;
}

std::string EncodeRouterRecords(const std::vector<RouterRecord>& records)
{
    std::string out;
    for (const RouterRecord& r : records) {
        PutText(out, r.ssid, 64);
        out += static_cast<char>(r.security);
        out += static_cast<char>(r.keyFormat);
        PutText(out, r.key, kRouterKeyBytes);
        out += static_cast<char>(r.dhcp);
        out += static_cast<char>(r.enable);
        for (const std::string* text : {&r.ip, &r.netmask, &r.gateway, &r.dns})
            PutText(out, *text, 64);
    }
    return out;
}

std::vector<RouterRecord> DecodeRouterRecords(const std::string& bytes)
{
    std::vector<RouterRecord> records;
    // A cut-off record at the end is ignored. The unchecked reads below rely on this test and on
    // kRouterRecordBytes being 324 plus kRouterKeyBytes: 64 for the name, four single bytes and
    // four texts of 64.
    for (size_t at = 0; at + kRouterRecordBytes <= bytes.size(); at += kRouterRecordBytes) {
        RouterRecord r;
        size_t p = at;
        r.ssid = GetText(bytes, p, 64);
        p += 64;
        r.security = static_cast<uint8_t>(bytes[p++]);
        r.keyFormat = static_cast<uint8_t>(bytes[p++]);
        r.key = GetText(bytes, p, kRouterKeyBytes);
        p += kRouterKeyBytes;
        r.dhcp = static_cast<uint8_t>(bytes[p++]);
        r.enable = static_cast<uint8_t>(bytes[p++]);
        for (std::string* text : {&r.ip, &r.netmask, &r.gateway, &r.dns}) {
            *text = GetText(bytes, p, 64);
            p += 64;
        }
        records.push_back(r);
    }
    return records;
}

bool RouterKeyValid(const RouterRecord& r)
{
    switch (r.security) {
    case 0:
        return true;
    // A WEP key has 40 or 104 bits: 5 or 13 characters, or 10 or 26 hex digits.
    case 1:
        if (r.keyFormat == 0)
            return (r.key.size() == 5 || r.key.size() == 13) && AllPrintable(r.key);
        return (r.key.size() == 10 || r.key.size() == 26) && AllHex(r.key);
    case 2:
        // 8 to 63 characters are a pass phrase; exactly 64 must be hex digits and are the finished
        // key.
        return (r.key.size() >= 8 && r.key.size() <= 63 && AllPrintable(r.key)) ||
               (r.key.size() == 64 && AllHex(r.key));
    default:
        return false;
    }
}

bool RouterAddressesValid(const RouterRecord& r)
{
    // Any value other than 1 means fixed addresses: address and netmask are then required, gateway
    // and name server may be empty.
    if (r.dhcp == 1)
        return true;
    return DottedAddress(r.ip) && DottedAddress(r.netmask) && (r.gateway.empty() || DottedAddress(r.gateway)) &&
           (r.dns.empty() || DottedAddress(r.dns));
}

std::vector<RouterRecord> LoadRouters(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_RouterMutex);
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileReadResult::Ok)
        return {};
    return DecodeRouterRecords(bytes);
}

bool SaveRouter(const std::string& path, const RouterRecord& record)
{
    if (record.ssid.empty() || record.ssid.size() > 64 || !RouterKeyValid(record) || !RouterAddressesValid(record))
        return false;
    std::lock_guard<std::mutex> guard(g_RouterMutex);
    std::string bytes;
    const FileReadResult read = ReadWholeFile(path, bytes);
    // Going on after a read error would replace the saved networks with this single one. Other
    // results go on, and empty bytes decode to an empty list.
    if (read == FileReadResult::Error)
        return false;
    std::vector<RouterRecord> records = DecodeRouterRecords(bytes);
    auto same =
        std::find_if(records.begin(), records.end(), [&](const RouterRecord& r) { return r.ssid == record.ssid; });
    // A known name is replaced in place, so the other records keep the positions DeleteRouter
    // counts by.
    if (same != records.end())
        *same = record;
    else
        records.push_back(record);
    return WriteRouters(path, records);
}

bool DeleteRouter(const std::string& path, size_t index)
{
    std::lock_guard<std::mutex> guard(g_RouterMutex);
    std::string bytes;
    if (ReadWholeFile(path, bytes) != FileReadResult::Ok)
        return false;
    std::vector<RouterRecord> records = DecodeRouterRecords(bytes);
    if (index >= records.size())
        return false;
    records.erase(records.begin() + static_cast<std::ptrdiff_t>(index));
    return WriteRouters(path, records);
}

std::string SupplicantConfig(const RouterRecord& r)
{
    // An empty result means the record cannot be used. 32 bytes is the longest name Wi-Fi allows,
    // although the file's field holds 64.
    if (r.ssid.empty() || r.ssid.size() > 32 || !RouterKeyValid(r))
        return {};
    // The name is written as hex digits without quotes, so a quote or line break in it cannot end
    // the entry or add another.
    std::string text = "ctrl_interface=/var/run/wpa_supplicant\nnetwork={\n\tssid=" + Hex(r.ssid) + "\n";
    if (r.security == 0) {
        text += "\tkey_mgmt=NONE\n\tauth_alg=OPEN\n\tpriority=5\n";
    } else if (r.security == 1) {
        const std::string key = r.keyFormat == 0 ? Hex(r.key) : r.key;
        text += "\tkey_mgmt=NONE\n\twep_key0=" + key + "\n\twep_tx_keyidx=0\n\tpriority=5\n";
    } else {
        std::string psk = r.key;
        if (psk.size() != 64) {
            // The pass phrase never reaches the file: its key does.
            unsigned char derived[32];
            // WPA derives its key with the network name as salt, so the same pass phrase gives
            // another key under another name. The 32 bytes become the 64 hex digits the
            // configuration takes.
            if (PKCS5_PBKDF2_HMAC_SHA1(r.key.data(), static_cast<int>(r.key.size()),
                                       reinterpret_cast<const unsigned char*>(r.ssid.data()),
                                       static_cast<int>(r.ssid.size()), 4096, sizeof derived, derived) != 1)
                return {};
            psk = Hex(std::string(reinterpret_cast<char*>(derived), sizeof derived));
        }
        text += "\tkey_mgmt=WPA-PSK\n\tpsk=" + psk + "\n";
    }
    return text + "}";
}

std::vector<std::string> DhcpClientCommand()
{
    // With -n the client exits when it gets no lease, so a failed request shows in the runner's
    // result.
    return {"udhcpc", "-i", kWifiInterface, "-n"};
}

std::vector<std::string> InterfaceAddressCommand(const std::string& ip, const std::string& netmask)
{
    in_addr address {}, mask {};
    if (::inet_pton(AF_INET, ip.c_str(), &address) != 1 || ::inet_pton(AF_INET, netmask.c_str(), &mask) != 1)
        return {};
    in_addr broadcast {};
    // Sets the host bits to one: a last octet of 70 with mask octet 192 gives 127. Both values are
    // in network order and the operation goes bit by bit, so no conversion is needed.
    broadcast.s_addr = address.s_addr | ~mask.s_addr;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &broadcast, text, sizeof text) == nullptr)
        return {};
    return {"ifconfig", kWifiInterface, ip, "netmask", netmask, "broadcast", text};
}

bool WifiInterfacePresent(const WifiPlatform& platform)
{
    struct stat st {};
    // lstat looks at the entry itself, which is enough to show the interface exists, without
    // following it if it is a link.
    return ::lstat((platform.interfaceListDir + "/" + kWifiInterface).c_str(), &st) == 0;
}

bool SetInterfaceUp(const WifiPlatform& platform, bool up)
{
    if (Run(platform, {"ifconfig", kWifiInterface, up ? "up" : "down"}) != 0)
        return false;
    Settle(platform);
    return true;
}

bool SetInterfaceAddress(const WifiPlatform& platform, const std::string& ip, const std::string& netmask)
{
    const std::vector<std::string> command = InterfaceAddressCommand(ip, netmask);
    return !command.empty() && Run(platform, command) == 0;
}

int LoadWifiDriver(const WifiPlatform& platform)
{
    std::string version;
    const bool read = ReadWholeFile(platform.kernelVersionFile, version) == FileReadResult::Ok && !version.empty();
    // The single modules are loaded only for kernel 2.6.24 or when the version cannot be read; any
    // other version goes to the install script.
    if (read && (version.find("2.6.27") != std::string::npos || version.find("2.6.24") == std::string::npos))
        return Run(platform, {"/opt/Wireless/install.sh"});
    int result = 0;
    for (const char* module :
         {"/opt/Wireless/8712u2440.ko", "/opt/Wireless/8192cu2440.ko", "/opt/Wireless/dm9601to2440.ko"})
        result = Run(platform, {"/sbin/insmod", module});
    return result;
}

int RouterSearch(const WifiPlatform& platform, int kind)
{
    std::lock_guard<std::mutex> guard(g_ScanMutex);
    if (!SetInterfaceUp(platform, true))
        return -1;
    std::string output;
    // A positive exit code with some output still counts as a scan. Output without a cell leads to
    // an empty list.
    if (Run(platform, {"iwlist", kWifiInterface, "scan"}, &output) < 0 || output.empty()) {
        CART_LOG("scan gave no output\n");
        return -1;
    }
    const std::string file = platform.programDir + (kind == 0 ? "/srouter.txt" : "/mrouter.txt");
    return WriteFileAtomically(file, EncodeScanRecords(ParseScanOutput(output)), nullptr, 0600) ? 0 : -1;
}

bool ConnectRouter(const WifiPlatform& platform, const RouterRecord& record)
{
    const std::string config = SupplicantConfig(record);
    // Checked before anything is stopped, so an unusable record leaves a present connection
    // untouched.
    if (config.empty() || !RouterAddressesValid(record))
        return false;
    // Results are ignored here, as killall also fails when no such program runs.
    Run(platform, {"killall", "udhcpc"});
    Run(platform, {"killall", "wpa_supplicant"});
    // Down may fail on an interface that is already down; up must not.
    SetInterfaceUp(platform, false);
    if (!SetInterfaceUp(platform, true))
        return false;
    Run(platform, {"ifconfig", kWifiInterface, "mtu", "1400"});
    const std::string configPath = platform.programDir + "/wpa_supplicant.config";
    auto writeConfig = [&]() {
        if (!WriteFileAtomically(configPath, config, nullptr, 0600))
            return false;
        // A file left from before keeps its old bits through the rename.
        return ::chmod(configPath.c_str(), 0600) == 0;
    };
    auto startSupplicant = [&]() {
        // The program and its configuration are named relative to the working directory, so the
        // runner has to run them in programDir, where the file was just written.
        return writeConfig() &&
               Run(platform, {"./wpa_supplicant", "-B", "-i", kWifiInterface, "-c", "./wpa_supplicant.config"}) == 0;
    };
    bool joined = false;
    if (record.dhcp == 1) {
        joined = startSupplicant();
        if (joined) {
            // The lease request needs a joined network, so the supplicant gets the settle time
            // first.
            Settle(platform);
            joined = Run(platform, DhcpClientCommand()) == 0;
        }
    } else {
        joined = SetInterfaceAddress(platform, record.ip, record.netmask) && startSupplicant();
        // The route comes after the address, since the gateway must be reachable through the
        // interface.
        if (joined && !record.gateway.empty())
            joined = Run(platform, {"route", "add", "default", "gw", record.gateway}) == 0;
        if (joined && !record.dns.empty())
            joined = WriteFileAtomically(platform.resolvConf, "nameserver " + record.dns + "\n", nullptr, 0644);
    }
    // The file holds the network's key, so it does not stay behind after a failed join.
    if (!joined)
        ::unlink(configPath.c_str());
    Settle(platform);
    if (joined && g_WifiCancel.exchange(0) == 0)
        return true;
    g_WifiCancel = 0;
    Run(platform, {"killall", "udhcpc"});
    Run(platform, {"killall", "wpa_supplicant"});
    SetInterfaceUp(platform, false);
    return false;
}

void WifiDisconnect(const WifiPlatform& platform)
{
    g_WifiCancel = 0;
    Run(platform, {"killall", "wpa_supplicant"});
    Run(platform, {"killall", "udhcpc"});
    SetInterfaceUp(platform, false);
    g_WifiCancel = 1;
}

int ConnectSavedNetwork(const WifiPlatform& platform)
{
    if (RouterSearch(platform, 1) != 0)
        return -1;
    std::string bytes;
    if (ReadWholeFile(platform.programDir + "/mrouter.txt", bytes) != FileReadResult::Ok)
        return -1;
    const std::vector<RouterRecord> saved = LoadRouters(platform.programDir + "/router.txt");
    for (const ScanRecord& visible : DecodeScanRecords(bytes)) {
        auto match =
            std::find_if(saved.begin(), saved.end(), [&](const RouterRecord& r) { return r.ssid == visible.essid; });
        // A network in view without a saved record is passed over; a failed join moves on to the
        // next one, and the first success ends the search.
        if (match == saved.end())
            continue;
        CART_LOG("ESSID:%s  SIGNAL:%d\n", match->ssid.c_str(), visible.quality);
        g_WifiSignal = visible.quality;
        if (ConnectRouter(platform, *match))
            return 0;
        std::printf("router_conn error\n");
    }
    return -1;
}

} // namespace cartsync
