/*
 * Turns a wxBitmap into packed DIB bytes by reading it as an RGB image, repacking the pixels into
 * rows of 1, 24 or 32 bits and handing those to BuildPackedDib. The bitmap's depth picks the
 * layout; the image supplies the size and colours.
 */
#include "workstation/core/ui/PackedDibBitmap.h"

#include "workstation/core/PackedDib.h"

#include <wx/bitmap.h>
#include <wx/image.h>

std::vector<uint8_t> BitmapToPackedDib(const wxBitmap& bitmap)
{
    if (!bitmap.IsOk())
        return {};
    const wxImage image = bitmap.ConvertToImage();
    if (!image.IsOk())
        return {};
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const unsigned char* rgb = image.GetData();
    if (width <= 0 || height <= 0 || rgb == nullptr)
        return {};
    const int depth = bitmap.GetDepth();

    DibSource source;
    source.width = width;
    source.height = height;
    std::vector<uint8_t> rows;
    const auto pixel = [&](int x, int y) { return rgb + (static_cast<size_t>(y) * width + x) * 3; };
    if (depth == 1) {
        source.bitsPerPixel = 1;
        // Rounds up to whole bytes: a width of 10 gives (10 + 7) / 8 = 2.
        source.stride = (static_cast<size_t>(width) + 7) / 8;
        source.palette = {0x000000, 0xFFFFFF};
        rows.assign(source.stride * static_cast<size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = pixel(x, y);
                // Any pixel that is not pure black sets its bit, leftmost pixel in the highest
                // bit: x = 10 sets 0x20 in byte 1.
                if (p[0] != 0 || p[1] != 0 || p[2] != 0)
                    rows[static_cast<size_t>(y) * source.stride + static_cast<size_t>(x) / 8] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    } else {
        const int bytesPerPixel = depth == 32 ? 4 : 3;
        source.bitsPerPixel = static_cast<uint16_t>(bytesPerPixel * 8);
        source.stride = static_cast<size_t>(width) * bytesPerPixel;
        // The zero fill also supplies the fourth byte of 32-bit pixels, which the loop never
        // writes.
        rows.assign(source.stride * static_cast<size_t>(height), 0);
        for (int y = 0; y < height; ++y) {
            uint8_t* to = rows.data() + static_cast<size_t>(y) * source.stride;
            for (int x = 0; x < width; ++x, to += bytesPerPixel) {
                const unsigned char* p = pixel(x, y);
                // wxImage stores red, green, blue; a DIB wants blue first.
                to[0] = p[2];
                to[1] = p[1];
                to[2] = p[0];
            }
        }
    }
    // The source only points into the local rows, so they must outlive the call below.
    source.rows = rows.data();
    return BuildPackedDib(source);
}
