/*
 * Builds the byte blocks of a YMODEM sender; sending them and waiting for answers is left to the
 * caller. Each block function fills a data field to its full size and passes it to Frame, which
 * adds the numbering and the checksum.
 */
#include "workstation/cartlink/Ymodem.h"

#include <cstdio>
#include <cstring>

namespace ymodem {

uint16_t Crc16Xmodem(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // The byte enters at the top and is shifted out bit by bit: a single 01 gives 0100, seven
        // shifts make it 8000, and the eighth gives 1021.
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

namespace {

std::vector<uint8_t> Frame(uint8_t start, uint8_t number, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> block;
    // Five bytes surround the data: start, number, complement and two of CRC.
    block.reserve(data.size() + 5);
    block.push_back(start);
    block.push_back(number);
    block.push_back(static_cast<uint8_t>(0xFF - number));
    block.insert(block.end(), data.begin(), data.end());
    const uint16_t crc = Crc16Xmodem(data.data(), data.size());
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc & 0xFF));
    return block;
}

} // namespace

std::vector<uint8_t> HeaderBlock(const std::string& fileName, int64_t size)
{
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(size));
    // Name, NUL, digits and at least one closing NUL within 128 bytes.
    if (fileName.empty() || n <= 0 || fileName.size() + 1 + static_cast<size_t>(n) + 1 > kShortData)
        return {};
    // The zero fill supplies the NUL after the name and the one after the digits.
    std::vector<uint8_t> data(kShortData, 0);
    std::memcpy(data.data(), fileName.data(), fileName.size());
    std::memcpy(data.data() + fileName.size() + 1, digits, static_cast<size_t>(n));
    return Frame(SOH, 0, data);
}

std::vector<uint8_t> DataBlock(uint8_t number, const uint8_t* data, size_t length)
{
    // Bytes beyond 1024 are dropped, so the caller has to split the file.
    if (length > kLongData)
        length = kLongData;
    // 128 bytes still fit a short block; 129 take a long one with 895 bytes of padding.
    const size_t blockSize = length > kShortData ? kLongData : kShortData;
    std::vector<uint8_t> padded(blockSize, PAD);
    if (length > 0)
        std::memcpy(padded.data(), data, length);
    return Frame(blockSize == kLongData ? STX : SOH, number, padded);
}

std::vector<uint8_t> EndBlock()
{
    return Frame(SOH, 0, std::vector<uint8_t>(kShortData, 0));
}

} // namespace ymodem
