// The filter runs channels side by side in vector registers; its output
// must stay that of the plain direct-form loop it replaced, to the last
// bit, on long real and synthetic recordings, in both register widths,
// for every channel count and however the samples are handed over.
#include "workstation/analysis/CDynFilter.h"
#include "workstation/analysis/FilterCoefficients.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// The filter as it was: one circular history of N slots per channel, the
// sum taken in a loop over the slots. Kept as the reference.
class PlainDirectForm {
public:
    PlainDirectForm(int channels, int midScale, const FilterCoefficientSet& set)
        : m_channels(channels), m_order(set.count), m_a(set.a, set.a + set.count), m_b(set.b, set.b + set.count),
          m_invA0(1.0 / set.a[0]), m_x(static_cast<size_t>(set.count) * channels, static_cast<double>(midScale)),
          m_y(m_x)
    {}

    void Filter(const int16_t* src, int16_t* dst, int count)
    {
        const int channels = m_channels;
        const int order = m_order;
        double acc[18];
        for (int i = 0; i < count; ++i) {
            const int16_t* in = src + static_cast<size_t>(i) * channels;
            int16_t* out = dst + static_cast<size_t>(i) * channels;
            double* xNow = &m_x[static_cast<size_t>(m_slot) * channels];
            double* yNow = &m_y[static_cast<size_t>(m_slot) * channels];
            for (int j = 0; j < channels; ++j)
                xNow[j] = in[j];
            if (m_count > order) {
                for (int j = 0; j < channels; ++j)
                    acc[j] = m_b[0] * xNow[j];
                int slot = m_slot;
                for (int k = 1; k < order; ++k) {
                    slot = slot == 0 ? order - 1 : slot - 1;
                    const double bk = m_b[k];
                    const double ak = m_a[k];
                    const double* xs = &m_x[static_cast<size_t>(slot) * channels];
                    const double* ys = &m_y[static_cast<size_t>(slot) * channels];
                    for (int j = 0; j < channels; ++j)
                        acc[j] += bk * xs[j] - ak * ys[j];
                }
                for (int j = 0; j < channels; ++j) {
                    const double y = acc[j] * m_invA0;
                    yNow[j] = y;
                    out[j] = Truncate(y);
                }
            } else {
                for (int j = 0; j < channels; ++j) {
                    yNow[j] = xNow[j];
                    out[j] = static_cast<int16_t>(xNow[j]);
                }
            }
            ++m_count;
            m_slot = m_slot + 1 == order ? 0 : m_slot + 1;
        }
    }

private:
    static int16_t Truncate(double v)
    {
        if (!(v > -32769.0))
            return std::numeric_limits<int16_t>::min();
        if (!(v < 32768.0))
            return std::numeric_limits<int16_t>::max();
        return static_cast<int16_t>(v);
    }

    int m_channels;
    int m_order;
    std::vector<double> m_a;
    std::vector<double> m_b;
    double m_invA0;
    std::vector<double> m_x;
    std::vector<double> m_y;
    int64_t m_count = 0;
    int m_slot = 0;
};

struct NamedSet {
    const char* name;
    const FilterCoefficientSet& set;
};

const NamedSet kSets[] = {
    {"mains 50 Hz", PowerCoefficients50Hz()},
    {"mains 60 Hz", PowerCoefficients60Hz()},
    {"EMG 25 Hz", EmgCoefficients25Hz()},
    {"EMG 36 Hz", EmgCoefficients36Hz()},
};

std::vector<int16_t> Reference(const std::vector<int16_t>& samples, int channels, int midScale,
                               const FilterCoefficientSet& set)
{
    std::vector<int16_t> out(samples.size());
    PlainDirectForm plain(channels, midScale, set);
    plain.Filter(samples.data(), out.data(), static_cast<int>(samples.size() / channels));
    return out;
}

// The filter's output when the samples come in blocks of `block` (the last
// one shorter), optionally in place.
std::vector<int16_t> Filtered(const std::vector<int16_t>& samples, int channels, int midScale,
                              const FilterCoefficientSet& set, int wide, int block, bool inPlace = false)
{
    CDynFilter filter;
    filter.SetChannels(channels);
    filter.SetMidScale(midScale);
    filter.EnableIIR(1);
    filter.UseWideRegisters(wide);
    filter.SetCoefficients(set.count, set.a, set.b);
    std::vector<int16_t> out = inPlace ? samples : std::vector<int16_t>(samples.size());
    const int frames = static_cast<int>(samples.size() / channels);
    for (int i = 0; i < frames; i += block) {
        const size_t at = static_cast<size_t>(i) * channels;
        const int16_t* src = inPlace ? out.data() + at : samples.data() + at;
        EXPECT_EQ(filter.Filter(src, out.data() + at, std::min(block, frames - i)), 1);
    }
    return out;
}

// "" when equal, else where the first difference lies.
std::string FirstDifference(const std::vector<int16_t>& expected, const std::vector<int16_t>& actual, int channels)
{
    if (expected.size() != actual.size())
        return "lengths differ";
    const auto at = std::mismatch(expected.begin(), expected.end(), actual.begin());
    if (at.first == expected.end())
        return {};
    const size_t n = static_cast<size_t>(at.first - expected.begin());
    return "sample " + std::to_string(n / channels) + " channel " + std::to_string(n % channels) + ": " +
           std::to_string(*at.first) + " expected, " + std::to_string(*at.second) + " given";
}

// Register widths this machine can run: the baseline always, the wide one
// where the processor has it.
std::vector<int> Widths()
{
    CDynFilter probe;
    probe.UseWideRegisters(1);
    return probe.UseWideRegisters(0) ? std::vector<int> {0, 1} : std::vector<int> {0};
}

synth::Recording Synthetic(int channels, int duration_ms, uint32_t seed)
{
    synth::Options o;
    o.channels = channels;
    o.duration_ms = duration_ms;
    o.beats = synth::RegularBeats(300, 750, duration_ms - 300);
    o.noise_uV = 40.0;
    o.wander_mV = 0.8;
    o.mains_mV = 0.3;
    o.seed = seed;
    return synth::Generate(o);
}

} // namespace

TEST(FilterEquality, ThirtyMinutesOfTwelveLeadsWithMainsAndNoise)
{
    // The mains sets, whose 20th order makes the long run count; the EMG
    // sets run on the shorter recordings below.
    const synth::Recording rec = Synthetic(12, 30 * 60 * 1000, 7);
    for (const NamedSet& named : {kSets[0], kSets[1]}) {
        SCOPED_TRACE(named.name);
        const std::vector<int16_t> expected = Reference(rec.samples, 12, 2048, named.set);
        for (int wide : Widths()) {
            // One sample per call as the analysis stream feeds it, and the
            // whole recording at once.
            for (int block : {1, 1 << 30})
                EXPECT_EQ(FirstDifference(expected, Filtered(rec.samples, 12, 2048, named.set, wide, block), 12), "")
                    << "wide " << wide << " block " << block;
        }
    }
}

TEST(FilterEquality, EveryChannelCountBlockSizeAndBufferKind)
{
    // Lane counts 1 to 5, full and partly used; Frank recordings sit at 0.
    for (int channels : {1, 3, 4, 5, 7, 12, 15, 16, 18}) {
        const int midScale = channels == 3 ? 0 : 2048;
        synth::Recording rec = Synthetic(channels == 3 ? 3 : std::max(channels, 12), 20000, 11u + channels);
        std::vector<int16_t> samples;
        const int frames = rec.SampleCount();
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                samples.push_back(rec.samples[static_cast<size_t>(i) * rec.channels + c % rec.channels]);
        for (const NamedSet& named : kSets) {
            const std::vector<int16_t> expected = Reference(samples, channels, midScale, named.set);
            for (int wide : Widths()) {
                for (int block : {1, 2, 21, 22, 840, 4999}) {
                    for (bool inPlace : {false, true}) {
                        ASSERT_EQ(FirstDifference(
                                      expected, Filtered(samples, channels, midScale, named.set, wide, block, inPlace),
                                      channels),
                                  "")
                            << named.name << ", " << channels << " channels, wide " << wide << ", blocks of " << block
                            << (inPlace ? ", in place" : "");
                    }
                }
            }
        }
    }
}

TEST(FilterEquality, RailsStepsAndNewCoefficientsMidStream)
{
    // Full-scale steps, rail-to-rail alternation and random values drive the
    // 20th-order sets far out of range, so the saturation paths are taken.
    std::mt19937 random(5);
    std::vector<int16_t> samples;
    for (int i = 0; i < 60000; ++i)
        for (int c = 0; c < 12; ++c) {
            const int phase = i / 5000 % 4;
            const int16_t v = phase == 0   ? static_cast<int16_t>(random())
                              : phase == 1 ? (i / 37 % 2 ? 32767 : -32768)
                              : phase == 2 ? (i % 2 ? 32767 : -32768)
                                           : static_cast<int16_t>(c * 100);
            samples.push_back(v);
        }
    for (const NamedSet& named : kSets) {
        const std::vector<int16_t> expected = Reference(samples, 12, 2048, named.set);
        for (int wide : Widths())
            EXPECT_EQ(FirstDifference(expected, Filtered(samples, 12, 2048, named.set, wide, 333), 12), "")
                << named.name << " wide " << wide;
    }

    // Loading coefficients again restarts the filter as a new one would,
    // as the beat segments do for each beat.
    const FilterCoefficientSet& set = PowerCoefficients50Hz();
    CDynFilter filter;
    filter.SetChannels(12);
    filter.EnableIIR(1);
    std::vector<int16_t> out(samples.size());
    for (int start = 0; start < 3; ++start) {
        filter.SetCoefficients(set.count, set.a, set.b);
        const std::vector<int16_t> part(samples.begin() + start * 12000, samples.begin() + (start + 1) * 12000);
        std::vector<int16_t> got(part.size());
        ASSERT_EQ(filter.Filter(part.data(), got.data(), 1000), 1);
        EXPECT_EQ(FirstDifference(Reference(part, 12, 2048, set), got, 12), "") << "restart " << start;
    }
}

TEST(FilterEquality, RealRecordingsBackToBack)
{
    // The recordings of the shared data set, 10 s of 12 leads at 1000 per
    // second each, joined into one long recording.
    std::vector<int16_t> samples;
    const std::filesystem::path dir = RECORDINGS_DIR;
    for (int n = 1; n <= 200; ++n) {
        char name[8];
        std::snprintf(name, sizeof name, "%03d", n);
        std::ifstream in(dir / name / "ecg.kdx", std::ios::binary);
        if (!in)
            continue;
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                   (static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 1])) << 8)));
    }
    if (samples.empty())
        GTEST_SKIP() << "real recordings not found beside the checkout (shared/data/ludb-dev)";
    samples.resize(samples.size() / 12 * 12);
    for (const NamedSet& named : kSets) {
        const std::vector<int16_t> expected = Reference(samples, 12, 2048, named.set);
        for (int wide : Widths())
            for (int block : {1, 840})
                EXPECT_EQ(FirstDifference(expected, Filtered(samples, 12, 2048, named.set, wide, block), 12), "")
                    << named.name << " wide " << wide << " block " << block;
    }
}
