#pragma once

// The axis names and the body-plane pictures of the TVCG and VCG pages,
// which the VCG window shows too.

#include "workstation/report/ReportDC.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace print_tvcg {

inline std::string AxisName(int lead)
{
    static const char* const kStandard[3] = {"X", "Y", "Z"};
    static const char* const kOther[3] = {"Vx", "Vy", "Vz"};
    return CSystemSettingStore::FrankStandard != 0 ? kStandard[lead] : kOther[lead];
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The orientation picture of a loop plane, drawn into `box` (about 10 by
// 13 mm): a figure seen the way the plane looks at the patient, the heart
// on the patient's left and in front, so that the loop's directions read
// at a glance. Plane 0 X-Y (from the front), 1 X-Z (from above, the front
// at the top), 2 Z-Y (from the patient's right, the front on the left).
// Coordinates of the figures are hundredths of the box width.
template <typename T>
void DrawPlanePicture(T* dc, const ReportRect& box, int plane)
{
    const double f = box.Width() / 100.0;
    const auto at = [&](double x, double y) {
        return ReportPoint {box.left + static_cast<int>(x * f), box.top + static_cast<int>(y * f)};
    };
    const auto ellipse = [&](double l, double t, double r, double b) {
        const ReportPoint a = at(l, t), z = at(r, b);
        dc->Ellipse(a.x, a.y, z.x, z.y);
    };
    const auto polygon = [&](std::initializer_list<std::pair<double, double>> corners) {
        std::vector<ReportPoint> points;
        for (const auto& [x, y] : corners)
            points.push_back(at(x, y));
        dc->Polygon(points.data(), static_cast<int>(points.size()));
    };
    const int line = std::max(1, box.Width() / 60);
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, line, Rgb(64, 64, 64)});
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {false, Rgb(220, 220, 220)});
    switch (plane) {
    case 0: // from the front: the patient's left on the right
        polygon({{24, 34},
                 {76, 34},
                 {90, 42},
                 {94, 96},
                 {84, 96},
                 {80, 52},
                 {74, 56},
                 {72, 120},
                 {28, 120},
                 {26, 56},
                 {20, 52},
                 {16, 96},
                 {6, 96},
                 {10, 42}});
        ellipse(38, 4, 62, 32);
        dc->SelectBrush(ReportBrush {false, Rgb(200, 40, 40)});
        ellipse(52, 54, 64, 68);
        break;
    case 1: // from above: the front at the top
        ellipse(4, 50, 96, 96);
        ellipse(36, 56, 64, 88);
        polygon({{46, 58}, {50, 48}, {54, 58}});
        dc->SelectBrush(ReportBrush {false, Rgb(200, 40, 40)});
        ellipse(66, 56, 78, 66);
        break;
    default: // from the patient's right: the front on the left
        polygon({{32, 34}, {66, 34}, {70, 60}, {68, 120}, {34, 120}, {28, 70}, {28, 44}});
        ellipse(38, 4, 64, 32);
        polygon({{39, 14}, {32, 20}, {39, 22}});
        dc->MoveTo(at(50, 38).x, at(50, 38).y);
        dc->LineTo(at(52, 96).x, at(52, 96).y);
        dc->SelectBrush(ReportBrush {false, Rgb(200, 40, 40)});
        ellipse(32, 52, 44, 66);
        break;
    }
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

} // namespace print_tvcg
