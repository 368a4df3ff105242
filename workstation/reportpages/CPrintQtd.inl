#pragma once

// The QT-dispersion page: every lead over one strip that starts shortly
// before the five measured beats, ticks at their QRS onset, QRS end and T
// end, the QT/QTM table of each lead beside the waves, the ten results and
// the conclusion. Included at the end of CPrint.h; the members are declared
// there.

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/reportpages/EcgPageData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace print_qtd {

// The language text, or the English one where the language has none.
template <typename Renderer>
std::string PageText(const Renderer& text, const char* key, const char* english)
{
    const std::string t = text(key);
    return t.empty() || t == key ? std::string(english) : t;
}

// "--" for a value that was not measured (NaN).
inline std::string Fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return "--";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace print_qtd

template <typename T>
void CPrint<T>::DrawQtdPage(T* dc, const ReportRect& page, int leads, int64_t startOffset,
                            const std::string& samplePath, const std::string& beatPath, float gain, int speedIndex,
                            const uint32_t* marks, const double* results, const int16_t* qtTable,
                            const int16_t* qtmTable, const std::string& diagText, const ReportRect& box,
                            int templateFlag)
{
    if (dc == nullptr || leads < 1 || leads > 18 || marks == nullptr || results == nullptr || qtTable == nullptr ||
        qtmTable == nullptr)
        return;
    const auto text = [this](const std::string& key) { return Text(key); };
    const double qmm = m_unitsPerQuarterMm;
    const int u25 = static_cast<int>(25 * m_scale);
    speedIndex = std::clamp(speedIndex, 0, 2);
    const double speed = speedIndex == 0 ? 12.5 : speedIndex == 1 ? 25 : 50;
    const int q = static_cast<int>(250 / speed); // frames per 0.25-mm column

    // Layout: region 0 the waves, 1 .. leads the table rows, then the two
    // result cells and the conclusion.
    PageRegions regions {};
    if (templateFlag != 0) {
        LayoutPage(31, regions, dc, box, leads, 0);
    } else {
        DrawReportHeader(dc, page, "QTD", 5);
        LayoutPage(2, regions, dc, page, leads, 0);
    }
    const ReportRect area = regions[0];
    DrawGrid(dc, area);

    // The strip's frames, pace marks and lead-off words, all of one case.
    const std::string folder = std::filesystem::path(samplePath).parent_path().string();
    EcgPageData data;
    std::string error;
    const bool loaded = LoadEcgPageData(folder, leads, data, error, false);
    const int firstFrame = static_cast<int>(startOffset / 2 / leads);
    const int available = loaded ? std::max(0, data.frames - firstFrame) : 0;
    const int W0 = area.Width();
    const int F = std::max(0, std::min(static_cast<int>(W0 / qmm), available / std::max(q, 1)));
    const bool beatFile = GetFileLength(beatPath) > 0;

    ReportFont oldFont = dc->SelectFont(m_fontText75);
    const ReportTextMetrics tm = dc->GetTextMetrics();
    const int tmHeight = tm.height;
    const int off = beatFile ? 3 * tmHeight + u25 : u25 + 2 * tmHeight;
    const auto rowY = [&](int i) { return area.top + off + (2 * i + 1) * (area.Height() - off) / 2 / leads; };

    // Baselines: the stretch before the QRS of the strip's second beat, as
    // the beat record gives it per lead; the first 30 frames without one.
    std::vector<int> base(static_cast<size_t>(leads), 2048);
    const BeatWindow window = beatFile && loaded ? LoadBeatWindow(data, firstFrame, firstFrame + F * q) : BeatWindow {};
    std::vector<uint8_t> record(BeatRecord::kSize, 0);
    const bool haveRecord =
        window.count >= 1 && ReadBeatRecords(beatPath, record.data(), static_cast<uint32_t>(window.first + 1), 1) == 1;
    const BeatRecord beat = BeatRecord::Decode(record.data());
    for (int i = 0; i < leads && loaded; ++i) {
        int64_t sum = 0;
        int n = 0;
        if (haveRecord) {
            const BeatLeadItem& item = beat.m_items[i];
            const int from = item.m_nRPos + std::min<int>(item.m_sPOff, 0) - firstFrame;
            const int to = item.m_nRPos + std::min<int>(item.m_sQrsOff, 0) - firstFrame;
            for (int f = std::max(from, 0); f < to && f < F * q; ++f, ++n)
                sum += data.Sample(firstFrame + f, i);
            base[static_cast<size_t>(i)] = n > 0 ? static_cast<int>(sum / n) : 2048;
        }
        if (!haveRecord || n == 0) {
            // The beat's stretch lies outside the strip: the strip's start.
            sum = 0;
            n = std::min(30, F * q);
            for (int f = 0; f < n; ++f)
                sum += data.Sample(firstFrame + f, i);
            base[static_cast<size_t>(i)] = n > 0 ? static_cast<int>(sum / 30) : 2048;
        }
    }
    const double yScale = 0.09 * (118.2 * m_scale / 20) * gain / 10;
    const auto columnValue = [&](int c, int lead) {
        const int first = firstFrame + c * q;
        if (first < 0 || first + q > data.frames)
            return 2048;
        const uint8_t* pace = data.pace.size() >= static_cast<size_t>(first + q) ? data.pace.data() + first : nullptr;
        return static_cast<int>(
            PickColumnSample(data.samples.data() + static_cast<size_t>(first) * leads, pace, 0, q, leads, lead));
    };
    const auto yOf = [&](int lead, int value) {
        return rowY(lead) - static_cast<int>((value - base[static_cast<size_t>(lead)]) * yScale);
    };
    const auto clampY = [&](int y) { return std::max(std::min(y, area.bottom), area.top); };
    const auto xOf = [&](int c) { return area.left + static_cast<int>(c * qmm); };

    // Lines first: the ticks of the five beats' marks (the T-wave middle is
    // not drawn). A mark of a beat the case lacks is zero and lies before
    // the strip: it is left out.
    ReportPen oldPen = dc->SelectPen(m_framePen);
    const int beats = 5;
    for (int b = 0; b < beats; ++b) {
        for (int i = 0; i < leads; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int64_t mark = marks[b * 72 + 18 * k + i];
                if (mark < startOffset)
                    break;
                const int frame = static_cast<int>((mark - startOffset) / 2 / leads);
                const int c = frame / q;
                if (c >= F)
                    break;
                const int x = xOf(c);
                const int y = yOf(i, columnValue(c, i));
                const int h = static_cast<int>(10 * qmm);
                if (x >= area.left && x <= area.right && y >= area.top && y <= area.bottom) {
                    dc->MoveTo(x, std::max(y - h, area.top));
                    dc->LineTo(x, std::min(y + h, area.bottom));
                }
            }
        }
    }
    if (beatFile && loaded)
        DrawPaceMarks(dc, area, data, firstFrame, speedIndex, leads, 0);

    // The QT cells to highlight (the largest filled grey, the smallest
    // framed), measured now and filled before any text.
    // Nothing measured (NaN): no cell is highlighted and every one reads "--".
    const bool measured = std::isfinite(results[0]) && std::isfinite(results[1]);
    const double qtMax = measured ? results[0] : -1.0, qtMin = measured ? results[1] : 0.0;
    dc->SelectFont(m_fontSmall55);
    const ReportTextMetrics small = dc->GetTextMetrics();
    const auto qtPart = [&](int value, double high, double low) {
        if (value < 0 || value > high || value < low)
            return std::string("--");
        return std::to_string(value) + text("IDC_UNIT_MM");
    };
    // The QRS-onset to T-middle interval is no QTc: the QTc bounds would
    // hide every value of it, so each measured one is printed.
    const auto qtmPart = [&](int value) { return qtPart(value, 1e9, 0); };
    for (int r = 1; r <= leads; ++r) {
        const ReportRect& row = regions[static_cast<size_t>(r)];
        const int i = r - 1;
        for (int k = 0; k < 5; ++k) {
            const int qt = qtTable[k * leads + i];
            if (qt < 0 || (qt != static_cast<int>(qtMax) && qt != static_cast<int>(qtMin)))
                continue;
            const std::string qtText = qtPart(qt, qtMax, qtMin);
            const std::string cell = qtText + "/" + qtmPart(qtmTable[k * leads + i]);
            const ReportSize extent = dc->GetTextExtent(qtText);
            const ReportSize whole = dc->GetTextExtent(cell);
            const int y = row.top + (k + 1) * (row.Height() / 5);
            const int right = row.right - u25 - (whole.cx - extent.cx);
            const ReportRect highlight {right - extent.cx, y - extent.cy, right, y};
            const ReportBrush oldBrush = dc->SelectBrush(qt == static_cast<int>(qtMax) ? m_greyBrush : m_hollowBrush);
            dc->Rectangle(highlight);
            dc->SelectBrush(oldBrush);
        }
    }
    (void)small;
    dc->SelectPen(oldPen);

    // Texts: the two result cells, the table, the speed and gain caption.
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    dc->SelectFont(m_fontText75);
    const ReportRect& cellA = regions[static_cast<size_t>(leads + 1)];
    const ReportRect& cellB = regions[static_cast<size_t>(leads + 2)];
    const int m = std::max(cellA.Height() / 11, 1);
    const std::string labels[10] = {print_qtd::PageText(text, "IDS_TXT_153", "Max QT :"),
                                    print_qtd::PageText(text, "IDS_TXT_154", "Min QT :"),
                                    print_qtd::PageText(text, "IDS_TXT_155", "Mean QT :"),
                                    "QTd :",
                                    "QTcd :",
                                    print_qtd::PageText(text, "IDS_TXT_156", "Max QTc :"),
                                    print_qtd::PageText(text, "IDS_TXT_157", "Min QTc :"),
                                    "QTc :",
                                    "JTd :",
                                    "JTcd :"};
    for (int k = 0; k < 10; ++k) {
        const ReportRect& cell = k < 5 ? cellA : cellB;
        const int y = (2 * (k % 5) + 2) * m + cell.top;
        dc->SetTextAlign(kTaLeft | kTaBottom);
        dc->TextOut(cell.left + u25, y, labels[k]);
        dc->SetTextAlign(kTaRight | kTaBottom);
        const std::string value = print_qtd::Fixed(results[k], 1);
        dc->TextOut(cell.right - u25, y, value == "--" ? value : value + text("IDC_UNIT_MM"));
    }
    dc->SelectFont(m_fontSmall55);
    for (int r = 1; r <= leads; ++r) {
        const ReportRect& row = regions[static_cast<size_t>(r)];
        const int i = r - 1;
        for (int k = 0; k < 5; ++k) {
            const int y = row.top + (k + 1) * (row.Height() / 5);
            dc->SetTextAlign(kTaLeft | kTaBottom);
            dc->TextOut(row.left + u25, y, "QT/QTM(" + std::to_string(k + 1) + ") :");
            dc->SetTextAlign(kTaRight | kTaBottom);
            dc->TextOut(row.right - u25, y,
                        qtPart(qtTable[k * leads + i], qtMax, qtMin) + "/" + qtmPart(qtmTable[k * leads + i]));
        }
    }
    dc->SelectFont(m_fontText75);
    DrawDiagnosisBlock(dc, regions[static_cast<size_t>(leads + 3)], diagText, m_context.currentCase.PhysicianName,
                       nullptr);

    // Each trace right after its lead name.
    const std::string offTip = text("IDS_TXT_LEADFALLTIP");
    const std::string overTip = text("IDS_TXT_LEADOVERTIP");
    dc->SelectFont(m_fontText75);
    const int tipWidth = dc->GetTextExtent(offTip).cx;
    const ReportPen wavePen {kPenSolid, m_wavePenWidth, 0};
    oldPen = dc->SelectPen(wavePen);
    m_markLeadCount = leads;
    m_leadOffLayout = data.leadOffLayout;
    for (int i = 0; i < leads && F > 0; ++i) {
        dc->SetTextAlign(kTaLeft | kTaBottom);
        dc->TextOut(area.left + u25, rowY(i), g_leadNames[i]);
        std::vector<ReportPoint> points;
        points.reserve(static_cast<size_t>(F));
        for (int c = 0; c < F; ++c)
            points.push_back({xOf(c), clampY(yOf(i, columnValue(c, i)))});
        dc->Polyline(points.data(), static_cast<int>(points.size()));
        if (m_context.settings.printStyle)
            DrawTraceBand(dc, points);
        TipState tips;
        for (int c = 0; c < F; ++c) {
            const int frame = firstFrame + c * q;
            DrawLeadOffTip(dc, data.leadOff, tips, frame, q, tipWidth, area.left, points[static_cast<size_t>(c)].y,
                           area, offTip, tmHeight, i, speedIndex, c * q);
            DrawOverloadTip(dc, data.overload, tips, frame, q, tipWidth, area.left, points[static_cast<size_t>(c)].y,
                            area, overTip, tmHeight, i, speedIndex, c * q);
        }
    }
    dc->SelectPen(oldPen);
    // The caption closes the page with a text (the last trace ends there).
    dc->SetTextAlign(kTaRight | kTaTop);
    char gainText[16];
    std::snprintf(gainText, sizeof gainText, "%2.1f", gain);
    dc->TextOut(area.right - u25, area.bottom - (tmHeight + u25),
                print_qtd::Fixed(speed, speedIndex == 0 ? 1 : 0) + text("IDC_UNIT_SPEED") + "  " + gainText +
                    text("IDC_UNIT_GAIN"));
    dc->SelectFont(oldFont);
}
