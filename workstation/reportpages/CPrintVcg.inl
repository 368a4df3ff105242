#pragma once

// The VCG pages: the P, QRS and T loops of the averaged Frank beat in the
// three planes with its scalar waves and parameter tables (the whole
// report), or one enlarged loop per plane page. Included at the end of
// CPrint.h; the members are declared there.
//
// Rules:
// 1. A page never changes the case: the quick print's page takes the
//    record vcgrpt.kdx holds, or computes one, and writes nothing.
// 2. The loop panels mark a step by the beat's sample it stands for, so
//    every time-mark step marks the same stretch (VcgPageStepMarked).

#include "workstation/core/CLanguage.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/modules/vector/VcgCaseResults.h"
#include "workstation/modules/vector/VcgLoopSteps.h"
#include "workstation/modules/vector/VcgParam.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace print_vcg {

// Plane index of the page (0 X-Y, 1 X-Z, 2 Z-Y) to its caption key.
inline const char* CaptionKey(int planeCode)
{
    static const char* const kKeys[3] = {"IDS_TXT_158", "IDS_TXT_160", "IDS_TXT_159"};
    return kKeys[std::clamp(planeCode, 0, 2)];
}

inline std::string Fallback(const std::string& text, const char* english)
{
    return text.empty() ? std::string(english) : text;
}

inline float Lead(const VcgLoopPoint& p, int lead)
{
    return lead == 0 ? p.x : lead == 1 ? p.y : p.z;
}

inline const char* StepText(int markStep)
{
    static const char* const kTexts[4] = {"1ms", "2ms", "2.5ms", "5ms"};
    return kTexts[std::clamp(markStep, 0, 3)];
}

// Whether the device draws in printer pixels (the loop panels' look for
// paper) rather than on a page of the file devices.
inline bool PaperDevice(const CReportDC& dc)
{
    return dc.Kind() == ReportDeviceKind::Printer;
}

} // namespace print_vcg

template <typename T>
void CPrint<T>::PrintVcgReport(T* dc, const ReportRect& page)
{
    CCaseFolderRead held;
    const VcgPageData data = ComputeVcgPage(print_boxes::HoldPage(m_context, held));
    DrawVcgWavePage(dc, page, 1, data, data.sampleCount, 1, nullptr, nullptr, data.prompt, 2.0, 1);
}

template <typename T>
void CPrint<T>::DrawVcgWavePage(T* dc, const ReportRect& page, int pageNumber, const VcgPageData& data, int waveCount,
                                int fullReport, const int* planeFlags, const float* planeZooms,
                                const std::string& diagnosis, double zoom, int markStep)
{
    if (dc == nullptr)
        return;
    const int n = data.sampleCount;
    const float* x = data.x.data();
    const float* y = data.y.data();
    const float* z = data.z.data();
    DrawReportHeader(dc, page, "VCG", fullReport != 0 ? 11 : 12);
    PageRegions regions {};
    if (fullReport != 0) {
        LayoutPage(8, regions, dc, page, 0, 0);
        for (int p = 0; p < 3; ++p)
            DrawGrid(dc, regions[static_cast<size_t>(6 * p + 1)]);
        DrawDiagnosisBlock(dc, regions[18], diagnosis, m_context.currentCase.PhysicianName, nullptr);
        for (int p = 0; p < 3; ++p) {
            const auto region = [&](int k) { return regions[static_cast<size_t>(6 * p + k)]; };
            DrawVcgLoops(dc, region(0), x, y, z, n, data.boundaries, data.shares, p, fullReport, 1, 1, 1, 1, 1, zoom,
                         markStep);
            DrawVcgScalarWaves(dc, region(1), x, y, z, std::min(waveCount, n), p, data.boundaries);
            DrawVcgLoops(dc, region(2), x, y, z, n, data.boundaries, data.shares, p, 1, 1, 0, 0, 0, 0, 10.0, markStep);
            DrawVcgLoops(dc, region(3), x, y, z, n, data.boundaries, data.shares, p, 1, 0, 0, 1, 0, 0, 5.0, markStep);
            DrawVcgParameterTable(dc, region(4), region(5), data.params, VcgPagePlaneCode(p));
        }
        return;
    }
    LayoutPage(7, regions, dc, page, 0, 0);
    DrawDiagnosisBlock(dc, regions[1], diagnosis, m_context.currentCase.PhysicianName, nullptr);
    if (planeFlags == nullptr || planeZooms == nullptr)
        return;
    // Page n shows the n-th wanted plane in the order X-Y, X-Z, Z-Y.
    int wanted = 0;
    for (int p = 0; p < 3; ++p) {
        if (planeFlags[5 * p] != 1)
            continue;
        if (++wanted != pageNumber)
            continue;
        const int* f = planeFlags + 5 * p;
        DrawVcgLoops(dc, regions[0], x, y, z, n, data.boundaries, data.shares, p, 0, f[1], f[2], f[3], f[4], 1,
                     planeZooms[p], markStep);
        break;
    }
}

template <typename T>
void CPrint<T>::DrawVcgLoops(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z, int count,
                             const int* bounds, const float* areas, int plane, int fullReport, int showP, int showQrs,
                             int showT, int showAll, int showQuadrants, double zoom, int markStep)
{
    const double s = m_scale;
    const int u25 = static_cast<int>(25 * s);
    const bool paper = print_vcg::PaperDevice(*dc);
    const ReportPen thick {kPenSolid, 3, 0};
    const ReportPen oldPen = dc->SelectPen(thick);
    const int markSize = static_cast<int>(fullReport != 0 ? s * 5 : s * 15);
    const bool labels = fullReport == 0 || (showP == 0 && showT == 0) || showQrs != 0;
    DrawVcgLoopAxes(dc, rect, plane, labels ? 1 : 0);
    const int tmHeight = std::abs(dc->GetTextMetrics().height);

    int horizontal = 0, vertical = 1;
    VcgPlaneLeads(VcgPagePlaneCode(plane), horizontal, vertical);
    const bool haveBeat = count > 0 && x != nullptr && y != nullptr && z != nullptr && bounds != nullptr;
    if (haveBeat) {
        int origin = 0;
        if (showP != 0)
            origin = bounds[0];
        if (showT != 0)
            origin = bounds[5];
        if (showQrs != 0 || showAll != 0)
            origin = bounds[2];
        origin = std::clamp(origin, 0, count - 1);
        const float values[3] = {x[origin], y[origin], z[origin]};
        const double k = 0.09 * (118.2 * s / 20) * zoom;
        const double ox = k * values[horizontal], oy = k * values[vertical];
        const double cx = rect.left + rect.Width() / 2, cy = rect.top + rect.Height() / 2;
        const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
        const ReportPen oldMarkPen = dc->SelectPen(ReportPen {kPenSolid, 1, 0});
        const int steps = VcgLoopStepCount(markStep, count);
        for (int i = 0; i < steps; ++i) {
            VcgLoopStep step;
            if (!VcgLoopStepAt(markStep, i, x, y, z, count, step))
                break;
            if (!VcgPageStepMarked(step.sample, bounds, showP != 0, showQrs != 0, showT != 0, showAll != 0))
                continue;
            const float px = static_cast<float>(cx + k * print_vcg::Lead(step.point, horizontal) - ox);
            const float py = static_cast<float>(cy + k * print_vcg::Lead(step.point, vertical) - oy);
            const float qx = static_cast<float>(cx + k * print_vcg::Lead(step.previous, horizontal) - ox);
            const float qy = static_cast<float>(cy + k * print_vcg::Lead(step.previous, vertical) - oy);
            const int ix = static_cast<int>(px), iy = static_cast<int>(py);
            if (ix < rect.left || ix >= rect.right || iy < rect.top || iy >= rect.bottom)
                continue;
            if (paper && fullReport != 0)
                DrawVcgCometMark(dc, px, py, qx, qy, 2);
            else
                DrawVcgTeardropMark(dc, px, py, qx, qy, markSize);
        }
        dc->SelectPen(oldMarkPen);
        dc->SelectBrush(oldBrush);
    }
    dc->SelectPen(oldPen);

    dc->SetTextColor(0);
    dc->SetBkMode(kTransparent);
    if (fullReport != 0 && showQrs == 0 && (showP != 0 || showT != 0)) {
        dc->SetTextAlign(kTaRight | kTaTop);
        dc->TextOut(rect.right - u25, rect.top + u25, showT != 0 ? "T" : "P");
    }
    const std::string gain = DoubleToText(zoom * 10, 0) + print_vcg::Fallback(Text("IDC_UNIT_GAIN"), "mm/mV");
    dc->SetTextAlign((labels ? kTaRight : kTaLeft) | kTaBottom);
    dc->TextOut(labels ? rect.right - u25 : rect.left + u25, rect.top + tmHeight + u25, gain);
    if (showQuadrants != 0 && areas != nullptr) {
        const int c = VcgPagePlaneCode(plane);
        const auto share = [&](int q) { return DoubleToText(areas[4 * c + q], 2) + "%"; };
        const int below = rect.top + tmHeight + static_cast<int>(m_unitsPerQuarterMm * 10);
        dc->SetTextAlign(kTaLeft | kTaBottom);
        dc->TextOut(rect.left + u25, rect.bottom - u25, "II " + share(1));
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->TextOut(rect.left + u25, below, "III " + share(2));
        dc->SetTextAlign(kTaRight | kTaBottom);
        dc->TextOut(rect.right - u25, rect.bottom - u25, "I " + share(0));
        dc->TextOut(rect.right - u25, rect.bottom - u25 - tmHeight,
                    std::string(print_vcg::StepText(markStep)) + print_vcg::Fallback(Text("IDS_TXT_315"), " step"));
        dc->SetTextAlign(kTaRight | kTaTop);
        dc->TextOut(rect.right - u25, below, "IV " + share(3));
    }
    dc->SetTextAlign(kTaLeft | kTaTop);
}

template <typename T>
void CPrint<T>::DrawVcgLoopAxes(T* dc, const ReportRect& rect, int plane, int labels)
{
    const double s = m_scale;
    const bool paper = print_vcg::PaperDevice(*dc);
    const int cx = rect.left + rect.Width() / 2, cy = rect.top + rect.Height() / 2;
    const ReportPen oldPen = paper ? dc->SelectPen(ReportPen {kPenSolid, 3, 0})
                                   : dc->SelectPen(ReportPen {kPenSolid, 2, Rgb(192, 192, 192)});
    const auto line = [dc](int x1, int y1, int x2, int y2) {
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
    };
    const int s8 = static_cast<int>(8 * s), s4 = static_cast<int>(4 * s);
    line(rect.left, cy, rect.right, cy);
    line(cx, rect.top, cx, rect.bottom);
    line(rect.right - s8, cy - s4, rect.right, cy);
    line(rect.right, cy, rect.right - s8, cy + s4);
    line(cx - s4, rect.bottom - s8, cx, rect.bottom);
    line(cx, rect.bottom, cx + s4, rect.bottom - s8);
    const int a = static_cast<int>(rect.Width() / 1.732 / 2), b = static_cast<int>(rect.Height() / 1.732 / 2);
    line(rect.left, cy - a, rect.right, cy + a);
    line(rect.left, cy + a, rect.right, cy - a);
    line(cx - b, rect.top, cx + b, rect.bottom);
    line(cx + b, rect.top, cx - b, rect.bottom);
    const double ringStep = s * 23.47; // 1 mm
    for (int j = 0; j < (rect.Width() / 2) * 1.414 / ringStep; ++j) {
        if (!paper && j % 5 != 0)
            continue;
        DrawVcgRing(dc, static_cast<int>(j * ringStep), rect, j % 5 == 0 ? 1 : 0);
    }
    dc->SelectPen(oldPen);
    if (labels == 0)
        return;

    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->SetTextColor(0);
    dc->SetBkMode(kTransparent);
    static const char* const kCaptions[3] = {"IDS_TXT_063", "IDS_TXT_064", "IDS_TXT_065"};
    static const char* const kEnglish[3] = {"X-Y plane", "X-Z plane", "Z-Y plane"};
    const int p = std::clamp(plane, 0, 2);
    std::string caption = print_vcg::Fallback(Text(kCaptions[p]), kEnglish[p]);
    if (CSystemSettingStore::FrankStandard == 0) {
        print_tvcg::ReplaceAll(caption, "X", "Vx");
        print_tvcg::ReplaceAll(caption, "Y", "Vy");
        print_tvcg::ReplaceAll(caption, "Z", "Vz");
    }
    const int u25 = static_cast<int>(25 * s);
    dc->TextOut(rect.left + u25, rect.top + u25, caption);
    // The orientation picture below the caption, drawn rather than loaded.
    const int tmHeight = std::abs(dc->GetTextMetrics().height);
    const int top = rect.top + 2 * tmHeight + static_cast<int>(m_unitsPerQuarterMm * 15);
    const int width = static_cast<int>(m_unitsPerQuarterMm * 40);
    print_tvcg::DrawPlanePicture(dc, ReportRect {rect.left + u25, top, rect.left + u25 + width, top + width * 13 / 10},
                                 VcgPagePlaneCode(p) == 0   ? 0
                                 : VcgPagePlaneCode(p) == 2 ? 1
                                                            : 2);
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawVcgRing(T* dc, int radius, const ReportRect& rect, int solid)
{
    const int cx = rect.left + rect.Width() / 2, cy = rect.top + rect.Height() / 2;
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(rect);
    const ReportPen current = dc->SelectPen(ReportPen {});
    ReportPen pen = current;
    pen.style = solid != 0 ? kPenSolid : kPenDot;
    pen.width = solid != 0 ? current.width : 1;
    dc->SelectPen(pen);
    const ReportBrush oldBrush = dc->SelectBrush(m_hollowBrush);
    dc->Ellipse(cx - radius, cy - radius, cx + radius, cy + radius);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(current);
    dc->RestoreDC(saved);
}

template <typename T>
void CPrint<T>::DrawVcgTeardropMark(T* dc, float x, float y, float prevX, float prevY, int size)
{
    const double d = std::hypot(static_cast<double>(x - prevX), static_cast<double>(y - prevY));
    const int e = size;
    double h = 0;
    if (d > 3 * e)
        h = e;
    else if (d > 3 * (4 * e / 5))
        h = 4 * e / 5;
    else if (d > 3 * (3 * e / 4))
        h = 3 * e / 4;
    else if (d > 3 * (3 * e / 5))
        h = 3 * e / 5;
    else if (d > 3 * (e / 2))
        h = e / 2;
    else if (d > 3 * (2 * e / 5))
        h = 2 * e / 5;
    else
        h = e / 4 + 0.5;
    DrawVcgTeardrop(dc, x, y, prevX, prevY, static_cast<float>(h));
}

template <typename T>
void CPrint<T>::DrawVcgTeardrop(T* dc, float x, float y, float prevX, float prevY, float radius)
{
    // The head (radius r) with two smaller circles behind it toward the
    // previous point (0.75 r at 0.75 r, 0.5 r at 1.5 r), drawn as the one
    // outline they make together: a page holds thousands of marks, and one
    // polygon a mark keeps a PDF page small and quick to write.
    const double r = radius;
    double ax = prevX - x, ay = prevY - y;
    const double d = std::hypot(ax, ay);
    const bool tail = d > 0;
    if (tail) {
        ax /= d;
        ay /= d;
    } else {
        ax = 1;
        ay = 0;
    }
    const double bx = -ay, by = ax;
    std::vector<ReportPoint> outline;
    const auto add = [&](double along, double across) {
        outline.push_back({static_cast<int>(std::lround(x + along * ax + across * bx)),
                           static_cast<int>(std::lround(y + along * ay + across * by))});
    };
    constexpr double kPi = 3.14159265358979323846;
    const int arcPoints = tail ? 7 : 12; // the front half, or the whole head
    for (int k = 0; k < arcPoints; ++k) {
        const double phi = kPi / 2 + k * kPi / 6;
        add(r * std::cos(phi), r * std::sin(phi));
    }
    if (tail) {
        add(0.75 * r, -0.75 * r);
        add(1.5 * r, -0.5 * r);
        add(2.0 * r, 0);
        add(1.5 * r, 0.5 * r);
        add(0.75 * r, 0.75 * r);
    }
    const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
    dc->Polygon(outline.data(), static_cast<int>(outline.size()));
    dc->SelectBrush(oldBrush);
}

template <typename T>
void CPrint<T>::DrawVcgCometMark(T* dc, float x, float y, float prevX, float prevY, int unit)
{
    double dx = prevX - x, dy = prevY - y;
    double d = std::hypot(dx, dy);
    const double ux = d > 0 ? dx / d : 0, uy = d > 0 ? dy / d : 0;
    if (d < 1)
        d = 1;
    struct Circle {
        int radius, at;
    };
    const int u = unit;
    std::vector<Circle> circles;
    if (d > 36 * u)
        circles = {{5 * u, 0}, {4 * u, 5 * u}, {2 * u, 11 * u}, {u, 15 * u}, {u, 18 * u}};
    else if (d > 25.5 * u)
        circles = {{5 * u, 0}, {4 * u, 5 * u}, {2 * u, 10 * u}};
    else if (d > 16.5 * u)
        circles = {{4 * u, 0}, {2 * u, 5 * u}};
    else if (d > 12 * u)
        circles = {{4 * u, 0}};
    else if (d > 6 * u)
        circles = {{2 * u, 0}};
    else
        circles = {{u, 0}};
    const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
    for (const Circle& c : circles) {
        const int cx = static_cast<int>(x + ux * c.at), cy = static_cast<int>(y + uy * c.at);
        dc->Ellipse(cx - c.radius, cy - c.radius, cx + c.radius, cy + c.radius);
    }
    dc->SelectBrush(oldBrush);
}

template <typename T>
void CPrint<T>::DrawVcgScalarWaves(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z,
                                   int count, int lead, const int* bounds)
{
    const double s = m_scale;
    const int u25 = static_cast<int>(25 * s);
    const float* samples = lead == 0 ? x : lead == 1 ? y : z;
    const int cy = rect.top + rect.Height() / 2;
    const bool haveBeat = count > 0 && samples != nullptr && bounds != nullptr;
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    if (haveBeat) {
        double sum = 0;
        for (int i = 0; i < count; ++i)
            sum += samples[i];
        const double mean = sum / count;
        const double perCount = 2 * 0.09 * (118.2 * s / 20);
        const double perTwoSamples = m_unitsPerQuarterMm / 2.5;
        const int first = std::clamp(bounds[0], 0, count - 1), last = std::clamp(bounds[5], first, count - 1);
        const int x0 = static_cast<int>((rect.Width() - ((last - first) / 2) * perTwoSamples) / 2);
        const auto yOf = [&](int i) { return cy - static_cast<int>((samples[i] - mean) * perCount); };
        const auto xOf = [&](int i) { return rect.left + x0 + static_cast<int>(((i - first) / 2) * perTwoSamples); };
        std::vector<ReportPoint> points;
        for (int i = first; i <= last; ++i) {
            const int px = xOf(i);
            if (px > rect.right - u25)
                break;
            points.push_back({px, yOf(i)});
        }
        for (int k = 0; k < 6; ++k) {
            const int i = std::clamp(bounds[k], 0, count - 1);
            const int top = yOf(i) - 4 * u25;
            if (top < rect.top)
                continue;
            dc->MoveTo(xOf(i), top);
            dc->LineTo(xOf(i), yOf(i) + 4 * u25);
        }
        if (points.size() > 1)
            dc->Polyline(points.data(), static_cast<int>(points.size()));
    }
    dc->SelectPen(ReportPen {kPenDash, 1, 0});
    dc->MoveTo(rect.left, cy);
    dc->LineTo(rect.right, cy);
    dc->SelectPen(oldPen);

    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetTextColor(0);
    dc->SetBkMode(kTransparent);
    dc->SetTextAlign(kTaLeft | kTaTop);
    const std::string speed = print_vcg::Fallback(Text("IDC_UNIT_SPEED"), "mm/s");
    const std::string gain = print_vcg::Fallback(Text("IDC_UNIT_GAIN"), "mm/mV");
    dc->TextOut(rect.left + u25, rect.top + rect.Height() / 16, "50" + speed + "  20" + gain);
    dc->TextOut(rect.right - rect.Width() / 10, rect.top + rect.Height() / 16, print_tvcg::AxisName(lead));
    if (lead == 2 && bounds != nullptr) {
        const int line = std::abs(dc->GetTextMetrics().height);
        dc->SetTextAlign(kTaLeft | kTaBottom);
        const char* const keys[3] = {"IDS_TXT_018", "IDS_TXT_019", "IDS_TXT_020"};
        const char* const english[3] = {"P duration", "QRS duration", "T duration"};
        for (int k = 0; k < 3; ++k) {
            const int ms = count > 0 ? bounds[2 * k + 1] - bounds[2 * k] : 0;
            dc->TextOut(rect.left + u25, rect.bottom - u25 - k * line,
                        print_vcg::Fallback(Text(keys[k]), english[k]) + ": " + IntToText(ms) + " ms");
        }
    }
    dc->SelectFont(oldFont);
    dc->SetTextAlign(kTaLeft | kTaTop);
}

template <typename T>
void CPrint<T>::DrawVcgParameterTable(T* dc, const ReportRect& left, const ReportRect& right, const VCG_PARAM& params,
                                      int planeCode)
{
    const double s = m_scale;
    const int u25 = static_cast<int>(25 * s);
    const int c = std::clamp(planeCode, 0, 2);
    if (!dc->IsPdfDevice()) {
        for (const ReportRect* table : {&left, &right}) {
            const ReportRect band {table->left, table->top, table->right, table->top + table->Height() / 8};
            dc->FillSolidRect(band, m_greyBrush.color);
            const ReportBrush old = dc->SelectBrush(m_hollowBrush);
            dc->Rectangle(band.left, band.top, band.right, band.bottom);
            dc->SelectBrush(old);
        }
    }
    dc->SetTextColor(0);
    dc->SetBkMode(kTransparent);
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    const int titleY = static_cast<int>(m_unitsPerQuarterMm * (m_context.settings.b5 ? 2.6 : 3.0));
    dc->SetTextAlign(kTaCenter | kTaTop);
    static const char* const kPlaneEnglish[3] = {"Frontal", "Right sagittal", "Horizontal"};
    dc->TextOut(left.left + left.Width() / 2, left.top + titleY,
                print_vcg::Fallback(Text(print_vcg::CaptionKey(c)), kPlaneEnglish[c]));
    dc->TextOut(right.left + right.Width() / 2, right.top + titleY,
                print_vcg::Fallback(Text("IDS_TXT_161"), "Instantaneous QRS vectors"));

    dc->SelectFont(m_fontBold70);
    dc->SetTextAlign(kTaLeft | kTaTop);
    const std::string degree = print_vcg::Fallback(Text("IDS_TXT_026"), "\xC2\xB0");
    const float* maxima[3] = {params.fQrsMax, params.fPMax, params.fTMax};
    const float* angles[3] = {params.fQrsMaxAngle, params.fPMaxAngle, params.fTMaxAngle};
    const char* const rotations[3] = {params.szQrsRotation[c], params.szPRotation[c], params.szTRotation[c]};
    static const char* const kLoops[3] = {"QRS:", "P:", "T:"};
    const int u = (left.Width() - 5 * u25) / 4;
    for (int r = 0; r < 3; ++r) {
        const int rowY = left.top + (left.Height() / 12) * (2 * r + 2);
        dc->TextOut(left.left + u25, rowY, kLoops[r]);
        dc->TextOut(left.left + 2 * u25 + u, rowY, DoubleToText(maxima[r][c], 2));
        dc->TextOut(left.left + 3 * u25 + 2 * u, rowY, DoubleToText(angles[r][c], 0) + degree);
        std::string rotation(rotations[r], strnlen(rotations[r], VCG_PARAM::kRotationSize));
        if (const char* key = RotationTextKey(rotation))
            rotation = print_vcg::Fallback(Text(key), rotation.c_str());
        dc->TextOut(static_cast<int>(left.left + 4 * u25 + 3.1 * u), rowY, rotation);
    }
    // The QRS-T angle in whole degrees; the ratio keeps its two decimals,
    // as the window's list shows it (a ratio of 1.4 is not 1).
    const struct {
        const char* key;
        const char* english;
        std::string value;
    } extra[2] = {{"IDS_TXT_210", "QRS-T angle", DoubleToText(params.fQrsTAngle[c], 0)},
                  {"IDS_TXT_211", "QRS/T ratio", DoubleToText(params.fQrsTRatio[c], 2)}};
    for (int r = 3; r < 5; ++r) {
        const int rowY = left.top + (left.Height() / 12) * (2 * r + 2);
        dc->TextOut(left.left + u25, rowY, print_vcg::Fallback(Text(extra[r - 3].key), extra[r - 3].english));
        dc->TextOut(left.left + 4 * u25 + 3 * u, rowY, extra[r - 3].value);
    }
    const float* vectors[4] = {params.fQrs10, params.fQrs20, params.fQrs30, params.fQrs40};
    const float* vectorAngles[4] = {params.fQrs10Angle, params.fQrs20Angle, params.fQrs30Angle, params.fQrs40Angle};
    static const char* const kTimes[4] = {"0.01s:", "0.02s:", "0.03s:", "0.04s:"};
    const int w = (right.Width() - 4 * u25) / 3;
    for (int b = 0; b < 4; ++b) {
        const int rowY = right.top + right.Height() / 8 + ((right.Height() / 8) * 7 / 9) * (2 * b + 1);
        dc->TextOut(right.left + u25, rowY, kTimes[b]);
        dc->TextOut(right.left + 2 * u25 + w, rowY, DoubleToText(vectors[b][c], 2));
        dc->TextOut(right.left + 3 * u25 + 2 * w, rowY, DoubleToText(vectorAngles[b][c], 0) + degree);
    }
    dc->SelectFont(oldFont);
}
