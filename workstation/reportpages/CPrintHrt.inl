#pragma once

// The HRT page: the RR intervals of the shown event and the mean sequence
// of all events (with each position's range and its maximum, mean and
// minimum), each with TO in percent, TS in ms per RR interval, the RR
// deviation and the heart rate; the case's beat and event counts with the
// patient's age; the diagnosis block. Included at the end of CPrint.h; the
// members are declared there. Labels come from the language and the
// values are formatted here: no language text is used as a format.

#include "workstation/core/NumberUtils.h"
#include "workstation/report/BoxPrintParams.h"
#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/HrtDisplay.h"
#include "workstation/modules/variability/HrtResultFile.h"
#include "workstation/reportpages/HrtPrintParams.h"

#include <algorithm>
#include <cstdio>
#include <string>

template <typename T>
void CPrint<T>::DrawHrtPages(T* dc, const ReportRect& rect, const HrtFileContents& contents, bool inBox)
{
    if (dc == nullptr)
        return;
    PageRegions regions {};
    if (inBox) {
        LayoutPage(33, regions, dc, rect, 12, 0);
    } else {
        DrawReportHeader(dc, rect, "HRT", 8);
        LayoutPage(12, regions, dc, rect, 12, 0);
    }
    if (contents.eventCount > 0) {
        DrawHrtChartsPage(dc, regions[0], regions[1], contents);
    } else {
        const ReportFont oldFont = dc->SelectFont(m_fontBold70);
        ReportRect box = regions[0];
        dc->DrawText(HrvText("IDS_TXT_HRT23", "No turbulence event in this case"), box,
                     kDtCenter | kDtVCenter | kDtSingleLine);
        dc->SelectFont(oldFont);
    }
    DrawHrtTablePage(dc, regions, contents.eventCount);
}

template <typename T>
bool CPrint<T>::PrintHrtReport(T* dc, const ReportRect& page, int leads)
{
    // The stored file when it belongs to the case's events, else worked
    // out in memory: a page writes nothing under its read hold.
    CCaseFolderRead held;
    const CasePaths& paths = print_boxes::HoldPage(m_context, held);
    CCalcHRT calc(leads, paths);
    HrtFileContents contents;
    FindHrtFile(calc, paths.hrt, contents);
    DrawHrtPages(dc, page, contents, false);
    return true;
}

template <typename T>
void CPrint<T>::DrawHrtChartsPage(T* dc, const ReportRect& region0, const ReportRect& region1, const HrtFileContents& c)
{
    const ReportFont oldFont = dc->SelectFont(m_fontBold70);
    const ReportTextMetrics metrics = dc->GetTextMetrics();
    const int th = metrics.height, aw = metrics.averageCharWidth;
    const ReportRect plot1 = InsetRect(region0, 6 * aw, th, 3 * aw, 4 * th);
    const ReportRect legend1 {plot1.left, plot1.bottom + th, plot1.right, plot1.bottom + 4 * th};
    const ReportRect plot2 = InsetRect(region1, 6 * aw, th, 3 * aw, 8 * th);
    const ReportRect legend2 {plot2.left, plot2.bottom + 5 * th, plot2.right, plot2.bottom + 8 * th};
    dc->SetBkMode(kTransparent);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaTop);
    const std::string title1 = HrvText("IDS_TXT_HRT8", "Event") + " " + std::to_string(c.eventIndex + 1);
    const ReportSize extent1 = dc->GetTextExtent(title1);
    dc->TextOut(plot1.left + (plot1.Width() - extent1.cx) / 2, plot1.top + th / 2, title1);
    DrawHrtChartFrame(dc, plot1, legend1, extent1.cy, c.event);
    const std::string title2 = HrvText("IDS_TXT_HRT7", "Average of all events");
    const ReportSize extent2 = dc->GetTextExtent(title2);
    dc->TextOut(plot2.left + (plot2.Width() - extent2.cx) / 2, plot2.top + th / 2, title2);
    DrawHrtChartFrame(dc, plot2, legend2, extent1.cy, c.average);
    DrawHrtRangeBars(dc, plot2, extent1.cy, c.meanRR, c.maxRR, c.minRR);
    DrawHrtIntervalCurve(dc, plot2, c.meanRR, c.average);
    DrawHrtIntervalCurve(dc, plot1, c.eventRR, c.event);
    dc->SetTextAlign(oldAlign);
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawHrtChartFrame(T* dc, const ReportRect& plot, const ReportRect& legend, int e, const HrtResult& r)
{
    const double s = m_scale;
    const double xs = plot.Width() / 23.0, ys = plot.Height() / 6.0;
    const int L = plot.left, B = plot.bottom;
    dc->MoveTo(L, B);
    dc->LineTo(L, plot.top);
    dc->MoveTo(L, B);
    dc->LineTo(plot.right, B);
    dc->SetTextAlign(kTaRight | kTaTop);
    for (int k = 0; k <= 6; ++k) {
        const int y = B - static_cast<int>(k * ys);
        if (k > 0) {
            dc->MoveTo(L, y);
            dc->LineTo(L + static_cast<int>(30 * s), y);
        }
        dc->TextOut(L - static_cast<int>(10 * s), y - e / 2, std::to_string(300 * k + 300));
    }
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(L + static_cast<int>(30 * s), plot.top + e / 2, "RR(ms)");
    dc->SetTextAlign(kTaCenter | kTaTop);
    for (int k = 0; k <= 23; ++k) {
        const int x = L + static_cast<int>(k * xs);
        if (k > 0) {
            dc->MoveTo(x, B - static_cast<int>(15 * s));
            dc->LineTo(x, B + static_cast<int>(15 * s));
        }
        dc->TextOut(x, B + static_cast<int>(15 * s), std::to_string(k - 3));
    }
    // TO in percent, TS in ms per RR interval, the deviation in ms, the rate.
    dc->SetTextAlign(kTaLeft | kTaTop);
    const int lw = legend.Width() / 4, y = legend.top + e;
    dc->TextOut(legend.left, y, HrvText("IDS_TXT_HRT24", "TO") + ": " + print_hrt::Format("%.2f %%", r.to * 100));
    dc->TextOut(legend.left + lw, y, HrvText("IDS_TXT_HRT25", "TS") + ": " + print_hrt::Format("%.2f ms/RR", r.ts));
    dc->TextOut(legend.left + 2 * lw, y,
                HrvText("IDS_TXT_HRT26", "RR deviation") + ": " + print_hrt::Format("%.2f ms", r.deviation));
    dc->TextOut(legend.left + 3 * lw, y,
                HrvText("IDS_TXT_HRT27", "Heart rate") + ": " + std::to_string(r.heartRate) +
                    HrvText("IDS_TXT_107", " bpm"));
}

template <typename T>
void CPrint<T>::DrawHrtIntervalCurve(T* dc, const ReportRect& plot, const HrtFileContents::Window& rr,
                                     const HrtResult& r)
{
    const double s = m_scale;
    const double xs = plot.Width() / 23.0, ys = plot.Height() / 6.0;
    const auto X = [&](double i) { return plot.left + static_cast<int>((i + 1) * xs); };
    const auto Y = [&](double v) { return plot.bottom - static_cast<int>((v / 300 - 1) * ys); };
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenDot, 1, Rgb(127, 127, 127)});
    const int m0 = Y((rr[0] + rr[1]) / 2);
    dc->MoveTo(plot.left + 1, m0);
    dc->LineTo(plot.right - 1, m0);
    dc->SelectPen(ReportPen {kPenSolid, 2, 0});
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {false, 0});
    const int d = static_cast<int>(20 * s);
    std::vector<ReportPoint> points;
    for (size_t i = 0; i < rr.size(); ++i) {
        const ReportPoint p {X(static_cast<double>(i)), Y(rr[i])};
        dc->Ellipse(p.x - d, p.y - d, p.x + d, p.y + d);
        points.push_back(p);
    }
    dc->Polyline(points.data(), static_cast<int>(points.size()));
    dc->SelectBrush(ReportBrush {true, 0});
    const int m1 = Y((rr[4] + rr[5]) / 2);
    dc->MoveTo(X(4), m1);
    dc->LineTo(X(5), m1);
    // The regression line over the steepest run: value TS x k + intercept
    // at window position k.
    if (r.slopeStart > 0) {
        const int a = r.slopeStart, b = a + kHrtSlopeRun - 1;
        dc->SelectPen(ReportPen {kPenSolid, 3, Rgb(230, 0, 0)});
        dc->MoveTo(X(a), Y(r.ts * a + r.intercept));
        dc->LineTo(X(b), Y(r.ts * b + r.intercept));
    }
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
}

template <typename T>
void CPrint<T>::DrawHrtRangeBars(T* dc, const ReportRect& plot, int h, const HrtFileContents::Window& mean,
                                 const HrtFileContents::Window& maximum, const HrtFileContents::Window& minimum)
{
    const double s = m_scale;
    const double xs = plot.Width() / 23.0, ys = plot.Height() / 6.0;
    const auto X = [&](double i) { return plot.left + static_cast<int>((i + 1) * xs); };
    const auto Y = [&](double v) { return plot.bottom - static_cast<int>((v / 300 - 1) * ys); };
    const int rows[3] = {plot.bottom + h + static_cast<int>(30 * s), plot.bottom + 2 * h + static_cast<int>(30 * s),
                         plot.bottom + 3 * h + static_cast<int>(30 * s)};
    dc->SetTextAlign(kTaRight | kTaTop);
    dc->TextOut(plot.left - static_cast<int>(10 * s), rows[0], HrvText("IDS_TXT_HRT20", "Max"));
    dc->TextOut(plot.left - static_cast<int>(10 * s), rows[1], HrvText("IDS_TXT_HRT22", "Mean"));
    dc->TextOut(plot.left - static_cast<int>(10 * s), rows[2], HrvText("IDS_TXT_HRT21", "Min"));
    const ReportFont oldFont = dc->SelectFont(m_fontTiny45);
    dc->SetTextAlign(kTaCenter | kTaTop);
    const int w = static_cast<int>(15 * s);
    for (size_t i = 0; i < mean.size(); ++i) {
        const int x = X(static_cast<double>(i)), top = Y(maximum[i]), low = Y(minimum[i]);
        dc->MoveTo(x - w, top);
        dc->LineTo(x + w, top);
        dc->MoveTo(x, top);
        dc->LineTo(x, low);
        dc->MoveTo(x - w, low);
        dc->LineTo(x + w, low);
        dc->TextOut(x, rows[0], std::to_string(maximum[i]));
        dc->TextOut(x, rows[1], std::to_string(mean[i]));
        dc->TextOut(x, rows[2], std::to_string(minimum[i]));
    }
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawHrtTablePage(T* dc, const PageRegions& regions, int eventCount)
{
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    CCaseFolderRead held;
    const CasePaths& paths = print_boxes::HoldPage(m_context, held);
    const HrtBeatCounts counts = CountHrtBeats(paths.beats[kWilsonLeads]);
    const ReportRect& r = regions[2];
    const int x = r.left + r.Width() / 5, lh = r.Height() / 5, y0 = r.top + static_cast<int>(30 * m_scale);
    dc->SetTextAlign(kTaLeft | kTaTop);
    const int age = HrtAgeYears(m_context.currentCase.CaseAge);
    const std::pair<std::string, std::string> rows[5] = {
        {HrvText("IDS_TXT_HRT3", "Beats"), std::to_string(counts.total)},
        {HrvText("IDS_TXT_HRT4", "Normal beats"), std::to_string(counts.normal)},
        {HrvText("IDS_TXT_HRT6", "Events"), std::to_string(std::max(0, eventCount))},
        {HrvText("IDS_TXT_HRT5", "Ventricular beats"), std::to_string(counts.ventricular)},
        {HrvText("IDS_TXT_HRT14", "Age"), age == kUnknownAge ? std::string("--") : std::to_string(age)},
    };
    for (int i = 0; i < 5; ++i)
        dc->TextOut(x, y0 + i * lh, rows[i].first + ": " + rows[i].second);
    DrawDiagnosisBlock(dc, regions[3], std::string(), m_context.currentCase.PhysicianName, nullptr);
    dc->SelectFont(oldFont);
}
