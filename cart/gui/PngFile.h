// PNG pictures of 0x00RRGGBB pixels, for screen snapshots and reference
// images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes an RGB picture atomically (temporary file beside it, renamed).
// Results: true when the file is complete under its name.
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels, int pitchPixels);
// Results: true with the size and pixels (alpha dropped); false for a
// missing or damaged file.
bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels);
