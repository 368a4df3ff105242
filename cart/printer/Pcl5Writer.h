// The PCL 5 printer job: PJL header, A4 page set-up at 600 dpi and one
// PackBits-compressed raster row per page row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// PackBits of a byte row into packed (replaced). Results: 1; 0 for a null row.
int PackBitsRow(const uint8_t* row, size_t length, std::vector<uint8_t>* packed);

void WritePcl5Header(std::FILE* file);
// Mode 1 writes the page; any other mode only the header and the job end.
// Results: 0; -1 when the file could not be written.
int WritePcl5Job(std::FILE* file, const uint8_t* page, int mode);
