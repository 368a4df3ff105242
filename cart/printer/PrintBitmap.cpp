/*
 * Draws dots, lines, hatching and text images into a file-backed bitmap described by the globals
 * below. initdraw fixes the geometry from the raster order set before it, and closedraw undoes it.
 * The line and dot primitives go through SetDot and SetDotBelow, which turn (x, y) into a stored
 * line and bit position and leave the bounds check to SetBitmapBit. Column-order textout copies
 * whole bytes instead and checks its band itself. The label calls measure a text's ink before
 * placing it and report the lines and dots it takes.
 */
#include "cart/printer/PrintBitmap.h"

#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/printer/PrintText.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

DrawBitmap g_drawbmp;
int mapfd = -1;
int penwidth = 6;
// Stored lines from one text column to the next in column order; row order scales by textzoom
// instead.
int colstep = 4;
int textzoom = 1;
int textbold = 2;

namespace {

constexpr const char* kBitmapFile = "print.tmp";

int Width()
{
    // The size array exists only between initdraw and closedraw; without it the width counts as 0.
    return g_drawbmp.size ? g_drawbmp.size[0] : 0;
}

int Height()
{
    return g_drawbmp.size ? g_drawbmp.size[1] : 0;
}

// Bits across one stored line.
int LineBits()
{
    // At 8 bits a dot a byte is one position, so 104 bytes give 104 positions instead of 832.
    return g_drawbmp.bitsperdot == 8 ? g_drawbmp.bytesperline : g_drawbmp.bytesperline * 8;
}

// Dot (x, y) at bit position B - y (column) or x (row).
void SetDot(int x, int y)
{
    // With B = 832, y = 1 lands on position 831 and y = 832 on position 0. y = 0 gives 832, which
    // does not exist and is dropped.
    if (g_drawbmp.rasterorder == 0)
        SetBitmapBit(x, LineBits() - y);
    else
        SetBitmapBit(y, x);
}

// The lower twin of a dot: B - 1 - y in column order.
void SetDotBelow(int x, int y)
{
    // Sets the same dot as SetDot(x, y + 1) in either order.
    if (g_drawbmp.rasterorder == 0)
        SetBitmapBit(x, LineBits() - 1 - y);
    else
        SetBitmapBit(y + 1, x);
}

// First byte of the band a text image of height dots placed at y takes
// (column order).
int TextFirstByte(int y, int height)
{
    // Rounds down to a whole byte, which can shift the text up to 7 dots down the paper. With B =
    // 832, y = 100 and height 24, 708 / 8 gives byte 88, so the band covers dots 105 to 128
    // instead of 101 to 124.
    return (LineBits() - y - height) / 8;
}

bool Refused(const char* name, int x, int y)
{
    // x equal to the width and y equal to the height pass: in column order y = 832 of 832 is a
    // real dot, and SetBitmapBit drops what does not exist.
    if (x > Width() || y > Height() || x < 0 || y < 0) {
        CartLogWrite(name, "mydraw.c", __LINE__, "Pixel request out of range!!\t(%d,%d)\n", x, y);
        return true;
    }
    return false;
}

void RemoveBitmapFile()
{
    unlink(CartRuntimeFile(kBitmapFile).c_str());
}

} // namespace

// Clears one dot; dots outside the bitmap are ignored.
void ClearBitmapBit(int line, int position)
{
    if (!g_drawbmp.bits || line < 0 || line >= g_drawbmp.lines || position < 0 || position >= LineBits())
        return;
    uint8_t* row = g_drawbmp.bits + static_cast<size_t>(line) * g_drawbmp.bytesperline;
    if (g_drawbmp.bitsperdot == 8)
        row[position] = 0;
    else
        row[position / 8] &= static_cast<uint8_t>(~(0x80 >> (position % 8)));
}

void SetBitmapBit(int line, int position)
{
    // Drawing code passes unclipped coordinates and relies on this test. It must come before the
    // address is computed, since a negative line cast to size_t becomes a huge offset.
    if (!g_drawbmp.bits || line < 0 || line >= g_drawbmp.lines || position < 0 || position >= LineBits())
        return;
    uint8_t* row = g_drawbmp.bits + static_cast<size_t>(line) * g_drawbmp.bytesperline;
    if (g_drawbmp.bitsperdot == 8)
        row[position] = 0xFF;
    else
        row[position / 8] |= static_cast<uint8_t>(0x80 >> (position % 8));
}

bool BitmapBit(int line, int position)
{
    if (!g_drawbmp.bits || line < 0 || line >= g_drawbmp.lines || position < 0 || position >= LineBits())
        return false;
    const uint8_t* row = g_drawbmp.bits + static_cast<size_t>(line) * g_drawbmp.bytesperline;
    if (g_drawbmp.bitsperdot == 8)
        return row[position] != 0;
    return (row[position / 8] & (0x80 >> (position % 8))) != 0;
}

// Call setrasterorder before this, as the order decides the line layout. A bitmap still open is
// closed first, and that resets the order to column; for a row-order page call closedraw, then
// setrasterorder(1), then this.
uint8_t* initdraw(int width, int height, int bitsperdot)
{
    if (g_drawbmp.bits || mapfd >= 0)
        closedraw();
    if (width <= 0 || height <= 0 || (bitsperdot != 1 && bitsperdot != 8))
        return nullptr;
    g_drawbmp.bitsperdot = bitsperdot;
    const int perByte = 8 / bitsperdot;
    // A thermal bitmap of 13000 x 832 at 1 bit a dot gets 13000 lines of 104 bytes; in row order
    // the two dimensions swap roles.
    if (g_drawbmp.rasterorder == 0) {
        g_drawbmp.bytesperline = height / perByte;
        g_drawbmp.lines = width;
    } else {
        g_drawbmp.bytesperline = width / perByte;
        g_drawbmp.lines = height;
    }
    g_drawbmp.curx = g_drawbmp.cury = 0;
    // An earlier call that failed leaves size allocated with no mapping, so closedraw was not run
    // above and the array is freed here.
    delete[] g_drawbmp.size;
    g_drawbmp.size = new int32_t[2] {width, height};

    const size_t bytes = static_cast<size_t>(g_drawbmp.bytesperline) * static_cast<size_t>(g_drawbmp.lines);
    int fd = OpenRuntimeFile(kBitmapFile, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return nullptr;
    // Zeros written out (not a sparse truncate), so a full disk shows here
    // and not as a fault while a strip is drawn.
    std::vector<uint8_t> zeros(static_cast<size_t>(g_drawbmp.bytesperline) * 256, 0);
    size_t left = bytes;
    bool ok = true;
    while (ok && left > 0) {
        const size_t chunk = std::min(left, zeros.size());
        // A short write counts as a failure too, and the partial file is then removed.
        ok = write(fd, zeros.data(), chunk) == static_cast<ssize_t>(chunk);
        left -= chunk;
    }
    close(fd);
    if (!ok) {
        RemoveBitmapFile();
        return nullptr;
    }
    fd = OpenRuntimeFile(kBitmapFile, O_RDWR);
    if (fd < 0) {
        RemoveBitmapFile();
        return nullptr;
    }
    void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        close(fd);
        RemoveBitmapFile();
        return nullptr;
    }
    // The descriptor and the mapping are recorded together and only on success, so after a failure
    // there is nothing for closedraw to unmap or delete.
    mapfd = fd;
    g_drawbmp.bits = static_cast<uint8_t*>(map);
    return g_drawbmp.bits;
}

void closedraw()
{
    // Must run before the fields are reset, because the mapping's length is computed from them.
    if (g_drawbmp.bits)
        munmap(g_drawbmp.bits, static_cast<size_t>(g_drawbmp.bytesperline) * static_cast<size_t>(g_drawbmp.lines));
    g_drawbmp.bits = nullptr;
    if (mapfd >= 0) {
        close(mapfd);
        RemoveBitmapFile();
    }
    delete[] g_drawbmp.size;
    g_drawbmp.size = nullptr;
    // Bits per dot, pen, text zoom and boldness are not reset and carry over to the next bitmap.
    g_drawbmp.rasterorder = 0;
    g_drawbmp.bytesperline = 0;
    g_drawbmp.lines = 0;
    g_drawbmp.curx = g_drawbmp.cury = 0;
    g_drawbmp.labelDots = true;
    g_drawbmp.placedLabels = nullptr;
    mapfd = -1;
}

int BitmapLines()
{
    // An open row-order page also answers kThermalLines, since its stored lines count y and not x.
    return g_drawbmp.bits && g_drawbmp.rasterorder == 0 ? g_drawbmp.lines : kThermalLines;
}

void setrasterorder(int order)
{
    // Only stores the flag: changing it on an open bitmap would leave the line layout of the old
    // order.
    g_drawbmp.rasterorder = order;
}

void resetdraw_split(int n)
{
    CART_LOG("resetdraw\n");
    g_drawbmp.curx = g_drawbmp.cury = 0;
    if (!g_drawbmp.bits)
        return;
    const size_t lineBytes = static_cast<size_t>(g_drawbmp.bytesperline);
    const size_t total = lineBytes * static_cast<size_t>(g_drawbmp.lines);
    if (g_drawbmp.rasterorder != 0 || n <= 0 || n >= g_drawbmp.lines) {
        std::memset(g_drawbmp.bits, 0, total);
        return;
    }
    const int moved = std::min(n, g_drawbmp.lines - n);
    std::memmove(g_drawbmp.bits, g_drawbmp.bits + static_cast<size_t>(n) * lineBytes,
                 static_cast<size_t>(moved) * lineBytes);
    std::memset(g_drawbmp.bits + static_cast<size_t>(moved) * lineBytes, 0,
                total - static_cast<size_t>(moved) * lineBytes);
}

// Any index has a pen: those below 0 share the first pair and those above 4 the last.
SpeedPen SpeedPenOf(int speedIndex)
{
    if (speedIndex <= 1)
        return {8, 16};
    if (speedIndex <= 3)
        return {6, 8};
    if (speedIndex == 4)
        return {6, 4};
    return {4, 2};
}

int setpenbyspeed(int speedIndex)
{
    const SpeedPen pen = SpeedPenOf(speedIndex);
    penwidth = pen.penwidth;
    colstep = pen.colstep;
    return colstep;
}

void settextzoom(int zoom)
{
    // Stored unchecked; the drawing code treats values below 1 as 1.
    textzoom = zoom;
}

void mapword(int x, int y, int len)
{
    if (x + len < 0)
        x = x - len;
    if (Refused("mapword", x, y))
        return;
    if (x + len > Width())
        len = Width() - x;
    // The end is included, so len 0 still draws one step. After clipping, the last step is x =
    // Width(), which SetBitmapBit drops.
    for (int i = 0; i <= len; ++i) {
        SetDot(x + i, y);
        SetDotBelow(x + i, y);
    }
}

void mapvword(int x, int y, int len)
{
    if (len < 0)
        y = y - len;
    if (Refused("mapvword", x, y))
        return;
    if (y + len > Height())
        len = Height() - y;
    // The run covers half - 1 lines on each side of x: pen 8 gives 7 lines, pen 6 gives 5 and pen
    // 4 gives 3.
    const int half = penwidth / 2;
    for (int j = 0; j <= len; ++j) {
        SetDot(x, y + j);
        for (int k = 1; half > 1 && k < half; ++k) {
            SetDot(x + k, y + j);
            if (x - k >= 0)
                SetDot(x - k, y + j);
        }
    }
}

void drawline(int x1, int y1, int x2, int y2)
{
    // Straight runs go through mapword and mapvword, which log and refuse a start outside the
    // bitmap; a slanted line just loses the dots that fall outside.
    if (y1 == y2) {
        mapword(std::min(x1, x2), y1, std::abs(x1 - x2));
        return;
    }
    if (x1 == x2) {
        mapvword(x1, std::min(y1, y2), std::abs(y1 - y2));
        return;
    }
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);
    const int sx = x2 > x1 ? 1 : -1;
    const int sy = y2 > y1 ? 1 : -1;
    const bool steep = dx < dy;
    const int longer = steep ? dy : dx;
    const int shorter = steep ? dx : dy;
    const int half = penwidth / 2;
    // Integer Bresenham: one step per dot of the longer axis, and a step on the shorter axis
    // whenever error reaches 0. From (10, 10) to (14, 12) error starts at 0 and y runs 10, 11, 11,
    // 12, 12.
    int error = 2 * shorter - longer;
    int x = x1;
    int y = y1;
    for (int step = 0; step <= longer; ++step) {
        // Steep lines are widened sideways by the pen like mapvword, flat ones are two dots high
        // like mapword, so slanted and straight parts of a trace match.
        if (steep) {
            SetDotBelow(x, y);
            for (int k = 1; k < half; ++k) {
                SetDotBelow(x + k, y);
                if (x - k >= 0)
                    SetDotBelow(x - k, y);
            }
            // For pens below 4 the loop above does nothing and this gives the line its second dot;
            // for wider pens the dot is already set.
            if (x > 0)
                SetDotBelow(x - 1, y);
        } else {
            SetDot(x, y);
            SetDotBelow(x, y);
        }
        if (error >= 0) {
            if (steep)
                x += sx;
            else
                y += sy;
            error -= 2 * longer;
        }
        error += 2 * shorter;
        if (steep)
            y += sy;
        else
            x += sx;
    }
}

void moveto(int x, int y)
{
    // The lower limit is 1 because y = 0 has no dot in column order. The inner max keeps the upper
    // limit from falling below 1, which std::clamp does not allow, when no bitmap is open.
    g_drawbmp.curx = std::clamp(x, 1, std::max(1, Width() - 1));
    g_drawbmp.cury = std::clamp(y, 1, std::max(1, Height() - 1));
}

void lineto(int x, int y)
{
    // The end point is clamped, not the line cut, so a target outside the bitmap changes the slope
    // of the segment.
    x = std::clamp(x, 1, std::max(1, Width() - 1));
    y = std::clamp(y, 1, std::max(1, Height() - 1));
    drawline(g_drawbmp.curx, g_drawbmp.cury, x, y);
    g_drawbmp.curx = x;
    g_drawbmp.cury = y;
}

void bigdot(int x, int y)
{
    SetDot(x, y);
    SetDot(x + 1, y);
    SetDot(x, y + 1);
    SetDot(x + 1, y + 1);
}

void hatchrect(int x, int y, int w, int h)
{
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j)
            if ((i + 2 * j) % 16 < 4)
                SetDot(x + i, y + j);
}

void textout(uint8_t* image, int x, int y, int width, int height)
{
    if (!image)
        return;
    // The image is stored column by column, each padded to whole bytes: height 20 takes 3.
    const int columnBytes = (height + 7) / 8;
    // Each column takes over the ink of the next textbold columns. Going upwards, it reads only
    // columns not yet changed, so ink in column 10 with textbold 2 spreads to 8 and 9 and no
    // further.
    for (int c = 0; textbold > 0 && c < width; ++c)
        for (int k = 1; k <= textbold && c + k < width; ++k)
            for (int b = 0; b < columnBytes; ++b)
                image[c * columnBytes + b] |= image[(c + k) * columnBytes + b];

    if (g_drawbmp.bits && g_drawbmp.rasterorder == 0) {
        const int first = (LineBits() - y - height) / 8;
        // The whole band is checked at once because memcpy below bypasses the test in
        // SetBitmapBit.
        const bool bandInside = first >= 0 && first + columnBytes <= g_drawbmp.bytesperline;
        bool loggedOut = false;
        if (!bandInside)
            CART_LOG("col*row:%d\n", g_drawbmp.bytesperline * g_drawbmp.lines);
        for (int i = 0; bandInside && i < width; ++i) {
            const int line = x + i * colstep;
            if (line < 0 || line >= g_drawbmp.lines) {
                if (!loggedOut)
                    CART_LOG("out!!!!\n");
                loggedOut = true;
                continue;
            }
            // With colstep 2 a column is copied to 4 lines and the next one overwrites the last 2,
            // so only the final column keeps all 4. The copy replaces the band, blank dots
            // included, where row order only adds dots.
            const int copies = std::max(4, colstep);
            for (int k = 0; k < copies && line + k < g_drawbmp.lines; ++k)
                std::memcpy(g_drawbmp.bits + static_cast<size_t>(line + k) * g_drawbmp.bytesperline + first,
                            image + i * columnBytes, static_cast<size_t>(columnBytes));
        }
    } else if (g_drawbmp.bits) {
        const int zoom = std::max(1, textzoom);
        for (int r = 0; r < height; ++r) {
            // A column's bits run from bottom to top, so the top row is the lowest bit of its last
            // byte: at height 24, r = 0 reads byte 2 with mask 0x01 and r = 23 reads byte 0 with
            // mask 0x80.
            const int byteIndex = columnBytes - 1 - r / 8;
            const uint8_t mask = static_cast<uint8_t>(1 << (r % 8));
            for (int i = 0; i < width; ++i) {
                if (!(image[i * columnBytes + byteIndex] & mask))
                    continue;
                for (int a = 0; a < zoom; ++a)
                    for (int b = 0; b < zoom; ++b) {
                        const int line = y + r * zoom + a;
                        // At 1 bit a dot the text starts on a byte boundary: x = 101 becomes 96.
                        const int position = (g_drawbmp.bitsperdot == 8 ? x : (x / 8) * 8) + i * zoom + b;
                        SetBitmapBit(line, position);
                    }
            }
        }
    }
    std::free(image);
}

void outtextxy(const char* text, int x, int y)
{
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap(text, &width, &height);
    // textout takes over the image and frees it; a null image ends there without drawing.
    textout(image, x, y, width, height);
}

namespace {

void NotePlaced(const char* text, const LabelBox& box)
{
    // Records only when a list has been attached, and skips boxes without ink.
    if (text && g_drawbmp.placedLabels && box.x1 >= box.x0)
        g_drawbmp.placedLabels->push_back({text, box});
}

// Must spread ink exactly as textout does, because InkOfLabel allows for the same widening in both
// cases.
void Embolden(uint8_t* image, int width, int columnBytes)
{
    for (int c = 0; textbold > 0 && c < width; ++c)
        for (int k = 1; k <= textbold && c + k < width; ++k)
            for (int b = 0; b < columnBytes; ++b)
                image[c * columnBytes + b] |= image[(c + k) * columnBytes + b];
}

} // namespace

// Expects the image before it is emboldened; a null image gives an empty result.
LabelInk InkOfLabel(const uint8_t* image, int width, int height)
{
    LabelInk ink;
    const int columnBytes = (height + 7) / 8;
    for (int c = 0; image && c < width; ++c)
        for (int q = 0; q < 8 * columnBytes; ++q)
            if (image[c * columnBytes + q / 8] & (0x80 >> (q % 8))) {
                ink.qLow = ink.qLow < 0 ? q : std::min(ink.qLow, q);
                ink.qHigh = std::max(ink.qHigh, q);
                ink.cFirst = ink.cFirst < 0 ? c : std::min(ink.cFirst, c);
                ink.cLast = std::max(ink.cLast, c);
            }
    // Emboldening spreads ink to the left only, so just the first column moves: 5 becomes 3 with
    // textbold 2, and never less than 0.
    if (ink.cFirst >= 0)
        ink.cFirst = std::max(0, ink.cFirst - textbold);
    return ink;
}

LabelBox AddLabelDots(uint8_t* image, int width, int height, int firstLine, int p0, const char* text)
{
    LabelBox box;
    const LabelInk ink = InkOfLabel(image, width, height);
    if (ink.Empty() || !g_drawbmp.bits || g_drawbmp.rasterorder != 0) {
        std::free(image);
        return box;
    }
    const int columnBytes = (height + 7) / 8;
    Embolden(image, width, columnBytes);
    // A column's lines that the next one reaches are the next one's; the
    // last takes at least 4.
    const int step = std::max(colstep, 1);
    // Ten columns at step 2 take 9 * 2 + 4 = 22 lines. The min below holds the index at the last
    // column for the extra lines.
    const int lines = (width - 1) * step + std::max(4, step);
    // With labelDots off nothing is set, but the box is still computed and noted.
    for (int i = 0; g_drawbmp.labelDots && i < lines; ++i) {
        const uint8_t* column = image + std::min(width - 1, i / step) * columnBytes;
        for (int q = 0; q < 8 * columnBytes; ++q)
            if (column[q / 8] & (0x80 >> (q % 8)))
                SetBitmapBit(firstLine + i, p0 + q);
    }
    std::free(image);
    box.x0 = firstLine + ink.cFirst * step;
    // Counts at least 4 lines for the last inked column even if blank columns follow, so the box
    // may reach slightly past the ink but never falls short of it.
    box.x1 = firstLine + ink.cLast * step + std::max(4, step) - 1;
    // Bit positions run against y, so the highest q gives the smallest y: B = 832, p0 = 704 and q
    // 3 to 20 give dots 108 to 125.
    box.y0 = LineBits() - p0 - ink.qHigh;
    box.y1 = LineBits() - p0 - ink.qLow;
    NotePlaced(text, box);
    return box;
}

LabelBox PlaceLabel(uint8_t* image, int x, int y, int width, int height, const std::string& text)
{
    if (!image)
        return LabelBox();
    if (g_drawbmp.bits && g_drawbmp.rasterorder == 1) {
        // Row order: where textout puts it (its dots added to what lies
        // there, as textout adds them in row order).
        const LabelInk ink = InkOfLabel(image, width, height);
        LabelBox box;
        if (!ink.Empty()) {
            const int zoom = std::max(1, textzoom);
            const int cell = 8 * ((height + 7) / 8);
            const int left = g_drawbmp.bitsperdot == 8 ? x : (x / 8) * 8;
            box.x0 = left + ink.cFirst * zoom;
            box.x1 = left + (ink.cLast + 1) * zoom - 1;
            // textout draws bit q on row cell - 1 - q, each zoom dots high, hence the top from
            // qHigh and the bottom from qLow.
            box.y0 = y + (cell - 1 - ink.qHigh) * zoom;
            box.y1 = y + (cell - ink.qLow) * zoom - 1;
        }
        NotePlaced(text.c_str(), box);
        // The ink is measured before this call because textout emboldens the image and frees it.
        if (g_drawbmp.labelDots)
            textout(image, x, y, width, height);
        else
            std::free(image);
        return box;
    }
    const int first = TextFirstByte(y, height);
    // Without a column-order bitmap, or when the band does not fit, textout deals with the image
    // and frees it; the box is empty and no label is noted.
    if (!g_drawbmp.bits || g_drawbmp.rasterorder != 0 || first < 0 ||
        first + (height + 7) / 8 > g_drawbmp.bytesperline) {
        textout(image, x, y, width, height);
        return LabelBox();
    }
    // On the byte rows textout puts it on, its ink a quarter of a
    // millimetre (2 text columns) after x: the lines before x were drawn
    // before it.
    const LabelInk ink = InkOfLabel(image, width, height);
    const int step = std::max(colstep, 1);
    // At step 4 the ink should start at x + 8: with cFirst 1 the image moves 4 lines. With cFirst
    // 3 its blank columns already exceed the gap and it starts at x.
    const int firstLine = x + std::max(0, 2 * step - std::max(ink.cFirst, 0) * step);
    return AddLabelDots(image, width, height, firstLine, 8 * first, text.c_str());
}

LabelBox PlaceLabelText(const char* text, int x, int y)
{
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap(text, &width, &height);
    // text must not be null, since it is converted to a std::string here.
    return PlaceLabel(image, x, y, width, height, text);
}
