/*
 * Judges HRV values against fixed bands and norms and writes the verdicts into template text. A
 * value's band number selects a CONTEXT key in the ini file, while its class against a norm (0
 * low, 1 normal, 2 high) selects a word or an arrow. FillHrvPlaceholders brings both together: it
 * first substitutes texts and words throughout, then lets a value placeholder replace the whole
 * element. The tables are constant, so calls share no changing state.
 */
#include "workstation/modules/variability/HrvInterpretation.h"

#include "platform/IniFile.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/modules/variability/CCalcHRV.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace {

// Closes each list of bands, so that a search through it finds a match for any number.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The bands of one judged value: the normal band (CONTEXT0) with both its
// bounds, then the bands below it, each holding its upper bound, and the
// bands above it, each holding its lower bound.
struct BandStep {
    double bound; // below: the band's lower bound (inclusive); above: its upper bound (inclusive)
    int context;
};

// One judged value: its ini section, its normal band and the steps to either side. Unused steps
// after the infinite one are zero-filled and not reached, because the infinite bound matches
// first.
struct BandTable {
    const char* section;
    double normalLow;
    double normalHigh;
    BandStep below[3]; // nearest first, ends with -infinity
    BandStep above[3]; // nearest first, ends with +infinity
};

// Indexed by HrvJudgedValue, so the rows must keep that order. The LF, HF and SDNN normal bands
// equal mean ± deviation of the norms in the header (LF 1170 ± 416 is 754 .. 1586); changing only
// one side would make text and arrow disagree.
const BandTable kTables[] = {
    {"LF", 754, 1586, {{338, 1}, {-kInfinity, 2}}, {{2002, 3}, {kInfinity, 4}}},
    {"HF", 772, 1178, {{356, 1}, {-kInfinity, 2}}, {{1381, 3}, {kInfinity, 4}}},
    {"LF/HF", 1.5, 2, {{-kInfinity, 1}}, {{kInfinity, 2}}},
    {"SDNN", 102, 180, {{63, 1}, {24, 2}, {-kInfinity, 3}}, {{219, 4}, {258, 5}, {kInfinity, 6}}},
};

// Indexed by class: 0 low, 1 normal, 2 high.
const char* const kArrows[3] = {"↓", "", "↑"};

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains its own
    // placeholder can't loop forever. from must not be empty, since an empty string is found at
    // every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string ValueWithArrow(double value, int cls)
{
    // A normal value gets the empty arrow and therefore ends in a blank.
    return DoubleToText(value, 2) + " " + kArrows[cls];
}

} // namespace

int HrvInterpretationBand(double value, int kind)
{
    // NaN has to be caught here, since it fails both normal-band comparisons and would then be
    // treated as a value above the band.
    if (kind < 0 || kind >= static_cast<int>(std::size(kTables)) || std::isnan(value))
        return -1;
    const BandTable& table = kTables[kind];
    if (value >= table.normalLow && value <= table.normalHigh)
        return 0;
    if (value < table.normalLow) {
        // Nearest first, so the first bound that holds decides. SDNN 50 is under 63 but not under
        // 24, giving context 2; SDNN 260 passes 219 and 258 and gives context 6.
        for (const BandStep& step : table.below) {
            if (value >= step.bound)
                return step.context;
        }
    } else {
        for (const BandStep& step : table.above) {
            if (value <= step.bound)
                return step.context;
        }
    }
    return -1;
}

std::string HrvInterpretationText(const CIniFile& ini, double value, int kind)
{
    const int band = HrvInterpretationBand(value, kind);
    // Also covers an unknown kind, which must not reach the table index below.
    if (band < 0)
        return {};
    const std::string text = ini.GetString(kTables[kind].section, "CONTEXT" + std::to_string(band));
    // No line break is added to an empty text, so a missing key leaves no blank line in the
    // report.
    return text.empty() ? std::string() : text + "\r\n";
}

std::string HrvInterpretationText(const std::string& iniPath, double value, int kind)
{
    return HrvInterpretationText(CIniFile(iniPath), value, kind);
}

int HrvClassifyAgainstNorm(double value, double mean, double deviation)
{
    // NaN fails both comparisons and comes out as class 1.
    if (value < mean - deviation)
        return 0;
    if (value > mean + deviation)
        return 2;
    return 1;
}

int HrvRatioClass(double lfhf)
{
    if (lfhf > 2.0)
        return 2;
    // NaN ends here as class 0, unlike in HrvClassifyAgainstNorm.
    return lfhf >= 1.5 ? 1 : 0;
}

std::string FillHrvPlaceholders(const std::string& text, const double* params, const CIniFile& ini)
{
    if (!params)
        return text;
    const double lf = params[kHrvLF];
    const double hf = params[kHrvHF];
    const double ratio = params[kHrvLFHF];
    const int lfClass = HrvClassifyAgainstNorm(lf, kHrvLFNorm.mean, kHrvLFNorm.deviation);
    const int hfClass = HrvClassifyAgainstNorm(hf, kHrvHFNorm.mean, kHrvHFNorm.deviation);
    // Only class 1 counts as balanced below; 0 and 2 share the other word.
    const int ratioClass = HrvRatioClass(ratio);
    static const char* const kLevel[3] = {"低于", "属于", "高于"};
    static const char* const kTrend[3] = {"下降", "正常", "增强"};

    std::string out = text;
    // The order matters: an ini text inserted for an early entry may itself hold a later
    // placeholder, such as "%LOWHIGHT%", which is then replaced in its turn.
    const std::pair<const char*, std::string> everywhere[] = {
        {"%CLF%", HrvInterpretationText(ini, lf, kHrvJudgeLF)},
        {"%CHF%", HrvInterpretationText(ini, hf, kHrvJudgeHF)},
        {"%CLF/HF%", HrvInterpretationText(ini, ratio, kHrvJudgeLFHF)},
        {"%CSDNN%", HrvInterpretationText(ini, params[kHrvSDNN], kHrvJudgeSDNN)},
        {"%LOWHIGHT%", kLevel[lfClass]},
        {"%INCREACE%", kTrend[lfClass]},
        {"%HLOWHIGHT%", kLevel[hfClass]},
        {"%HINCREACE%", kTrend[hfClass]},
        {"%ENLAGE%", ratioClass == 1   ? "在1.5与2.0之间"
                     : ratioClass == 2 ? "大于2.0"
                                       : "小于1.5"},
        {"%BALANCE%", ratioClass == 1 ? "平衡" : "失衡"},
    };
    for (const auto& [placeholder, replacement] : everywhere)
        ReplaceAll(out, placeholder, replacement);

    const std::pair<const char*, std::string> whole[] = {
        {"%totalpower%",
         ValueWithArrow(params[kHrvTotalPower], HrvClassifyAgainstNorm(params[kHrvTotalPower], kHrvTotalPowerNorm.mean,
                                                                       kHrvTotalPowerNorm.deviation))},
        {"%LF%", ValueWithArrow(lf, lfClass)},
        {"%HF%", ValueWithArrow(hf, hfClass)},
        {"%LF/HF%", ValueWithArrow(ratio, ratioClass)},
        {"%SDNN%", ValueWithArrow(params[kHrvSDNN],
                                  HrvClassifyAgainstNorm(params[kHrvSDNN], kHrvSDNNNorm.mean, kHrvSDNNNorm.deviation))},
        {"%Sqrt%", ValueWithArrow(params[kHrvRMSSD], HrvClassifyAgainstNorm(params[kHrvRMSSD], kHrvRMSSDNorm.mean,
                                                                            kHrvRMSSDNorm.deviation))},
    };
    // The first entry found wins and the surrounding text is dropped: an element holding "%HF%
    // %LF%" becomes the LF value alone, because LF comes earlier in the list.
    for (const auto& [placeholder, replacement] : whole) {
        if (out.find(placeholder) != std::string::npos)
            return replacement;
    }
    return out;
}
