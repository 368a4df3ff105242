/*
 * Draws a live recording as a sweep of pixel columns into in-memory layers. Create sets the size
 * and pens, a background call paints grid and names and copies them to the layers, and each
 * DrawStep then adds one column and, for three channels, loop points. CopyScreen hands the picture
 * to a reader. m_lock guards the layers, and m_bReady holds the sweep back until a background
 * exists. In the Wilson view m_layer[0] keeps the column trace and m_layer[1] the rhythm trace, so
 * that each can be erased without the other.
 */
#include "workstation/acquisition/CDrawWave.h"

#include "workstation/core/LeadNames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Without rhythm strips the sweep starts and restarts here, to the right of the column's edge
// where the lead names begin.
constexpr int kSweepStart = 22;
// Width of the bar wiped ahead of the pen, the gap between new and old trace.
constexpr int kBarWidth = 22;

int SamplesPerColumn(int speed)
{
    static const int table[3] = {20, 10, 5};
    return speed >= 0 && speed < 3 ? table[speed] : 10;
}

// The product is formed in double, so it cannot overflow int; the result is rounded, and c must
// not be 0.
int MulDiv(int a, int b, int c)
{
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

const char* FrankName(int k, int standard)
{
    static const char* vx[3] = {"Vx", "Vy", "Vz"};
    static const char* xyz[3] = {"X", "Y", "Z"};
    return standard == 0 ? vx[k] : xyz[k];
}

// "X", "Y", "Z" become "Vx", "Vy", "Vz".
std::string ToVNames(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == 'X' || c == 'Y' || c == 'Z') {
            out += 'V';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// The result holds columns, rows and rhythm strips. Formats 1 .. 4 have three rows, 5 .. 8 three
// columns, and the distance from the first format of a group is the number of strips: 12 leads
// with format 3 give 4 columns, 3 rows and 2 strips. A format or lead count without a rule gets a
// single column.
WaveFormat WaveFormatOf(int format, int leadCount)
{
    const int oneColumn = leadCount;
    if (leadCount != 12 && leadCount != 15 && leadCount != 18)
        return {1, std::max(1, oneColumn), 0};
    const int third = leadCount / 3; // 4, 5, 6
    if (format == 0)
        return {1, leadCount, 0};
    if (format >= 1 && format <= 4)
        return {third, 3, format - 1};
    if (format >= 5 && format <= 8)
        return {3, third, format - 5};
    if (leadCount == 12) {
        if (format >= 9 && format <= 12)
            return {2, 6, format - 9};
    } else if (leadCount == 15) {
        // This grid has 18 cells for 15 leads; the drawing loops stop at the lead count, so the
        // last column shows three.
        if (format == 9)
            return {3, 6, 0};
    } else if (format >= 9 && format <= 12) {
        return {2, 9, format - 9};
    }
    return {1, leadCount, 0};
}

CDrawWave::CDrawWave() = default;
CDrawWave::~CDrawWave() = default;

// The label painter is kept as a plain pointer, so it has to live as long as backgrounds are
// drawn; null means no text.
void CDrawWave::Create(int left, int top, int right, int bottom, const PainterSettings& settings, ILabelPainter* labels)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_rcWave = {left, top, right, bottom};
    m_settings = settings;
    m_labels = labels;
    // Pens are made once; the light plan has its own.
    const bool light = settings.SmpBkNetPlan == 1;
    m_penRecord = light ? Rgb(0, 0, 0) : Rgb(0, 255, 0);
    m_penPreview = settings.bCustomColor != 0 ? settings.PreColor : (light ? Rgb(64, 128, 128) : Rgb(255, 255, 0));
    m_fontHeight = std::max(8, MulDiv(m_rcWave.Height(), 12, 500));
    m_nSpeed = 1;
    m_fGain = 0.5f;
    m_nPos = m_nRhythmPos = kSweepStart;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Three quadrants hold the loops X-Y, X-Z and Z-Y in the order FrankStep uses; the fourth, at
    // the lower right, holds the X, Y, Z sweep.
    m_rcLoop[0] = {left, top, cx, cy};
    m_rcLoop[1] = {left, cy, cx, bottom};
    m_rcLoop[2] = {cx, top, right, cy};
    m_rcXyz = {cx + 20, cy + 5, right, bottom};
    m_fXyzPos = static_cast<float>(m_rcXyz.left);
    // The layers reach from the origin to right and bottom, so window coordinates index them
    // without an offset.
    const int w = std::max(0, right), h = std::max(0, bottom);
    m_clean.Resize(w, h);
    m_layer[0].Resize(w, h);
    m_layer[1].Resize(w, h);
    m_screen.Resize(w, h);
    m_bReady = false;
}

// The pens stay as Create chose them; plan, demo mark and titles show with the next background.
void CDrawWave::SetSettings(const PainterSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_settings = settings;
}

// The lead is not checked against the recording here; the drawing skips one outside it. The name
// beside the strip changes with the next background.
void CDrawWave::SetRhythmLead(int strip, int lead)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (strip >= 0 && strip < 3)
        m_nRhythmLead[strip] = lead;
}

int CDrawWave::RhythmLead(int strip) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return strip >= 0 && strip < 3 ? m_nRhythmLead[strip] : -1;
}

void CDrawWave::SetFirmwareDate(const std::string& date)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_strFwDate = date;
}

void CDrawWave::SetSpeed(int index)
{
    m_nSpeed = index;
}

void CDrawWave::SetGain(int index)
{
    static const float gains[3] = {0.5f, 1.0f, 2.0f};
    if (index >= 0 && index < 3)
        m_fGain = gains[index];
}

// Only the pen positions move; the trace already drawn stays until the bar passes or a background
// is painted.
void CDrawWave::ResetSweep()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_nPos = m_nRhythmPos = kSweepStart;
    m_fXyzPos = static_cast<float>(m_rcXyz.left);
}

uint32_t CDrawWave::BackColor() const
{
    switch (m_settings.SmpBkNetPlan) {
    case 0:
        return Rgb(0, 0, 0);
    case 1:
        return Rgb(240, 255, 255);
    default:
        return Rgb(0, 0, 0);
    }
}

uint32_t CDrawWave::LabelColor() const
{
    switch (m_settings.SmpBkNetPlan) {
    case 0:
        return Rgb(225, 225, 225);
    case 1:
        return Rgb(0, 0, 0);
    default:
        return Rgb(0, 0, 0);
    }
}

void CDrawWave::DrawWatermark(CPixelLayer& layer, uint32_t color)
{
    if (m_settings.demo && m_labels != nullptr)
        m_labels->DrawCentred(layer, m_rcWave, "DEMO", color, m_rcWave.Height() / 3);
}

// Paints into m_clean and copies the result over both trace layers and the screen, which drops the
// trace drawn so far. The sweep position is kept; ResetSweep moves it.
void CDrawWave::DrawWilsonBackground(int format, int leadCount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bReady = false;
    const int plan = m_settings.SmpBkNetPlan;
    const uint32_t back = BackColor();
    const uint32_t major = plan == 0 ? Rgb(128, 128, 128) : plan == 1 ? Rgb(240, 143, 143) : Rgb(0, 0, 0);
    const uint32_t minor = plan == 1 ? Rgb(255, 224, 223) : Rgb(0, 0, 0);
    const uint32_t watermark = plan == 0 ? Rgb(90, 90, 90) : plan == 1 ? Rgb(255, 224, 223) : Rgb(0, 0, 0);
    const uint32_t square = plan == 0 || plan == 1 ? Rgb(255, 155, 255) : Rgb(0, 0, 0);
    const uint32_t label = LabelColor();
    CPixelLayer& dc = m_clean;
    const PixelRect& r = m_rcWave;
    dc.Fill(r, back);
    DrawWatermark(dc, watermark);
    const int width = r.Width(), height = r.Height();
    if (plan == 1) {
        // Every fifth fine line is left out because a major line falls on it.
        for (int i = 0; i < (width + 4) / 4; ++i)
            if (i % 5 != 0)
                dc.VLine(r.left + 4 * i, r.top, r.bottom - 1, minor);
        for (int j = 0; j < (height + 4) / 4; ++j)
            if (j % 5 != 0)
                dc.HLine(r.left, r.right - 1, r.top + 4 * j, minor);
    }
    for (int k = 0; k < (width + 20) / 20; ++k)
        dc.VLine(r.left + 20 * k, r.top, r.bottom - 1, major);
    for (int l = 0; l < (height + 20) / 20; ++l)
        dc.HLine(r.left, r.right - 1, r.top + 20 * l, major);

    for (PixelRect& mark : m_rcRhythmMark)
        mark = {};
    const WaveFormat f = WaveFormatOf(format, leadCount);
    const auto text = [&](int x, int y, const char* name) {
        if (m_labels != nullptr)
            m_labels->DrawLabel(dc, x, y, name, label, m_fontHeight, false);
    };
    if (f.columns == 1 && f.rhythm == 0) {
        for (int m = 0; m < leadCount && m < kLeadNameCount; ++m)
            text(0, r.top + height * m / std::max(1, leadCount), g_leadNames[m]);
    } else {
        const int rowsAll = f.rows + f.rhythm;
        for (int row = 0; row < rowsAll; ++row) {
            const int y = r.top + height * row / rowsAll;
            if (row < f.rows) {
                for (int c = 0; c < f.columns; ++c) {
                    // Leads run down a column before moving right: with three rows, row 1 of
                    // column 2 is lead 7. WilsonStep uses the same formula, so names and traces
                    // stay together.
                    const int lead = f.rows * c + row;
                    if (lead >= leadCount)
                        break;
                    text(width / f.columns * c, y, g_leadNames[lead]);
                }
            } else {
                const int s = row - f.rows;
                m_rcRhythmMark[s] = {5, y + 20, 15, y + 30};
                dc.Fill(m_rcRhythmMark[s], square);
                const int lead = m_nRhythmLead[s];
                if (lead >= 0 && lead < leadCount)
                    text(0, y, g_leadNames[lead]);
            }
        }
    }
    m_layer[0].CopyAll(dc);
    m_layer[1].CopyAll(dc);
    m_screen.CopyAll(dc);
    ++m_version;
    m_bReady = true;
}

void CDrawWave::DrawFrankBackground()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_bReady = false;
    const int plan = m_settings.SmpBkNetPlan;
    const uint32_t major = plan == 0 ? Rgb(128, 128, 128) : plan == 1 ? Rgb(240, 143, 143) : Rgb(0, 0, 0);
    const uint32_t minor = plan == 1 ? Rgb(255, 224, 223) : Rgb(0, 0, 0);
    const uint32_t watermark = plan == 0 ? Rgb(90, 90, 90) : plan == 1 ? Rgb(255, 224, 223) : Rgb(0, 0, 0);
    CPixelLayer& dc = m_clean;
    const PixelRect& r = m_rcWave;
    dc.Fill(r, BackColor());
    DrawWatermark(dc, watermark);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    dc.Fill({r.left, cy, r.right, cy + 2}, Rgb(125, 125, 125));
    dc.Fill({cx, r.top, cx + 2, r.bottom}, Rgb(125, 125, 125));
    for (int p = 0; p < 3; ++p) {
        std::string title = m_settings.frankTitles[p];
        if (m_settings.FrankStandard == 0)
            title = ToVNames(title);
        if (m_labels != nullptr)
            m_labels->DrawLabel(dc, m_rcLoop[p].left + 10, m_rcLoop[p].top + 10, title, LabelColor(), m_fontHeight,
                                false);
    }
    const PixelRect& s = m_rcXyz;
    if (plan == 1) {
        for (int i = 0; i < (s.Width() + 4) / 4; ++i)
            if (i % 5 != 0)
                dc.VLine(s.left + 4 * i, s.top, s.bottom - 1, minor);
        for (int j = 0; j < (s.Height() + 4) / 4; ++j)
            if (j % 5 != 0)
                dc.HLine(s.left, s.right - 1, s.top + 4 * j, minor);
    }
    for (int k = 0; k < (s.Width() + 20) / 20; ++k)
        dc.VLine(s.left + 20 * k, s.top, s.bottom - 1, major);
    for (int l = 0; l < (s.Height() + 20) / 20; ++l)
        dc.HLine(s.left, s.right - 1, s.top + 20 * l, major);
    // The names sit at one, three and five sixths of the height, on the zero lines FrankStep uses.
    const int h = s.Height();
    for (int k = 0; k < 3; ++k)
        if (m_labels != nullptr)
            m_labels->DrawLabel(dc, cx + 10, s.top + (2 * k + 1) * h / 6, FrankName(k, m_settings.FrankStandard),
                                LabelColor(), m_fontHeight, false);
    // m_layer[0] serves FrankStep as the clean picture behind the sweep; the rhythm layer is not
    // used there.
    m_layer[0].CopyAll(dc);
    m_screen.CopyAll(dc);
    ++m_version;
    m_bReady = true;
}

// Paints straight to the screen in fixed dark colours, whatever the plan, and leaves m_clean and
// m_bReady as they are.
void CDrawWave::DrawFrankReviewBackground()
{
    std::lock_guard<std::mutex> lock(m_lock);
    CPixelLayer& dc = m_screen;
    const PixelRect& r = m_rcWave;
    dc.Fill(r, Rgb(0, 0, 0));
    DrawWatermark(dc, Rgb(90, 90, 90));
    for (int x = r.left; x < r.right; x += 20)
        dc.VLine(x, r.top, r.bottom - 1, Rgb(128, 128, 128));
    for (int y = r.top; y < r.bottom; y += 20)
        dc.HLine(r.left, r.right - 1, y, Rgb(128, 128, 128));
    static const char* vNames[6] = {"Vx", "Vy", "Vz", "Vx-Vy", "Vx-Vz", "Vz-Vy"};
    static const char* names[6] = {"X", "Y", "Z", "X-Y", "X-Z", "Z-Y"};
    for (int k = 0; k < 6; ++k)
        if (m_labels != nullptr)
            m_labels->DrawLabel(dc, r.left + 10, r.top + r.Height() / 12 * (2 * k + 1),
                                m_settings.FrankStandard == 0 ? vNames[k] : names[k], Rgb(255, 255, 0), m_fontHeight,
                                false);
    m_layer[0].CopyAll(dc);
    ++m_version;
}

// Reduces a column's samples to the one farthest from the midpoint 2048, so a narrow spike
// survives: a window from 2000 to 2500 gives 2500. A value outside the accepted range, or an empty
// window, gives 2048. Runs under the lock DrawStep holds.
int CDrawWave::WindowValue(const int16_t* ring, int channels, int lead, int64_t from, int count) const
{
    int largest = -32768, smallest = 32767;
    for (int j = 0; j < count; ++j) {
        // The second remainder lifts a negative frame number into the ring: -3 becomes kRingFrames
        // - 3.
        const int64_t slot = ((from + j) % kRingFrames + kRingFrames) % kRingFrames;
        const int v = ring[slot * channels + lead];
        largest = std::max(largest, v);
        smallest = std::min(smallest, v);
    }
    const int value = std::abs(largest - 2048) >= std::abs(2048 - smallest) ? largest : smallest;
    // Compared as text, which orders dates only when they are written as year, month and day with
    // fixed digits.
    const bool newGain = m_strFwDate.compare("20161101") >= 0;
    const int low = newGain ? -212 : 0, high = newGain ? 4308 : 4096;
    return value < low || value > high ? 2048 : value;
}

// n counts frames, and this column covers n - spp up to n - 1. The line pieces join only when n
// grows by one column's samples per call. The ring holds kRingFrames frames of interleaved
// channels; marks has one entry per frame and may be null.
void CDrawWave::DrawStep(const int16_t* ring, int channels, int64_t n, const int* marks, int format, bool recording,
                         bool beat)
{
    if (ring == nullptr || channels <= 0 || channels > 18)
        return;
    const int spp = SamplesPerColumn(m_nSpeed);
    bool marked = false;
    if (marks != nullptr)
        for (int j = 0; j < spp; ++j)
            marked = marked || marks[((n - spp + j) % kRingFrames + kRingFrames) % kRingFrames] != 0;
    const uint32_t pen = marked ? m_penMark : recording ? m_penRecord : m_penPreview;
    // One lock for the check and the drawing: a background repaint can never
    // start between them.
    std::lock_guard<std::mutex> lock(m_lock);
    // FrankStep tests m_bReady itself, because its loops are drawn even before a background
    // exists.
    if (channels == 3)
        FrankStep(ring, n, pen, beat);
    else if (m_bReady)
        WilsonStep(ring, channels, n, format, pen);
    ++m_version;
}

void CDrawWave::WilsonStep(const int16_t* ring, int channels, int64_t n, int format, uint32_t pen)
{
    const int spp = SamplesPerColumn(m_nSpeed);
    // Each line also needs the window before this one; with 10 samples per column, drawing starts
    // once more than 20 frames exist.
    if (n <= 2 * spp)
        return;
    const WaveFormat f = WaveFormatOf(format, channels);
    const PixelRect& r = m_rcWave;
    const int W = r.Width(), C = std::max(1, f.columns);
    ++m_nPos;
    ++m_nRhythmPos;
    if (f.rhythm == 0) {
        if (m_nPos >= W / C)
            m_nPos = kSweepStart;
        if (m_nRhythmPos >= W)
            m_nRhythmPos = kSweepStart;
    } else {
        if (m_nPos >= W / C)
            m_nPos = 0;
        // Wrapping at a multiple of the column width keeps the rhythm sweep in step with the
        // columns: 803 pixels and 4 columns wrap at 800, four turns of 200.
        if (m_nRhythmPos >= (W / C) * C)
            m_nRhythmPos = 0;
    }
    for (int c = 0; c < C; ++c) {
        // At the start position the bar begins 2 pixels earlier, because the line drawn next
        // starts at m_nPos - 2, which the preceding bar did not wipe.
        const int x = r.left + W * c / C + m_nPos - (m_nPos == kSweepStart ? 2 : 0);
        m_layer[0].CopyFrom(m_clean, x, 0, kBarWidth, r.bottom);
        // The screen bar comes from the other layer: the column trace disappears while the rhythm
        // trace stays. The rhythm bar below does the reverse.
        m_screen.CopyFrom(m_layer[1], x, 0, kBarWidth, r.bottom);
    }
    if (f.rhythm > 0) {
        const int x = r.left + m_nRhythmPos - (m_nRhythmPos == kSweepStart ? 2 : 0);
        m_layer[1].CopyFrom(m_clean, x, 0, kBarWidth, r.bottom);
        m_screen.CopyFrom(m_layer[0], x, 0, kBarWidth, r.bottom);
    }
    const float scale = m_fGain * 0.09f;
    const int R = f.rows + f.rhythm;
    // Pixel rows grow downwards, hence the minus: at gain 0.5 a value 400 above 2048 lies 18
    // pixels over the row's middle.
    const auto y = [&](int row, int value) {
        const int y0 = r.top + static_cast<int>((2.0 * row + 1) * r.Height() / (2.0 * R));
        return y0 - static_cast<int>(std::lround(scale * static_cast<float>(value - 2048)));
    };
    for (int row = 0; row < R; ++row) {
        if (row < f.rows) {
            for (int c = 0; c < C; ++c) {
                const int lead = f.rows * c + row;
                if (lead >= channels)
                    break;
                const int xc = r.left + W * c / C;
                const int ya = y(row, WindowValue(ring, channels, lead, n - 2 * spp, spp));
                const int yb = y(row, WindowValue(ring, channels, lead, n - spp, spp));
                // Holds the line back just after a wrap to 0, where it would start left of this
                // column.
                if (xc + m_nPos - 1 > xc) {
                    m_screen.Line(xc + m_nPos - 2, ya, xc + m_nPos - 1, yb, pen);
                    // The layer needs the same line, since the screen is restored from it when the
                    // rhythm bar passes.
                    m_layer[0].Line(xc + m_nPos - 2, ya, xc + m_nPos - 1, yb, pen);
                }
            }
        } else {
            // A rhythm lead outside this recording's channels draws nothing.
            const int lead = m_nRhythmLead[row - f.rows];
            if (lead < 0 || lead >= channels)
                continue;
            const int ya = y(row, WindowValue(ring, channels, lead, n - 2 * spp, spp));
            const int yb = y(row, WindowValue(ring, channels, lead, n - spp, spp));
            const int x = r.left + m_nRhythmPos;
            if (x - 1 > r.left) {
                m_screen.Line(x - 2, ya, x - 1, yb, pen);
                m_layer[1].Line(x - 2, ya, x - 1, yb, pen);
            }
        }
    }
}

void CDrawWave::FrankStep(const int16_t* ring, int64_t n, uint32_t pen, bool beat)
{
    const int spp = SamplesPerColumn(m_nSpeed);
    const float f = m_fGain * 0.09f;
    const PixelRect& s = m_rcXyz;
    if (m_bReady) {
        m_fXyzPos += 1.0f;
        int x = static_cast<int>(m_fXyzPos);
        if (x >= s.right) {
            x = s.left;
            m_fXyzPos = static_cast<float>(s.left);
        }
        m_rcXyzSweep = {x, s.top, x + 20, s.bottom};
        m_screen.CopyFrom(m_layer[0], x, s.top, kBarWidth, s.Height());
        if (n > 2 * spp) {
            const int H = s.Height();
            for (int k = 0; k < 3; ++k) {
                const int y0 = s.top + (H + 2 * k * H) / 6;
                // Unlike WilsonStep, this measures values from 0 and takes only the largest of the
                // window. One that would leave the top of the panel is drawn 10 pixels below that
                // edge.
                const auto largest = [&](int64_t from) {
                    int v = -32768;
                    for (int j = 0; j < spp; ++j)
                        v = std::max<int>(v, ring[((from + j) % kRingFrames + kRingFrames) % kRingFrames * 3 + k]);
                    int yy = static_cast<int>(static_cast<float>(y0) - static_cast<float>(v) * f);
                    return yy < s.top ? s.top + 10 : yy;
                };
                const int ya = largest(n - 2 * spp), yb = largest(n - spp);
                if (x - 1 > s.left)
                    m_screen.Line(x - 2, ya, x - 1, yb, pen);
            }
        }
    }
    for (int j = 0; j < spp; ++j) {
        const int64_t slot = ((n - spp + j) % kRingFrames + kRingFrames) % kRingFrames;
        const float X = ring[slot * 3], Y = ring[slot * 3 + 1], Z = ring[slot * 3 + 2];
        // The pairs per panel are X with Y, X with Z and Z with Y; a positive second value goes
        // down the screen.
        const float a[3] = {X, X, Z}, b[3] = {Y, Z, Y};
        for (int p = 0; p < 3; ++p) {
            const PixelRect& panel = m_rcLoop[p];
            const int px = (panel.left + panel.right) / 2, py = (panel.top + panel.bottom) / 2;
            const int x = static_cast<int>(static_cast<float>(px) + a[p] * f);
            const int y = static_cast<int>(std::floor(static_cast<float>(py) + b[p] * f + 0.5f));
            // Tests only the sides that face another quadrant, which keeps the points of a large
            // loop out of the neighbouring panels.
            const bool inside = p == 0   ? x <= panel.right && y < panel.bottom - 2
                                : p == 1 ? x <= panel.right && y >= panel.top + 2
                                         : x >= panel.left && y < panel.bottom - 2;
            if (!inside)
                continue;
            m_screen.Set(x, y, pen);
            m_screen.Set(x + 1, y, pen);
            m_screen.Set(x, y + 1, pen);
            m_screen.Set(x - 1, y, pen);
            m_screen.Set(x, y - 1, pen);
        }
    }
    // A beat wipes the loops after this step's points, so the next step starts a new loop on the
    // clean background.
    if (beat)
        for (const PixelRect& panel : m_rcLoop)
            m_screen.CopyFrom(m_clean, panel.left, panel.top, panel.Width(), panel.Height());
}

// The reader passes in the version of its last copy; with no change the outputs stay untouched and
// no pixels are copied. The version also rises for steps that drew nothing.
bool CDrawWave::CopyScreen(std::vector<uint32_t>& pixels, int& width, int& height, uint64_t& version) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (version == m_version)
        return false;
    pixels = m_screen.Pixels();
    width = m_screen.Width();
    height = m_screen.Height();
    version = m_version;
    return true;
}
