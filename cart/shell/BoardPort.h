// The serial ports of the key and power board and of the printer board.
//
// Protocol rules:
// 1. Raw 115200 baud, 8N1, no echo, no translation; a read returns as soon
//    as one byte is there.
// 2. A packet is two bytes: a type byte with bit 7 set and a value byte with
//    bit 7 clear. A value byte without a type before it is dropped, and a
//    type byte followed by another type byte loses the first, so one lost
//    byte never shifts every later packet.
// 3. Packets may arrive split over reads; the reader keeps the half packet.
#pragma once

#include <cstdint>

// Opens and configures a board port read-write and non-blocking. Results:
// the descriptor; -1 after printing the error.
int OpenPowCom(const char* device);

struct BoardPacket {
    uint8_t type = 0;
    uint8_t value = 0;
};

class CBoardPacketReader {
public:
    // Reads at most what completes one packet from fd. Results: 1 with
    // packet filled; 0 when no whole packet is there yet; -1 when the read
    // failed or the port is at its end.
    int ReadPacket(int fd, BoardPacket& packet);

    // Feeds one byte. Result: true when it completed a packet.
    bool Feed(uint8_t byte, BoardPacket& packet);

    void Reset() { m_haveType = false; }

private:
    bool m_haveType = false;
    uint8_t m_type = 0;
};
