/*
 * Computes pixel positions for the TVCG strip and for one beat's loop, and draws nothing. A loop
 * begins in ReadTvcgBeatLoop, which decodes a beat and its successor, lets TvcgBeatLoopWindow
 * choose the stretch and reads those samples. TvcgLoopPoint places a sample relative to the
 * window's origin, and TvcgMarkOf turns two such points into a mark. Only CTvcgTipTracker keeps
 * state between calls, so one tracker has to see the steps of its row in order.
 */
#include "workstation/modules/vector/TvcgLoopPlot.h"

#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/CaseDataReads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

int ValidIndex(int index)
{
    return index >= 0 && index < 3 ? index : 1;
}

// A negative RR becomes 0, so callers need only compare with 0 to find an unusable interval.
int RR(const BeatRecord& record)
{
    return std::max(0, static_cast<int>(record.m_nRR));
}

} // namespace

double TvcgSpeed_mm_s(int speedIndex)
{
    static const double kSpeeds[3] = {12.5, 25.0, 50.0};
    return kSpeeds[ValidIndex(speedIndex)];
}

int TvcgGain_mm_mV(int gainIndex)
{
    static const int kGains[3] = {5, 10, 20};
    return kGains[ValidIndex(gainIndex)];
}

double TvcgSamplesPerPixel(int speedIndex)
{
    // 1000 samples a second over 4 pixels a millimetre gives 250, so 25 mm/s yields 250 / 25 = 10.
    return 250.0 / std::max(1.0, TvcgSpeed_mm_s(speedIndex));
}

int TvcgRowCentre(int top, int height, int row, int rowSelect)
{
    if (rowSelect >= 0 && rowSelect < 3)
        return top + height / 2;
    return top + ((2 * row + 1) * height / 2) / 6;
}

bool TvcgRowShown(int row, int rowSelect)
{
    return rowSelect == 3 || (rowSelect >= 0 && rowSelect < 3 && row == rowSelect);
}

std::string TvcgRowName(int row, bool frankStandard)
{
    static const char* const kStandard[kTvcgRows] = {"X", "Y", "Z", "X-Y", "X-Z", "Z-Y"};
    static const char* const kOther[kTvcgRows] = {"Vx", "Vy", "Vz", "Vx-Vy", "Vx-Vz", "Vz-Vy"};
    if (row < 0 || row >= kTvcgRows)
        return std::string();
    return frankStandard ? kStandard[row] : kOther[row];
}

void TvcgPlaneLeads(int plane, int& horizontal, int& vertical)
{
    horizontal = plane == 2 ? 2 : 0;
    vertical = plane == 1 ? 2 : 1;
}

std::vector<int> TvcgLabelsHit(const std::vector<int>& labelX, int x, int y)
{
    std::vector<int> hit;
    if (y < 0 || y > 32)
        return hit;
    for (size_t i = 0; i < labelX.size(); ++i)
        if (x >= labelX[i] - 16 && x <= labelX[i] + 16)
            hit.push_back(static_cast<int>(i));
    return hit;
}

CTvcgTipTracker::Tip CTvcgTipTracker::Step(bool leadOff, bool overload, int position)
{
    // A run is one stretch of flags: it gets at most one tip, drawn where
    // it starts, and only when that keeps the tips of the row apart.
    if (leadOff) {
        // The run is marked as on even when the spacing refuses its tip, so no tip follows later
        // in the same run. m_overOn is left alone here: an overload on before the lead-off still
        // counts as the same run after it.
        const bool tip = !m_offOn && !m_overOn && Spaced(position);
        m_offOn = true;
        if (tip) {
            m_lastTip = position;
            return kLeadOff;
        }
        return kNone;
    }
    m_offOn = false;
    if (overload) {
        const bool tip = !m_overOn && Spaced(position);
        m_overOn = true;
        if (tip) {
            m_lastTip = position;
            return kOverload;
        }
        return kNone;
    }
    m_overOn = false;
    return kNone;
}

TvcgLoopWindow TvcgBeatLoopWindow(const BeatRecord& beat, const BeatRecord* next)
{
    TvcgLoopWindow window;
    const int position = std::max(0, static_cast<int>(beat.m_items[0].m_nRPos));
    const int rr = RR(beat);
    const int nextRR = next != nullptr ? RR(*next) : 0;
    // With RR 800 and a next RR of 1000, pre is 320 and post 400; a beat at position 200 has pre
    // cut to 200, so first is 0.
    window.pre = rr > 0 ? std::min(static_cast<int>(0.4 * rr), 400) : std::min(position, 400);
    // Rule 1: nothing before the recording's first sample.
    window.pre = std::min(window.pre, position);
    window.post = std::min(static_cast<int>(0.4 * (nextRR > 0 ? nextRR : rr)), 600);
    window.first = position - window.pre;
    // m_sQrsOn counts from the beat position, hence the added pre. The clamp keeps origin a valid
    // index, or 0 for an empty window.
    window.origin = std::clamp(window.pre + beat.m_items[0].m_sQrsOn, 0, std::max(0, window.Count() - 1));
    return window;
}

TvcgBeatLoop ReadTvcgBeatLoop(const std::string& samplePath, const std::string& beatPath, int beat)
{
    TvcgBeatLoop loop;
    if (beat < 0)
        return loop;
    uint8_t records[2 * kBeatRecordBytes] = {};
    // Asking for two records also tells whether the beat is the last: a count of 1 means no
    // successor, and the zeroed second half is decoded but not used.
    const uint32_t read = ReadBeatRecords(beatPath, records, static_cast<uint32_t>(beat), 2);
    if (read == 0)
        return loop;
    const BeatRecord current = BeatRecord::Decode(records);
    const BeatRecord following = BeatRecord::Decode(records + kBeatRecordBytes);
    loop.window = TvcgBeatLoopWindow(current, read > 1 ? &following : nullptr);
    const size_t values = static_cast<size_t>(loop.window.Count()) * 3;
    loop.xyz.assign(values, 0);
    // Offset and length are in bytes: three channels of 2 bytes make 6 a sample, so first = 100
    // starts at byte 600.
    if (values > 0)
        ReadSampleBlock(samplePath, loop.xyz.data(), static_cast<uint32_t>(loop.window.first) * 6,
                        static_cast<uint32_t>(values * 2), 3);
    return loop;
}

TvcgPointF TvcgLoopPoint(const TvcgBeatLoop& loop, int i, int plane, double cx, double cy, int gain_mm_mV)
{
    int h = 0, v = 1;
    TvcgPlaneLeads(plane, h, v);
    // At 20 mm/mV f is 0.18, so a vertical lead 100 counts higher than at the origin lies 18
    // pixels below the centre.
    const double f = kTvcgPixelsPerCountAt10 * gain_mm_mV / 10.0;
    const int o = loop.window.origin;
    return {cx + (loop.Value(i, h) - loop.Value(o, h)) * f, cy + (loop.Value(i, v) - loop.Value(o, v)) * f};
}

TvcgDirectionMark TvcgMarkOf(const TvcgPointF& at, const TvcgPointF& previous)
{
    TvcgDirectionMark mark;
    const double dx = previous.x - at.x, dy = previous.y - at.y;
    const double distance = std::max(1.0, std::sqrt(dx * dx + dy * dy));
    if (distance < 2.0) {
        mark.dot = true;
        mark.points[0] = {static_cast<int>(at.x), static_cast<int>(at.y)};
        mark.points[1] = {mark.points[0].x + 1, mark.points[0].y + 1};
        return mark;
    }
    const double ux = dx / distance, uy = dy / distance;
    // Distances from the point, not stroke lengths: at (10, 10) with previous (20, 10) the x
    // values are 10, 12, 14 and 15.
    const double steps[4] = {0, 2, 4, 5};
    for (int s = 0; s < 4; ++s)
        mark.points[s] = {static_cast<int>(std::lround(at.x + steps[s] * ux)),
                          static_cast<int>(std::lround(at.y + steps[s] * uy))};
    return mark;
}
