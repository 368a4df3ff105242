// The PCL3GUI printer job: the page as a 24-bit RGB raster, each row
// delta-compressed against the previous row (mode 10).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int kPcl3RasterPixels = 4960;

// Compression state of one raster: the seed row and the cached pixel.
struct Mode10State {
    std::vector<uint32_t> seed = std::vector<uint32_t>(kPcl3RasterPixels, 0);
    uint32_t cached = 0xFFFFFF;
};

// Encodes row (kPcl3RasterPixels pixels, 0xRRGGBB) against state->seed into
// packed (replaced), then makes the row the seed.
void prt_mode10(std::vector<uint32_t>& row, Mode10State* state, std::vector<uint8_t>* packed);

void WritePcl3GuiHeader(std::FILE* file);
// Mode 1 writes the page's rows. Results: 0; -1 when the file could not be
// written.
int WritePcl3GuiJob(std::FILE* file, const uint8_t* page, int mode);
