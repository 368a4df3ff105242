/*
 * Builds twelve-lead test recordings by two paths that share the same lobe shapes. Generate turns
 * beats into lobes, sums them into one heart vector per millisecond, projects that on the lead
 * vectors, then adds wander, mains hum, noise and pacing spikes before rounding to counts.
 * GenerateLeadTable skips the vector and adds its lobes lead by lead. Both record where a normal
 * beat's waves begin and end, so that measured marks can be compared with known ones. WriteEcg
 * stores either kind as raw bytes, and ExpectedQrsAxis works out the axis from the lobes Generate
 * uses.
 */
#include "cart/analysis/tests/support/SyntheticCartEcg.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace cartsynth {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCountsPerMv = 400.0;

struct Vec3 {
    double x, y, z;
};

Vec3 Scale(const Vec3& v, double s)
{
    return {v.x * s, v.y * s, v.z * s};
}

Vec3 Normalise(const Vec3& v)
{
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0 ? Scale(v, 1.0 / n) : v;
}

Vec3 Frontal(double deg, double z)
{
    return Normalise({std::cos(deg * kPi / 180.0), std::sin(deg * kPi / 180.0), z});
}

// Lead vectors in the order I, II, III, aVR, aVL, aVF, V1-V6.
std::vector<Vec3> LeadVectors()
{
    const Vec3 I {1, 0, 0};
    const Vec3 II {0.5, 0.8660254, 0};
    const Vec3 III {II.x - I.x, II.y - I.y, 0};
    std::vector<Vec3> v = {I,
                           II,
                           III,
                           Scale({I.x + II.x, I.y + II.y, 0}, -0.5),
                           Scale({I.x - III.x, I.y - III.y, 0}, 0.5),
                           Scale({II.x + III.x, II.y + III.y, 0}, 0.5)};
    // V1 at 115 degrees has x about -0.42 and z about -0.91, V6 at 0 degrees has x 1 and z 0. A
    // lobe with positive z therefore pulls V1 down.
    for (double deg : {115.0, 95.0, 75.0, 55.0, 30.0, 0.0})
        v.push_back({std::cos(deg * kPi / 180.0), 0.15, -std::sin(deg * kPi / 180.0)});
    return v;
}

struct Lobe {
    double start;
    double rise;
    double fall;
    Vec3 amplitude;
    bool smoothRise;
};

// The shape is 0 at both ends and 1 where the rise meets the fall. A smooth rise starts with zero
// slope, while the sine rise leaves the baseline at an angle and so gives a sharper onset.
double LobeShape(const Lobe& l, double t)
{
    if (t <= l.start || t >= l.start + l.rise + l.fall)
        return 0.0;
    const double u = t - l.start;
    if (u <= l.rise)
        return l.smoothRise ? 0.5 * (1.0 - std::cos(kPi * u / l.rise)) : std::sin(0.5 * kPi * u / l.rise);
    return std::cos(0.5 * kPi * (u - l.rise) / l.fall);
}

Lobe HalfSine(double start, double dur, Vec3 amp)
{
    return {start, dur / 2, dur / 2, amp, false};
}

// R is centred on r and the other lobes are placed from the QRS onset. With a 90 ms QRS, q takes
// 19.8 ms, R 40.5 and s the remaining 29.7, which puts the onset 40.05 ms before r. Keep the order
// P, q, R, s, T: ExpectedQrsAxis picks lobes by index.
std::vector<Lobe> NormalBeat(const Morphology& m, double r)
{
    const double q = m.qrsDur_ms * 0.22;
    const double R = m.qrsDur_ms * 0.45;
    const double s = m.qrsDur_ms - q - R;
    const double qrsOn = r - q - R / 2;
    std::vector<Lobe> b;
    b.push_back(HalfSine(qrsOn - m.pr_ms, m.pDur_ms, Scale(Frontal(m.pAxis_deg, 0.1), m.pAmp_mV)));
    b.push_back(HalfSine(qrsOn, q, Scale(Normalise({-0.3, 0.2, -0.6}), 0.12)));
    b.push_back(HalfSine(qrsOn + q, R, Scale(Frontal(m.qrsAxis_deg, 0.45), m.rAmp_mV)));
    b.push_back(HalfSine(qrsOn + q + R, s, Scale(Normalise({-0.4, -0.6, 0.6}), 0.35)));
    const double tOn = qrsOn + m.qrsDur_ms + m.st_ms;
    // The T wave fills what QRS and ST leave of the QT time: 380 - 90 - 70 = 220 ms, rising for
    // 132 and falling for 88.
    const double tDur = m.qt_ms - m.qrsDur_ms - m.st_ms;
    b.push_back({tOn, tDur * 0.6, tDur * 0.4, Scale(Frontal(m.tAxis_deg, 0.2), m.tAmp_mV), true});
    return b;
}

// A beat without a P wave, of which the morphology sets only the axis. The QRS peaks at r, and the
// T wave points exactly opposite to it, since the two angles are 180 degrees apart and z changes
// sign.
std::vector<Lobe> WideBeat(const Morphology& m, double r, bool paced)
{
    const double width = paced ? 150.0 : 140.0;
    const double qrsOn = r - width * 0.45;
    std::vector<Lobe> b;
    b.push_back({qrsOn, width * 0.45, width * 0.55, Scale(Frontal(m.qrsAxis_deg + 160.0, -0.5), 1.6), false});
    b.push_back({qrsOn + width + 40.0, 140.0, 90.0, Scale(Frontal(m.qrsAxis_deg - 20.0, 0.5), 0.45), true});
    return b;
}

class Noise {
public:
    // Next can never leave a state of 0, so the added 1 gives seed 0 a working start.
    explicit Noise(uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    double Gaussian()
    {
        // The shift by 1 keeps u1 above 0, where the logarithm would be infinite. Each value uses
        // two draws (the Box-Muller method), so equal seeds repeat the same noise.
        const double u1 = (Next() + 1.0) / 4294967297.0;
        const double u2 = Next() / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }

private:
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    uint32_t m_state;
};

} // namespace

// duration_ms is excluded: 500, 1000 and 10000 give ten beats, from 500 to 9500. rr_ms must be
// positive for the loop to end.
std::vector<Beat> RegularBeats(int first_ms, int rr_ms, int duration_ms, BeatKind kind)
{
    std::vector<Beat> beats;
    for (int r = first_ms; r < duration_ms; r += rr_ms)
        beats.push_back({r, kind});
    return beats;
}

Recording Generate(const Options& o)
{
    Recording rec;
    rec.beats = o.beats;
    const int n = o.duration_ms;
    const Morphology& m = o.morph;
    // Truncated to whole frames: 90 ms gives 19.8 + 20.25 = 40 before R and leaves 50 after it.
    rec.qrsOnBeforeR = static_cast<int>(m.qrsDur_ms * 0.22 + m.qrsDur_ms * 0.45 / 2);
    rec.qrsOffAfterR = m.qrsDur_ms - rec.qrsOnBeforeR;
    rec.pOnBeforeR = rec.qrsOnBeforeR + m.pr_ms;
    rec.tEndAfterR = m.qt_ms - rec.qrsOnBeforeR;

    std::vector<Vec3> H(static_cast<size_t>(n), Vec3 {0, 0, 0});
    std::vector<uint8_t> spikes(static_cast<size_t>(n), 0);
    for (const Beat& beat : o.beats) {
        const std::vector<Lobe> lobes = beat.kind == BeatKind::Normal
                                            ? NormalBeat(m, beat.rPos)
                                            : WideBeat(m, beat.rPos, beat.kind == BeatKind::Paced);
        for (const Lobe& l : lobes) {
            // Lobes reaching past either end of the recording are cut there, so a beat near the
            // edge is kept in part.
            const int from = std::max(0, static_cast<int>(std::floor(l.start)));
            const int to = std::min(n - 1, static_cast<int>(std::ceil(l.start + l.rise + l.fall)));
            for (int i = from; i <= to; ++i) {
                const double s = LobeShape(l, i);
                H[i].x += l.amplitude.x * s;
                H[i].y += l.amplitude.y * s;
                H[i].z += l.amplitude.z * s;
            }
        }
        // The spike lasts one frame and stands 2.5 ms before the paced QRS, which begins 67.5 ms
        // before R.
        if (beat.kind == BeatKind::Paced && beat.rPos - 70 >= 0 && beat.rPos - 70 < n)
            spikes[beat.rPos - 70] = 1;
    }
    const std::vector<Vec3> leads = LeadVectors();
    Noise noise(o.seed);
    rec.samples.assign(static_cast<size_t>(n) * 12, 0);
    for (int i = 0; i < n; ++i) {
        const double t_s = i / 1000.0;
        for (int c = 0; c < 12; ++c) {
            const Vec3& L = leads[c];
            double mv = L.x * H[i].x + L.y * H[i].y + L.z * H[i].z;
            mv += o.wander_mV * std::sin(2.0 * kPi * 0.3 * t_s + 0.7 * c);
            mv += o.mains_mV * std::sin(2.0 * kPi * 50.0 * t_s + 0.3 * c);
            if (o.noise_uV > 0)
                mv += noise.Gaussian() * o.noise_uV / 1000.0;
            if (spikes[i])
                mv += 4.0; // a 1-ms pacemaker spike
            double v = std::round(mv * kCountsPerMv);
            // Zeroed after the noise is drawn, so a flat lead leaves the samples of the other
            // leads unchanged.
            if (c == o.flatLead)
                v = 0;
            rec.samples[static_cast<size_t>(i) * 12 + c] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        }
    }
    return rec;
}

bool WriteEcg(const Recording& rec, const std::string& basePath)
{
    std::ofstream raw(basePath + ".ecg", std::ios::binary | std::ios::trunc);
    std::vector<uint8_t> bytes(rec.samples.size() * 2);
    for (size_t i = 0; i < rec.samples.size(); ++i) {
        // Going through unsigned keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE
        // FF whatever the byte order of the host.
        const auto u = static_cast<uint16_t>(rec.samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(u >> 8);
    }
    raw.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return raw.good();
}

int ExpectedQrsAxis(const Morphology& morph)
{
    const std::vector<Lobe> lobes = NormalBeat(morph, 1000.0);
    double x = 0.0;
    double y = 0.0;
    for (size_t i = 1; i <= 3; ++i) {
        const Lobe& l = lobes[i];
        // A quarter sine of length L has the area 2L / pi, so each lobe counts by its amplitude
        // times its duration.
        const double area = l.rise * 2.0 / kPi + l.fall * 2.0 / kPi;
        x += l.amplitude.x * area;
        y += l.amplitude.y * area;
    }
    // Tenths of a degree, cut towards zero. The default morphology gives 624 and not 600, because
    // the q and s lobes turn the sum away from the R axis.
    return static_cast<int>(std::atan2(y, x) * 180.0 / kPi * 10.0);
}

Recording GenerateLeadTable(const LeadWaves (&leads)[12], const std::vector<Beat>& beats, int duration_ms)
{
    Recording rec;
    rec.beats = beats;
    rec.qrsOnBeforeR = 40;
    rec.qrsOffAfterR = 50;
    rec.pOnBeforeR = rec.qrsOnBeforeR + 160;
    rec.tEndAfterR = rec.qrsOffAfterR + 80 + 200;
    const int n = duration_ms;
    rec.samples.assign(static_cast<size_t>(n) * 12, 0);
    for (int c = 0; c < 12; ++c) {
        const LeadWaves& w = leads[c];
        const Vec3 one {1, 0, 0};
        for (const Beat& beat : beats) {
            // q (20 ms) and half of R (40 ms) make up the 40 ms before rPos, so R peaks exactly on
            // that frame. T ends 370 ms after the onset, which is the 330 after R noted above.
            const double qrsOn = beat.rPos - 40;
            const Lobe lobes[] = {HalfSine(qrsOn - 160, 100, Scale(one, w.p_uV)),
                                  HalfSine(qrsOn, 20, Scale(one, w.q_uV)), HalfSine(qrsOn + 20, 40, Scale(one, w.r_uV)),
                                  HalfSine(qrsOn + 60, 30, Scale(one, w.s_uV)),
                                  HalfSine(qrsOn + 170, 200, Scale(one, w.t_uV))};
            for (const Lobe& l : lobes) {
                const int from = std::max(0, static_cast<int>(l.start));
                const int to = std::min(n, static_cast<int>(l.start + l.rise + l.fall));
                for (int i = from; i < to; ++i) {
                    const double uV = l.amplitude.x * LobeShape(l, i);
                    int16_t& sample = rec.samples[static_cast<size_t>(i) * 12 + c];
                    // Each lobe is rounded and added by itself, so waves of neighbouring beats
                    // that overlap sum up. A 100 uV peak adds 40 counts.
                    sample = static_cast<int16_t>(sample + std::lround(uV * kCountsPerMv / 1000.0));
                }
            }
        }
    }
    return rec;
}

} // namespace cartsynth
