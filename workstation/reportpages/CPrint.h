#pragma once

// The report page renderer. CPrint<T> draws report pages on any device T
// that offers the drawing operations of CReportDC (PDF file, picture,
// printer queue). Every page kind is a member; the members of a family of
// pages are defined in a file of their own (CPrintPages.h includes them
// all), so a module adds its pages (declaration here, definitions in its
// own file) and leaves the 12-lead ones alone.
//
// Units: 600 device units to the inch; a big square of 5 mm is 118.2 units
// times m_scale, a quarter millimetre 5.91; a raw sample count is 2.25 µV
// and samples sit on the mid-scale 2048.
//
// Drawing order on a page: lines and fills first, then texts, then each
// trace right after its lead name, then texts only (the last trace needs a
// text after it). The page looks the same in any order; report readers
// (PdfSift) find a trace as the path between a text and the next text, so
// no other path may follow a text.

#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/LabelPlacement.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/EcgMeasurementTable.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgPageLayout.h"
#include "workstation/reportpages/PrintContext.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The beats of one time window of a beat-record file.
struct BeatWindow {
    static constexpr int kMaxBeats = 300;
    std::array<int32_t, kMaxBeats> x {}; // quarter millimetres from the strip's left edge
    std::array<int32_t, kMaxBeats> kind {};
    int32_t first = 0; // index of the first beat at or after the window's start
    int32_t count = 0; // beats from first inside the window
    int32_t heartRate = 0;
};

// Where a lead-off or overload tip stands in a trace; reset at each trace
// or column start.
struct TipState {
    int leadOff = 0;
    int overload = 0;
    int lastX = 0;
};

namespace print_boxes {
struct PendingText;
}

class CCaseReadState;

template <typename T>
class CPrint {
public:
    // A renderer with default settings and no current case.
    CPrint() { Init(); }
    // A renderer for the pages of the job that `context` describes; the
    // summaries of its case folder are read now.
    explicit CPrint(const PrintContext& context);
    // Only the wave pen by "Wave Index" (live strips, template boxes).
    explicit CPrint(int waveIndex);
    virtual ~CPrint() = default;
    CPrint(const CPrint&) = delete;
    CPrint& operator=(const CPrint&) = delete;

    // --- Page layout, header, grid (shared by every page) ---------------
    // The frame (m_frame) and the regions of page kind `kind` on `page`;
    // with a device the frames and dividing lines are drawn too. Only the
    // regions the kind names are written.
    PageRegions& LayoutPage(unsigned kind, PageRegions& regions, T* dc, const ReportRect& page, int rows, int rowFlag);
    static ReportRect InsetRect(const ReportRect& r, int left, int top, int right, int bottom);
    // The framed header across the top of a page and the advice line at
    // its foot. reportIndex 0..13 picks the own title.
    void DrawReportHeader(T* dc, const ReportRect& page, const std::string& typeText, int reportIndex);
    // The two-column header in region 22 of page kinds 15 and 17.
    void DrawEcgReportHeader(T* dc, const ReportRect& block, const ReportRect& page);
    // ECG paper in rect: dots (SmallBk) or 5-mm lines.
    void DrawGrid(T* dc, const ReportRect& rect);
    // The content of ReportContext.txt in the program folder; empty when
    // there is none.
    std::string ReadReportContext() const;

    // --- Blocks of the 12-lead page --------------------------------------
    void DrawDiagnosisBlock(T* dc, const ReportRect& block, const std::string& diagnosisText,
                            const std::string& doctorName, const double* paceStats);
    void DrawLeadNames(T* dc, const PageRegions& regions, int first, int end, int divisor, int rowFlag);
    void DrawMeasurementTable(T* dc, const ReportRect& block, const GlobalMeasure& global, const LeadMeasure* leads,
                              int lengthSeconds);
    // 1 when the text fits the diagnosis text area of box, else 0.
    int DiagnosisTextFits(T* dc, const ReportRect& box, const std::string& text, int withWaves);
    // The largest gain of 20, 10 not above currentGain at which the printed
    // rows' peak-to-peak heights add up to less than the area's height;
    // else 5.
    int ChooseAutoGain(int leadCount, const ReportRect& area, const std::vector<int>& showFlags, int startFrame,
                       const EcgPageData& data, int speedIndex, double currentGain, const WaveStyle& style) const;

    // --- Strip annotations -----------------------------------------------
    void DrawLeadOffTip(T* dc, const std::vector<uint16_t>& words, TipState& state, int first, int count, int textWidth,
                        int x0, int y, const ReportRect& clamp, const std::string& text, int tmHeight, int lead,
                        int speedIndex, int xIndex);
    void DrawOverloadTip(T* dc, const std::vector<uint16_t>& words, TipState& state, int first, int count,
                         int textWidth, int x0, int y, const ReportRect& clamp, const std::string& text, int tmHeight,
                         int lead, int speedIndex, int xIndex);
    // Pace row (paceMode 2 from the case's marks, 4 from the strip's own)
    // and beat annotations of the strip (not with paceMode 4).
    void DrawPaceMarks(T* dc, const ReportRect& strip, const EcgPageData& data, int startFrame, int speedIndex,
                       int leadCount, int paceMode);
    BeatWindow LoadBeatWindow(const EcgPageData& data, int startFrame, int endFrame) const;

    // --- The 12-lead page --------------------------------------------------
    // One page of mode options.pageMode (0 single lead, 1 12-lead, 2
    // pacemaker, 3 and 4 live strip) into `page`. Results: the layout used.
    EcgPageLayout DrawEcgPage(T* dc, const ReportRect& page, const EcgPageData& data, const EcgPageOptions& options);

    // --- Quick-print entries (one page each, from the case folder) --------
    void PrintEcgReport(T* dc, const ReportRect& page, int leadCount);
    void PrintPmecgReport(T* dc, const ReportRect& page, int leadCount);
    void PrintTwaReport(T* dc, const ReportRect& page);

    // --- Content boxes of report templates (CPrintBoxes.inl) -------------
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
    // `name` centred between `left` and `right` in the lead-name style,
    // smaller where it would not fit there.
    void DrawNameBetween(T* dc, const std::string& name, int left, int right, int top, int bottom);
    void DrawAmplitudeLabels(T* dc, const ReportRect* cells, int count, const LeadMeasure* measures, int unused);

    // --- The TVCG page (CPrintTvcg.inl) -----------------------------------
    // The strip of the Frank leads and their time-vector loops, and the
    // selected beat's loop in the three planes. Lengths and offsets in
    // bytes of the sample file; gain indexes 0 5, 1 10, 2 20 mm/mV;
    // traceSelection 0..2 one lead, 3 all.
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

    // --- Pages of the FCG module ---
    // Page A (lead-order chart, axis wheel, findings) or page B (lead
    // spectra and lead-pair panels) of the FCG report (CPrintFcg.inl).
    void DrawFcgPage(T* dc, const ReportRect& page, bool pageB, const struct FcgPrintInputs& in);
    // Page B's body in the 17 regions of page kind 4.
    void DrawFcgPanels(T* dc, const PageRegions& regions, const FcgPrintInputs& in);
    // One lead's power spectrum; without `scaled` (no first harmonic) the
    // cell shows "--" and no curve.
    void DrawFcgLeadSpectra(T* dc, const ReportRect& rect, const FcgPrintInputs& in, int lead, double rowScale,
                            bool scaled);
    // The lead-pair panels: n points of the array (curve: FcgParam.kdx
    // exists; the impulse response is always drawn). The lag arrays hold
    // zero lag in their middle.
    void DrawFcgPhasePanel(T* dc, const ReportRect& rect, const std::vector<float>& phase, int n, bool curve);
    void DrawFcgSpectrumPanel(T* dc, const ReportRect& rect, const std::vector<float>& coherence, int n, bool curve);
    void DrawFcgSpectrumPanel2(T* dc, const ReportRect& rect, const std::vector<float>& logGain, int n, bool curve);
    void DrawFcgTimePanel(T* dc, const ReportRect& rect, const std::vector<float>& crossCorrelation, bool curve);
    void DrawFcgTimePanel2(T* dc, const ReportRect& rect, const std::vector<float>& impulseResponse, int n);
    // The captions of page B's grey bands in a template box: mode 0 the
    // spectra's band, 1 the lead pair's; others draw nothing.
    void DrawFcgBandCaptions(T* dc, const ReportRect& box, int mode, int limbIndex, int chestIndex);
    // "(II/V5)": the pair's caption; an entry outside the tables reads "--".
    std::string FcgPairCaption(int limbIndex, int chestIndex) const;
    // The page text of a key; `english` where the language file has none.
    std::string FcgText(const std::string& key, const std::string& english) const;
    // The lead-order chart of the scores on regions[0] (limb ring) and
    // regions[1] (chest leads).
    void DrawLeadOrderPanel(T* dc, const ReportRect* regions, const FcgPrintInputs& in);
    void DrawAxisWheel(T* dc, const ReportRect& rect, double axisAngle);
    void DrawArrowHead(T* dc, ReportPoint tip, ReportPoint from, int size, int flagA, int flagB);
    // The axis in degrees with two decimals; 0 .. 360 with SetAxis.
    static std::string FcgAxisText(double axisAngle, bool setAxis);
    // Pieces of the panels: a frequency panel (kind 0 phase, 1 coherence,
    // 2 log gain), the axes of a lag panel (kind 0 cross-correlation, 1
    // impulse response) and the explaining figure of a lead-order block.
    void DrawFcgFrequencyPanel(T* dc, const ReportRect& rect, const std::vector<float>& values, int n, bool curve,
                               int kind);
    void DrawFcgLagAxes(T* dc, const ReportRect& rect, int kind, int& yb, int& cx);
    void DrawFcgLeadPicture(T* dc, const ReportRect& box, int block);
    // --- end of the FCG module's pages ---

    // --- Pages of the HFECG module ---
    // What the HFCG page shows: one beat's QRS window in every lead, the
    // marks of that beat (mark table rows of leadCount bytes, HFE bits 1
    // notching, 2 slurring, 4 beading), the count table (3 rows of
    // leadCount + 1, the last column the row's total) and the conclusion.
    struct HfcgPage {
        int beatIndex = 0;
        int gainStep = 1; // (gainStep + 1) x 10 mm/mV
        std::vector<int32_t> counts;
        std::vector<uint8_t> flags; // the whole mark table
        std::string conclusion;
        int leadCount = 12;
    };
    // The leads of the page (CPrintHfcg.inl): all of them up to 12 leads;
    // of 15 or 18 leads part A (the first 9 or 12) when pageValue equals
    // the current page, else part B. Results: part A's lead count; 0 when
    // there is nothing to draw.
    int GetHfcgLeadRange(int leadCount, int currentPage, int& firstLead, int& lastLead, int pageValue) const;
    // The view's and the template box's entry (boxMode 1: rect is the box,
    // drawn only when every lead fits it).
    void DrawHfcgPages(T* dc, int currentPage, const HfcgPage& data, const ReportRect& rect, int boxMode);
    void DrawHfcgPage(T* dc, int currentPage, const HfcgPage& data, const ReportRect& rect, int pageValue, int boxMode);
    // The quick print's entry (slot 3 pageValue = currentPage, slot 4 the
    // page before).
    void PrintHfcgReport(T* dc, const ReportRect& page, const HfcgPage& data, int pageValue, int currentPage);
    // The cells of a part that does not fit the 12-lead layout: rows of
    // three lead cells and, withTail, the table and conclusion cells below.
    // Results: 1 when the cells were made.
    int LayoutLeadCells(T* dc, const ReportRect& pageRect, bool withTail, int partSize, int cellCount,
                        std::vector<ReportRect>* cells);
    // Results: true when the conclusion fits its cell on the page that
    // carries it (the last page).
    bool HfcgConclusionFits(T* dc, const ReportRect& page, const std::string& conclusion, int leadCount);
    // --- end of the HFECG module's pages ---

    // --- Pages of the HRV module ---
    // The HRV page (CPrintHrv.inl) from one calculation's results: on a
    // page (header, page kind 1) or inside a template box (kind 34).
    void DrawHrvPage(T* dc, const ReportRect& rect, const struct HrvDisplay& display, const std::string& conclusion,
                     bool inBox);
    // The case's HRV page: the results calculated for this page from the
    // held files (nothing written); the conclusion is hrv.kdx's unless one
    // is given. Results: false when the case folder cannot be held.
    bool DrawHrvPages(T* dc, const ReportRect& rect, int leads, bool inBox, const std::string* conclusion = nullptr);
    void DrawRrScatter(T* dc, const ReportRect& r, const std::vector<int16_t>& rr, bool captionOff, int penMode);
    void DrawRrDiffScatter(T* dc, const ReportRect& r, const std::vector<int16_t>& diffs);
    void DrawRrHistogram(T* dc, const ReportRect& r, const std::vector<struct HrvHistogramPair>& pairs,
                         bool differences);
    void DrawHeartRateTrendAxes(T* dc, const ReportRect& r);
    void DrawHeartRateTrend(T* dc, const ReportRect& r, const struct HrvDisplay& display);
    void DrawHrvSpectrum(T* dc, const ReportRect& r, const std::vector<float>& spectrum);
    void DrawHrvRecordInfo(T* dc, const ReportRect& r, const struct HrvDisplay& display);
    void DrawHrvParamTables(T* dc, const ReportRect& r1, const ReportRect& r2, const double* params, unsigned caveats,
                            double span_s);
    // The LF/HF plane as a quarter circle of the three ratio ranges with the
    // case's point, and LF and HF as two bars (template boxes 10 and 11).
    void DrawLfHfPie(T* dc, const ReportRect& r, double lf, double hf, double lfhf, int mode);
    void DrawLfHfBars(T* dc, const ReportRect& r, double lf, double hf, int mode);
    void DrawDot(T* dc, int x, int y);
    void DrawHrvCaption(T* dc, const ReportRect& r, const std::string& caption);
    // The text of a key, or the English one where the language has none.
    std::string HrvText(const char* key, const char* english) const;
    // --- end of the HRV module's pages ---

    // --- Pages of the HRT module ---
    // The HRT page (CPrintHrt.inl) of the shown event and the average of
    // all events: on a page (header, page kind 12) or in a box (kind 33).
    void DrawHrtPages(T* dc, const ReportRect& rect, const struct HrtFileContents& contents, bool inBox);
    // The case's page from its hrt.kdx (made again when it does not belong
    // to the case's events). Results: false when nothing could be had.
    bool PrintHrtReport(T* dc, const ReportRect& page, int leads);
    void DrawHrtChartsPage(T* dc, const ReportRect& region0, const ReportRect& region1,
                           const struct HrtFileContents& contents);
    void DrawHrtChartFrame(T* dc, const ReportRect& plot, const ReportRect& legend, int textHeight,
                           const struct HrtResult& result);
    void DrawHrtIntervalCurve(T* dc, const ReportRect& plot, const std::array<uint32_t, 23>& intervals,
                              const struct HrtResult& result);
    void DrawHrtRangeBars(T* dc, const ReportRect& plot, int lineHeight, const std::array<uint32_t, 23>& mean,
                          const std::array<uint32_t, 23>& maximum, const std::array<uint32_t, 23>& minimum);
    void DrawHrtTablePage(T* dc, const PageRegions& regions, int eventCount);
    // --- end of the HRT module's pages ---

    // --- Pages of the QT dispersion module ---
    // The QT-dispersion page (CPrintQtd.inl): every lead from startOffset
    // (bytes of the sample file) with the ticks of the five measured beats'
    // marks (5 x 72 byte positions), each lead's QT/QTM table (qt, qtm:
    // 5 x leads ms, -1 without a T wave), the ten results in the order of
    // the QT result record and the conclusion. templateFlag 1 draws into
    // `box` without header, 0 the whole page.
    void DrawQtdPage(T* dc, const ReportRect& page, int leads, int64_t startOffset, const std::string& samplePath,
                     const std::string& beatPath, float gain, int speedIndex, const uint32_t* marks,
                     const double* results, const int16_t* qtTable, const int16_t* qtmTable,
                     const std::string& diagText, const ReportRect& box, int templateFlag);
    // --- end of the QT dispersion module's pages ---

    // --- Pages of the ST level module ---
    // The ST-level page (CPrintStle.inl): boxMode 0 the whole page with
    // header, else into `rect`; the strips around beat beatIndex of the
    // beat file and the conclusion.
    void DrawStlePages(T* dc, const ReportRect& page, const std::string& samplePath, const std::string& beatPath,
                       const std::string& conclusion, int beatIndex, int leadCount, const ReportRect& rect,
                       int boxMode);
    // The same of the case a module window read (casestore/CaseReadState.h).
    void DrawStlePages(T* dc, const ReportRect& page, const CCaseReadState& state, const std::string& conclusion,
                       int beatIndex, int leadCount, const ReportRect& rect, int boxMode);
    // Every lead as one strip from 500 ms before the third beat ahead of
    // beatIndex, that beat marked by the pointer.
    void DrawStlePage(T* dc, const ReportRect& rect, const std::string& samplePath, const std::string& beatPath,
                      int beatIndex, int leadCount);
    // The pointer with its tip at x near the top of rect.
    void DrawBeatPointer(T* dc, const ReportRect& rect, int x);
    // --- end of the ST level module's pages ---

    // --- Pages of the pacemaker ECG module ---
    // --- end of the pacemaker ECG module's pages ---

    // --- Pages of the VCG module ---
    // (The record types are declared in workstation/modules/vector/.)
    // The VCG page of the current case for quick print (nothing written).
    void PrintVcgReport(T* dc, const ReportRect& page);
    // The whole report (fullReport nonzero) or plane page `pageNumber`
    // (from 1) of the view's data; planeFlags 5 per plane (wanted, P, QRS,
    // T, ALL) and planeZooms per plane in the order X-Y, X-Z, Z-Y; zoom and
    // markStep the loop gain (x 10 mm/mV) and time-mark step (0 1 ms, 1 2 ms,
    // 2 2.5 ms, 3 5 ms).
    void DrawVcgWavePage(T* dc, const ReportRect& page, int pageNumber, const struct VcgPageData& data, int waveCount,
                         int fullReport, const int* planeFlags, const float* planeZooms, const std::string& diagnosis,
                         double zoom, int markStep);
    void DrawVcgLoops(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z, int count,
                      const int* bounds, const float* areas, int plane, int fullReport, int showP, int showQrs,
                      int showT, int showAll, int showQuadrants, double zoom, int markStep);
    void DrawVcgLoopAxes(T* dc, const ReportRect& rect, int plane, int labels);
    void DrawVcgRing(T* dc, int radius, const ReportRect& rect, int solid);
    void DrawVcgTeardropMark(T* dc, float x, float y, float prevX, float prevY, int size);
    void DrawVcgTeardrop(T* dc, float x, float y, float prevX, float prevY, float radius);
    void DrawVcgCometMark(T* dc, float x, float y, float prevX, float prevY, int unit);
    void DrawVcgScalarWaves(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z, int count,
                            int lead, const int* bounds);
    void DrawVcgParameterTable(T* dc, const ReportRect& left, const ReportRect& right, const struct VCG_PARAM& params,
                               int planeCode);
    // --- end of the VCG module's pages ---

    // --- Pages of the TVCG module ---
    // --- end of the TVCG module's pages ---

    // --- Pages of the SAECG module ---
    // The SAECG page (CPrintSaecg.inl) of the late-potential analysis's
    // page data (the module's SaecgPageData: marks, leads, magnitude,
    // measures, band, spectra, conclusion).
    template <typename PageData>
    void DrawSaecgFilterPage(T* dc, const ReportRect& page, const PageData& data);
    // Whether the conclusion fits the SAECG page's conclusion box.
    bool SaecgConclusionFits(T* dc, const ReportRect& page, const std::string& conclusion);
    void DrawVlpAveragedWaves(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z, int count,
                              int lead, int gain, float speed, const std::string& caption, int qrsOn, int qrsOff);
    void DrawVlpLeadWaves(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z, int count,
                          int lead, int gain, float speed, const std::string& caption);
    void DrawVlpMagnitude(T* dc, const ReportRect& rect, const double* magnitude, int shadeFrom, int shadeTo,
                          const std::string& band, int gain, int count, int markOn, int markOff);
    // Label and value rows, then a note in small type under them.
    void DrawVlpParameterTable(T* dc, const ReportRect& rect,
                               const std::vector<std::pair<std::string, std::string>>& rows, const std::string& note);
    void DrawVlpSpectra(T* dc, const ReportRect& rect, const float* spectraX, const float* spectraY,
                        const float* spectraZ, int lead);
    void DrawVlpTrace(T* dc, const ReportRect& rect, const float* x, const float* y, const float* z, int count,
                      int lead, int gain, float speed, bool centre, const int* qrs);
    void DrawVlpWaveTexts(T* dc, const ReportRect& rect, int lead, float speed, const std::string& caption);
    // --- end of the SAECG module's pages ---

    // Results: true when the text, wrapped to the box's width in the font,
    // needs no more than the box's height. The device's font is kept.
    bool TextFits(T* dc, const ReportRect& box, const std::string& text, const ReportFont& font);
    // Results: true when the conclusion fits the diagnosis box of the page
    // that DrawEcgPage draws for these options.
    bool ConclusionFits(T* dc, const ReportRect& page, const EcgPageData& data, const EcgPageOptions& options);

    int WavePenWidth() const { return m_wavePenWidth; }
    int WaveBandWidth() const { return m_waveBandWidth; }
    const ReportRect& Frame() const { return m_frame; }
    const PrintContext& Context() const { return m_context; }
    const CaseSummary& WilsonSummary() const { return m_wilsonSummary; }
    int TimePanelStep() const { return m_timePanelStep; }

protected:
    // A trace of the page: drawn after every text, its tips with the texts.
    struct TipCall {
        int first = 0;
        int count = 1;
        int xIndex = 0;
        int y = 0;
    };
    struct EcgTraceDraw {
        EcgTraceInfo info;
        std::vector<ReportPoint> points;
        std::vector<TipCall> tips;
        int tipX0 = 0;
        ReportPoint namePos;
        std::string label; // written before the trace (lead name or row time)
    };

    // What a 12-lead page of these options is: its mode after the mapping
    // of the pacemaker and live-strip pages, its kind and blocks.
    struct EcgPagePlan {
        std::string title = "ECG";
        int titleIndex = 0;
        int mode = 1;
        int stripMode = 0;
        bool headerBlock = false;
        int start = 0;
        int paceRow = 0;
        bool leadsAdjust = false;
        bool rangesOff = false;
        int lengthSeconds = 0;
        int kind = 10;
        int rows = 12;
        int rowFlag = 0;
        bool labels = false;
        bool diagnosis = false;
    };
    EcgPagePlan PlanEcgPage(const EcgPageOptions& options, const EcgPageData& data, int leadCount) const;
    void Init();
    std::string Text(const std::string& key) const;
    bool IsTavrox() const { return m_context.deviceModel == "TAVROX"; }
    bool CaseIsTavrox() const { return m_context.currentCase.DeviceModel == "TAVROX"; }
    std::string LeadCountText(int reportIndex, bool moduleHeader) const;
    std::string CheckTimeText() const;
    std::string AgeText() const;
    std::string SexText() const;
    std::string AdviceText() const;
    std::string TitleText(int reportIndex, bool moduleHeader) const;
    int FrameLeft(const ReportRect& page) const;
    void WriteLabelledCell(T* dc, int x, int y, int width, int h, const std::string& label, const std::string& value);
    void DrawSignature(T* dc, const std::string& path, const ReportRect& box);
    void DrawPaceRow(T* dc, const ReportRect& strip, const EcgPageData& data, int startFrame, int speedIndex,
                     int leadCount, int paceMode);
    void DrawBeatAnnotations(T* dc, const ReportRect& strip, const EcgPageData& data, int startFrame, int speedIndex,
                             int leadCount);
    void PlaceTip(T* dc, int x0, int x, int y, const ReportRect& clamp, const std::string& text, int tmHeight);
    void DrawCalibrationPulse(T* dc, int right, int y, int pw, int ph, int top, int bottom);
    void DrawTraceBand(T* dc, const std::vector<ReportPoint>& points);
    bool LoadReportData(int leadCount, EcgPageData& data, bool adviceFallback);

    // Wave-box helpers (CPrintBoxes.inl).
    void DrawBoxPulse(T* dc, int x0, int baseY, int pulseWidth, int pulseHeight, const ReportRect* clamp);
    void DrawWaveBands(T* dc, const std::vector<ReportPoint>& raw, int top, int bottom);
    void FlushTrace(T* dc, std::vector<ReportPoint>& points, std::vector<ReportPoint>& raw,
                    std::vector<print_boxes::PendingText>& tips, bool bold, int top, int bottom);
    void DrawWaveLabelLine(T* dc, const ReportRect& rect, int64_t startOffset, int leadCount, double speed,
                           double gain);
    // The frames of a box as page data, for the autogain and beat rows.
    EcgPageData BoxPageData(const std::vector<int16_t>& frames, int64_t frameCount, int leadCount,
                            const std::string& beatPath) const;

    ReportFont MakeFont(const std::string& face, double height, int weight, bool italic, double width = 0) const;

    double m_scale = 1.0;
    int m_dotGrid = 1;
    int m_wavePenWidth = 1;
    int m_waveBandWidth = 10;
    int m_lastX = 0;
    int m_lastY = 0;
    float m_unitsPerQuarterMm = 5.91f;
    ReportFont m_fontHeavy65;
    ReportFont m_fontSmall55;
    ReportFont m_fontTitle;
    ReportFont m_fontText75;
    ReportFont m_fontCjk;
    ReportFont m_fontTiny45;
    ReportFont m_fontText80;
    ReportFont m_fontDiag80;
    ReportFont m_fontNarrow70;
    ReportFont m_fontBold70;
    ReportPen m_framePen {kPenSolid, 3, 0};
    ReportPen m_thinPen {kPenSolid, 1, 0};
    ReportRect m_frame;
    ReportBrush m_greyBrush {false, Rgb(180, 180, 180)};
    ReportBrush m_hollowBrush {true, 0};
    ReportBrush m_blackBrush {false, 0};
    // 1 when the case's filtered samples hold at least 393,216 bytes, else
    // 2 (also without a file: the FCG time panel divides by it).
    int m_timePanelStep = 2;
    // The lead-off words of the page being drawn: their layout and the
    // case's lead count.
    LeadOffLayout m_leadOffLayout = LeadOffLayout::Workstation;
    int m_markLeadCount = 12;
    CaseSummary m_wilsonSummary;
    CaseSummary m_frankSummary;
    std::string m_tmpEcgPath;
    std::string m_qrsPath;
    std::string m_tmpVcgPath;
    std::string m_vrsPath;
    std::string m_tmpVrsPath;
    PrintContext m_context;
};

// Its pages are made once, for the report device (CPrint.cpp); the code
// that reads the case's files is in CPrintPages.h, which a module window
// never includes.
extern template class CPrint<CReportDC>;
