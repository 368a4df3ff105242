// The geometry of the TVCG window without a window: the Frank strip's scale
// and rows, the beat labels a click hits, the lead-off and overload tips,
// and the spatial loop of one beat in three planes drawn as fading
// direction marks.
//
// Units: samples of the Frank analysis copy (1000 per second, 3 channels,
// counts of 2.25 uV about 0); 4 pixels a millimetre on the screen.
//
// Rules:
// 1. A loop window never starts before sample 0: what lies before the
//    recording is not in it (the beat's own position limits the stretch
//    before it).
// 2. Samples the file does not hold read as 0; a beat that cannot be read
//    gives an empty window (no loop, the planes are still drawn).
// 3. Plane p draws its horizontal lead to the right and its vertical lead
//    downward: 0 X-Y, 1 X-Z, 2 Z-Y.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BeatRecord;

inline constexpr double kTvcgPixelsPerCountAt10 = 0.09; // at 10 mm/mV
inline constexpr int kTvcgLabelBand = 35;               // beat labels above the strip
inline constexpr int kTvcgRows = 6;                     // X, Y, Z, X-Y, X-Z, Z-Y

// Speed index 0 12.5, 1 25, 2 50 mm/s; gain index 0 5, 1 10, 2 20 mm/mV
// (another index counts as 1).
double TvcgSpeed_mm_s(int speedIndex);
int TvcgGain_mm_mV(int gainIndex);
// Samples a pixel column stands for: 20, 10, 5.
double TvcgSamplesPerPixel(int speedIndex);

// The centre line of strip row r (0 ... 5) in an area from `top`, `height`
// pixels high: with every row shown (rowSelect 3) row r sits at
// (2r + 1) / 12 of the height, a single row (rowSelect 0 ... 2) at half.
int TvcgRowCentre(int top, int height, int row, int rowSelect);
// Whether row r is drawn for the row choice.
bool TvcgRowShown(int row, int rowSelect);

// The strip's names of the six rows ("X" ... "Z-Y", or "Vx" ... "Vz-Vy"
// when the Frank leads are not named by the standard).
std::string TvcgRowName(int row, bool frankStandard);
// The horizontal and vertical lead of a loop plane (rule 3) and of a
// time-spread loop row 3 ... 5 of the strip (the same planes).
void TvcgPlaneLeads(int plane, int& horizontal, int& vertical);

// The beat labels a point hits: label i is hit when the point lies within
// 16 pixels of its x and in the top 32 pixels (ends included). Labels
// closer than 32 pixels can both be hit; left to right.
std::vector<int> TvcgLabelsHit(const std::vector<int>& labelX, int x, int y);

// The lead-off and overload tips of one strip row. Fed the flags of each
// step in order (positions growing), it says where a tip goes: a lead-off
// tip where a lead-off run starts while no run of either kind is on and the
// last tip lies more than `spacing` positions back; an overload tip the
// same way, examined only while the lead is not off.
class CTvcgTipTracker {
public:
    enum Tip { kNone = 0, kLeadOff = 1, kOverload = 2 };
    explicit CTvcgTipTracker(int spacing) : m_spacing(spacing) {}
    Tip Step(bool leadOff, bool overload, int position);

private:
    bool Spaced(int position) const { return m_lastTip < 0 || position - m_lastTip > m_spacing; }

    int m_spacing;
    bool m_offOn = false;
    bool m_overOn = false;
    int m_lastTip = -1;
};

// The stretch of the recording a beat's loop is drawn from: `pre` samples
// before the beat's position and `post` after it; the loop's origin is the
// beat's QRS onset.
struct TvcgLoopWindow {
    int first = 0;  // first sample of the window
    int pre = 0;    // samples before the beat position
    int post = 0;   // samples from the beat position on
    int origin = 0; // index in the window of the QRS onset
    int Count() const { return pre + post; }
};

// The window of `beat` with `next` the record after it (null for the last
// beat): pre = 0.4 x the beat's RR (its own position when the RR is 0), at
// most 400; post = 0.4 x the next beat's RR (the beat's own when that is 0
// or there is none), at most 600; rule 1.
TvcgLoopWindow TvcgBeatLoopWindow(const BeatRecord& beat, const BeatRecord* next);

// One beat's loop read from the case files: the window and its X, Y, Z
// samples, interleaved (rule 2).
struct TvcgBeatLoop {
    TvcgLoopWindow window;
    std::vector<int16_t> xyz;
    int Value(int i, int lead) const
    {
        return i >= 0 && i < window.Count() ? xyz[static_cast<size_t>(i) * 3 + static_cast<size_t>(lead)] : 0;
    }
};
// Results: the loop of beat record `beat` of the beat file; an empty window
// when the beat cannot be read.
TvcgBeatLoop ReadTvcgBeatLoop(const std::string& samplePath, const std::string& beatPath, int beat);

// Where sample i of the loop lies in a plane whose centre is (cx, cy), at
// the loop gain `gain_mm_mV`: the origin sample sits on the centre.
struct TvcgPointF {
    double x = 0, y = 0;
};
TvcgPointF TvcgLoopPoint(const TvcgBeatLoop& loop, int i, int plane, double cx, double cy, int gain_mm_mV);

// The direction mark of a loop step, from point `at` back toward `previous`:
// three strokes of 2, 2 and 1 pixels along the way back (end points rounded
// half away from zero), or a one-pixel dot at `at` (truncated) when the two
// lie less than 2 pixels apart.
struct TvcgIntPoint {
    int x = 0, y = 0;
    bool operator==(const TvcgIntPoint& o) const { return x == o.x && y == o.y; }
};
struct TvcgDirectionMark {
    bool dot = false;
    TvcgIntPoint points[4]; // the strokes run 0-1, 1-2, 2-3; a dot is points[0]
};
TvcgDirectionMark TvcgMarkOf(const TvcgPointF& at, const TvcgPointF& previous);
