// A growable 1-bit image (rows of a fixed dot width, 1 = black, dot x at bit
// x mod 8 of byte x / 8) and its monochrome BMP writer. The print capture
// collects the head's dot lines in one.
#pragma once

#include <cstdint>

struct Image1 {
    int32_t rows;
    int32_t width;
    uint8_t bits[1]; // rows x ((width + 7) / 8) bytes follow
};

// Results: an image of 0 rows; null when out of memory.
Image1* image_new(int width);
// Results: 0 or 1. A dot outside the image is a programming error: logged,
// then the program aborts.
int image_get_point(const Image1* image, int row, int x);
// Sets the dot, growing the image (cleared rows) when row is beyond it.
// Results: the image, possibly moved; callers use the returned pointer. Null
// (the old image untouched) when the image cannot grow.
Image1* image_set_point(Image1* image, int row, int x);
// Writes the image turned (image rows become picture columns), so a capture
// of head lines reads like the paper strip. Results: 0; -1 when the file
// cannot be opened or written (errno kept, reported through perror).
int image_save_bmp(const Image1* image, const char* path);
void image_free(Image1* image);
