/*
 * Draws the parts several screens have in common, straight onto the device context the caller
 * passes in. The bar, grid and gauge helpers put back the pen and brush colours they change; the
 * text helpers leave their text colour and transparent mode set. Layout numbers are fixed pixels,
 * so a change to one often needs its neighbours changed too. MeasureStorageGauge and
 * WithLineBreaks only compute, and the drawing functions build on them.
 */
#include "cart/base/ScreenDrawing.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void Line(HDC hdc, int x0, int y0, int x1, int y1)
{
    MoveTo(hdc, x0, y0);
    LineTo(hdc, x1, y1);
}

void StorageBar(HDC hdc, int shift)
{
    unsigned total = 0, free = 0;
    GetArchiveFsUsage(total, free);
    const gal_pixel oldBrush = GetBrushColor(hdc);
    const gal_pixel oldPen = GetPenColor(hdc);
    SetBrushColor(hdc, RGB2Pixel(hdc, 0, 0, 160));
    FillBox(hdc, 5 + shift, 30, 200, 30);
    SetBrushColor(hdc, PIXEL_lightwhite);
    FillBox(hdc, 8 + shift, 35, 189, 20);
    SetPenColor(hdc, PIXEL_black);
    Rectangle(hdc, 9 + shift, 36, 195 + shift, 53);
    const int startX = 10 + shift;
    const StorageGauge gauge = MeasureStorageGauge(total, free, startX);
    // The 16 rows from 37 to 52 fill the inside of the frame, whose edges are at 36 and 53. The
    // level climbs from 140 to 245, so it fits in a byte.
    for (int i = 0; i < 16; ++i) {
        const uint8_t level = static_cast<uint8_t>(140 + 7 * i);
        SetPenColor(hdc, gauge.low ? RGB2Pixel(hdc, level, 0, 0) : RGB2Pixel(hdc, 0, level, 0));
        // With nothing used the end equals the start, and a line would still leave a mark.
        if (gauge.endX > startX)
            Line(hdc, startX, 37 + i, gauge.endX, 37 + i);
    }
    SetPenColor(hdc, oldPen);
    SetBrushColor(hdc, oldBrush);
}

} // namespace

int TitleBarBlue(int line)
{
    const int value = 6 * std::max(17 - line, line - 17) - 128;
    return ((value % 256 + 256) % 256) & ~1;
}

void DrawTitleBar(HDC hdc, int left, int top, int right, int bottom)
{
    const gal_pixel oldBrush = GetBrushColor(hdc);
    const gal_pixel oldPen = GetPenColor(hdc);
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, left + 1, top + 1, right - left - 2, bottom - top - 2);
    for (int i = 0; i < 28; ++i) {
        SetPenColor(hdc, RGB2Pixel(hdc, 0, 0, static_cast<uint8_t>(TitleBarBlue(i))));
        const int inset = i < 16 ? 0 : i;
        Line(hdc, left + 1 + inset, top + 1 + i, right - 2 - inset, top + 1 + i);
    }
    SetPenColor(hdc, PIXEL_darkgray);
    Line(hdc, left + 1, bottom - 1, right - 2, bottom - 1);
    SetPenColor(hdc, oldPen);
    SetBrushColor(hdc, oldBrush);
}

void DrawGrid(HDC hdc, int x0, int x1, int y0, int y1)
{
    if (g_Settings.backgroudsquare != 0)
        return;
    const gal_pixel oldPen = SetPenColor(hdc, RGB2Pixel(hdc, 60, 60, 60));
    // Lines stand at multiples of 20 in the coordinates of hdc, not counted from x0, so areas
    // drawn separately line up. From x0 = 95 the first is at 100.
    for (int x = x0; x <= x1; ++x) {
        if (x % 20 == 0)
            Line(hdc, x, y0, x, y1);
    }
    for (int y = y0; y <= y1; ++y) {
        if ((y - 6) % 20 == 0)
            Line(hdc, x0, y, x1, y);
    }
    SetPenColor(hdc, oldPen);
}

StorageGauge MeasureStorageGauge(unsigned totalKiB, unsigned freeKiB, int startX)
{
    // A failed measurement (total 0) must not divide by zero: nothing is
    // shown as used.
    if (totalKiB == 0)
        return {startX, false};
    const double freeShare = static_cast<double>(freeKiB) / static_cast<double>(totalKiB);
    // With 1000 KiB in all, 250 free and startX 10, the end is 0.75 * 194 + 10 = 155.5, cut to
    // 155. A full archive would give 204 and is held at 194.
    const int endX = std::min(static_cast<int>(std::trunc((1.0 - freeShare) * 194 + startX)), 194);
    // Exactly 15 % free is not yet low.
    return {endX, freeShare < 0.15};
}

void DrawStorageBar(HDC hdc)
{
    StorageBar(hdc, 0);
}

void DrawStorageBarMain(HDC hdc)
{
    StorageBar(hdc, 8);
}

void DrawBatteryIcon(HDC hdc, int state)
{
    const gal_pixel oldBrush = SetBrushColor(hdc, RGB2Pixel(hdc, 0, 0, 160));
    // The background is painted before the state is checked, so a state without a picture, or a
    // bitmap that fails to load, still wipes the icon shown before.
    FillBox(hdc, 969, 30, 40, 29);
    SetBrushColor(hdc, oldBrush);
    if (state == 5 || state < 0 || state > 6)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "res-color/power%d.bmp", state);
    BITMAP picture {};
    if (LoadBitmapFromFile(hdc, &picture, CartProgramFile(name).c_str()) != 0)
        return;
    FillBoxWithBitmap(hdc, 969, 36, 33, 18, &picture);
    UnloadBitmap(&picture);
}

void DrawDavaLabels(HDC hdc, gal_pixel textColor, int allRows)
{
    static const char* const kLabels[4] = {"RORO Mode:", "RORO Host:", "RORO Port:", "MAC Address:"};
    // Turkish gets a label column 25 pixels wider; the blanking below uses the same edge.
    const int right = std::strcmp(g_Settings.language, "Turkish") == 0 ? 213 : 188;
    SetTextColor(hdc, textColor);
    SetBkMode(hdc, BM_TRANSPARENT);
    const gal_pixel oldBrush = GetBrushColor(hdc);
    for (int i = 0; i < 4; ++i) {
        // Blanking covers the same area as the label would: row 2 runs from y = 31 + 104 = 135 to
        // 187.
        if (i > 0 && allRows == 0) {
            SetBrushColor(hdc, PIXEL_black);
            FillBox(hdc, 4, 31 + 52 * i, right - 4, 52);
            continue;
        }
        RECT row {4, 31 + 52 * i, right, 83 + 52 * i};
        DrawText(hdc, UiText(TextGroup::DavaSetup, kLabels[i]), -1, &row, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    SetBrushColor(hdc, oldBrush);
}

std::string WithLineBreaks(const char* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    for (const char* p = text; *p; ++p) {
        // Looking at p[1] is fine on the last character, as it is then the closing NUL. A lone
        // backslash is copied unchanged.
        if (p[0] == '\\' && p[1] == 'n') {
            out += '\n';
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int DrawLanguageText(HDC hdc, const char* text, RECT* rect, UINT format)
{
    const std::string lines = WithLineBreaks(text);
    return DrawText(hdc, lines.c_str(), -1, rect, format);
}

void DrawCentredLine(HDC hdc, const char* text, RECT box, gal_pixel color)
{
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, color);
    // box is the function's own copy, so the caller's rectangle stays as it was whatever DrawText
    // does with it.
    DrawText(hdc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void DrawNoticeDialog(HDC hdc, const char* title, const char* body, gal_pixel bodyColor, UINT bodyFormat)
{
    SetPenColor(hdc, PIXEL_lightgray);
    Rectangle(hdc, 0, 0, 315, 194);
    // The bar's shading runs from x = 1 to 314, so the sides of the outline drawn before it stay
    // visible.
    DrawTitleBar(hdc, 0, 0, 316, 30);
    DrawCentredLine(hdc, title, RECT {1, 1, 313, 28}, RGB2Pixel(hdc, 250, 250, 250));
    if (body != nullptr) {
        SetTextColor(hdc, bodyColor);
        RECT box {6, 36, 310, 134};
        // The body relies on the transparent background mode that DrawCentredLine set for the
        // title.
        DrawLanguageText(hdc, body, &box, bodyFormat);
    }
    SetPenColor(hdc, PIXEL_darkgray);
    Line(hdc, 2, 135, 311, 135);
}
