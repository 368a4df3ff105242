#pragma once

// Reads a picture file (Windows bitmap, PNG or JPEG) into an RGB picture.
// Every size read from the file is checked before use; a damaged or
// truncated file gives false, never a crash.

#include "workstation/report/ReportDC.h"

#include <string>

// Results: true with image filled; false when the file cannot be read or
// is not a complete BMP, PNG or JPEG picture (error says why).
bool LoadPictureFile(const std::string& path, RgbImage& image, std::string* error = nullptr);
