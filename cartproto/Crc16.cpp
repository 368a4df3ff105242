/*
 * Computes the checksum bit by bit, without a table.
 */
#include "cartproto/Crc16.h"

namespace cartproto {

uint16_t Crc16Xmodem(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // The byte enters at the top because bit 15 is tested first: a lone 0x01 gives 0x1021.
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

} // namespace cartproto
