// An ECG page for the printer-language benchmark and the JBIG tests: a
// dotted grid, twelve wavy traces and some text-like blocks.
#pragma once

#include "cart/printer/PageBitmap.h"

#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> MakeEcgLikePage()
{
    std::vector<uint8_t> p(kPageBytes, 0);
    for (int y = 1268; y < 4572; y += 24)
        for (int x = 472; x < 6490 && x < kPageRows; x += 24)
            SetPageDot(p.data(), y, kPageRows - 1 - x);
    for (int lead = 0; lead < 12; ++lead) {
        const int centre = 1268 + (3333 + 6666 * lead) / 24;
        for (int x = 472; x < 6490; ++x) {
            const int beat = x % 480;
            const int dy = beat > 100 && beat < 130 ? (beat - 100) * 12 : (beat / 40) % 3;
            for (int t = 0; t < 3; ++t)
                SetPageDot(p.data(), centre - dy + t, kPageRows - 1 - x);
        }
    }
    std::mt19937 random(3);
    for (int i = 0; i < 60000; ++i)
        SetPageDot(p.data(), 118 + static_cast<int>(random() % 1100), 472 + static_cast<int>(random() % 6000));
    return p;
}
