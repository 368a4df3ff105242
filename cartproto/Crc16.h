#pragma once
// CRC-16/XMODEM of the cart's block transfers.

#include <cstddef>
#include <cstdint>

namespace cartproto {

// Results: the CRC-16/XMODEM of the bytes (polynomial 0x1021, initial 0, no
// reflection, no final XOR); 0 for no bytes.
uint16_t Crc16Xmodem(const uint8_t* data, size_t length);

} // namespace cartproto
