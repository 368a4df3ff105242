// Pictures: Windows BMP decoding into 32-bit bitmaps and their drawing.
// Rules of the decoder:
// 1. Every size, offset and count taken from the file is checked against
//    the data before it is used; damaged data is refused, never guessed.
// 2. Pictures are at most 16384 pixels on a side and 64 M pixels in all.
// 3. Pixels are decoded straight into the bits the BITMAP keeps: a picture
//    costs its 4 bytes a pixel once, never a second copy. The bits come
//    zeroed from calloc (freed by UnloadBitmap), so the pages an RLE picture
//    skips are never touched.
// 4. On failure the BITMAP is left empty (no bits to unload).
// 5. Only a regular file of at most kMaxBmpFileBytes is read.
#include "cart/gui/DeviceContext.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxSide = 16384;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;
// The largest picture the decoder takes is 256 MiB of 32-bit pixel data;
// one more MiB leaves room for headers, palette and a gap before the data.
// A longer file cannot be a picture the decoder would take.
constexpr size_t kMaxBmpFileBytes = (static_cast<size_t>(kMaxPixels) * 4) + (size_t {1} << 20);

uint32_t U16(const uint8_t* p)
{
    return p[0] | (p[1] << 8);
}
uint32_t U32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Scales a masked channel to 8 bits.
uint32_t Channel(uint32_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    uint32_t max = mask >> shift;
    return static_cast<uint32_t>((static_cast<uint64_t>((value & mask) >> shift) * 255 + max / 2) / max);
}

struct Decoder {
    Decoder(const uint8_t* d, size_t n) : data(d), size(n) {}
    const uint8_t* data;
    size_t size;
    int width = 0, height = 0, bpp = 0;
    bool topDown = false;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;
    uint32_t masks[3] = {0, 0, 0};
    struct FreeBits {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    // The BITMAP's bits, 0x00RRGGBB words, top line first; handed over on
    // success.
    std::unique_ptr<uint8_t[], FreeBits> bits;

    void Put(int x, int row, uint32_t p)
    {
        if (x < 0 || x >= width || row < 0 || row >= height)
            return;
        int y = topDown ? row : height - 1 - row;
        std::memcpy(bits.get() + (static_cast<size_t>(y) * width + x) * 4, &p, 4);
    }
    // Past the line's end x stays at width: a file of endless runs without
    // a line end must not count x beyond what an int holds.
    void Advance(int& x) const
    {
        if (x < width)
            ++x;
    }
    uint32_t Indexed(uint32_t index) const { return index < palette.size() ? palette[index] : 0; }

    int Decode();
    int DecodeRaw(size_t offset);
    int DecodeRle(size_t offset);
};

int Decoder::Decode()
{
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return ERR_BMP_UNKNOWN_TYPE;
    size_t offset = U32(data + 10);
    uint32_t headerSize = U32(data + 14);
    if (headerSize < 12 || 14 + static_cast<size_t>(headerSize) > size)
        return ERR_BMP_LOAD;
    const uint8_t* h = data + 14;
    uint32_t colours = 0;
    int paletteEntry = 4;
    if (headerSize == 12) {
        width = static_cast<int>(U16(h + 4));
        height = static_cast<int>(U16(h + 6));
        bpp = static_cast<int>(U16(h + 10));
        paletteEntry = 3;
    } else {
        if (headerSize < 40)
            return ERR_BMP_LOAD;
        width = static_cast<int32_t>(U32(h + 4));
        int32_t rawHeight = static_cast<int32_t>(U32(h + 8));
        if (rawHeight == INT32_MIN)
            return ERR_BMP_LOAD;
        topDown = rawHeight < 0;
        height = topDown ? -rawHeight : rawHeight;
        bpp = static_cast<int>(U16(h + 14));
        compression = U32(h + 16);
        colours = U32(h + 32);
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<long long>(width) * height > kMaxPixels)
        return ERR_BMP_LOAD;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return ERR_BMP_NOT_SUPPORTED;
    if (compression == 1 && bpp != 8)
        return ERR_BMP_LOAD;
    if (compression == 2 && bpp != 4)
        return ERR_BMP_LOAD;
    if (compression > 3 || (compression == 3 && bpp != 16 && bpp != 32))
        return ERR_BMP_NOT_SUPPORTED;
    if (topDown && (compression == 1 || compression == 2))
        return ERR_BMP_LOAD;

    if (compression == 3) {
        // Masks follow a 40-byte header, or sit inside the larger ones.
        size_t at = 14 + 40;
        if (at + 12 > size)
            return ERR_BMP_LOAD;
        for (int i = 0; i < 3; ++i)
            masks[i] = U32(data + at + 4 * i);
    } else if (bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }

    if (bpp <= 8) {
        uint32_t count = colours ? colours : (1u << bpp);
        if (count > 256)
            return ERR_BMP_LOAD;
        size_t at = 14 + static_cast<size_t>(headerSize) + (compression == 3 && headerSize == 40 ? 12 : 0);
        if (at + static_cast<size_t>(count) * paletteEntry > size)
            return ERR_BMP_LOAD;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* e = data + at + static_cast<size_t>(i) * paletteEntry;
            palette.push_back(MakePixel(e[2], e[1], e[0]));
        }
    }
    if (offset >= size)
        return ERR_BMP_LOAD;

    // Zeroed: an RLE picture leaves pixels it skips black.
    bits.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4)));
    if (!bits)
        return ERR_BMP_MEM;
    return compression == 1 || compression == 2 ? DecodeRle(offset) : DecodeRaw(offset);
}

int Decoder::DecodeRaw(size_t offset)
{
    size_t stride = ((static_cast<size_t>(bpp) * width + 31) / 32) * 4;
    if (offset + stride * height > size)
        return ERR_BMP_LOAD;
    for (int row = 0; row < height; ++row) {
        const uint8_t* line = data + offset + stride * row;
        for (int x = 0; x < width; ++x) {
            uint32_t p = 0;
            switch (bpp) {
            case 1:
                p = Indexed((line[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                p = Indexed((line[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
                break;
            case 8:
                p = Indexed(line[x]);
                break;
            case 16: {
                uint32_t v = U16(line + 2 * x);
                p = MakePixel(Channel(v, masks[0]), Channel(v, masks[1]), Channel(v, masks[2]));
                break;
            }
            case 24:
                p = MakePixel(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
                break;
            case 32: {
                uint32_t v = U32(line + 4 * x);
                p = MakePixel(Channel(v, masks[0]), Channel(v, masks[1]), Channel(v, masks[2]));
                break;
            }
            }
            Put(x, row, p);
        }
    }
    return ERR_BMP_OK;
}

int Decoder::DecodeRle(size_t offset)
{
    size_t at = offset;
    int x = 0, row = 0;
    auto take = [&](uint8_t& b) {
        if (at >= size)
            return false;
        b = data[at++];
        return true;
    };
    while (row < height) {
        uint8_t count, value;
        if (!take(count) || !take(value))
            return ERR_BMP_LOAD;
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                uint32_t index = bpp == 8 ? value : ((i & 1) ? (value & 0xF) : (value >> 4));
                Put(x, row, Indexed(index));
                Advance(x);
            }
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of picture
            break;
        } else if (value == 2) { // delta
            uint8_t dx, dy;
            if (!take(dx) || !take(dy))
                return ERR_BMP_LOAD;
            x = std::min(x + dx, width);
            row += dy;
        } else { // a literal run of value pixels, padded to 16 bits
            size_t bytes = bpp == 8 ? value : (value + 1) / 2;
            if (at + bytes > size)
                return ERR_BMP_LOAD;
            for (int i = 0; i < value; ++i) {
                uint32_t index =
                    bpp == 8 ? data[at + i] : ((i & 1) ? (data[at + i / 2] & 0xF) : (data[at + i / 2] >> 4));
                Put(x, row, Indexed(index));
                Advance(x);
            }
            at += bytes + (bytes & 1);
        }
    }
    return ERR_BMP_OK;
}

} // namespace

int LoadBitmapFromMem(HDC, PBITMAP bmp, const void* data, size_t size, const char*)
{
    if (!bmp)
        return ERR_BMP_OTHER;
    std::memset(bmp, 0, sizeof *bmp);
    if (!data)
        return ERR_BMP_ERROR_SOURCE;
    Decoder decoder(static_cast<const uint8_t*>(data), size);
    int result = decoder.Decode();
    if (result != ERR_BMP_OK)
        return result;
    bmp->bmType = BMP_TYPE_NORMAL;
    bmp->bmBitsPerPixel = 32;
    bmp->bmBytesPerPixel = 4;
    bmp->bmAlpha = 255;
    bmp->bmWidth = decoder.width;
    bmp->bmHeight = decoder.height;
    bmp->bmPitch = decoder.width * 4;
    bmp->bmBits = decoder.bits.release();
    return ERR_BMP_OK;
}

int LoadBitmapFromFile(HDC hdc, PBITMAP bmp, const char* fileName)
{
    if (!bmp)
        return ERR_BMP_OTHER;
    std::memset(bmp, 0, sizeof *bmp);
    if (!fileName)
        return ERR_BMP_FILEIO;
    // A FIFO or device in a picture's place is not waited on or read.
    std::string bytes;
    if (ReadWholeFile(fileName, bytes, nullptr, kMaxBmpFileBytes) != FileReadResult::Ok)
        return ERR_BMP_FILEIO;
    return LoadBitmapFromMem(hdc, bmp, bytes.data(), bytes.size(), "bmp");
}

void UnloadBitmap(PBITMAP bmp)
{
    if (!bmp)
        return;
    std::free(bmp->bmBits);
    std::memset(bmp, 0, sizeof *bmp);
}

BOOL FillBoxWithBitmap(HDC hdc, int x, int y, int w, int h, const BITMAP* bmp)
{
    if (!hdc || !bmp || !bmp->bmBits)
        return FALSE;
    if (w <= 0)
        w = bmp->bmWidth;
    if (h <= 0)
        h = bmp->bmHeight;
    hdc->Picture(*bmp, x, y, w, h, 0, 0, bmp->bmWidth, bmp->bmHeight);
    return TRUE;
}

BOOL FillBoxWithBitmapPart(HDC hdc, int x, int y, int w, int h, int bw, int bh, const BITMAP* bmp, int xo, int yo)
{
    if (!hdc || !bmp || !bmp->bmBits || w <= 0 || h <= 0)
        return FALSE;
    if (bw <= 0)
        bw = bmp->bmWidth;
    if (bh <= 0)
        bh = bmp->bmHeight;
    // The picture is first scaled to bw x bh; the box shows (xo, yo) onward.
    int sx = static_cast<int>(static_cast<long long>(xo) * bmp->bmWidth / bw);
    int sy = static_cast<int>(static_cast<long long>(yo) * bmp->bmHeight / bh);
    int sw = static_cast<int>(static_cast<long long>(w) * bmp->bmWidth / bw);
    int sh = static_cast<int>(static_cast<long long>(h) * bmp->bmHeight / bh);
    hdc->Picture(*bmp, x, y, w, h, sx, sy, std::max(sw, 1), std::max(sh, 1));
    return TRUE;
}
