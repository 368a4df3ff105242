/*
 * Writes the page bitmap as a PCL3GUI print job, with each row packed against the row before it.
 * The job writer widens every page row to white and black pixels, hands it to the packer and sends
 * the result as one raster transfer. The seed row in Mode10State carries over from row to row, so
 * rows must be packed in page order and each one must be sent. A packed row is a series of
 * commands: how many pixels to keep from the seed, where the first new colour comes from, and how
 * many pixels follow.
 */
#include "cart/printer/Pcl3GuiWriter.h"

#include "cart/printer/PageBitmap.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace {

const uint8_t kResetAndUel[] = {0x1B, 'E', 0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'};
constexpr int kLast = kPcl3RasterPixels - 1;
constexpr uint32_t kWhite = 0xFFFFFF;

void PutExtension(std::vector<uint8_t>* out, int x)
{
    // A byte of 255 means that another follows, so an exact 255 needs a closing 0: 254 gives 254,
    // 255 gives 255 0, and 300 gives 255 45.
    while (x >= 255) {
        out->push_back(255);
        x -= 255;
    }
    out->push_back(static_cast<uint8_t>(x));
}

void PutPixel(std::vector<uint8_t>* out, uint32_t pixel, uint32_t seed)
{
    const int dr = static_cast<int>((pixel >> 16) & 0xFF) - static_cast<int>((seed >> 16) & 0xFF);
    const int dg = static_cast<int>((pixel >> 8) & 0xFF) - static_cast<int>((seed >> 8) & 0xFF);
    const int db = static_cast<int>(pixel & 0xFF) - static_cast<int>(seed & 0xFF);
    // Small differences from the seed pixel fit in two bytes with the top bit set; blue is halved
    // to fit its five bits. Differences of red 1, green 0 and blue 4 give 0x8402.
    if (dr >= -16 && dr <= 15 && dg >= -16 && dg <= 15 && db >= -32 && db <= 30) {
        const unsigned value = 0x8000u | (static_cast<unsigned>(dr) & 31) << 10 |
                               (static_cast<unsigned>(dg) & 31) << 5 | ((static_cast<unsigned>(db) >> 1) & 31);
        out->push_back(static_cast<uint8_t>(value >> 8));
        out->push_back(static_cast<uint8_t>(value));
        return;
    }
    // The shift drops the lowest blue bit and leaves the top bit clear, which tells this
    // three-byte form from the short one. White becomes 7F FF FF.
    const uint32_t value = pixel >> 1;
    out->push_back(static_cast<uint8_t>(value >> 16));
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

} // namespace

// Both row and the seed must hold kPcl3RasterPixels pixels. The last pixel of row is altered
// during the work but restored before return, and the seed then becomes a copy of row.
void prt_mode10(std::vector<uint32_t>& row, Mode10State* state, std::vector<uint8_t>* packed)
{
    std::vector<uint32_t>& seed = state->seed;
    packed->clear();
    state->cached = kWhite;
    // The last pixel is made to differ from its neighbour and its seed, so
    // every seed run and pixel run stops before it.
    const uint32_t last = row[kLast];
    while (row[kLast] == row[kLast - 1] || row[kLast] == seed[kLast])
        row[kLast] = (row[kLast] + 0x100) & 0xFFFFFF;

    int c = 0;
    while (c < kPcl3RasterPixels) {
        int s = 0;
        while (c + s < kLast && row[c + s] == seed[c + s])
            ++s;
        c += s;
        // Two bits hold the count of kept pixels, and the value 3 says that an extension follows:
        // 5 kept pixels are stored as 3 and an extension of 2, and 3 as 3 and an extension of 0.
        const int seedBits = std::min(s, 3) << 3;
        if (c == kLast) {
            row[kLast] = last;
            // If the real last pixel equals its seed, nothing is sent, so a row identical to the
            // one before packs to no bytes at all.
            if (last != seed[kLast]) {
                packed->push_back(static_cast<uint8_t>(seedBits));
                if (s >= 3)
                    PutExtension(packed, s - 3);
                PutPixel(packed, last, seed[kLast]);
            }
            break;
        }
        const uint32_t first = row[c];
        int source;
        // The cheapest sources come first: the cached colour, the seed pixel one to the right,
        // then the pixel to the left. Only source 0 sends the colour itself, and only then does
        // the cache change.
        if (first == state->cached)
            source = 3;
        else if (first == seed[c + 1])
            source = 2;
        else if (c == 0)
            source = 0;
        else if (first == row[c - 1])
            source = 1;
        else
            source = 0;
        if (source == 0)
            state->cached = first;

        if (row[c + 1] == first) {
            int n = 2;
            while (c + n < kLast && row[c + n] == first)
                ++n;
            // The altered last pixel stopped the run early; if the real one has the same colour,
            // the run takes it in and the row is finished.
            if (c + n == kLast && last == first) {
                row[kLast] = last;
                ++n;
            }
            assert(n >= 2);
            // Run lengths start at 2 in three bits, with 7 announcing an extension: 9 pixels give
            // 7 and an extension of 0, and 20 give 7 and 11.
            packed->push_back(static_cast<uint8_t>(0x80 | source << 5 | seedBits | std::min(n - 2, 7)));
            if (s >= 3)
                PutExtension(packed, s - 3);
            if (source == 0)
                PutPixel(packed, first, seed[c]);
            if (n >= 9)
                PutExtension(packed, n - 9);
            c += n;
            continue;
        }

        int n = 1;
        bool endsRow = false;
        for (int p = c + 1;; ++p) {
            if (p == kLast) {
                row[kLast] = last;
                ++n;
                endsRow = true;
                break;
            }
            // A literal stretch stops where a run of equal pixels begins or where the seed matches
            // again, as the next command codes those in fewer bytes.
            if (row[p] == row[p + 1] || row[p] == seed[p])
                break;
            ++n;
        }
        assert(row[c] != seed[c]);
        packed->push_back(static_cast<uint8_t>(source << 5 | seedBits | std::min(n - 1, 7)));
        if (s >= 3)
            PutExtension(packed, s - 3);
        // Length extensions sit among the pixels, not after the command byte: the first follows
        // pixel 8, and another comes 255 pixels later only if that byte was 255. Ten pixels give a
        // byte of 2 after the eighth.
        int nextExtensionAt = 8;
        for (int k = 0; k < n; ++k) {
            if (k > 0 || source == 0)
                PutPixel(packed, row[c + k], seed[c + k]);
            if (k + 1 == nextExtensionAt) {
                const int remaining = n - (k + 1);
                const int byte = std::min(remaining, 255);
                packed->push_back(static_cast<uint8_t>(byte));
                nextExtensionAt = byte == 255 ? nextExtensionAt + 255 : -1;
            }
        }
        c += n;
        if (endsRow)
            break;
    }
    // The seed must take the real last pixel, or the differences of the next row would be worked
    // out from a wrong colour.
    row[kLast] = last;
    std::copy(row.begin(), row.end(), seed.begin());
}

void WritePcl3GuiHeader(std::FILE* file)
{
    std::fwrite(kResetAndUel, 1, sizeof kResetAndUel, file);
    std::fputs("@PJL ENTER LANGUAGE=PCL3GUI\n", file);
    for (const char* command : {"&l7H", "&l-1M", "&l26A", "&l0E", "&a0L", "&a0M", "&l0U", "&l0Z", "*o0M"})
        std::fprintf(file, "\x1B%s", command);
    static const uint8_t kConfigure[] = {0x02, 0x03, 0x03, 0x08, 0x08, 0x08};
    // The number before W is the count of data bytes that follow, so it must change with the
    // array; the same holds for the raster data below.
    std::fputs("\x1B*v6W", file);
    std::fwrite(kConfigure, 1, sizeof kConfigure, file);
    static const uint8_t kRasterData[] = {0x06, 0x1F, 0x00, 0x02, 0x02, 0x58, 0x02, 0x58, 0x09, 0x00,
                                          0x01, 0x01, 0x02, 0x58, 0x02, 0x58, 0x0A, 0x01, 0x20, 0x01};
    std::fputs("\x1B*g20W", file);
    std::fwrite(kRasterData, 1, sizeof kRasterData, file);
    for (const char* command : {"&u600D", "*r4960S", "&l-2H", "*r1A"})
        std::fprintf(file, "\x1B%s", command);
}

int WritePcl3GuiJob(std::FILE* file, const uint8_t* page, int mode)
{
    if (!file)
        return -1;
    WritePcl3GuiHeader(file);
    // Any other mode, or no page, gives a job with its header and ending but no raster.
    if (mode == 1 && page) {
        // The printer clears its seed row when a raster starts, so each job
        // starts from the same all-zero seed.
        Mode10State state;
        std::vector<uint32_t> row(kPcl3RasterPixels, kWhite);
        std::vector<uint8_t> packed;
        packed.reserve(kPcl3RasterPixels * 3 + 64);
        for (int y = 0; y < kPageRows; ++y) {
            std::fill(row.begin(), row.end(), kWhite);
            const uint8_t* source = page + static_cast<size_t>(y) * kPageRowBytes;
            for (size_t b = 0; b < kPageRowBytes; ++b) {
                if (!source[b])
                    continue;
                for (int bit = 0; bit < 8; ++bit) {
                    if (source[b] & (0x80u >> bit))
                        row[kPageLeftPad + b * 8 + bit] = 0;
                }
            }
            prt_mode10(row, &state, &packed);
            // An empty row is still sent, as a transfer of 0 bytes; leaving it out would move the
            // rest of the page up.
            std::fprintf(file, "\x1B*b0V\x1B*b%zuW", packed.size());
            std::fwrite(packed.data(), 1, packed.size(), file);
        }
    }
    std::fwrite(kResetAndUel, 1, sizeof kResetAndUel, file);
    // The stream's error flag stays set after a failed write, so this one check covers the
    // unchecked writes above. The file is left open for the caller.
    return std::fflush(file) == 0 && !std::ferror(file) ? 0 : -1;
}
