/*
 * Carries the FCG page inputs through a template box and draws the box from them. MakeFcgBoxParams
 * packs the inputs into the box's own fields; DrawFcgBox unpacks them with FcgInputsFromBox and
 * hands them to the CPrint panel that belongs to the kind. Packing and unpacking must change
 * together, since they agree only by field and index order. The findings text, the physician's
 * name and the per-panel step counts are not carried, so they come back at their defaults.
 */
#include "workstation/reportpages/FcgBoxes.h"

#include "workstation/reportpages/CPrintPages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Which of the box's fields carry what: the scores in leadOrder 0 .. 11
// (-1: no score), the axis in hundredths of a degree in axisValue1, the
// parameter file's existence in axisValue2, the pair's caption entries in
// leadTableValue1 and 2, the first-harmonic peaks in rowMax, the spectra in
// leadSpectra (12 x 103) and the impulse response in timePanel2Data, and
// the curves' lengths in panelPoints (phase, log gain, cross-correlation,
// impulse response, coherence).
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kSpectraValues = static_cast<size_t>(kFcgPrintLeads) * kFcgPrintBins;

// Keeps the float's bit pattern, not its value: 1.0f becomes 1065353216. FromBits is the inverse.
int32_t Bits(float v)
{
    return std::bit_cast<int32_t>(v);
}

// An integer can hold a pattern that is NaN or infinite as a float; those become 0 so that they do
// not reach a panel's scaling or plotting.
float FromBits(int32_t v)
{
    const float f = std::bit_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

// A count outside the array is clamped: with 200 values, 250 gives all 200 and -1 gives an empty
// curve.
std::vector<float> Prefix(const std::vector<float>& values, int count)
{
    const size_t n = static_cast<size_t>(std::clamp(count, 0, static_cast<int>(values.size())));
    return {values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Grows the target but never shrinks it, so a target longer than the curve keeps its old tail. A
// reader needs the length in panelPoints to know where the curve ends.
void Store(std::vector<float>& target, const std::vector<float>& values)
{
    if (target.size() < values.size())
        target.resize(values.size());
    std::copy(values.begin(), values.end(), target.begin());
}

} // namespace

const std::vector<int>& FcgBoxKinds()
{
    static const std::vector<int> kinds = {1, 2, 3, 4, 5, 6, 7, 8, 15, 16};
    return kinds;
}

FcgPrintParams MakeFcgBoxParams(const FcgPrintInputs& in)
{
    FcgPrintParams p;
    // The -1 keeps a lead without a score apart from a lead that was scored 0.
    for (int l = 0; l < kFcgPrintLeads; ++l)
        p.leadOrder[static_cast<size_t>(l)] =
            in.scored[static_cast<size_t>(l)] ? in.scores[static_cast<size_t>(l)] : -1;
    // Rounded to 0.01 degree: pi / 4 rad is stored as 4500. An angle that is not finite is stored
    // as 0, because lround has no defined result for it.
    p.axisValue1 =
        static_cast<int>(std::lround(std::isfinite(in.axisAngle_rad) ? in.axisAngle_rad * 18000.0 / kPi : 0.0));
    p.axisValue2 = in.parameterFile ? 1 : 0;
    p.leadTableValue1 = in.limbIndex;
    p.leadTableValue2 = in.chestIndex;
    // One row of 103 bins per lead, row after row: lead 2, bin 5 lies at 2 x 103 + 5 = 211 of 1236
    // entries.
    p.leadSpectra.assign(kSpectraValues, 0);
    for (int l = 0; l < kFcgPrintLeads; ++l) {
        p.rowMax[static_cast<size_t>(l)] = in.peakValues[static_cast<size_t>(l)];
        for (int b = 0; b < kFcgPrintBins; ++b)
            p.leadSpectra[static_cast<size_t>(l * kFcgPrintBins + b)] =
                Bits(in.spectra[static_cast<size_t>(l)][static_cast<size_t>(b)]);
    }
    Store(p.phasePanelData, in.phase);
    Store(p.spectrumPanel2Data, in.logGain);
    Store(p.spectrumPanelData, in.coherence);
    Store(p.timePanelData, in.crossCorrelation);
    if (p.timePanel2Data.size() < in.impulseResponse.size())
        p.timePanel2Data.resize(in.impulseResponse.size());
    for (size_t i = 0; i < in.impulseResponse.size(); ++i)
        p.timePanel2Data[i] = Bits(in.impulseResponse[i]);
    // The coherence length stands last, not beside the log gain's; FcgInputsFromBox relies on
    // these positions.
    p.panelPoints = {static_cast<int>(in.phase.size()), static_cast<int>(in.logGain.size()),
                     static_cast<int>(in.crossCorrelation.size()), static_cast<int>(in.impulseResponse.size()),
                     static_cast<int>(in.coherence.size())};
    return p;
}

FcgPrintInputs FcgInputsFromBox(const FcgPrintParams& p)
{
    FcgPrintInputs in;
    for (int l = 0; l < kFcgPrintLeads; ++l) {
        const int score = p.leadOrder[static_cast<size_t>(l)];
        in.scored[static_cast<size_t>(l)] = score >= 0;
        // Turns the -1 of an unscored lead into the 0 that FcgPrintInputs promises, and caps
        // larger values at 100.
        in.scores[static_cast<size_t>(l)] = std::clamp(score, 0, 100);
        in.peakValues[static_cast<size_t>(l)] = p.rowMax[static_cast<size_t>(l)];
    }
    in.axisAngle_rad = p.axisValue1 * kPi / 18000.0;
    in.parameterFile = p.axisValue2 != 0;
    in.limbIndex = p.leadTableValue1;
    in.chestIndex = p.leadTableValue2;
    // An array shorter than 12 x 103 is not read at all; the spectra then stay zero.
    if (p.leadSpectra.size() >= kSpectraValues)
        for (int l = 0; l < kFcgPrintLeads; ++l)
            for (int b = 0; b < kFcgPrintBins; ++b)
                in.spectra[static_cast<size_t>(l)][static_cast<size_t>(b)] =
                    FromBits(p.leadSpectra[static_cast<size_t>(l * kFcgPrintBins + b)]);
    in.phase = Prefix(p.phasePanelData, p.panelPoints[0]);
    in.logGain = Prefix(p.spectrumPanel2Data, p.panelPoints[1]);
    in.crossCorrelation = Prefix(p.timePanelData, p.panelPoints[2]);
    in.coherence = Prefix(p.spectrumPanelData, p.panelPoints[4]);
    const int impulse = std::clamp(p.panelPoints[3], 0, static_cast<int>(p.timePanel2Data.size()));
    for (int i = 0; i < impulse; ++i)
        in.impulseResponse.push_back(FromBits(p.timePanel2Data[static_cast<size_t>(i)]));
    return in;
}

bool DrawFcgBox(CReportDC& dc, const ReportRect& box, int kind, const FcgPrintParams& params,
                const PrintContext& context)
{
    const std::vector<int>& kinds = FcgBoxKinds();
    // Checked before a font is selected, so a foreign kind leaves the device as it was. It also
    // means that the default case below sees only 15 and 16.
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        return false;
    const FcgPrintInputs in = FcgInputsFromBox(params);
    CPrint<CReportDC> print(context);
    const ReportFont oldFont = dc.SelectFont(ReportFont {"Times", 80, 400});
    switch (kind) {
    case 1: {
        ReportRect halves[2];
        print.SplitWaveArea(2, &dc, box, halves, 0);
        print.DrawLeadOrderPanel(&dc, halves, in);
        break;
    }
    case 2:
        print.DrawAxisWheel(&dc, box, in.axisAngle_rad);
        break;
    case 3: {
        ReportRect cells[12];
        print.SplitWaveArea(3, &dc, box, cells, 0);
        for (int lead = 0; lead < kFcgPrintLeads; ++lead) {
            double scale = 0.0;
            // A cell 140 units high gives u = 10 and n = (140 - 90) x 4 / 5 = 40, so a peak of 2
            // yields a scale of 20. Without a usable peak, scaled is false and the scale is 0.
            const bool scaled = FcgRowScale(in.peakValues[static_cast<size_t>(lead)], cells[lead].Height(), scale);
            print.DrawFcgLeadSpectra(&dc, cells[lead], in, lead, scale, scaled);
        }
        break;
    }
    case 4:
        print.DrawFcgPhasePanel(&dc, box, in.phase, static_cast<int>(in.phase.size()), in.parameterFile);
        break;
    case 5:
        print.DrawFcgSpectrumPanel(&dc, box, in.coherence, static_cast<int>(in.coherence.size()), in.parameterFile);
        break;
    case 6:
        print.DrawFcgSpectrumPanel2(&dc, box, in.logGain, static_cast<int>(in.logGain.size()), in.parameterFile);
        break;
    case 7:
        print.DrawFcgTimePanel(&dc, box, in.crossCorrelation, in.parameterFile);
        break;
    case 8:
        print.DrawFcgTimePanel2(&dc, box, in.impulseResponse, static_cast<int>(in.impulseResponse.size()));
        break;
    default:
        // Kinds 15 and 16 become band 0 and band 1.
        print.DrawFcgBandCaptions(&dc, box, kind - 15, in.limbIndex, in.chestIndex);
        break;
    }
    dc.SelectFont(oldFont);
    return true;
}
