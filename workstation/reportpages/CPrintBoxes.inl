#pragma once

// The wave boxes of report templates: the 12-lead box, the long-lead box,
// the rhythm strips and the amplitude column. Included at the end of
// CPrint.h; the members are declared there.
//
// Time runs to the right (device x), voltage up; one 5-mm square is
// 118.2 x m_scale units. Every trace point is kept inside its box: y is
// limited to the box bottom, then to the box top as passed in.

#include "workstation/analysis/BodyAmplitude.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/LeadOffMaps.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/ProgramLog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace print_boxes {

// Paper and amplitude arithmetic shared by the wave boxes.
struct WaveUnits {
    double square = 118.2; // units per 5-mm square
    double speed = 25;     // mm/s
    double gain = 10;      // mm/mV
    int step = 10;         // frames per quarter millimetre
    int gap = 300;         // frames left blank at a column start (7.5 mm)
    double mm = 23.64;     // units per millimetre
    int pulseWidth = 0;
    int pulseHeight = 0;

    WaveUnits(double scale, int speedIndex, double gainMmPerMv)
    {
        static const double kSpeeds[3] = {12.5, 25, 50};
        square = 118.2 * scale;
        speed = speedIndex >= 0 && speedIndex <= 2 ? kSpeeds[speedIndex] : 25;
        step = static_cast<int>(250 / speed);
        gap = 30 * step;
        mm = square / 5;
        pulseWidth = static_cast<int>(speed / 25 * 4 * square / 5);
        SetGain(gainMmPerMv);
    }
    void SetGain(double g)
    {
        gain = g;
        pulseHeight = static_cast<int>(gain / 10 * 2 * square);
    }
    int X(int64_t frame) const { return RoundToInt(static_cast<double>(frame) / (5000 / speed) * square); }
    int FramesFor(double width) const { return RoundToInt(width / square * 5000 / speed); }
    int Y(int baseY, int value) const
    {
        return baseY - RoundToInt((value - 2048) * (gain / 10) * 0.09 * (square / 20));
    }
    // The decimated traces truncate instead of rounding.
    int YTruncated(int baseY, int value) const
    {
        return static_cast<int>(baseY - (value - 2048) * 0.09 * (square / 20) * gain / 10);
    }
};

inline int ClampY(int y, int top, int bottom)
{
    return std::max(std::min(y, bottom), top);
}

// Whole frames of the sample file after `start`; none for a start outside
// the file (checked signed: a start beyond the end must not wrap).
inline int64_t FramesAfter(uint64_t fileLength, int64_t start, int leadCount)
{
    if (leadCount < 1 || start < 0 || static_cast<uint64_t>(start) >= fileLength)
        return 0;
    return static_cast<int64_t>((fileLength - static_cast<uint64_t>(start)) / 2 / static_cast<uint64_t>(leadCount));
}

// `frames` frames from byte `start`, baseline (2048) where the file holds
// none.
inline std::vector<int16_t> ReadFrames(const std::string& path, int64_t start, int64_t frames, int leadCount)
{
    std::vector<int16_t> buffer(static_cast<size_t>(std::max<int64_t>(0, frames)) * static_cast<size_t>(leadCount),
                                2048);
    if (!buffer.empty() && start >= 0 && start <= std::numeric_limits<uint32_t>::max() &&
        buffer.size() * 2 <= std::numeric_limits<uint32_t>::max())
        ReadSampleBlock(path, buffer.data(), static_cast<uint32_t>(start), static_cast<uint32_t>(buffer.size() * 2),
                        leadCount);
    return buffer;
}

// `count` entries of `entryBytes` bytes from entry `first` of a status or
// mark file, zero where the file holds none. Results: false when the file
// is missing.
inline bool ReadEntries(const std::string& path, int64_t first, int64_t count, int entryBytes,
                        std::vector<uint8_t>& out)
{
    out.assign(static_cast<size_t>(std::max<int64_t>(0, count)) * static_cast<size_t>(entryBytes), 0);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    if (first < 0 || out.empty())
        return true;
    in.seekg(first * entryBytes);
    if (in)
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return true;
}

inline uint16_t WordAt(const std::vector<uint8_t>& bytes, int64_t index)
{
    const size_t at = static_cast<size_t>(index) * 2;
    if (index < 0 || at + 1 >= bytes.size())
        return 0;
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The member files of the page's case, its folder held in `held` while the
// page is drawn: the context's case folder, else the current case. None
// when the folder cannot be held.
inline const CasePaths& HoldPage(const PrintContext& context, CCaseFolderRead& held)
{
    held.Open(context.caseFolder.empty() ? CurrentCaseFolder() : context.caseFolder);
    return held.Paths();
}

// Status entries start 1109 frames into the analysis copy unless the raw
// and the analysis files are the same length.
inline int StatusSkip(const CasePaths& paths, int system)
{
    const std::string& raw = paths.raw[system];
    return !raw.empty() && GetFileLength(raw) == GetFileLength(paths.filtered[system]) ? 0 : 1109;
}

inline std::string LeadNameOf(int channel)
{
    return channel >= 0 && channel < kLeadNameCount ? g_leadNames[channel] : "";
}

// The lead-off and overload tips of one trace segment: each tip marks the
// start of an episode, lead-off wins over overload, and two tips are never
// closer than the width of the lead-off text.
struct TipState {
    bool offActive = false;
    bool overActive = false;
    int lastX = 0;
    void Reset() { *this = TipState {}; }
};

struct PendingText {
    int x = 0;
    int y = 0;
    std::string text;
};

struct TipSource {
    const std::vector<uint8_t>* lost = nullptr; // null: no lead-off tips
    const std::vector<uint8_t>* over = nullptr;
    int leadCount = 12;
    int spacing = 0;
    int lift = 0; // 3/2 of the text height
    std::string offText;
    std::string overText;

    bool Flagged(const std::vector<uint8_t>& words, int64_t entry, int channel, bool leadOff) const
    {
        LeadFlags flags {};
        const uint16_t word = WordAt(words, entry);
        if (leadOff)
            MapLeadOffWord(word, LeadOffLayout::Workstation, leadCount, flags);
        else
            MapLeadOffBits(word, flags);
        return channel >= 0 && channel < kLeadFlagCount && flags[static_cast<size_t>(channel)] != 0;
    }

    // Tests entries first .. first + count - 1 after the point at paper
    // offset `x` (from the trace origin x0) was joined.
    void Test(TipState& state, int64_t first, int count, int channel, int x0, int x, int y,
              std::vector<PendingText>& texts) const
    {
        const auto spaced = [&] { return state.lastX == 0 || x - state.lastX > spacing; };
        if (lost) {
            bool any = false;
            for (int i = 0; i < count && !any; ++i) {
                if (!Flagged(*lost, first + i, channel, true))
                    continue;
                any = true;
                if (!state.offActive && !state.overActive && spaced()) {
                    texts.push_back({x0 + x, y - lift, offText});
                    state.lastX = x;
                }
            }
            state.offActive = any;
        }
        if (!state.offActive && over && spaced()) {
            bool any = false;
            for (int i = 0; i < count && !any; ++i) {
                if (!Flagged(*over, first + i, channel, false))
                    continue;
                any = true;
                if (!state.overActive) {
                    texts.push_back({x0 + x, y - lift, overText});
                    state.lastX = x;
                }
            }
            state.overActive = any;
        }
    }
};

inline std::string FilterNames(bool ac, bool dft, bool emg)
{
    std::string text;
    const auto add = [&](bool on, const char* name) {
        if (!on)
            return;
        if (!text.empty())
            text += "+";
        text += name;
    };
    add(ac, "AC");
    add(dft, "DFT");
    add(emg, "EMG");
    return text;
}

} // namespace print_boxes

template <typename T>
void CPrint<T>::SplitWaveArea(int mode, T* dc, const ReportRect& box, ReportRect* rects, int rows)
{
    if (rects == nullptr)
        return;
    const int L = box.left, Tp = box.top, R = box.right, B = box.bottom;
    const int W = box.Width(), H = box.Height();
    switch (mode) {
    case 0:
        rects[0] = box;
        break;
    case 1: {
        // The column's width is not scaled: 6 squares of 118.2 units.
        const int C = static_cast<int>(R - 6 * 118.2);
        rects[0] = {L, Tp, C, B};
        const int cell = rows > 0 ? H / rows : 0;
        for (int r = 0; r < rows; ++r)
            rects[r + 1] = {C, Tp + r * cell, R, Tp + (r + 1) * cell};
        if (dc == nullptr)
            break;
        dc->SetBkMode(kTransparent);
        const ReportPen oldPen = dc->SelectPen(ReportPen {kPenNull, 0, 0});
        const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {false, Rgb(180, 180, 180)});
        dc->Rectangle(C, Tp, R - (R - C) / 2, B);
        dc->SelectBrush(oldBrush);
        dc->SelectPen(oldPen);
        dc->MoveTo(C, Tp);
        dc->LineTo(C, B);
        dc->LineTo(R, B);
        dc->LineTo(R, Tp);
        dc->LineTo(C, Tp);
        break;
    }
    case 2:
        rects[0] = {L, Tp, R, Tp + H / 2};
        rects[1] = {L, Tp + H / 2, R, B};
        break;
    case 3:
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 6; ++r)
                rects[c * 6 + r] = {L + W * c / 2, Tp + H * r / 6, L + W * (c + 1) / 2, Tp + H * (r + 1) / 6};
        break;
    default:
        break;
    }
}

template <typename T>
void CPrint<T>::DrawBoxPulse(T* dc, int x0, int baseY, int pulseWidth, int pulseHeight, const ReportRect* clamp)
{
    const double mm = 118.2 * m_scale / 5;
    const int halfH = pulseHeight / 2, quarterW = pulseWidth / 4;
    const auto y = [&](int v) { return clamp ? print_boxes::ClampY(v, clamp->top, clamp->bottom) : v; };
    const int xa = static_cast<int>(x0 - mm);
    const int xb = static_cast<int>(x0 - mm - quarterW);
    const int xc = static_cast<int>(x0 - mm - 3 * quarterW);
    const int xd = static_cast<int>(x0 - mm - pulseWidth);
    const ReportPoint p[6] = {{xa, y(baseY + halfH)}, {xb, y(baseY + halfH)}, {xb, y(baseY - halfH)},
                              {xc, y(baseY - halfH)}, {xc, y(baseY + halfH)}, {xd, y(baseY + halfH)}};
    dc->Polyline(p, 6);
}

template <typename T>
void CPrint<T>::DrawWaveBands(T* dc, const std::vector<ReportPoint>& raw, int top, int bottom)
{
    if (raw.size() < 2)
        return;
    const int t = m_waveBandWidth;
    const auto c = [&](int v) { return print_boxes::ClampY(v, top, bottom); };
    // One path of all the bands: the same ink as a band filled per step.
    dc->BeginPath();
    for (size_t i = 1; i < raw.size(); ++i) {
        const ReportPoint& a = raw[i - 1];
        const ReportPoint& b = raw[i];
        const ReportPoint quad[4] = {{a.x, c(a.y)}, {a.x, c(a.y + t)}, {b.x + 1, c(b.y + t)}, {b.x + 1, c(b.y)}};
        dc->Polygon(quad, 4);
    }
    dc->EndPath();
    dc->FillPath();
}

template <typename T>
void CPrint<T>::FlushTrace(T* dc, std::vector<ReportPoint>& points, std::vector<ReportPoint>& raw,
                           std::vector<print_boxes::PendingText>& tips, bool bold, int top, int bottom)
{
    if (points.size() >= 2)
        dc->Polyline(points.data(), static_cast<int>(points.size()));
    if (bold)
        DrawWaveBands(dc, raw, top, bottom);
    // Tips follow their trace, so a report reader pairs each name with the
    // trace drawn right after it.
    for (const print_boxes::PendingText& tip : tips)
        dc->TextOut(tip.x, tip.y, tip.text);
    points.clear();
    raw.clear();
    tips.clear();
}

template <typename T>
bool CPrint<T>::DrawEcgWaves(T* dc, const ReportRect& rect, int leadCount, const std::vector<int>& leadVisible,
                             int64_t startOffset, std::string samplePath, std::string beatPath, int speedIndex,
                             float gain, const std::vector<double>& leadBaselines, WaveStyle waveStyle, int multiLead,
                             int singleLead)
{
    using print_boxes::ClampY;
    if (dc == nullptr || leadCount < 1 || leadCount > 18)
        return false;
    const bool adjust12 = m_context.settings.leadsAdjust;
    const bool adjustSingle = m_context.settings.singleAdjust;
    const bool autoGain = m_context.settings.autoGain;
    const bool bold = m_context.settings.printStyle;
    print_boxes::TipSource tips;
    tips.leadCount = leadCount;
    tips.offText = Text("IDS_TXT_LEADFALLTIP");
    tips.overText = Text("IDS_TXT_LEADOVERTIP");

    // Names and tips in the general text font.
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    tips.spacing = dc->GetTextExtent(tips.offText).cx;
    DrawGrid(dc, rect);
    if (!PathExists(samplePath)) {
        dc->SelectFont(oldFont);
        return false;
    }
    const uint64_t fileLength = GetFileLength(samplePath);
    const int64_t start = std::max<int64_t>(0, startOffset);
    const int64_t available = print_boxes::FramesAfter(fileLength, start, leadCount);
    print_boxes::WaveUnits units(m_scale, speedIndex, gain);
    ReportRect work = rect;
    dc->SetTextAlign(kTaLeft | kTaTop);
    const int tmHeight = dc->GetTextMetrics().height;
    tips.lift = 3 * tmHeight / 2;
    int64_t N = std::min<int64_t>(units.FramesFor(work.Width()), available);
    CCaseFolderRead held;
    const CasePaths& paths = print_boxes::HoldPage(m_context, held);
    const int statusSkip = print_boxes::StatusSkip(paths, kWilsonLeads);
    const int64_t statusFirst = start / 2 / leadCount + statusSkip;

    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {false, 0});
    dc->SetBkMode(kTransparent);
    const auto visible = [&](int i) {
        return i >= 0 && static_cast<size_t>(i) < leadVisible.size() && leadVisible[static_cast<size_t>(i)] != 0;
    };
    const auto baseline = [&](int i) {
        return i >= 0 && static_cast<size_t>(i) < leadBaselines.size() ? leadBaselines[static_cast<size_t>(i)] : 0.0;
    };
    std::vector<ReportPoint> points, raw;
    std::vector<print_boxes::PendingText> pending;

    if (multiLead != 0) {
        if (adjust12) {
            work.left += static_cast<int>(units.pulseWidth + units.mm);
            N = std::min<int64_t>(units.FramesFor(work.Width()), available);
        }
        const std::vector<int16_t> frames = print_boxes::ReadFrames(samplePath, start, N, leadCount);
        if (autoGain)
            units.SetGain(ChooseAutoGain(leadCount, work, leadVisible, 0, BoxPageData(frames, N, leadCount, ""),
                                         speedIndex, units.gain, waveStyle));
        if (PathExists(beatPath) && waveStyle.COL == 1) {
            // The beat row counts frames from the start of the file.
            const int64_t first = start / 2 / leadCount;
            DrawPaceMarks(dc, work, BoxPageData({}, first + N, leadCount, beatPath), static_cast<int>(first),
                          speedIndex, leadCount, 0);
            dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
            dc->SelectBrush(ReportBrush {false, 0});
            dc->SelectFont(m_fontText80);
            dc->SetTextAlign(kTaLeft | kTaTop);
            work.top += 3 * tmHeight + static_cast<int>(25 * m_scale);
        } else {
            work.top += static_cast<int>(25 * m_scale) + 2 * tmHeight;
        }
        std::vector<uint8_t> lost, over;
        tips.lost = print_boxes::ReadEntries(paths.leadOff[kWilsonLeads], statusFirst, N, 2, lost) ? &lost : nullptr;
        tips.over = print_boxes::ReadEntries(paths.overload[kWilsonLeads], statusFirst, N, 2, over) ? &over : nullptr;
        const auto sample = [&](int64_t d, int channel) {
            return frames[static_cast<size_t>(d) * static_cast<size_t>(leadCount) + static_cast<size_t>(channel)];
        };
        const int cols = std::max(1, waveStyle.COL);
        const int rowCount = std::min(cols > 1 ? waveStyle.ROW + waveStyle.ADD : leadCount, 18);
        for (int i = 0; i < rowCount; ++i) {
            if (!visible(i))
                continue;
            const int baseY = static_cast<int>(work.Height() * baseline(i) + work.top);
            const int x0 = work.left;
            int channel = cols > 1 && i >= waveStyle.ROW ? waveStyle.AddedLead(i - waveStyle.ROW) : i;
            if (channel < 0 || channel >= leadCount)
                continue;
            if (adjust12)
                DrawBoxPulse(dc, x0, baseY, units.pulseWidth, units.pulseHeight, cols == 1 ? &rect : nullptr);
            print_boxes::TipState state;
            const auto join = [&](int64_t x, int64_t d, bool first) {
                const int px = units.X(x);
                const int y = units.Y(baseY, sample(d, channel));
                points.push_back({x0 + px, ClampY(y, rect.top, rect.bottom)});
                raw.push_back({x0 + px, y});
                if (!first)
                    tips.Test(state, d, 1, channel, x0, px, ClampY(y, rect.top, rect.bottom), pending);
            };
            if (cols == 1) {
                for (int64_t x = units.gap; x < N; ++x)
                    join(x, x, x == units.gap);
                // The name is written before its trace for report readers.
                dc->TextOut(x0 + RoundToInt(0.25 * units.square), baseY - tmHeight, print_boxes::LeadNameOf(channel));
                FlushTrace(dc, points, raw, pending, bold, rect.top, rect.bottom);
                continue;
            }
            const bool rhythm = i >= waveStyle.ROW;
            const bool same = waveStyle.SAME != 0;
            const int64_t range = !rhythm && same ? std::min<int64_t>(units.FramesFor(work.Width()), cols * N) : N;
            const int64_t columnLength = range / cols;
            bool segmentStart = true;
            for (int64_t x = units.gap, d = units.gap; x < range; ++x, ++d) {
                if (!rhythm && columnLength > 0 && x % columnLength == 0) {
                    channel = static_cast<int>(x / columnLength) * waveStyle.ROW + i;
                    if (channel >= leadCount)
                        break;
                    state.Reset();
                    if (same)
                        d = 0;
                    d += units.gap;
                    x += units.gap;
                    segmentStart = true;
                    if (x >= range)
                        break;
                }
                if (d >= N)
                    break;
                if (segmentStart) {
                    FlushTrace(dc, points, raw, pending, bold, rect.top, rect.bottom);
                    // The name goes right before its trace.
                    dc->TextOut(x0 + units.X(x - 25 * units.step), baseY - 30, print_boxes::LeadNameOf(channel));
                }
                join(x, d, segmentStart);
                segmentStart = false;
            }
            FlushTrace(dc, points, raw, pending, bold, rect.top, rect.bottom);
        }
    } else {
        const int channel = singleLead >= 0 && singleLead < leadCount ? singleLead : 0;
        dc->TextOut(rect.left + rect.Width() / 30, rect.top + static_cast<int>(120 * m_scale),
                    print_boxes::LeadNameOf(channel));
        const int64_t nLine = units.FramesFor(rect.Width());
        for (int k = 0; k < 8 && nLine > 0; ++k) {
            const int64_t stripStart = start + nLine * leadCount * k * 2;
            const int64_t remaining = print_boxes::FramesAfter(fileLength, stripStart, leadCount);
            if (remaining <= 0)
                break;
            const bool last = remaining <= nLine;
            const int64_t n = last ? remaining : nLine;
            const std::vector<int16_t> frames = print_boxes::ReadFrames(samplePath, stripStart, n, leadCount);
            const int64_t entry = (nLine * leadCount * k + start / 2) / leadCount + statusSkip;
            std::vector<uint8_t> marks, lost, over;
            print_boxes::ReadEntries(paths.pace[kWilsonLeads], entry, n, 1, marks);
            tips.lost = print_boxes::ReadEntries(paths.leadOff[kWilsonLeads], entry, n, 2, lost) ? &lost : nullptr;
            tips.over = print_boxes::ReadEntries(paths.overload[kWilsonLeads], entry, n, 2, over) ? &over : nullptr;
            const int baseY = static_cast<int>(rect.top + rect.Height() * (2.0 * k + 1) / 16);
            const int x0 = rect.left;
            if (adjustSingle)
                DrawBoxPulse(dc, static_cast<int>(rect.left + units.pulseWidth + units.mm), baseY, units.pulseWidth,
                             units.pulseHeight, &rect);
            print_boxes::TipState state;
            if (bold) {
                for (int64_t j = 0; j < n; ++j) {
                    const int y = units.Y(baseY, frames[static_cast<size_t>(j * leadCount + channel)]);
                    const int px = units.X(j);
                    points.push_back({x0 + px, ClampY(y, rect.top, rect.bottom)});
                    raw.push_back({x0 + px, y});
                    if (j > 0)
                        tips.Test(state, j, 1, channel, x0, px, ClampY(y, rect.top, rect.bottom), pending);
                }
            } else {
                const int q = units.step;
                const auto column = [&](int64_t j) {
                    return units.YTruncated(baseY, PickColumnSample(frames.data(), marks.data(), static_cast<int>(j), q,
                                                                    leadCount, channel));
                };
                if (n >= q)
                    points.push_back({x0, ClampY(column(0), rect.top, rect.bottom)});
                for (int64_t j = 0; j < n - q; j += q) {
                    const int y = ClampY(column(j), rect.top, rect.bottom);
                    const int px = units.X(j);
                    points.push_back({x0 + px, y});
                    tips.Test(state, j, q, channel, x0, px, y, pending);
                }
            }
            FlushTrace(dc, points, raw, pending, bold, rect.top, rect.bottom);
            const int64_t s = (nLine * leadCount * k + start / 2) / leadCount / 1000;
            char time[32];
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(s / 3600 % 24),
                          static_cast<int>(s % 3600 / 60), static_cast<int>(s % 3600 % 60));
            dc->TextOut(rect.left + rect.Width() / 50, baseY - 10, time);
            if (last)
                break;
        }
    }

    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    DrawWaveLabelLine(dc, rect, start, leadCount, units.speed, units.gain);
    dc->SelectFont(oldFont);
    return true;
}

template <typename T>
void CPrint<T>::DrawWaveLabelLine(T* dc, const ReportRect& rect, int64_t startOffset, int leadCount, double speed,
                                  double gain)
{
    const PrintSettings& set = m_context.settings;
    const int64_t frame = std::max<int64_t>(0, startOffset) / 2 / std::max(1, leadCount);
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d", static_cast<int>(frame / 60000), static_cast<int>(frame / 1000 % 60));
    char speedText[64];
    std::snprintf(speedText, sizeof speedText, "%.1f%s", speed, Text("IDC_UNIT_SPEED").c_str());
    const std::string text = std::string(time) + "    " +
                             print_boxes::FilterNames(set.filter50Hz, set.filterBase, set.filterEmg) + "    " +
                             speedText + "  " + DoubleToText(gain, 1) + Text("IDC_UNIT_GAIN");
    const ReportFont old = dc->SelectFont(m_fontText80);
    const int tmHeight = dc->GetTextMetrics().height;
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(rect.left + static_cast<int>(25 * m_scale), rect.bottom - tmHeight - static_cast<int>(25 * m_scale),
                text);
    dc->SelectFont(old);
}

template <typename T>
EcgPageData CPrint<T>::BoxPageData(const std::vector<int16_t>& frames, int64_t frameCount, int leadCount,
                                   const std::string& beatPath) const
{
    EcgPageData data;
    data.channels = leadCount;
    data.frames = static_cast<int>(std::clamp<int64_t>(frameCount, 0, std::numeric_limits<int>::max()));
    data.samples = frames;
    if (!beatPath.empty()) {
        data.beats = ReadEcgBeats(beatPath, leadCount);
        data.hasBeatFile = !data.beats.empty();
    }
    return data;
}

template <typename T>
bool CPrint<T>::DrawLongLeadLines(T* dc, const ReportRect& rect, int leadCount, const std::vector<int>& leadVisible,
                                  int64_t startOffset, std::string samplePath, std::string beatPath, int speedIndex,
                                  float gain, const int* longLeadLines, WaveStyle waveStyle)
{
    using print_boxes::ClampY;
    (void)beatPath; // only tested for existence by the view; nothing is drawn from it
    if (dc == nullptr || leadCount < 1 || leadCount > 18)
        return false;
    WriteLog("before DrawWave_LongLeadMutliLines");
    const bool adjust12 = m_context.settings.leadsAdjust;
    const bool autoGain = m_context.settings.autoGain;
    const bool bold = m_context.settings.printStyle;
    const int added = std::clamp(waveStyle.ADD, 0, WaveStyle::kMaxAdded);
    const int rows = std::clamp(waveStyle.ROW, 0, 18);
    int lines[WaveStyle::kMaxAdded] = {};
    for (int k = 0; k < added && longLeadLines != nullptr; ++k)
        lines[k] = std::max(0, longLeadLines[k]);
    // The row plan: style rows, then the lines of each added lead, spread
    // over the upper 95 % of the wave area.
    int planRows = rows;
    int mostLines = longLeadLines != nullptr ? std::max(0, longLeadLines[0]) : 0;
    for (int k = 0; k < added; ++k) {
        planRows += lines[k];
        mostLines = std::max(mostLines, lines[k]);
    }
    planRows = std::min(planRows, 18);
    std::vector<double> fractions(18, 0.0);
    for (int r = 0; r < planRows; ++r)
        fractions[static_cast<size_t>(r)] = (2.0 * r + 1) * 0.95 / (2.0 * planRows);

    DrawGrid(dc, rect);
    if (!PathExists(samplePath)) {
        WriteLog("after DrawWave_LongLeadMutliLines");
        return false;
    }
    const uint64_t fileLength = GetFileLength(samplePath);
    const int64_t start = std::max<int64_t>(0, startOffset);
    const int64_t available = print_boxes::FramesAfter(fileLength, start, leadCount);
    print_boxes::WaveUnits units(m_scale, speedIndex, gain);
    ReportRect work = rect;
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetTextAlign(kTaLeft | kTaTop);
    const int tmHeight = dc->GetTextMetrics().height;
    int64_t N = std::min<int64_t>(units.FramesFor(work.Width()), available);
    const int64_t NL = std::min<int64_t>(
        RoundToInt(static_cast<double>(rect.Width()) * mostLines / units.square * 5000 / units.speed), available);
    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {false, 0});
    if (adjust12) {
        work.left += static_cast<int>(units.pulseWidth + units.mm);
        N = std::min<int64_t>(units.FramesFor(work.Width()), available);
    }
    const std::vector<int16_t> frames = print_boxes::ReadFrames(samplePath, start, N, leadCount);
    if (autoGain)
        units.SetGain(ChooseAutoGain(leadCount, work, leadVisible, 0, BoxPageData(frames, N, leadCount, ""), speedIndex,
                                     units.gain, waveStyle));
    work.top += static_cast<int>(25 * m_scale) + 2 * tmHeight;

    CCaseFolderRead held;
    const CasePaths& paths = print_boxes::HoldPage(m_context, held);
    const int statusSkip = print_boxes::StatusSkip(paths, kWilsonLeads);
    const int64_t statusFirst = start / 2 / leadCount + statusSkip;
    const std::vector<int16_t> longFrames = print_boxes::ReadFrames(samplePath, start, NL, leadCount);
    std::vector<uint8_t> marks, longMarks;
    print_boxes::ReadEntries(paths.pace[kWilsonLeads], statusFirst, N, 1, marks);
    print_boxes::ReadEntries(paths.pace[kWilsonLeads], statusFirst, NL, 1, longMarks);
    const auto visible = [&](int i) {
        return i >= 0 && static_cast<size_t>(i) < leadVisible.size() && leadVisible[static_cast<size_t>(i)] != 0;
    };
    const auto rowBase = [&](int r) {
        return static_cast<int>(work.Height() * (r < planRows ? fractions[static_cast<size_t>(r)] : 0.0) + work.top);
    };
    const int q = units.step;
    std::vector<ReportPoint> points, raw;
    std::vector<print_boxes::PendingText> none;
    const int cols = std::max(1, waveStyle.COL);
    const bool same = waveStyle.SAME != 0;

    for (int i = 0; i < rows && i < planRows; ++i) {
        if (!visible(i))
            continue;
        const int baseY = rowBase(i);
        const int x0 = work.left;
        if (adjust12)
            DrawBoxPulse(dc, x0, baseY, units.pulseWidth, units.pulseHeight, nullptr);
        const int64_t range = same ? std::min<int64_t>(units.FramesFor(work.Width()), cols * N) : N;
        int channel = i;
        if (channel >= leadCount)
            continue;
        const auto startSegment = [&](int64_t x) {
            FlushTrace(dc, points, raw, none, bold, rect.top, rect.bottom);
            dc->TextOut(x0 + units.X(x - 25 * q), baseY - 30, print_boxes::LeadNameOf(channel));
        };
        // Columns past channel 12 stay empty: the box holds the standard
        // twelve leads.
        const auto newColumn = [&](int64_t column) {
            channel = static_cast<int>(column) * rows + i;
            return channel < 12 && channel < leadCount;
        };
        if (bold) {
            const int64_t columnLength = range / cols;
            bool segmentStart = true;
            for (int64_t x = units.gap, d = units.gap; x < range; ++x, ++d) {
                if (columnLength > 0 && x % columnLength == 0) {
                    if (!newColumn(x / columnLength))
                        break;
                    if (same)
                        d = 0;
                    d += units.gap;
                    x += units.gap;
                    segmentStart = true;
                    if (x >= range)
                        break;
                }
                if (d >= N)
                    break;
                if (segmentStart)
                    startSegment(x);
                segmentStart = false;
                const int y = units.Y(baseY, frames[static_cast<size_t>(d * leadCount + channel)]);
                points.push_back({x0 + units.X(x), ClampY(y, rect.top, rect.bottom)});
                raw.push_back({x0 + units.X(x), y});
            }
        } else {
            const int64_t columnSteps = range / q / cols;
            bool segmentStart = true;
            for (int64_t x = units.gap, d = units.gap; x < range - q; x += q, d += q) {
                if (columnSteps > 0 && (x / q) % columnSteps == 0) {
                    if (!newColumn((x / q) / columnSteps))
                        break;
                    if (same)
                        d = 0;
                    d += units.gap;
                    x += units.gap;
                    segmentStart = true;
                    if (x >= range - q)
                        break;
                }
                if (d + q > N)
                    break;
                const int y = units.YTruncated(
                    baseY, PickColumnSample(frames.data(), marks.data(), static_cast<int>(d), q, leadCount, channel));
                if (segmentStart) {
                    startSegment(x);
                    // The first point of a segment is not limited to the box.
                    points.push_back({x0 + units.X(x), y});
                } else {
                    points.push_back({x0 + units.X(x), ClampY(y, rect.top, rect.bottom)});
                }
                segmentStart = false;
            }
        }
        FlushTrace(dc, points, raw, none, bold, rect.top, rect.bottom);
    }

    const int64_t L = units.FramesFor(work.Width());
    for (int k = 0; k < added; ++k) {
        if (!visible(rows + k))
            continue;
        const int channel = waveStyle.AddedLead(k);
        if (channel < 0 || channel >= leadCount)
            continue;
        for (int n = 0; n < lines[k]; ++n) {
            // A line never reaches past the frames read for the long leads.
            const int64_t m =
                std::min<int64_t>({L, std::max<int64_t>(0, available - L * n), std::max<int64_t>(0, NL - L * n)});
            if (m <= 0)
                continue;
            char text[160];
            std::snprintf(text, sizeof text, "nStart = %lld, nLineNumbers = %lld, n = %d",
                          static_cast<long long>(m * n + units.gap), static_cast<long long>(m), n);
            WriteLog(text);
            const int row = rows + n + (k >= 1 ? lines[0] : 0) + (k == 2 ? lines[1] : 0);
            if (row >= planRows)
                continue;
            const int baseY = rowBase(row);
            const int x0 = work.left;
            if (adjust12)
                DrawBoxPulse(dc, x0, baseY, units.pulseWidth, units.pulseHeight, nullptr);
            const auto value = [&](int64_t frame) {
                return longFrames[static_cast<size_t>(frame * leadCount + channel)];
            };
            if (bold) {
                for (int64_t x = units.gap; x < m; ++x) {
                    const int64_t frame = L * n + x;
                    if (frame >= NL)
                        break;
                    const int y = units.Y(baseY, value(frame));
                    points.push_back({x0 + units.X(x), ClampY(y, rect.top, rect.bottom)});
                    raw.push_back({x0 + units.X(x), y});
                }
            } else {
                std::snprintf(text, sizeof text, "nStart - 30 * TSpeed(Speed)*n : %lld - 30 * %f * %d = %lld",
                              static_cast<long long>(m * n + units.gap), static_cast<double>(q), n,
                              static_cast<long long>((m * n + units.gap) - static_cast<int64_t>(q * 30.0 * n)));
                WriteLog(text);
                // Line n continues exactly where line n - 1 ended.
                for (int64_t x = units.gap; x < m - q; x += q) {
                    const int64_t first = L * n + x - static_cast<int64_t>(units.gap) * n;
                    if (first < 0 || first + q > NL)
                        break;
                    const int y =
                        units.YTruncated(baseY, PickColumnSample(longFrames.data(), longMarks.data(),
                                                                 static_cast<int>(first), q, leadCount, channel));
                    points.push_back({x0 + units.X(x), x == units.gap ? y : ClampY(y, rect.top, rect.bottom)});
                }
            }
            if (n == 0)
                dc->TextOut(x0 + RoundToInt(0.25 * units.square), baseY - tmHeight, print_boxes::LeadNameOf(channel));
            FlushTrace(dc, points, raw, none, bold, rect.top, rect.bottom);
        }
    }

    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    dc->SetBkMode(kTransparent);
    dc->SelectFont(oldFont);
    DrawWaveLabelLine(dc, rect, start, leadCount, units.speed, units.gain);
    WriteLog("after DrawWave_LongLeadMutliLines");
    return true;
}

template <typename T>
bool CPrint<T>::DrawRhythmStrips(T* dc, int left, int top, int right, int bottom, const std::vector<int>& leadFlags,
                                 std::string samplePath, int rowsPerLead, int64_t startOffset, int speedIndex,
                                 float gain, int leadCount)
{
    using print_boxes::ClampY;
    if (dc == nullptr || !PathExists(samplePath) || rowsPerLead <= 0 || leadCount < 1 || leadCount > 18)
        return false;
    const ReportRect box {left, top, right, bottom};
    DrawGrid(dc, box);
    std::vector<int> leads;
    for (int c = 0; c < leadCount && static_cast<size_t>(c) < leadFlags.size(); ++c)
        if (leadFlags[static_cast<size_t>(c)] != 0)
            leads.push_back(c);
    print_boxes::WaveUnits units(m_scale, speedIndex, gain);
    const int64_t start = std::max<int64_t>(0, startOffset);
    const int64_t available = print_boxes::FramesAfter(GetFileLength(samplePath), start, leadCount);
    const bool adjust = m_context.settings.leadsAdjust;
    const int waveLeft = adjust ? static_cast<int>(left + units.pulseWidth + units.mm) : left;
    const double framesPerSquare = 5 / units.speed * 1000;
    const int64_t perRow = RoundToInt((right - waveLeft) / units.square * framesPerSquare);
    const int64_t n = std::min<int64_t>(
        RoundToInt(static_cast<double>(right - waveLeft) * rowsPerLead / units.square * framesPerSquare), available);
    const std::vector<int16_t> frames = print_boxes::ReadFrames(samplePath, start, n, leadCount);

    const ReportPen oldPen = dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
    const ReportBrush oldBrush = dc->SelectBrush(ReportBrush {false, 0});
    const bool bold = m_context.settings.printStyle;
    const int rowCount = static_cast<int>(leads.size()) * rowsPerLead;
    const int textHeight = dc->GetTextMetrics().height;
    dc->SetTextAlign(kTaLeft | kTaTop);
    const int firstSample = static_cast<int>(30 * 250 / units.speed);
    std::vector<ReportPoint> points, raw;
    std::vector<print_boxes::PendingText> none;
    for (size_t k = 0; k < leads.size(); ++k) {
        const int channel = leads[k];
        for (int j = 0; j < rowsPerLead; ++j) {
            const int r = static_cast<int>(k) * rowsPerLead + j;
            const int y0 = static_cast<int>(top + static_cast<int64_t>(bottom - top) * (2 * r + 1) / (2 * rowCount));
            const int64_t rowStart = perRow * j;
            const int64_t count = std::min<int64_t>(
                {perRow, std::max<int64_t>(0, available - rowStart), std::max<int64_t>(0, n - rowStart)});
            if (adjust)
                DrawBoxPulse(dc, waveLeft, y0, units.pulseWidth, units.pulseHeight, &box);
            if (j == 0)
                dc->TextOut(waveLeft + RoundToInt(0.25 * units.square), y0 - textHeight,
                            print_boxes::LeadNameOf(channel));
            for (int64_t i = firstSample; i < count; ++i) {
                const int y =
                    y0 - RoundToInt((frames[static_cast<size_t>((rowStart + i) * leadCount + channel)] - 2048) *
                                    units.gain / 10 * 0.09 * (units.square / 20));
                const int x = waveLeft + RoundToInt(i / framesPerSquare * units.square);
                points.push_back({x, ClampY(y, top, bottom)});
                raw.push_back({x, y});
            }
            FlushTrace(dc, points, raw, none, bold, top, bottom);
        }
    }
    dc->SelectBrush(oldBrush);
    dc->SelectPen(oldPen);
    DrawWaveLabelLine(dc, box, start, leadCount, units.speed, units.gain);
    return true;
}

template <typename T>
void CPrint<T>::DrawAmplitudeLabels(T* dc, const ReportRect* cells, int count, const LeadMeasure* measures, int)
{
    if (dc == nullptr || cells == nullptr || count < 1)
        return;
    const ReportFont oldFont = dc->SelectFont(m_fontSmall55);
    for (int p = 1; p < count; ++p) {
        dc->MoveTo(cells[p].left, cells[p].bottom);
        dc->LineTo(cells[p].right, cells[p].bottom);
    }
    const int u = static_cast<int>(25 * m_scale);
    static const char* const kLabels[6] = {"PA :", "QA :", "RA :", "SA :", "STM :", "TA :"};
    // Measured, and no more than a body gives (a damaged file reads "--").
    const auto value = [](int32_t microvolts) {
        if ((microvolts > 9 || microvolts < -9) && IsBodyAmplitude(microvolts)) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2fmV", microvolts / 1000.0);
            return std::string(text);
        }
        return std::string("-- ");
    };
    // P and T: the larger of the two fields, the first on a tie.
    const auto larger = [&](int32_t a, int32_t b) {
        if (!(a > 9 || a < -9 || b > 9 || b < -9))
            return std::string("-- ");
        return value(AmplitudeMagnitude(b) > AmplitudeMagnitude(a) ? b : a);
    };
    const int textHeight = dc->GetTextMetrics().height;
    for (int p = 1; p <= count; ++p) {
        const ReportRect& cell = cells[p];
        std::string texts[6] = {"-- ", "-- ", "-- ", "-- ", "-- ", "-- "};
        if (measures != nullptr) {
            const LeadMeasure& m = measures[p - 1];
            texts[0] = larger(m.m_nPAmp[0], m.m_nPAmp[1]);
            texts[1] = value(m.m_nQAmp);
            texts[2] = value(m.m_nRAmp);
            texts[3] = value(m.m_nSAmp);
            texts[4] = value(m.m_nST[0]);
            texts[5] = larger(m.m_nTAmp[0], m.m_nTAmp[1]);
        }
        // The lead's name, grey and large, in the room between the labels
        // and the values, so that it covers neither.
        int labelsRight = cell.left + u, valuesLeft = cell.right - u;
        for (int line = 0; line < 6; ++line) {
            labelsRight = std::max(labelsRight, cell.left + u + dc->GetTextExtent(kLabels[line]).cx);
            valuesLeft = std::min(valuesLeft, cell.right - u - dc->GetTextExtent(texts[line]).cx);
        }
        if (p - 1 < kLeadNameCount)
            DrawNameBetween(dc, g_leadNames[p - 1], labelsRight + 2 * u, valuesLeft - 2 * u, cell.top, cell.bottom);
        dc->SelectFont(m_fontSmall55);
        dc->SetTextColor(0);
        // Each line in its sixth of the cell, inside the cell's borders.
        for (int line = 0; line < 6; ++line) {
            const int y = static_cast<int>(cell.top + (cell.Height() * (2 * line + 1) / 12.0) - textHeight / 2.0);
            dc->SetTextAlign(kTaLeft | kTaTop);
            dc->TextOut(cell.left + u, y, kLabels[line]);
            dc->SetTextAlign(kTaRight | kTaTop);
            dc->TextOut(cell.right - u, y, texts[line]);
        }
    }
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawNameBetween(T* dc, const std::string& name, int left, int right, int top, int bottom)
{
    if (right <= left || bottom <= top)
        return;
    // The size DrawLeadNames gives a name, made smaller until it fits.
    double height = 200 * m_scale;
    ReportFont oldFont = dc->SelectFont(MakeFont("Times", height, 900, false));
    ReportSize size = dc->GetTextExtent(name);
    if (size.cx > right - left || size.cy > bottom - top) {
        height *= std::min(static_cast<double>(right - left) / std::max(1, size.cx),
                           static_cast<double>(bottom - top) / std::max(1, size.cy));
        dc->SelectFont(MakeFont("Times", height, 900, false));
        size = dc->GetTextExtent(name);
    }
    dc->SetTextColor(Rgb(128, 128, 128));
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(left + (right - left - size.cx) / 2, top + (bottom - top - size.cy) / 2, name);
    dc->SetTextAlign(oldAlign);
    dc->SelectFont(oldFont);
}
