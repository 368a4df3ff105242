// The board's two byte protocols: packing round trips, status words, and
// the decoders' resynchronisation after lost or corrupted bytes.
#include "cart/acquisition/BoardFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives the eight channels different values, 517 apart and kept to 12 bits. Channel 0 equals the
// base, so the stream tests can tell from it alone which frame came out.
RawFrame FrameWithChannels(int base, bool is1298)
{
    int channels[8];
    for (int c = 0; c < 8; ++c)
        channels[c] = (base + 517 * c) & 0xFFF;
    RawFrame frame;
    EncodeChannels(channels, is1298, frame);
    return frame;
}

std::vector<uint8_t> LegacyBytes(const RawFrame& frame, const LeadStatus& status)
{
    uint8_t bytes[kLegacyFrameBytes];
    PackFrameOld(frame, status, bytes);
    return std::vector<uint8_t>(bytes, bytes + kLegacyFrameBytes);
}

// The 15 bytes of a data frame without a trailer. The decoder takes the byte that follows,
// normally the type byte of the next message, as the trailer, so a stream needs one more byte to
// release its last frame.
std::vector<uint8_t> DataBytes1298(const RawFrame& frame)
{
    uint8_t bytes[15];
    PackFrame1298(frame, bytes);
    return std::vector<uint8_t>(bytes, bytes + 15);
}

TEST(BoardFrames, ChannelsRoundTripOnBothBoards)
{
    for (bool is1298 : {false, true}) {
        const RawFrame frame = FrameWithChannels(123, is1298);
        int channels[8];
        DecodeChannels(frame, is1298, channels);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(channels[c], (123 + 517 * c) & 0xFFF);
    }
}

TEST(BoardFrames, LeadWordPermutation)
{
    struct Case {
        // Bits 0 to 5 come out in reverse order (0x01 to 0x20), 0x40 moves to 0x200, and 0x80 and
        // 0x100 stay. Nothing maps to 0x40, so all nine bits give 0x3BF and not 0x3FF.
        unsigned bits;
        uint16_t word;
    } cases[] = {{0x01, 0x20}, {0x20, 0x01}, {0x40, 0x200}, {0x80, 0x80}, {0x100, 0x100}, {0x1FF, 0x3BF}};
    for (const Case& c : cases)
        EXPECT_EQ(LeadWordFromBits(c.bits), c.word) << c.bits;
}

// The legacy board sends only its status bytes; its recordings keep the
// word of the 1298 board's layout (bit 9 I, 8 LL, 7 II, 6 RL, 5..0 V1..V6),
// which they once stored as 0 whatever was off.
TEST(BoardFrames, LegacyStatusBytesGiveTheLeadOffWord)
{
    struct Case {
        // The low six bits of a are reversed for V1 to V6, while b brings LL (0x01) and RL (0x02).
        // So 0x02 with 0x01 gives 0x010 + 0x100 = 0x110. Unlike the nine-bit form, both bytes full
        // reach 0x3FF.
        uint8_t a, b;
        uint16_t word;
    } cases[] = {{0x00, 0x00, 0x000}, {0x01, 0x00, 0x020}, {0x20, 0x00, 0x001},
                 {0x40, 0x00, 0x200}, {0x80, 0x00, 0x080}, {0x00, 0x01, 0x100},
                 {0x00, 0x02, 0x040}, {0x02, 0x01, 0x110}, {0xFF, 0x03, 0x3FF}};
    for (const Case& c : cases)
        EXPECT_EQ(LegacyLeadWord(c.a, c.b), c.word) << int(c.a) << " " << int(c.b);
}

TEST(BoardFrames, LegacyStreamKeepsStatusAndPaceAndResynchronises)
{
    std::vector<uint8_t> stream;
    RawFrame a = FrameWithChannels(1, false);
    a.pace = 1;
    LeadStatus offII {0x80 | 0x05, 0x01};
    auto append = [&stream](const std::vector<uint8_t>& bytes) {
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    };
    stream.push_back(0x12); // garbage before the first frame
    append(LegacyBytes(a, offII));
    std::vector<uint8_t> broken = LegacyBytes(FrameWithChannels(2, false), {});
    // The first byte of frame 3 now arrives while frame 2 is still one short. Frame 2 is dropped,
    // but that byte must also count as the start of frame 3, or frame 3 would be lost as well.
    broken.erase(broken.begin() + 7); // one byte lost inside a frame
    append(broken);
    append(LegacyBytes(FrameWithChannels(3, false), {}));
    append(LegacyBytes(FrameWithChannels(4, false), {}));
    stream.push_back(0x80); // the start of a next frame ends the last one

    CLegacyDecoder decoder;
    std::vector<RawFrame> frames;
    std::vector<LeadStatus> statuses;
    for (uint8_t byte : stream) {
        RawFrame record;
        LeadStatus status;
        // Feed returns true only for a byte that completes a frame; record and status are read
        // just then.
        if (decoder.Feed(byte, record, status)) {
            frames.push_back(record);
            statuses.push_back(status);
        }
    }
    // Frames 1, 3 and 4. The garbage byte at the start isn't counted as a dropped frame, so
    // Dropped() is 1 for frame 2 alone.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].pace, 1);
    EXPECT_EQ(statuses[0].a, offII.a);
    EXPECT_EQ(statuses[0].b, offII.b);
    int channels[8];
    DecodeChannels(frames[1], false, channels);
    EXPECT_EQ(channels[0], 3);
    DecodeChannels(frames[2], false, channels);
    EXPECT_EQ(channels[0], 4);
    EXPECT_EQ(decoder.Dropped(), 1u);
}

TEST(BoardFrames, Stream1298DelaysDataSevenFramesAndMarksPace)
{
    C1298Decoder decoder;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 20; ++i) {
        const std::vector<uint8_t> bytes = DataBytes1298(FrameWithChannels(i, true));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        if (i == 5) {
            // This byte first serves as the trailer of frame 5, which makes that frame the newest
            // when the pace mark is applied.
            stream.push_back(0xB1); // pace on the newest data frame
            stream.push_back(0x00);
        }
        if (i == 9) {
            // Unlike the pace mark, the status holds for the frames completed after it: frame 9,
            // closed by this very byte, keeps 0, and frames 10 onward carry bits 0x41, the word
            // 0x220.
            stream.push_back(0xB0); // V1 and I off
            stream.push_back(0x02);
            stream.push_back(0x01);
        }
        if (i == 12) {
            stream.push_back(0xEE); // event, no trailer
            stream.push_back(0x06);
            stream.push_back(0x33); // noise, then a type byte resynchronises
        }
    }
    // The trailer for frame 19. Without it only 19 frames would be complete and 12 would come out.
    stream.push_back(0xA0);
    std::vector<RawFrame> out;
    for (uint8_t byte : stream)
        decoder.Feed(byte, out);
    ASSERT_EQ(out.size(), 13u); // 20 frames, 7 still in the delay line
    for (size_t i = 0; i < out.size(); ++i) {
        int channels[8];
        DecodeChannels(out[i], true, channels);
        EXPECT_EQ(channels[0], int(i));
        EXPECT_EQ(out[i].pace, i == 5 ? 1 : 0) << i;
        EXPECT_EQ(out[i].leadoff, i >= 10 ? LeadWordFromBits(0x41) : 0) << i;
    }
    EXPECT_EQ(decoder.LastEvent(), 6);
}

TEST(BoardFrames, Stream1298DropsAFrameWhoseTrailerLacksBit7)
{
    C1298Decoder decoder;
    std::vector<uint8_t> stream;
    for (int i = 0; i < 10; ++i) {
        std::vector<uint8_t> bytes = DataBytes1298(FrameWithChannels(100 + i, true));
        stream.insert(stream.end(), bytes.begin(), bytes.end());
        // Lands where frame 2's trailer is expected. With bit 7 clear it condemns that frame, and
        // the next type byte starts frame 3 as usual.
        if (i == 2)
            stream.push_back(0x05); // stray byte after frame 2
    }
    stream.push_back(0xA0);
    std::vector<RawFrame> out;
    for (uint8_t byte : stream)
        decoder.Feed(byte, out);
    ASSERT_EQ(out.size(), 2u); // 9 frames kept, 7 held back
    int channels[8];
    DecodeChannels(out[1], true, channels);
    EXPECT_EQ(channels[0], 101);
    EXPECT_EQ(decoder.Dropped(), 1u);
}

TEST(BoardFrames, AllElectrodesOffAndOverloadRules)
{
    LeadStatus status;
    uint16_t word = 0;
    Decode1298LeadStatus(0x05, 0x3F, true, status, word);
    EXPECT_EQ(status.a, 0xFF);
    EXPECT_EQ(status.b, 1);
    EXPECT_EQ(word, 0x3BF);
    Decode1298LeadStatus(0x05, 0x3F, false, status, word);
    EXPECT_EQ(status.b, 3);
    EXPECT_EQ(word, 0x3FF);

    // Preset to a value that isn't expected, so the zeros below show that the call wrote them.
    uint8_t overByte = 0xAA;
    uint16_t over = 0xAA;
    // With LL off (b is 1) no overload is reported, whatever the bytes say.
    Decode1298Overload(0x7F, 0x01, LeadStatus {0, 1}, overByte, over);
    EXPECT_EQ(overByte, 0);
    EXPECT_EQ(over, 0);
    Decode1298Overload(0x04, 0x00, LeadStatus {0x01, 0}, overByte, over); // V1 overloaded but off
    EXPECT_EQ(overByte, 0);
    // V1 is still off but masks only itself. V2 shows as bit 1 of the byte and as bit 4 of the
    // word, which follows the lead-off word's layout.
    Decode1298Overload(0x08, 0x00, LeadStatus {0x01, 0}, overByte, over); // V2 overloaded
    EXPECT_EQ(overByte, 0x02);
    EXPECT_EQ(over, 0x10);
}

TEST(BoardFrames, FeatureLevelByVersion)
{
    // The numbers are compared from the left: 19.7.11 is the first shown at level 2, and 20.0.0
    // passes it on its first number alone although the others are smaller.
    EXPECT_EQ(BoardFeatureLevel(16, 4, 0), 0);
    EXPECT_EQ(BoardFeatureLevel(16, 4, 1), 1);
    EXPECT_EQ(BoardFeatureLevel(19, 7, 10), 1);
    EXPECT_EQ(BoardFeatureLevel(19, 7, 11), 2);
    EXPECT_EQ(BoardFeatureLevel(20, 0, 0), 2);
}

} // namespace
