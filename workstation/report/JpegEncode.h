#pragma once

#include "workstation/report/ReportDC.h"

#include <cstdint>
#include <vector>

// Compresses the picture as a baseline JPEG in memory (libjpeg, RGB).
// Results: true with the whole compressed picture in out, however large;
// false for an empty picture or an encoder failure.
bool EncodeJpeg(const RgbImage& image, int quality, std::vector<uint8_t>& out);
