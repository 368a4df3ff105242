#pragma once
// The cart reports Minnesota codes as a 25-byte mask of 200 bits; bit b is
// bit (b mod 8) of byte b / 8 and selects entry b of a fixed table.

#include <cstddef>
#include <cstdint>
#include <string>

namespace casefetch {

constexpr int kMinnesotaBits = 200;
constexpr size_t kMinnesotaMaskBytes = 25;

// Results: the code of bit b; empty for bits 132..199 and outside 0..199.
const char* MinnesotaCode(int bit);

// Results: the codes of the set bits in bit order, each preceded by "," unless
// it is bit 0 (so a mask whose lowest set bit is not bit 0 begins with ",").
std::string DecodeMinnesotaMask(const uint8_t mask[kMinnesotaMaskBytes]);

} // namespace casefetch
