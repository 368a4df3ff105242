#pragma once

// The HRV page: the RR and difference scatters and histograms, the
// heart-rate trend, the power spectrum in hertz, the recording data (with
// the NN intervals used and those left out), the measures with their
// short-recording caveats and the conclusion; and the LF/HF pie and bars
// of the template boxes. Included at the end of CPrint.h; the members are
// declared there. Every page draws from the HRV results handed to it, so
// one renderer can draw one case after another.

#include "workstation/core/NumberUtils.h"
#include "workstation/modules/variability/HrvDisplay.h"
#include "workstation/modules/variability/HrvResultFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace print_hrv {

inline int Trunc(double v)
{
    return static_cast<int>(v);
}

inline std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The English caveat texts, where the language has none.
inline const char* CaveatEnglish(const std::string& key)
{
    if (key == "IDS_TXT_HRV_CAVEAT_VLF")
        return "VLF from beat intervals that span 5 minutes or less is not a meaningful value.";
    if (key == "IDS_TXT_HRV_CAVEAT_LF")
        return "LF and LF/HF need beat intervals that span at least 2 minutes; these span {span} s.";
    return "HF needs beat intervals that span at least 1 minute; these span {span} s.";
}

} // namespace print_hrv

template <typename T>
std::string CPrint<T>::HrvText(const char* key, const char* english) const
{
    const std::string text = m_context.text ? m_context.text(key) : std::string();
    return text.empty() || text == key ? std::string(english) : text;
}

template <typename T>
void CPrint<T>::DrawDot(T* dc, int x, int y)
{
    dc->MoveTo(x, y);
    dc->LineTo(x + 1, y);
}

template <typename T>
void CPrint<T>::DrawHrvCaption(T* dc, const ReportRect& r, const std::string& caption)
{
    const ReportFont oldFont = dc->SelectFont(m_fontText75);
    const int oldAlign = dc->SetTextAlign(kTaCenter | kTaBottom);
    dc->TextOut(r.left + r.Width() / 2, r.top - print_hrv::Trunc(25 * m_scale), caption);
    dc->SetTextAlign(oldAlign);
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawRrScatter(T* dc, const ReportRect& r, const std::vector<int16_t>& rr, bool captionOff, int penMode)
{
    using print_hrv::Trunc;
    const double s = m_scale;
    if (!captionOff)
        DrawHrvCaption(dc, r, HrvText("IDS_TXT_121", "RR scatter (Poincare plot)"));
    const int L = r.left, Tp = r.top, R = r.right, B = r.bottom, W = r.Width(), H = r.Height();
    const int m = Trunc(25 * s) / 5;
    const int dx = (W - Trunc(25 * s) / 2) / 10, dy = (H - Trunc(25 * s) / 2) / 10;
    const ReportPen dotted {kPenDot, 1, 0};
    const ReportPen oldPen = dc->SelectPen(dotted);
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    dc->SetBkMode(kTransparent);
    for (int i = 1; i <= 9; ++i) {
        dc->SelectPen(i == 5 ? ReportPen {kPenSolid, 3, 0} : dotted);
        dc->MoveTo(L + m + i * dx, Tp + m);
        dc->LineTo(L + m + i * dx, B - m);
        dc->MoveTo(L + m, Tp + m + i * dy);
        dc->LineTo(R - m, Tp + m + i * dy);
    }
    dc->SetTextAlign(kTaCenter | kTaTop);
    for (int i = 1; i <= 9; ++i)
        dc->TextOut(L + m + i * dx, B + Trunc(25 * s), std::to_string(i * 200));
    dc->SetTextAlign(kTaRight | kTaBottom);
    for (int i = 1; i <= 9; ++i)
        dc->TextOut(L - m, B - i * dy, std::to_string(i * 200));
    dc->SelectPen(penMode == 2 ? ReportPen {kPenSolid, 3, Rgb(0, 0, 255)} : ReportPen {kPenSolid, 3, 0});
    const double perX = 2000.0 / std::max(1, W), perY = 2000.0 / std::max(1, H);
    for (size_t n = 0; n + 1 < rr.size(); ++n) {
        const int x = L + RoundToInt(rr[n] / perX);
        const int y = B - RoundToInt(rr[n + 1] / perY);
        if (L <= x && x <= R && Tp <= y && y <= B)
            DrawDot(dc, x, y);
    }
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawRrDiffScatter(T* dc, const ReportRect& r, const std::vector<int16_t>& diffs)
{
    using print_hrv::Trunc;
    const double s = m_scale;
    DrawHrvCaption(dc, r, HrvText("IDS_TXT_122", "Successive differences"));
    const int L = r.left, Tp = r.top, R = r.right, B = r.bottom, W = r.Width(), H = r.Height();
    const int dx = W / 10, dy = H / 10;
    const ReportPen dotted {kPenDot, 1, 0};
    const ReportPen oldPen = dc->SelectPen(dotted);
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    dc->SetBkMode(kTransparent);
    for (int i = 1; i <= 9; ++i) {
        dc->SelectPen(i == 5 ? ReportPen {kPenSolid, 3, 0} : dotted);
        dc->MoveTo(L + i * dx, Tp);
        dc->LineTo(L + i * dx, B);
        dc->MoveTo(L, Tp + i * dy);
        dc->LineTo(R, Tp + i * dy);
    }
    dc->SetTextAlign(kTaCenter | kTaTop);
    for (int i = 1; i <= 9; ++i)
        dc->TextOut(L + i * dx, B + Trunc(25 * s), std::to_string(i * 200 - 1000));
    dc->SetTextAlign(kTaRight | kTaBottom);
    for (int i = 1; i <= 9; ++i)
        dc->TextOut(Trunc(L - 5 * s), Tp + i * dy, std::to_string(1000 - i * 200));
    dc->TextOut(Trunc(L - 5 * s), Tp + 10 * dy, "-1000");
    dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    const double perX = 2000.0 / std::max(1, W), perY = 2000.0 / std::max(1, H);
    for (size_t n = 0; n + 1 < diffs.size(); ++n) {
        const int x = L + W / 2 + RoundToInt(diffs[n] / perX);
        const int y = B - (H / 2 + RoundToInt(diffs[n + 1] / perY));
        if (L <= x && x <= R && Tp <= y && y <= B)
            DrawDot(dc, x, y);
    }
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawRrHistogram(T* dc, const ReportRect& r, const std::vector<HrvHistogramPair>& pairs,
                                bool differences)
{
    using print_hrv::Trunc;
    const double s = m_scale;
    DrawHrvCaption(
        dc, r, differences ? HrvText("IDS_TXT_120", "Difference histogram") : HrvText("IDS_TXT_119", "RR histogram"));
    const int L = r.left, Tp = r.top, B = r.bottom, W = r.Width(), H = r.Height();
    const int dx = W / 10, dy = H / 10;
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenDot, 1, 0});
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    dc->SetBkMode(kTransparent);
    for (int i = 1; i <= 9; ++i) {
        const int y = Tp + i * dy;
        dc->MoveTo(Trunc(L - 3 * s), y);
        dc->LineTo(r.right, y);
        dc->SetTextAlign(kTaRight | kTaTop);
        dc->TextOut(Trunc(L - 5 * s), y, std::to_string(differences ? 800 - 80 * i : 200 - 20 * i));
        dc->MoveTo(L + i * dx, B);
        dc->LineTo(L + i * dx, Trunc(B + 30 * s));
        dc->SetTextAlign(kTaCenter | kTaTop);
        dc->TextOut(L + i * dx, B + Trunc(25 * s), std::to_string(differences ? 200 * i - 1000 : 200 * i));
    }
    // Bins on a 10-ms grid, one page unit a column; bins off the axis are
    // left out rather than counted outside the columns.
    std::vector<int> columns(static_cast<size_t>(std::max(0, W)), 0);
    const double perColumn = 2000.0 / std::max(1, W);
    for (const HrvHistogramPair& pair : pairs) {
        const int64_t v = ((static_cast<int64_t>(pair.value) + (differences ? 1000 : 0)) / 10) * 10;
        if (v < 0 || v >= 2000)
            continue;
        const int column = Trunc(v / perColumn);
        if (column >= 0 && column < W)
            columns[static_cast<size_t>(column)] += pair.count;
    }
    const double full = differences ? 800.0 : 200.0;
    dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    for (int x = 0; x < W; ++x) {
        const int sum = columns[static_cast<size_t>(x)];
        if (sum <= 0)
            continue;
        const int y = std::max(Tp, B - RoundToInt(sum / (full / std::max(1, H))));
        dc->MoveTo(L + x, B);
        dc->LineTo(L + x, y);
    }
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawHeartRateTrendAxes(T* dc, const ReportRect& r)
{
    using print_hrv::Trunc;
    const double s = m_scale;
    const int L = r.left, B = r.bottom, W = r.Width(), H = r.Height();
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    dc->SetBkMode(kTransparent);
    dc->SetTextAlign(kTaCenter | kTaTop);
    for (int i = 1; i <= 7; ++i) {
        const int x = L + i * (W / 8);
        dc->MoveTo(x, B);
        dc->LineTo(x, B + Trunc(10 * s));
        dc->TextOut(x, B + Trunc(25 * s), std::to_string(5 * i));
    }
    dc->SelectPen(ReportPen {kPenDot, 1, 0});
    dc->SetTextAlign(kTaRight | kTaBottom);
    for (int i = 1; i <= 11; ++i) {
        const int y = B - i * (H / 12);
        dc->MoveTo(L, y);
        dc->LineTo(r.right, y);
        dc->TextOut(L - 5, y, std::to_string(10 * i));
    }
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawHeartRateTrend(T* dc, const ReportRect& r, const HrvDisplay& display)
{
    DrawHrvCaption(dc, r, HrvText("IDS_TXT_106", "Heart-rate trend"));
    const int L = r.left, Tp = r.top, B = r.bottom, W = r.Width(), H = r.Height();
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    // 600 columns of 4 s over the 40 minutes of the axis; the line stops
    // after the last column that holds a beat.
    const double step = W / 8.0 / 75.0;
    int last = -1;
    for (int c = 0; c < static_cast<int>(display.trend.size()); ++c)
        if (display.trend[static_cast<size_t>(c)] >= 0)
            last = c;
    for (int c = 0; c <= last; ++c) {
        const int rate = std::max(0, display.trend[static_cast<size_t>(c)]);
        const int x = L + static_cast<int>(c * step);
        const int y = std::clamp(B - static_cast<int>(rate * (H / 120.0)), Tp, B);
        if (c == 0)
            dc->MoveTo(x, y);
        else
            dc->LineTo(x, y);
    }
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawHrvSpectrum(T* dc, const ReportRect& r, const std::vector<float>& spectrum)
{
    using print_hrv::Trunc;
    const double s = m_scale;
    DrawHrvCaption(dc, r, HrvText("IDS_TXT_123", "Power spectrum"));
    const int L = r.left, Tp = r.top, B = r.bottom, W = r.Width(), H = r.Height();
    const std::vector<double> columns = HrvSpectrumColumns(spectrum);
    const double ceiling = HrvAxisCeiling(*std::max_element(columns.begin(), columns.end()));
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    dc->SetBkMode(kTransparent);
    dc->SetTextAlign(kTaRight | kTaBottom);
    for (int i = 1; i <= 5; ++i) {
        const int y = Tp + i * (H / 5);
        dc->MoveTo(Trunc(L - 10 * s), y);
        dc->LineTo(L, y);
        dc->TextOut(Trunc(L - 10 * s), Trunc(i * (H / 5) - 10 * s) + Tp, HrvAxisLabel(ceiling * (5 - i) / 5));
    }
    dc->TextOut(Trunc(L - 10 * s), Tp + Trunc(20 * s), HrvAxisLabel(ceiling));
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(L + Trunc(15 * s), Tp - Trunc(70 * s), "ms\xC2\xB2/Hz");
    dc->SetTextAlign(kTaCenter | kTaTop);
    for (int i = 1; i <= 3; ++i) {
        const int x = L + i * (W / 4);
        dc->MoveTo(x, B);
        dc->LineTo(x, Trunc(B + 10 * s));
        dc->TextOut(x, Trunc(B + 10 * s), DoubleToText(i / 10.0, 1));
    }
    dc->SetTextAlign(kTaRight | kTaTop);
    dc->TextOut(r.right, Trunc(B + 10 * s), "Hz");
    // The band edges 0.04 and 0.15 Hz, with the bands' names.
    dc->SelectPen(ReportPen {kPenDot, 1, 0});
    dc->SetTextAlign(kTaCenter | kTaTop);
    const double edges[4] = {0.0033, 0.04, 0.15, 0.4};
    static const char* const kBands[3] = {"VLF", "LF", "HF"};
    for (int b = 0; b < 3; ++b) {
        const int x0 = L + static_cast<int>(edges[b] / kHrvSpectrumTop_Hz * W);
        const int x1 = L + static_cast<int>(edges[b + 1] / kHrvSpectrumTop_Hz * W);
        if (b > 0) {
            dc->MoveTo(x0, Tp);
            dc->LineTo(x0, B);
        }
        dc->TextOut((x0 + x1) / 2, Tp + Trunc(60 * s), kBands[b]);
    }
    // One column of 0.001 Hz; every bin up to 0.4 Hz counts for one.
    dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    for (size_t j = 0; j < columns.size(); ++j) {
        const double height = std::min(columns[j] / ceiling * H, static_cast<double>(H));
        const int x = L + static_cast<int>(static_cast<int64_t>(j) * W / kHrvSpectrumColumns);
        const int y = std::max(Tp, B - RoundToInt(height));
        if (j == 0)
            dc->MoveTo(x, y);
        else
            dc->LineTo(x, y);
    }
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawHrvRecordInfo(T* dc, const ReportRect& r, const HrvDisplay& display)
{
    const int L = r.left, Tp = r.top, W = r.Width(), H = r.Height();
    const ReportFont oldFont = dc->SelectFont(m_fontCjk);
    ReportRect title {L, Tp + H / 40, r.right, Tp + H / 6};
    dc->DrawText(HrvText("IDS_TXT_124", "Recording"), title, kDtCenter | kDtSingleLine);
    // Rows closer than the text's height (a small template box) take the
    // small font.
    dc->SelectFont(H / 11 >= static_cast<int>(80 * m_scale) ? m_fontText75 : m_fontTiny45);
    dc->SetTextAlign(kTaLeft | kTaTop);
    const SYSTEMTIME& t = m_context.currentCase.CheckTime;
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond);
    const std::pair<std::string, std::string> rows[8] = {
        {HrvText("IDS_TXT_125", "Start time"), time},
        {HrvText("IDS_TXT_126", "Length"), std::to_string(display.summary.m_nSeconds) + "s"},
        {HrvText("IDS_TXT_127", "Sampling rate"), "1000Hz"},
        {HrvText("IDS_TXT_128", "Beats"),
         std::to_string(display.beatCount) +
             (display.beatCount == 1 ? HrvText("IDS_TXT_002_ONE", " beat") : HrvText("IDS_TXT_002", " beats"))},
        {HrvText("IDS_TXT_129", "Mean heart rate"),
         std::to_string(display.summary.m_nMeanHR) + HrvText("IDS_TXT_107", " bpm")},
        {HrvText("IDS_TXT_130", "Lead system"), "Wilson"},
        {HrvText("IDS_TXT_HRV_NN", "NN intervals used"), std::to_string(display.nnCount)},
        {HrvText("IDS_TXT_HRV_EXCLUDED", "Intervals left out"), std::to_string(display.excludedCount)},
    };
    const int dy = H / 11;
    for (int i = 0; i < 8; ++i) {
        const int y = Tp + (i + 2) * dy;
        dc->TextOut(L + W / 12, y, rows[i].first);
        dc->TextOut(L + W * 3 / 5, y, rows[i].second);
    }
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawHrvParamTables(T* dc, const ReportRect& r1, const ReportRect& r2, const double* params,
                                   unsigned caveats, double span_s)
{
    const ReportFont oldFont = dc->SelectFont(m_fontCjk);
    ReportRect title1 {r1.left, r1.top + r1.Height() / 40, r1.right, r1.top + r1.Height() / 6};
    ReportRect title2 {r2.left, r2.top + r2.Height() / 40, r2.right, r2.top + r2.Height() / 6};
    dc->DrawText(HrvText("IDS_TXT_131", "Time and frequency domain"), title1, kDtCenter | kDtSingleLine);
    dc->DrawText(HrvText("IDS_TXT_132", "pNNx"), title2, kDtCenter | kDtSingleLine);
    const int dy = r1.Height() / 11;
    dc->SelectFont(dy >= static_cast<int>(80 * m_scale) ? m_fontText75 : m_fontTiny45);
    dc->SetTextAlign(kTaLeft | kTaTop);
    struct Row {
        const char* label;
        int param;
        const char* unit;
    };
    static const Row kFirst[8] = {{"SDNN :", kHrvSDNN, " ms"},       {"rMSSD :", kHrvRMSSD, " ms"},
                                  {"SDSD :", kHrvSDSD, " ms"},       {"TotalPower :", kHrvTotalPower, " ms\xC2\xB2"},
                                  {"VLF :", kHrvVLF, " ms\xC2\xB2"}, {"LF :", kHrvLF, " ms\xC2\xB2"},
                                  {"HF :", kHrvHF, " ms\xC2\xB2"},   {"LF/HF :", kHrvLFHF, ""}};
    for (int i = 0; i < 8; ++i) {
        const int y = r1.top + (i + 2) * dy;
        dc->TextOut(r1.left + r1.Width() / 10, y, kFirst[i].label);
        const bool shown = kFirst[i].param != kHrvLFHF || HrvHasRatio(params);
        std::string value =
            shown ? print_hrv::Format("%0.2f", params[kFirst[i].param]) + kFirst[i].unit : std::string("--");
        if (shown && HrvParamHasCaveat(caveats, kFirst[i].param))
            value += " *";
        dc->TextOut(r1.left + r1.Width() / 2, y, value);
    }
    static const char* const kPnn[7] = {"pNN10", "pNN20", "pNN30", "pNN40", "pNN50", "pNN60", "pNN70"};
    for (int i = 0; i < 7; ++i) {
        const int y = r2.top + (i + 2) * dy;
        dc->TextOut(r2.left + r2.Width() / 10, y, kPnn[i]);
        dc->TextOut(r2.left + r2.Width() / 2, y, print_hrv::Format("%0.2f%%", params[kHrvPNN10 + i]));
    }
    // The short-recording caveats under the pNNx rows.
    const std::vector<std::string> keys = HrvCaveatKeys(caveats);
    if (!keys.empty()) {
        std::string text;
        for (const std::string& key : keys)
            text += (text.empty() ? "* " : "\n* ") +
                    FillHrvCaveat(HrvText(key.c_str(), print_hrv::CaveatEnglish(key)), span_s);
        dc->SelectFont(m_fontTiny45);
        ReportRect box {r2.left + r2.Width() / 20, r2.top + 9 * dy + dy / 3, r2.right - r2.Width() / 40,
                        r2.bottom - dy / 8};
        dc->DrawText(text, box, kDtLeft | kDtWordBreak | kDtNoPrefix);
    }
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawHrvPage(T* dc, const ReportRect& rect, const HrvDisplay& display, const std::string& conclusion,
                            bool inBox)
{
    if (dc == nullptr)
        return;
    PageRegions regions {};
    if (inBox) {
        LayoutPage(34, regions, dc, rect, 12, 0);
    } else {
        DrawReportHeader(dc, rect, "HRV", 6);
        LayoutPage(1, regions, dc, rect, 12, 0);
    }
    const HrvFileContents& r = display.results;
    DrawRrScatter(dc, regions[0], r.rr, false, 0);
    DrawRrDiffScatter(dc, regions[1], r.diff);
    DrawRrHistogram(dc, regions[2], r.rrHistogram, false);
    DrawRrHistogram(dc, regions[3], r.diffHistogram, true);
    DrawHeartRateTrendAxes(dc, regions[4]);
    DrawHeartRateTrend(dc, regions[4], display);
    DrawHrvSpectrum(dc, regions[5], r.spectrum);
    DrawHrvParamTables(dc, regions[7], regions[8], r.params, display.caveats, display.duration_s);
    DrawHrvRecordInfo(dc, regions[6], display);
    DrawDiagnosisBlock(dc, regions[9], conclusion, m_context.currentCase.PhysicianName, nullptr);
}

template <typename T>
bool CPrint<T>::DrawHrvPages(T* dc, const ReportRect& rect, int leads, bool inBox, const std::string* conclusion)
{
    CCaseFolderRead held;
    const CasePaths& paths = print_boxes::HoldPage(m_context, held);
    if (paths.hrv.empty())
        return false;
    // The page draws its own calculation of the held files; of hrv.kdx it
    // takes only the physician's conclusion, also from a file whose values
    // are stale. A page never writes the case it reads.
    HrvFileContents stored;
    if (ReadHrvFile(paths.hrv, stored) != HrvFileState::Ok)
        stored.conclusion = ReadHrvConclusion(paths.hrv);
    HrvDisplay display;
    LoadHrvDisplay(leads, paths, display);
    DrawHrvPage(dc, rect, display, conclusion != nullptr ? *conclusion : stored.conclusion, inBox);
    return true;
}

template <typename T>
void CPrint<T>::DrawLfHfPie(T* dc, const ReportRect& r, double lf, double hf, double, int mode)
{
    using print_hrv::Trunc;
    const double s = m_scale;
    const double pi = 3.1415926;
    const int L = r.left, Tp = r.top, W = r.Width(), H = r.Height();
    const int side = std::min((H / 10) * 8, (W / 10) * 8);
    const ReportRect square {L + W / 10, Tp + H / 10, L + W / 10 + side, Tp + H / 10 + side};
    const ReportPoint c {square.left, square.bottom};
    const auto at = [&](double theta) {
        return ReportPoint {c.x + Trunc(side * std::cos(theta)), c.y - Trunc(side * std::sin(theta))};
    };
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {});
    dc->SetBkMode(kTransparent);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaTop);
    // A filled sector as a polygon (the same on every device).
    const auto sector = [&](double from, double to) {
        std::vector<ReportPoint> points {c};
        for (int k = 0; k <= 32; ++k)
            points.push_back(at(from + (to - from) * k / 32));
        dc->Polygon(points.data(), static_cast<int>(points.size()));
    };
    const uint32_t first = mode == 2 ? Rgb(0, 167, 239) : Rgb(255, 248, 0);
    struct Band {
        uint32_t colour;
        const char* text;
        double from, to;
    };
    const Band bands[3] = {{first, "LF/HF<1.5", std::atan(2.0 / 3.0), pi / 2},
                           {Rgb(34, 171, 80), "1.5<LF/HF<2.0", std::atan(0.5), std::atan(2.0 / 3.0)},
                           {Rgb(190, 124, 84), "LF/HF>2.0", 0.0, std::atan(0.5)}};
    int boxTop = Tp + H / 30;
    for (const Band& band : bands) {
        dc->SelectBrush(ReportBrush {false, band.colour});
        dc->Rectangle(square.right, boxTop, square.right + W / 15, boxTop + H / 20);
        dc->TextOut(square.right + W / 15 + 5, boxTop, band.text);
        sector(band.from, band.to);
        boxTop += H / 20 + 10;
    }
    const int step = Trunc(std::max(lf, hf) / 100 + 40) * 100 / 10;
    dc->SetTextAlign(kTaCenter | kTaTop);
    int x = square.left;
    for (int i = 1; i <= 10; ++i) {
        x = square.left + i * (side / 10);
        dc->MoveTo(x, c.y);
        dc->LineTo(x, c.y - Trunc(30 * s));
        dc->TextOut(x, Trunc(25 * s) + c.y, std::to_string(i * step));
    }
    dc->SetTextAlign(kTaLeft | kTaBottom);
    dc->TextOut(Trunc(x + 20 * s), Trunc(c.y - 30 * s), "LF");
    dc->SetTextAlign(kTaRight | kTaTop);
    int y = c.y;
    for (int i = 1; i <= 10; ++i) {
        y = c.y - i * (side / 10);
        dc->MoveTo(square.left, y);
        dc->LineTo(Trunc(square.left + 30 * s), y);
        dc->TextOut(square.left - 5, y, std::to_string(i * step));
    }
    dc->TextOut(square.left - 5, Trunc(y - 50 * s), "HF");
    const double per = static_cast<double>(side) / 10 / std::max(1, step);
    const int xp = square.left + Trunc(per * lf), yp = c.y - Trunc(per * hf);
    const int d = Trunc(24 * s);
    dc->SelectBrush(ReportBrush {false, 0});
    const int left = std::max(xp - d, square.left);
    dc->Ellipse(left, yp - d, left + d, yp);
    dc->SetTextAlign(oldAlign);
    dc->SelectBrush(oldBrush);
    dc->SelectFont(oldFont);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawLfHfBars(T* dc, const ReportRect& r, double lf, double hf, int mode)
{
    using print_hrv::Trunc;
    const double s = m_scale;
    const int L = r.left, Tp = r.top, B = r.bottom, W = r.Width(), H = r.Height();
    const int workTop = Tp + H / 10;
    const int workHeight = B - workTop;
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 3, 0});
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {});
    dc->SetBkMode(kTransparent);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaTop);
    const int step = Trunc(std::max(lf, hf) / 100 + 5) * 100 / 10;
    const int dy = (H - Trunc(25 * s) / 5) / 10;
    for (int i = 1; i <= 10; ++i) {
        dc->MoveTo(L, B - i * dy);
        dc->LineTo(Trunc(L + 30 * s), B - i * dy);
        dc->TextOut(Trunc(L + 50 * s), B - i * dy, std::to_string(i * step));
    }
    dc->SelectFont(MakeFont("Times", 80 * s, 200, false));
    const auto bar = [&](int left, double value, uint32_t colour, const char* name) {
        const int top = std::max(B - Trunc(workHeight / 10.0 / std::max(1, step) * value), workTop);
        dc->SelectBrush(ReportBrush {false, colour});
        dc->Rectangle(left, top, left + W / 6, B);
        if (mode == 2) {
            const ReportSize size = dc->GetTextExtent(name);
            dc->TextOut(left + (W / 6 - size.cx) / 2, top - size.cy, name);
        }
    };
    bar(L + W / 4, lf, Rgb(88, 147, 220), "LF");
    bar(L + 4 * W / 7, hf, Rgb(81, 105, 41), "HF");
    dc->SetTextAlign(oldAlign);
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    dc->SelectFont(oldFont);
}
