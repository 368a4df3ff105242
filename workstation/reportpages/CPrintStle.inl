#pragma once

// The ST-level page: every lead as one strip at 25 mm/s and 10 mm/mV,
// each shifted so that its level before the QRS of the strip's second beat
// lies on the strip's centre line, a pointer above the selected beat, the
// beat row, lead-off and overload tips, the speed and gain caption and the
// conclusion. Included at the end of CPrint.h; the members are declared
// there.

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/reportpages/EcgPageData.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

template <typename T>
void CPrint<T>::DrawBeatPointer(T* dc, const ReportRect& rect, int x)
{
    // A pointer 25 x 27 quarter millimetres (1.15 times as tall), its tip
    // at x and at its foot.
    const double q = m_unitsPerQuarterMm;
    const int width = static_cast<int>(25 * q);
    const int height = static_cast<int>(27 * q * 1.15);
    const int left = static_cast<int>(x - q * 5 * 25 / 8 + 0.5);
    const int top = rect.top + rect.Height() / 300;
    const int tipX = left + width * 5 / 8;
    const ReportPoint shape[7] = {
        {left + width / 2, top},
        {left + width * 3 / 4, top},
        {left + width * 3 / 4, top + height / 2},
        {left + width, top + height / 2},
        {tipX, top + height},
        {left + width / 4, top + height / 2},
        {left + width / 2, top + height / 2},
    };
    const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
    const ReportPen oldPen = dc->SelectPen(m_thinPen);
    dc->Polygon(shape, 7);
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
}

template <typename T>
void CPrint<T>::DrawStlePage(T* dc, const ReportRect& rect, const std::string& samplePath, const std::string& beatPath,
                             int beatIndex, int leadCount)
{
    if (dc == nullptr || leadCount < 1 || leadCount > 18)
        return;
    const double q = 118.2 * m_scale;
    const int u25 = static_cast<int>(25 * m_scale);
    constexpr int kStleColumnFrames = 4; // 0.1 mm of paper at 25 mm/s
    const ReportFont oldFont = dc->SelectFont(m_fontText75);
    const int h = dc->GetTextMetrics().height;
    const int rh = (rect.Height() - 3 * h - u25) / leadCount;

    // Beats A (three before the selected one) and B (the selected one).
    const auto position = [&](int index) {
        std::vector<uint8_t> bytes(BeatRecord::kSize, 0);
        if (index >= 0)
            ReadBeatRecords(beatPath, bytes.data(), static_cast<uint32_t>(index), 1);
        return BeatRecord::Decode(bytes.data()).m_items[10].m_nRPos;
    };
    // Any index is safe here: none below 0, and no sum that overflows.
    const int beatA = beatIndex > 3 ? beatIndex - 3 : 0;
    const int64_t startFrame = std::max<int64_t>(0, static_cast<int64_t>(position(beatA)) - 500);

    const std::string folder = std::filesystem::path(samplePath).parent_path().string();
    EcgPageData data;
    std::string error;
    const bool loaded = LoadEcgPageData(folder, leadCount, data, error, false);
    const int W = RoundToInt(rect.Width() / q * 200);
    const int m = loaded ? std::max(0, std::min<int>(W, data.frames - static_cast<int>(startFrame))) : 0;
    const int first = static_cast<int>(startFrame);

    // Lines first: the pointer over beat B and the beat row.
    const int f = position(beatIndex) - first;
    if (f >= 0 && f < m)
        DrawBeatPointer(dc, rect, rect.left + static_cast<int>(f / 200.0 * q));
    if (loaded && data.hasBeatFile)
        DrawPaceMarks(dc, rect, data, first, 1, leadCount, 0);

    // Baselines: the stretch before the QRS of the strip's second beat.
    std::vector<int> base(static_cast<size_t>(leadCount), 2048);
    const BeatWindow window = loaded ? LoadBeatWindow(data, first, first + m) : BeatWindow {};
    std::vector<uint8_t> bytes(BeatRecord::kSize, 0);
    const bool haveRecord =
        window.count >= 1 && ReadBeatRecords(beatPath, bytes.data(), static_cast<uint32_t>(window.first + 1), 1) == 1;
    const BeatRecord record = BeatRecord::Decode(bytes.data());
    for (int j = 0; j < leadCount && loaded; ++j) {
        int64_t sum = 0;
        int n = 0;
        if (haveRecord) {
            const BeatLeadItem& item = record.m_items[j];
            const int from = item.m_nRPos + std::min<int>(item.m_sPOff, 0) - first;
            const int to = item.m_nRPos + std::min<int>(item.m_sQrsOff, 0) - first;
            for (int i = std::max(from, 0); i < to && i < m; ++i, ++n)
                sum += data.Sample(first + i, j);
            base[static_cast<size_t>(j)] = n > 0 ? static_cast<int>(sum / n) : 2048;
        } else {
            for (int i = 0; i < std::min(30, m); ++i)
                sum += data.Sample(first + i, j);
            base[static_cast<size_t>(j)] = static_cast<int>(sum / 30);
        }
    }

    // Texts: the caption; then each lead's name right before its trace.
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    dc->SetTextAlign(kTaRight | kTaTop);
    dc->TextOut(rect.right - u25, rect.bottom - u25 - h,
                "25" + Text("IDC_UNIT_SPEED") + "  10" + Text("IDC_UNIT_GAIN"));
    const std::string offTip = Text("IDS_TXT_LEADFALLTIP");
    const std::string overTip = Text("IDS_TXT_LEADOVERTIP");
    const int tipWidth = dc->GetTextExtent(offTip).cx;
    const ReportPen wavePen {kPenSolid, m_wavePenWidth, 0};
    const ReportPen oldPen = dc->SelectPen(wavePen);
    const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
    m_markLeadCount = leadCount;
    m_leadOffLayout = data.leadOffLayout;
    const double yScale = 0.09 * (m_scale * 118.2 / 20);
    for (int j = 0; j < leadCount && m > 0; ++j) {
        const int y0 = rect.top + 2 * h + u25 + j * rh + rh / 2;
        dc->SetTextAlign(kTaLeft | kTaBottom);
        dc->TextOut(rect.left + static_cast<int>(44 * m_scale), y0 - static_cast<int>(5 * m_scale), g_leadNames[j]);
        // One point per 0.1 mm of paper (4 frames), the frames' value
        // picked as the screen does, so a pacing spike keeps its height.
        std::vector<ReportPoint> points;
        points.reserve(static_cast<size_t>(m / kStleColumnFrames) + 2);
        points.push_back({rect.left, std::clamp(y0, rect.top, rect.bottom)});
        for (int i = 0; i + kStleColumnFrames <= m; i += kStleColumnFrames) {
            const int frame = first + i;
            const uint8_t* pace =
                data.pace.size() >= static_cast<size_t>(frame + kStleColumnFrames) ? data.pace.data() + frame : nullptr;
            const int value = PickColumnSample(data.samples.data() + static_cast<size_t>(frame) * leadCount, pace, 0,
                                               kStleColumnFrames, leadCount, j);
            const int x = rect.left + RoundToInt(i / 200.0 * q);
            const int y = y0 - RoundToInt((value - base[static_cast<size_t>(j)]) * yScale);
            points.push_back({x, std::clamp(y, rect.top, rect.bottom)});
        }
        dc->Polyline(points.data(), static_cast<int>(points.size()));
        if (m_context.settings.printStyle)
            DrawTraceBand(dc, points);
        TipState tips;
        for (size_t c = 1; c < points.size(); ++c) {
            const int i = static_cast<int>(c - 1) * kStleColumnFrames;
            const ReportPoint& p = points[c];
            DrawLeadOffTip(dc, data.leadOff, tips, first + i, kStleColumnFrames, tipWidth, rect.left, p.y, rect, offTip,
                           h, j, 1, i);
            DrawOverloadTip(dc, data.overload, tips, first + i, kStleColumnFrames, tipWidth, rect.left, p.y, rect,
                            overTip, h, j, 1, i);
        }
    }
    // A text closes the last trace.
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(rect.left + u25, rect.top + u25 / 2, " ");
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawStlePages(T* dc, const ReportRect& page, const CCaseReadState& state, const std::string& conclusion,
                              int beatIndex, int leadCount, const ReportRect& rect, int boxMode)
{
    const CasePaths& paths = CCaseReadStateDoor::Paths(state);
    DrawStlePages(dc, page, paths.filtered[kWilsonLeads], paths.beats[kWilsonLeads], conclusion, beatIndex, leadCount,
                  rect, boxMode);
}

template <typename T>
void CPrint<T>::DrawStlePages(T* dc, const ReportRect& page, const std::string& samplePath, const std::string& beatPath,
                              const std::string& conclusion, int beatIndex, int leadCount, const ReportRect& rect,
                              int boxMode)
{
    if (dc == nullptr)
        return;
    PageRegions regions {};
    if (boxMode != 0) {
        LayoutPage(32, regions, dc, rect, 12, 0);
    } else {
        DrawReportHeader(dc, page, "STLE", 7);
        LayoutPage(13, regions, dc, page, 12, 0);
    }
    DrawGrid(dc, regions[0]);
    DrawStlePage(dc, regions[0], samplePath, beatPath, beatIndex, leadCount);
    DrawDiagnosisBlock(dc, regions[1], conclusion, m_context.currentCase.PhysicianName, nullptr);
}
