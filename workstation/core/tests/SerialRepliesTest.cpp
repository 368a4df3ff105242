/*
 * Runs WaitForPortReply and WritePort over a pseudo-terminal: the port under test opens one end,
 * and the test plays the device at the other. Replies are fed in whole, with stray bytes or in
 * pieces, and the returned count is compared with the length expected. Writes are checked for
 * complete delivery and for failure when the port is missing, closed or never drained.
 */
#include "workstation/core/SerialReplies.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/SerialPort.h"
#include "platform/tests/PtyPair.h"

namespace {

class SerialRepliesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(port.Open(pty.SlavePath()));
        ASSERT_TRUE(port.SetLine8N1(115200));
        SerialTimeouts t;
        // Short limits keep the failing cases quick, above all the write that nobody reads.
        t.readTotalConstantMs = 100;
        t.writeTotalConstantMs = 100;
        port.SetTimeouts(t);
    }
    // The reply is written before the wait begins. An empty reply sends nothing.
    int32_t Expect(std::vector<uint8_t> reply, std::vector<uint8_t> expected, int polls = 30)
    {
        if (!reply.empty()) {
            EXPECT_TRUE(pty.WriteAll(reply));
        }
        return WaitForPortReply(&port, expected.data(), static_cast<int32_t>(expected.size()), polls);
    }
    CPtyPair pty;
    CSerialPort port;
};

// A reply counts only as one contiguous run of the expected bytes; two first
// bytes no longer add up to a match.
TEST_F(SerialRepliesTest, MatchesOnlyTheWholeReplyInOneRun)
{
    // Stray bytes before or after the run do no harm: 00 FA 02 still gives 2, the length expected.
    // A byte inside the run does: EE 00 10 gives 0 for EE 10.
    struct Case {
        std::vector<uint8_t> reply, expected;
        int32_t result;
    } cases[] = {
        {{0xFA, 0x02}, {0xFA, 0x02}, 2},       {{0xFA, 0x01}, {0xFA, 0x02}, 0}, {{0xFA, 0xFA}, {0xFA, 0x02}, 0},
        {{0x00, 0xFA, 0x02}, {0xFA, 0x02}, 2}, {{0x11, 0x9D, 0x13}, {0x9D}, 1}, {{0xEE, 0x00, 0x10}, {0xEE, 0x10}, 0},
    };
    for (const Case& c : cases) {
        // Clears both directions so that leftovers of one row cannot match in the next.
        port.Purge(true, true);
        EXPECT_EQ(Expect(c.reply, c.expected), c.result);
        EXPECT_EQ(port.BytesWaiting(), 0) << "the bytes read are consumed";
    }
}

TEST_F(SerialRepliesTest, ReplyArrivingInPiecesIsAssembled)
{
    std::thread cart([&] {
        pty.WriteAll({0x00, 0xEE});
        // The pause splits the reply, so the match has to carry over from one read to a later one.
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        pty.WriteAll({0x10});
    });
    const uint8_t expected[] = {0xEE, 0x10};
    EXPECT_EQ(WaitForPortReply(&port, expected, 2, 200), 2);
    cart.join();
}

TEST_F(SerialRepliesTest, NothingWithinThePollsGivesZero)
{
    const uint8_t expected[] = {0x91};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForPortReply(&port, expected, 1, 20), 0);
    // Twenty polls must last at least 20 ms, so a poll that finds nothing has to wait rather than
    // spin.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    EXPECT_EQ(WaitForPortReply(nullptr, expected, 1, 20), 0);
    EXPECT_EQ(WaitForPortReply(&port, expected, 0, 20), 0);
}

TEST_F(SerialRepliesTest, WritePortSendsEverythingOrReportsFailure)
{
    const uint8_t cmd[] = {0x90, 0x01};
    EXPECT_EQ(WritePort(&port, 2, cmd), 1);
    EXPECT_EQ(pty.Read(2, 500), std::vector<uint8_t>({0x90, 0x01}));
    EXPECT_EQ(WritePort(nullptr, 2, cmd), 0);
    CSerialPort closed;
    EXPECT_EQ(WritePort(&closed, 2, cmd), 0);
}

TEST_F(SerialRepliesTest, APartialWriteIsContinuedUntilAllIsOut)
{
    // More than a pseudo-terminal buffers at once: the write has to wait for
    // the reader and carry on.
    std::vector<uint8_t> big(200000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> got;
    // Reads at the same time as the write, which could not finish otherwise. got may be looked at
    // only after the join.
    std::thread reader([&] { got = pty.Read(big.size(), 10000); });
    EXPECT_EQ(WritePort(&port, static_cast<int32_t>(big.size()), big.data()), 1);
    reader.join();
    EXPECT_EQ(got, big);
}

TEST_F(SerialRepliesTest, AWriteThatCannotFinishIsAFailure)
{
    // Nobody reads the other end: the buffer fills and the time-out ends it.
    std::vector<uint8_t> big(1 << 20, 0x55);
    EXPECT_EQ(WritePort(&port, static_cast<int32_t>(big.size()), big.data()), 0);
}

} // namespace
