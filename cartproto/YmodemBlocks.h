#pragma once
// YMODEM-1K blocks of the cart's firmware transfers.
//
// Rules of a block:
// 1. Start byte (SOH for 128 data bytes, STX for 1024), the block number,
//    its complement (0xFF - number), the data, and the CRC-16/XMODEM of the
//    data, high byte first.
// 2. The header block is number 0 with 128 bytes: the file name, a NUL, the
//    size in decimal digits, zeros. The end block is number 0 with zeros.
// 3. Data blocks are numbered from 1, modulo 256. The workstation's sender
//    sends a last part of 128 bytes or fewer in a 128-byte block and pads
//    with 1A; a file of k × 1024 bytes has k data blocks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cartproto::ymodem {

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, CRC_REQUEST = 'C';
constexpr uint8_t PAD = 0x1A;
constexpr size_t kShortData = 128, kLongData = 1024;
// The bytes around a block's data: start byte, number, complement, CRC.
constexpr size_t kFrameBytes = 5;
// The cart's status behind the end of a transfer or a cancel: this marker
// and a status code (0 for success).
constexpr uint8_t kStatusMarker = 0xD1;

// Results: a block of `blockSize` (128 or 1024) data bytes: the given bytes
// (at most blockSize of them), padded with `pad`.
std::vector<uint8_t> Block(uint8_t number, const uint8_t* data, size_t length, size_t blockSize, uint8_t pad);
// Results: the header block (133 bytes); empty when the name is empty or the
// name and the size do not fit the 128 data bytes with a closing NUL.
std::vector<uint8_t> HeaderBlock(const std::string& fileName, int64_t size);
// Results: the data block for up to 1024 bytes of the file: 128 data bytes
// for 128 bytes or fewer, else 1024; padded with 1A.
std::vector<uint8_t> DataBlock(uint8_t number, const uint8_t* data, size_t length);
// Results: the end block, number 0 with `blockSize` zeros.
std::vector<uint8_t> EndBlock(size_t blockSize = kShortData);

// One block read from the line.
struct BlockView {
    enum class Status {
        Incomplete, // a start byte, but not all of the block is there yet
        NotABlock,  // the first byte is no start byte
        Damaged,    // number and complement or the CRC disagree
        Good,
    };
    Status status = Status::Incomplete;
    uint8_t number = 0;
    const uint8_t* data = nullptr;
    size_t dataLength = 0;
    size_t blockLength = 0; // bytes the block takes, frame included
};
// Results: what the bytes begin with (see BlockView::Status); a Damaged or
// Good view names the block's number, data and length.
BlockView ParseBlock(const uint8_t* bytes, size_t available);

} // namespace cartproto::ymodem
