/*
 * Drives a CSerialPort over a pseudo-terminal pair, with the test playing the device at the other
 * end. The fixture opens the slave side and sets the line before each of its tests, which then
 * send through one end and check what the other receives. Timeouts are set by the tests that need
 * them, since they decide when Read gives up.
 */
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/tests/PtyPair.h"
#include "platform/tests/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(port.Open(pty.SlavePath())) << port.LastError();
        ASSERT_TRUE(port.SetLine8N1(230400));
    }
    // Declared before port, so it is destroyed after it.
    CPtyPair pty;
    CSerialPort port;
};

TEST_F(SerialPortTest, TakesStandardAndOddBaudRates)
{
    for (int baud : {115200, 230400, 460800, 960000}) {
        ASSERT_TRUE(port.SetLine8N1(baud)) << baud;
        EXPECT_EQ(port.BaudRate(), baud);
    }
}

TEST_F(SerialPortTest, BinaryBytesPassUnchangedBothWays)
{
    // Flow-control and line-ending bytes must travel as data.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    ASSERT_TRUE(pty.WriteAll(all));
    SerialTimeouts t;
    t.readTotalConstantMs = 500;
    port.SetTimeouts(t);
    std::vector<uint8_t> got(256);
    ASSERT_EQ(port.Read(got.data(), 256), 256);
    EXPECT_EQ(got, all);
    ASSERT_EQ(port.Write(all.data(), 256), 256);
    EXPECT_EQ(pty.Read(256, 500), all);
}

TEST_F(SerialPortTest, ReadReturnsWhatCameWhenTheTotalTimeRunsOut)
{
    SerialTimeouts t;
    t.readTotalConstantMs = 60;
    port.SetTimeouts(t);
    uint8_t buf[8];
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, 8), 0);
    // Leaves five milliseconds of slack below the 60 asked for.
    EXPECT_GE(ElapsedMs(start), 55);

    ASSERT_TRUE(pty.WriteAll({1, 2, 3}));
    // Three of eight bytes are no error: the read ends with the total time and returns the count.
    EXPECT_EQ(port.Read(buf, 8), 3);
    EXPECT_EQ(buf[2], 3);
}

TEST_F(SerialPortTest, IntervalTimeOutEndsAReadAfterAGap)
{
    SerialTimeouts t;
    t.readIntervalMs = 5;
    t.readTotalConstantMs = 2000;
    port.SetTimeouts(t);
    ASSERT_TRUE(pty.WriteAll({7, 8}));
    uint8_t buf[16];
    auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, 16), 2);
    // The 5 ms gap after the second byte must end the read; waiting out the total would take 2000
    // ms and fail this bound.
    EXPECT_LT(ElapsedMs(start), 1000);
}

TEST_F(SerialPortTest, QueueCountAndPurge)
{
    ASSERT_TRUE(pty.WriteAll({1, 2, 3, 4}));
    // Bytes may reach the slave's queue late, so this polls up to 100 times, 1 ms apart, instead
    // of asking once.
    for (int i = 0; i < 100 && port.BytesWaiting() < 4; ++i)
        usleep(1000);
    EXPECT_EQ(port.BytesWaiting(), 4);
    EXPECT_TRUE(port.Purge(true, true));
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_FALSE(port.TakeLineError());
}

TEST_F(SerialPortTest, APulledPlugIsAFailureNotSilence)
{
    pty.Close();
    // -1 keeps a lost line apart from 0, which means that nothing is waiting.
    EXPECT_EQ(port.BytesWaiting(), -1);
    uint8_t b;
    SerialTimeouts t;
    t.readTotalConstantMs = 50;
    port.SetTimeouts(t);
    EXPECT_EQ(port.Read(&b, 1), -1);
}

TEST_F(SerialPortTest, APortIsHeldExclusively)
{
    CSerialPort second;
    EXPECT_FALSE(second.Open(pty.SlavePath()));
    // The refused object can be used again once the first lets go.
    port.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath())) << second.LastError();
}

TEST(SerialPortOpen, RefusesMissingPathsAndPlainFiles)
{
    CSerialPort port;
    EXPECT_FALSE(port.Open("/nonexistent/ttyUSB9"));
    TempFolder temp;
    const std::string plain = temp / "plain";
    TempFolder::WriteFile(plain, "x");
    EXPECT_FALSE(port.Open(plain));
    EXPECT_FALSE(port.IsOpen());
    uint8_t b = 0;
    EXPECT_EQ(port.Read(&b, 1), -1);
    EXPECT_EQ(port.Write(&b, 1), -1);
}

} // namespace
