/*
 * Runs the framebuffer driver on plain byte vectors in place of a mapped device, so a test can
 * look up where each pixel landed by its byte offset. A prepared surface goes through
 * StartOnMemory, which gives the driver the geometry, memory and line offset, and then Update,
 * after which the vector is read back. The remaining tests use files in a temporary folder to
 * check the detection functions and the codes Start returns on failure.
 */
#include "cart/gui/ShadowFbDriver.h"
#include "cart/gui/Surface.h"
#include "cart/gui/tests/CartTempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Lines are packed without padding, so the tests can compute a pixel's byte as (line * w + column)
// * 4.
CShadowFbDriver::Info Info32(int w, int h)
{
    CShadowFbDriver::Info info;
    info.width = w;
    info.height = h;
    info.bitsPerPixel = 32;
    info.lineLength = w * 4;
    info.virtualHeight = h;
    return info;
}

// Values are unique only up to 16 columns; the + 1 keeps pixel (0, 0) apart from zero-filled
// memory.
void Number(CSurface& shadow)
{
    for (int y = 0; y < shadow.Height(); ++y)
        for (int x = 0; x < shadow.Width(); ++x)
            shadow.Put(x, y, static_cast<gal_pixel>(y * 16 + x + 1));
}

// The position counts bytes, not pixels, and four bytes must remain from there.
uint32_t Word(const std::vector<uint8_t>& memory, size_t at)
{
    uint32_t v;
    std::memcpy(&v, memory.data() + at, 4);
    return v;
}

TEST(ShadowFbDriver, TurnsThePictureHalfAround)
{
    const int W = 8, H = 6;
    std::vector<uint8_t> memory(static_cast<size_t>(W) * H * 4, 0);
    CShadowFbDriver driver;
    ASSERT_EQ(driver.StartOnMemory(Info32(W, H), memory.data(), memory.size(), 2, 0), 0);
    CSurface shadow(W, H);
    Number(shadow);
    driver.Update(shadow, RECT {0, 0, W, H});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Both axes are mirrored: shadow (0, 0) belongs at (5 * 8 + 7) * 4 = 188, the last
            // word.
            size_t at = (static_cast<size_t>(H - 1 - y) * W + (W - 1 - x)) * 4;
            EXPECT_EQ(Word(memory, at), static_cast<uint32_t>(y * 16 + x + 1)) << x << "," << y;
        }
}

TEST(ShadowFbDriver, TenLineOffsetStaysInsideTheMapping)
{
    // Regression: with the offset the top shadow lines land below the
    // visible height; they were written past the mapped framebuffer.
    const int W = 4, H = 12, offset = 10;
    const size_t screen = static_cast<size_t>(W) * H * 4;
    std::vector<uint8_t> memory(screen + 4096, 0xAB); // guard after the mapping
    CShadowFbDriver driver;
    // The driver is told of 192 bytes only, so a write beyond them hits the guard.
    ASSERT_EQ(driver.StartOnMemory(Info32(W, H), memory.data(), screen, 2, offset), 0);
    CSurface shadow(W, H);
    Number(shadow);
    driver.Update(shadow, RECT {0, 0, W, H});
    for (size_t i = screen; i < memory.size(); ++i)
        ASSERT_EQ(memory[i], 0xAB) << "byte " << i - screen << " past the mapping";
    // The bottom shadow line sits 10 lines lower than without the offset.
    EXPECT_EQ(Word(memory, static_cast<size_t>(H - 1 - (H - 1) + offset) * W * 4),
              static_cast<uint32_t>((H - 1) * 16 + (W - 1) + 1));

    // With a virtual height that has room, the whole picture is written.
    std::vector<uint8_t> roomy(static_cast<size_t>(W) * (H + offset) * 4, 0);
    // Only the memory grows, to 22 lines or 352 bytes; the geometry passed is the same.
    ASSERT_EQ(driver.StartOnMemory(Info32(W, H), roomy.data(), roomy.size(), 2, offset), 0);
    driver.Update(shadow, RECT {0, 0, W, H});
    EXPECT_EQ(Word(roomy, static_cast<size_t>(H - 1 + offset) * W * 4 + (W - 1) * 4), 1u);
}

TEST(ShadowFbDriver, PacksSmallDepthsAndConvertsSixteenBits)
{
    CSurface shadow(16, 2);
    shadow.Fill(RECT {0, 0, 16, 2}, PIXEL_lightwhite);
    shadow.Put(15, 1, PIXEL_black); // lands on the first pixel of the first line
    shadow.Put(0, 1, PIXEL_red);

    CShadowFbDriver::Info mono;
    mono.width = 16;
    mono.height = 2;
    mono.bitsPerPixel = 1;
    mono.lineLength = 2;
    std::vector<uint8_t> bits(4, 0xFF);
    CShadowFbDriver driver;
    ASSERT_EQ(driver.StartOnMemory(mono, bits.data(), bits.size(), 2, 0), 0);
    // A one-pixel update still writes whole bytes.
    driver.Update(shadow, RECT {15, 1, 16, 2});
    EXPECT_EQ(bits[0], 0x01) << "dark pixel, first in the byte: bit 0";
    EXPECT_EQ(bits[2], 0xFF) << "second line untouched";

    CShadowFbDriver::Info rgb565 = mono;
    rgb565.bitsPerPixel = 16;
    rgb565.lineLength = 32;
    std::vector<uint8_t> words(64, 0);
    ASSERT_EQ(driver.StartOnMemory(rgb565, words.data(), words.size(), 2, 0), 0);
    driver.Update(shadow, RECT {0, 0, 16, 2});
    // Shadow (0, 1) turns to column 15 of the first line, two bytes a pixel, hence byte 30.
    EXPECT_EQ(words[30] | (words[31] << 8), 0xF800) << "red, turned to the last column";
    EXPECT_EQ(words[0] | (words[1] << 8), 0x0000);
    EXPECT_EQ(words[2] | (words[3] << 8), 0xFFFF);
}

TEST(ShadowFbDriver, PlatformAndOffsetFromTheirFiles)
{
    CartTempFolder dir;
    dir.Write("arm3250", "Processor\t: ARM926\nHardware\t: SmartARM3250 board\n");
    dir.Write("rk", "Hardware\t: Rockchip RK3308\n");
    dir.Write("ts1", std::string(1, '\x01'));
    // The explicit length makes a file of one zero byte; a bare literal would end at the zero and
    // leave it empty.
    dir.Write("ts0", std::string(1, '\x00'));
    testing::internal::CaptureStdout();
    EXPECT_EQ(CShadowFbDriver::DetectPlatform(dir.File("arm3250")), 1);
    EXPECT_EQ(CShadowFbDriver::DetectPlatform(dir.File("rk")), 2);
    EXPECT_EQ(CShadowFbDriver::DetectPlatform(dir.File("none")), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(CShadowFbDriver::DetectOffset(dir.File("ts1")), 10);
    EXPECT_EQ(CShadowFbDriver::DetectOffset(dir.File("ts0")), 0);
    EXPECT_EQ(CShadowFbDriver::DetectOffset(dir.File("none")), 0);
}

TEST(ShadowFbDriver, MissingDeviceFailsToStart)
{
    CartTempFolder dir;
    CShadowFbDriver driver;
    CShadowFbDriver::Paths paths;
    paths.cpuinfo = dir.File("cpuinfo");
    paths.tsDevice = dir.File("ts");
    paths.framebuffer = dir.File("fb0");
    EXPECT_EQ(driver.Start(paths), 1);
    // Only this file changes between the two starts, so a framebuffer path that exists but is no
    // device gets its own code.
    dir.Write("fb0", "not a framebuffer");
    EXPECT_EQ(driver.Start(paths), 2);
}

} // namespace
