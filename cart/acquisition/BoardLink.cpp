/*
 * Connects the acquisition board, or a recorded demo file, to a ring buffer of frames.
 * CheckEcgVersion probes the port and publishes the board type in globals, which Run1298 reads, so
 * detection has to come before a 1298 recording. CBoardProducer::Start opens the source and
 * launches one thread that decodes bytes and pushes records, while Pop hands them to the consumer.
 * Lead states travel beside the ring through atomics, and Stop clears the running flag, wakes
 * waiters and joins the thread.
 */
#include "cart/acquisition/BoardLink.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

std::atomic<int> g_bIsAds1298 {0};
std::atomic<int> g_blinAds1298 {0};
std::atomic<int> g_blIsNew1298 {0};
std::atomic<int> g_blIsAds131 {0};
char g_szBoardVersion[16] = "";
std::atomic<uint16_t> g_LeadStatus {0};
std::atomic<uint16_t> g_OverStatus {0};
std::atomic<int> g_nFilterSwitch {0};
std::atomic<int> g_bFilterSwitchChanged {0};

namespace {

// -1 means not yet identified. It becomes 1 only after a complete version reply, so a failed probe
// is repeated on the next call.
std::atomic<int> s_is1298 {-1};

void WriteBytes(int fd, const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // write may take only part of the data, hence the loop. On an error the rest is dropped
        // and the caller is not told.
        const ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

void SendRepeated(int fd, uint8_t byte, int times)
{
    // times must not exceed 8, the size of this buffer.
    uint8_t bytes[8];
    std::memset(bytes, byte, sizeof bytes);
    WriteBytes(fd, bytes, size_t(times));
}

// Reads what comes within timeoutMs, at most size bytes. Results: bytes
// read; -1 when the port failed.
int ReadTimed(int fd, uint8_t* data, size_t size, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    // A timeout or an interrupting signal counts as no data, so callers can go on polling; only a
    // real port error gives -1.
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    if (p.revents & (POLLERR | POLLNVAL))
        return -1;
    const ssize_t n = read(fd, data, size);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    return int(n);
}

void Drain(int fd)
{
    uint8_t buffer[128];
    const int n = ReadTimed(fd, buffer, sizeof buffer, 500);
    CART_LOG("size:%d\n", n);
    if (n == 128)
        CART_LOG("error ECG com  buff not empty\n");
}

} // namespace

void CRawFrameRing::Reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_write = 0;
    m_read = 0;
}

bool CRawFrameRing::Push(const RawFrame& frame, const std::atomic<int>& running)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // One slot always stays empty, so that equal indexes can only mean an empty ring. A full ring
    // makes the producer wait rather than overwrite unread frames.
    while ((m_write + 1) % kRawRingFrames == m_read.load()) {
        if (!running.load())
            return false;
        // WakeAll does not take the lock, so its signal can fall between the check and this wait.
        // The 100 ms limit makes sure the running flag is looked at again.
        m_hasRoom.wait_for(guard, std::chrono::milliseconds(100));
    }
    m_frames[m_write] = frame;
    m_write = (m_write + 1) % kRawRingFrames;
    guard.unlock();
    m_frameAvailable.notify_one();
    return true;
}

bool CRawFrameRing::Pop(RawFrame& frame, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_read.load() == m_write) {
        // This waits once, without a loop, so WakeAll or a spurious wake can return false before
        // the timeout. False means no frame now, not the end of the recording.
        m_frameAvailable.wait_for(guard, std::chrono::milliseconds(timeoutMs));
        if (m_read.load() == m_write)
            return false;
    }
    frame = m_frames[m_read.load()];
    m_read = (m_read.load() + 1) % kRawRingFrames;
    guard.unlock();
    m_hasRoom.notify_one();
    return true;
}

void CRawFrameRing::WakeAll()
{
    m_frameAvailable.notify_all();
    m_hasRoom.notify_all();
}

int OpenEcgPort(const std::string& device, int baud, int flag)
{
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        CART_LOG("Cann't open ECG:%s\n", device.c_str());
        return -1;
    }
    termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        // The stream is binary: ISTRIP would erase the bit 7 that marks frame starts, the CR/LF
        // options would alter bytes, and IXON would swallow bytes that match flow-control
        // characters.
        tio.c_iflag &= ~tcflag_t(INLCR | ICRNL | IXON | IXANY | IXOFF | ISTRIP | IGNCR);
        tio.c_oflag &= ~tcflag_t(OPOST);
        tio.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        tio.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | ECHONL | ECHOCTL | IEXTEN);
        tio.c_cc[VTIME] = 1;
        // With flag 0 a read returns after 16 bytes, one legacy frame, or a 0.1 s gap following
        // the first byte. With 0 it returns whatever is there, or nothing after 0.1 s.
        tio.c_cc[VMIN] = flag == 0 ? 16 : 0;
        cfsetispeed(&tio, BaudToSpeed(baud));
        cfsetospeed(&tio, BaudToSpeed(baud));
        tcsetattr(fd, TCSANOW, &tio);
        tcflush(fd, TCIOFLUSH);
    }
    return fd;
}

void ResetBoardDetection()
{
    // Forgetting the cached result makes the next CheckEcgVersion probe the port again.
    s_is1298 = -1;
    g_bIsAds1298 = 0;
    g_blinAds1298 = 0;
    g_blIsNew1298 = 0;
    g_blIsAds131 = 0;
    g_szBoardVersion[0] = '\0';
    g_LeadStatus = 0;
    g_OverStatus = 0;
}

int CheckEcgVersion()
{
    CART_LOG("CheckEcgVersion\n");
    if (s_is1298.load() >= 0) {
        g_bIsAds1298 = s_is1298.load();
        CART_LOG("CheckEcgVersion  g_bIsAds1298 = is1298\n");
        return 0;
    }
    sync();
    const int fd = OpenEcgPort(CartPath(CartPathId::AcquisitionBoard), 230400, 1);
    if (fd < 0) {
        CART_LOG("com == -1\n");
        return 0;
    }
    const uint8_t stop[3] = {0xC2, 0x90, 0x00};
    WriteBytes(fd, stop, sizeof stop);
    usleep(400000);
    uint8_t answer[2];
    const int ret = ReadTimed(fd, answer, 2, 4);
    CART_LOG("ret = %d\n", ret);
    // Input still queued from before is discarded here, so that the search below looks at bytes
    // that arrive later.
    tcflush(fd, TCIOFLUSH);
    const uint8_t query = 0x80;
    WriteBytes(fd, &query, 1);
    g_blinAds1298 = 0;
    g_bIsAds1298 = 0;
    g_blIsNew1298 = 0;
    g_blIsAds131 = 0;
    bool found = false;
    // Skips other bytes until the 0xF0 that opens the reply, giving up after 50 reads of at most 4
    // ms each, about 200 ms.
    for (int i = 0; i < 50 && !found; ++i) {
        uint8_t byte = 0;
        if (ReadTimed(fd, &byte, 1, 4) == 1 && byte == 0xF0)
            found = true;
    }
    if (found) {
        uint8_t reply[6] = {};
        int have = 0;
        for (int tries = 0; tries < 20 && have < 6; ++tries) {
            // The six bytes may arrive in pieces, so each read appends to what is already there.
            const int n = ReadTimed(fd, reply + have, size_t(6 - have), 4);
            if (n < 0)
                break;
            have += n;
        }
        if (have == 6) {
            s_is1298 = 1;
            g_bIsAds1298 = 1;
            CART_LOG("chread[1]:%x\n", reply[0]);
            std::snprintf(g_szBoardVersion, sizeof g_szBoardVersion, "%d-%d-%d", reply[3], reply[4], reply[5]);
            if (reply[0] == 0x0A)
                g_blIsAds131 = 1;
            g_blinAds1298 = BoardFeatureLevel(reply[3], reply[4], reply[5]);
            g_blIsNew1298 = g_blinAds1298.load() == 2 ? 1 : 0;
        }
    }
    CART_LOG("g_blinAds1298:%d   g_blIsNew1298:%d   g_blIsAds131:%d\n", g_blinAds1298.load(), g_blIsNew1298.load(),
             g_blIsAds131.load());
    close(fd);
    return 0;
}

bool CBoardProducer::Start(int kind, const std::string& path, int mode, int paceOn, CRawFrameRing& ring)
{
    // The old thread must be gone before m_ring is replaced and the ring is reset.
    Stop();
    m_ring = &ring;
    ring.Reset();
    m_failed = 0;
    int fd = -1;
    if (kind == 2) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            CART_LOG("open %s error : %s\n", path.c_str(), std::strerror(errno));
            m_failed = 1;
            return false;
        }
    } else {
        sync();
        fd = OpenEcgPort(path, kind == 1 ? 230400 : 115200, kind == 1 ? 1 : 0);
        if (fd < 0) {
            CART_LOG("com == -1\n");
            m_failed = 1;
            return false;
        }
    }
    m_continue = 1;
    // Makes RunLegacy begin its lead-state sequence on the first frame. Both flags are set before
    // the thread exists, because its loop ends as soon as it finds m_continue at 0.
    m_leadStateChanged = 1;
    m_thread = std::thread([this, kind, fd, mode, paceOn] {
        if (kind == 0)
            RunLegacy(fd, mode);
        else if (kind == 1)
            Run1298(fd, paceOn);
        else
            RunDemo(fd);
        // The thread owns the descriptor and closes it however its loop ended, then wakes a
        // consumer that may be waiting for frames.
        close(fd);
        m_ring->WakeAll();
    });
    return true;
}

void CBoardProducer::Stop()
{
    m_continue = 0;
    // Frees a producer blocked on a full ring. One waiting for port data notices the cleared flag
    // when its 100 ms read ends.
    if (m_ring)
        m_ring->WakeAll();
    if (m_thread.joinable())
        m_thread.join();
}

void CBoardProducer::RunLegacy(int fd, int mode)
{
    CART_LOG("ReadThread\n");
    Drain(fd);
    SendRepeated(fd, mode == 1 ? 0x14 : 0x15, 8);
    CLegacyDecoder decoder;
    int turn = -1;
    int quiet = 0;
    uint8_t buffer[256];
    while (m_continue.load()) {
        // exchange reads and clears in one step, so a request raised meanwhile is kept for the
        // next pass. A new request restarts a sequence already under way.
        if (m_leadStateChanged.exchange(0))
            turn = 0;
        const int n = ReadTimed(fd, buffer, sizeof buffer, 100);
        if (n < 0) {
            m_failed = 1;
            break;
        }
        quiet = n == 0 ? quiet + 1 : 0;
        for (int i = 0; i < n; ++i) {
            RawFrame record;
            LeadStatus status;
            if (!decoder.Feed(buffer[i], record, status))
                continue;
            g_LeadStatus = uint16_t(status.a | status.b << 8);
            // turn is -1 when idle. Otherwise it counts decoded frames: 0x17 goes out at 0, 0x18
            // at 1200, and after 1600 it is idle again.
            if (turn >= 0) {
                // The board's lead-state sequence, counted in frames.
                if (turn == 0)
                    SendRepeated(fd, 0x17, 8);
                else if (turn == 1200)
                    SendRepeated(fd, 0x18, 8);
                turn = turn >= 1600 ? -1 : turn + 1;
            }
            if (!m_ring->Push(record, m_continue))
                break;
        }
    }
    SendRepeated(fd, 0x16, 8);
}

void CBoardProducer::Run1298(int fd, int paceOn)
{
    CART_LOG("ReadThread1298\n");
    Drain(fd);
    const uint8_t stop[2] = {0x90, 0x00};
    WriteBytes(fd, stop, 2);
    uint8_t answer[2];
    ReadTimed(fd, answer, 2, 100);
    if (g_blinAds1298.load() >= 1) {
        const uint8_t drift[2] = {0x85, uint8_t(g_Settings.ecgdft & 7)};
        WriteBytes(fd, drift, 2);
        ReadTimed(fd, answer, 2, 100);
    }
    CART_LOG(paceOn ? "Pace ON\n" : "Pace OFF\n");
    const uint8_t start[2] = {0x90, uint8_t(paceOn ? 0x03 : 0x01)};
    WriteBytes(fd, start, 2);
    // The board type is fixed here for the whole run, since it decides how the all-off state is
    // decoded.
    C1298Decoder decoder(g_blIsAds131.load() != 0);
    std::vector<RawFrame> out;
    out.reserve(256);
    uint8_t buffer[512];
    while (m_continue.load()) {
        const int n = ReadTimed(fd, buffer, sizeof buffer, 100);
        if (n < 0) {
            m_failed = 1;
            break;
        }
        out.clear();
        for (int i = 0; i < n; ++i)
            decoder.Feed(buffer[i], out);
        // These show the newest state once per read, while the records pushed below left a delay
        // line and carry the words of their own arrival.
        g_LeadStatus = uint16_t(decoder.Status().a | decoder.Status().b << 8);
        g_OverStatus = decoder.OverByte();
        for (const RawFrame& record : out) {
            if (!m_ring->Push(record, m_continue))
                break;
        }
    }
    WriteBytes(fd, stop, 2);
}

void CBoardProducer::RunDemo(int fd)
{
    CART_LOG("ReadFileThread\n");
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int64_t frames = 0;
    CLegacyDecoder decoder;
    uint8_t buffer[kLegacyFrameBytes * 4];
    bool rewound = false;
    while (m_continue.load()) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            // The first end of file rewinds; reaching it again with no frame decoded ends the
            // thread instead of spinning. The decoder keeps its state, so the last frame is
            // completed by the first start byte of the next pass.
            if (rewound && frames == 0)
                break; // a file without a single frame
            lseek(fd, 0, SEEK_SET);
            rewound = true;
            continue;
        }
        for (ssize_t i = 0; i < n && m_continue.load(); ++i) {
            RawFrame record;
            LeadStatus status;
            if (!decoder.Feed(buffer[i], record, status))
                continue;
            // Playback reports all electrodes as on, whatever status the file holds.
            g_LeadStatus = 0;
            g_OverStatus = 0;
            // Due times are measured from the start, so delays do not add up: frame 400 is due at
            // 1 s even if earlier ones were late.
            ++frames;
            // 400 frames a second by the clock: frame k is due at k x 2.5 ms.
            std::this_thread::sleep_until(start + std::chrono::microseconds(frames * 2500));
            if (!m_ring->Push(record, m_continue))
                break;
        }
    }
}
