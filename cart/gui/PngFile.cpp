/*
 * Converts pixel rows to PNG files and back through libpng. WritePng encodes the whole picture
 * into a string in memory and passes it to WriteFileAtomically only when the encoding succeeded,
 * so a failed encoding does not touch the file. ReadPng decodes into a byte buffer and packs that
 * into pixels, setting its outputs only after a complete read.
 */
#include "cart/gui/PngFile.h"

#include "platform/AtomicFile.h"

#include <png.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

// Where libpng's output goes; no exception may cross libpng's C frames.
struct PngSink {
    std::string* out;
    bool failed = false;
};

void AppendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->out->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        // The flag stays set, so one lost chunk makes Encode fail at the end even if later chunks
        // fit.
        sink->failed = true;
    }
}

// Nothing to flush into a string, but the function is needed: for a null one libpng puts in its
// default, which takes the io pointer for a FILE*.
void FlushPng(png_structp) {}

// Encodes into out. Results: false when libpng reported an error.
bool Encode(std::string& out, int width, int height, const uint32_t* pixels, int pitchPixels)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The row and the sink are made before setjmp, so a jump back from libpng skips no destructor.
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    PngSink sink {&out};
    // An error in one of the libpng calls below returns here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, AppendPng, FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // The pitch counts pixels, not bytes, and may exceed the width.
        const uint32_t* line = pixels + static_cast<size_t>(y) * pitchPixels;
        for (int x = 0; x < width; ++x) {
            // Red goes first: 0x00112233 becomes the bytes 11, 22, 33 (hex).
            row[3 * x] = static_cast<png_byte>(line[x] >> 16);
            row[3 * x + 1] = static_cast<png_byte>(line[x] >> 8);
            row[3 * x + 2] = static_cast<png_byte>(line[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return !sink.failed;
}

} // namespace

bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels, int pitchPixels)
{
    if (width <= 0 || height <= 0 || !pixels || pitchPixels < width)
        return false;
    std::string encoded;
    return Encode(encoded, width, height, pixels, pitchPixels) && WriteFileAtomically(path, encoded);
}

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    bool ok = png_image_begin_read_from_stdio(&image, f) != 0;
    std::vector<png_byte> buffer;
    // The size limit is checked before the buffer is allocated and bounds it to 16384 * 16384 * 3
    // bytes, about 805 million.
    if (ok && image.width > 0 && image.height > 0 && image.width <= 16384 && image.height <= 16384) {
        // Has libpng deliver three bytes per pixel whatever colour type the file uses.
        image.format = PNG_FORMAT_RGB;
        buffer.resize(PNG_IMAGE_SIZE(image));
        ok = png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr) != 0;
    } else {
        ok = false;
    }
    // Needed for a picture refused for its size, where the read was begun but
    // png_image_finish_read did not run.
    png_image_free(&image);
    std::fclose(f);
    if (!ok)
        return false;
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    pixels->resize(static_cast<size_t>(*width) * *height);
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] = (static_cast<uint32_t>(buffer[3 * i]) << 16) | (static_cast<uint32_t>(buffer[3 * i + 1]) << 8) |
                       buffer[3 * i + 2];
    return true;
}
