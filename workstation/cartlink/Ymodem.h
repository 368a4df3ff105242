#pragma once
// YMODEM-1K blocks of the cart firmware upgrade.
//
// Rules of the transfer (sender side):
// 1. Blocks: header block 0 (SOH, 128 bytes: file name, NUL, size in decimal
//    digits, zeros), data blocks numbered from 1 modulo 256 (STX with 1024
//    bytes, or SOH with 128 bytes for a last part of 128 bytes or fewer,
//    padded with 1A), and the end block 0 of 128 zeros.
// 2. Every block carries its number, the number's complement and the
//    CRC-16/XMODEM of its data, high byte first.
// 3. The data ends with the file: a file of exactly k × 1024 bytes has k data
//    blocks and no block of padding alone.
// 4. After the last data block is acknowledged the sender sends EOT, and
//    answers a NAK of it with EOT again, never with a data block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ymodem {

constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18, CRC_REQUEST = 'C';
constexpr uint8_t PAD = 0x1A;
constexpr size_t kShortData = 128, kLongData = 1024;

// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR.
uint16_t Crc16Xmodem(const uint8_t* data, size_t length);

// Results: the header block (133 bytes); empty when the name and the size do
// not fit its 128 data bytes.
std::vector<uint8_t> HeaderBlock(const std::string& fileName, int64_t size);
// Results: the data block for up to 1024 bytes of the file.
std::vector<uint8_t> DataBlock(uint8_t number, const uint8_t* data, size_t length);
// Results: the end block (133 bytes, number 0, 128 zeros).
std::vector<uint8_t> EndBlock();

} // namespace ymodem
