// The smooth-line painter: its level table, the pixels of known segments,
// the joint adjustment, clamping and the plain style.
#include "workstation/analysis/CSmoothLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// The buffer level of a pixel: 255 where it is untouched (white), 0 where
// it holds the full black line colour.
int LevelAt(const CSmoothLine& p, int x, int y)
{
    return p.m_bits[3 * (static_cast<size_t>(p.m_nHeight - y) * p.m_nWidth + x)];
}

class FakeDevice : public CSmoothLineDevice {
public:
    void MoveTo(int x, int y) override { calls.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }
    void LineTo(int x, int y) override { calls.push_back("line " + std::to_string(x) + " " + std::to_string(y)); }
    void SelectSolidPen(uint32_t c) override { calls.push_back("pen " + std::to_string(c)); }
    uint32_t GetPixel(int x, int y) override
    {
        const auto it = pixels.find({x, y});
        return it == pixels.end() ? MakeColorRef(255, 255, 255) : it->second;
    }
    void FillPixel(int x, int y, uint32_t c) override { pixels[{x, y}] = c; }
    std::vector<std::string> calls;
    std::map<std::pair<int, int>, uint32_t> pixels;
};

struct SmoothOn {
    SmoothOn() { g_bSmoothLine = 1; }
    ~SmoothOn() { g_bSmoothLine = 1; }
};

} // namespace

TEST(SmoothLine, LevelTable)
{
    const float* t = CSmoothLine::LevelTable();
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[1], 0.00001f);
    EXPECT_NEAR(t[2], 0.01754, 2e-6);
    EXPECT_NEAR(t[128], 0.498462, 2e-6);
    EXPECT_NEAR(t[193], 0.704517, 2e-6);
    EXPECT_NEAR(t[255], 0.982464, 2e-6);
    for (int i = 1; i < CSmoothLine::kLevels; ++i)
        ASSERT_LT(t[i - 1], t[i]) << i;
    EXPECT_EQ(CSmoothLine::LevelOf(0.0f), 0);
    EXPECT_EQ(CSmoothLine::LevelOf(0.5f), 128);
    EXPECT_EQ(CSmoothLine::LevelOf(0.7071f), 193);
    EXPECT_EQ(CSmoothLine::LevelOf(1.5f), 255);
}

TEST(SmoothLine, BufferSizeAndHeader)
{
    CSmoothLine p(301, 100);
    EXPECT_EQ(p.m_nWidth, 304);
    EXPECT_EQ(p.m_nBufferSize, 304 * 100 * 3);
    EXPECT_EQ(p.m_bmih.biSize, 40u);
    EXPECT_EQ(p.m_bmih.biWidth, 304);
    EXPECT_EQ(p.m_bmih.biHeight, 100);
    EXPECT_EQ(p.m_bmih.biBitCount, 24);
    EXPECT_EQ(p.m_bmih.biSizeImage, static_cast<uint32_t>(p.m_nBufferSize));
    p.ClearBuffer();
    for (uint8_t b : p.m_bits)
        ASSERT_EQ(b, 0xFF);
}

TEST(SmoothLine, HorizontalSegment)
{
    SmoothOn on;
    CSmoothLine p(100, 100);
    p.ClearBuffer();
    p.SetColor(MakeColorRef(0, 0, 0));
    p.MoveTo(10, 50);
    p.LineTo(20, 50);
    EXPECT_EQ(LevelAt(p, 10, 50), 128);
    EXPECT_EQ(LevelAt(p, 10, 51), 255);
    EXPECT_EQ(LevelAt(p, 10, 49), 128);
    for (int x = 11; x <= 19; ++x) {
        EXPECT_EQ(LevelAt(p, x, 50), 128) << x;
        EXPECT_EQ(LevelAt(p, x, 49), 128) << x;
        EXPECT_EQ(LevelAt(p, x, 51), 255) << x;
    }
    EXPECT_EQ(LevelAt(p, 20, 50), 255) << "the end pixel is left to the next segment";
    EXPECT_EQ(p.m_ptStartX, 20);
}

TEST(SmoothLine, DiagonalSegmentAndColour)
{
    SmoothOn on;
    CSmoothLine p(100, 100);
    p.ClearBuffer();
    p.SetColor(MakeColorRef(0, 0, 0));
    p.MoveTo(10, 10);
    p.LineTo(20, 20);
    // On the line: full colour; its first-octant neighbour at y - 1 has
    // distance 0.7071, level 193.
    EXPECT_EQ(LevelAt(p, 12, 12), 0);
    EXPECT_EQ(LevelAt(p, 12, 11), 193);

    CSmoothLine red(40, 40);
    red.ClearBuffer();
    red.SetColor(MakeColorRef(255, 0, 0));
    red.MoveTo(5, 10);
    red.LineTo(15, 10);
    const uint8_t* px = &red.m_bits[3 * (static_cast<size_t>(40 - 10) * 40 + 8)];
    EXPECT_EQ(px[2], 255); // red
    EXPECT_EQ(px[1], 128); // half the white kept in green and blue
    EXPECT_EQ(px[0], 128);
}

TEST(SmoothLine, EmptySegmentAndJointAdjustment)
{
    SmoothOn on;
    CSmoothLine p(100, 100);
    p.ClearBuffer();
    p.MoveTo(30, 30);
    p.LineTo(30, 30);
    EXPECT_EQ(p.m_ptStartX, 30);
    EXPECT_EQ(p.m_nPrevOctant, -10);
    for (uint8_t b : p.m_bits)
        ASSERT_EQ(b, 0xFF);

    // First line (octant 0) is not adjusted; a line turning upward (dX > 0,
    // dY < 0) after octant 0 is moved up by one, and the shift carries to
    // later end points until the next move: the following flat line (after
    // octant 1) moves down by one again.
    p.LineTo(40, 30);
    EXPECT_EQ(p.m_nOffsetY, 0);
    p.LineTo(50, 25);
    EXPECT_EQ(p.m_nOffsetY, -1);
    EXPECT_EQ(p.m_ptStartY, 24);
    EXPECT_EQ(p.m_nPrevOctant, 1);
    p.LineTo(60, 25);
    EXPECT_EQ(p.m_nOffsetY, 0);
    EXPECT_EQ(p.m_ptStartY, 25);
    p.LineTo(50, 25); // back to the left after octant 0: x - 1 and y - 1
    EXPECT_EQ(p.m_nOffsetX, -1);
    EXPECT_EQ(p.m_nOffsetY, -1);
    p.MoveTo(0, 0);
    EXPECT_EQ(p.m_nOffsetY, 0);
    EXPECT_EQ(p.m_nOffsetX, 0);
}

TEST(SmoothLine, PointsOutsideTheBufferAreClamped)
{
    SmoothOn on;
    CSmoothLine p(20, 20);
    p.ClearBuffer();
    p.MoveTo(-50, -50);
    p.LineTo(200, 300);
    p.MoveTo(10, 10);
    p.LineTo(10, 1000);
    EXPECT_EQ(p.m_bits.size(), static_cast<size_t>(20 * 20 * 3));
    CSmoothLine empty(0, 0);
    empty.MoveTo(0, 0);
    empty.LineTo(5, 5);
    EXPECT_TRUE(empty.m_bits.empty());
}

TEST(SmoothLine, BoldStyleBlendsOnTheDevice)
{
    SmoothOn on;
    FakeDevice device;
    CSmoothLine p(100, 100);
    p.SetDC(&device);
    p.SetColor(MakeColorRef(0, 0, 0));
    p.MoveToBold(10, 50);
    p.LineToBold(20, 50);
    EXPECT_EQ(device.pixels.at({15, 50}), MakeColorRef(128, 128, 128));
    EXPECT_EQ(device.pixels.count({15, 51}), 1u) << "three rows wide";
    EXPECT_EQ(device.calls.front(), "pen 0");
}

TEST(SmoothLine, PlainStyleGoesToTheDevice)
{
    FakeDevice device;
    CSmoothLine p(100, 100);
    std::vector<std::string> messages;
    p.SetMessageSink([&](const std::string& m) { messages.push_back(m); });
    p.SetDC(nullptr);
    EXPECT_EQ(messages, std::vector<std::string> {"Perhaps pDC is NULL!"});
    p.MoveTo(1, 1);
    p.LineTo(5, 5); // no device: nothing happens
    p.SetDC(&device);
    p.ClearBuffer();
    g_bSmoothLine = 0;
    p.SetColor(MakeColorRef(1, 2, 3));
    p.MoveTo(3, 4);
    p.LineTo(30, 40);
    p.MoveToBold(5, 6);
    p.LineToBold(7, 8);
    g_bSmoothLine = 1;
    EXPECT_EQ(device.calls, (std::vector<std::string> {"pen " + std::to_string(MakeColorRef(1, 2, 3)), "move 3 4",
                                                       "line 30 40", "move 5 6", "line 7 8"}));
    for (uint8_t b : p.m_bits)
        ASSERT_EQ(b, 0xFF);
}
