#pragma once

// The TVCG page: a strip of the three Frank leads and their time-vector
// loops along the time axis, and below it the spatial loop of one beat in
// each of the three planes. Included at the end of CPrint.h; the members
// are declared there.

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/reportpages/PlanePictures.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace print_tvcg {

// Beat records of a beat file from `first`; fewer (or none) near its end.
inline std::vector<BeatRecord> ReadBeats(const std::string& path, uint32_t first, uint32_t count)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * BeatRecord::kSize);
    const uint32_t read = bytes.empty() ? 0 : ReadBeatRecords(path, bytes.data(), first, count);
    std::vector<BeatRecord> beats;
    for (uint32_t i = 0; i < read; ++i)
        beats.push_back(BeatRecord::Decode(bytes.data() + static_cast<size_t>(i) * BeatRecord::kSize));
    return beats;
}

// `frames` X, Y, Z frames from frame `first`; zero where the file holds
// none.
inline std::vector<int16_t> ReadXyz(const std::string& path, int64_t first, int64_t frames)
{
    std::vector<int16_t> data(static_cast<size_t>(std::max<int64_t>(0, frames)) * 3, 0);
    if (!data.empty() && first >= 0 && first * 6 <= UINT32_MAX && data.size() * 2 <= UINT32_MAX)
        ReadSampleBlock(path, data.data(), static_cast<uint32_t>(first * 6), static_cast<uint32_t>(data.size() * 2), 3);
    return data;
}

} // namespace print_tvcg

template <typename T>
void CPrint<T>::DrawTvcgPage(T* dc, const ReportRect& page, int selectedBeat, std::string samplePath,
                             std::string beatPath, int64_t start, int64_t length, int speedIndex, int stripGainIndex,
                             int loopGainIndex, int traceSelection)
{
    if (dc == nullptr)
        return;
    static const int kLoopGains[3] = {5, 10, 20};
    static const double kStripGains[3] = {5.0, 10.0, 20.0};
    PageRegions regions {};
    LayoutPage(6, regions, dc, page, 12, 0);
    DrawReportHeader(dc, page, "TVCG", 13);
    for (int r = 0; r < 4; ++r)
        DrawGrid(dc, regions[r]);
    for (int plane = 0; plane < 3; ++plane) {
        DrawVcgAxisLabels(dc, regions[plane + 1], plane);
        DrawTvcgPlaneLoop(dc, regions[plane + 1], plane, selectedBeat, samplePath, beatPath,
                          kLoopGains[std::clamp(loopGainIndex, 0, 2)]);
    }
    DrawTvcgTraces(dc, regions[0], start, length, samplePath, beatPath, selectedBeat, speedIndex,
                   kStripGains[std::clamp(stripGainIndex, 0, 2)], traceSelection);
}

template <typename T>
void CPrint<T>::PrintTvcgReport(T* dc, const ReportRect& page, int)
{
    CCaseFolderRead held;
    const CasePaths& paths = print_boxes::HoldPage(m_context, held);
    const std::string& samples = paths.filtered[kFrankLeads];
    DrawTvcgPage(dc, page, 0, samples, paths.beats[kFrankLeads], 0, static_cast<int64_t>(GetFileLength(samples)), 1, 1,
                 1, 3);
}

template <typename T>
void CPrint<T>::DrawVcgAxisLabels(T* dc, const ReportRect& box, int plane)
{
    const double u = m_unitsPerQuarterMm;
    const int L = box.left, Tp = box.top, R = box.right, B = box.bottom;
    const int W = box.Width(), H = box.Height();
    const int cx = L + W / 2, cy = Tp + H / 2;
    const auto at = [](double v) { return static_cast<int>(v); };
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 1, 0});
    dc->MoveTo(at(L + 10 * u), cy);
    dc->LineTo(at(R - 10 * u), cy);
    dc->MoveTo(at(R - 18 * u), at(cy - 2 * u));
    dc->LineTo(at(R - 10 * u), cy);
    dc->LineTo(at(R - 18 * u), at(cy + 2 * u));
    dc->MoveTo(cx, at(Tp + 10 * u));
    dc->LineTo(cx, at(B - 10 * u));
    dc->MoveTo(at(cx - 2 * u), at(B - 18 * u));
    dc->LineTo(cx, at(B - 10 * u));
    dc->LineTo(at(cx + 2 * u), at(B - 18 * u));
    dc->SelectPen(oldPen);

    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetTextColor(0);
    dc->SetTextAlign(kTaLeft | kTaBottom);
    dc->TextOut(at(R - 30 * u), cy - H / 40, print_tvcg::AxisName(plane == 2 ? 2 : 0));
    dc->TextOut(cx + W / 50, at(B - 30 * u), print_tvcg::AxisName(plane == 1 ? 2 : 1));
    static const char* const kCaptions[3] = {"IDS_TXT_063", "IDS_TXT_064", "IDS_TXT_065"};
    // A renderer without a language file (report_case) still names the plane.
    static const char* const kEnglish[3] = {"X-Y plane", "X-Z plane", "Z-Y plane"};
    std::string caption = Text(kCaptions[std::clamp(plane, 0, 2)]);
    if (caption.empty())
        caption = kEnglish[std::clamp(plane, 0, 2)];
    if (CSystemSettingStore::FrankStandard == 0) {
        print_tvcg::ReplaceAll(caption, "X", "Vx");
        print_tvcg::ReplaceAll(caption, "Y", "Vy");
        print_tvcg::ReplaceAll(caption, "Z", "Vz");
    }
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->SetBkMode(kTransparent);
    const int margin = static_cast<int>(25 * m_scale);
    dc->TextOut(L + margin, Tp + margin, caption);

    // The plane's picture below the caption, drawn rather than loaded.
    const int top = Tp + std::abs(dc->GetTextMetrics().height) + 2 * margin;
    const ReportRect picture {L + margin, top, L + margin + at(40 * u), top + at(52 * u)};
    if (picture.bottom < B && picture.right < R)
        print_tvcg::DrawPlanePicture(dc, picture, plane);
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawTvcgPlaneLoop(T* dc, const ReportRect& box, int plane, int selectedBeat, std::string samplePath,
                                  std::string beatPath, int loopGain)
{
    const int cx = box.left + box.Width() / 2, cy = box.top + box.Height() / 2;
    const std::vector<BeatRecord> beats = selectedBeat >= 0
                                              ? print_tvcg::ReadBeats(beatPath, static_cast<uint32_t>(selectedBeat), 2)
                                              : std::vector<BeatRecord> {};
    int64_t pre = 0, post = 0, position = 0, reference = 0;
    if (!beats.empty() && beats[0].m_items[0].m_nRPos >= 0) {
        position = beats[0].m_items[0].m_nRPos;
        pre = std::min<int64_t>(position, 400);
        // A beat without a successor, or one whose interval is not a
        // length, shows no samples after it.
        post = beats.size() > 1 ? std::clamp<int64_t>(beats[1].m_nRR, 0, 600) : 0;
        reference = pre + beats[0].m_items[0].m_sQrsOn;
    }
    const int64_t n = pre + post;
    const std::vector<int16_t> xyz = print_tvcg::ReadXyz(samplePath, position - pre, n);
    const int h = plane == 2 ? 2 : 0;
    const int v = plane == 1 ? 2 : 1;
    const double f = loopGain / 10.0 * 0.09 * 118.2 * m_scale / 20;
    const auto value = [&](int64_t i, int lead) {
        return i >= 0 && i < n ? xyz[static_cast<size_t>(i * 3 + lead)] : 0;
    };
    const auto inside = [&](const ReportPoint& p) {
        return p.x >= box.left && p.x <= box.right && p.y >= box.top && p.y <= box.bottom;
    };
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
    std::vector<ReportPoint> run;
    const auto flush = [&] {
        if (run.size() >= 2)
            dc->Polyline(run.data(), static_cast<int>(run.size()));
        run.clear();
    };
    for (int64_t i = 0; i < n; ++i) {
        const ReportPoint p {static_cast<int>(cx + (value(i, h) - value(reference, h)) * f),
                             static_cast<int>(cy + (value(i, v) - value(reference, v)) * f)};
        // Steps that leave the box are not drawn.
        if (!inside(p)) {
            flush();
            continue;
        }
        run.push_back(p);
    }
    flush();
    dc->SelectPen(oldPen);

    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetTextAlign(kTaRight | kTaTop);
    dc->TextOut(box.right - static_cast<int>(25 * m_scale), box.top + static_cast<int>(25 * m_scale),
                std::to_string(loopGain) + Text("IDC_UNIT_GAIN"));
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawTvcgTraces(T* dc, const ReportRect& strip, int64_t start, int64_t length, std::string samplePath,
                               std::string beatPath, int selectedBeat, int speedIndex, double stripGain,
                               int traceSelection)
{
    static const double kSpeeds[3] = {12.5, 25, 50};
    const double speed = speedIndex >= 0 && speedIndex <= 2 ? kSpeeds[speedIndex] : 25;
    const double u = m_unitsPerQuarterMm;
    const int L = strip.left, Tp = strip.top, R = strip.right, B = strip.bottom;
    const int W = strip.Width(), H = strip.Height();
    int64_t S = std::max<int64_t>(0, start);
    if ((S / 2) % 3 != 0)
        S -= 2;
    const int64_t firstFrame = S / 6;

    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    const std::string offText = Text("IDS_TXT_LEADFALLTIP");
    const std::string overText = Text("IDS_TXT_LEADOVERTIP");
    const int tipSpacing = dc->GetTextExtent(offText).cx;
    const int textHeight = dc->GetTextMetrics().height;

    {
        EcgPageData beatData;
        beatData.channels = 3;
        beatData.frames = static_cast<int>(std::min<uint64_t>(GetFileLength(samplePath) / 6, INT32_MAX));
        beatData.beats = ReadEcgBeats(beatPath, 3);
        beatData.hasBeatFile = !beatData.beats.empty();
        DrawPaceMarks(dc, strip, beatData, static_cast<int>(std::min<int64_t>(firstFrame, INT32_MAX)), speedIndex, 3,
                      0);
    }
    dc->SelectFont(m_fontText80);
    const int beatCount = static_cast<int>(GetFileLength(beatPath) / BeatRecord::kSize);
    const std::vector<BeatRecord> beats = print_tvcg::ReadBeats(beatPath, 0, static_cast<uint32_t>(beatCount));
    if (selectedBeat >= 0 && static_cast<size_t>(selectedBeat) < beats.size()) {
        // The selected beat: a small pointer above the strip's top edge.
        const int x = static_cast<int>(L + (beats[static_cast<size_t>(selectedBeat)].m_items[0].m_nRPos - firstFrame) /
                                               (250 / speed) * u);
        if (x >= L && x <= R) {
            const ReportPoint p[4] = {{x, Tp},
                                      {static_cast<int>(x - 2 * u), static_cast<int>(Tp - 4 * u)},
                                      {static_cast<int>(x + 2 * u), static_cast<int>(Tp - 4 * u)},
                                      {x, Tp}};
            dc->Polyline(p, 4);
        }
    }

    std::string caption;
    const auto add = [&](bool on, const char* name) {
        if (!on)
            return;
        if (!caption.empty())
            caption += "+";
        caption += name;
    };
    // A live recording's print shows the filters of the recording.
    const PrintSettings& set = m_context.settings;
    const bool live = m_context.realTimePrint;
    add(live ? m_context.acqFilter50Hz : set.filter50Hz, "AC");
    add(live ? m_context.acqFilterBase : set.filterBase, "DFT");
    add(live ? m_context.acqFilterEmg : set.filterEmg, "EMG");
    caption += "    ";
    caption += speedIndex == 0 ? "12.5" : speedIndex == 1 ? "25" : "50";
    caption += Text("IDC_UNIT_SPEED") + "  " + DoubleToText(stripGain, 0) + Text("IDC_UNIT_GAIN");
    dc->SetTextAlign(kTaRight | kTaBaseline);
    dc->TextOut(R - static_cast<int>(25 * m_scale), B - static_cast<int>(25 * m_scale), caption);

    // The whole recording, but never more than the file holds.
    const int64_t fileFrames = static_cast<int64_t>(GetFileLength(samplePath) / 6);
    const int64_t frames = std::min<int64_t>(std::max<int64_t>(0, length) / 6, fileFrames);
    const std::vector<int16_t> xyz = print_tvcg::ReadXyz(samplePath, 0, frames);
    const int64_t values = frames * 3;
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, 3, 0});

    const int64_t m = std::min<int64_t>(static_cast<int64_t>(W / u * 250 / speed),
                                        static_cast<int64_t>((std::max<int64_t>(0, length) - S) / 6 + 20 * u));
    CCaseFolderRead held;
    const CasePaths& paths = print_boxes::HoldPage(m_context, held);
    const int markSkip = GetFileLength(paths.raw[kFrankLeads]) == GetFileLength(samplePath) ? 0 : 1109;
    const int64_t markCount = std::max<int64_t>(0, m) * static_cast<int64_t>(250 / speed);
    std::vector<uint8_t> lost, over;
    const bool haveLost =
        print_boxes::ReadEntries(paths.leadOff[kFrankLeads], firstFrame + markSkip, markCount, 2, lost);
    const bool haveOver =
        print_boxes::ReadEntries(paths.overload[kFrankLeads], firstFrame + markSkip, markCount, 2, over);
    const auto sample = [&](int64_t frame, int lead) {
        return frame >= 0 && frame < frames ? xyz[static_cast<size_t>(frame * 3 + lead)] : 0;
    };

    // Baselines: the stretch before the QRS of a beat inside the strip, or
    // the first samples of the file.
    int baseline[3] = {0, 0, 0};
    const BeatRecord* reference = nullptr;
    if (beats.size() >= 3) {
        for (const BeatRecord& beat : beats) {
            const BeatLeadItem& item = beat.m_items[0];
            if (item.m_nRPos + std::min<int>(0, item.m_sPOn) >= firstFrame &&
                item.m_nRPos + std::min<int>(0, item.m_sQrsOn) < frames) {
                reference = &beat;
                break;
            }
        }
    }
    for (int lead = 0; lead < 3; ++lead) {
        int64_t from = 0, to = std::min<int64_t>(30, std::max<int64_t>(0, m));
        if (reference != nullptr) {
            const BeatLeadItem& item = reference->m_items[lead];
            from = item.m_nRPos + std::min<int>(0, item.m_sPOn);
            to = item.m_nRPos + std::min<int>(0, item.m_sQrsOn);
        }
        int64_t sum = 0, count = 0;
        for (int64_t f = from; f < to; ++f, ++count)
            sum += sample(f, lead);
        baseline[lead] = count > 0 ? static_cast<int>(sum / count) : 0;
    }

    static const int kLoopH[3] = {0, 0, 2};
    static const int kLoopW[3] = {1, 2, 1};
    const double k = stripGain / 10 * 0.09 * 118.2 * m_scale / 20;
    const auto tx = [&](int64_t j) { return RoundToInt(j / (5000 / speed) * 118.2 * m_scale); };
    const std::string names[6] = {print_tvcg::AxisName(0),
                                  print_tvcg::AxisName(1),
                                  print_tvcg::AxisName(2),
                                  print_tvcg::AxisName(0) + "-" + print_tvcg::AxisName(1),
                                  print_tvcg::AxisName(0) + "-" + print_tvcg::AxisName(2),
                                  print_tvcg::AxisName(2) + "-" + print_tvcg::AxisName(1)};
    const int64_t last = std::min<int64_t>(values - 1, m);
    for (int t = 0; t < 6; ++t) {
        if (traceSelection != 3 && t != traceSelection)
            continue;
        if (t >= 3 && beats.empty())
            continue;
        const int y0 =
            traceSelection == 3 ? Tp + static_cast<int>(40 * u + (2 * t + 1) * (H - 40 * u) / 12) : Tp + H / 2;
        std::vector<ReportPoint> points;
        int lastTip = -1;
        bool offRun = false, overRun = false;
        std::vector<print_boxes::PendingText> tips;
        for (int64_t j = 0; j < last && firstFrame + j + 1 < values / 3 - 1; ++j) {
            const int64_t frame = firstFrame + j;
            int x = L + tx(j);
            int y;
            if (t < 3) {
                y = y0 - static_cast<int>(k * (sample(frame, t) - baseline[t]));
            } else {
                const int hLead = kLoopH[t - 3], wLead = kLoopW[t - 3];
                x += static_cast<int>(k * sample(frame, hLead));
                y = y0 + static_cast<int>(k * (sample(frame, wLead) - baseline[wLead]));
            }
            y = std::clamp(y, Tp, B);
            points.push_back({x, y});
            // A mark belongs to a frame, so every trace shows the same tips.
            const bool off = haveLost && print_boxes::WordAt(lost, j) != 0;
            const bool spaced = lastTip < 0 || tipSpacing < tx(j) - lastTip;
            if (off) {
                if (!offRun && !overRun && spaced) {
                    tips.push_back({x, static_cast<int>(y - 2.5 * textHeight), offText});
                    lastTip = tx(j);
                }
                offRun = true;
                continue;
            }
            offRun = false;
            const bool overloaded = haveOver && print_boxes::WordAt(over, j) != 0;
            if (overloaded && !overRun && (lastTip < 0 || tipSpacing < tx(j) - lastTip)) {
                tips.push_back({x, static_cast<int>(y - 2.5 * textHeight), overText});
                lastTip = tx(j);
            }
            overRun = overloaded;
        }
        if (points.empty())
            continue;
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->TextOut(L + static_cast<int>(25 * m_scale), y0 - textHeight - static_cast<int>(25 * m_scale), names[t]);
        // The loop traces wander sideways: keep every trace inside the strip.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(strip);
        if (points.size() == 1)
            points.push_back(points.front());
        dc->Polyline(points.data(), static_cast<int>(points.size()));
        dc->RestoreDC(saved);
        for (const print_boxes::PendingText& tip : tips)
            dc->TextOut(tip.x, tip.y, tip.text);
    }
    dc->SelectPen(oldPen);
    dc->SelectFont(oldFont);
}
