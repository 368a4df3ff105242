#pragma once

// A small 8-bit RLE BMP of any declared size: a palette of black and white,
// one white run of `run` pixels at the start of the bottom line and another
// at the start of the top line, every other pixel skipped. A kilobyte of file
// can so declare the largest picture the decoder takes.

#include <cstdint>
#include <string>

inline std::string RleBmp(int width, int height, int run)
{
    std::string rle;
    auto put = [&rle](int a, int b) {
        rle.push_back(static_cast<char>(a));
        rle.push_back(static_cast<char>(b));
    };
    put(run, 1); // bottom line: run pixels of index 1
    put(0, 0);   // end of line
    for (int row = 1; row < height - 1;) {
        const int step = height - 1 - row < 255 ? height - 1 - row : 255;
        put(0, 2); // delta: stay in column 0, go up step lines
        put(0, step);
        row += step;
    }
    put(run, 1); // top line
    put(0, 1);   // end of picture

    std::string file(14 + 40 + 8, '\0');
    auto u32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&file](size_t at, uint32_t v) {
        file[at] = static_cast<char>(v & 0xFF);
        file[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    u32(2, static_cast<uint32_t>(file.size() + rle.size()));
    u32(10, static_cast<uint32_t>(file.size()));
    u32(14, 40);
    u32(18, static_cast<uint32_t>(width));
    u32(22, static_cast<uint32_t>(height));
    u16(26, 1);
    u16(28, 8);
    u32(30, 1); // RLE8
    u32(34, static_cast<uint32_t>(rle.size()));
    u32(46, 2); // colours used
    // Palette: index 0 black, index 1 white (blue, green, red, 0).
    u32(54, 0x00000000);
    u32(58, 0x00FFFFFF);
    return file + rle;
}
