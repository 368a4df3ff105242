#pragma once
// MD5 of RFC 1321, for the aECG integrity code only (not for security).

#include <array>
#include <cstddef>
#include <cstdint>

std::array<uint8_t, 16> Md5Digest(const void* data, size_t length);
