#pragma once
// Test support: builds the packets each cart family sends, from raw values,
// the way the carts build them: with the cart protocol's packing
// (cartproto), apart from the link's decoders, so that tests compare the two.

#include <cstdint>
#include <string>
#include <vector>

namespace cartsim {

using Bytes = std::vector<uint8_t>;

// Packet carts.
Bytes PacketA0(const int values[8]);
Bytes PacketA1(const int values[14]);
Bytes PacketA2(const int values[8], const uint8_t tail[5]);
// Lead-off packets from the payload bytes P0, P1 (and P2 for B3).
Bytes PacketB0(uint8_t p0, uint8_t p1);
Bytes PacketB3(uint8_t p0, uint8_t p1, uint8_t p2);
Bytes PacketB4(int overloadWord);
Bytes PacketB1(uint8_t pace);
Bytes PacketB2(uint8_t status);
Bytes PacketB5();
Bytes VersionAnswer(int type, int version, const std::string& date); // date "yyyymmdd"

// Sync-stream cart.
Bytes PacketE0(const int values[8]); // II, III, V1..V6
Bytes PacketE1(const int values[8]); // II, I, V1..V6
Bytes PacketSyncLeadOff(uint8_t p0, uint8_t p1);

// Legacy recorder.
Bytes Packet01(const int values[8], uint8_t pace, uint8_t sequence);
Bytes Packet02(uint8_t p1, uint8_t p2, uint8_t p3);

} // namespace cartsim
