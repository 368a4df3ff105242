/*
 * Turns lead samples into pen strokes on the print bitmap and works out where each trace row goes
 * and at which gain. For layout, FillAmplitudes collects the highest and lowest value per page
 * position, and ArrangeRows turns these into baselines and a gain index that fits. The column
 * functions then draw at the shared pen column g_nX, joining each point to the one remembered from
 * the column before. DrawLeadColumns and DrawRhythmColumns move g_nX on, while
 * DrawSingleLeadColumn does not. The lead mode setting decides which channel a page position
 * shows.
 */
#include "cart/printer/WaveColumns.h"

#include "cart/base/Settings.h"
#include "cart/printer/LeadStateMarks.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/RecorderLink.h"

#include <algorithm>
#include <climits>

namespace {

// The last y of each trace, 0 meaning none yet. DrawLeadColumns indexes it by page position and
// DrawRhythmColumns by row, so it must be cleared between the two, or a trace would start with a
// line from an unrelated point.
int32_t g_previous[kPrintLeads] = {};
// Kept apart from g_previous so that a single lead can run alongside the other traces without
// disturbing their points.
int32_t g_singlePrevious = 0;

// Gives the channel shown at each page position in Cabrera order: position 0 shows channel 4 (aVL)
// and position 2 shows channel 3 (aVR). The chest leads keep their places.
constexpr int kCabrera[kPrintLeads] = {4, 0, 3, 1, 5, 2, 6, 7, 8, 9, 10, 11};

int PointY(int value, int lead, int gainIndex, int baseline)
{
    return baseline - ValueDots(value, lead, gainIndex);
}

// The stroke reaches printwidth dots below y, and the pen prints the dot
// under each of them too.
int HoldInBand(int y, const RowBand& band)
{
    // The outer max keeps the limit from rising above the band's top, since std::clamp requires
    // its lower bound not to exceed its upper one. With bottom 500 and printwidth 2, y may reach
    // 497.
    const int lowest = std::max(band.top, band.bottom - g_Settings.printwidth - 1);
    return std::clamp(y, band.top, lowest);
}

void Segment(int32_t& previous, int y)
{
    // The first point of a trace has nothing to join, so it is drawn as a short level stroke.
    if (previous == 0)
        previous = y;
    for (int k = 0; k <= g_Settings.printwidth; ++k) {
        moveto(g_nX, previous + k);
        lineto(g_nX + PRT_POINT, y + k);
    }
    previous = y;
}

// Measures from the baseline and not just between the extremes: dots from 20 to 50 above it take
// up 50, not 30. maxDots receives the part above the baseline, which ArrangeRows needs to place
// it.
int SpanDots(const int16_t* amplitudes, int position, int gainIndex, int* maxDots)
{
    const int high = ValueDots(amplitudes[2 * position], position, gainIndex);
    const int low = ValueDots(amplitudes[2 * position + 1], position, gainIndex);
    *maxDots = std::max(high, 0);
    return std::max(high, 0) - std::min(low, 0);
}

// A pace mark's two lines; the pen inks the dot under bottom too.
void DrawPaceMark(int top, int bottom)
{
    for (int k = 0; k < 2; ++k) {
        moveto(g_nX + k, bottom);
        lineto(g_nX + k, top);
    }
}

} // namespace

int GainTenths(int gainIndex)
{
    static constexpr int kTable[] = {25, 50, 100, 200, 400, 100, 200, 2000};
    return gainIndex >= 0 && gainIndex <= 7 ? kTable[gainIndex] : 100;
}

// A value of 1000 at gain index 2 gives 200 dots. Indexes 5 and 6 halve this for positions 6 to
// 11, so index 5 gives 200 dots for a limb lead and 100 for a chest lead.
int ValueDots(int value, int lead, int gainIndex)
{
    double dots = GainTenths(gainIndex) * static_cast<double>(value) * 20.0 / 10.0 / 1000.0;
    if ((gainIndex == 5 || gainIndex == 6) && lead > 5)
        dots /= 2;
    // The cast cuts towards zero, so adding 0.6 rounds: 0.5 dots become 1 and 0.3 become 0.
    // Negative values mirror this, which keeps a trace symmetric about its baseline.
    return static_cast<int>(value >= 0 ? dots + 0.6 : dots - 0.6);
}

// Splits the area into equal rows and returns the middle of row k; two rows in a height of 1000
// lie 250 and 750 below the top. A row count below 1 is treated as 1, which avoids a division by
// zero.
int TraceRowCentre(int k, int rows)
{
    rows = std::max(rows, 1);
    return kTraceArea.top + (2 * k + 1) * (kTraceArea.bottom - kTraceArea.top) / (2 * rows);
}

const RowBand* TraceAreaBands()
{
    static constexpr RowBand kBands[kPrintLeads] = {kTraceArea, kTraceArea, kTraceArea, kTraceArea,
                                                    kTraceArea, kTraceArea, kTraceArea, kTraceArea,
                                                    kTraceArea, kTraceArea, kTraceArea, kTraceArea};
    return kBands;
}

void ClearPreviousPoints()
{
    std::fill(std::begin(g_previous), std::end(g_previous), 0);
}

void ClearSinglePreviousPoint()
{
    g_singlePrevious = 0;
}

int PagePositionChannel(int position)
{
    return g_Settings.leadmode != 0 ? kCabrera[position] : position;
}

// The aVR channel is negated in Cabrera order, matching its printed name -aVR. The result is an
// int because negating -32768 gives 32768, which int16_t cannot hold.
int PagePositionValue(const int16_t* frame, int position)
{
    const int channel = PagePositionChannel(position);
    const int value = frame[channel];
    return g_Settings.leadmode != 0 && channel == 3 ? -value : value;
}

// The inverse of PagePositionChannel: in Cabrera order channel 4 gives position 0. A channel that
// is not in the table comes back unchanged.
int ChannelPagePosition(int channel)
{
    if (g_Settings.leadmode == 0)
        return channel;
    for (int i = 0; i < kPrintLeads; ++i)
        if (kCabrera[i] == channel)
            return i;
    return channel;
}

// values must be a whole frame in channel order, because the lead for a position is looked up in
// it even when only some positions are drawn. The pen column moves on once per call, so drawing a
// column in two calls would spread it over two columns.
void DrawLeadColumns(const int16_t* values, int first, int count, int gainIndex, const int16_t* baselines, uint8_t pace,
                     const RowBand* bands)
{
    for (int i = first; i < first + count && i < kPrintLeads; ++i) {
        int y = PointY(PagePositionValue(values, i), i, gainIndex, baselines[i]);
        if (bands)
            y = HoldInBand(y, bands[i]);
        Segment(g_previous[i], y);
    }
    if (pace == 1)
        DrawPaceMark(kPaceMark.top, kPaceMark.bottom);
    g_nX += PRT_POINT;
}

// lead is a channel number, not a page position. Since g_nX stays put, this must be called before
// DrawLeadColumns for both to land in the same column.
void DrawSingleLeadColumn(const int16_t* values, int lead, int gainIndex, int baseline, uint8_t pace,
                          const RowBand* band)
{
    const int position = ChannelPagePosition(lead);
    const int y = PointY(PagePositionValue(values, position), position, gainIndex, baseline);
    Segment(g_singlePrevious, band ? HoldInBand(y, *band) : y);
    if (pace == 1)
        DrawPaceMark(kPaceMark.top, kPaceMark.bottom);
}

void DrawRhythmColumns(const int16_t* rowValues, int rows, int gainIndex, const int16_t* baselines, int lead,
                       const uint8_t* pace, const RowBand* band)
{
    const int position = ChannelPagePosition(lead);
    // rowValues holds one lead at several times, one per row, so PagePositionValue cannot apply
    // the sign of aVR and it is done here.
    const bool inverted = g_Settings.leadmode != 0 && lead == 3;
    for (int r = 0; r < rows && r < kPrintLeads; ++r) {
        const int value = inverted ? -rowValues[r] : rowValues[r];
        const int y = PointY(value, position, gainIndex, baselines[r]);
        Segment(g_previous[r], band ? HoldInBand(y, *band) : y);
        if (pace && pace[r]) {
            // Under the row, the last row's held above the bottom text.
            const int end = std::min(baselines[r] + 70, kPaceMark.bottom);
            // The mark is 20 dots high: with a baseline of 1000 and room below, it runs from 1050
            // to 1070.
            DrawPaceMark(end - 20, end);
        }
    }
    g_nX += PRT_POINT;
}

void DrawRowTick(int y)
{
    moveto(g_nX, y - 24);
    lineto(g_nX, y);
}

// Writes a high and low pair per page position, with the sign of aVR already applied. No frames,
// or a null pointer, give pairs of 0.
void FillAmplitudes(const PrintFrame* frames, int count, int16_t* amplitudes)
{
    for (int p = 0; p < kPrintLeads; ++p) {
        int high = INT_MIN;
        int low = INT_MAX;
        for (int f = 0; frames && f < count; ++f) {
            const int v = PagePositionValue(frames[f].lead, p);
            high = std::max(high, v);
            low = std::min(low, v);
        }
        // A negated -32768 is stored as 32767; without the clamp it would wrap round to a negative
        // peak.
        amplitudes[2 * p] = static_cast<int16_t>(count > 0 && frames ? std::clamp(high, -32768, 32767) : 0);
        amplitudes[2 * p + 1] = static_cast<int16_t>(count > 0 && frames ? std::clamp(low, -32768, 32767) : 0);
    }
}

// gain is both input and output: it holds the wanted index on entry and the one used on return, so
// drawing must take the returned value. A negative index skips the measuring, leaves all spans at
// 0 and spaces the rows evenly.
void ArrangeRows(const int16_t* amplitudes, int rows, int first, int top, int bottom, int* gain, int16_t* baselines,
                 int16_t* namePositions)
{
    const int available = bottom - top;
    int spans[kPrintLeads] = {};
    int maxDots[kPrintLeads] = {};
    int sum = 0;
    int used = 0;
    if (*gain < 0) {
        used = 0;
    } else {
        used = -1;
        // Steps down from the wanted index and stops at the first whose spans together are smaller
        // than the height, leaving spans and maxDots filled for that index.
        for (int g = std::min(*gain, 6); g >= 0 && used < 0; --g) {
            sum = 0;
            for (int k = 0; k < rows; ++k) {
                spans[k] = SpanDots(amplitudes, first + k, g, &maxDots[k]);
                sum += spans[k];
            }
            if (sum < available)
                used = g;
        }
        if (used < 0) {
            used = 0;
            sum = 0;
            for (int k = 0; k < rows; ++k) {
                spans[k] = SpanDots(amplitudes, first + k, 0, &maxDots[k]);
                sum += spans[k];
            }
        } else if (*gain > 4 && (used == 1 || used == 2)) {
            used += 4;
        }
    }
    // The free height is shared between the rows and the two edges: 1000 dots with three rows
    // spanning 600 leave four gaps of 100. If each span is 200 with 150 above its baseline, the
    // baselines lie 250, 550 and 850 below top.
    const int gap = (available - sum) / (rows + 1);
    int before = 0;
    for (int k = 0; k < rows; ++k) {
        int baseline = top + (k + 1) * gap + before + maxDots[k];
        // Leaves at least 64 dots for this row and each one after it. The next line does the same
        // for the rows above and has the last word if both cannot be met.
        baseline = std::min(baseline, bottom - 64 * (rows - k));
        baseline = std::max(baseline, top + 64 * (k + 1));
        before += spans[k];
        baselines[first + k] = static_cast<int16_t>(baseline);
        if (namePositions)
            namePositions[first + k] = static_cast<int16_t>(baseline - 34);
    }
    *gain = used;
}

// Lays out the rows together with a rhythm strip as one extra row at the bottom, so that all share
// one gain. The pairs are copied to the start of a local array to put the strip's pair right
// behind them, and the strip's baseline is returned.
int ArrangeRowsUnderStrip(const int16_t* amplitudes, int rows, int first, const int16_t* rhythmPair, int* gain,
                          int16_t* baselines, int16_t* namePositions)
{
    int16_t local[2 * (kPrintLeads + 1)] = {};
    for (int k = 0; k < rows; ++k) {
        local[2 * k] = amplitudes[2 * (first + k)];
        local[2 * k + 1] = amplitudes[2 * (first + k) + 1];
    }
    local[2 * rows] = rhythmPair[0];
    local[2 * rows + 1] = rhythmPair[1];
    int16_t placed[kPrintLeads + 1] = {};
    ArrangeRows(local, rows + 1, 0, kTraceArea.top, kTraceArea.bottom, gain, placed, nullptr);
    for (int k = 0; k < rows; ++k) {
        baselines[first + k] = placed[k];
        if (namePositions)
            namePositions[first + k] = static_cast<int16_t>(placed[k] - 28);
    }
    return placed[rows];
}

// record[0] is the lead-off word and the entries after it are the marks, one per lead. Marks are
// only ever set to 1, so those already present stay.
void FlagLeadOffInRecord(int16_t* record)
{
    uint8_t flags[kPrintLeads] = {};
    // The inverted word differs from the current one in every bit, so the previous state handed
    // over can never equal it.
    uint16_t last = static_cast<uint16_t>(~static_cast<uint16_t>(record[0]));
    DecodeLeadOff(static_cast<uint16_t>(record[0]), flags, &last);
    for (int i = 0; i < kPrintLeads; ++i)
        if (flags[i])
            record[1 + i] = 1;
}

void MarkLeadOffInFrame(int16_t (*records)[13], int index)
{
    FlagLeadOffInRecord(records[index]);
}

const char* PrintLeadName(int position, bool additionalLeads)
{
    static const char* const kStandard[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    static const char* const kCabreraNames[] = {"aVL", "I",  "-aVR", "II", "aVF", "III",
                                                "V1",  "V2", "V3",   "V4", "V5",  "V6"};
    static const char* const kAdditional[] = {"V3R", "V4R", "V5R", "V7", "V8", "V9"};
    if (position < 0 || position >= kPrintLeads)
        return "";
    // Checked before the lead mode, since the additional chest leads take positions 6 to 11 in
    // either order.
    if (position >= 6 && additionalLeads)
        return kAdditional[position - 6];
    return g_Settings.leadmode == 1 ? kCabreraNames[position] : kStandard[position];
}
