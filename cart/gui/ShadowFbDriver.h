// The display driver of the shadow screen on the cart's framebuffer: the
// picture is turned by 180 degrees (the panel is mounted upside down) and
// moved down by 0 or 10 lines (panels that need it say so in the touch
// device file). Depths 1, 2 and 4 pack several pixels a byte; 8 bits use
// the palette; 15, 16, 24 and 32 bits take the colour directly.
//
// Rules of the framebuffer writes:
// 1. Every line written lies inside the mapped framebuffer: lines that the
//    offset pushes below the mapping are dropped, never written past it.
// 2. The mapping covers the visible height plus the offset when the
//    device's virtual height has room for it, else the visible height.
#pragma once

#include "cart/gui/DisplayDriver.h"
#include "cart/gui/GuiDraw.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CShadowFbDriver : public IDisplayDriver {
public:
    struct Paths {
        std::string cpuinfo = "/proc/cpuinfo";
        std::string tsDevice = "/opt/bin/tslib/etc/ts_device";
        // Empty: the FRAMEBUFFER environment variable, else "/dev/fb/0",
        // else "/dev/fb0".
        std::string framebuffer;
    };
    struct Info {
        int width = 0;
        int height = 0;
        int bitsPerPixel = 0;
        int lineLength = 0; // bytes
        int virtualHeight = 0;
        bool palette = false; // palette visual (no true or direct colour)
    };

    CShadowFbDriver() = default;
    ~CShadowFbDriver() override;

    // Results: 0; 1 the device cannot be opened; 2 its screen information
    // cannot be read; 3 it cannot be mapped.
    int Start(const Paths& paths);
    // Starts on a block of memory in place of a device (no colour map).
    // Results: 0; 3 when the memory is too small for one screen.
    int StartOnMemory(const Info& info, uint8_t* memory, size_t size, int platform, int offset);
    // Allocates the one-line conversion buffer. Results: 0; 1 on failure.
    int ScreenInfo(int* width, int* height, int* depth, int* pitch);
    // Palette visual only: sets entries first..first+count-1.
    void SetPalette(int first, int count, const GAL_Color* colors);
    void Release();

    void Update(const CSurface& shadow, const RECT& r) override;

    int ScreenDepth() const { return m_info.bitsPerPixel; }
    int Platform() const { return m_platform; }
    int Offset() const { return m_offset; }
    size_t MappedSize() const { return m_size; }

    // Platform from a cpuinfo file: 1 SmartARM3250, 2 otherwise, -1 when
    // the file cannot be read.
    static int DetectPlatform(const std::string& cpuinfo);
    // 10 when the file's first byte is 0x01, else 0.
    static int DetectOffset(const std::string& tsDevice);

private:
    void PackLine(int count, uint8_t* out) const;
    uint8_t PaletteIndex(uint32_t rgb) const;

    int m_fd = -1;
    uint8_t* m_memory = nullptr;
    size_t m_size = 0;
    bool m_mapped = false;
    Info m_info;
    int m_platform = 0;
    int m_offset = 0;
    int m_bytesPerPixel = 1;
    std::vector<uint32_t> m_line; // one gathered line, in shadow colours
    std::vector<uint8_t> m_packed;
    GAL_Color m_colors[256] = {};
    std::vector<uint16_t> m_savedMap; // 16 entries x r, g, b
};
