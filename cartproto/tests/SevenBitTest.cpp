#include "cartproto/SevenBit.h"

#include <gtest/gtest.h>

#include <random>

#include "cartproto/SamplePairs.h"
#include "cartproto/SyncCommands.h"

namespace cartproto {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SevenBit, PackedSizes)
{
    const size_t cases[][2] = {{0, 0}, {1, 2}, {7, 8}, {8, 10}, {127, 146}, {140, 160}};
    for (const auto& c : cases)
        EXPECT_EQ(PackedSize(c[0]), c[1]) << c[0];
    EXPECT_EQ(PackedSize(12, 6), 14u); // E0 and E1
}

// Blocks as they stand on the line, with what they carry.
TEST(SevenBit, KnownBlocks)
{
    struct Case {
        Bytes block;
        size_t group;
        Bytes data;
    } cases[] = {
        {{0x05, 0x41, 0x42, 0x43}, 7, {0xC1, 0x42, 0xC3}},
        // Bit i of the first high-bit byte belongs to data byte i only.
        {{0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 7, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        // The eighth data byte takes its bit 7 from the second high-bit byte.
        {{0x40, 0x01, 1, 2, 3, 4, 5, 6, 7, 8}, 7, {1, 2, 3, 4, 5, 6, 0x87, 0x88}},
        // Groups of six: the seventh data byte is covered by the second byte.
        {{0x20, 0x01, 1, 2, 3, 4, 5, 6, 7}, 6, {1, 2, 3, 4, 5, 0x86, 0x87}},
    };
    for (const Case& c : cases) {
        Bytes data(c.data.size());
        EXPECT_TRUE(UnpackSevenBit(c.block.data(), data.size(), data.data(), c.group));
        EXPECT_EQ(PackedSize(data.size(), c.group), c.block.size());
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(PackSevenBit(c.data.data(), c.data.size(), c.group), c.block);
    }
}

TEST(SevenBit, RoundTripsAndEveryPackedByteIsADataByte)
{
    std::mt19937 random(7);
    for (size_t group : {size_t {6}, size_t {7}}) {
        for (size_t count : {size_t {1}, size_t {6}, size_t {7}, size_t {13}, size_t {21}, size_t {140}}) {
            Bytes data(count);
            for (uint8_t& b : data)
                b = static_cast<uint8_t>(random());
            const Bytes block = PackSevenBit(data.data(), count, group);
            ASSERT_EQ(block.size(), PackedSize(count, group));
            EXPECT_TRUE(AllDataBytes(block.data(), block.size()));
            Bytes back(count);
            EXPECT_TRUE(UnpackSevenBit(block.data(), count, back.data(), group));
            EXPECT_EQ(back, data) << group << " " << count;
        }
    }
}

// A byte with bit 7 set cannot be a data byte of a block: 0xC1 arriving
// where 0x41 was sent used to be taken as 0xC1. Wherever it stands (a part,
// a high-bit byte, the last byte of a file block) the block is refused and
// nothing is written out.
TEST(SevenBit, ABlockHoldingAByteWithBit7IsRefused)
{
    Bytes long140(PackedSize(140), 0x11);
    long140.back() = 0x91;
    struct Case {
        Bytes block;
        size_t count;
        size_t group;
    } cases[] = {
        {{0x00, 0xC1, 0x42, 0x43}, 3, 7}, // a part
        {{0x85, 0x41, 0x42, 0x43}, 3, 7}, // the high-bit byte
        {{0x40, 0x81, 1, 2, 3, 4, 5, 6, 7, 8}, 8, 7},
        {{0x20, 0x01, 1, 2, 3, 4, 5, 0x86, 7}, 7, 6},
        {long140, 140, 7},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.block.size(), PackedSize(c.count, c.group));
        Bytes out(c.count, 0x5A);
        EXPECT_FALSE(UnpackSevenBit(c.block.data(), c.count, out.data(), c.group)) << ::testing::PrintToString(c.block);
        EXPECT_EQ(out, Bytes(c.count, 0x5A)) << "out untouched";
    }
    // The bytes after the block are none of its business.
    const Bytes followed = {0x05, 0x41, 0x42, 0x43, 0x88};
    Bytes out(3);
    EXPECT_TRUE(UnpackSevenBit(followed.data(), 3, out.data()));
    EXPECT_EQ(out, (Bytes {0xC1, 0x42, 0xC3}));
}

// The high-bit bytes may stand apart from the parts they cover (the
// downloaded 12-channel packet: three lead bytes, the first covering four).
TEST(SevenBit, HighBitsApartFromTheirParts)
{
    const uint8_t high[2] = {0x41, 0x02};
    const uint8_t parts[9] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    uint8_t out[9];
    RestoreHighBits(high, parts, 9, 7, out);
    EXPECT_EQ(Bytes(out, out + 9), (Bytes {0x90, 0x11, 0x12, 0x13, 0x14, 0x15, 0x96, 0x17, 0x98}));
    uint8_t splitHigh[2], splitParts[9];
    SplitHighBits(out, 9, 7, splitHigh, splitParts);
    EXPECT_EQ(Bytes(splitHigh, splitHigh + 2), Bytes(high, high + 2));
    EXPECT_EQ(Bytes(splitParts, splitParts + 9), Bytes(parts, parts + 9));
}

TEST(SevenBit, FourteenBitNumbers)
{
    EXPECT_EQ(Join14(0x03, 0x10), 400);
    EXPECT_EQ(Join14(0x7F, 0x7F), 16383);
    EXPECT_EQ(Join14(0x83, 0x90), 400) << "bit 7 of either byte is no part of the number";
    uint8_t high = 0, low = 0;
    Split14(400, high, low);
    EXPECT_EQ(high, 0x03);
    EXPECT_EQ(low, 0x10);
    Split14(16384 + 5, high, low);
    EXPECT_EQ(Join14(high, low), 5);
}

// Numbers of several data bytes, as counts and size headers carry them: a
// byte with bit 7 set is refused, not taken without the bit.
TEST(SevenBit, NumbersOfDataBytesRefuseBit7)
{
    struct Case {
        Bytes bytes;
        bool taken;
        uint32_t value;
    } cases[] = {
        {{0x03, 0x10}, true, 400},
        {{0x7F, 0x7F, 0x7F, 0x7F}, true, (1u << 28) - 1},
        {{0x00, 0x00, 0x4C, 0x0C}, true, 9740}, // 76 x 128 + 12
        {{0x83, 0x10}, false, 0},
        {{0x03, 0x90}, false, 0},
        {{0x40, 0x00, 0x00, 0x80}, false, 0},
        {{0xC0, 0x00, 0x00, 0x01}, false, 0},
        {{}, false, 0},
        {{1, 2, 3, 4, 5}, false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(JoinDataBytes(c.bytes.data(), c.bytes.size(), value), c.taken) << ::testing::PrintToString(c.bytes);
        if (c.taken) {
            EXPECT_EQ(value, c.value);
        }
    }
    size_t length = 0;
    EXPECT_TRUE(BlockLength(0x7F, length));
    EXPECT_EQ(length, 127u);
    EXPECT_FALSE(BlockLength(0x85, length));
    EXPECT_TRUE(IsWholeFrames(19200, 12));
    EXPECT_FALSE(IsWholeFrames(9740, 12)); // 405 frames and 20 bytes
    EXPECT_TRUE(IsWholeFrames(9720, 12));
    EXPECT_FALSE(IsWholeFrames(10, 3));
}

// The case data header as the cart writes it reads back; with bit 7 in any
// of its four bytes it is refused.
TEST(SevenBit, CaseDataHeadersReadBackAndRefuseBit7)
{
    for (const uint32_t size : {0u, 141u, 9740u, sync::kMaxCaseDataBytes}) {
        const Bytes header = sync::CaseDataHeader(size);
        ASSERT_EQ(header.size(), 5u);
        uint32_t read = 0;
        bool deflated = false;
        ASSERT_TRUE(sync::ParseCaseDataHeader(header.data() + 1, read, deflated)) << size;
        EXPECT_EQ(read, size);
        EXPECT_TRUE(deflated);
        for (size_t i = 1; i < 5; ++i) {
            Bytes damaged = header;
            damaged[i] |= 0x80;
            EXPECT_FALSE(sync::ParseCaseDataHeader(damaged.data() + 1, read, deflated)) << size << " byte " << i;
        }
    }
}

TEST(SevenBit, CommandAndDataBytes)
{
    EXPECT_TRUE(IsCommandByte(0x80));
    EXPECT_FALSE(IsCommandByte(0x7F));
    EXPECT_TRUE(IsDataByte(0x7F));
    EXPECT_EQ(DataByte(0xF5), 0x75);
    const uint8_t packet[3] = {0xB0, 0x01, 0x02};
    EXPECT_TRUE(AllDataBytes(packet + 1, 2));
    EXPECT_FALSE(AllDataBytes(packet, 3));
    EXPECT_TRUE(AllDataBytes(packet, 0));
}

// The legacy recorder: every byte with bit 7, flag bit 6 - (i mod 7) of flag
// byte i / 7 telling whether data byte i keeps it.
TEST(SevenBit, LegacyFlaggedBytes)
{
    const Bytes data = {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x87, 0x88};
    const Bytes line = PackFlagged(data.data(), data.size());
    EXPECT_EQ(line, (Bytes {0xC1, 0xC0, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}));
    EXPECT_TRUE(AllFlaggedBytes(line.data(), line.size()));
    EXPECT_FALSE(AllFlaggedBytes(data.data(), data.size()));
    Bytes back(data.size());
    RestoreFlaggedBits(line.data(), line.data() + 2, data.size(), back.data());
    EXPECT_EQ(back, data);
}

TEST(SamplePairs, KnownGroupsInBothNibbleOrders)
{
    const int values[4] = {0x123, 0xABC, 0x800, 0x0FF};
    EXPECT_EQ(PackPairs(values, 4, NibbleOrder::FirstHigh), (Bytes {0x1A, 0x23, 0xBC, 0x80, 0x00, 0xFF}));
    EXPECT_EQ(PackPairs(values, 4, NibbleOrder::FirstLow), (Bytes {0xA1, 0x23, 0xBC, 0x08, 0x00, 0xFF}));
    for (NibbleOrder order : {NibbleOrder::FirstHigh, NibbleOrder::FirstLow}) {
        const Bytes groups = PackPairs(values, 4, order);
        int back[4] = {};
        UnpackPairs(groups.data(), 4, order, back);
        EXPECT_EQ(std::vector<int>(back, back + 4), std::vector<int>(values, values + 4));
    }
    const int wide[3] = {0x1FFF, -1, 7};
    EXPECT_EQ(PackPairs(wide, 3, NibbleOrder::FirstHigh), (Bytes {0xFF, 0xFF, 0xFF}))
        << "12 bits kept, odd value dropped";
}

} // namespace
} // namespace cartproto
