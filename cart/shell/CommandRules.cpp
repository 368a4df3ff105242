/*
 * Decides which commands may run by comparing whole words with fixed shapes. ParseAllowedCommand
 * splits a line and tries MatchMount, MatchFixed and MatchCaseMove in turn; the first match fills
 * argv. IsAllowedWifiCommand judges a vector that is already built and leaves it unchanged. The
 * device root and the command log are process-wide settings under one lock, and a named log makes
 * NoteInsteadOfRunning take the place of running a command.
 */
#include "cart/shell/CommandRules.h"

#include "cart/base/CartPaths.h"
#include "cart/sync/WifiNetworks.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <glob.h>
#include <mutex>

// MatchMount splits these at every single space, so a double space in an entry would produce an
// empty word that no parsed line can match.
const char* const kMountCommands[7] = {
    "mount -t vfat /dev/scsi/host0/bus0/target0/lun0/part1 /mnt",
    "mount -t vfat /dev/scsi/host0/bus0/target0/lun0/disc /mnt",
    "mount -t vfat /dev/scsi/host1/bus0/target0/lun0/part1 /mnt",
    "mount -t vfat /dev/scsi/host1/bus0/target0/lun0/disc /mnt",
    "mount -t vfat /dev/sd[a-z] /mnt",
    "mount -t vfat /dev/sd[a-z][1-4] /mnt",
    "mount -t vfat /dev/sd[a-z][a-z][1-4] /mnt",
};

namespace {

std::mutex g_rootLock;
std::string g_deviceRoot;
std::string g_commandLog;

using Words = std::vector<std::string>;

bool IsDigits(const std::string& text, size_t count)
{
    if (text.size() != count)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "<folder><14-digit case id>.<ext>" with a case file extension; the id and
// extension go to idAndExt.
bool IsCaseFile(const std::string& word, const std::string& folder, std::string& idAndExt)
{
    // A word shorter than the folder fails this comparison, so the substr below cannot start past
    // the end.
    if (word.compare(0, folder.size(), folder) != 0)
        return false;
    const std::string name = word.substr(folder.size());
    // Splits at the first dot, so "00000000000012.ecg" passes while "00000000000012.ecg.x" has the
    // extension "ecg.x" and fails. Since 14 digits must come before that dot, the name cannot
    // climb to another folder with "..".
    const size_t dot = name.find('.');
    if (dot == std::string::npos || !IsDigits(name.substr(0, dot), 14))
        return false;
    const std::string ext = name.substr(dot + 1);
    if (ext != "ecg" && ext != "recg" && ext != "pace" && ext != "lost" && ext != "over")
        return false;
    idAndExt = name;
    return true;
}

void ExpandDevicePattern(const std::string& pattern, Words& argv)
{
    std::string root;
    {
        // The root is copied so that glob searches the disk without holding the lock.
        std::lock_guard<std::mutex> lock(g_rootLock);
        root = g_deviceRoot;
    }
    // Zeroed so that globfree below can be called whether or not glob found something.
    glob_t found {};
    const int result = glob((root + pattern).c_str(), 0, nullptr, &found);
    if (result != 0 || found.gl_pathc == 0) {
        argv.push_back(pattern);
    } else {
        // The root is cut off again: with root "/tmp/t", the match "/tmp/t/dev/sda1" becomes
        // "/dev/sda1".
        for (size_t i = 0; i < found.gl_pathc; ++i)
            argv.push_back(std::string(found.gl_pathv[i]).substr(root.size()));
    }
    globfree(&found);
}

bool MatchMount(const Words& words, Words& argv)
{
    for (const char* command : kMountCommands) {
        // Same five words; the device word may be a pattern to expand.
        Words allowed;
        const std::string line = command;
        size_t start = 0;
        while (start < line.size()) {
            const size_t end = line.find(' ', start);
            allowed.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        // The pattern is compared as text before any expansion, so a line must carry
        // "/dev/sd[a-z][1-4]" literally; one naming "/dev/sda1" is refused.
        if (words != allowed)
            continue;
        // With only /dev/sda1 present, the pattern "/dev/sd[a-z][1-4]" ends as mount, -t, vfat,
        // /dev/sda1, /mnt.
        argv = {"mount", "-t", "vfat"};
        if (words[3].find('[') != std::string::npos)
            ExpandDevicePattern(words[3], argv);
        else
            argv.push_back(words[3]);
        argv.push_back("/mnt");
        return true;
    }
    return false;
}

bool MatchFixed(const Words& words, Words& argv)
{
    static const Words fixed[] = {
        {"umount", "/mnt", "-l"}, {"umount", "/mnt"}, {"hwclock", "-w", "-u"}, {"reboot"}, {"sync"},
    };
    for (const Words& command : fixed) {
        // Word order counts: "umount /mnt -l" matches, "umount -l /mnt" does not.
        if (words == command) {
            argv = words;
            return true;
        }
    }
    return false;
}

// Moving a finished case from the internal archive to the USB archive.
bool MatchCaseMove(const Words& words, Words& argv)
{
    // Both names must be equal in id and extension, so the move can change the folder but not
    // rename the case.
    std::string from, to;
    if (words.size() != 3 || words[0] != "mv" || !IsCaseFile(words[1], CartProgramFile("archive/"), from) ||
        !IsCaseFile(words[2], CartPath(CartPathId::UsbArchiveDir), to) || from != to)
        return false;
    argv = words;
    return true;
}

} // namespace

void SetCommandDeviceRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_deviceRoot = root;
}

void SetCommandLog(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_rootLock);
    g_commandLog = file;
}

bool NoteInsteadOfRunning(const std::vector<std::string>& argv)
{
    // Held while the file is written as well, so that lines noted by several threads do not mix.
    std::lock_guard<std::mutex> lock(g_rootLock);
    if (g_commandLog.empty())
        return false;
    std::string line;
    for (const std::string& word : argv)
        line += (line.empty() ? "" : " ") + word;
    if (std::FILE* log = std::fopen(g_commandLog.c_str(), "a")) {
        std::fprintf(log, "%s\n", line.c_str());
        std::fclose(log);
    }
    // Noted or not, a command of a desktop run never runs.
    return true;
}

bool ParseAllowedCommand(const char* commandLine, std::vector<std::string>& argv)
{
    // The matchers write argv only on success, so after a refusal it stays empty.
    argv.clear();
    if (commandLine == nullptr)
        return false;
    Words words;
    std::string word;
    for (const char* p = commandLine;; ++p) {
        const char c = *p;
        // The NUL counts as a separator, so the last word is stored before the loop ends. Runs of
        // blanks add no empty words, and quotes are ordinary characters: a word can never contain
        // a blank.
        if (c == ' ' || c == '\t' || c == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (c == '\0')
                break;
            continue;
        }
        word += c;
    }
    if (words.empty())
        return false;
    return MatchMount(words, argv) || MatchFixed(words, argv) || MatchCaseMove(words, argv);
}

// Fixed commands must match in full. For a static address the vector is built again from its
// address and netmask words and compared, so the broadcast word has to equal the one the builder
// gives for them.
bool IsAllowedWifiCommand(const std::vector<std::string>& argv)
{
    const std::string wifi = cartsync::kWifiInterface;
    static const char* const kModules[] = {"/opt/Wireless/8712u2440.ko", "/opt/Wireless/8192cu2440.ko",
                                           "/opt/Wireless/dm9601to2440.ko"};
    const Words fixed[] = {
        {"iwlist", wifi, "scan"},
        {"killall", "udhcpc"},
        {"killall", "wpa_supplicant"},
        {"ifconfig", wifi, "mtu", "1400"},
        {"ifconfig", wifi, "up"},
        {"ifconfig", wifi, "down"},
        {"./wpa_supplicant", "-B", "-i", wifi, "-c", "./wpa_supplicant.config"},
        cartsync::DhcpClientCommand(),
        {"/opt/Wireless/install.sh"},
    };
    for (const Words& command : fixed) {
        if (argv == command)
            return true;
    }
    // A static address: the shape the Wi-Fi code builds, from dotted
    // addresses only.
    if (argv.size() == 7 && argv[0] == "ifconfig" && argv[1] == wifi && argv[3] == "netmask" && argv[5] == "broadcast")
        return argv == cartsync::InterfaceAddressCommand(argv[2], argv[4]);
    if (argv.size() == 2 && argv[0] == "/sbin/insmod") {
        // The module path must equal a listed one exactly, so insmod with any other file, or with
        // module parameters, is refused.
        for (const char* module : kModules) {
            if (argv[1] == module)
                return true;
        }
        return false;
    }
    if (argv.size() == 5 && argv[0] == "route" && argv[1] == "add" && argv[2] == "default" && argv[3] == "gw") {
        in_addr address {};
        // inet_pton returns 1 only for a complete four-part address, so a host name or a shortened
        // address is refused.
        return inet_pton(AF_INET, argv[4].c_str(), &address) == 1;
    }
    return false;
}
