/*
 * Holds a 1-bit image in a single heap block, header and dots together, and writes it out as a
 * turned monochrome BMP. An image starts with no rows; setting a dot below the last row
 * reallocates the block, so the pointer can change with each set. Saving builds the whole BMP in
 * memory first and then writes it in one pass.
 */
#include "cart/printer/OneBitImage.h"

#include "cart/base/CartLog.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

size_t RowBytes(int width)
{
    return (static_cast<size_t>(width) + 7) / 8;
}

size_t BlockSize(int rows, int width)
{
    // The size starts at the offset of bits, not sizeof(Image1), and keeps at least one data byte
    // so that an image of 0 rows still has its bits array.
    return offsetof(Image1, bits) + std::max<size_t>(1, static_cast<size_t>(rows) * RowBytes(width));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutLe16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped; a call
        // interrupted by a signal is tried again.
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

Image1* image_new(int width)
{
    if (width <= 0)
        return nullptr;
    auto* image = static_cast<Image1*>(std::calloc(1, BlockSize(0, width)));
    if (!image)
        return nullptr;
    image->rows = 0;
    image->width = width;
    return image;
}

int image_get_point(const Image1* image, int row, int x)
{
    if (!image || x < 0 || x >= image->width || row < 0 || row >= image->rows) {
        CART_LOG("abort\n");
        std::abort();
    }
    const uint8_t byte = image->bits[static_cast<size_t>(row) * RowBytes(image->width) + x / 8];
    return (byte >> (x % 8)) & 1;
}

Image1* image_set_point(Image1* image, int row, int x)
{
    if (!image || x < 0 || x >= image->width || row < 0) {
        CART_LOG("abort\n");
        std::abort();
    }
    const size_t rowBytes = RowBytes(image->width);
    if (row >= image->rows) {
        auto* grown = static_cast<Image1*>(std::realloc(image, BlockSize(row + 1, image->width)));
        if (!grown)
            return nullptr;
        image = grown;
        // realloc leaves the added bytes undefined. Going from 2 rows to row 5 clears rows 2 to 5,
        // four rows, before the row count is raised.
        std::memset(image->bits + static_cast<size_t>(image->rows) * rowBytes, 0,
                    static_cast<size_t>(row + 1 - image->rows) * rowBytes);
        image->rows = row + 1;
    }
    image->bits[static_cast<size_t>(row) * rowBytes + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
    return image;
}

int image_save_bmp(const Image1* image, const char* path)
{
    if (!image || !path)
        return -1;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open");
        return -1;
    }
    const uint32_t width = static_cast<uint32_t>(image->rows);
    const uint32_t height = static_cast<uint32_t>(image->width);
    // BMP rows are padded to 4 bytes: 33 columns give (33 + 31) / 32 * 4 = 8 bytes.
    const uint32_t stride = (width + 31) / 32 * 4;
    std::vector<uint8_t> file;
    file.reserve(62 + static_cast<size_t>(stride) * height);
    file.push_back('B');
    file.push_back('M');
    // 62 is the 14-byte file header, the 40-byte info header and the 8-byte palette, and so also
    // the offset of the pixels.
    PutLe32(file, height * stride + 62);
    PutLe32(file, 0);
    PutLe32(file, 62);
    PutLe32(file, 40);
    PutLe32(file, width);
    PutLe32(file, height);
    PutLe16(file, 1);
    PutLe16(file, 1);
    PutLe32(file, 0);
    PutLe32(file, stride * height);
    for (int i = 0; i < 4; ++i)
        PutLe32(file, 0);
    // Colour 0 is white and colour 1 black, so set dots can be copied as set bits.
    const uint8_t palette[8] = {255, 255, 255, 0, 0, 0, 0, 0};
    file.insert(file.end(), palette, palette + 8);
    const size_t rowBytes = RowBytes(image->width);
    for (uint32_t k = 0; k < height; ++k) {
        // A positive BMP height means the bottom row comes first, so the highest dot is written
        // first and dot 0 ends up at the top.
        const uint32_t dot = height - 1 - k;
        const size_t start = file.size();
        file.resize(start + stride, 0);
        for (uint32_t r = 0; r < width; ++r) {
            if ((image->bits[r * rowBytes + dot / 8] >> (dot % 8)) & 1)
                file[start + r / 8] |= static_cast<uint8_t>(0x80u >> (r % 8));
        }
    }
    int result = 0;
    if (!WriteAll(fd, file.data(), file.size())) {
        std::perror("write");
        result = -1;
    }
    // close can report a late write failure; it is reported only when the write itself had
    // succeeded.
    if (close(fd) != 0 && result == 0) {
        std::perror("write");
        result = -1;
    }
    return result;
}

void image_free(Image1* image)
{
    std::free(image);
}
