#pragma once

// The SAECG page: the averaged Frank X, Y, Z beat unfiltered at two gains,
// the high-pass filtered leads, the filtered vector magnitude with its last
// 40 ms shaded, the result table (with the noise level and the band the
// analysis applied), the spectral-temporal maps and the conclusion.
// Included at the end of CPrint.h; the members are declared there.
//
// The page takes the late-potential analysis's page data (PageData, the
// module's SaecgPageData) as a template argument, so this renderer needs no
// part of the module; the measures' verdict and band keys come from the
// module's functions found through the data's own types.

#include "workstation/core/NumberUtils.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace print_saecg {

inline std::string LeadName(int lead)
{
    static const char* const kStandard[3] = {"X", "Y", "Z"};
    static const char* const kOther[3] = {"Vx", "Vy", "Vz"};
    lead = std::clamp(lead, 0, 2);
    return CSystemSettingStore::FrankStandard != 0 ? kStandard[lead] : kOther[lead];
}

inline double Mean(const float* v, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += v[i];
    return count > 0 ? sum / count : 0;
}

inline std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace print_saecg

template <typename T>
template <typename PageData>
void CPrint<T>::DrawSaecgFilterPage(T* dc, const ReportRect& page, const PageData& d)
{
    if (dc == nullptr)
        return;
    PageRegions regions {};
    DrawReportHeader(dc, page, "VLP", 10);
    LayoutPage(9, regions, dc, page, 12, 0);
    for (int r = 0; r <= 9; ++r)
        DrawGrid(dc, regions[static_cast<size_t>(r)]);
    const auto data = [](const std::vector<float>& v) { return v.size() >= 600 ? v.data() : nullptr; };
    const float* raw[3] = {data(d.rawX), data(d.rawY), data(d.rawZ)};
    const float* filtered[3] = {data(d.filtX), data(d.filtY), data(d.filtZ)};
    // The band the analysis applied: a high pass only.
    const std::string band = "HP " + std::to_string(d.band.highPass_Hz) + "Hz";
    for (int lead = 0; lead < 3; ++lead) {
        if (raw[0] != nullptr && raw[1] != nullptr && raw[2] != nullptr) {
            DrawVlpAveragedWaves(dc, regions[static_cast<size_t>(lead)], raw[0], raw[1], raw[2], 600, lead, 2, 50.0f,
                                 "DC-250Hz", d.qrsLimits[0], d.qrsLimits[1]);
            DrawVlpAveragedWaves(dc, regions[static_cast<size_t>(3 + lead)], raw[0], raw[1], raw[2], 600, lead, 10,
                                 100.0f, "DC-250Hz", d.qrsLimits[0], d.qrsLimits[1]);
        }
        if (filtered[0] != nullptr && filtered[1] != nullptr && filtered[2] != nullptr)
            DrawVlpLeadWaves(dc, regions[static_cast<size_t>(6 + lead)], filtered[0], filtered[1], filtered[2], 600,
                             lead, 100, 100.0f, band);
    }
    if (d.magnitude.size() >= 600)
        DrawVlpMagnitude(dc, regions[9], d.magnitude.data(), d.qrsLimits[3] - 40, d.qrsLimits[3], band, d.gain, 600,
                         d.qrsLimits[2], d.qrsLimits[3]);

    // The result table: the measures of the definitions, the noise level,
    // the band applied and what the cut-offs say of them.
    const auto criteria = EvaluateSaecg(d.measures, d.band);
    const std::string ms = Text("IDC_UNIT_MM").empty() ? "ms" : Text("IDC_UNIT_MM");
    std::vector<std::pair<std::string, std::string>> rows;
    const auto label = [this](const char* key, const char* english) {
        const std::string text = Text(key);
        return text.empty() ? std::string(english) : text;
    };
    rows.emplace_back(label("IDS_TXT_133", "QRSd"), std::to_string(d.qrsLimits[1] - d.qrsLimits[0]) + ms);
    rows.emplace_back(label("IDS_TXT_134", "fQRSd"), std::to_string(d.measures.fqrsd_ms) + ms);
    rows.emplace_back(label("IDS_TXT_135", "LAS40"), std::to_string(d.measures.las40_ms) + ms);
    rows.emplace_back(label("IDS_TXT_136", "RMS40"), std::to_string(d.rms40_uV) + "uV");
    rows.emplace_back(label("IDS_TXT_137", "Noise"), print_saecg::Format("%.1fuV", d.measures.noise_uV));
    rows.emplace_back(label("IDS_TXT_138", "Late potentials"),
                      !criteria.cutOffsApply ? label("IDS_TXT_VLP_NA_25HZ", "n/a (25 Hz filter)")
                      : criteria.latePotentials
                          ? label("IDS_TXT_VLP_YES", "Yes") + " (" + std::to_string(criteria.met) + "/3)"
                          : label("IDS_TXT_VLP_NO", "No") + " (" + std::to_string(criteria.met) + "/3)");
    // An average of no beat (a case without the Frank recording) measures
    // nothing: the measures and their verdict print no value.
    if (d.beatsAveraged == 0)
        for (auto& row : rows)
            row.second.clear();
    rows.emplace_back(label("IDS_TXT_139", "Filter"), label(SaecgBandKey(d.band), band.c_str()));
    rows.emplace_back(label("IDS_TXT_140", "Beats averaged"), std::to_string(d.beatsAveraged));
    const std::string noteKey = SaecgFilterNoteKey(d.band);
    const std::string note =
        noteKey.empty() ? std::string()
                        : label(noteKey.c_str(), "Filtered at 25 Hz: the consensus cut-offs (fQRSd above 114 ms, RMS40 "
                                                 "below 20 uV, LAS40 above 38 ms) are those of the 40 Hz filter.");
    DrawVlpParameterTable(dc, regions[10], rows, note);

    if (d.spectra.size() >= static_cast<size_t>(3 * 25 * 1024))
        for (int lead = 0; lead < 3; ++lead)
            DrawVlpSpectra(dc, regions[static_cast<size_t>(11 + lead)], d.spectra.data(), d.spectra.data() + 25 * 1024,
                           d.spectra.data() + 2 * 25 * 1024, lead);
    DrawDiagnosisBlock(dc, regions[14], d.diagnosis, m_context.currentCase.PhysicianName, nullptr);
}

template <typename T>
bool CPrint<T>::SaecgConclusionFits(T* dc, const ReportRect& page, const std::string& conclusion)
{
    PageRegions regions {};
    LayoutPage(9, regions, nullptr, page, 12, 0);
    return DiagnosisTextFits(dc, regions[14], conclusion, 0) != 0;
}

template <typename T>
void CPrint<T>::DrawVlpTrace(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z, int count,
                             int lead, int gain, float speed, bool centre, const int* qrs)
{
    const float* leads[3] = {x, y, z};
    lead = std::clamp(lead, 0, 2);
    const float* v = leads[lead];
    const double s = m_scale;
    const double q = 250.0 / std::max(speed, 1.0f);
    const int points = static_cast<int>(count / q);
    const double u = m_unitsPerQuarterMm;
    int x0 = static_cast<int>((rect.Width() - points * u) / 2);
    if (!centre)
        x0 = std::max(x0, 0);
    const double baseline = std::trunc(print_saecg::Mean(v, count));
    const double k = gain * 0.09 * (118.2 * s / 20);
    const ReportPen old = dc->SelectPen(ReportPen {kPenSolid, std::max(m_wavePenWidth, 2), 0});
    const int markOn = qrs != nullptr ? static_cast<int>(qrs[0] / q) : -1;
    const int markOff = qrs != nullptr ? static_cast<int>(qrs[1] / q) : -1;
    for (int j = 0; j < points; ++j) {
        const int px = std::max(rect.left + x0 + static_cast<int>(j * u), rect.left);
        if (px >= rect.right)
            break;
        const int sample = std::min(static_cast<int>(j * q), count - 1);
        const int py = std::clamp(static_cast<int>(rect.top + rect.Height() / 2.0 - (v[sample] - baseline) * k),
                                  rect.top, rect.bottom);
        if (j == 0)
            dc->MoveTo(px, py);
        else
            dc->LineTo(px, py);
        if (j == markOn || j == markOff) {
            const int h = static_cast<int>(90 * s);
            dc->MoveTo(px, std::max(py - h, rect.top));
            dc->LineTo(px, std::min(py + h, rect.bottom));
            dc->MoveTo(px, py);
        }
    }
    dc->SelectPen(old);
}

template <typename T>
void CPrint<T>::DrawVlpWaveTexts(T* dc, const ReportRect& rect, int lead, float speed, const std::string& caption)
{
    const int m = static_cast<int>(25 * m_scale);
    const ReportFont old = dc->SelectFont(m_fontText75);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(rect.left + m, rect.top + m, print_saecg::LeadName(lead));
    if (lead == 0) {
        const int h = std::abs(dc->GetTextMetrics().height);
        dc->SetTextAlign(kTaRight | kTaTop);
        dc->TextOut(rect.right - m, rect.top + m, caption);
        const std::string unit = Text("IDC_UNIT_SPEED").empty() ? "mm/s" : Text("IDC_UNIT_SPEED");
        dc->TextOut(rect.right - m, rect.top + m + h, print_saecg::Format("%.0f", speed) + unit);
        dc->SetTextAlign(kTaLeft | kTaTop);
    }
    dc->SelectFont(old);
}

template <typename T>
void CPrint<T>::DrawVlpAveragedWaves(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z,
                                     int count, int lead, int gain, float speed, const std::string& caption, int qrsOn,
                                     int qrsOff)
{
    const int qrs[2] = {qrsOn, qrsOff};
    DrawVlpWaveTexts(dc, rect, lead, speed, caption);
    DrawVlpTrace(dc, rect, x, y, z, count, lead, gain, speed, false, qrs);
}

template <typename T>
void CPrint<T>::DrawVlpLeadWaves(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z,
                                 int count, int lead, int gain, float speed, const std::string& caption)
{
    DrawVlpWaveTexts(dc, rect, lead, speed, caption);
    DrawVlpTrace(dc, rect, x, y, z, count, lead, gain, speed, true, nullptr);
}

template <typename T>
void CPrint<T>::DrawVlpMagnitude(T* dc, const ReportRect& rect, const double* magnitude, int shadeFrom, int shadeTo,
                                 const std::string& band, int gain, int count, int markOn, int markOff)
{
    const double s = m_scale;
    const double u = m_unitsPerQuarterMm;
    const double k = 0.09 * (118.2 * s / 20);
    const int x0 = static_cast<int>((rect.Width() - count * u) / 4);
    const auto X = [&](int r) { return std::max(rect.left + x0 + static_cast<int>(r * u), rect.left); };
    const auto Y = [&](double v) { return std::max(rect.bottom - RoundToInt(gain * v / 2 * k), rect.top); };
    // Lines first, then texts (drawing order of CPrint.h).
    const ReportPen old = dc->SelectPen(ReportPen {kPenSolid, 1, 0});
    for (int r = std::max(shadeFrom, 0); r < shadeTo && r + 1 < count; ++r) {
        if (X(r + 1) > rect.right)
            break;
        const int foot = rect.bottom - static_cast<int>(2 * s);
        dc->MoveTo(X(r), foot);
        dc->LineTo(X(r), Y(magnitude[r]));
        dc->MoveTo(X(r + 1), foot);
        dc->LineTo(X(r + 1), Y((magnitude[r] + magnitude[r + 1]) / 2));
    }
    for (int r : {markOn, markOff}) {
        if (r < 0 || r >= count || X(r) > rect.right)
            continue;
        dc->MoveTo(X(r), rect.bottom - static_cast<int>(390 * s));
        dc->LineTo(X(r), rect.bottom);
    }
    // The 40 uV line.
    const int y40 = Y(40 / 2.25);
    dc->SelectPen(ReportPen {kPenDot, 1, 0});
    dc->MoveTo(rect.left, y40);
    dc->LineTo(rect.right, y40);

    const int m = static_cast<int>(25 * s);
    const ReportFont oldFont = dc->SelectFont(m_fontText75);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    const int h = std::abs(dc->GetTextMetrics().height);
    dc->SetTextAlign(kTaRight | kTaTop);
    const std::string title = Text("IDS_TXT_144");
    dc->TextOut(rect.right - m, rect.top + m, title.empty() ? "Filtered vector magnitude" : title);
    dc->TextOut(rect.right - m, y40 - h, "40uV");
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(rect.left + m, rect.top + m, band);
    // The grid's 5-mm division over samples of 1 ms a quarter millimetre
    // each: 20 ms, where "25ms/div" read every duration 25 % long.
    const int division_ms = RoundToInt(118.2 * s / u);
    dc->TextOut(rect.left + m, rect.top + m + h, std::to_string(division_ms) + "ms/div");
    dc->TextOut(rect.left + m, rect.top + m + 2 * h, gain == 100 ? "10uV/div" : "5uV/div");

    // The curve after the last text.
    dc->SelectPen(ReportPen {kPenSolid, std::max(m_wavePenWidth, 2), 0});
    std::vector<ReportPoint> curve;
    for (int r = 0; r < count && X(r) <= rect.right; ++r)
        curve.push_back({X(r), Y(magnitude[r])});
    if (curve.size() >= 2)
        dc->Polyline(curve.data(), static_cast<int>(curve.size()));
    dc->SelectFont(oldFont);
    dc->SelectPen(old);
}

template <typename T>
void CPrint<T>::DrawVlpParameterTable(T* dc, const ReportRect& rect,
                                      const std::vector<std::pair<std::string, std::string>>& rows,
                                      const std::string& note)
{
    const int m = static_cast<int>(25 * m_scale);
    const ReportFont old = dc->SelectFont(m_fontBold70);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    // Two units a row; the units under the rows hold the note.
    const int h = (rect.Height() - m) / 22;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int y = rect.top + m + (2 * static_cast<int>(i) + 2) * h;
        dc->SetTextAlign(kTaLeft | kTaBottom);
        dc->TextOut(rect.left + m, y, rows[i].first);
        dc->SetTextAlign(kTaRight | kTaBottom);
        dc->TextOut(rect.right - m, y, rows[i].second);
    }
    dc->SelectFont(old);
    if (!note.empty()) {
        // The cut-offs are the 40 Hz filter's: say so under the table.
        const ReportRect box {rect.left + m, rect.top + m + (2 * static_cast<int>(rows.size()) + 2) * h + h / 2,
                              rect.right - m, rect.bottom - m / 2};
        const ReportFont small = dc->SelectFont(m_fontTiny45);
        dc->SetTextAlign(kTaLeft | kTaTop);
        const int lineHeight = std::abs(dc->GetTextMetrics().height);
        std::string line;
        int y = box.top;
        std::string word;
        const auto flush = [&] {
            if (!line.empty() && y + lineHeight <= box.bottom)
                dc->TextOut(box.left, y, line);
            y += lineHeight;
            line.clear();
        };
        for (size_t i = 0; i <= note.size(); ++i) {
            if (i == note.size() || note[i] == ' ') {
                const std::string next = line.empty() ? word : line + " " + word;
                if (!line.empty() && dc->GetTextExtent(next).cx > box.Width()) {
                    flush();
                    line = word;
                } else {
                    line = next;
                }
                word.clear();
            } else {
                word += note[i];
            }
        }
        flush();
        dc->SelectFont(small);
    }
}

template <typename T>
void CPrint<T>::DrawVlpSpectra(T* dc, const ReportRect& rect, const float* spectraX, const float* spectraY,
                               const float* spectraZ, int lead)
{
    const float* spectra[3] = {spectraX, spectraY, spectraZ};
    lead = std::clamp(lead, 0, 2);
    const float* V = spectra[lead];
    const double s = m_scale;
    const int W = rect.Width(), H = rect.Height();
    const int ml = W / 20, mr = 3 * (W / 20), mb = H / 10;
    const double f = (W - ml - mr) / 130.0;
    const int L = rect.left + ml, B = rect.bottom - mb;
    const ReportPen old = dc->SelectPen(m_thinPen);
    dc->MoveTo(L, B - 8 * H / 10);
    dc->LineTo(L, B);
    dc->LineTo(rect.right - static_cast<int>(25 * s), B);
    dc->MoveTo(L, B);
    dc->LineTo(L + 5 * H / 9, B - 5 * H / 9);
    for (int j = 0; j <= 125; j += 25) {
        const int x = L + static_cast<int>(j * f);
        dc->MoveTo(x, B);
        dc->LineTo(x, B + static_cast<int>(3 * m_unitsPerQuarterMm));
    }
    for (int j = 0; j <= 5; ++j) {
        dc->MoveTo(L, B - H * j / 9);
        dc->LineTo(L - static_cast<int>(25 * s), B - H * j / 9);
    }
    // Back to front, each slice 5 depth steps behind the one before it.
    const double d = 3 * s;
    const double w = (W - ml - mr) - 5 * f;
    const auto P = [&](int t, int b) {
        const int x = static_cast<int>(L + 5 * d * t + b * w / 256);
        const int y = std::max(static_cast<int>(B - 5 * d * t - V[t * 1024 + b] * 0.119 * (5.0 * H / 9) / 5), rect.top);
        return ReportPoint {x, y};
    };
    // Each spectrum as one line over its bins, then every second bin as
    // one line from the back spectrum to the front one.
    std::vector<ReportPoint> line;
    for (int t = 24; t >= 0; --t) {
        line.clear();
        for (int b = 0; b <= 256; ++b)
            line.push_back(P(t, b));
        dc->Polyline(line.data(), static_cast<int>(line.size()));
    }
    for (int b = 0; b < 256; b += 2) {
        line.clear();
        for (int t = 24; t >= 0; --t)
            line.push_back(P(t, b));
        dc->Polyline(line.data(), static_cast<int>(line.size()));
    }
    dc->SelectPen(old);

    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    const int h = std::abs(dc->GetTextMetrics().height);
    dc->SetTextAlign(kTaCenter | kTaTop);
    for (int j = 0; j <= 125; j += 25)
        dc->TextOut(L + static_cast<int>(j * f), B + static_cast<int>(3 * m_unitsPerQuarterMm),
                    std::to_string(j / 5 * 10) + "Hz");
    dc->SetTextAlign(kTaRight | kTaBottom);
    for (int j = 0; j <= 5; ++j)
        dc->TextOut(L - static_cast<int>(25 * s), B - H * j / 9 + static_cast<int>(25 * s) + h / 2, std::to_string(j));
    dc->SelectFont(m_fontText75);
    dc->SetTextAlign(kTaRight | kTaTop);
    const std::string caption = Text("IDS_TXT_143");
    dc->TextOut(rect.right - static_cast<int>(25 * s), rect.top + static_cast<int>(25 * s),
                print_saecg::LeadName(lead) + (caption.empty() ? " spectra" : caption));
    dc->SelectFont(oldFont);
}
