// The FTP test against a real FTP server on the loopback address.
#include "workstation/settings/FtpProbe.h"

#include "platform/ChildProcess.h"
#include "platform/tests/DyingWithTest.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The real server answers late on a busy machine (and a refused login only
// after its own pause): its probes get a limit no answer should reach.
constexpr int kServerLimitMs = 60000;

// A listening socket on a free loopback port; `listening` keeps it open.
int LoopbackSocket(int& port, bool listening)
{
    // The port in the zeroed address is 0, so the kernel picks a free one and getsockname reads
    // back which. SOCK_CLOEXEC keeps the descriptor out of the server process started later.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || (listening && listen(fd, 4) != 0)) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Tells only that something accepts TCP connections on the port: nothing is sent, so it says
// nothing about FTP itself.
bool Answers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

class FtpProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, so Stop is
        // also called on a server that was never started.
        if (!std::filesystem::exists("/usr/bin/python3"))
            GTEST_SKIP() << "no python3 for the FTP server";
        std::filesystem::create_directories(m_temp / "in/cases");
        // Used only to find a free port. The socket must be closed before the start, because the
        // server has to bind the same port itself.
        const int fd = LoopbackSocket(m_port, false);
        ASSERT_GE(fd, 0);
        close(fd);
        std::string error;
        ASSERT_TRUE(
            m_server.Start(DyingWithTest({"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                          std::to_string(m_port), "-d", m_temp.Path(), "-u", "ecg", "-P", "s3cret"}),
                           &error))
            << error;
        // Python starts slowly on a busy machine; a server that quits (no
        // pyftpdlib) ends the wait at once.
        const auto deadline = Clock::now() + std::chrono::seconds(90);
        // Ends on the first accepted connection, when the server process quits, or after 90
        // seconds.
        while (!Answers(m_port) && m_server.IsRunning() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Asked once more because the loop also ends on a dead server or the deadline, and only an
        // accepted connection counts as started.
        ASSERT_TRUE(Answers(m_port)) << "the FTP server did not start (python3-pyftpdlib)";
    }
    void TearDown() override { m_server.Stop(); }

    // Settings that succeed as they are. Each test spoils one field, so a failing probe has a
    // single cause.
    FtpProbeSettings Settings() const
    {
        FtpProbeSettings settings;
        settings.ip = "127.0.0.1";
        settings.port = std::to_string(m_port);
        settings.login = "ecg";
        settings.password = "s3cret";
        settings.path = "in/cases";
        settings.passive = true;
        return settings;
    }

    TempFolder m_temp;
    CChildProcess m_server;
    int m_port = 0;
};

TEST_F(FtpProbeTest, LogsInAndOpensTheFolderInBothModes)
{
    FtpProbeSettings settings = Settings();
    std::string detail;
    EXPECT_EQ(ProbeFtpServer(settings, kServerLimitMs, &detail), FtpProbeResult::Ok) << detail;
    // In active mode the server opens the data connection back to the probe, the reverse of
    // passive mode.
    settings.passive = false;
    EXPECT_EQ(ProbeFtpServer(settings, kServerLimitMs, &detail), FtpProbeResult::Ok) << detail;
}

TEST_F(FtpProbeTest, WrongPasswordAndMissingFolderAreTold)
{
    FtpProbeSettings settings = Settings();
    settings.path = "in/none";
    EXPECT_EQ(ProbeFtpServer(settings, kServerLimitMs), FtpProbeResult::FolderMissing);
    // Sent as it stands, the line break would split the path into two commands: a change to "in",
    // then a removal of "cases" inside it.
    settings.path = "in\r\nRMD cases"; // refused, never sent as a command
    EXPECT_NE(ProbeFtpServer(settings, kServerLimitMs), FtpProbeResult::Ok);
    EXPECT_TRUE(std::filesystem::exists(m_temp / "in/cases"));
    // Start again from good settings, so the bad path above can't be what spoils the login.
    settings = Settings();
    settings.password = "wrong";
    EXPECT_EQ(ProbeFtpServer(settings, kServerLimitMs), FtpProbeResult::LoginRefused);
}

TEST(FtpProbe, ClosedPortSilentServerAndBadAddressEndWithinTheLimit)
{
    int port = 0;
    // The socket stays open during the probe: it holds the port, so no other program can listen
    // there, and a connection to a bound port without a listener is refused.
    const int closed = LoopbackSocket(port, false); // bound, never listening
    ASSERT_GE(closed, 0);
    FtpProbeSettings settings;
    settings.ip = "127.0.0.1";
    settings.port = std::to_string(port);
    auto start = Clock::now();
    EXPECT_EQ(ProbeFtpServer(settings), FtpProbeResult::CannotConnect);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    close(closed);

    // Accepts the connection but never greets.
    const int silent = LoopbackSocket(port, true);
    ASSERT_GE(silent, 0);
    settings.port = std::to_string(port);
    start = Clock::now();
    // The kernel completes the connection from the listen queue without an accept call, so the
    // probe connects and then waits for a greeting until its 800 ms are up. The 4 seconds below
    // leave room for a busy machine.
    EXPECT_EQ(ProbeFtpServer(settings, 800), FtpProbeResult::TimedOut);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
    close(silent);

    // Empty, three parts only, a host name, and an address with text after it: the probe wants a
    // complete numeric address and resolves no names.
    for (const char* ip : {"", "10.0.0", "host.example", "1.2.3.4; rm"}) {
        settings.ip = ip;
        EXPECT_EQ(ProbeFtpServer(settings), FtpProbeResult::BadAddress) << ip;
    }
    // The good address comes back first, so only the port, above the limit of 65535, can cause the
    // refusal.
    settings.ip = "127.0.0.1";
    settings.port = "70000";
    EXPECT_EQ(ProbeFtpServer(settings), FtpProbeResult::BadAddress);
}

} // namespace
