#pragma once

// The report page renderer. CPrint<T> draws report pages on any device T
// that offers the drawing operations of CReportDC (PDF file, picture,
// printer queue). Each page kind is its own member: a module adds its
// pages as new members (or in a class derived from CPrint<T>) and leaves
// the 12-lead page alone.
//
// Units: 600 device units to the inch; a big square of 5 mm is 118.2 units
// and a raw sample count is 2.25 µV. Traces are drawn with time running
// down the page (device y) and voltage to the right (device x), so report
// readers find each lead as its name followed by one polyline in time
// order.

#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/EcgMeasurementTable.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgPageLayout.h"
#include "workstation/review/WaveStyle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace print_boxes {
struct PendingText;
}

template <typename T>
class CPrint {
public:
    explicit CPrint(int wavePenIndex = 1)
    {
        // Pen width and band by the print setting "Wave Index".
        static const int kPen[4] = {1, 2, 3, 4};
        static const int kBand[4] = {10, 10, 15, 20};
        if (wavePenIndex >= 0 && wavePenIndex < 4) {
            m_wavePenWidth = kPen[wavePenIndex];
            m_waveBandWidth = static_cast<int>(kBand[wavePenIndex] * m_scale);
        }
    }
    virtual ~CPrint() = default;
    CPrint(const CPrint&) = delete;
    CPrint& operator=(const CPrint&) = delete;

    // Draws one 12-lead page into `page` (device units). Results: the
    // layout used, for callers and tests.
    EcgPageLayout DrawEcgPage(T* dc, const ReportRect& page, const EcgPageData& data, const EcgPageOptions& options)
    {
        EcgPageLayout layout = LayoutEcgPage(page, options, m_scale, data.channels);
        layout.gain = options.autoGain ? ChooseAutoGain(data, layout, options.gain) : options.gain;
        layout.countsToUnits = CountsToUnits(layout.gain, m_scale);

        dc->SetBkMode(kTransparent);
        dc->SelectBrush(ReportBrush {true, 0});
        // Lines first, texts next, traces last: a report reader takes the
        // path that follows a text as a trace, so every trace must follow
        // its own lead name and no grid may follow a text.
        DrawFrame(dc, layout);
        DrawGrid(dc, layout.waves);
        DrawCalibration(dc, layout);
        DrawColumnMarks(dc, layout);
        DrawPaceMarks(dc, layout, data);
        DrawHeader(dc, layout, data, options);
        DrawCaption(dc, layout, options);
        DrawBeatAnnotations(dc, layout, data);
        DrawTraces(dc, layout, data, options);
        return layout;
    }

    // A strip page of a live recording: every lead of `data` a strip down
    // the page from the first frame, as many frames as fit at the speed;
    // pace marks (one byte a frame, nonzero marked) as ticks beside the
    // strips. Results: the frames drawn.
    int DrawStripPage(T* dc, const ReportRect& page, const EcgPageData& data, const std::vector<uint8_t>& pace,
                      int speedIndex, int gain, const std::string& title)
    {
        const double mm = 118.2 / 5 * m_scale;
        const int u = static_cast<int>(25 * m_scale);
        const int margin = static_cast<int>(4 * mm);
        const ReportRect frame {page.left + margin, page.top + margin, page.right - margin, page.bottom - margin};
        const ReportRect header {frame.left, frame.top, frame.right, frame.top + static_cast<int>(14 * mm)};
        const ReportRect waves {frame.left, header.bottom + static_cast<int>(4 * mm), frame.right,
                                frame.bottom - static_cast<int>(5 * mm)};
        const int channels = std::max(1, data.channels);
        const double unitsPerSample = PaperSpeed(speedIndex) * mm / 1000.0;
        const int frames = std::clamp(static_cast<int>(waves.Height() / unitsPerSample), 0, data.frames);
        const double countsToUnits = CountsToUnits(gain, m_scale);
        const int column = waves.Width() / channels;

        dc->SetBkMode(kTransparent);
        dc->SelectBrush(ReportBrush {true, 0});
        dc->SelectPen(ReportPen {kPenSolid, 3, 0});
        dc->Rectangle(frame);
        dc->MoveTo(frame.left, header.bottom);
        dc->LineTo(frame.right, header.bottom);
        DrawGrid(dc, waves);
        // Pace ticks and calibration before any text: a trace must follow
        // its own lead name.
        dc->SelectPen(ReportPen {kPenSolid, 2, Rgb(0, 0, 255)});
        for (int f = 0; f < frames && f < static_cast<int>(pace.size()); ++f) {
            if (pace[static_cast<size_t>(f)] == 0)
                continue;
            const int y = waves.top + static_cast<int>(std::lround(f * unitsPerSample));
            for (int lead = 0; lead < channels; ++lead) {
                const int left = waves.left + lead * column;
                dc->MoveTo(left + u, y);
                dc->LineTo(left + 3 * u, y);
            }
        }
        dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
        const int pulse = static_cast<int>(std::lround(1000 / 2.25 * countsToUnits));
        const int len = static_cast<int>(std::lround(200 * unitsPerSample));
        const int y0 = header.bottom + u;
        for (int lead = 0; lead < channels; ++lead) {
            const int x = waves.left + lead * column + std::max(u, (column - pulse) / 2);
            const ReportPoint p[4] = {{x, y0}, {x + pulse, y0}, {x + pulse, y0 + len / 4}, {x, y0 + len / 4}};
            dc->Polyline(p, 4);
        }

        dc->SetTextColor(0);
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->SelectFont(Font(90, 700));
        dc->TextOut(header.left + 2 * u, header.top + u, title);
        dc->SelectFont(Font(70, 400));
        char text[200];
        std::snprintf(text, sizeof text, "HR: %d bpm   %g mm/s   %d mm/mV   %.1f s", data.HeartRate(),
                      PaperSpeed(speedIndex), gain, frames / 1000.0);
        const CASE_INFO& p = data.patient;
        dc->TextOut(header.left + 2 * u, header.top + u + static_cast<int>(130 * m_scale),
                    "ID: " + p.CaseID + "   Name: " + p.CaseName);

        std::vector<ReportPoint> points;
        const ReportPen wavePen {kPenSolid, m_wavePenWidth, 0};
        dc->SelectPen(wavePen);
        for (int lead = 0; lead < channels; ++lead) {
            const int left = waves.left + lead * column;
            const int baseline = left + column / 2;
            points.clear();
            for (int f = 0; f < frames; ++f) {
                int x = baseline + static_cast<int>(std::lround((data.Sample(f, lead) - 2048) * countsToUnits));
                x = std::clamp(x, left, left + column);
                points.push_back({x, waves.top + static_cast<int>(std::lround(f * unitsPerSample))});
            }
            dc->SelectFont(Font(80, 400));
            dc->SetTextColor(Rgb(90, 90, 90));
            dc->TextOut(left + u, waves.top + u, LeadName(lead, data.channels, false));
            if (points.size() >= 2)
                dc->Polyline(points.data(), static_cast<int>(points.size()));
        }
        // The caption closes the last strip for report readers.
        dc->SetTextColor(0);
        dc->SelectFont(Font(70, 400));
        dc->TextOut(frame.left + 2 * u, waves.bottom + u, text);
        return frames;
    }

    // The leads of `data` in a box of a report template: grid, slice marks,
    // names and traces, no header. Results: the layout used.
    EcgPageLayout DrawEcgWaves(T* dc, const ReportRect& box, const EcgPageData& data, const EcgPageOptions& options)
    {
        EcgPageLayout layout = LayoutEcgBox(box, options, m_scale, data.channels);
        dc->SetBkMode(kTransparent);
        dc->SelectBrush(ReportBrush {true, 0});
        DrawGrid(dc, layout.waves);
        DrawColumnMarks(dc, layout);
        DrawTraces(dc, layout, data, options);
        return layout;
    }

    int WavePenWidth() const { return m_wavePenWidth; }
    int WaveBandWidth() const { return m_waveBandWidth; }

protected:
    ReportFont Font(int height, int weight, bool italic = false) const
    {
        ReportFont f;
        f.faceName = "Times";
        f.height = static_cast<int>(height * m_scale);
        f.weight = weight;
        f.italic = italic;
        return f;
    }

    void DrawFrame(T* dc, const EcgPageLayout& layout)
    {
        dc->SelectPen(ReportPen {kPenSolid, 3, 0});
        dc->Rectangle(layout.frame);
        dc->MoveTo(layout.frame.left, layout.header.bottom);
        dc->LineTo(layout.frame.right, layout.header.bottom);
    }

    // The header band: title across the top; below it the patient, the
    // measurement table and the conclusion side by side.
    void DrawHeader(T* dc, const EcgPageLayout& layout, const EcgPageData& data, const EcgPageOptions& options)
    {
        const ReportRect& h = layout.header;
        const int u = static_cast<int>(25 * m_scale);
        dc->SetTextColor(0);
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->SelectFont(Font(110, 700));
        dc->TextOut(h.left + 2 * u, h.top + u, options.title);

        const int top = HeaderRowsTop(layout);
        const int patientRight = h.left + h.Width() * 7 / 25;
        const int tableRight = TableRight(layout, options);
        dc->SelectFont(Font(75, 400));
        const int line = dc->GetTextMetrics().height + u;
        const CASE_INFO& p = data.patient;
        const std::string sex = p.CaseSex == "0" ? "Male" : p.CaseSex == "1" ? "Female" : "";
        int y = top;
        for (const std::string& text : {"Name: " + p.CaseName, "ID: " + p.CaseID, "Sex: " + sex, "Age: " + p.CaseAge}) {
            dc->TextOut(h.left + 2 * u, y, text);
            y += line;
        }

        EcgTableInput input;
        input.global = data.global;
        if (input.global.m_nHR < 1)
            input.global.m_nHR = data.HeartRate();
        input.leads = data.channels >= 12 ? data.measures : nullptr;
        input.lengthSeconds = data.summarySeconds > 0 ? data.summarySeconds : data.frames / 1000;
        input.showRange = options.showRange;
        input.setAxis = options.setAxis;
        input.sexCode = p.CaseSex;
        input.ranges = options.ranges;
        input.text = options.text;
        DrawMeasurementTable(dc, {patientRight, top - u, tableRight, h.bottom - u / 2}, BuildEcgMeasurementTable(input),
                             options.showRange);

        // A long conclusion is set smaller rather than run into the grid.
        const ReportRect box = ConclusionBox(layout, options);
        const std::string conclusion = Flatten(data.conclusion);
        int height = 80;
        while (height > kSmallestConclusion && !TextFits(dc, box, conclusion, Font(height, 400)))
            height -= 5;
        dc->SelectFont(Font(height, 400));
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->DrawText(conclusion, box, kDtLeft | kDtWordBreak | kDtNoPrefix);
    }

    // Two columns of seven rows in the block: labels left-aligned, values
    // (with arrow and range) right-aligned against the column's end.
    void DrawMeasurementTable(T* dc, const ReportRect& block, const EcgMeasurementTable& table, bool showRange)
    {
        const int u = static_cast<int>(25 * m_scale);
        const int divide = showRange ? block.Width() / 20 * 8 : block.Width() / 2;
        const ReportFont old = dc->SelectFont(Font(showRange ? 55 : 62, 400));
        const int step = block.Height() / 15;
        for (int r = 0; r < 7; ++r) {
            const int y = block.top + step * (2 * r + 2);
            dc->SetTextAlign(kTaLeft | kTaBottom);
            dc->TextOut(block.left + u, y, table.left[r].label);
            dc->TextOut(block.left + divide + u, y, table.right[r].label);
            dc->SetTextAlign(kTaRight | kTaBottom);
            dc->TextOut(block.left + divide - u, y, table.left[r].Text());
            dc->TextOut(block.right - u, y, table.right[r].Text());
        }
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->SelectFont(old);
    }

    static constexpr int kSmallestConclusion = 45;

    int HeaderRowsTop(const EcgPageLayout& layout) const
    {
        return layout.header.top + static_cast<int>(25 * m_scale) + static_cast<int>(150 * m_scale);
    }
    int TableRight(const EcgPageLayout& layout, const EcgPageOptions& options) const
    {
        const ReportRect& h = layout.header;
        return h.left + h.Width() * 7 / 25 + h.Width() * (options.showRange ? 12 : 10) / 25;
    }
    ReportRect ConclusionBox(const EcgPageLayout& layout, const EcgPageOptions& options) const
    {
        const int u = static_cast<int>(25 * m_scale);
        return {TableRight(layout, options) + 2 * u, HeaderRowsTop(layout), layout.header.right - 2 * u,
                layout.header.bottom - u / 2};
    }

public:
    // Results: true when the page's conclusion fits its box at the
    // smallest size the page sets it in.
    bool ConclusionFits(T* dc, const ReportRect& page, const EcgPageData& data, const EcgPageOptions& options)
    {
        const EcgPageLayout layout = LayoutEcgPage(page, options, m_scale, data.channels);
        return TextFits(dc, ConclusionBox(layout, options), Flatten(data.conclusion), Font(kSmallestConclusion, 400));
    }

    // Results: true when the text, wrapped to the box's width in the font,
    // needs no more than the box's height. The device's font is kept.
    bool TextFits(T* dc, const ReportRect& box, const std::string& text, const ReportFont& font)
    {
        const ReportFont old = dc->SelectFont(font);
        // The devices measure nothing in a rectangle without height.
        ReportRect r {0, 0, box.Width(), 1 << 20};
        dc->DrawText(text, r, kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl);
        dc->SelectFont(old);
        return r.Height() <= box.Height();
    }

protected:
    // Light grid: 1 mm lines, heavier every 5 mm.
    void DrawGrid(T* dc, const ReportRect& area)
    {
        const double mm = 118.2 / 5 * m_scale;
        const uint32_t fine = Rgb(250, 200, 200), heavy = Rgb(235, 140, 140);
        const int nx = static_cast<int>(area.Width() / mm), ny = static_cast<int>(area.Height() / mm);
        for (int pass = 0; pass < 2; ++pass) {
            dc->SelectPen(ReportPen {kPenSolid, pass == 0 ? 0 : 2, pass == 0 ? fine : heavy});
            for (int i = 0; i <= nx; ++i) {
                if ((i % 5 == 0) != (pass == 1))
                    continue;
                const int x = area.left + static_cast<int>(std::lround(i * mm));
                dc->MoveTo(x, area.top);
                dc->LineTo(x, area.bottom);
            }
            for (int i = 0; i <= ny; ++i) {
                if ((i % 5 == 0) != (pass == 1))
                    continue;
                const int y = area.top + static_cast<int>(std::lround(i * mm));
                dc->MoveTo(area.left, y);
                dc->LineTo(area.right, y);
            }
        }
    }

    // A 1 mV pulse of 200 ms at the head of every row.
    void DrawCalibration(T* dc, const EcgPageLayout& layout)
    {
        dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
        const int pulse = static_cast<int>(std::lround(1000 / 2.25 * layout.countsToUnits));
        const int len = static_cast<int>(std::lround(200 * layout.unitsPerSample));
        for (const EcgRow& row : layout.rows) {
            const int y0 = layout.calibrationTop + (layout.waves.top - layout.calibrationTop - len) / 2;
            const ReportPoint p[4] = {{row.baseline, y0},
                                      {row.baseline + pulse, y0},
                                      {row.baseline + pulse, y0 + len},
                                      {row.baseline, y0 + len}};
            dc->Polyline(p, 4);
        }
    }

    void DrawTraces(T* dc, const EcgPageLayout& layout, const EcgPageData& data, const EcgPageOptions& options)
    {
        const ReportFont leadFont = Font(80, 400);
        const int u = static_cast<int>(25 * m_scale);
        std::vector<ReportPoint> points;
        // The pen is set before the first name, so that nothing but the
        // path follows a name.
        const ReportPen wavePen {kPenSolid, m_wavePenWidth, 0};
        dc->SelectPen(wavePen);
        for (const EcgCell& cell : layout.cells) {
            const EcgRow& row = layout.rows[static_cast<size_t>(cell.row)];
            points.clear();
            points.reserve(static_cast<size_t>(cell.frameCount));
            for (int i = 0; i < cell.frameCount; ++i) {
                const int v = data.Sample(cell.firstFrame + i, cell.lead) - 2048;
                int x = row.baseline + static_cast<int>(std::lround(v * layout.countsToUnits));
                x = std::clamp(x, row.left, row.right);
                const int y = cell.top + static_cast<int>(std::lround(i * layout.unitsPerSample));
                points.push_back({x, y});
            }
            // The name goes right before its trace: readers pair them so.
            dc->SelectFont(leadFont);
            dc->SetTextColor(Rgb(90, 90, 90));
            dc->SetTextAlign(kTaLeft | kTaTop);
            dc->TextOut(row.left + u, cell.top + u, LeadName(cell.lead, data.channels, options.cabrera));
            dc->Polyline(points.data(), static_cast<int>(points.size()));
        }
        dc->SetTextColor(0);
    }

    // Beside the rhythm strip: the heart rate and RR interval between
    // consecutive beats, midway between them, and the label of every beat
    // that is not normal at its own place.
    void DrawBeatAnnotations(T* dc, const EcgPageLayout& layout, const EcgPageData& data)
    {
        if (data.beats.empty() || layout.cells.empty())
            return;
        const EcgCell& strip = layout.cells.back();
        const EcgRow& row = layout.rows[static_cast<size_t>(strip.row)];
        const int u = static_cast<int>(25 * m_scale);
        const int first = strip.firstFrame, end = strip.firstFrame + strip.frameCount;
        dc->SelectFont(Font(55, 400));
        dc->SetTextColor(0);
        const int height = dc->GetTextMetrics().height;
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->TextOut(row.left + u, layout.waves.top - height - u / 2, "bpm/ms");
        const EcgBeat* previous = nullptr;
        for (const EcgBeat& beat : data.beats) {
            if (beat.position < first || beat.position >= end) {
                previous = beat.position < first ? &beat : previous;
                continue;
            }
            const int y = strip.top + static_cast<int>(std::lround((beat.position - first) * layout.unitsPerSample));
            if (previous && previous->position >= first) {
                const int rr = beat.position - previous->position;
                const int mid =
                    strip.top + static_cast<int>(std::lround(((beat.position + previous->position) / 2.0 - first) *
                                                             layout.unitsPerSample));
                dc->SetTextAlign(kTaLeft | kTaBottom);
                dc->TextOut(row.left + u, mid, std::to_string(HeartRateFromRR(rr)));
                dc->SetTextAlign(kTaLeft | kTaTop);
                dc->TextOut(row.left + u, mid, std::to_string(rr));
                const std::string label = BeatKindLabel(beat.kind);
                if (!label.empty()) {
                    dc->SetTextAlign(kTaRight | kTaBottom);
                    dc->TextOut(row.right - u, y, label);
                }
            }
            previous = &beat;
        }
        dc->SetTextAlign(kTaLeft | kTaTop);
    }

    // For a paced case: a tick in a lane at the right of the rhythm strip
    // at every frame marked as a pacemaker spike.
    void DrawPaceMarks(T* dc, const EcgPageLayout& layout, const EcgPageData& data)
    {
        if (data.patient.CasePace != "1" || data.pace.empty() || layout.cells.empty())
            return;
        const EcgCell& strip = layout.cells.back();
        const EcgRow& row = layout.rows[static_cast<size_t>(strip.row)];
        const int u = static_cast<int>(25 * m_scale);
        dc->SelectPen(ReportPen {kPenSolid, m_wavePenWidth, 0});
        dc->MoveTo(row.right - 4 * u, strip.top);
        dc->LineTo(row.right - 4 * u,
                   strip.top + static_cast<int>(std::lround(strip.frameCount * layout.unitsPerSample)));
        int last = -1;
        for (int i = 0; i < strip.frameCount; ++i) {
            const int frame = strip.firstFrame + i;
            if (frame < 0 || frame >= static_cast<int>(data.pace.size()) || data.pace[static_cast<size_t>(frame)] == 0)
                continue;
            const int y = strip.top + static_cast<int>(std::lround(i * layout.unitsPerSample));
            // One tick for a spike marked on neighbouring frames.
            if (last >= 0 && y - last < 2 * m_wavePenWidth)
                continue;
            dc->MoveTo(row.right - 6 * u, y);
            dc->LineTo(row.right - 2 * u, y);
            last = y;
        }
    }

    // A short bar across the baseline where one column slice ends.
    void DrawColumnMarks(T* dc, const EcgPageLayout& layout)
    {
        const int u = static_cast<int>(25 * m_scale);
        dc->SelectPen(ReportPen {kPenSolid, 2, 0});
        for (const EcgCell& cell : layout.cells) {
            const EcgRow& row = layout.rows[static_cast<size_t>(cell.row)];
            if (cell.firstFrame > layout.startFrame && !row.rhythm) {
                dc->MoveTo(row.baseline - 4 * u, cell.top);
                dc->LineTo(row.baseline + 4 * u, cell.top);
            }
        }
    }

    void DrawCaption(T* dc, const EcgPageLayout& layout, const EcgPageOptions& options)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%g mm/s   %d mm/mV   %s", layout.speed, layout.gain, options.footer.c_str());
        dc->SelectFont(Font(75, 400));
        dc->SetTextAlign(kTaLeft | kTaTop);
        dc->TextOut(layout.frame.left + static_cast<int>(50 * m_scale),
                    layout.waves.bottom + static_cast<int>(10 * m_scale), text);
    }

    // The largest of 20, 10 mm/mV not above `current` at which the rows'
    // peak-to-peak heights add up to less than the wave area's width; 5
    // otherwise.
    int ChooseAutoGain(const EcgPageData& data, const EcgPageLayout& layout, int current) const
    {
        return ChooseEcgAutoGain(data, layout, current, m_scale);
    }

    static int RoundTenths(int tenths) { return static_cast<int>(std::lround(tenths / 10.0)); }

    static std::string Flatten(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            if (c == '\r')
                continue;
            out += c == '\n' ? ' ' : c;
        }
        return out;
    }

    double m_scale = 1.0;
    int m_wavePenWidth = 1;
    int m_waveBandWidth = 10;
    float m_unitsPerQuarterMm = 5.91f;

    // Content boxes of report templates (CPrintBoxes.inl).
public:
    // Cuts `box` into rectangles: mode 0 the box; 1 a wave area and a
    // column of `rows` cells at its right (drawn grey and framed on dc);
    // 2 upper and lower half; 3 two columns of six.
    void SplitWaveArea(int mode, T* dc, const ReportRect& box, ReportRect* rects, int rows);
    // The waves of the sample file in `rect`: the rows of the wave style
    // (multiLead nonzero) or one lead in eight strips. Results: false when
    // the sample file is missing (only the grid is drawn).
    bool DrawEcgWaves(T* dc, const ReportRect& rect, int leadCount, const std::vector<int>& leadVisible,
                      int64_t startOffset, std::string samplePath, std::string beatPath, int speedIndex, float gain,
                      const std::vector<double>& leadBaselines, WaveStyle waveStyle, int multiLead, int singleLead);
    // The style rows and each added lead over longLeadLines[k] lines.
    bool DrawLongLeadLines(T* dc, const ReportRect& rect, int leadCount, const std::vector<int>& leadVisible,
                           int64_t startOffset, std::string samplePath, std::string beatPath, int speedIndex,
                           float gain, const int* longLeadLines, WaveStyle waveStyle);
    // The flagged leads, rowsPerLead rows each, stacked over the box.
    bool DrawRhythmStrips(T* dc, int left, int top, int right, int bottom, const std::vector<int>& leadFlags,
                          std::string samplePath, int rowsPerLead, int64_t startOffset, int speedIndex, float gain,
                          int leadCount);
    // The amplitude column: cells 1..count, one lead each (measures may be
    // null).
    void DrawAmplitudeLabels(T* dc, const ReportRect* cells, int count, const LeadMeasure* measures, int unused);

    // The TVCG page (CPrintTvcg.inl): the strip of the Frank leads and
    // their time-vector loops, and the selected beat's loop in the three
    // planes. Lengths and offsets in bytes of the sample file; gain
    // indexes 0 5, 1 10, 2 20 mm/mV; traceSelection 0..2 one lead, 3 all.
    void DrawTvcgPage(T* dc, const ReportRect& page, int selectedBeat, std::string samplePath, std::string beatPath,
                      int64_t start, int64_t length, int speedIndex, int stripGainIndex, int loopGainIndex,
                      int traceSelection);
    // The current case's TVCG page for quick print.
    void PrintTvcgReport(T* dc, const ReportRect& page, int unused);
    void DrawVcgAxisLabels(T* dc, const ReportRect& box, int plane);
    void DrawTvcgPlaneLoop(T* dc, const ReportRect& box, int plane, int selectedBeat, std::string samplePath,
                           std::string beatPath, int loopGain);
    void DrawTvcgTraces(T* dc, const ReportRect& strip, int64_t start, int64_t length, std::string samplePath,
                        std::string beatPath, int selectedBeat, int speedIndex, double stripGain, int traceSelection);

    // BEGIN-INTERIM
    void LayoutPage(unsigned kind, ReportRect* regions, T* dc, int left, int top, int right, int bottom, int rows,
                    int rowFlag);
    void DrawReportHeader(T* dc, const ReportRect& page, const std::string& label, int kind);
    float ChooseAutoGain(int leadCount, const ReportRect& rect, const std::vector<int>& leadVisible,
                         int64_t startOffset, const std::string& samplePath, int speedIndex, float gain,
                         std::vector<double>& leadBaselines, const WaveStyle& waveStyle, int flag);
    void DrawPaceMarks(T* dc, const ReportRect& rect, const std::string& samplePath, const std::string& beatPath,
                       int64_t startOffset, int speedIndex, int flag1, int flag2, int leadCount, int mode);
    void DrawLeadNames(T* dc, const ReportRect* cells, int first, int end, int divisor, int mode);
    // END-INTERIM

private:
    void DrawCalibrationPulse(T* dc, int x0, int baseY, int pulseWidth, int pulseHeight, const ReportRect* clamp);
    void DrawWaveBands(T* dc, const std::vector<ReportPoint>& raw, int top, int bottom);
    void FlushTrace(T* dc, std::vector<ReportPoint>& points, std::vector<ReportPoint>& raw,
                    std::vector<print_boxes::PendingText>& tips, bool bold, int top, int bottom);
    void DrawWaveLabelLine(T* dc, const ReportRect& rect, int64_t startOffset, int leadCount, double speed,
                           double gain);
};

#include "workstation/reportpages/CPrintBoxes.inl"
#include "workstation/reportpages/CPrintTvcg.inl"
