#pragma once

#include <cstdint>
#include <vector>

class wxBitmap;

// Results: the packed device-independent bitmap of `bitmap` (see
// workstation/core/PackedDib.h): 1 bit with a black and white colour table
// for a monochrome bitmap, 32 bits for a 32-bit one, 24 bits otherwise;
// an empty vector for an invalid bitmap. The caller owns the bytes.
std::vector<uint8_t> BitmapToPackedDib(const wxBitmap& bitmap);
