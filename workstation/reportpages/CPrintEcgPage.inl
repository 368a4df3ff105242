// The 12-lead page in its five modes. Included by CPrint.h only.

#include "workstation/analysis/BodyAmplitude.h"
#include "workstation/core/CaseDataReads.h"

template <typename T>
void CPrint<T>::DrawCalibrationPulse(T* dc, int e, int y, int pw, int ph, int top, int bottom)
{
    auto clampY = [&](int v) { return std::max(std::min(v, bottom), top); };
    const int half = ph / 2;
    const ReportPoint p[6] = {{e, clampY(y + half)},
                              {e - pw / 4, clampY(y + half)},
                              {e - pw / 4, clampY(y - half)},
                              {e - (pw / 4) * 3, clampY(y - half)},
                              {e - (pw / 4) * 3, clampY(y + half)},
                              {e - pw, clampY(y + half)}};
    dc->Polyline(p, 6);
}

template <typename T>
void CPrint<T>::DrawTraceBand(T* dc, const std::vector<ReportPoint>& points)
{
    for (size_t i = 1; i < points.size(); ++i) {
        const ReportPoint& p = points[i - 1];
        const ReportPoint& q = points[i];
        dc->BeginPath();
        dc->MoveTo(p.x, p.y);
        dc->LineTo(p.x, p.y + m_waveBandWidth);
        dc->LineTo(q.x + 1, q.y + m_waveBandWidth);
        dc->LineTo(q.x + 1, q.y);
        dc->EndPath();
        dc->FillPath();
    }
}

template <typename T>
typename CPrint<T>::EcgPagePlan CPrint<T>::PlanEcgPage(const EcgPageOptions& o, const EcgPageData& data,
                                                       int leadCount) const
{
    const PrintSettings& set = m_context.settings;
    EcgPagePlan p;
    p.mode = o.pageMode;
    p.headerBlock = o.headerBlock;
    p.start = o.startFrame;
    bool leadsData = set.leadsData;
    p.leadsAdjust = set.leadsAdjust;
    const bool paced = m_context.currentCase.CasePace == "1";
    p.lengthSeconds = data.summarySeconds > 0 ? data.summarySeconds : data.frames / 1000;
    if (p.mode == 0) {
        p.headerBlock = false;
        p.titleIndex = 1;
    }
    if (CaseIsTavrox()) {
        p.headerBlock = true;
        leadsData = false;
    }
    if (p.mode == 2) {
        p.rangesOff = true;
        p.leadsAdjust = false;
        p.headerBlock = false;
        leadsData = true;
        p.title = "PMECG";
        p.titleIndex = 9;
        p.paceRow = paced ? 2 : 0;
        p.mode = 1;
    } else if (p.mode == 3 || p.mode == 4) {
        p.stripMode = p.mode;
        p.headerBlock = false;
        leadsData = false;
        p.lengthSeconds = o.summaryValue;
        if (p.mode == 3)
            p.start = 0;
        p.paceRow = paced ? 2 : 0;
        p.mode = 1;
    }
    p.rows = leadCount;
    if (p.headerBlock && leadsData) {
        p.kind = 17;
        p.rowFlag = p.paceRow;
        p.labels = p.diagnosis = true;
    } else if (p.headerBlock) {
        p.kind = 15;
        p.diagnosis = true;
    } else if (p.mode == 0) {
        if (!set.singleData && !set.singlePara) {
            p.kind = 11;
        } else if (set.singleData && set.singlePara) {
            p.kind = 0;
            p.labels = p.diagnosis = true;
        } else if (set.singleData) {
            p.kind = 14;
            p.labels = true;
        } else {
            p.kind = 10;
            p.diagnosis = true;
        }
    } else if (leadsData) {
        p.kind = 0;
        p.rowFlag = p.paceRow;
        p.labels = p.diagnosis = true;
    } else {
        p.kind = 10;
        p.rows = 12;
        p.diagnosis = true;
    }
    return p;
}

template <typename T>
EcgPageLayout CPrint<T>::DrawEcgPage(T* dc, const ReportRect& page, const EcgPageData& data, const EcgPageOptions& o)
{
    EcgPageLayout layout;
    const double s = m_scale;
    const double q = 118.2 * s, mm = q / 5;
    const bool image = dc->IsImageDevice();
    // The pacemaker page changes ShowRange for itself only.
    const PrintSettings saved = m_context.settings;
    PrintSettings& set = m_context.settings;
    const int leadCount = data.channels == 15 || data.channels == 18 ? data.channels : 12;
    m_leadOffLayout = data.leadOffLayout;
    m_markLeadCount = leadCount;

    const EcgPagePlan plan = PlanEcgPage(o, data, leadCount);
    const std::string& title = plan.title;
    const int titleIndex = plan.titleIndex;
    const int mode = plan.mode;
    const int stripMode = plan.stripMode;
    const bool headerBlock = plan.headerBlock;
    const int start = plan.start;
    const int paceRow = plan.paceRow;
    const bool leadsAdjust = plan.leadsAdjust;
    const int lengthSeconds = plan.lengthSeconds;
    const int kind = plan.kind, rows = plan.rows, rowFlag = plan.rowFlag;
    const bool labels = plan.labels, diagnosis = plan.diagnosis;
    if (plan.rangesOff)
        set.showRange = false;

    // Lines and fills: frames, grid, pace row, pulses, bands.
    dc->SetBkMode(kTransparent);
    dc->SelectBrush(m_hollowBrush);
    PageRegions& regions = layout.regions;
    LayoutPage(static_cast<unsigned>(kind), regions, dc, page, rows, rowFlag);
    DrawGrid(dc, regions[0]);

    const int speed = o.speedIndex >= 0 && o.speedIndex <= 2 ? o.speedIndex : 1;
    const double v = PaperSpeed(speed);
    const double c = 250 / v, F = 5 / v * 1000;
    double gain = o.gain;
    const WaveStyle& style = o.waveStyle;
    if (set.autoGain && mode == 1)
        gain = ChooseAutoGain(leadCount, regions[0], o.leadShown, start, data, speed, gain, style);
    const double r = gain / 10;

    dc->SetTextAlign(kTaLeft | kTaTop);
    const int h = dc->GetTextMetrics().height;
    const std::string fallTip = Text("IDS_TXT_LEADFALLTIP");
    const std::string overTip = Text("IDS_TXT_LEADOVERTIP");
    const int tipWidth = dc->GetTextExtent(fallTip).cx;
    const ReportFont pageFont = image && set.smallBk ? m_fontText80 : dc->SelectFont(m_fontText80);
    dc->SelectFont(pageFont);

    ReportRect W = regions[0];
    auto samplesFor = [&](const ReportRect& area) {
        const int perRow = RoundToInt(area.Width() / q * F);
        const int available = std::max(0, data.frames - start);
        return std::max(0, std::min(perRow, available));
    };
    int n = samplesFor(W);
    const int pw = static_cast<int>(v / 25 * 4 * mm);
    const int ph = static_cast<int>(r * 2 * q);
    auto offset = [&](int a) { return RoundToInt((a - 2048) * r * 0.09 * q / 20); };
    auto shown = [&](int row) {
        return row >= static_cast<int>(o.leadShown.size()) || o.leadShown[static_cast<size_t>(row)] != 0;
    };
    auto position = [&](int row, int count) {
        if (row < static_cast<int>(o.leadPositions.size()))
            return o.leadPositions[static_cast<size_t>(row)];
        return (2.0 * row + 1) / (2.0 * std::max(1, count));
    };
    static const char* const kCabreraNames[6] = {"aVL", "I", "-aVR", "II", "aVF", "III"};
    static const int kCabreraOrder[6] = {4, 0, 3, 1, 5, 2};
    const bool cabrera = style.CABRE != 0;
    auto orderOf = [&](int p) { return cabrera && p >= 0 && p < 6 ? kCabreraOrder[p] : p; };
    auto nameOf = [&](int p) -> std::string {
        if (cabrera && p >= 0 && p < 6)
            return kCabreraNames[p];
        return p >= 0 && p < kLeadNameCount ? g_leadNames[p] : "";
    };

    std::vector<EcgTraceDraw> traces;
    std::vector<std::pair<ReportPoint, std::string>> waveTexts; // written with the texts
    const ReportPen wavePen {kPenSolid, m_wavePenWidth, 0};
    const ReportPen oldPen = dc->SelectPen(wavePen);
    const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
    bool annotate = false;
    int paceMode = -1;
    ReportRect paceStrip;

    if (mode == 0) {
        const int lead = std::clamp(o.singleLead, 0, kLeadNameCount - 1);
        const int channel = std::min(lead, data.channels - 1);
        waveTexts.push_back({{W.left + W.Width() / 30, W.top + static_cast<int>(120 * s)}, g_leadNames[lead]});
        const int w = RoundToInt(W.Width() / q * F);
        for (int k = 0; k < 8; ++k) {
            const long long b = static_cast<long long>(start) + static_cast<long long>(k) * w;
            const long long remaining = std::max<long long>(0, data.frames - b);
            const bool last = !(w < remaining);
            const int rowFrames = last ? static_cast<int>(remaining) : w;
            const long long t = std::max<long long>(0, b) / 1000;
            const int baseline = static_cast<int>(W.top + W.Height() * (2.0 * k + 1) / 16);
            const int x0 = W.left + 3;
            auto clampY = [&](int y) { return std::max(std::min(y, W.bottom), regions[0].top); };
            if (set.singleAdjust)
                DrawCalibrationPulse(dc, W.left + pw, baseline, pw, ph, regions[0].top, W.bottom);
            EcgTraceDraw trace;
            trace.info = {lead, g_leadNames[lead], baseline, x0, 0, static_cast<int>(b), rowFrames, false};
            trace.tipX0 = x0;
            char time[32];
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(t / 3600 % 24),
                          static_cast<int>(t / 60 % 60), static_cast<int>(t % 60));
            trace.label = time;
            trace.namePos = {W.left + W.Width() / 50, baseline - 10};
            if (set.printStyle) {
                for (int j = 0; j < rowFrames; ++j) {
                    const int y = clampY(baseline - offset(data.Sample(static_cast<int>(b) + j, channel)));
                    trace.points.push_back({x0 + RoundToInt(j / F * q), y});
                    trace.tips.push_back({static_cast<int>(b) + j, 1, j, y});
                }
                DrawTraceBand(dc, trace.points);
            } else if (rowFrames > 0) {
                // One value a quarter millimetre, from the row's own frames.
                std::vector<int16_t> rowSamples(static_cast<size_t>(rowFrames) * data.channels);
                std::vector<uint8_t> rowPace(static_cast<size_t>(rowFrames), 0);
                for (int f = 0; f < rowFrames; ++f) {
                    for (int ch = 0; ch < data.channels; ++ch)
                        rowSamples[static_cast<size_t>(f) * data.channels + ch] =
                            static_cast<int16_t>(data.Sample(static_cast<int>(b) + f, ch));
                    const long long frame = b + f;
                    if (frame >= 0 && frame < static_cast<long long>(data.pace.size()))
                        rowPace[static_cast<size_t>(f)] = data.pace[static_cast<size_t>(frame)];
                }
                const int step = std::max(1, static_cast<int>(c));
                for (double jd = 0; static_cast<int>(jd) < rowFrames; jd = static_cast<int>(jd + c)) {
                    const int j = static_cast<int>(jd);
                    const int value = PickColumnSample(rowSamples.data(), rowPace.data(), j,
                                                       std::min(step, rowFrames - j), data.channels, channel);
                    const int y = clampY(static_cast<int>(baseline - (value - 2048) * 0.09 * q / 20 * r));
                    const ReportPoint point {x0 + RoundToInt(j / F * q), y};
                    if (trace.points.empty())
                        trace.points.push_back(point);
                    trace.points.push_back(point);
                    trace.tips.push_back({static_cast<int>(b) + j, step, j, y});
                }
            }
            traces.push_back(std::move(trace));
            if (last)
                break;
        }
    } else {
        if (leadsAdjust) {
            W.left = static_cast<int>(W.left + pw + mm);
            n = samplesFor(W);
        }
        const bool oneColumn = style.COL <= 1;
        if (data.hasBeatFile && oneColumn) {
            annotate = true;
            paceMode = paceRow;
            paceStrip = W;
            W.top += 3 * h + static_cast<int>(25 * s);
            if (paceRow == 2) {
                const size_t cell = static_cast<size_t>(3 + leadCount);
                if (cell < regions.size() && regions[cell].Height() > 0)
                    W.bottom = regions[cell].top;
                else
                    W.bottom -= 2 * h; // no pace cell in this layout
            }
        } else {
            W.top += static_cast<int>(25 * s) + 2 * h;
            if (oneColumn) {
                paceMode = stripMode == 3 ? 4 : paceRow;
                paceStrip = W;
            }
            if (paceRow == 2)
                W.bottom -= 2 * h;
        }
        if (paceMode >= 0)
            DrawPaceRow(dc, paceStrip, data, start, speed, leadCount, paceMode);
        auto clampY = [&](int y) { return std::max(std::min(y, W.bottom), regions[0].top); };
        const int lead0 = static_cast<int>(30 * c);
        auto point = [&](int d, int lead, bool inverted, int baseline, int x0, int j) {
            const int off = offset(data.Sample(start + d, lead));
            return ReportPoint {x0 + RoundToInt(j / F * q), clampY(inverted ? baseline + off : baseline - off)};
        };
        if (oneColumn) {
            for (int i = 0; i < leadCount; ++i) {
                if (!shown(i))
                    continue;
                const int baseline = static_cast<int>(W.top + W.Height() * position(i, leadCount));
                if (leadsAdjust)
                    DrawCalibrationPulse(dc, static_cast<int>(W.left - mm), baseline, pw, ph, regions[0].top, W.bottom);
                const int lead = orderOf(i);
                const bool inverted = cabrera && i == 2;
                EcgTraceDraw trace;
                trace.info = {lead,    nameOf(i), baseline, W.left, lead0, start + lead0, std::max(0, n - lead0),
                              inverted};
                trace.tipX0 = W.left;
                for (int j = lead0; j < n; ++j) {
                    trace.points.push_back(point(j, lead, inverted, baseline, W.left, j));
                    trace.tips.push_back({start + j, 1, j, trace.points.back().y});
                }
                trace.label = nameOf(i);
                trace.namePos = {W.left + RoundToInt(5 * c / F * q), baseline - h};
                if (set.printStyle)
                    DrawTraceBand(dc, trace.points);
                traces.push_back(std::move(trace));
            }
        } else {
            const int R = std::max(1, style.ROW), C = std::max(1, style.COL), A = std::max(0, style.ADD);
            const int gap = static_cast<int>(30 * c);
            for (int i = 0; i < R + A; ++i) {
                if (!shown(i))
                    continue;
                const int baseline = static_cast<int>(W.top + W.Height() * position(i, R + A));
                if (leadsAdjust)
                    DrawCalibrationPulse(dc, static_cast<int>(W.left - mm), baseline, pw, ph, regions[0].top, W.bottom);
                const bool rhythm = i >= R;
                int p = rhythm ? style.AddedLead(i - R) : i;
                int m = n;
                if (!rhythm && style.SAME)
                    m = std::min(RoundToInt(W.Width() / q * F), C * n);
                const int slice = std::max(1, m / C);
                int j = gap, d = gap;
                bool restart = true;
                EcgTraceDraw trace;
                auto begin = [&](int pos) {
                    if (!trace.points.empty())
                        traces.push_back(std::move(trace));
                    trace = EcgTraceDraw {};
                    const int lead = orderOf(pos);
                    const bool inverted = cabrera && pos == 2;
                    trace.info = {
                        lead,     rhythm ? (pos >= 0 && pos < kLeadNameCount ? g_leadNames[pos] : "") : nameOf(pos),
                        baseline, W.left,
                        j,        start + d,
                        0,        inverted};
                    trace.tipX0 = W.left;
                    trace.label = trace.info.name;
                    trace.namePos = {W.left + RoundToInt((j - 25 * c) / F * q), baseline - 30};
                };
                if (p >= leadCount)
                    continue;
                while (j < m) {
                    if (!rhythm && j % slice == 0) {
                        // A new column: its lead, after a 7.5-mm gap.
                        p = (j / slice) * R + i;
                        if (p >= leadCount)
                            break;
                        restart = true;
                        if (style.SAME)
                            d = 0;
                        d += gap;
                        j += gap;
                        if (j >= m)
                            break;
                    }
                    if (restart) {
                        begin(p);
                        restart = false;
                        trace.points.push_back(point(d, orderOf(p), trace.info.inverted, baseline, W.left, j));
                    } else {
                        trace.points.push_back(point(d, orderOf(p), trace.info.inverted, baseline, W.left, j));
                        trace.tips.push_back({start + d, 1, j, trace.points.back().y});
                    }
                    ++trace.info.count;
                    ++j;
                    ++d;
                }
                if (!trace.points.empty())
                    traces.push_back(std::move(trace));
            }
            if (set.printStyle)
                for (const EcgTraceDraw& trace : traces)
                    DrawTraceBand(dc, trace.points);
        }
    }

    // Texts: header, annotations, tips.
    dc->SelectPen(oldPen);
    dc->SelectBrush(oldBrush);
    if (headerBlock)
        DrawEcgReportHeader(dc, regions[22], page);
    else
        DrawReportHeader(dc, page, title, titleIndex);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    if (annotate)
        DrawBeatAnnotations(dc, paceStrip, data, start, speed, leadCount);
    dc->SelectFont(pageFont);
    dc->SetTextAlign(kTaLeft | kTaTop);
    for (const auto& [at, text] : waveTexts)
        dc->TextOut(at.x, at.y, text);
    const ReportRect tipClamp {W.left, regions[0].top, W.right, W.bottom};
    for (const EcgTraceDraw& trace : traces) {
        TipState off, over;
        for (const TipCall& tip : trace.tips) {
            DrawLeadOffTip(dc, data.leadOff, off, tip.first, tip.count, tipWidth, trace.tipX0, tip.y, tipClamp, fallTip,
                           h, trace.info.lead, speed, tip.xIndex);
            DrawOverloadTip(dc, data.overload, over, tip.first, tip.count, tipWidth, trace.tipX0, tip.y, tipClamp,
                            overTip, h, trace.info.lead, speed, tip.xIndex);
        }
    }

    // Traces, each right after its name; the closing texts after them.
    dc->SelectFont(pageFont);
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->SetTextColor(0);
    if (mode == 0) {
        // A row's time stands in its row where no trace (its own, a
        // neighbour's reaching over, a pulse) runs and no text stands,
        // highest first.
        std::vector<std::vector<ReportPoint>> drawn;
        for (const auto& [at, text] : waveTexts) {
            const ReportSize extent = dc->GetTextExtent(text);
            const int right = at.x + extent.cx, bottom = at.y + extent.cy;
            drawn.push_back({{at.x, at.y}, {right, at.y}, {right, bottom}, {at.x, bottom}, {at.x, at.y}});
        }
        for (const EcgTraceDraw& trace : traces) {
            drawn.push_back(trace.points);
            if (set.singleAdjust) {
                const int e = W.left + pw, y = trace.info.baseline;
                drawn.push_back({{e, y - ph / 2}, {e - pw, y - ph / 2}, {e - pw, y + ph / 2}, {e, y + ph / 2}});
            }
        }
        const int half = W.Height() / 16;
        for (EcgTraceDraw& trace : traces) {
            const ReportSize extent = dc->GetTextExtent(trace.label);
            const int x = trace.namePos.x;
            trace.namePos.y =
                labels::FreeLabelTop(drawn, x, x + extent.cx, trace.info.baseline - half, trace.info.baseline + half,
                                     extent.cy, static_cast<int>(8 * s), false, trace.namePos.y);
        }
    }
    dc->SelectPen(wavePen);
    for (const EcgTraceDraw& trace : traces) {
        if (!trace.label.empty())
            dc->TextOut(trace.namePos.x, trace.namePos.y, trace.label);
        if (trace.points.size() >= 2)
            dc->Polyline(trace.points.data(), static_cast<int>(trace.points.size()));
        layout.traces.push_back(trace.info);
    }
    dc->SelectPen(oldPen);

    const ReportFont before = dc->SelectFont(m_fontText80);
    const int h80 = dc->GetTextMetrics().height;
    {
        const int seconds = std::max(0, start) / 1000;
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d", seconds / 60, seconds % 60);
        const bool acq = m_context.realTimePrint;
        std::string filters;
        auto addFilter = [&](bool on, const char* name) {
            if (!on)
                return;
            filters += (filters.empty() ? "" : "+") + std::string(name);
        };
        addFilter(acq ? m_context.acqFilter50Hz : set.filter50Hz, "AC");
        addFilter(acq ? m_context.acqFilterBase : set.filterBase, "DFT");
        addFilter(acq ? m_context.acqFilterEmg : set.filterEmg, "EMG");
        static const char* const kSpeeds[3] = {"12.5", "25", "50"};
        const std::string caption = std::string(time) + "    " + filters + "    " + kSpeeds[speed] +
                                    Text("IDC_UNIT_SPEED") + "  " + DoubleToText(gain, 0) + Text("IDC_UNIT_GAIN");
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->TextOut(regions[0].left + static_cast<int>(25 * s), regions[0].bottom - h80 - static_cast<int>(25 * s),
                    caption);
    }
    if (labels && (kind == 0 || kind == 14 || kind == 17)) {
        // The same read-out column as the report's 12-lead box.
        const int cells = std::min(leadCount, static_cast<int>(regions.size()) - 3);
        if (cells > 0)
            DrawAmplitudeLabels(dc, &regions[2], cells, data.measures, 0);
        if (paceRow == 2 && leadCount + 3 < static_cast<int>(regions.size())) {
            const ReportRect& pace = regions[static_cast<size_t>(leadCount + 3)];
            DrawNameBetween(dc, "P", pace.left, pace.right, pace.top, pace.bottom);
        }
        dc->SetTextAlign(kTaLeft | kTaTop);
    }
    dc->SelectFont(before);
    if (diagnosis && kind != 11 && kind != 14) {
        DrawDiagnosisBlock(dc, regions[2], data.conclusion, m_context.currentCase.PhysicianName,
                           o.hasPaceStats ? o.paceStats.data() : nullptr);
        GlobalMeasure global = data.global;
        if (global.m_nHR < 1)
            global.m_nHR = data.HeartRate();
        DrawMeasurementTable(dc, regions[1], global, data.channels >= 12 ? data.measures : nullptr, lengthSeconds);
    }

    layout.kind = kind;
    layout.frame = m_frame;
    layout.waves = W;
    layout.speed = v;
    layout.gain = gain;
    layout.unitsPerSample = q / F;
    layout.countsToUnits = r * 0.09 * q / 20;
    layout.startFrame = start;
    layout.samplesPerRow = n;
    layout.framesPerColumn = n;
    m_context.settings = saved;
    return layout;
}

template <typename T>
bool CPrint<T>::ConclusionFits(T* dc, const ReportRect& page, const EcgPageData& data, const EcgPageOptions& options)
{
    const int leadCount = data.channels == 15 || data.channels == 18 ? data.channels : 12;
    const EcgPagePlan plan = PlanEcgPage(options, data, leadCount);
    if (!plan.diagnosis)
        return true;
    const PrintSettings saved = m_context.settings;
    if (plan.rangesOff)
        m_context.settings.showRange = false;
    PageRegions regions {};
    LayoutPage(static_cast<unsigned>(plan.kind), regions, nullptr, page, plan.rows, plan.rowFlag);
    m_context.settings = saved;
    return DiagnosisTextFits(dc, regions[2], data.conclusion, options.hasPaceStats ? 1 : 0) == 1;
}
