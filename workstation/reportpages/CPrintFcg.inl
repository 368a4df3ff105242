#pragma once

// The FCG report pages: page A (lead-order chart of the scores, axis wheel,
// findings) and page B (the twelve lead spectra and the five lead-pair
// panels), and the pieces template boxes draw one by one. Included at the
// end of CPrint.h; the members are declared there.

#include "workstation/core/NumberUtils.h"
#include "workstation/reportpages/FcgPrintInputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace print_fcg {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

inline int Trunc(double v)
{
    return static_cast<int>(v);
}

// The frame every FCG plot shares: margins, plot size and units.
struct PlotFrame {
    int left = 0, top = 0, right = 0, bottom = 0;
    int lm = 0, rm = 0, tm = 0, bm = 0;
    int pw = 0, ph = 0;
    float xu = 0.0f; // the horizontal unit: 130 span the plot
    float dw = 0.0f; // the width the data are spread over (125 units)
    int x0 = 0;
    float q = 0.0f; // a quarter millimetre
    int s25 = 0;

    PlotFrame(const ReportRect& r, double scale, float quarterMm)
    {
        left = r.left;
        top = r.top;
        right = r.right;
        bottom = r.bottom;
        const int w = r.Width(), h = r.Height();
        lm = w / 8;
        rm = w / 16;
        tm = (h / 14) * 3;
        bm = h / 14;
        pw = w - lm - rm;
        ph = h - tm - bm;
        xu = static_cast<float>(pw) / 130.0f;
        dw = static_cast<float>(pw) - 5.0f * xu;
        x0 = left + lm;
        q = quarterMm;
        s25 = Trunc(25 * scale);
    }
    int ClampY(int y) const { return std::clamp(y, top, bottom); }
};

// The largest magnitude of the first n entries; 0 for none.
inline float LargestMagnitude(const std::vector<float>& values, size_t n)
{
    float m = 0.0f;
    for (size_t i = 0; i < std::min(n, values.size()); ++i)
        if (std::isfinite(values[i]))
            m = std::max(m, std::fabs(values[i]));
    return m;
}

// Entry i of the curve, 0 outside the array or when not finite (a zero
// denominator of the transfer function gives no value to draw).
inline float Entry(const std::vector<float>& values, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= values.size() || !std::isfinite(values[static_cast<size_t>(i)]))
        return 0.0f;
    return values[static_cast<size_t>(i)];
}

} // namespace print_fcg

template <typename T>
void CPrint<T>::DrawFcgPage(T* dc, const ReportRect& page, bool pageB, const FcgPrintInputs& in)
{
    if (dc == nullptr)
        return;
    PageRegions regions {};
    DrawReportHeader(dc, page, "FCG", pageB ? 2 : 1);
    if (!pageB) {
        LayoutPage(3, regions, dc, page, 12, 0);
        DrawLeadOrderPanel(dc, regions.data(), in);
        DrawAxisWheel(dc, regions[2], in.axisAngle_rad);
        DrawDiagnosisBlock(dc, regions[3], in.findingsText, in.physicianName, nullptr);
        return;
    }
    LayoutPage(4, regions, dc, page, 12, 0);
    DrawFcgPanels(dc, regions, in);
}

template <typename T>
void CPrint<T>::DrawFcgPanels(T* dc, const PageRegions& regions, const FcgPrintInputs& in)
{
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    const int band = RoundToInt(118.2 * m_scale * 2);
    const ReportRect band1 {regions[0].left, regions[0].top - band, regions[1].right - 2, regions[0].top};
    const ReportRect band2 {regions[2].left + 2, regions[0].top - band, regions[2].right, regions[0].top};
    dc->FillSolidRect(band1, m_greyBrush.color);
    dc->FillSolidRect(band2, m_greyBrush.color);
    const int h = dc->GetTextMetrics().height;
    const int y1 = regions[0].top - (band - h) / 2 - h;
    dc->SetTextAlign(kTaCenter | kTaTop);
    dc->TextOut(regions[0].right, y1, FcgText("IDS_TXT_145", "Power spectra of the leads"));
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(regions[1].right + print_fcg::Trunc(25 * m_scale), y1,
                FcgText("IDS_TXT_146", "Transfer function of the lead pair"));
    dc->SetTextAlign(kTaRight | kTaTop);
    dc->TextOut(regions[2].right - print_fcg::Trunc(25 * m_scale), regions[0].top - h,
                FcgPairCaption(in.limbIndex, in.chestIndex));

    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 6; ++r) {
            const int lead = 6 * c + r;
            const ReportRect& cell = regions[static_cast<size_t>(3 * r + c)];
            double rowScale = 0.0;
            const bool scaled = FcgRowScale(in.peakValues[static_cast<size_t>(lead)], cell.Height(), rowScale);
            DrawFcgLeadSpectra(dc, cell, in, lead, rowScale, scaled);
        }
    const auto steps = [](int given, const std::vector<float>& values) {
        return given > 0 ? given : static_cast<int>(values.size());
    };
    DrawFcgPhasePanel(dc, regions[2], in.phase, steps(in.phaseSteps, in.phase), in.parameterFile);
    DrawFcgSpectrumPanel(dc, regions[5], in.coherence, steps(in.coherenceSteps, in.coherence), in.parameterFile);
    DrawFcgSpectrumPanel2(dc, regions[8], in.logGain, steps(in.gainSteps, in.logGain), in.parameterFile);
    DrawFcgTimePanel(dc, regions[11], in.crossCorrelation, in.parameterFile);
    DrawFcgTimePanel2(dc, regions[14], in.impulseResponse, steps(in.impulseSteps, in.impulseResponse));
    dc->SelectFont(oldFont);
}

template <typename T>
std::string CPrint<T>::FcgText(const std::string& key, const std::string& english) const
{
    // Texts the language file does not hold read in English, never blank.
    const std::string text = Text(key);
    return text.empty() || text == key ? english : text;
}

template <typename T>
std::string CPrint<T>::FcgPairCaption(int limbIndex, int chestIndex) const
{
    // Entries outside the tables name no lead: the caption says so rather
    // than reading past them.
    const auto entry = [](const char* const* table, int i) {
        return i >= 0 && i < 12 ? std::string(table[i]) : std::string("--");
    };
    return "(" + entry(kFcgLimbCaptions, limbIndex) + FcgText("IDS_TXT_147", "/") +
           entry(kFcgChestCaptions, chestIndex) + ")";
}

template <typename T>
void CPrint<T>::DrawFcgBandCaptions(T* dc, const ReportRect& box, int mode, int limbIndex, int chestIndex)
{
    if (mode != 0 && mode != 1)
        return;
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetBkMode(kTransparent);
    const int h = dc->GetTextMetrics().height;
    const int band = RoundToInt(118.2 * m_scale * 2);
    const int y1 = box.bottom - (band - h) / 2 - h;
    dc->SetTextAlign(kTaLeft | kTaTop);
    if (mode == 0) {
        dc->TextOut(box.left + box.Width() / 2, y1, FcgText("IDS_TXT_145", "Power spectra of the leads"));
    } else {
        dc->TextOut(box.left + print_fcg::Trunc(25 * m_scale), y1,
                    FcgText("IDS_TXT_146", "Transfer function of the lead pair"));
        dc->SetTextAlign(kTaRight | kTaTop);
        dc->TextOut(box.right - print_fcg::Trunc(25 * m_scale), box.bottom - h, FcgPairCaption(limbIndex, chestIndex));
    }
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawFcgLeadSpectra(T* dc, const ReportRect& rect, const FcgPrintInputs& in, int lead, double rowScale,
                                   bool scaled)
{
    using print_fcg::Trunc;
    if (lead < 0 || lead >= kFcgPrintLeads)
        return;
    const print_fcg::PlotFrame f(rect, m_scale, m_unitsPerQuarterMm);
    const float yu = static_cast<float>(f.ph) / 130.0f;
    const int yb = f.bottom - f.bm;
    const int t3 = Trunc(3 * f.q), t15 = Trunc(15 * f.q);
    dc->MoveTo(f.x0, yb);
    dc->LineTo(f.right - f.rm, yb);
    dc->MoveTo(f.x0, f.top + f.tm);
    dc->LineTo(f.x0, yb);

    const ReportFont oldFont = dc->SelectFont(m_fontNarrow70);
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(f.left + f.s25, f.top + f.s25, print_fcg::kLeadNames[lead]);
    dc->SelectFont(m_fontSmall55);
    dc->SetTextAlign(kTaCenter | kTaTop);
    const bool curve = in.parameterFile && scaled;
    std::string lastLabel;
    for (int i = 0; i <= 125; i += 25) {
        const int x = f.x0 + Trunc(i * f.xu);
        dc->MoveTo(x, yb);
        dc->LineTo(x, yb + t3);
        dc->TextOut(x, yb + t3 - 7, std::to_string(i / 5));
        const int yi = yb - Trunc(i * yu);
        dc->MoveTo(f.x0, yi);
        dc->LineTo(f.x0 - t3, yi);
        std::string label = curve ? DoubleToText(i * yu / rowScale, 1) : std::to_string(i / 25);
        if (!curve || i == 0 || label != lastLabel)
            dc->TextOut(f.x0 - t15, yi - f.s25, label);
        lastLabel = label;
    }
    dc->TextOut(f.right - f.rm + f.s25, yb + t3 - 7, "Hz");
    // Without a first harmonic there is no scale to draw the curve with.
    if (in.parameterFile && !scaled)
        dc->TextOut(f.x0 + static_cast<int>(f.dw / 2), f.top + f.tm, "--");
    dc->SelectFont(oldFont);

    const ReportPen oldPen = dc->SelectPen(m_framePen);
    const auto& bins = in.spectra[static_cast<size_t>(lead)];
    const int ytop = f.top + f.tm + Trunc(5 * yu);
    const auto y = [&](float v) {
        int py = yb - Trunc(std::isfinite(v) ? v * rowScale : 0.0);
        py = std::max(py, ytop);
        return f.ClampY(py);
    };
    std::vector<ReportPoint> points {{f.x0, y(scaled ? bins[0] : 0.0f)}};
    if (curve) {
        const float r = f.dw / f.q / 103.0f;
        const int limit = std::min(103, Trunc(f.dw / f.q));
        for (int k = 1; k < limit; ++k) {
            const int s = std::max(k, Trunc(k * r));
            const int b = std::min(102, std::max(k, Trunc(k / r)));
            points.push_back({f.x0 + Trunc(s * f.q), y(bins[static_cast<size_t>(b)])});
        }
    }
    if (points.size() == 1)
        points.push_back(points[0]);
    dc->Polyline(points.data(), static_cast<int>(points.size()));
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawFcgFrequencyPanel(T* dc, const ReportRect& rect, const std::vector<float>& values, int n,
                                      bool curve, int kind)
{
    using print_fcg::Trunc;
    const print_fcg::PlotFrame f(rect, m_scale, m_unitsPerQuarterMm);
    const int t3 = Trunc(3 * f.q), t15 = Trunc(15 * f.q);
    // kind 0 phase, 1 coherence, 2 log gain.
    static const char* const kCaptions[3][2] = {
        {"IDS_TXT_148", "Phase"}, {"IDS_TXT_149", "Coherence"}, {"IDS_TXT_150", "Log gain"}};
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(f.left + f.s25, kind == 1 ? f.top + Trunc(5 * f.q) : f.top + f.s25,
                FcgText(kCaptions[kind][0], kCaptions[kind][1]));
    const int yb = kind == 0 ? (f.top + f.tm + f.bottom - f.bm) / 2 : f.bottom - f.bm;
    dc->MoveTo(f.x0, yb);
    dc->LineTo(f.right - f.rm, yb);
    dc->MoveTo(f.x0, f.top + f.tm);
    dc->LineTo(f.x0, kind == 0 ? f.bottom - f.bm : yb);

    const ReportFont oldFont = dc->SelectFont(m_fontSmall55);
    dc->SetTextAlign(kTaCenter | kTaTop);
    const int labelLift = kind == 0 ? 0 : 7;
    for (int i = kind == 0 ? 25 : 0; i <= 125; i += 25) {
        const int x = f.x0 + Trunc(i * f.xu);
        dc->MoveTo(x, yb);
        dc->LineTo(x, yb + t3);
        dc->TextOut(x, yb + t3 - labelLift, std::to_string(i / 5));
    }
    const std::string degree = FcgText("IDS_TXT_026", "\xC2\xB0");
    if (kind == 0) {
        for (int d : {0, 90, 180}) {
            const int dy = Trunc(d * f.ph / 540.0);
            for (int side : {1, -1}) {
                dc->MoveTo(f.x0, yb + side * dy);
                dc->LineTo(f.x0 - t3, yb + side * dy);
            }
            dc->TextOut(f.x0 - t15, yb + dy - f.s25, "-" + std::to_string(d) + degree);
            if (d != 0)
                dc->TextOut(f.x0 - t15, yb - dy - f.s25, std::to_string(d) + degree);
        }
    } else if (kind == 1) {
        for (int k = 0; k < 2; ++k) {
            const int mark = yb - Trunc(k * f.ph / 4.0);
            dc->MoveTo(f.x0, mark);
            dc->LineTo(f.x0 - t3, mark);
            dc->TextOut(f.x0 - t15, mark - f.s25, std::to_string(k));
        }
        const ReportPen dashed = dc->SelectPen(ReportPen {kPenDash, 1, 0});
        const int one = yb - Trunc(f.ph / 4.0);
        dc->MoveTo(f.x0, one);
        dc->LineTo(f.right - f.rm, one);
        dc->SelectPen(dashed);
    }
    dc->TextOut(f.right - f.rm + f.s25, yb + t3 - labelLift, "Hz");
    dc->SelectFont(oldFont);

    const auto y = [&](float v) {
        double dy = 0.0;
        if (kind == 0)
            dy = v * f.ph / 540.0;
        else if (kind == 1)
            dy = f.ph * v / 4.0;
        else
            dy = (f.ph - 5.0 * f.ph / 130.0) * v / 10.0;
        return f.ClampY(yb - Trunc(dy));
    };
    const int total = static_cast<int>(values.size());
    n = std::clamp(n, 1, std::max(1, total));
    const ReportPen oldPen = dc->SelectPen(m_framePen);
    std::vector<ReportPoint> points {{f.x0, y(print_fcg::Entry(values, 0))}};
    if (curve)
        for (int j = 1; j < n; ++j)
            points.push_back(
                {f.x0 + Trunc(f.dw / n * j), y(print_fcg::Entry(values, Trunc(static_cast<double>(total) / n * j)))});
    if (points.size() == 1)
        points.push_back(points[0]);
    dc->Polyline(points.data(), static_cast<int>(points.size()));
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawFcgPhasePanel(T* dc, const ReportRect& rect, const std::vector<float>& phase, int n, bool curve)
{
    DrawFcgFrequencyPanel(dc, rect, phase, n, curve, 0);
}

template <typename T>
void CPrint<T>::DrawFcgSpectrumPanel(T* dc, const ReportRect& rect, const std::vector<float>& coherence, int n,
                                     bool curve)
{
    DrawFcgFrequencyPanel(dc, rect, coherence, n, curve, 1);
}

template <typename T>
void CPrint<T>::DrawFcgSpectrumPanel2(T* dc, const ReportRect& rect, const std::vector<float>& logGain, int n,
                                      bool curve)
{
    DrawFcgFrequencyPanel(dc, rect, logGain, n, curve, 2);
}

template <typename T>
void CPrint<T>::DrawFcgLagAxes(T* dc, const ReportRect& rect, int kind, int& yb, int& cx)
{
    using print_fcg::Trunc;
    const print_fcg::PlotFrame f(rect, m_scale, m_unitsPerQuarterMm);
    const int t3 = Trunc(3 * f.q), t5 = Trunc(5 * f.xu);
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(f.left + f.s25, f.top + f.s25,
                kind == 0 ? FcgText("IDS_TXT_151", "Cross-correlation") : FcgText("IDS_TXT_152", "Impulse response"));
    yb = kind == 0 ? (f.top + f.tm + (f.bottom - f.tm) * 3) / 4 : (f.top + f.tm + (f.bottom - f.bm) * 3) / 4;
    cx = f.x0 + (rect.Width() - f.lm - f.rm - t5) / 2;
    const int end = f.right - f.rm - t5;
    dc->MoveTo(f.x0, yb);
    dc->LineTo(end, yb);
    dc->MoveTo(cx, f.top + f.tm);
    dc->LineTo(cx, kind == 0 ? yb : f.bottom - f.bm);
    const ReportFont oldFont = dc->SelectFont(m_fontSmall55);
    dc->SetTextAlign(kTaCenter | kTaTop);
    std::vector<std::pair<int, std::string>> ticks = {{f.x0, "-1.25s"}, {end, "1.25s"}};
    if (kind == 0)
        ticks.push_back({cx, "0"});
    for (const auto& [x, label] : ticks) {
        dc->MoveTo(x, yb);
        dc->LineTo(x, yb + t3);
        dc->TextOut(x, yb + t3, label);
    }
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawFcgTimePanel(T* dc, const ReportRect& rect, const std::vector<float>& crossCorrelation, bool curve)
{
    using print_fcg::Trunc;
    const print_fcg::PlotFrame f(rect, m_scale, m_unitsPerQuarterMm);
    int yb = 0, cx = 0;
    DrawFcgLagAxes(dc, rect, 0, yb, cx);
    constexpr int kCount = 3000;
    const float largest = print_fcg::LargestMagnitude(crossCorrelation, kCount);
    // An all-zero correlation has no scale: it is drawn flat on the axis.
    const double k = largest > 0.0f ? (rect.Height() - 2 * f.tm) / (largest / 0.75) : 0.0;
    const auto y = [&](int i) { return f.ClampY(yb - Trunc(k * print_fcg::Entry(crossCorrelation, i))); };
    const ReportPen oldPen = dc->SelectPen(m_framePen);
    std::vector<ReportPoint> points {{f.x0, y(0)}};
    if (curve) {
        if (f.dw > kCount) {
            for (int j = 1; j < kCount; ++j)
                points.push_back({f.x0 + Trunc(f.dw / kCount * j), y(j)});
        } else {
            for (int s = 1; s < f.dw / f.q / 2; ++s)
                points.push_back({f.x0 + Trunc(2 * s * f.q), y(Trunc(6000.0 / f.dw * f.q * s))});
        }
    }
    if (points.size() == 1)
        points.push_back(points[0]);
    dc->Polyline(points.data(), static_cast<int>(points.size()));
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawFcgTimePanel2(T* dc, const ReportRect& rect, const std::vector<float>& impulseResponse, int n)
{
    using print_fcg::Trunc;
    const print_fcg::PlotFrame f(rect, m_scale, m_unitsPerQuarterMm);
    int yb = 0, cx = 0;
    DrawFcgLagAxes(dc, rect, 1, yb, cx);
    const int total = static_cast<int>(impulseResponse.size());
    const float largest = print_fcg::LargestMagnitude(impulseResponse, impulseResponse.size());
    const int k = largest > 0.0f ? Trunc((yb - f.top - f.tm) / largest) : 0;
    const auto y = [&](int i) {
        return f.ClampY(yb - Trunc(static_cast<double>(k) * print_fcg::Entry(impulseResponse, i)));
    };
    n = std::clamp(n, 1, std::max(1, total));
    const ReportPen oldPen = dc->SelectPen(m_framePen);
    std::vector<ReportPoint> points {{f.x0, y(0)}};
    for (int j = 1; j < n; ++j)
        points.push_back({RoundToInt(f.x0 + f.dw / n * j), y(Trunc(static_cast<double>(total) / n * j))});
    if (points.size() == 1)
        points.push_back(points[0]);
    dc->Polyline(points.data(), static_cast<int>(points.size()));
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawLeadOrderPanel(T* dc, const ReportRect* regions, const FcgPrintInputs& in)
{
    using print_fcg::Trunc;
    // Rows of each block: label and lead whose score it shows.
    static const char* const kLabels[2][13] = {
        {"-I", "aVR", "-II", "-aVF", "-III", "aVL", "I", "-aVR", "II", "aVF", "III", "-aVL", "-I"},
        {"V1", "V2", "V3", "V4", "V5", "V6", "-V1", "-V2", "-V3", "-V4", "-V5", "-V6", "V1"}};
    static const int kLeads[2][13] = {{0, 3, 1, 5, 2, 4, 0, 3, 1, 5, 2, 4, 0},
                                      {6, 7, 8, 9, 10, 11, 6, 7, 8, 9, 10, 11, 6}};
    const double s = m_scale;
    const ReportRect& r0 = regions[0];
    const int w0 = r0.Width(), h0 = r0.Height();
    double xs = (w0 / 2 - 300 * s) / 2200.0;
    double ys = (h0 - 250 * s) / 1625.0;
    if (!(xs > 0.0))
        xs = 1.0;
    if (!(ys > 0.0))
        ys = 1.0;
    const auto column = [&](int left, int k) { return left + Trunc((60 * s + 4 * xs * k) * 5); };
    const auto rowTop = [&](int top, int n) { return top + Trunc((50 * s + 25 * ys * n) * 5); };
    const auto rowBottom = [&](int top, int n) { return top + Trunc((65 * s + 25 * ys * n) * 5); };
    const ReportPen blackPen {kPenSolid, 1, 0};
    const ReportPen oldPen = dc->SelectPen(blackPen);
    const ReportBrush light {false, Rgb(192, 192, 192)}, dark {false, Rgb(85, 85, 85)};
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaBottom);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    const int L0 = r0.left;
    for (int b = 0; b < 2; ++b) {
        const int tb = regions[b].top;
        const int lightLeft = L0 + Trunc(300 * s) - Trunc(6 * s);
        const int split = L0 + Trunc((L0 + (60 * s + 440 * xs) * 5) / 2);
        const int darkRight = L0 + Trunc((60 * s + 416 * xs) * 5);
        const int barTop = tb + Trunc(150 * s), barBottom = tb + Trunc(225 * s);
        // The bars as the layout places them; a narrow region keeps them in order.
        const int mid = std::clamp(split, lightLeft, std::max(lightLeft, darkRight));
        dc->FillSolidRect({lightLeft, barTop, mid, barBottom}, light.color);
        dc->FillSolidRect({mid, barTop, std::max(mid, darkRight), barBottom}, dark.color);
        dc->TextOut(lightLeft + (mid - lightLeft) / 3, barTop - h0 / 100, FcgText("IDS_TXT_066", "Normal"));
        dc->TextOut(mid + (darkRight - mid) / 3, barTop - h0 / 100, FcgText("IDS_TXT_067", "Abnormal"));
    }
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {false, Rgb(255, 255, 255)});
    for (int b = 0; b < 2; ++b)
        for (int n = 0; n < 13; ++n)
            for (int k = 0; k < 104; ++k) {
                const int x = column(regions[b].left, k);
                dc->Rectangle(Trunc(x - 6 * xs), rowTop(regions[b].top, n), Trunc(x + 6 * xs),
                              rowBottom(regions[b].top, n));
            }
    dc->SelectPen(oldPen);
    dc->SelectBrush(dark);
    for (int b = 0; b < 2; ++b)
        for (int n = 0; n < 13; ++n) {
            const int lead = kLeads[b][n];
            const int score = std::clamp(in.scores[static_cast<size_t>(lead)], 0, 104);
            const int top = rowTop(regions[b].top, n), bottom = rowBottom(regions[b].top, n);
            int cells = 0;
            for (int k = 0; k < score; ++k, ++cells) {
                const int x = column(L0, k);
                dc->Rectangle(x - Trunc(6 * s), top, x + Trunc(6 * s), bottom);
            }
            if (in.parameterFile && in.scored[static_cast<size_t>(lead)]) {
                const int mx = L0 + Trunc((60 * s + 416 * xs) * 5);
                const int side = Trunc(75 * s);
                dc->SelectPen(blackPen);
                dc->SelectBrush(cells > 50 ? dark : m_hollowBrush);
                dc->Ellipse(mx, top, mx + side, top + side);
                dc->SelectPen(oldPen);
                dc->SelectBrush(dark);
            }
        }
    dc->SelectFont(m_fontHeavy65);
    for (int b = 0; b < 2; ++b)
        for (int n = 0; n < 13; ++n)
            dc->TextOut(regions[b].left + Trunc(150 * s), rowBottom(regions[b].top, n), kLabels[b][n]);
    dc->SelectFont(m_fontText80);
    dc->SetTextAlign(kTaCenter | kTaTop);
    for (int b = 0; b < 2; ++b) {
        const ReportRect& r = regions[b];
        // The right half of the block explains the rows.
        const ReportRect picture {r.left + r.Width() / 2 + r.Width() / 8, r.top + r.Height() / 6,
                                  r.right - r.Width() / 8, r.bottom - r.Height() / 8};
        DrawFcgLeadPicture(dc, picture, b);
        dc->SetTextAlign(kTaCenter | kTaTop);
        dc->TextOut(r.left + r.Width() / 2 + r.Width() / 4, r.top + Trunc(25 * s),
                    FcgText("IDS_TXT_068", "Lead order"));
    }
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    dc->SelectFont(oldFont);
    dc->SetTextAlign(oldAlign);
}

template <typename T>
void CPrint<T>::DrawFcgLeadPicture(T* dc, const ReportRect& box, int block)
{
    // Block 0: the limb leads' directions in the frontal plane; block 1:
    // the chest electrodes around a section of the thorax.
    const int side = std::min(box.Width(), box.Height());
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const int radius = side * 2 / 5;
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, std::max(1, side / 200), 0});
    const ReportBrush oldBrush = dc->SelectBrush(m_hollowBrush);
    const ReportFont oldFont = dc->SelectFont(m_fontSmall55);
    dc->SetTextAlign(kTaCenter | kTaTop);
    if (block == 0) {
        static const int kAngles[6] = {0, 60, 120, -150, -30, 90};
        static const char* const kNames[6] = {"I", "II", "III", "aVR", "aVL", "aVF"};
        dc->Ellipse(cx - radius, cy - radius, cx + radius, cy + radius);
        for (int i = 0; i < 6; ++i) {
            const double a = kAngles[i] * print_fcg::kPi / 180.0;
            const int x = cx + static_cast<int>(std::cos(a) * radius), y = cy + static_cast<int>(std::sin(a) * radius);
            dc->MoveTo(cx - static_cast<int>(std::cos(a) * radius), cy - static_cast<int>(std::sin(a) * radius));
            dc->LineTo(x, y);
            const int tx = cx + static_cast<int>(std::cos(a) * radius * 1.18);
            const int ty = cy + static_cast<int>(std::sin(a) * radius * 1.18);
            dc->TextOut(tx, ty - dc->GetTextMetrics().height / 2, kNames[i]);
        }
    } else {
        dc->Ellipse(cx - radius, cy - radius * 2 / 3, cx + radius, cy + radius * 2 / 3);
        dc->SelectBrush(ReportBrush {false, Rgb(200, 200, 200)});
        dc->Ellipse(cx - radius / 6, cy - radius / 6, cx + radius / 3, cy + radius / 4);
        static const int kAngles[6] = {-110, -80, -55, -35, -10, 10};
        for (int i = 0; i < 6; ++i) {
            const double a = kAngles[i] * print_fcg::kPi / 180.0;
            const int x = cx + static_cast<int>(std::cos(a) * radius),
                      y = cy + static_cast<int>(std::sin(a) * radius * 2 / 3);
            const int dot = std::max(2, side / 40);
            dc->SelectBrush(m_blackBrush);
            dc->Ellipse(x - dot, y - dot, x + dot, y + dot);
            dc->TextOut(cx + static_cast<int>(std::cos(a) * radius * 1.2),
                        cy + static_cast<int>(std::sin(a) * radius * 0.85) - dc->GetTextMetrics().height,
                        "V" + std::to_string(i + 1));
        }
    }
    dc->SelectFont(oldFont);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawArrowHead(T* dc, ReportPoint tip, ReportPoint from, int size, int flagA, int flagB)
{
    const double dx = tip.x - from.x, dy = tip.y - from.y;
    const double l = std::sqrt(dx * dx + dy * dy);
    if (!(l > 0.0))
        return;
    const int h = size / 2;
    const double ax = flagB == 0 ? dx : dy, ay = flagB == 0 ? dy : dx;
    const int sign = flagA == 1 ? -1 : 1;
    const ReportPoint base {tip.x + sign * static_cast<int>(size * ax / l),
                            tip.y + sign * static_cast<int>(size * ay / l)};
    const int px = static_cast<int>(h * ay / l), py = static_cast<int>(-h * ax / l);
    const ReportPoint corners[3] = {tip, {base.x - px, base.y - py}, {base.x + px, base.y + py}};
    const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
    dc->Polygon(corners, 3);
    dc->SelectBrush(oldBrush);
}

template <typename T>
void CPrint<T>::DrawAxisWheel(T* dc, const ReportRect& rect, double axisAngle)
{
    using print_fcg::Trunc;
    const double s = m_scale;
    const bool setAxis = m_context.settings.setAxis;
    const int w = rect.Width(), h = rect.Height();
    const int cx = rect.left + w / 2, cy = rect.top + h / 2;
    const int r1 = w / 4, r2 = w / 4 + w / 16, r3 = w / 4 + w / 8;
    const int s25 = Trunc(25 * s);
    const double root3 = std::sqrt(3.0);
    dc->SetTextColor(0);
    const ReportPen oldPen = dc->SelectPen(m_framePen);
    const ReportBrush oldBrush = dc->SelectBrush(m_hollowBrush);
    for (int r : {r1, r2, r3})
        dc->Ellipse(cx - r, cy - r, cx + r, cy + r);
    const ReportPoint triangle[3] = {
        {cx, cy + r1}, {cx - Trunc(root3 * r1 / 2), cy - r1 / 2}, {cx + Trunc(root3 * r1 / 2), cy - r1 / 2}};
    dc->SelectBrush(m_greyBrush);
    dc->Polygon(triangle, 3);
    dc->SelectBrush(m_hollowBrush);
    const auto line = [&](int xa, int ya, int xb, int yb) {
        dc->MoveTo(xa, ya);
        dc->LineTo(xb, yb);
    };
    line(rect.left + w / 8 - s25, cy, rect.right + s25 - w / 8, cy);
    line(cx, rect.top + w / 8 - s25, cx, rect.bottom + s25 - w / 8);
    const ReportPoint centre {cx, cy};
    const ReportPoint p6 {cx + Trunc(root3 * r2 / 2), cy + r2 / 2};
    line(cx, cy, p6.x, p6.y);
    line(cx, cy, cx + Trunc(root3 * r1 / 2), cy - r1 / 2);
    line(cx, cy, cx - r3 / 2 - 25, cy + Trunc(root3 * r3 / 2) + s25);
    const ReportPoint p10 {cx + Trunc(std::cos(axisAngle) * r1), cy + Trunc(std::sin(axisAngle) * r1)};
    line(cx, cy, p10.x, p10.y);
    const int head = Trunc(30 * s);
    const ReportPoint u {cx + Trunc(root3 * 2 * r2 / 3), cy};
    DrawArrowHead(dc, {cx + r3, cy}, centre, head, 0, 1);
    DrawArrowHead(dc, {cx, cy + r3}, centre, head, 0, 1);
    DrawArrowHead(dc, {cx, cy + r3}, centre, head, 1, 1);
    DrawArrowHead(dc, {cx - r3, cy}, centre, head, 0, 1);
    DrawArrowHead(dc, {cx - r3, cy}, centre, head, 1, 1);
    DrawArrowHead(dc, {cx, cy - r3}, centre, head, 0, 1);
    DrawArrowHead(dc, p6, u, head, 0, 0);
    DrawArrowHead(dc, p6, u, head, 1, 0);
    DrawArrowHead(dc, {cx, cy + r2}, centre, head, 0, 1);
    DrawArrowHead(dc, {cx, cy - r2}, centre, head, 1, 1);
    DrawArrowHead(dc, p10, centre, head, 1, 0);

    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetTextAlign(kTaCenter | kTaTop);
    dc->SetBkMode(kOpaque);
    dc->SetBkColor(Rgb(255, 255, 255));
    dc->TextOut(cx, rect.top + h / 32, FcgText("IDS_TXT_162", "Frontal QRS axis"));
    dc->SelectFont(m_fontHeavy65);
    const int lh = s25 + dc->GetTextMetrics().height;
    const std::string unit = FcgText("IDS_TXT_026", "\xC2\xB0");
    const struct {
        std::string text;
        int x, y;
    } labels[] = {
        {FcgText("IDS_TXT_163", "Indeterminate"), rect.left + w / 4, cy - r2},
        {FcgText("IDS_TXT_164", "axis"), rect.left + w / 4, cy - r2 + lh},
        {FcgText("IDS_TXT_165", "Left"), rect.right - w / 4, cy - r2 + lh},
        {FcgText("IDS_TXT_164", "axis"), rect.right - w / 4, cy - r2 + 2 * lh},
        {FcgText("IDS_TXT_166", "Right"), rect.left + w / 5, cy + r2 - 2 * lh},
        {FcgText("IDS_TXT_164", "axis"), rect.left + w / 4, cy + r2 - lh - s25},
        {FcgText("IDS_TXT_167", "Normal"), rect.right - w / 3, cy + r2 - lh},
        {FcgText("IDS_TXT_168", "axis"), cx + Trunc(root3 * r1 / 2) - lh, cy + r2},
        {(setAxis ? "270" : "-90") + unit, cx + s25, cy - r3 + s25},
        {(setAxis ? std::string("+180") : FcgText("IDC_TXT_ZF", "\xC2\xB1") + "180") + unit,
         cx - r3 + lh + Trunc(5 * m_unitsPerQuarterMm), cy - s25},
        {"+120" + unit, cx - w / 8, cy + r2 - lh},
        {"+90" + unit, cx + s25, cy + r2 + s25},
        {"0" + unit, cx + r3 - lh, cy - s25},
        {"+30" + unit, cx + Trunc(root3 * r1 / 2), cy + r2 / 2 - lh - s25},
    };
    for (const auto& label : labels)
        dc->TextOut(label.x, label.y, label.text);
    dc->SetBkMode(kTransparent);
    const int footY = rect.bottom - Trunc(3 * m_unitsPerQuarterMm);
    line(rect.left + w / 4, footY, rect.left + w * 3 / 5, footY);

    const int ar = Trunc(75 * s);
    const ReportPoint a {Trunc(std::cos(axisAngle) * 75 * s + cx), Trunc(std::sin(axisAngle) * 75 * s + cy)};
    const ReportPoint z {cx + ar, cy};
    if (axisAngle > 0.0 || setAxis)
        dc->Arc(cx - ar, cy - ar, cx + ar, cy + ar, a.x, a.y, z.x, z.y);
    else if (axisAngle < 0.0)
        dc->Arc(cx - ar, cy - ar, cx + ar, cy + ar, z.x, z.y, a.x, a.y);

    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(rect.left + w / 10, rect.bottom - lh, FcgText("IDS_TXT_169", "QRS axis:"));
    dc->TextOut(cx - w / 8, rect.bottom - lh, FcgAxisText(axisAngle, setAxis) + unit);
    dc->SelectFont(oldFont);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

template <typename T>
std::string CPrint<T>::FcgAxisText(double axisAngle, bool setAxis)
{
    const int hundredths = RoundToInt(axisAngle * 180.0 / print_fcg::kPi * 100.0);
    double degrees = hundredths / 100.0;
    if (axisAngle < 0.0 && setAxis)
        degrees += 360.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", degrees);
    return text;
}
