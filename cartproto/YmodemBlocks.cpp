/*
 * Builds and recognises the blocks of a YMODEM transfer. HeaderBlock, DataBlock and EndBlock
 * choose the number, size and padding and leave the framing and CRC to Block. ParseBlock goes the
 * other way and classifies the start of a receive buffer without copying or consuming it.
 */
#include "cartproto/YmodemBlocks.h"

#include <cstdio>
#include <cstring>

#include "cartproto/Crc16.h"

namespace cartproto::ymodem {

std::vector<uint8_t> Block(uint8_t number, const uint8_t* data, size_t length, size_t blockSize, uint8_t pad)
{
    // Filling everything with pad first means a short data part needs no separate padding step.
    std::vector<uint8_t> block(blockSize + kFrameBytes, pad);
    block[0] = blockSize == kLongData ? STX : SOH;
    block[1] = number;
    block[2] = static_cast<uint8_t>(0xFF - number);
    if (length > blockSize)
        length = blockSize;
    // EndBlock passes a null pointer with length 0, so the copy is skipped.
    if (length > 0)
        std::memcpy(block.data() + 3, data, length);
    // The CRC covers the padding too, so it must follow the copy.
    const uint16_t crc = Crc16Xmodem(block.data() + 3, blockSize);
    block[3 + blockSize] = static_cast<uint8_t>(crc >> 8);
    block[4 + blockSize] = static_cast<uint8_t>(crc & 0xFF);
    return block;
}

std::vector<uint8_t> HeaderBlock(const std::string& fileName, int64_t size)
{
    // Room for the longest 64-bit number: 20 characters with its sign, and the NUL.
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(size));
    // Name, NUL, digits and at least one closing NUL within 128 bytes.
    if (fileName.empty() || n <= 0 || fileName.size() + 1 + static_cast<size_t>(n) + 1 > kShortData)
        return {};
    std::vector<uint8_t> data(kShortData, 0);
    std::memcpy(data.data(), fileName.data(), fileName.size());
    std::memcpy(data.data() + fileName.size() + 1, digits, static_cast<size_t>(n));
    return Block(0, data.data(), data.size(), kShortData, 0);
}

std::vector<uint8_t> DataBlock(uint8_t number, const uint8_t* data, size_t length)
{
    // 128 bytes still fit the short block; 129 bytes take the long one with 895 bytes of padding.
    return Block(number, data, length, length > kShortData ? kLongData : kShortData, PAD);
}

std::vector<uint8_t> EndBlock(size_t blockSize)
{
    return Block(0, nullptr, 0, blockSize, 0);
}

BlockView ParseBlock(const uint8_t* bytes, size_t available)
{
    BlockView view;
    // Empty input counts as Incomplete, the default status.
    if (available == 0)
        return view;
    if (bytes[0] != SOH && bytes[0] != STX) {
        view.status = BlockView::Status::NotABlock;
        return view;
    }
    const size_t dataLength = bytes[0] == SOH ? kShortData : kLongData;
    if (available < dataLength + kFrameBytes)
        return view;
    view.number = bytes[1];
    // This points into the caller's buffer, so the view is valid only until that buffer changes.
    view.data = bytes + 3;
    view.dataLength = dataLength;
    view.blockLength = dataLength + kFrameBytes;
    const uint16_t crc = static_cast<uint16_t>((bytes[3 + dataLength] << 8) | bytes[4 + dataLength]);
    // The cast keeps the sum within a byte: 03 and FC give FF.
    const bool numbered = static_cast<uint8_t>(bytes[1] + bytes[2]) == 0xFF;
    view.status =
        numbered && Crc16Xmodem(view.data, dataLength) == crc ? BlockView::Status::Good : BlockView::Status::Damaged;
    return view;
}

} // namespace cartproto::ymodem
