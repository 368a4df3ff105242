// The USB printer's page: one A4 page at 600 dpi, 7014 rows of 4760 dots,
// rows of 595 bytes one after the other, dot x of a row at bit 7 - (x mod 8)
// of byte x / 8, 1 = black. The printer languages read it; the USB page
// draws it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kPageDots = 4760;
constexpr int kPageRows = 7014;
constexpr size_t kPageRowBytes = kPageDots / 8;
constexpr size_t kPageBytes = kPageRowBytes * kPageRows;
// The printable line of A4 at 600 dpi; languages whose rows are this wide
// centre the page's rows in them, white either side.
constexpr int kA4LineDots = 4960;
constexpr int kPageLeftPad = (kA4LineDots - kPageDots) / 2;

inline bool PageDot(const uint8_t* page, int x, int row)
{
    return (page[static_cast<size_t>(row) * kPageRowBytes + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
}

inline void SetPageDot(uint8_t* page, int x, int row)
{
    page[static_cast<size_t>(row) * kPageRowBytes + static_cast<size_t>(x / 8)] |=
        static_cast<uint8_t>(0x80u >> (x % 8));
}
