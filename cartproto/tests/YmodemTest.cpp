// YMODEM-1K: the blocks, and a sender and a receiver on the two ends of a
// line in memory, with faults on the line and on the receiving side.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "cartproto/Crc16.h"
#include "cartproto/YmodemBlocks.h"
#include "cartproto/YmodemReceiver.h"
#include "cartproto/YmodemSender.h"
#include "cartproto/tests/MemoryLine.h"

namespace cartproto {
namespace {

using namespace std::chrono_literals;
using namespace ymodem;
using test::Bytes;
using test::MemoryLine;

TEST(Crc16, CheckValue)
{
    const char* check = "123456789";
    // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits; with no input
    // the start value 0 remains.
    EXPECT_EQ(Crc16Xmodem(reinterpret_cast<const uint8_t*>(check), 9), 0x31C3);
    EXPECT_EQ(Crc16Xmodem(nullptr, 0), 0);
}

TEST(YmodemBlocks, HeaderBlockHoldsNameAndSize)
{
    auto block = HeaderBlock("ABC_123.TVX", 40000);
    // 133 bytes are three lead bytes (start, number, the number's complement), 128 data bytes and
    // two CRC bytes.
    ASSERT_EQ(block.size(), 133u);
    EXPECT_EQ(block[0], 0x01);
    EXPECT_EQ(block[1], 0x00);
    EXPECT_EQ(block[2], 0xFF);
    const char* data = reinterpret_cast<const char*>(block.data() + 3);
    EXPECT_STREQ(data, "ABC_123.TVX");
    // The name takes 11 bytes and its NUL the twelfth, so the digits start at 12 and end at 16.
    // Their NUL stands at 17, and from 18 on the data must be zero.
    EXPECT_STREQ(data + 12, "40000");
    EXPECT_TRUE(std::all_of(block.begin() + 3 + 18, block.end() - 2, [](uint8_t b) { return b == 0; }));
    // The CRC covers the 128 data bytes without the three lead bytes, and goes out high byte
    // first.
    const uint16_t crc = Crc16Xmodem(block.data() + 3, 128);
    EXPECT_EQ(block[131], crc >> 8);
    EXPECT_EQ(block[132], crc & 0xFF);
    // Name, NUL, digits and a closing NUL must fit the 128 bytes.
    EXPECT_EQ(HeaderBlock(std::string(121, 'a'), 40000).size(), 133u);
    // 121 + 1 + 5 + 1 is exactly 128; one more letter in the name makes 129, and the result is an
    // empty block.
    EXPECT_TRUE(HeaderBlock(std::string(122, 'a'), 40000).empty());
    EXPECT_TRUE(HeaderBlock("", 5).empty());
}

TEST(YmodemBlocks, DataBlocksArePaddedToTheirSize)
{
    std::vector<uint8_t> data(1024, 0x55);
    struct Case {
        size_t length;
        uint8_t start;
        size_t blockSize;
    } cases[] = {{1024, 0x02, 1029}, {129, 0x02, 1029}, {128, 0x01, 133}, {1, 0x01, 133}};
    // 128 bytes are the most a short block holds, so 129 already take a 1024-byte one. The
    // complement of number 7 is 0xF8. Padding is checked only where the data leaves room:
    // blockSize less the five framing bytes.
    for (const Case& c : cases) {
        auto block = DataBlock(7, data.data(), c.length);
        ASSERT_EQ(block.size(), c.blockSize) << c.length;
        EXPECT_EQ(block[0], c.start);
        EXPECT_EQ(block[1], 7);
        EXPECT_EQ(block[2], 0xF8);
        EXPECT_EQ(block[3 + c.length - 1], 0x55);
        if (c.length < c.blockSize - 5) {
            EXPECT_EQ(block[3 + c.length], 0x1A);
        }
    }
    auto end = EndBlock();
    ASSERT_EQ(end.size(), 133u);
    EXPECT_EQ(end[1], 0);
    EXPECT_EQ(end[2], 0xFF);
    // The cart's own variant: 1024 bytes padded with zeros, a 1024-byte end block.
    auto zeroPadded = Block(0, data.data(), 1, kLongData, 0x00);
    // One data byte stands at index 3, so index 4 is the first padding byte. The long start byte
    // goes with the 1024-byte size even though the data would fit a short block.
    EXPECT_EQ(zeroPadded[0], STX);
    EXPECT_EQ(zeroPadded[4], 0x00);
    EXPECT_EQ(EndBlock(kLongData).size(), 1029u);
}

TEST(YmodemBlocks, ParsingTellsWhatTheBytesBeginWith)
{
    const uint8_t data[3] = {1, 2, 3};
    Bytes block = DataBlock(0xFF, data, 3);
    auto view = ParseBlock(block.data(), block.size());
    EXPECT_EQ(view.status, BlockView::Status::Good);
    EXPECT_EQ(view.number, 0xFF);
    EXPECT_EQ(view.dataLength, 128u);
    EXPECT_EQ(view.blockLength, 133u);
    EXPECT_EQ(view.data[2], 3);
    // One byte short of the block must read as incomplete, not damaged, so that a caller can wait
    // for the rest.
    EXPECT_EQ(ParseBlock(block.data(), 132).status, BlockView::Status::Incomplete);
    EXPECT_EQ(ParseBlock(block.data(), 0).status, BlockView::Status::Incomplete);
    const uint8_t eot = EOT;
    EXPECT_EQ(ParseBlock(&eot, 1).status, BlockView::Status::NotABlock);
    // The three places are the number's complement, a data byte and the last CRC byte; a flipped
    // bit in any of them must be noticed.
    for (size_t at : {size_t {2}, size_t {50}, size_t {132}}) {
        Bytes damaged = block;
        damaged[at] ^= 0x10;
        EXPECT_EQ(ParseBlock(damaged.data(), damaged.size()).status, BlockView::Status::Damaged) << at;
    }
}

// A receiver with the faults of a cart that misbehaves.
class FaultyReceiver : public YmodemReceiver {
public:
    using YmodemReceiver::YmodemReceiver;
    int refuseOnce = -1;  // NAK the first copy of this data block
    int silentAfter = -1; // stop answering after this many data blocks
    int cancelAfter = -1; // after this many data blocks: CAN CAN D1 3

protected:
    // Clearing refuseOnce before the refusal lets the repeat of the same block through; otherwise
    // it would be refused again and again.
    bool TakeBlock(int index) override
    {
        if (index != refuseOnce)
            return true;
        refuseOnce = -1;
        return false;
    }
    bool AfterBlock(int blocks, Bytes& out) override
    {
        if (blocks == silentAfter) {
            End(false);
            return false;
        }
        if (blocks == cancelAfter) {
            out.insert(out.end(), {CAN, CAN, kStatusMarker, 3});
            End(true);
            return false;
        }
        return true;
    }
};

// Runs the sender on the test's thread and the receiver on the cart thread, joined by one line.
// Send starts the cart thread and joins it before returning, so tests read the receiver's results
// without a lock. A test that calls Send again must first set cartStop back to false, or the new
// cart thread ends at once.
class TransferTest : public ::testing::Test {
protected:
    TransferTest()
    {
        options.closingBytes = {kStatusMarker, 0};
        // Two silent reads before a resend instead of the default 17 keep the tests with lost
        // bytes short.
        sender.SetPatience(2, 10);
    }
    // Joins the cart thread while the line and the receiver it uses still exist.
    ~TransferTest() override { StopCart(); }

    // Sends `size` bytes of a file to the receiver and waits for the end.
    YmodemSendResult Send(size_t size)
    {
        file.resize(size);
        // Seeding with the size gives the same file bytes on every run of a case.
        std::mt19937 random(static_cast<unsigned>(size));
        for (uint8_t& b : file)
            b = static_cast<uint8_t>(random());
        // Each Send gets a fresh receiver, so options and `prepare` must be set before the call,
        // and faults or counts from an earlier transfer do not carry over.
        receiver = std::make_unique<FaultyReceiver>(options);
        if (prepare)
            prepare(*receiver);
        cart = std::thread([this] { RunCart(); });
        size_t position = 0;
        // `position` lives on from call to call, so successive reads hand out the file in order.
        YmodemFile source {"FW_123.TVX", static_cast<int64_t>(size), [&](uint8_t* buffer, size_t length) {
                               std::memcpy(buffer, file.data() + position, length);
                               position += length;
                               return true;
                           }};
        YmodemSendResult result = sender.Send(source);
        StopCart();
        return result;
    }
    void RunCart()
    {
        Bytes in(4096), out;
        while (!cartStop) {
            // A read waits for its full count or the time-out, so asking for 4096 bytes would
            // delay every short answer. One byte is awaited, then whatever else already waits is
            // fetched; the cap of 4095 leaves room for that first byte.
            const int n = line.Second().Read(in.data(), 1);
            if (n > 0) {
                const int more = std::max(0, line.Second().BytesWaiting());
                const int rest = line.Second().Read(in.data() + 1, std::min(more, 4095));
                receiver->Feed(in.data(), static_cast<size_t>(1 + std::max(rest, 0)), out);
            }
            // Tick also runs on turns without input, so the receiver can act on time alone while
            // the line is silent.
            receiver->Tick(Clock::now(), out);
            if (!out.empty())
                line.Second().Write(out.data(), static_cast<int>(out.size()));
            out.clear();
        }
    }
    void StopCart()
    {
        cartStop = true;
        if (cart.joinable())
            cart.join();
    }
    // Results: true when the receiver kept the file whole, padding behind it.
    bool ReceivedWhole()
    {
        const YmodemReceived& r = receiver->Received();
        // The size is compared first because std::equal would otherwise read past the end of
        // shorter data. A file of 1 byte arrives as 128, and the other 127 must be padding.
        return r.data.size() >= file.size() && std::equal(file.begin(), file.end(), r.data.begin()) &&
               std::all_of(r.data.begin() + static_cast<long>(file.size()), r.data.end(),
                           [](uint8_t b) { return b == PAD; });
    }

    MemoryLine line;
    std::atomic<bool> stop {false};
    // Declared after `line`, whose first end it keeps a reference to, so the line is built before
    // it and destroyed after it.
    YmodemSender sender {line.First(), [this] { return stop.load(); }};
    YmodemReceiverOptions options;
    std::function<void(FaultyReceiver&)> prepare;
    std::unique_ptr<FaultyReceiver> receiver;
    Bytes file;
    std::thread cart;
    std::atomic<bool> cartStop {false};
};

TEST_F(TransferTest, TheFileArrivesWholeInBlocksOfItsSize)
{
    // The last block follows what is left over: 129 bytes need a long block, while 128 still fit a
    // short one.
    struct Case {
        size_t size;
        std::vector<int> blockSizes;
    } cases[] = {{3072, {1024, 1024, 1024}}, {1024 + 129, {1024, 1024}}, {1024 + 128, {1024, 128}}, {1, {128}}};
    for (const Case& c : cases) {
        cartStop = false;
        std::vector<int64_t> progress;
        sender.onDataBlock = [&](int64_t acked) { progress.push_back(acked); };
        const YmodemSendResult result = Send(c.size);
        EXPECT_EQ(result.ending, YmodemSendResult::Ending::StatusAfterEnd) << c.size;
        EXPECT_EQ(result.status, (Bytes {kStatusMarker, 0}));
        const YmodemReceived& r = receiver->Received();
        EXPECT_EQ(r.fileName, "FW_123.TVX");
        EXPECT_EQ(r.declaredSize, static_cast<int64_t>(c.size));
        EXPECT_EQ(r.dataBlockSizes, c.blockSizes);
        EXPECT_EQ(r.eotCount, 2) << "the refused first EOT went again";
        EXPECT_TRUE(r.endBlockReceived);
        EXPECT_TRUE(ReceivedWhole()) << c.size;
        EXPECT_EQ(progress.size(), c.blockSizes.size());
        EXPECT_EQ(progress.front(), 1) << "the header's acknowledgement counts";
    }
}

// A block damaged on the line is refused and goes again; one lost on the
// line goes again after the receiver's silence.
TEST_F(TransferTest, DamagedAndLostBlocksGoAgain)
{
    for (bool lose : {false, true}) {
        cartStop = false;
        bool hit = false;
        line.First().onWrite = [&](Bytes& bytes) {
            // 1029 bytes with number 2 are the second data block, and `hit` spares its repeat.
            // Byte 600 lies in the data, so the CRC no longer matches.
            if (!hit && bytes.size() == 1029 && bytes[1] == 2) {
                hit = true;
                if (lose)
                    bytes.clear();
                else
                    bytes[600] ^= 0x01;
            }
        };
        EXPECT_EQ(Send(4000).ending, YmodemSendResult::Ending::StatusAfterEnd) << lose;
        EXPECT_TRUE(hit);
        EXPECT_TRUE(ReceivedWhole()) << lose;
        // A lost block never reaches the receiver, so it counts no bad one; the resend then comes
        // from the sender's patience, not from a NAK.
        EXPECT_EQ(receiver->Received().badBlocks, lose ? 0 : 1);
    }
}

TEST_F(TransferTest, ARefusedBlockIsSentAgainUnchanged)
{
    prepare = [](FaultyReceiver& r) { r.refuseOnce = 2; };
    EXPECT_EQ(Send(4000).ending, YmodemSendResult::Ending::StatusAfterEnd);
    EXPECT_EQ(receiver->Received().naksSent, 2); // the block, and the first EOT
    EXPECT_TRUE(ReceivedWhole());
}

// A receiver that clears its input after the header's acknowledgement gets
// the first data block only after its request.
TEST_F(TransferTest, TheFirstDataBlockWaitsForTheRequest)
{
    options.requestDelay = 50ms;
    EXPECT_EQ(Send(3000).ending, YmodemSendResult::Ending::StatusAfterEnd);
    // Bytes sent during the 50 ms before the request would be cleared and counted here, so 0 shows
    // that the sender held the data back.
    EXPECT_EQ(receiver->Received().bytesCleared, 0u);
    EXPECT_TRUE(ReceivedWhole());
}

TEST_F(TransferTest, HowATransferEndsWithoutSuccess)
{
    // A receiver that falls silent: resends, then the transfer gives up.
    sender.SetPatience(1, 2);
    // 3000 bytes need three data blocks, so the silence after the first falls in the middle of the
    // file.
    prepare = [](FaultyReceiver& r) { r.silentAfter = 1; };
    YmodemSendResult result = Send(3000);
    EXPECT_EQ(result.ending, YmodemSendResult::Ending::Failed);
    EXPECT_FALSE(result.failure.empty());

    // A cart that cancels with its status.
    cartStop = false;
    prepare = [](FaultyReceiver& r) { r.cancelAfter = 2; };
    result = Send(5000);
    EXPECT_EQ(result.ending, YmodemSendResult::Ending::StatusAfterCancel);
    EXPECT_EQ(result.status, (Bytes {kStatusMarker, 3}));

    // A receiver that sends no status after the end block.
    cartStop = false;
    prepare = nullptr;
    options.closingBytes.clear();
    result = Send(100);
    // The file arrived whole, yet without a status the ending is Failed: that ending alone does
    // not mean that data was lost.
    EXPECT_EQ(result.ending, YmodemSendResult::Ending::Failed);
    EXPECT_TRUE(ReceivedWhole());
}

TEST_F(TransferTest, TheStopCheckEndsTheTransfer)
{
    sender.onDataBlock = [&](int64_t acked) {
        // Two acknowledgements are the header's and the first data block's, so the stop comes just
        // before the second data block. That block may still go out, hence at most two and not
        // exactly one.
        if (acked == 2)
            stop = true;
    };
    EXPECT_EQ(Send(5000).ending, YmodemSendResult::Ending::Stopped);
    EXPECT_LE(receiver->Received().dataBlockSizes.size(), 2u);
}

TEST_F(TransferTest, ADeadLineFailsTheTransfer)
{
    // With the line dead before the first read, the transfer must end as Failed and not wait for a
    // request.
    line.HangUp();
    EXPECT_EQ(Send(100).ending, YmodemSendResult::Ending::Failed);
}

} // namespace
} // namespace cartproto
