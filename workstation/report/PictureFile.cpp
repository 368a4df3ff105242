/*
 * Turns the bytes of a picture file into top-down RGB rows, three bytes a pixel with no padding.
 * LoadPictureFile empties the target, reads the whole file and picks a decoder by the leading
 * bytes, not by the file name. The bitmap decoder unpacks pixels by hand, while PNG and JPEG go
 * through libpng and libjpeg. On each failing path image ends empty and the reason goes through
 * Fail, which accepts a null error.
 */
#include "workstation/report/PictureFile.h"

#include "platform/AtomicFile.h"
#include "workstation/core/PackedDib.h"

#include <csetjmp>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace {

constexpr size_t kMaxPictureBytes = 64u << 20;
// Checked before pixels is sized. At the limit a picture takes 20000 * 20000 * 3 = 1,200,000,000
// bytes; the limit on the file does not bound this, since a small compressed file can expand
// greatly.
constexpr int kMaxPictureSide = 20000;

bool Fail(std::string* error, const char* why)
{
    if (error) {
        *error = why;
    }
    return false;
}

bool LoadBmp(const std::string& data, RgbImage& image, std::string* error)
{
    if (data.size() < 14 + 40) {
        return Fail(error, "bitmap file too short");
    }
    const auto* dib = reinterpret_cast<const uint8_t*>(data.data()) + 14;
    const size_t size = data.size() - 14;
    PackedDibInfo info;
    // The lower bound on height also keeps the negation below from overflowing. The row loop makes
    // no length test of its own, so it rests on the size handed to this call.
    if (!ReadPackedDibInfo(dib, size, info) || info.width <= 0 || info.width > kMaxPictureSide || info.height == 0 ||
        info.height > kMaxPictureSide || info.height < -kMaxPictureSide) {
        return Fail(error, "not an uncompressed bitmap");
    }
    const bool bottomUp = info.height > 0;
    const int height = bottomUp ? info.height : -info.height;
    image.width = info.width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(info.width) * height * 3, 0);
    const uint8_t* palette = dib + 40;
    for (int y = 0; y < height; ++y) {
        // A positive height means the last row is stored first: with height 3, y = 0 reads stored
        // row 2.
        const int stored = bottomUp ? height - 1 - y : y;
        const uint8_t* row = dib + info.pixelOffset + static_cast<size_t>(stored) * info.rowBytes;
        uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * info.width * 3;
        for (int x = 0; x < info.width; ++x) {
            uint8_t b = 0, g = 0, r = 0;
            if (info.bitCount <= 8) {
                const int perByte = 8 / info.bitCount;
                const uint8_t byte = row[x / perByte];
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 gives shift 4 and
                // x = 1 gives shift 0. An index past the palette leaves the pixel black.
                const int shift = 8 - info.bitCount * (x % perByte + 1);
                const uint32_t index = (byte >> shift) & ((1u << info.bitCount) - 1);
                if (index < info.paletteEntries) {
                    b = palette[index * 4];
                    g = palette[index * 4 + 1];
                    r = palette[index * 4 + 2];
                }
            } else if (info.bitCount == 24 || info.bitCount == 32) {
                const uint8_t* p = row + x * (info.bitCount / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            } else if (info.bitCount == 16) {
                const uint16_t v = static_cast<uint16_t>(row[x * 2] | (row[x * 2 + 1] << 8));
                // Five bits are stretched to eight so that 31 becomes 255; 16 becomes 16 * 255 /
                // 31 = 131.
                r = static_cast<uint8_t>(((v >> 10) & 0x1F) * 255 / 31);
                g = static_cast<uint8_t>(((v >> 5) & 0x1F) * 255 / 31);
                b = static_cast<uint8_t>((v & 0x1F) * 255 / 31);
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
    }
    return true;
}

bool LoadPng(const std::string& data, RgbImage& image, std::string* error)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
        return Fail(error, "not a PNG picture");
    }
    if (png.width == 0 || png.height == 0 || png.width > kMaxPictureSide || png.height > kMaxPictureSide) {
        png_image_free(&png);
        return Fail(error, "PNG picture of unusable size");
    }
    // PNG_IMAGE_SIZE computes from the format, so it must be set before pixels is sized.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // Dropping alpha needs a background: transparent pixels blend into white.
    png_color white {255, 255, 255};
    if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        image = {};
        return Fail(error, "damaged PNG picture");
    }
    return true;
}

// manager must stay the first member, because OnJpegError casts the library's pointer to it back
// to the whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. longjmp runs no destructors, so LoadJpeg must
// not hold a local that needs one while libjpeg can fail.
void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

bool LoadJpeg(const std::string& data, RgbImage& image, std::string* error)
{
    jpeg_decompress_struct info {};
    JpegError jerr {};
    info.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = OnJpegError;
    // Set before jpeg_create_decompress, which can itself fail. info is zeroed above, so
    // destroying it is valid even then.
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&info);
        image = {};
        return Fail(error, "damaged JPEG picture");
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets a default output colour space, so this choice must come after it and
    // before decompression starts.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width == 0 || info.output_height == 0 || info.output_width > kMaxPictureSide ||
        info.output_height > kMaxPictureSide || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return Fail(error, "JPEG picture of unusable size");
    }
    image.width = static_cast<int>(info.output_width);
    image.height = static_cast<int>(info.output_height);
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.data() + static_cast<size_t>(info.output_scanline) * image.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool LoadPictureFile(const std::string& path, RgbImage& image, std::string* error)
{
    image = {};
    std::string data;
    if (ReadWholeFile(path, data, error, kMaxPictureBytes) != FileReadResult::Ok) {
        return Fail(error, "picture file cannot be read");
    }
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        return LoadBmp(data, image, error);
    }
    // Four bytes pick the decoder; libpng checks the rest of the signature.
    if (data.size() >= 8 && std::memcmp(data.data(), "\x89PNG", 4) == 0) {
        return LoadPng(data, image, error);
    }
    if (data.size() >= 3 && static_cast<unsigned char>(data[0]) == 0xFF &&
        static_cast<unsigned char>(data[1]) == 0xD8) {
        return LoadJpeg(data, image, error);
    }
    return Fail(error, "not a BMP, PNG or JPEG picture");
}
