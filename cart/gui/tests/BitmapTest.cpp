#include "cart/gui/GuiDraw.h"

#include "cart/gui/tests/RleBmp.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

std::string Data(const char* name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

gal_pixel At(const BITMAP& b, int x, int y)
{
    return reinterpret_cast<const uint32_t*>(b.bmBits + static_cast<size_t>(y) * b.bmPitch)[x];
}

TEST(Bitmap, DecodesEveryStoredLayoutToTheSamePicture)
{
    const gal_pixel top[] = {PIXEL_red, PIXEL_green, PIXEL_blue};
    const gal_pixel bottom[] = {PIXEL_lightwhite, PIXEL_black, PIXEL_darkgray};
    for (const char* name : {"rgb24.bmp", "rgb24_topdown.bmp", "pal8.bmp", "rle8.bmp"}) {
        BITMAP b;
        ASSERT_EQ(LoadBitmapFromFile(HDC_SCREEN, &b, Data(name).c_str()), ERR_BMP_OK) << name;
        ASSERT_EQ(b.bmWidth, 3) << name;
        ASSERT_EQ(b.bmHeight, 2) << name;
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(At(b, x, 0), top[x]) << name << " x " << x;
            EXPECT_EQ(At(b, x, 1), bottom[x]) << name << " x " << x;
        }
        UnloadBitmap(&b);
        EXPECT_EQ(b.bmBits, nullptr);
    }
    BITMAP mono;
    ASSERT_EQ(LoadBitmapFromFile(HDC_SCREEN, &mono, Data("mono1.bmp").c_str()), ERR_BMP_OK);
    EXPECT_EQ(At(mono, 0, 0), PIXEL_lightwhite);
    EXPECT_EQ(At(mono, 1, 0), PIXEL_black);
    EXPECT_EQ(At(mono, 1, 1), PIXEL_lightwhite);
    UnloadBitmap(&mono);
}

TEST(Bitmap, DamagedFilesAreRefused)
{
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"truncated.bmp", ERR_BMP_LOAD}, // pixel data cut short
        {"huge.bmp", ERR_BMP_LOAD},      // header claims 100000 pixels a line
        {"missing.bmp", ERR_BMP_FILEIO},
        {"../EtcFileTest.cpp", ERR_BMP_UNKNOWN_TYPE},
    };
    for (const Case& c : cases) {
        BITMAP b;
        EXPECT_EQ(LoadBitmapFromFile(HDC_SCREEN, &b, Data(c.name).c_str()), c.result) << c.name;
        EXPECT_EQ(b.bmBits, nullptr) << c.name;
    }
    // A run longer than its line stays inside the picture.
    BITMAP b;
    ASSERT_EQ(LoadBitmapFromFile(HDC_SCREEN, &b, Data("rle8_overrun.bmp").c_str()), ERR_BMP_OK);
    EXPECT_EQ(At(b, 2, 1), PIXEL_lightwhite);
    UnloadBitmap(&b);
    // Every prefix of a good file fails cleanly or loads.
    std::string good;
    {
        FILE* f = std::fopen(Data("rle8.bmp").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[256];
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        std::fclose(f);
        good.assign(buffer, n);
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        BITMAP part;
        int result = LoadBitmapFromMem(HDC_SCREEN, &part, good.data(), cut, "bmp");
        if (result == ERR_BMP_OK)
            UnloadBitmap(&part);
        else
            EXPECT_EQ(part.bmBits, nullptr);
    }
}

// A kilobyte RLE file may declare the largest picture taken; it once cost a
// second copy of all its pixels. The pixels it names land where they belong
// and those it skips stay black.
TEST(Bitmap, LargeRlePictureDecodesInPlace)
{
    constexpr int kSide = 4096;
    const std::string file = RleBmp(kSide, kSide, 3);
    ASSERT_LT(file.size(), 1024u);
    BITMAP b;
    ASSERT_EQ(LoadBitmapFromMem(HDC_SCREEN, &b, file.data(), file.size(), "bmp"), ERR_BMP_OK);
    ASSERT_EQ(b.bmWidth, kSide);
    ASSERT_EQ(b.bmHeight, kSide);
    EXPECT_EQ(b.bmPitch, kSide * 4);
    for (int y : {0, kSide - 1}) {
        EXPECT_EQ(At(b, 0, y), PIXEL_lightwhite) << y;
        EXPECT_EQ(At(b, 2, y), PIXEL_lightwhite) << y;
        EXPECT_EQ(At(b, 3, y), PIXEL_black) << y;
    }
    EXPECT_EQ(At(b, 0, kSide / 2), PIXEL_black);
    EXPECT_EQ(At(b, kSide - 1, kSide - 1), PIXEL_black);
    UnloadBitmap(&b);
}

// A FIFO in a picture's place once held the loader in open(), and a device
// such as /dev/zero was read without end. A hang ends at the time limit.
TEST(Bitmap, OnlyRegularFilesAreLoaded)
{
    TempFolder dir;
    const std::string fifo = dir / "picture.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        BITMAP b;
        EXPECT_EQ(LoadBitmapFromFile(HDC_SCREEN, &b, path.c_str()), ERR_BMP_FILEIO) << path;
        EXPECT_EQ(b.bmBits, nullptr);
    }
}

} // namespace
