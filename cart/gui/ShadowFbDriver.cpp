/*
 * Converts areas of the 32-bit shadow picture to the framebuffer's pixel format and writes them
 * there rotated by half a turn. Start maps a device and StartOnMemory takes a caller's block; both
 * end in ScreenInfo, which sizes the two line buffers. For each row, Update gathers pixels into
 * m_line, PackLine converts them into m_packed, and the finished bytes are copied to m_memory.
 * Before a successful start, and again after Release, Update does nothing because the memory or
 * the line buffer is missing.
 */
#include "cart/gui/ShadowFbDriver.h"

#include "cart/gui/Region.h"
#include "cart/gui/Surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The weights add up to 1000, so white stays 255; pure green gives 255 * 587 / 1000 = 149 and pure
// red gives 76.
uint8_t Luminance(uint32_t p)
{
    unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return static_cast<uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
}

int PixelsPerByte(int bpp)
{
    return bpp == 1 ? 8 : bpp == 2 ? 4 : bpp == 4 ? 2 : 1;
}

} // namespace

CShadowFbDriver::~CShadowFbDriver()
{
    Release();
}

int CShadowFbDriver::DetectPlatform(const std::string& cpuinfo)
{
    std::ifstream in(cpuinfo);
    if (!in)
        return -1;
    std::string line;
    while (std::getline(in, line))
        if (line.find("Hardware") != std::string::npos) {
            if (line.find("SmartARM3250") != std::string::npos) {
                std::printf("ARCH is 3250\n");
                return 1;
            }
            break;
        }
    std::printf("ARCH is 3308\n");
    return 2;
}

int CShadowFbDriver::DetectOffset(const std::string& tsDevice)
{
    std::ifstream in(tsDevice, std::ios::binary);
    char first = 0;
    return in && in.get(first) && first == 0x01 ? 10 : 0;
}

int CShadowFbDriver::Start(const Paths& paths)
{
    Release();
    m_platform = DetectPlatform(paths.cpuinfo);
    m_offset = DetectOffset(paths.tsDevice);

    std::vector<std::string> devices;
    // A path that is given, or a FRAMEBUFFER value that is not empty, is the sole candidate: if it
    // fails to open, the default devices are not tried.
    if (!paths.framebuffer.empty()) {
        devices.push_back(paths.framebuffer);
    } else if (const char* env = std::getenv("FRAMEBUFFER"); env && *env) {
        devices.push_back(env);
    } else {
        devices = {"/dev/fb/0", "/dev/fb0"};
    }
    for (const std::string& d : devices) {
        m_fd = open(d.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fd >= 0)
            break;
    }
    if (m_fd < 0)
        return 1;

    fb_fix_screeninfo fix {};
    fb_var_screeninfo var {};
    if (ioctl(m_fd, FBIOGET_FSCREENINFO, &fix) < 0 || ioctl(m_fd, FBIOGET_VSCREENINFO, &var) < 0) {
        close(m_fd);
        m_fd = -1;
        return 2;
    }
    m_info.width = static_cast<int>(var.xres);
    m_info.height = static_cast<int>(var.yres);
    m_info.bitsPerPixel = static_cast<int>(var.bits_per_pixel);
    m_info.lineLength = static_cast<int>(fix.line_length);
    m_info.virtualHeight = static_cast<int>(var.yres_virtual);
    m_info.palette = fix.visual != FB_VISUAL_TRUECOLOR && fix.visual != FB_VISUAL_DIRECTCOLOR;

    int rows = m_info.virtualHeight >= m_info.height + m_offset ? m_info.height + m_offset : m_info.height;
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = static_cast<size_t>(m_info.lineLength) * rows;
    // Rounds up to whole pages: 490 lines of 1600 bytes are 784000 bytes, which become 192 pages
    // of 4096, or 786432.
    size = (size + page - 1) / page * page;
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (mem == MAP_FAILED) {
        close(m_fd);
        m_fd = -1;
        return 3;
    }
    m_memory = static_cast<uint8_t*>(mem);
    m_size = size;
    m_mapped = true;
    std::memset(m_memory, m_platform == 1 ? 0xFF : 0, m_size);

    if (m_info.palette) {
        // The map is held as 16 reds, 16 greens, then 16 blues. If reading it fails, the emptied
        // vector makes Release skip the restore.
        m_savedMap.assign(16 * 3, 0);
        fb_cmap cmap {0, 16, m_savedMap.data(), m_savedMap.data() + 16, m_savedMap.data() + 32, nullptr};
        if (ioctl(m_fd, FBIOGETCMAP, &cmap) < 0)
            m_savedMap.clear();
    }
    int w, h, d, p;
    return ScreenInfo(&w, &h, &d, &p) == 0 ? 0 : 3;
}

int CShadowFbDriver::StartOnMemory(const Info& info, uint8_t* memory, size_t size, int platform, int offset)
{
    Release();
    m_info = info;
    m_platform = platform;
    m_offset = offset;
    if (!memory || info.lineLength <= 0 || info.height <= 0 ||
        size < static_cast<size_t>(info.lineLength) * info.height)
        return 3;
    // The block stays the caller's: m_mapped remains false, so Release drops the pointer without
    // unmapping it.
    m_memory = memory;
    m_size = size;
    int w, h, d, p;
    return ScreenInfo(&w, &h, &d, &p) == 0 ? 0 : 3;
}

int CShadowFbDriver::ScreenInfo(int* width, int* height, int* depth, int* pitch)
{
    int bpp = m_info.bitsPerPixel;
    m_bytesPerPixel = (bpp == 15 || bpp == 16) ? 2 : bpp == 24 ? 3 : bpp == 32 ? 4 : 1;
    *width = m_info.width;
    *height = m_info.height;
    *depth = bpp;
    *pitch = m_info.lineLength;
    if (m_info.width <= 0 || m_info.width > 16384)
        return 1;
    m_line.assign(static_cast<size_t>(m_info.width), 0);
    m_packed.assign(static_cast<size_t>(m_info.width) * m_bytesPerPixel, 0);
    return 0;
}

void CShadowFbDriver::SetPalette(int first, int count, const GAL_Color* colors)
{
    if (!colors || first < 0 || count <= 0 || first + count > 256)
        return;
    // The colours are kept even if no device map is set below, since PaletteIndex searches them
    // for 8-bit output.
    for (int i = 0; i < count; ++i)
        m_colors[first + i] = colors[i];
    if (!m_info.palette || m_fd < 0)
        return;
    int bpp = m_info.bitsPerPixel;
    for (int i = first; i < first + count; ++i) {
        int index;
        // Shallow depths take spaced entries of the 256: at 4 bits entry 240 sets device colour
        // 15, at 2 bits entry 192 sets 3, and at 1 bit entries 0 and 255 set 0 and 1.
        if (bpp == 8)
            index = i;
        else if (bpp == 4 && i % 16 == 0)
            index = i / 16;
        else if (bpp == 2 && i % 64 == 0)
            index = i / 64;
        else if (bpp == 1 && (i == 0 || i == 255))
            index = i == 0 ? 0 : 1;
        else
            continue;
        uint16_t r = static_cast<uint16_t>(m_colors[i].r << 8);
        uint16_t g = static_cast<uint16_t>(m_colors[i].g << 8);
        uint16_t b = static_cast<uint16_t>(m_colors[i].b << 8);
        fb_cmap cmap {static_cast<__u32>(index), 1, &r, &g, &b, nullptr};
        ioctl(m_fd, FBIOPUTCMAP, &cmap);
    }
}

void CShadowFbDriver::Release()
{
    // The colour map has to go back while the descriptor is still open. The descriptor and the
    // mapping flag are reset below, so a repeated Release does nothing.
    if (m_fd >= 0 && m_info.palette && m_savedMap.size() == 48) {
        fb_cmap cmap {0, 16, m_savedMap.data(), m_savedMap.data() + 16, m_savedMap.data() + 32, nullptr};
        ioctl(m_fd, FBIOPUTCMAP, &cmap);
    }
    if (m_mapped && m_memory)
        munmap(m_memory, m_size);
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_memory = nullptr;
    m_size = 0;
    m_mapped = false;
    m_line.clear();
    m_packed.clear();
}

// Returns the entry with the smallest squared distance in red, green and blue. On a tie the lowest
// index wins, so before SetPalette, with all entries black, the result is 0.
uint8_t CShadowFbDriver::PaletteIndex(uint32_t rgb) const
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        long dr = static_cast<long>((rgb >> 16) & 0xFF) - m_colors[i].r;
        long dg = static_cast<long>((rgb >> 8) & 0xFF) - m_colors[i].g;
        long db = static_cast<long>(rgb & 0xFF) - m_colors[i].b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

void CShadowFbDriver::PackLine(int count, uint8_t* out) const
{
    int bpp = m_info.bitsPerPixel;
    switch (bpp) {
    case 1:
        std::memset(out, 0, static_cast<size_t>((count + 7) / 8));
        // A set bit is a dark pixel, and the leftmost pixel is the lowest bit: red (76) sets its
        // bit, green (149) leaves it clear.
        for (int i = 0; i < count; ++i)
            if (Luminance(m_line[i]) < 128)
                out[i / 8] |= static_cast<uint8_t>(1 << (i % 8));
        break;
    case 2:
        std::memset(out, 0, static_cast<size_t>((count + 3) / 4));
        // Unlike at 1 bit, bright pixels give high values: green (149) becomes 2. Pixel 5 goes to
        // byte 1, bits 2 and 3.
        for (int i = 0; i < count; ++i)
            out[i / 4] |= static_cast<uint8_t>((Luminance(m_line[i]) >> 6) << (2 * (i % 4)));
        break;
    case 4:
        std::memset(out, 0, static_cast<size_t>((count + 1) / 2));
        for (int i = 0; i < count; ++i)
            out[i / 2] |= static_cast<uint8_t>((Luminance(m_line[i]) >> 4) << (4 * (i % 2)));
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = PaletteIndex(m_line[i]);
        break;
    case 15:
    case 16:
        for (int i = 0; i < count; ++i) {
            uint32_t p = m_line[i];
            // 0xFF8040 becomes 0xFC08 at 16 bits (5-6-5) and 0x7E08 at 15 bits (5-5-5); the low
            // byte is stored first.
            uint16_t v = bpp == 16
                             ? static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x1F))
                             : static_cast<uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x1F));
            out[2 * i] = static_cast<uint8_t>(v);
            out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
        break;
    case 24:
        for (int i = 0; i < count; ++i) {
            out[3 * i] = static_cast<uint8_t>(m_line[i]);
            out[3 * i + 1] = static_cast<uint8_t>(m_line[i] >> 8);
            out[3 * i + 2] = static_cast<uint8_t>(m_line[i] >> 16);
        }
        break;
    default:
        std::memcpy(out, m_line.data(), static_cast<size_t>(count) * 4);
        break;
    }
}

void CShadowFbDriver::Update(const CSurface& shadow, const RECT& rect)
{
    if (!m_memory || m_line.empty())
        return;
    const int W = m_info.width, H = m_info.height;
    RECT r;
    if (!IntersectRect(&r, rect, RECT {0, 0, std::min(W, shadow.Width()), std::min(H, shadow.Height())}))
        return;
    // Destination columns of the turned rectangle, widened to whole bytes.
    int ppb = PixelsPerByte(m_info.bitsPerPixel);
    // At 1 bit and width 800, source columns 3..9 give dxStart 784 and dxEnd 800: 16 pixels, 2
    // bytes, from byte 98 of the line. Neighbours sharing a byte are drawn again from the shadow,
    // so the framebuffer need not be read back.
    int dxStart = (W - r.right) / ppb * ppb;
    int dxEnd = std::min(W, ((W - r.left) + ppb - 1) / ppb * ppb);
    int count = dxEnd - dxStart;
    size_t bytes =
        m_info.bitsPerPixel < 8 ? static_cast<size_t>(count / ppb) : static_cast<size_t>(count) * m_bytesPerPixel;
    size_t column =
        m_info.bitsPerPixel < 8 ? static_cast<size_t>(dxStart / ppb) : static_cast<size_t>(dxStart) * m_bytesPerPixel;
    for (int y = r.top; y < r.bottom; ++y) {
        long destRow = static_cast<long>(H) - 1 - y + m_offset;
        size_t at = static_cast<size_t>(destRow) * m_info.lineLength + column;
        if (destRow < 0 || at + bytes > m_size)
            continue; // beyond the mapped framebuffer: dropped
        const uint32_t* src = shadow.Line(y);
        for (int i = 0; i < count; ++i) {
            int sx = W - 1 - (dxStart + i);
            // The widening can reach columns beyond a shadow narrower than the screen; these
            // become black.
            m_line[static_cast<size_t>(i)] = sx >= 0 && sx < shadow.Width() ? src[sx] : 0;
        }
        PackLine(count, m_packed.data());
        std::memcpy(m_memory + at, m_packed.data(), bytes);
    }
}
