// Firmware upload into the acquisition board: a scripted board that refuses
// and cancels, and lrzsz's rb as an independent YMODEM receiver.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "cart/sync/DescriptorStream.h"
#include "cart/sync/FirmwareUpload.h"
#include "cart/sync/tests/SyncTestSupport.h"
#include "cartproto/YmodemBlocks.h"

namespace fs = std::filesystem;
namespace ym = cartproto::ymodem;
using Bytes = std::vector<uint8_t>;

extern char** environ;

namespace {

std::string Firmware(size_t size)
{
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return data;
}

// The board's end of the line.
class Board {
public:
    explicit Board(int fd) : m_fd(fd) {}
    ~Board() { ::close(m_fd); }
    void Send(Bytes bytes) { ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Reads n bytes within 3 s; fewer on time-out.
    Bytes Read(size_t n, int ms = 3000)
    {
        Bytes out;
        while (out.size() < n) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, ms) != 1)
                break;
            uint8_t buffer[2048];
            const ssize_t r = ::read(m_fd, buffer, std::min(sizeof buffer, n - out.size()));
            if (r <= 0)
                break;
            out.insert(out.end(), buffer, buffer + r);
        }
        return out;
    }

private:
    int m_fd;
};

class FirmwareUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = synctest::FreshFolder("firmware");
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        line = std::make_unique<cartsync::CDescriptorStream>(fds[0], 50, 2000);
        board = std::make_unique<Board>(fds[1]);
    }
    // Runs the upload on its own thread while the test plays the board.
    void Upload(const std::string& path, int waitMs = 2000)
    {
        uploader = std::thread([this, path, waitMs] { result = cartsync::SendFirmwareFile(*line, path, waitMs); });
    }
    int Result()
    {
        uploader.join();
        return result;
    }
    std::string folder;
    std::unique_ptr<cartsync::CDescriptorStream> line;
    std::unique_ptr<Board> board;
    std::thread uploader;
    int result = 99;
};

TEST_F(FirmwareUploadTest, BoardTakesTheFileWithARepeatAfterNak)
{
    const std::string data = Firmware(2500);
    const std::string path = folder + "/upgrade.tvx";
    synctest::WriteText(path, data);
    Upload(path);
    board->Send({ym::CRC_REQUEST});
    Bytes header = board->Read(133);
    ASSERT_EQ(header.size(), 133u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&header[3])), path);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&header[3 + path.size() + 1])), "2500");
    board->Send({ym::ACK, ym::CRC_REQUEST});
    std::string received;
    for (int block = 1; block <= 3; ++block) {
        Bytes b = board->Read(1029);
        ASSERT_EQ(b.size(), 1029u) << block;
        EXPECT_EQ(b[1], block);
        EXPECT_EQ(ym::ParseBlock(b.data(), b.size()).status, ym::BlockView::Status::Good);
        if (block == 2) { // a damaged block is asked again and comes the same
            board->Send({ym::NAK});
            EXPECT_EQ(board->Read(1029), b);
        }
        received.append(reinterpret_cast<char*>(&b[3]), 1024);
        board->Send({ym::ACK});
    }
    EXPECT_EQ(received.substr(0, 2500), data);
    EXPECT_EQ(received.substr(2500), std::string(3 * 1024 - 2500, '\0'));
    EXPECT_EQ(board->Read(1), Bytes {ym::EOT});
    board->Send({ym::NAK}); // the first EOT refused, as YMODEM receivers do
    EXPECT_EQ(board->Read(1), Bytes {ym::EOT});
    board->Send({ym::ACK});
    Bytes closing = board->Read(1029);
    ASSERT_EQ(closing.size(), 1029u);
    EXPECT_EQ(closing, ym::EndBlock(1024));
    board->Send({ym::kStatusMarker, 0x00});
    EXPECT_EQ(Result(), 0);
}

TEST_F(FirmwareUploadTest, CancelEndsTheUploadWithoutAnEot)
{
    const std::string path = folder + "/upgrade.tvx";
    synctest::WriteText(path, Firmware(3000));
    Upload(path);
    board->Send({ym::CRC_REQUEST});
    ASSERT_EQ(board->Read(133).size(), 133u);
    board->Send({ym::ACK, ym::CRC_REQUEST});
    ASSERT_EQ(board->Read(1029).size(), 1029u);
    board->Send({ym::CAN, ym::CAN});
    EXPECT_EQ(Result(), cartsync::kUploadCancelled);
    EXPECT_TRUE(board->Read(1, 300).empty());
}

TEST_F(FirmwareUploadTest, NothingGoesOutWithoutTheBoardsRequestOrTheFile)
{
    Upload(folder + "/missing.tvx");
    EXPECT_EQ(Result(), cartsync::kUploadNoFile);
    const std::string path = folder + "/upgrade.tvx";
    synctest::WriteText(path, Firmware(10));
    Upload(path);
    board->Send({ym::NAK});
    EXPECT_EQ(Result(), cartsync::kUploadNotReady);
    Upload(path, 100); // a silent board
    EXPECT_EQ(Result(), cartsync::kUploadTimeout);
    EXPECT_TRUE(board->Read(1, 200).empty());
}

TEST_F(FirmwareUploadTest, RefusedBlockIsNotSentForEver)
{
    const std::string path = folder + "/upgrade.tvx";
    synctest::WriteText(path, Firmware(100));
    Upload(path);
    board->Send({ym::CRC_REQUEST});
    ASSERT_EQ(board->Read(133).size(), 133u);
    for (int i = 0; i < 11; ++i) {
        board->Send({ym::NAK});
        board->Read(133, 500);
    }
    EXPECT_EQ(Result(), cartsync::kUploadRefused);
}

TEST_F(FirmwareUploadTest, LrzszReceiverTakesTheFile)
{
    if (::access("/usr/bin/rb", X_OK) != 0)
        GTEST_SKIP() << "lrzsz's rb is not installed";
    const std::string data = Firmware(70000);
    synctest::WriteText(folder + "/upgrade.tvx", data);
    const std::string inbox = folder + "/inbox";
    fs::create_directories(inbox);
    // rb runs in its own folder with the line as its standard input and output.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, inbox.c_str());
    const char* argv[] = {"rb", "-q", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/usr/bin/rb", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    cartsync::CDescriptorStream rbLine(fds[0], 50, 5000);
    // The header names the file by the path as given; rb keeps the base name.
    const std::string cwd = fs::current_path();
    fs::current_path(folder);
    // rb closes the file before it asks for the next header: on a busy
    // disk that takes seconds.
    const int outcome = cartsync::SendFirmwareFile(rbLine, "upgrade.tvx", 3000, 20000);
    fs::current_path(cwd);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // rb has no board status to give: the closing block taken is the end.
    EXPECT_TRUE(outcome == cartsync::kUploadNoStatus || outcome == cartsync::kUploadLineError) << outcome;
    EXPECT_EQ(synctest::ReadText(inbox + "/upgrade.tvx"), data);
}

} // namespace
