/*
 * Reads 256 colours from a file, making every check before the first entry is written, so failure
 * leaves the caller's table unchanged.
 */
#include "cart/gui/EcgPalette.h"

#include <cstdio>

int LoadEcgPaletteFrom(const std::string& path, GAL_Color* entries, int bitsPerPixel)
{
    if (bitsPerPixel != 8 || !entries)
        return -1;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::printf("\nCan not find palette file");
        return -1;
    }
    unsigned char data[768];
    size_t got = std::fread(data, 1, sizeof data, f);
    std::fclose(f);
    // A longer file is accepted; only its first 768 bytes are used.
    if (got < sizeof data) {
        std::printf("\nRead palette file error");
        return -1;
    }
    for (int i = 0; i < 256; ++i) {
        // Entry 255 takes bytes 765 to 767, the end of the buffer.
        entries[i].r = data[3 * i];
        entries[i].g = data[3 * i + 1];
        entries[i].b = data[3 * i + 2];
    }
    return 0;
}

int LoadEcgPalette(GAL_Color* entries, int bitsPerPixel)
{
    return LoadEcgPaletteFrom("./ecg.act", entries, bitsPerPixel);
}
