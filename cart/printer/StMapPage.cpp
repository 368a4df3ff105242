#include "cart/base/CartLog.h"
#include "cart/base/UiTextTable.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintBlock.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/StMapDrawing.h"
#include "cart/printer/ThermalLayouts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kLimbX = 1060;
constexpr int kChestX = 3480;
constexpr int kWheelY = 278;
constexpr int kFullScale = 960;
// Stands in radii for a lead without measurements. Polygon checks the none flag and puts that
// corner on the hub, so this radius does not reach the paper.
constexpr int kNoValue = 2048;
constexpr int kPageLines = 4740;

// Page order of the twelve leads: channel, label.
constexpr int kChannels[12] = {4, 0, 3, 1, 5, 2, 11, 10, 9, 8, 7, 6};
constexpr const char* kLabels[12] = {
    "aVL :", "I   :", "-aVR:", "II  :", "aVF :", "III :", "V6  :", "V5  :", "V4  :", "V3  :", "V2  :", "V1  :"};
// Spoke angles in the order of the first six entries of kChannels; they must agree with the
// 30-degree positions in kLimbNames, for example II at 60 degrees and index 2.
constexpr double kLimbAngles[6] = {330, 0, 30, 60, 90, 120};

struct Point {
    int x = 0;
    int y = 0;
};

// A negative radius gives the point on the opposite side of the hub, which is how ST depression is
// shown.
Point OnSpoke(int cx, int cy, int radius, double angle)
{
    int out[2];
    RotatePoint(out, cx + radius, cy, cx, cy, angle);
    return {out[0], out[1]};
}

void Text(const char* text, Point at)
{
    outtextxy(text, at.x, at.y);
}

void Rings(int cx)
{
    // Rings stand 320 dots apart, a third of full scale, so each one marks 0.10 mV.
    for (int k = 1; k <= 3; ++k)
        DrawEllipseRing(cx, kWheelY, 320 * k, static_cast<int>(k * 82.26221079691517), 1, 0);
}

// Draws the outline of one wheel and hatches its area. The entry first of radii and none belongs
// to angles[0], so the limb wheel passes 0 and the chest wheel 6.
void Polygon(int cx, const int* radii, const bool* none, const double* angles, int first)
{
    int points[6][2];
    moveto(cx, kWheelY);
    for (int k = 0; k < 6; ++k) {
        const Point p = OnSpoke(cx, kWheelY, radii[first + k], angles[k]);
        points[k][0] = none[first + k] ? cx : p.x;
        points[k][1] = none[first + k] ? kWheelY : p.y;
        // A missing lead breaks the outline: the pen returns to the hub and the next valid lead is
        // joined from there, without a dot for the missing one.
        if (none[first + k]) {
            moveto(cx, kWheelY);
            continue;
        }
        lineto(p.x, p.y);
        FillEllipse(p.x, p.y, 12, 3, 1, 0);
    }
    HatchUnderPolyline(points, cx, kWheelY);
}

} // namespace

int PrintST_Map(uint8_t*, const EcgLeadMeasure* result)
{
    PrintBlock block;
    int plusWidth = 0;
    int h = 0;
    // Only the height of the text is wanted here, for placing labels and text rows; the bitmap
    // itself is released at once.
    std::free(GetPrintTextBitmap("+", &plusWidth, &h));
    const int half = h / 2;

    int radii[12];
    bool none[12];
    char texts[12][16];
    for (int k = 0; k < 12; ++k) {
        const EcgLeadMeasure& lead = result[kChannels[k]];
        // A lead counts as unmeasured only when all these waves and ST values are zero. A lead
        // with a QRS and a flat ST is still drawn, at the hub, and printed as 0.00 mV.
        none[k] = lead.qAmp == 0 && lead.rAmp == 0 && lead.sAmp == 0 && lead.r2Amp == 0 && lead.s2Amp == 0 &&
                  lead.st20 == 0 && lead.st40 == 0 && lead.st60 == 0 && lead.st80 == 0;
        const int st = (lead.st40 + lead.st60 + lead.st80) / 3;
        CART_LOG("%s+%d aST_J(%d):%d\taST_Average(%d):%d\n", "stmap", k, kChannels[k], lead.stJ, kChannels[k], st);
        // 300 units reach full scale and larger values stop at the rim. Levels of 120, 150 and 180
        // average 150, which gives 150 * 960 / 300 = 480, halfway out.
        const int magnitude = std::min(std::abs(st) * kFullScale / 300, kFullScale);
        int radius = st < 0 ? -magnitude : magnitude;
        // Channel 3 is shown as -aVR, so both its radius and its printed value change sign.
        const bool inverted = kChannels[k] == 3;
        if (inverted)
            radius = -radius;
        // V3, V2 and V1 at full scale have their corner moved 16 dots past the rim.
        if (k >= 9 && (radius == kFullScale || radius == -kFullScale))
            radius = radius > 0 ? 976 : -976;
        radii[k] = none[k] ? kNoValue : radius;
        // Rounds to hundredths of a millivolt, halves away from zero: 15 becomes 2 and -15 becomes
        // -2. The sign change below works on the integer, so a zero does not print as -0.00.
        const int rounded = st >= 0 ? (st + 5) / 10 : -((5 - st) / 10);
        const double mv = (inverted ? -rounded : rounded) / 100.0;
        if (none[k])
            std::snprintf(texts[k], sizeof texts[k], "%s -?-", kLabels[k]);
        else
            std::snprintf(texts[k], sizeof texts[k], "%s %.2f mV", kLabels[k], mv);
    }
    const char* scale = UiText(TextGroup::SampleSetup, "0.30mV");
    if (!*scale)
        scale = "0.30mV";

    // Limb wheel.
    Rings(kLimbX);
    static const char* const kLimbNames[12] = {"I", "-aVR", "II", "aVF", "III", "", "", "", "", "", "", "aVL"};
    int scaleRow = 0;
    for (int i = 0; i < 12; ++i) {
        const double angle = 30.0 * i;
        const Point end = OnSpoke(kLimbX, kWheelY, kFullScale, angle);
        if (i <= 4 || i == 11) {
            Point plus = OnSpoke(kLimbX, kWheelY, 1000, angle);
            Point name = OnSpoke(kLimbX, kWheelY, 1060, angle);
            if (i == 0) {
                plus.y -= half;
                name.y -= half;
            } else if (i == 1) {
                plus.x += half, plus.y -= half;
                name.x += h, name.y -= half;
            } else if (i == 11) {
                plus.x += half, plus.y -= h;
                name.x += h, name.y -= 3 * h / 2;
            } else {
                plus.x -= 6 * i, plus.y -= 5;
                name.x -= 6 * i, name.y += 10;
            }
            Text("+", plus);
            Text(kLimbNames[i], name);
        }
        moveto(kLimbX, kWheelY);
        lineto(end.x, end.y);
        if (i == 3)
            lineto(end.x + 1, end.y);
        // The spoke at 270 degrees ends at y = 278 - 240 = 38, so the scale line lies at row 28.
        // The chest wheel has no spoke at this angle and reuses scaleRow, so this loop must run
        // before it.
        if (i == 9) {
            lineto(end.x - 1, end.y);
            scaleRow = end.y - 10;
            moveto(end.x, scaleRow);
            lineto(end.x - 500, scaleRow);
            Text(scale, {end.x - 900, -5});
        }
    }
    Polygon(kLimbX, radii, none, kLimbAngles, 0);
    size_t longestLimb = 0;
    size_t longestAll = 0;
    for (int k = 0; k < 12; ++k) {
        if (k < 6)
            longestLimb = std::max(longestLimb, std::strlen(texts[k]));
        longestAll = std::max(longestAll, std::strlen(texts[k]));
    }
    // Centres the block on the hub by counting 64 dots a character: 14 characters start 448 dots
    // left of it. The six rows run from 7 to 2 text heights before kThermalDots.
    for (int j = 0; j < 6; ++j)
        Text(texts[j], {kLimbX - static_cast<int>(64 * longestLimb) / 2, kThermalDots - (7 - j) * h});

    // Chest wheel.
    moveto(kChestX, scaleRow);
    lineto(kChestX - 500, scaleRow);
    Text(scale, {2580, -5});
    Rings(kChestX);
    static const char* const kChestNames[6] = {"V6", "V5", "V4", "V3", "V2", "V1"};
    for (int i = 0; i < 12; ++i) {
        // The first six spokes cover 0 to 100 degrees; the other six start at 180 and are their
        // extensions through the hub.
        const double angle = i <= 5 ? 20.0 * i : 20.0 * i + 60;
        const Point end = OnSpoke(kChestX, kWheelY, kFullScale, angle);
        moveto(kChestX, kWheelY);
        lineto(end.x, end.y);
        if (i <= 5) {
            Point plus = OnSpoke(kChestX, kWheelY, 1000, angle);
            Point name = OnSpoke(kChestX, kWheelY, 1060, angle);
            if (i == 0) {
                plus.y -= half;
                name.y -= half;
            } else if (i == 1) {
                plus.x += half, plus.y -= half;
                name.x += h, name.y -= half;
            } else {
                plus.x -= 6 * i, plus.y -= 2;
                name.x -= 6 * i, name.y += 13;
            }
            Text("+", plus);
            Text(kChestNames[i], name);
        }
    }
    static constexpr double kChestAngles[6] = {0, 20, 40, 60, 80, 100};
    Polygon(kChestX, radii, none, kChestAngles, 6);
    for (int j = 6; j < 12; ++j)
        Text(texts[j], {kChestX - static_cast<int>(64 * longestAll) / 2, kThermalDots - (13 - j) * h});

    // Out to the recorder, from line 0.
    g_nX = 0;
    for (int step = 0; step < kPageLines; ++step) {
        if (g_bForceStop)
            break;
        // A step is taken before the block is tested, so a full block goes out in the same pass.
        // Each write waits for the recorder's 'O' reply first.
        block.TakeStep(g_nX);
        if (block.Full()) {
            int state = 0;
            if (WaitPrinterReply('O', &state) != 0) {
                CART_LOG("OK_PRINT_NEXT error\n");
                return 1;
            }
            WriteHeadBlock(block.bytes);
            block.Clear();
        }
        g_nX += PRT_POINT;
        if (g_nX >= kThermalLines - kBlockBytes * PRT_POINT) {
            g_nX = 0;
            resetdraw_split(0);
        }
    }
    // Sends the steps left in a partly filled block, also after a forced stop has ended the loop.
    if (block.steps > 0) {
        int state = 0;
        if (WaitPrinterReply('O', &state) != 0) {
            CART_LOG("OK_PRINT_NEXT error\n");
            return 1;
        }
        WriteHeadBlock(block.bytes);
        block.Clear();
    }
    return g_bForceStop ? 2 : 0;
}
