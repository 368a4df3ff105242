/*
 * Checks waits for replies, commands with echoes, and stoppable reads and writes against a line in
 * memory. The code under test works on the first end while the test plays the cart on the second.
 * Where the cart's bytes can be queued beforehand no thread is needed; where they must come during
 * a wait or answer a command, a cart thread sends them and is joined before the fixture's line
 * goes away.
 */
#include "cartproto/Exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cartproto/tests/MemoryLine.h"

namespace cartproto {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::MemoryLine;

class ExchangeTest : public ::testing::Test {
protected:
    bool Wait(const Bytes& expected, ReplyWait wait = ReplyWait {30, 1ms})
    {
        return WaitForReply(line.First(), expected.data(), expected.size(), wait);
    }
    void CartSends(const Bytes& bytes) { line.Second().Write(bytes.data(), static_cast<int>(bytes.size())); }
    MemoryLine line;
};

// A reply counts only as one run of its bytes, wherever it starts.
TEST_F(ExchangeTest, RepliesMatchOnlyAsOneRun)
{
    struct Case {
        Bytes sent, expected;
        bool found;
    } cases[] = {
        {{0xFA, 0x02}, {0xFA, 0x02}, true},
        {{0xFA, 0xFA}, {0xFA, 0x02}, false},
        {{0x00, 0xFA, 0x02}, {0xFA, 0x02}, true},
        {{0xEE, 0x00, 0x10}, {0xEE, 0x10}, false},
    };
    // The cases share one line, so a byte left over from one would stand in front of the next
    // case's bytes.
    for (const Case& c : cases) {
        CartSends(c.sent);
        EXPECT_EQ(Wait(c.expected), c.found);
        EXPECT_EQ(line.First().BytesWaiting(), 0) << "what was read is consumed";
    }
}

TEST_F(ExchangeTest, AReplyInPiecesIsAssembled)
{
    std::thread cart([&] {
        CartSends({0x00, 0xEE});
        std::this_thread::sleep_for(8ms);
        CartSends({0x10});
    });
    // 200 polls of 1 ms outlast the 8 ms pause. EXPECT, unlike ASSERT, goes on to the join after a
    // failure; destroying a thread that is still joinable ends the program.
    EXPECT_TRUE(Wait({0xEE, 0x10}, ReplyWait {200, 1ms}));
    cart.join();
}

TEST_F(ExchangeTest, TheDeadlineEndsTheWaitBeforeThePolls)
{
    const auto start = Clock::now();
    // 100000 polls of 1 ms would take about 100 s, so a return within 2 s is the deadline's doing.
    EXPECT_FALSE(Wait({0x91}, ReplyWait {100000, 1ms, start + 30ms}));
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, 30ms);
    EXPECT_LT(waited, 2s);
    // Polls end a wait without a deadline.
    EXPECT_FALSE(Wait({0x91}, ReplyWait {5, 1ms}));
    EXPECT_FALSE(Wait({}, ReplyWait {5, 1ms})) << "no reply to wait for";
}

// A reply due at once: the first poll that finds nothing ends the wait.
TEST_F(ExchangeTest, AQuietLineEndsAWaitThatAsksForIt)
{
    // 1000 polls of 5 ms make about 5 s, so an end within 1 s cannot come from the poll count.
    ReplyWait quiet {1000, 5ms};
    quiet.endWhenQuiet = true;
    const auto start = Clock::now();
    EXPECT_FALSE(Wait({0xEE, 0x10}, quiet));
    EXPECT_LT(Clock::now() - start, 1s);
    CartSends({0x00, 0xEE, 0x10});
    EXPECT_TRUE(Wait({0xEE, 0x10}, quiet));
}

TEST_F(ExchangeTest, ALineErrorEndsTheWaitAndDropsTheInput)
{
    // 0x91 is in the input, yet the pending line error must outweigh it.
    CartSends({0x55, 0x91});
    line.First().InjectLineError();
    EXPECT_FALSE(Wait({0x91}));
    EXPECT_EQ(line.First().BytesWaiting(), 0);
    line.HangUp();
    EXPECT_FALSE(Wait({0x91})) << "a dead line is no reply";
}

TEST_F(ExchangeTest, CommandsAndEchoes)
{
    std::thread cart([&] {
        uint8_t command[2] = {};
        if (line.Second().Read(command, 2) == 2 && command[0] == 0x87)
            CartSends({0x87});
        if (line.Second().Read(command, 1) == 1 && command[0] == 0x91)
            CartSends({0x90}); // a wrong echo
    });
    const uint8_t caseInfo[2] = {0x87, 0x05};
    const uint8_t echo = 0x87;
    EXPECT_TRUE(SendCommand(line.First(), caseInfo, 2, &echo, 1, ReplyWait {100, 1ms}));
    EXPECT_FALSE(SendWithEcho(line.First(), 0x91, ReplyWait {50, 1ms}));
    cart.join();
}

TEST_F(ExchangeTest, WriteAllContinuesPartialWritesAndReportsFailure)
{
    // Three bytes a write turn the 1000 bytes into 334 writes, the last of one byte.
    line.First().writeChunk = 3;
    const Bytes big(1000, 0x42);
    EXPECT_TRUE(WriteAll(line.First(), big.data(), big.size()));
    Bytes got(1000);
    EXPECT_EQ(line.Second().Read(got.data(), 1000), 1000);
    EXPECT_EQ(got, big);
    line.HangUp();
    EXPECT_FALSE(WriteAll(line.First(), big.data(), big.size()));
}

TEST_F(ExchangeTest, ReadWithStopEndsOnCountIdleOrStop)
{
    line.First().readTimeout_ms = 1;
    CartSends({1, 2, 3});
    uint8_t buffer[8] = {};
    EXPECT_EQ(ReadWithStop(line.First(), buffer, 2, nullptr, 5), 2);
    EXPECT_EQ(ReadWithStop(line.First(), buffer, 8, nullptr, 2), 1) << "idle polls ended it";
    std::atomic<bool> stop {true};
    // The 4 is already waiting, so a result of 0 shows that the stop check comes before the read.
    CartSends({4});
    EXPECT_EQ(ReadWithStop(
                  line.First(), buffer, 1, [&] { return stop.load(); }, 100),
              0);
    EXPECT_EQ(WriteWithStop(
                  line.First(), buffer, 1, [&] { return stop.load(); }, 100),
              0);
    line.HangUp();
    EXPECT_EQ(ReadWithStop(line.First(), buffer, 1, nullptr, 5), -1);
}

} // namespace
} // namespace cartproto
