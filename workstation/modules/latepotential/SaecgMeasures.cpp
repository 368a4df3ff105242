/*
 * Measures a filtered vector magnitude, compares the results with the consensus cut-offs, and
 * computes the spectral maps and marker limits for the panes. Magnitudes arrive in counts and are
 * scaled to uV at each use, so the thresholds can stay in uV. MeasureSaecg and SaecgNoiseLimit_uV
 * place their noise segment through the same helper, which keeps the search limit and the reported
 * noise on the same samples for the same offset. Nothing is kept between calls; the clamp
 * functions change their arguments in place.
 */
#include "workstation/modules/latepotential/SaecgMeasures.h"

#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/core/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kUvPerCount = 1000.0 / analysis::kCountsPerMv; // 2.25

// Root mean square in uV of the samples first ... last that exist.
double RmsOf(const double* counts, int count, int first, int last)
{
    // A span reaching before the first sample is cut, and the mean divides by what is left: a QRS
    // ending at sample 20 asks for -19 ... 20 and averages the 21 samples 0 ... 20.
    first = std::max(first, 0);
    last = std::min(last, count - 1);
    if (last < first)
        return 0;
    double sum = 0;
    for (int i = first; i <= last; ++i) {
        const double uv = counts[i] * kUvPerCount;
        sum += uv * uv;
    }
    return std::sqrt(sum / (last - first + 1));
}

// The first sample of the noise segment of a QRS ending at off.
int NoiseFrom(int count, int off)
{
    // With 600 samples, an offset of 500 gives 550 ... 589, while 530 would run past the end and
    // is moved to 560 ... 599. Fewer than 40 samples start at 0.
    return std::max(std::min(off + kNoiseAfterOffset_ms, count - kNoiseSpan_ms), 0);
}

} // namespace

double SaecgNoiseLimit_uV(const double* magnitudeCounts, int count, int off)
{
    if (magnitudeCounts == nullptr || count <= 0)
        return 0;
    const int first = NoiseFrom(count, std::clamp(off, 0, count - 1));
    // Inclusive end; a magnitude shorter than the segment ends at its own last sample, so n below
    // is at least 1.
    const int last = std::min(first + kNoiseSpan_ms, count) - 1;
    double sum = 0;
    for (int i = first; i <= last; ++i)
        sum += magnitudeCounts[i] * kUvPerCount;
    const int n = last - first + 1;
    const double mean = sum / n;
    double deviations = 0;
    for (int i = first; i <= last; ++i)
        deviations += (magnitudeCounts[i] * kUvPerCount - mean) * (magnitudeCounts[i] * kUvPerCount - mean);
    // The deviation divides by n, not n - 1.
    return mean + 3 * std::sqrt(deviations / n);
}

SaecgMeasures MeasureSaecg(const double* magnitudeCounts, int count, int on, int off)
{
    SaecgMeasures m;
    if (magnitudeCounts == nullptr || count <= 0)
        return m;
    // The onset is held first because it is the lower bound for the offset; an offset before the
    // onset becomes equal to it and gives a duration of 0.
    on = std::clamp(on, 0, count - 1);
    off = std::clamp(off, on, count - 1);
    m.fqrsd_ms = off - on;
    m.rms40_uV = RmsOf(magnitudeCounts, count, off - (kRmsSpan_ms - 1), off);

    int k = off;
    // Walks back from the offset and stops at the onset without testing it, which yields off - on
    // when the whole QRS is below the threshold. With the offset at 300 and the last sample of 40
    // uV or more at 270, LAS40 is 30 ms.
    while (k > on && magnitudeCounts[k] * kUvPerCount < kLasThreshold_uV)
        --k;
    m.lasStart = k;
    m.las40_ms = off - k;

    const int noiseFrom = NoiseFrom(count, off);
    m.noiseFrom = noiseFrom;
    m.noise_uV = RmsOf(magnitudeCounts, count, noiseFrom, noiseFrom + kNoiseSpan_ms - 1);
    return m;
}

SaecgBand BandOfFilter(int filterChoice)
{
    SaecgBand band;
    band.highPass_Hz = filterChoice == 0 ? 25 : kConsensusHighPass_Hz;
    band.lowPass_Hz = 0;
    band.consensus = band.highPass_Hz == kConsensusHighPass_Hz;
    return band;
}

std::string SaecgBandText(const SaecgBand& band)
{
    std::string text = "HP " + std::to_string(band.highPass_Hz) + "Hz";
    if (band.lowPass_Hz > 0)
        text += " LP " + std::to_string(band.lowPass_Hz) + "Hz";
    return text;
}

const char* SaecgBandKey(const SaecgBand& band)
{
    return band.highPass_Hz == kConsensusHighPass_Hz ? "IDS_TXT_VLP_BAND_40" : "IDS_TXT_VLP_BAND_25";
}

const char* SaecgFilterNoteKey(const SaecgBand& band)
{
    return band.consensus ? "" : "IDS_TXT_VLP_NOT_CONSENSUS";
}

SaecgCriteria EvaluateSaecg(const SaecgMeasures& measures, const SaecgBand& band)
{
    SaecgCriteria c;
    // The comparisons are strict: exactly 114 ms, 20 uV or 38 ms does not count as abnormal.
    c.fqrsdLong = measures.fqrsd_ms > kConsensusFqrsd_ms;
    c.rms40Low = measures.rms40_uV < kConsensusRms40_uV;
    c.las40Long = measures.las40_ms > kConsensusLas40_ms;
    c.met = int {c.fqrsdLong} + int {c.rms40Low} + int {c.las40Long};
    // Set for either filter, so a caller has to look at cutOffsApply or the band before showing it
    // as a finding.
    c.latePotentials = c.met >= 2;
    c.cutOffsApply = band.consensus;
    return c;
}

void ClampMarkerPair(int& on, int& off, int limit)
{
    constexpr int kGap = 40;
    constexpr int kLowest = 40;
    // The onset gives way first: 300 and 320 become 280 and 320. Near the left edge it stops at 40
    // and the offset moves instead, so 50 and 60 become 40 and 80.
    if (on > off - kGap)
        on = std::max(off - kGap, kLowest);
    off = std::max(off, on + kGap);
    on = std::max(on, kLowest);
    off = std::min(off, limit);
}

void ClampWindowStart(int& onset, int& start)
{
    constexpr int kGap = 40;
    // The start is pushed by the onset as it was before the next line lowers it: 100 and 120
    // become 80 and 140.
    const int oldOnset = onset;
    onset = std::min(onset, start - kGap);
    start = std::max(start, oldOnset + kGap);
    onset = std::max(onset, 40);
    start = std::min(start, kLeadMarkLimit);
}

std::vector<float> ComputeSaecgSpectra(const float* filteredXyz, int base, const int windowStart[3])
{
    // Sized and zeroed before the null check, so callers can index the maps even without input.
    std::vector<float> spectra(static_cast<size_t>(3) * kSpectrumSlices * kSpectrumBins, 0.0f);
    if (filteredXyz == nullptr || windowStart == nullptr)
        return spectra;
    int starts[3];
    bool beyond = false;
    for (int c = 0; c < 3; ++c) {
        starts[c] = std::max(windowStart[c], 0);
        // At 460 the last segment ends at sample 460 + 24 + 79 = 563, inside the window. One lead
        // beyond the limit resets all three.
        beyond = beyond || starts[c] > kMaxWindowStart;
    }
    if (beyond)
        std::fill(std::begin(starts), std::end(starts), 0);
    base = std::clamp(base, 0, kSaecgWindow - 1);

    const double pi = 4 * std::atan(1.0);
    std::vector<float> re(kSpectrumBins), im(kSpectrumBins);
    for (int c = 0; c < 3; ++c) {
        const float reference = filteredXyz[base * 3 + c];
        for (int t = 0; t < kSpectrumSlices; ++t) {
            // The transform leaves its result in these arrays, so both are cleared for each
            // segment; the bins after the 80 samples must be zero padding.
            std::fill(re.begin(), re.end(), 0.0f);
            std::fill(im.begin(), im.end(), 0.0f);
            for (int r = 0; r < kSpectrumSegment; ++r) {
                // The Blackman weight is 0 at r = 0 and 1 at r = 40, which fades the segment's
                // edges.
                const double w = 0.42 - 0.5 * std::cos(2 * pi * r / kSpectrumSegment) +
                                 0.08 * std::cos(4 * pi * r / kSpectrumSegment);
                const float x = filteredXyz[(starts[c] + r + t) * 3 + c] - reference;
                re[r] = static_cast<float>(x * 0.09 * w);
            }
            Fft(re.data(), im.data(), kSpectrumBins, kFftForward);
            float* out = spectra.data() + (static_cast<size_t>(c) * kSpectrumSlices + t) * kSpectrumBins;
            for (int k = 0; k < kSpectrumBins; ++k)
                out[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        }
    }
    return spectra;
}
