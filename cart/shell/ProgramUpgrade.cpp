/*
 * Carries out three upgrades from a mounted disk: the cart program, the oem files and the
 * acquisition board's firmware. The three public functions share no state, and each answers with
 * an UpgradeResult holding the outcome and its message. The first two work on files, through the
 * sync service's package installer or through ReadWhole and an atomic write. The firmware upgrade
 * opens the serial port, brings the board into update mode and only then lends the descriptor to
 * CFdByteStream, over which the sync service sends the file.
 */
#include "cart/shell/ProgramUpgrade.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/sync/FirmwareUpload.h"
#include "cart/sync/ProgramPackage.h"
#include "cartproto/ByteStream.h"
#include "platform/AtomicFile.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool WriteAll(int fd, const uint8_t* bytes, size_t count);

// The acquisition board's line for the firmware upload: reads wait at most
// the stream's time-out.
class CFdByteStream : public cartproto::IByteStream {
public:
    // Borrows fd: nothing in the class closes it, so the caller keeps it open while the stream is
    // in use and closes it afterwards.
    CFdByteStream(int fd, int timeoutMs) : m_fd(fd), m_timeoutMs(timeoutMs) {}
    // Returns the number of bytes that had arrived, which may be less than count, 0 when the
    // time-out passes in silence, and -1 on an error.
    int Read(uint8_t* buffer, int count) override
    {
        pollfd p {m_fd, POLLIN, 0};
        const int ready = poll(&p, 1, m_timeoutMs);
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0;
        const ssize_t n = read(m_fd, buffer, static_cast<size_t>(count));
        return n < 0 ? -1 : static_cast<int>(n);
    }
    int Write(const uint8_t* bytes, int count) override
    {
        return WriteAll(m_fd, bytes, static_cast<size_t>(count)) ? count : -1;
    }
    // Tells only whether something waits: 1 stands for one byte or for many. The zero time-out
    // keeps the call from blocking.
    int BytesWaiting() override
    {
        pollfd p {m_fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0 ? 1 : 0;
    }
    bool Purge(bool input, bool output) override
    {
        return tcflush(m_fd, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) == 0;
    }

private:
    int m_fd;
    int m_timeoutMs;
};

bool ReadWhole(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// One write may take only part of the bytes, so the loop goes on from where it stopped: with 10
// bytes and a first write of 4, the next one offers the remaining 6. On false, some bytes may
// already have gone out.
bool WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

UpgradeResult UpgradeProgramFromDisk(const std::string& diskRoot, const std::string& installRoot)
{
    for (const char* name : kDiskPackageNames) {
        const fs::path package = fs::path(diskRoot) / name;
        std::error_code ec;
        if (!fs::is_regular_file(package, ec))
            continue;
        CART_LOG("updafiletype = %s \n", name);
        const cartsync::PackageResult result = cartsync::InstallProgramPackage(package.string(), installRoot);
        // The first name present on the disk decides: when its package fails, the names after it
        // are not tried.
        if (!result.Ok()) {
            CART_LOG("program package %s: %s %s\n", name, cartsync::PackageErrorText(result.error),
                     result.detail.c_str());
            return {false, "Upgrade failed: the package is damaged."};
        }
        CART_LOG("program package %s: %d files installed\n", name, result.filesInstalled);
        return {true, "Upgrade Finished."};
    }
    CART_LOG("no program package on the disk\n");
    return {false, "U disk file does not exist."};
}

UpgradeResult CopyOemFiles(const std::string& diskRoot)
{
    const fs::path from = fs::path(diskRoot) / "arm-tva" / "tavroa" / "oem";
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        return {false, "U disk file does not exist."};
    const fs::path to = CartProgramFile("oem");
    fs::create_directories(to, ec);
    // A file that cannot be copied does not stop the rest; it only turns the final result.
    bool all = true;
    // is_regular_file follows links, so is_symlink has to be asked as well. Entries passed over do
    // not count as failures.
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        // Plain files with bare names only: no links, no folders.
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec) || !IsBareName(name.c_str()))
            continue;
        std::string bytes;
        if (!ReadWhole(entry.path(), bytes) || !WriteFileAtomically((to / name).string(), bytes)) {
            CART_LOG("cannot copy %s\n", name.c_str());
            all = false;
        }
    }
    if (ec || !all)
        return {false, "U disk file does not exist."};
    return {true, "Upgrade Finished."};
}

UpgradeResult UpgradeBoardFirmware(const std::string& diskRoot, int waitMs)
{
    const fs::path file = fs::path(diskRoot) / "upgrade.tvx";
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return {false, "Upgrade file does not exist."};
    const std::string& port = CartPath(CartPathId::AcquisitionBoard);
    CART_LOG("\nOpen ECG COM: %s ---- ", port.c_str());
    // O_NOCTTY keeps the port from becoming the process's controlling terminal. From a successful
    // open on, each return has to close fd first.
    const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        CART_LOG("Cann't open ECG:%s", port.c_str());
        return {false, "Open port filed"};
    }
    // Raw mode passes bytes through without echo, line buffering or newline translation, which
    // binary frames need.
    termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, BaudToSpeed(230400));
        cfsetospeed(&tio, BaudToSpeed(230400));
        tcsetattr(fd, TCSANOW, &tio);
    }
    // Drops bytes left from before, so that an old one is not taken for the board's answer.
    tcflush(fd, TCIOFLUSH);
    CART_LOG(" [ OK ]");

    // The request is ten bytes, 0xC0 and nine zeros. It is sent once; the loop below only listens.
    uint8_t enter[10] = {0xC0};
    bool inUpdateMode = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    if (WriteAll(fd, enter, sizeof enter)) {
        // A round waits up to 400 ms, so 10000 ms make about 25 silent rounds, and the last may
        // run past the deadline by nearly 400 ms. Only the first byte of a read is judged; any
        // other value is logged and the wait goes on.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p {fd, POLLIN, 0};
            if (poll(&p, 1, 400) > 0) {
                uint8_t reply[10] = {};
                const ssize_t n = read(fd, reply, sizeof reply);
                if (n > 0) {
                    CART_LOG("wait for 0xD0, get 0x%x\n", reply[0]);
                    if (reply[0] == 0xD0 || reply[0] == 0x43) {
                        inUpdateMode = true;
                        break;
                    }
                }
            } else {
                CART_LOG("wait for 0xD0, get Nothing\n");
            }
        }
    }
    if (!inUpdateMode) {
        close(fd);
        return {false, "Open port filed"};
    }
    CART_LOG("into update mode succeed\n");
    // Start the update; the board answers with the upload's 'C', which the
    // upload itself waits for.
    uint8_t start[10] = {0xC1, 0x00, 0x01};
    if (!WriteAll(fd, start, sizeof start)) {
        close(fd);
        return {false, "Open port filed"};
    }
    CFdByteStream line(fd, 1000);
    const int result = cartsync::SendFirmwareFile(line, file.string());
    close(fd);
    if (result != 0)
        return {false, "Error code:" + std::to_string(result)};
    return {true, "Upgrade succeed."};
}
