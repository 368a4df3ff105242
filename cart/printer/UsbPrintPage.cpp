/*
 * Builds the full-page print of a stored case for a USB printer. The case's samples and state
 * marks are read from its files, then waves, a calibration pulse, labels, grid and header text are
 * drawn into the shared print bitmap, which is turned a quarter and handed on as a page of dots.
 * Order matters: labels look for free spots in the ink already drawn, and the grid comes last
 * because its dots would count as ink. The header text is built apart from the drawing, from an
 * input that gathers patient, settings and analysis results. Drawing goes through global state
 * (bitmap, text zoom, raster order, g_nX), so pages have to be made one at a time.
 */
#include "cart/printer/UsbPrintPage.h"

#include "cart/analysis/CaseResult.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/gui/PngFile.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/LeadStateMarks.h"
#include "cart/printer/OutsideReport.h"
#include "cart/printer/PageBitmap.h"
#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/ReportPages.h"
#include "cart/printer/StripLeadIn.h"
#include "cart/printer/ThermalLayouts.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Drawing units are dots at 23.622047 a millimetre, which is 600 to the inch: 7014 dots are about
// 297 mm.
constexpr int kPageWidth = 7014; // drawing x, along the page's long side
constexpr int kPageHeight = 4760;
constexpr int kBoxX0 = 472, kBoxY0 = 118, kBoxX1 = 6541, kBoxY1 = 1237;
constexpr int kGridX0 = 472, kGridY0 = 1268, kGridSquaresX = 51, kGridSquaresY = 28;
constexpr int kSquare = 118;
constexpr double kMillimetre = 23.622047;
// The band the traces are clamped to: it starts at the grid's top edge and is 3333 dots high, the
// height PositionCentre divides among twelve rows.
constexpr int kTraceTop = 1268, kTraceBottom = 4601;
constexpr int kBottomLineX = 492, kBottomLineY = 4531;
// Half way down the trace band: 1268 + 3333 / 2 = 2934.
constexpr int kPulseBase = 2934;
// A millimetre kept clear around a label's ink.
constexpr int kLabelMargin = 24;

// One paper speed. maxFrames and divisor belong together: maxFrames * 1.1811024 / divisor is about
// 5906 dots in each row, so a full trace has the same width at every speed. pulseWidth is twice
// the width drawn, as DrawCalibrationPulse halves it: 118 becomes 59 dots, 2.5 mm, or 100 ms at 25
// mm/s.
struct SpeedEntry {
    const char* text;
    int maxFrames;
    int divisor;
    int pulseWidth;
};
constexpr SpeedEntry kSpeeds[] = {{"5mm/s ", 50000, 10, 23},   {"6.25mm/s ", 40000, 8, 29}, {"10mm/s ", 25000, 5, 47},
                                  {"12.5mm/s ", 20000, 4, 59}, {"25mm/s ", 10000, 2, 118},  {"50mm/s ", 5000, 1, 236}};
// Millimetres per millivolt by gain index. Indexes 5 and 6 are the split gains: the value here is
// for the limb leads, and DrawWaves halves it for channels 6 and up.
constexpr double kGainFactor[] = {2.5, 5, 10, 20, 40, 10, 20};
// The same gains in dots, 10 mm being 236. The order must match kGainFactor, or the pulse no
// longer fits the traces.
constexpr int kPulseHeight[] = {59, 118, 236, 472, 944, 236, 472};

const char* const kNamesStandard[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
const char* const kNamesCabrera[] = {"aVL", "I", "-aVR", "II", "aVF", "III", "V1", "V2", "V3", "V4", "V5", "V6"};
const char* const kExtraChest[] = {"V3R", "V4R", "V5R", "V7", "V8", "V9"};
// The sample channel behind each name of kNamesCabrera, in the same order: row 0 is aVL, channel 4
// of the standard order. Row 2 is -aVR, whose channel 3 DrawWaves also turns upside down.
constexpr int kCabreraChannel[] = {4, 0, 3, 1, 5, 2, 6, 7, 8, 9, 10, 11};

// The middle of a row. The band's 3333 dots hold twelve rows of 277.75, and working in 24ths keeps
// the rounding from adding up: position 0 gives 1268 + 138 = 1406, position 11 gives 1268 + 3194 =
// 4462.
int PositionCentre(int position)
{
    return kGridY0 + (3333 + 6666 * position) / 24;
}

std::string Text(const UsbPageOptions& options, const char* key)
{
    return options.text ? options.text(key) : std::string(key);
}

// Values outside 0..5 become 4, the 25 mm/s entry, so the result can index kSpeeds without a
// further check.
int SpeedIndex(int speed)
{
    return speed == 6 || speed < 0 || speed > 6 ? 4 : speed;
}

bool UsbPrinterPresent()
{
    // Only the existence of the device path is tested; nothing is opened or sent.
    return access(CartPath(CartPathId::UsbPrinter).c_str(), F_OK) == 0;
}

void DrawOutline()
{
    moveto(kBoxX0, kBoxY0);
    lineto(kBoxX0, kBoxY1);
    lineto(kBoxX1, kBoxY1);
    lineto(kBoxX1, kBoxY0);
    lineto(kBoxX0, kBoxY0);
}

// A grid dot, unless it falls where a label keeps its millimetre clear.
void GridDot(int x, int y, const std::vector<LabelBox>& labels)
{
    // The dot counts as two by two, x..x + 1 and y..y + 1, hence the + 1 on the low sides. A dot
    // that merely touches the margin is left out too.
    for (const LabelBox& box : labels)
        if (x + 1 >= box.x0 - kLabelMargin && x <= box.x1 + kLabelMargin && y + 1 >= box.y0 - kLabelMargin &&
            y <= box.y1 + kLabelMargin)
            return;
    bigdot(x, y);
}

// Each square draws its sixteen inner millimetre dots and its own right and bottom edges, so
// shared edges are drawn once. The grid's left and top edges belong to no square and follow in the
// two loops at the end.
void DrawGrid(const std::vector<LabelBox>& labels)
{
    const auto dot = [&labels](int x, int y) { GridDot(x, y, labels); };
    for (int sx = 0; sx < kGridSquaresX; ++sx) {
        const int x0 = kGridX0 + sx * kSquare;
        for (int sy = 0; sy < kGridSquaresY; ++sy) {
            const int y0 = kGridY0 + sy * kSquare;
            for (int i = 1; i <= 4; ++i) {
                // Rounded from the square's start each time rather than stepped, giving 23, 47, 70
                // and 94: the error stays below a dot and does not grow across the page.
                const int y = y0 + static_cast<int>(i * kMillimetre);
                for (int j = 1; j <= 4; ++j)
                    dot(x0 + static_cast<int>(j * kMillimetre), y);
                // The edges are twice as dense as the inside, a dot about every half millimetre,
                // which makes the 5 mm lines stand out.
                dot(x0 + kSquare, y - 11);
                dot(x0 + kSquare, y);
            }
            dot(x0 + kSquare, y0 + 107);
            dot(x0 + kSquare, y0 + kSquare);
            dot(x0 + 107, y0 + kSquare);
            for (int j = 1; j <= 4; ++j) {
                const int x = x0 + static_cast<int>(j * kMillimetre);
                dot(x - 11, y0 + kSquare);
                dot(x, y0 + kSquare);
            }
        }
    }
    // Steps of 11 from the corner land exactly on 4568 and 6489, a few dots at most before the
    // grid's far edges at 4572 and 6490.
    for (int y = kGridY0; y <= 4568; y += 11)
        dot(kGridX0, y);
    for (int x = kGridX0; x <= 6489; x += 11)
        dot(x, kGridY0);
}

std::string GainLabel(int gain)
{
    if (gain == 0)
        return "2.5mm/mV";
    // Doubles per index: 5 << 0 = 5 for gain 1, up to 5 << 3 = 40 for gain 4.
    if (gain >= 1 && gain <= 4)
        return std::to_string(5 << (gain - 1)) + "mm/mV";
    if (gain == 5)
        return "10/5mm/mV";
    if (gain == 6)
        return "20/10mm/mV";
    return "";
}

// Ink dots of the page (row order) in lines y0..y1 and positions x0..x1,
// as a table of sums: the dots of a box come from four entries.
class InkSums {
public:
    // Takes a snapshot of the bitmap: ink drawn later is not in it, so each label needs a new
    // table to see the labels before it. The table is one entry wider and higher than the area,
    // with a first row and column of zeros.
    InkSums(int x0, int y0, int x1, int y1) : m_x0(x0), m_y0(y0), m_width(x1 - x0 + 2), m_height(y1 - y0 + 2)
    {
        // The zeros are needed, since the sums at the top and left edges read the border row and
        // column before them.
        m_sums.assign(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                At(x - x0 + 1, y - y0 + 1) =
                    (BitmapBit(y, x) ? 1 : 0) + At(x - x0, y - y0 + 1) + At(x - x0 + 1, y - y0) - At(x - x0, y - y0);
    }
    // Dots in [x0, x1] x [y0, y1], the parts outside the table counting 0.
    int Count(int x0, int y0, int x1, int y1) const
    {
        // Turns the inclusive box into table positions. The low side is the entry just before the
        // box and the high side its last dot: in a table starting at x 100, dots 103..105 use
        // columns 3 and 6.
        x0 = std::max(x0 - m_x0, 0);
        y0 = std::max(y0 - m_y0, 0);
        x1 = std::min(x1 - m_x0 + 1, m_width - 1);
        y1 = std::min(y1 - m_y0 + 1, m_height - 1);
        if (x0 >= x1 || y0 >= y1)
            return 0;
        // The corner above and to the left is subtracted twice by the two strips, so it is added
        // back once.
        return At(x1, y1) - At(x0, y1) - At(x1, y0) + At(x0, y0);
    }

private:
    int& At(int x, int y)
    {
        return m_sums[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    }
    int At(int x, int y) const
    {
        return m_sums[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    }
    int m_x0, m_y0, m_width, m_height;
    std::vector<int> m_sums;
};

// Places a label of the page (its top left at a multiple of 8 dots along
// x) where neither wave, mark nor pulse lies, with a millimetre clear
// around its ink: the clear spot nearest (x, y) whose top left lies within
// [xMin, xMax] x [yMin, yMax]; with none clear, where the fewest dots meet
// it. It adds its dots to the page. Results: its ink.
LabelBox PlacePageLabel(const std::string& text, int x, int y, int xMin, int xMax, int yMin, int yMax)
{
    int width = 0;
    int height = 0;
    // The ink box is measured on the unscaled image and scaled below by textzoom, so the zoom must
    // already be set when a label is placed.
    uint8_t* image = GetPrintTextBitmap(text.c_str(), &width, &height);
    const LabelInk ink = InkOfLabel(image, width, height);
    // A text without ink has nothing to place: its image is freed here and a default box returned.
    if (ink.Empty()) {
        std::free(image);
        return LabelBox();
    }
    const int zoom = std::max(1, textzoom);
    // The image height rounded up to whole 8-dot cells, so 20 becomes 24. Ink rows count from the
    // bottom up, so the offsets below are taken from this height: with cell 24, qHigh 20, qLow 2
    // and zoom 2 the ink spans 6..43 from the top.
    const int cell = 8 * ((height + 7) / 8);
    // The ink box of a label whose image is put at (left, top).
    const int dx0 = ink.cFirst * zoom;
    const int dx1 = (ink.cLast + 1) * zoom - 1;
    const int dy0 = (cell - 1 - ink.qHigh) * zoom;
    const int dy1 = (cell - ink.qLow) * zoom - 1;
    // Covers the ink box and margin of every candidate, so no Count in the search loses dots at
    // the table's edge.
    const InkSums sums(xMin / 8 * 8 + dx0 - kLabelMargin, yMin + dy0 - kLabelMargin, xMax + dx1 + kLabelMargin,
                       yMax + dy1 + kLabelMargin);
    long bestCost = LONG_MAX;
    int bestOverlap = INT_MAX;
    // Used as it stands only when the search range is empty: the first candidate replaces it,
    // since any overlap is below INT_MAX.
    int bestX = x / 8 * 8;
    int bestY = y;
    for (int left = xMin / 8 * 8; left <= xMax; left += 8)
        for (int top = yMin; top <= yMax; top += 2) {
            const long cost = std::labs(static_cast<long>(left - x)) + std::labs(static_cast<long>(top - y));
            // Once a clear spot is known, only a nearer one can win, so the count is skipped for
            // the rest.
            if (bestOverlap == 0 && cost >= bestCost)
                continue;
            const int overlap = sums.Count(left + dx0 - kLabelMargin, top + dy0 - kLabelMargin,
                                           left + dx1 + kLabelMargin, top + dy1 + kLabelMargin);
            // Fewer dots come first, distance second. On a tie the first found stays: for x 492
            // the columns 488 and 496 are both 4 away, and 488 wins.
            if (overlap < bestOverlap || (overlap == bestOverlap && cost < bestCost)) {
                bestOverlap = overlap;
                bestCost = cost;
                bestX = left;
                bestY = top;
            }
        }
    return PlaceLabel(image, bestX, bestY, width, height, text);
}

// The lead names and the speed, gain and filter line where neither wave,
// mark nor pulse lies: each name near the start of its row (left of the
// grid when the row's start has no room), the line under the waves.
// Results: their ink, for the grid to pass under them.
std::vector<LabelBox> PlacePageLabels(const std::string& bottom, bool recgCase)
{
    const char* const* names = g_Settings.leadmode == 1 ? kNamesCabrera : kNamesStandard;
    std::vector<LabelBox> placed;
    for (int p = 0; p < kPrintLeads; ++p) {
        // In a .recg case the last six rows hold the extra chest leads, whatever the lead order
        // setting is.
        const char* name = recgCase && p >= 6 ? kExtraChest[p - 6] : names[p];
        const int centre = PositionCentre(p);
        const int y = static_cast<int>(centre - 70.86614);
        // Left positions start at 160, well before the grid at 472, so a name can move out into
        // the margin. Vertically it stays from 140 dots above to 60 below its row's centre, which
        // ties it to its own trace.
        placed.push_back(PlacePageLabel(name, kBottomLineX, y, 160, kBottomLineX + 600, centre - 140, centre + 60));
    }
    placed.push_back(PlacePageLabel(bottom, kBottomLineX, kBottomLineY, 160, kBottomLineX + 600, kBottomLineY - 40,
                                    kPageHeight - 80));
    return placed;
}

// The 1 mV pulse before the grid, ending two millimetres before its left
// edge where the waves start: it stands on no trace.
void DrawCalibrationPulse(int speed, int gain)
{
    const int height = gain >= 0 && gain <= 6 ? kPulseHeight[gain] : 236;
    const int width = speed >= 0 && speed <= 5 ? kSpeeds[speed].pulseWidth : 118;
    CART_LOG("nGain:%d,nHigh:%d,nSpeed:%d, nCenter:%d\n", gain, height, speed, kPulseBase);
    // A millimetre of baseline, the pulse, a millimetre of baseline.
    const double x0 = kGridX0 - 2 * kMillimetre - (47.24 + width / 2);
    moveto(static_cast<int>(x0), kPulseBase);
    lineto(static_cast<int>(x0 + 23), kPulseBase);
    lineto(static_cast<int>(x0 + 23), kPulseBase - height);
    if (gain < 5) {
        lineto(static_cast<int>(x0 + 23.62 + width / 2), kPulseBase - height);
        lineto(static_cast<int>(x0 + 23.62 + width / 2), kPulseBase);
    } else {
        // The split gains get a stepped pulse, the first half at the limb height and the second at
        // half of it, the height of the chest leads: 236 then 118 dots at gain 5.
        lineto(static_cast<int>(x0 + 23.62 + width / 4), kPulseBase - height);
        lineto(static_cast<int>(x0 + 23.62 + width / 4), kPulseBase - height / 2);
        lineto(static_cast<int>(x0 + 23.62 + width / 2), kPulseBase - height / 2);
        lineto(static_cast<int>(x0 + 23.62 + width / 2), kPulseBase);
    }
    lineto(static_cast<int>(x0 + 47.24 + width / 2), kPulseBase);
}

// A case in memory. The three state vectors have an entry per frame once haveStates is set and are
// empty before that, so it must be checked before they are indexed.
struct CaseFiles {
    std::vector<int16_t> samples; // 12 a frame
    std::vector<uint8_t> pace;
    std::vector<uint16_t> leadOff;
    std::vector<uint16_t> overload;
    bool haveStates = false;
    int Frames() const { return static_cast<int>(samples.size() / 12); }
};

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + got);
    // Asked before the file is closed, as a short read alone does not tell an error from the end
    // of the file. After an error the bytes read so far stay in the vector.
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Only a missing recording fails the case. The state files count as one set: if one cannot be
// read, the case is still returned, with haveStates false and no marks.
bool ReadCase(const std::string& base, bool recg, CaseFiles* files)
{
    std::vector<uint8_t> bytes;
    const std::string recording = base + (recg ? ".recg" : ".ecg");
    if (!ReadWhole(recording, &bytes)) {
        CART_LOG("\nopen %s error when printing!\n", recording.c_str());
        return false;
    }
    // A frame is twelve 16-bit samples, low byte first, so 24 bytes. An unfinished frame at the
    // end is dropped: 50 bytes give 2 frames.
    const size_t frames = bytes.size() / 24;
    files->samples.resize(frames * 12);
    for (size_t i = 0; i < frames * 12; ++i)
        files->samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    std::vector<uint8_t> pace, lost, over;
    if (!ReadWhole(base + ".pace", &pace) || !ReadWhole(base + ".lost", &lost) || !ReadWhole(base + ".over", &over)) {
        CART_LOG("open %s error pacefile!\n", (base + ".pace").c_str());
        return true;
    }
    // State files may be shorter than the recording; frames past their end keep 0, meaning no
    // mark.
    files->pace.assign(frames, 0);
    files->leadOff.assign(frames, 0);
    files->overload.assign(frames, 0);
    for (size_t f = 0; f < frames; ++f) {
        if (f < pace.size())
            files->pace[f] = pace[f];
        // Both bytes of the entry must be there, so a file of odd length is not read past its end.
        if (2 * f + 1 < lost.size())
            files->leadOff[f] = static_cast<uint16_t>(lost[2 * f] | lost[2 * f + 1] << 8);
        if (2 * f + 1 < over.size())
            files->overload[f] = static_cast<uint16_t>(over[2 * f] | over[2 * f + 1] << 8);
    }
    files->haveStates = true;
    return true;
}

// Frames are turned into dot columns, and one line piece per row is drawn for each new column.
// Rows follow the page's lead order, while samples are always looked up by channel.
void DrawWaves(const CaseFiles& files, const PrintTask* task)
{
    const int speed = SpeedIndex(task->speed);
    const int gain = task->gain;
    const double factor = gain >= 0 && gain <= 6 ? kGainFactor[gain] : 10.0;
    const bool cabrera = g_Settings.leadmode == 1;
    // One group of all twelve rows over the frames the page's width holds.
    const LeadGroup page = PlanLeadGroups(1, false, 0, kSpeeds[speed].maxFrames, files.Frames()).groups[0];
    const int frames = page.firstFrame + page.frames;
    // Dots per frame, 0.59 at 25 mm/s: the first three frames fall in columns 1, 1 and 2, so most
    // columns there merge two frames.
    const double step = 1.1811024 / kSpeeds[speed].divisor;
    // At 50 mm/s a frame is 1.18 dots and the column sometimes jumps by two (1, 2, 4), so the line
    // pieces are made two dots long to leave no gap.
    const int segment = speed == 5 ? 2 : 1;
    int16_t centres[kPrintLeads];
    for (int p = 0; p < kPrintLeads; ++p)
        centres[p] = static_cast<int16_t>(PositionCentre(p));
    LeadMarkState marks;
    int previous[kPrintLeads] = {};
    bool first = true;
    int lastColumn = -1;
    int groupStart = page.firstFrame;
    double position = 0;
    for (int f = page.firstFrame; f < frames; ++f) {
        position += step;
        const int column = static_cast<int>(position + 0.5);
        if (column == lastColumn)
            continue;
        // The frames since the last drawn column merge into this one: each
        // channel keeps its value of largest magnitude, so peaks survive.
        int16_t merged[kPrintLeads];
        for (int ch = 0; ch < kPrintLeads; ++ch) {
            int16_t best = files.samples[static_cast<size_t>(groupStart) * 12 + ch];
            for (int g = groupStart + 1; g <= f; ++g) {
                const int16_t v = files.samples[static_cast<size_t>(g) * 12 + ch];
                // Compared as int, so the lowest 16-bit value has a valid magnitude. On equal
                // magnitudes the earlier sample stays.
                if (std::abs(v) > std::abs(best))
                    best = v;
            }
            merged[ch] = best;
        }
        groupStart = f + 1;
        lastColumn = column;
        const int x = kGridX0 + column;
        g_nX = x;
        for (int p = page.firstLead; p < page.firstLead + page.rows; ++p) {
            const int channel = cabrera ? kCabreraChannel[p] : p;
            // At gain index 2 a sample of 100 gives 100 * 57 * 10 / 1000 = 57 dots.
            double dy = merged[channel] * 57.0 * factor / 1000.0;
            if (channel >= 6 && (gain == 5 || gain == 6))
                dy /= 2;
            // Only row 2 of the Cabrera order, -aVR, grows downwards; the samples themselves stay
            // unchanged.
            const bool inverted = cabrera && p == 2;
            int y = static_cast<int>(inverted ? PositionCentre(p) + dy : PositionCentre(p) - dy);
            // Large deflections run flat along the band's edge instead of into the header above or
            // the bottom line below.
            y = std::clamp(y, kTraceTop, kTraceBottom);
            // The first column has no point before it; without this each trace would start with a
            // stroke from the top of the page.
            if (first)
                previous[p] = y;
            // Three lines, one dot apart, give the trace its thickness.
            for (int k = 0; k < 3; ++k)
                drawline(x, previous[p] + k, x + segment, y + k);
            previous[p] = y;
        }
        first = false;
        if (files.haveStates) {
            if (g_BkSettings.markoverlost == 1)
                MarkLeadStates(files.leadOff[static_cast<size_t>(f)], files.overload[static_cast<size_t>(f)], 0,
                               kPrintLeads, centres, &marks);
            // A case holding marks is paced whatever its patient record says.
            if (files.pace[static_cast<size_t>(f)]) {
                moveto(x, kBottomLineY);
                lineto(x, kBottomLineY - 60);
            }
        }
    }
    g_nX = 0;
}

// Cuts the text at its first underscore and puts the value there: "Sex: ______" becomes "Sex:
// Male". Whatever follows the underscores goes as well, so a text with a unit after them would
// lose it. Without an underscore the value is appended.
void FillUnderscores(std::string* text, const std::string& value)
{
    const size_t underscore = text->find('_');
    if (underscore == std::string::npos)
        *text += value;
    else
        *text = text->substr(0, underscore) + value;
}

std::string DateLine(const std::string& id, bool chinese)
{
    // A template whose digits are replaced. The Chinese text is split into several literals
    // because a hex escape takes in every hex digit after it, so the digits of the month and day
    // would be swallowed.
    std::string line = chinese ? " 2007\xE5\xB9\xB4"
                                 "08\xE6\x9C\x88"
                                 "30\xE6\x97\xA5 08:18:00"
                               : " 2007-08-30 08:18:18";
    size_t next = 0;
    for (char& c : line) {
        // Only ASCII digits are replaced, so separators and the bytes of multi-byte characters
        // stay. The id 12345678901234 gives 1234-56-78 90:12:34.
        if (c >= '0' && c <= '9' && next < id.size() && next < 14)
            c = id[next++];
    }
    return line;
}

std::string Axis(int value)
{
    // Values are tenths of a degree, 453 printing as 45.3. From -3600 down there is no axis, and
    // blanks keep its place between the slashes.
    if (value <= -3600)
        return "   ";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value / 10.0);
    return buffer;
}

// Declared apart from the definition because GCC does not accept the attribute there; it makes the
// compiler check the arguments against the format. Results longer than 255 characters are cut.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

// Fills the lines downwards from index 22, since the page prints higher indexes first. Five lines
// have fixed places; the rest follow from 17 with no gaps for what is switched off. Returns the
// lowest index used: with one QT line and the Cornell lines that is 12. Indexes outside count are
// skipped but still counted. An empty textOf prints the keys themselves.
int FillMeasurementLines(std::string* lines, size_t count, const EcgGlobalMeasure& g, const EcgLeadMeasure* leads,
                         int sex, const std::function<std::string(const char*)>& textOf)
{
    auto text = [&](const char* key) { return textOf ? textOf(key) : std::string(key); };
    auto set = [&](int line, const std::string& value) {
        if (line >= 0 && static_cast<size_t>(line) < count)
            lines[line] = value;
    };
    // Below its minimum a value counts as not measured, and the label stands alone.
    auto valueLine = [&](int line, const char* key, int value, int minimum) {
        set(line, value >= minimum ? Format(" %s%d", text(key).c_str(), value) : " " + text(key));
    };
    valueLine(22, "HR              [bpm]:", g.hr, 30);
    valueLine(21, "PR Interval     [ms ]:", g.prInterval, 1);
    valueLine(20, "P Duration      [ms ]:", g.pDuration, 1);
    valueLine(19, "QRS Duration    [ms ]:", g.qrsDuration, 1);
    valueLine(18, "T Duration      [ms ]:", g.tDuration, 1);
    int next = 17;
    auto put = [&](const std::string& line) {
        set(next, line);
        --next;
    };
    // The mode is read from a copy: printing never changes the settings.
    char mode[8];
    // Copies eight bytes, so the setting must be at least that long; the last one is overwritten
    // to end the string.
    std::memcpy(mode, g_BkSettings.QTc_Mode, sizeof mode);
    mode[7] = '\0';
    // A leading 1 selects the plain QT/QTc line alone: 1111 is handled as 1000. With a leading 0
    // the next three characters each switch a formula on, so 0110 prints Hodges and Framingham.
    if (mode[0] == '1') {
        for (int i = 1; i <= 3 && mode[i]; ++i)
            mode[i] = '0';
    }
    auto qtLine = [&](const char* key, int value) {
        put(g.qtInterval >= 1 && value >= 1 ? Format(" %s%d/%d", text(key).c_str(), g.qtInterval, value)
                                            : " " + text(key));
    };
    if (mode[0] != '0')
        qtLine("QT/QTc        [ms ]:", g.qtc);
    // The characters are tested in order, so a shorter mode stops at its end and nothing after it
    // is read.
    if (mode[0] && mode[1] && mode[1] != '0')
        qtLine("QTcH             [ms ]:", g.qtcHodges);
    if (mode[0] && mode[1] && mode[2] && mode[2] != '0')
        qtLine("QTcFra           [ms ]:", g.qtcFramingham);
    if (mode[0] && mode[1] && mode[2] && mode[3] && mode[3] != '0')
        qtLine("QTcFri           [ms ]:", g.qtcFridericia);
    put(" " + text("P/QRS/T Axis    [deg]:") + Axis(g.pAxis) + "/" + Axis(g.qrsAxis) + "/" + Axis(g.tAxis));
    const VoltageTexts volts = VoltageValueTexts(leads, g.qrsDuration, sex);
    put(" " + text("R(V5)/S(V1)     [mV ]:") + volts.rV5 + "/" + volts.sV1);
    put(" " + text("R(V5)+S(V1)     [mV ]:") + volts.sum);
    // The setting works the other way round: 0 prints the two Cornell lines.
    if (g_BkSettings.cornell == 0) {
        put(" " + text("Cornell Voltage [mV  ]:") + volts.cornellVoltage);
        put(" " + text("Cornell Product [mVms]:") + volts.cornellProduct);
    }
    return next + 1;
}

// Each decimal digit of the code selects a filter: thousands mains, hundreds muscle, tens drift,
// units low pass. Code 2120 gives AC60Hz+EMG25Hz+DFT0.50Hz.
std::string UsbFilterText(int filterCode, bool wideBand)
{
    const std::string band = wideBand ? "0.01-300Hz" : "0.05-150Hz";
    const int mains = filterCode / 1000 % 10;
    const int muscle = filterCode / 100 % 10;
    const int drift = filterCode / 10 % 10;
    const int lowPass = filterCode % 10;
    CART_LOG("nFilter:%d,nAC:%d,nEMG:%d,nDFT:%d,nLPF:%d\n", filterCode, mains, muscle, drift, lowPass);
    std::string text = band;
    // The first filter takes the place of the band text, later ones are added with a plus sign.
    auto join = [&](const std::string& part) {
        const size_t at = text.find(band);
        if (at != std::string::npos)
            text.replace(at, band.size(), part);
        else
            text += "+" + part;
    };
    if (mains != 0)
        text = mains == 2 ? "AC60Hz" : "AC50Hz";
    static const char* const kMuscle[] = {"EMG25Hz", "EMG30Hz", "EMG35Hz", "EMG40Hz", "EMG45Hz"};
    if (muscle != 0)
        join(muscle >= 1 && muscle <= 5 ? kMuscle[muscle - 1] : "EMG25Hz");
    static const char* const kDrift[] = {"DFT0.50Hz", "DFT 1 Hz",  "DFT0.15Hz", "DFT0.25Hz",
                                         "DFT0.32Hz", "DFT0.67Hz", "DFT0.01Hz"};
    const int driftIndex = drift - 2;
    // Joined for every code: drift digits 2..8 index the table, and the others, 0 included, mean
    // DFT0.05Hz. Code 0 thus gives DFT0.05Hz alone.
    join(driftIndex >= 0 && driftIndex <= 6 ? kDrift[driftIndex] : "DFT0.05Hz");
    static const char* const kLowPass[] = {"LPF75Hz", "LPF100Hz", "LPF150Hz"};
    if (lowPass != 0)
        join(lowPass >= 1 && lowPass <= 3 ? kLowPass[lowPass - 1] : "LPF");
    return text;
}

UsbHeaderText BuildUsbHeaderText(const UsbHeaderInput& input, const std::function<std::string(const char*)>& textOf)
{
    auto text = [&](const char* key) { return textOf ? textOf(key) : std::string(key); };
    UsbHeaderText out;
    auto& lines = out.lines;
    const PrintPatientFields& patient = input.patient;

    lines[30] = g_Settings.hospitaldata[0] ? std::string(g_Settings.hospitaldata) : "  ";
    lines[29] = DateLine(input.szID, text("0") == "1");
    lines[28] = " ";
    std::string id = text("ID:    ______________");
    FillUnderscores(&id, patient.caseNumber);
    lines[27] = id;
    std::string name = text("Name: ______________");
    FillUnderscores(&name, patient.name);
    lines[26] = name;
    std::string sex = text("Sex: ______");
    // A patient field of 0 means not given; its underscores stay, to be filled in by hand.
    if (patient.sex != 0)
        FillUnderscores(&sex, text(patient.sex == 1 ? "Male" : "Female"));
    std::string age = text("Age: ______");
    if (patient.age != 0)
        FillUnderscores(&age, std::to_string(patient.age));
    lines[25] = patient.sex != 0 ? sex + "  \t\t" + age : sex + age;
    std::string height = text("Height:_____ cm");
    if (patient.height != 0)
        height = "Height:" + std::to_string(patient.height) + " cm";
    std::string weight = text("Weight:_____ kg");
    if (patient.weight != 0)
        weight = "Weight:" + std::to_string(patient.weight) + " kg";
    lines[24] = height + (patient.height != 0 ? "\t\t  " : "   ") + weight;
    const std::string pressure = text("SYS/DIA");
    if (patient.systolic == 0 && patient.diastolic == 0)
        lines[23] = pressure + ":____/____mmHg";
    else
        lines[23] = pressure + ":" + (patient.systolic ? std::to_string(patient.systolic) : "____") + "/" +
                    (patient.diastolic ? std::to_string(patient.diastolic) : "____") + " mmHg";

    const int printdata = g_Settings.printdata;
    const bool shortRecording = input.frames < 8000;
    // Numbers are printed only for a successful analysis of at least 8000 frames, with analysis
    // switched on and a printdata setting that includes them.
    const bool values =
        input.status == 0 && printdata != 2 && printdata != 3 && !g_BkSettings.noanaly && !shortRecording;
    const EcgGlobalMeasure& g = input.global;
    if (values) {
        FillMeasurementLines(lines.data(), lines.size(), g, input.leads, patient.sex, text);
    } else if (printdata == 0 || printdata == 1) {
        static const char* const kLabels[] = {
            "HR              [bpm]:", "PR Interval     [ms ]:", "P Duration      [ms ]:",
            "QRS Duration    [ms ]:", "T Duration      [ms ]:", "QT/QTc        [ms ]:",
            "P/QRS/T Axis    [deg]:", "R(V5)/S(V1)     [mV ]:", "R(V5)+S(V1)     [mV ]:"};
        for (int i = 0; i < 9; ++i)
            lines[static_cast<size_t>(19 - i)] = " " + text(kLabels[i]);
    }

    auto& slots = out.slots;
    // Statements need a successful analysis. With printdata 0 they go with the values; with
    // printdata 2 they stand alone, but not for a .recg case. The pace switch suppresses them in
    // both.
    const bool statements = input.status == 0 && ((values && printdata == 0) || (printdata == 2 && !input.recgCase));
    if (statements && !input.paceSwitch) {
        // Slots 15..1 at most, so slot 0 stays free for the physician's line. The first six stand
        // in the left column (15..10), the others continue in the right one.
        for (size_t i = 0; i < input.statements.size() && i < 15; ++i)
            slots[15 - i] = input.statements[i];
    }
    slots[19] = ConclusionsTitle(text("Conclusions"));
    slots[18] = g_BkSettings.printreportnotes ? "**Report need physician confirm**" : "";
    slots[0] = " " + text("Physician ___________");
    return out;
}

// Collects what the header needs from one of three sources: the cart's own analysis, a report of
// the outside program, or statements the caller already has. The status then decides whether
// values are printed.
UsbHeaderInput UsbHeaderInputOf(const PrintTask* task, const UsbPageOptions& options)
{
    UsbHeaderInput input;
    input.szID = task->szID;
    input.patient = PrintPatient();
    input.paceSwitch = task->paceSwitch != 0;
    input.recgCase = options.recgCase;
    input.outsideProgram = options.outsideProgram;
    const std::string base = PrintCaseDirectory() + task->szID;
    input.frames = GetFileDot(task->szID);
    if (!options.outsideProgram) {
        ResultSettings settings;
        settings.firstLead = task->rhythmLead;
        settings.bradycardia = g_Settings.analybrady;
        settings.tachycardia = g_Settings.analytachg;
        settings.arrhythmia = g_Settings.analyarrhythmia != 0;
        settings.cornellLines = g_BkSettings.cornell == 0;
        // The files every other road of the cart reads.
        settings.conclusionFile = ConclusionFilePath();
        settings.rhythmConclusionFile = RhythmConclusionFilePath();
        ResultPatient who;
        who.sex = input.patient.sex;
        who.age = input.patient.age;
        CaseResult result;
        input.status = AnalyseAndInterpretCase(base, settings, who, result);
        if (input.status == 0 && result.haveResult) {
            input.global = result.app.global;
            std::copy(std::begin(result.app.lead), std::end(result.app.lead), input.leads);
            input.statements = result.texts;
        } else if (input.status == 0) {
            input.status = -1;
        }
    } else if (options.outsideStatements.empty()) {
        // The outside program's run for this case: its measurements and
        // statements (it ran for the job already; its results are read).
        const OutsideReport report = RunOutsideReport(task->szID, 0);
        input.status = report.status;
        input.global = report.global;
        std::copy(std::begin(report.leads), std::end(report.leads), input.leads);
        input.outsideStatements = report.statements;
    } else {
        // Only statements are given here; the measurements keep the defaults of the input.
        input.status = 0;
        input.outsideStatements = options.outsideStatements;
    }
    CART_LOG("nRes:%d,g_Settings.printdata:%d,g_BkSettings.noanaly:%d,GetFileDot(ptask->szID):%d\n", input.status,
             g_Settings.printdata, g_BkSettings.noanaly, input.frames);
    return input;
}

// Draws the header in columns across the box: patient, measurements, then conclusions in two
// columns after the separator. With the box's right edge at 6541 the measurements start at 1555,
// the separator is at 2856 and the last column starts at 5377.
void HPrintPatientInfo(int x0, int y0, int x1, int y1, const PrintTask* task, const UsbPageOptions& options)
{
    const UsbHeaderInput input = UsbHeaderInputOf(task, options);
    const UsbHeaderText header = BuildUsbHeaderText(input, options.text);

    const int h = kPrintFontCell;
    int y = y0 + 40;
    for (int line = 30; line >= 23; --line) {
        outtextxy(header.lines[static_cast<size_t>(line)].c_str(), x0 + 20, y);
        y += 3 * h;
    }
    y = y0 + 40 + 2 * h;
    // Twelve lines are drawn, 22 down to 11.
    for (int line = 22; line >= 11; --line) {
        outtextxy(header.lines[static_cast<size_t>(line)].c_str(), x1 / 4 - 80, y);
        y += (h + 9) * 2;
    }
    const int separator = 2 * (x1 / 5 + 120);
    moveto(separator, y0);
    lineto(separator, y1);
    y = y0 + 20;
    if (options.outsideProgram) {
        // The outside program's statements are drawn straight from the input, up to eleven under
        // the title; of the left column's slots only the title is used.
        outtextxy(header.slots[19].c_str(), separator + 20, y);
        for (size_t i = 0; i < 11 && i < input.outsideStatements.size(); ++i) {
            y += 3 * h;
            outtextxy(input.outsideStatements[i].c_str(), separator + 20, y);
        }
    } else {
        for (int slot = 19; slot >= 10; --slot) {
            outtextxy(header.slots[static_cast<size_t>(slot)].c_str(), separator + 20, y);
            y += 3 * h;
        }
    }
    y = y0 + 20;
    for (int slot = 9; slot >= 0; --slot) {
        outtextxy(header.slots[static_cast<size_t>(slot)].c_str(), 3 * (x1 / 4) + x0, y);
        y += 3 * h;
    }
}

// Draws the whole page into the open bitmap, so initdraw must have succeeded. Returns false when
// the id is not a bare name or the recording cannot be read; the outline is already in the bitmap
// then, and callers discard it.
bool DrawUsbPage(const PrintTask* task, const UsbPageOptions& options)
{
    DrawOutline();
    CaseFiles files;
    // The name is checked before it becomes part of a path.
    if (!IsBareName(task->szID) || !ReadCase(PrintCaseDirectory() + task->szID, options.recgCase, &files))
        return false;
    // Has to come before the labels, whose boxes are scaled by the zoom.
    settextzoom(2);
    const int speed = SpeedIndex(task->speed);
    const PrintPatientFields patient = PrintPatient();
    // A case without a patient row has no filter code: its line names the
    // band alone rather than filters nobody chose.
    const std::string filter = patient.hasRow ? UsbFilterText(patient.filterCode, options.wideBand)
                                              : std::string(options.wideBand ? "0.01-300Hz" : "0.05-150Hz");
    std::string bottom = std::string(kSpeeds[speed].text) + " " + GainLabel(task->gain) + " " + filter;
    // A page made outside a recording session is marked REVIEW, and that mark takes precedence
    // over DEMO.
    if (!options.gatherOpen)
        bottom += " REVIEW";
    else if (g_Settings.demo == 1 && task->kind != 1)
        bottom += "  DEMO";
    // Missing state files are reported, but the page is still drawn, without marks.
    if (!files.haveStates)
        PostPrinterState(kPrinterFileError);
    // The labels find their places among the waves and the pulse, and the
    // grid passes under them.
    DrawWaves(files, task);
    DrawCalibrationPulse(speed, task->gain);
    DrawGrid(PlacePageLabels(bottom, options.recgCase));
    HPrintPatientInfo(kBoxX0, kBoxY0, kBoxX1, kBoxY1, task, options);
    return true;
}

// Turns the bitmap a quarter counterclockwise: bitmap line y becomes position y along a page row,
// and x counts up from the last row, so x 0 ends at the bottom. Without a bitmap, or with another
// raster order, the page comes back blank.
std::vector<uint8_t> TurnPrintBitmapToPage()
{
    std::vector<uint8_t> page(kPageBytes, 0);
    const int lineBytes = g_drawbmp.bytesperline;
    if (!g_drawbmp.bits || g_drawbmp.rasterorder != 1)
        return page;
    for (int y = 0; y < g_drawbmp.lines && y < kPageDots; ++y) {
        const uint8_t* line = g_drawbmp.bits + static_cast<size_t>(y) * static_cast<size_t>(lineBytes);
        for (int b = 0; b < lineBytes; ++b) {
            // Most of the page is white, so empty bytes are passed over whole.
            if (!line[b])
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = b * 8 + bit;
                // The highest bit is the leftmost dot. Positions past the last page row, such as
                // padding at a line's end, are cut.
                if ((line[b] & (0x80u >> bit)) && x < kPageRows)
                    SetPageDot(page.data(), y, kPageRows - 1 - x);
            }
        }
    }
    return page;
}

// Takes the globals' values once, so the page is drawn from fixed options. Additional leads select
// the .recg recording and the extra chest names.
UsbPageOptions UsbPageOptionsOf(const PrintTask* task, bool gatherOpen)
{
    UsbPageOptions options;
    options.recgCase = task->additionalLeads != 0;
    options.gatherOpen = gatherOpen;
    options.wideBand = g_bWideBand != 0;
    options.outsideProgram = g_nGrianlys == 1;
    options.text = ReportText;
    return options;
}

// Runs a whole print job and posts its progress. Returns 0 when the page went out, -1 otherwise.
// Each way out sets printerfree to 1 before kPrinterReady is posted, so whoever handles that state
// finds the printer free.
int HPrintUsbBegin(PrintTask* task, const UsbPageOptions& options)
{
    // With its own send function the caller needs no printer, which is why both presence checks
    // leave that case out.
    if (!UsbPrinterPresent() && !options.send) {
        printerfree = 1;
        PostPrinterState(kPrinterReady);
        PostPrinterState(kPrinterNoUsbPrinter);
        return -1;
    }
    PostPrinterState(kPrinterPrinting);
    // Must be 1 for the turn into a page; TurnPrintBitmapToPage returns a blank page for any other
    // order.
    setrasterorder(1);
    if (!initdraw(kPageWidth, kPageHeight, 1)) {
        CART_LOG("no room for the page bitmap\n");
        if (PrintHooks().updateCase)
            PrintHooks().updateCase(0);
        printerfree = 1;
        PostPrinterState(kPrinterReady);
        PostPrinterState(kPrinterUsbFailed);
        return -1;
    }
    bool sent = false;
    if (DrawUsbPage(task, options)) {
        std::vector<uint8_t> page = TurnPrintBitmapToPage();
        const UsbSpoolResult result =
            options.send ? options.send(page.data()) : print_pthread(page.data(), options.limits);
        sent = result == UsbSpoolResult::Sent;
        CART_LOG("End\n");
    }
    // The page is a copy, so the bitmap can go before the result is reported, and it is closed
    // even when the drawing failed.
    closedraw();
    printerfree = 1;
    PostPrinterState(kPrinterReady);
    // The printer is looked for again after sending: a page spooled to one that has since been
    // removed does not count as printed.
    if (sent && (options.send || UsbPrinterPresent())) {
        PostPrinterState(kPrinterUsbPageSent);
        return 0;
    }
    if (sent)
        PostPrinterState(kPrinterNoUsbPrinter);
    PostPrinterState(kPrinterReady);
    PostPrinterState(kPrinterUsbFailed);
    return -1;
}

bool WriteUsbPagePng(const std::string& path, const uint8_t* page)
{
    // Starts all white; only set dots are written, as black.
    std::vector<uint32_t> pixels(static_cast<size_t>(kPageDots) * kPageRows, 0xFFFFFF);
    for (int row = 0; row < kPageRows; ++row) {
        for (int x = 0; x < kPageDots; ++x) {
            if (PageDot(page, x, row))
                pixels[static_cast<size_t>(row) * kPageDots + static_cast<size_t>(x)] = 0;
        }
    }
    return WritePng(path, kPageDots, kPageRows, pixels.data(), kPageDots);
}

// Renders a case from any folder into a printer job in memory, without a printer. Results: 0 done,
// 1 the case cannot be read, 2 no room for the bitmap, 3 the job could not be made or read back.
// page is filled from the drawing on, even when the job then fails.
int RenderUsbCase(const std::string& folder, const std::string& id, int language, const UsbPageOptions& options,
                  std::vector<uint8_t>* page, std::string* job, int speed, int gain)
{
    const int savedStorage = g_Settings.storagedevice;
    const std::string savedArchive = CartPath(CartPathId::UsbArchiveDir);
    // The case directory is redirected through the global settings for the time of the drawing.
    // They must be put back on every path, so failures are kept in result and returned only after
    // that.
    g_Settings.storagedevice = 1;
    // An empty folder stays empty, as adding a slash would make it the root directory.
    SetCartPath(CartPathId::UsbArchiveDir, folder.empty() || folder.back() == '/' ? folder : folder + "/");
    PrintTask task;
    std::snprintf(task.szID, sizeof task.szID, "%s", id.c_str());
    task.speed = speed;
    task.gain = gain;
    int result = 0;
    setrasterorder(1);
    if (!initdraw(kPageWidth, kPageHeight, 1)) {
        result = 2;
    } else {
        if (DrawUsbPage(&task, options))
            *page = TurnPrintBitmapToPage();
        else
            result = 1;
        closedraw();
    }
    g_Settings.storagedevice = savedStorage;
    SetCartPath(CartPathId::UsbArchiveDir, savedArchive);
    if (result != 0)
        return result;
    PrinterType printer {};
    printer.type = language;
    if (language == kPrintTypeZjs) {
        printer.p[0] = 2;
        printer.p[4] = 2;
    }
    const int fd = RenderUsbJob(page->data(), printer);
    if (fd < 0)
        return 3;
    job->clear();
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        job->append(buffer, static_cast<size_t>(got));
    close(fd);
    // Zero is the end of the job, a negative count a read error, in which case job holds only a
    // part.
    return got < 0 ? 3 : 0;
}
