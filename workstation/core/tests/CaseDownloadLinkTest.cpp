/*
 * Checks the steps of a case download: opening and pinging the serial port, unpacking seven-bit
 * data, inflating a zlib stream to a file, and telling a folder's ECG file type from file names. A
 * pseudo-terminal plays the cart, so no hardware is needed. The inflate and type tests share a
 * fixture that gives each test its own temporary folder.
 */
#include "workstation/core/CaseDownloadLink.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/SerialPort.h"
#include "platform/tests/PtyPair.h"
#include "platform/tests/TempFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(CaseDownloadLink, OpensAPortAt8N1AndPingsTheCart)
{
    CPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    auto port = OpenComPort(pty.SlavePath(), 115200);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->BaudRate(), 115200);
    // The cart needs its own thread because PingCartPort waits for the echo of its 0x9D. It is
    // joined before the next ping, which must go unanswered.
    std::thread cart([&] {
        auto cmd = pty.Read(1, 1000);
        if (cmd == std::vector<uint8_t> {0x9D})
            pty.WriteAll({0x9D});
    });
    EXPECT_TRUE(PingCartPort(port.get()));
    cart.join();
    // A silent cart, and one that answers something else.
    EXPECT_FALSE(PingCartPort(port.get()));
    pty.WriteAll({0x9C});
    EXPECT_FALSE(PingCartPort(port.get()));
    EXPECT_FALSE(PingCartPort(nullptr));
}

TEST(CaseDownloadLink, OpenComPortRefusesWhatIsNoSerialPort)
{
    EXPECT_EQ(OpenComPort("/nonexistent/ttyUSB0", 115200), nullptr);
    // /dev/null opens without error but is no terminal, so a successful open alone must not yield
    // a port.
    EXPECT_EQ(OpenComPort("/dev/null", 115200), nullptr);
}

TEST(CaseDownloadLink, SevenBitBlocks)
{
    // One lead byte serves up to seven data bytes. Lead 0x01 lifts src[1] from 0x00 to 0x80, and 1
    // lead plus 7 data bytes make the 8 bytes consumed.
    uint8_t src[10] = {0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x00};
    uint8_t dst[8] = {};
    EXPECT_EQ(DecodeSevenBitBlock(dst, src, 7), 8);
    EXPECT_EQ(dst[0], 0x80); // leading bit 0 lifts the first data byte only
    EXPECT_EQ(dst[1], 0x11);
    EXPECT_EQ(dst[6], 0x66);

    // Eight data bytes need two leads, and both come first, so data starts at two[2] and 10 bytes
    // are consumed. Bit 6 of 0x40 turns 7 into 0x87; bit 0 of 0x01 turns 8 into 0x88.
    const uint8_t two[10] = {0x40, 0x01, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(DecodeSevenBitBlock(dst, two, 8), 10);
    EXPECT_EQ(dst[6], 0x87);
    EXPECT_EQ(dst[7], 0x88);
    EXPECT_EQ(DecodeSevenBitBlock(dst, two, 0), 0);
}

TEST(CaseDownloadLink, EcgPacket12)
{
    uint8_t packet[21] = {};
    int16_t samples[12];
    std::fill(std::begin(samples), std::end(samples), int16_t {-1});
    packet[0] = 0x80;
    EXPECT_EQ(DecodeEcgPacket12(samples, packet), 0);
    EXPECT_EQ(samples[0], -1) << "a refused packet leaves the samples alone";

    packet[0] = 0xC0;
    // Three bytes hold two samples: one byte with both high nibbles, then the two low bytes. 0x21
    // gives nibble 1 to sample 0 and nibble 2 to sample 1, so low bytes 0x00 and 0x10 make 0x100 =
    // 256 and 0x210 = 528.
    packet[3] = 0x21;
    packet[5] = 0x10;
    ASSERT_EQ(DecodeEcgPacket12(samples, packet), 1);
    EXPECT_EQ(samples[0], 256);
    EXPECT_EQ(samples[1], 528);
    EXPECT_EQ(samples[11], 0);

    // High bits from all three lead bytes: b6 (b0 bit 3), b13 (b1 bit 6), b20 (b2 bit 6).
    uint8_t p2[21] = {};
    p2[0] = 0xC8;
    p2[1] = 0x40;
    p2[2] = 0x40;
    p2[6] = 0x7F;  // group 1 N byte -> 0xFF: samples 2 and 3 get high nibble 15
    p2[13] = 0x00; // group 3 first low byte -> 0x80
    p2[20] = 0x01; // group 5 last byte -> 0x81
    ASSERT_EQ(DecodeEcgPacket12(samples, p2), 1);
    EXPECT_EQ(samples[2], 0x0F00);
    EXPECT_EQ(samples[3], 0x0F00);
    EXPECT_EQ(samples[6], 0x080);
    EXPECT_EQ(samples[11], 0x081);
}

class InflateTest : public ::testing::Test {
protected:
    void SetUp() override { dir = temp.Path(); }
    // Returns the file opened for reading, and the caller closes it. The unnamed ofstream ends
    // with its statement, so the bytes are flushed before fopen.
    std::FILE* Write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return std::fopen((dir / name).c_str(), "rb");
    }
    std::vector<unsigned char> Compress(const std::vector<unsigned char>& plain)
    {
        uLongf size = compressBound(plain.size());
        std::vector<unsigned char> out(size);
        EXPECT_EQ(compress(out.data(), &size, plain.data(), plain.size()), Z_OK);
        out.resize(size);
        return out;
    }
    TempFolder temp;
    fs::path dir;
};

TEST_F(InflateTest, InflatesACompleteStreamExactly)
{
    std::vector<unsigned char> plain(100000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<unsigned char>((i * 31) ^ (i >> 7));
    std::FILE* src = Write("in.z", Compress(plain));
    std::FILE* dst = std::fopen((dir / "out").c_str(), "wb");
    EXPECT_EQ(InflateToFile(src, dst), 0);
    // dst must be closed before the file is read back, as its last bytes may still sit in the
    // stdio buffer.
    std::fclose(src);
    std::fclose(dst);
    std::ifstream in(dir / "out", std::ios::binary);
    std::vector<unsigned char> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, plain);
}

// zlib reports no data error for input that merely stops, so InflateToFile must itself insist on
// reaching the end of the stream.
TEST_F(InflateTest, EmptyCutOffAndDamagedInputAreDataErrors)
{
    std::vector<unsigned char> plain(5000, 'a');
    auto z = Compress(plain);
    std::vector<unsigned char> cut(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
    std::vector<unsigned char> damaged = z;
    damaged[0] = 0x12; // not a zlib header
    for (auto* bytes : {new std::vector<unsigned char>(), &cut, &damaged}) {
        std::FILE* src = Write("bad.z", *bytes);
        std::FILE* dst = std::fopen((dir / "out").c_str(), "wb");
        EXPECT_EQ(InflateToFile(src, dst), Z_DATA_ERROR);
        std::fclose(src);
        std::fclose(dst);
        // Only the empty vector came from new; the other two live on the stack.
        if (bytes != &cut && bytes != &damaged)
            delete bytes;
    }
}

TEST_F(InflateTest, AFailingDestinationIsNoSuccess)
{
    std::vector<unsigned char> plain(50000, 'b');
    std::FILE* src = Write("in.z", Compress(plain));
    std::FILE* dst = std::fopen((dir / "in.z").c_str(), "rb"); // read-only: every write fails
    EXPECT_EQ(InflateToFile(src, dst), Z_ERRNO);
    std::fclose(src);
    std::fclose(dst);
}

class DetectTypeTest : public InflateTest {
protected:
    void Touch(const fs::path& p)
    {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
};

TEST_F(DetectTypeTest, FindsEcgOrAecgFilesOneLevelDeep)
{
    EXPECT_EQ(DetectEcgFileType((dir).string()), -1);
    Touch(dir / "case1" / "a.aECG");
    EXPECT_EQ(DetectEcgFileType(dir.string()), 1);
    // With both kinds in one folder .ecg wins. Its code is 0, so only -1 means nothing was found.
    Touch(dir / "case1" / "b.ecg");
    EXPECT_EQ(DetectEcgFileType(dir.string()), 0);
    EXPECT_EQ(DetectEcgFileType((dir / "missing").string()), -1);
    EXPECT_EQ(DetectEcgFileType(""), -1);
}

TEST_F(DetectTypeTest, FilesInTheFolderItselfAndHiddenEntries)
{
    Touch(dir / ".hidden" / "x.ecg");
    Touch(dir / "notes.txt");
    EXPECT_EQ(DetectEcgFileType(dir.string()), -1);
    // The extension counts inside the name too: .aECG before .xml gives 1, .ecg before .bak gives
    // 0.
    Touch(dir / "rec.aECG.xml");
    EXPECT_EQ(DetectEcgFileType(dir.string()), 1);
    fs::remove(dir / "rec.aECG.xml");
    Touch(dir / "rec.ecg.bak");
    EXPECT_EQ(DetectEcgFileType(dir.string()), 0);
}

} // namespace
