/*
 * Turns a UTF-8 string into the 1-bit column image that textout places. GetPrintTextBitmap decodes
 * the text, gives every character a cell a whole number of bytes wide, then sets the dots of each
 * glyph inside its own cell. PrintTextBold is independent of that path and only picks the
 * emboldening for a character set.
 */
#include "cart/printer/PrintText.h"

#include "cart/gui/FontEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int kFontPixels = 26;

// Next code point of UTF-8 text; a malformed byte stands for itself.
uint32_t NextCodePoint(std::string_view text, size_t& i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // A sequence cut off by the end of the text falls back to its lead byte alone, so the loop
    // below never reads past the end.
    if (extra > 0 && i + static_cast<size_t>(extra) >= text.size())
        extra = 0;
    // The mask keeps the payload bits of the lead byte. For D0 9F, extra is 1 and the mask 0x1F:
    // 0x10 shifted by 6, with 0x1F added, gives U+041F.
    uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
        cp = (cp << 6) | (byte(i + static_cast<size_t>(k)) & 0x3F);
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

} // namespace

uint8_t* GetPrintTextBitmap(const char* text, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!text || !*text)
        return nullptr;
    CFontChain* chain = CFontEngine::Instance().Chain("mono", kFontPixels, false);
    if (!chain)
        return nullptr;
    const int cell = kPrintFontCell;
    const int columnBytes = cell / 8;
    // Centres the face's line height in the 32-dot cell; the result is the baseline's distance
    // from the cell's top.
    const int baseline = (cell - chain->Height()) / 2 + chain->Ascent();

    std::string_view view(text);
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < view.size();)
        codes.push_back(NextCodePoint(view, i));
    std::vector<int> cellWidths;
    int total = 0;
    for (uint32_t cp : codes) {
        const int advance = std::max(8, chain->Advance(cp));
        // Rounds the advance up to a multiple of 8: 15 becomes 16, 17 becomes 24.
        const int w = (advance + 7) / 8 * 8;
        cellWidths.push_back(w);
        total += w;
    }
    auto* image = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total) * columnBytes, 1));
    if (!image)
        return nullptr;
    int pen = 0;
    for (size_t n = 0; n < codes.size(); ++n) {
        const CGlyph& glyph = chain->Glyph(codes[n]);
        // Shares the columns gained by rounding between both sides of the glyph.
        const int offset = (cellWidths[n] - glyph.advance) / 2 + glyph.left;
        for (int gy = 0; gy < glyph.height; ++gy) {
            const int fromTop = baseline - glyph.top + gy;
            if (fromTop < 0 || fromTop >= cell)
                continue;
            // Rows count from the top, dots from the bottom: the top row gives q 31, the low bit
            // of byte 3, and the bottom row gives q 0, the high bit of byte 0.
            const int q = cell - 1 - fromTop;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int column = pen + offset + gx;
                // Dots that overhang the cell are dropped, which keeps them out of the
                // neighbouring character and inside the image.
                if (column < pen || column >= pen + cellWidths[n])
                    continue;
                if (glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx] < 128)
                    continue;
                image[column * columnBytes + q / 8] |= static_cast<uint8_t>(0x80 >> (q % 8));
            }
        }
        pen += cellWidths[n];
    }
    *width = total;
    *height = cell;
    return image;
}

int PrintTextBold(const char* charset)
{
    return charset && std::strcmp(charset, "ISO8859-5") == 0 ? 1 : 0;
}
