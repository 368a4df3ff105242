/*
 * Turns a case into what a report shows: measurements, statement flags, conclusion texts and table
 * rows. AnalyseAndInterpretCase runs the analysis, reads back the .app file it wrote and passes
 * the result to InterpretResult, which derives flags and then texts from it. The Cornell and
 * voltage functions work on the lead records alone and return no value when a lead they need was
 * not measured. TableRows builds both the filled table and the bare labels, so the two keep the
 * same rows in the same order.
 */
#include "cart/analysis/CaseResult.h"

#include "cart/analysis/InterpretationRules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Starts from an empty result, so nothing of an earlier case remains after a failure. haveResult,
// not the return code alone, tells whether app is filled: the code can be kAnalysisOk while the
// file could not be read.
int AnalyseAndInterpretCase(const std::string& basePath, const ResultSettings& settings, const ResultPatient& patient,
                            CaseResult& result)
{
    result = CaseResult {};
    result.code = AnalyzeCaseDetailed(basePath.c_str(), 1, settings.firstLead, kLeadCount, nullptr, &result.details);
    if (result.code != kAnalysisOk)
        return result.code;
    // The results are taken from the file the analysis wrote; a missing
    // or short file means no result, not the previous case's.
    result.haveResult = ReadAppFile(basePath + ".app", result.app);
    if (!result.haveResult)
        return result.code;
    GetQrsMorphology(result.app.lead, result.morphology);
    InterpretResult(settings, patient, result);
    return result.code;
}

// Needs result.app filled and rebuilds the rest from it, so it can be called again with other
// settings. The flags are cleared first, then set by the measurements, and the texts are looked up
// from them last.
void InterpretResult(const ResultSettings& settings, const ResultPatient& patient, CaseResult& result,
                     int32_t leadCount)
{
    std::memset(result.statementFlags, 0, sizeof(result.statementFlags));
    std::memset(result.rhythmFlags, 0, sizeof(result.rhythmFlags));
    result.texts.clear();
    GetQrsMorphology(result.app.lead, result.morphology);
    const int32_t rate[2] = {settings.bradycardia, settings.tachycardia};
    // The analysis leaves the record of a lead without signal empty.
    MeasureLeads(result.app.lead, result.app.global, rate, result.morphology, patient.sex, patient.age,
                 result.statementFlags, leadCount, LeadsWithoutSignal(result.app.lead));
    if (settings.arrhythmia)
        SetResultFlags(result.statementFlags, result.rhythmFlags);
    TextSlots slots {};
    std::string conclusionFile = settings.conclusionFile;
    // next carries the position reached in the slots to the rhythm texts, which continue from
    // there.
    const int next = LoadConclusionTexts(conclusionFile, result.statementFlags, slots);
    if (settings.arrhythmia)
        GetConclusionTexts(settings.rhythmConclusionFile, result.rhythmFlags, slots, next);
    // Texts are taken from slot 15 down to slot 2, and empty slots are skipped.
    for (int slot = 15; slot >= 2; --slot)
        if (slots[slot][0] != '\0')
            result.texts.emplace_back(slots[slot]);
}

std::optional<int32_t> CornellVoltage_uV(const EcgLeadMeasure* leads)
{
    // The Cornell voltage is the S wave of V3 plus the R wave of aVL, held at indexes 8 and 4.
    // Without either lead there is no sum, as a zero would pass for a low voltage.
    if (!LeadMeasured(leads[8]) || !LeadMeasured(leads[4]))
        return std::nullopt;
    return SWaveDepth_uV(leads[8]) + std::abs(leads[4].rAmp);
}

std::optional<double> CornellProduct_mVms(const EcgLeadMeasure* leads, int32_t qrsDuration_ms, int32_t sex)
{
    const std::optional<int32_t> voltage = CornellVoltage_uV(leads);
    if (!voltage || qrsDuration_ms <= 0)
        return std::nullopt;
    // Microvolts times milliseconds, divided by 1000, give mVms: 2000 uV and 100 ms make 200. The
    // voltage gets an addition for sex 2, and any other value than 1 or 2 gives no product.
    if (sex == 1)
        return *voltage * static_cast<double>(qrsDuration_ms) / 1000.0;
    if (sex == 2)
        return (*voltage + kCornellFemaleAddition_uV) * static_cast<double>(qrsDuration_ms) / 1000.0;
    return std::nullopt;
}

namespace {

// Borrows the caller's measurements, so it must not outlive the call that builds the rows.
struct CaseResultValues {
    const EcgGlobalMeasure* global;
    const EcgLeadMeasure* leads;
    int32_t sex;
};

std::string Format(const char* format, double a)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, a);
    return text;
}

std::string MilliVolts(std::optional<double> mV)
{
    // A missing value becomes an empty text, which keeps it apart from a measured 0.00.
    return mV ? Format("%.2f", *mV) : std::string();
}

} // namespace

VoltageTexts VoltageValueTexts(const EcgLeadMeasure* leads, int32_t qrsDuration_ms, int32_t sex)
{
    // Each value is missing on its own: without V5 the S wave of V1 still appears, but the sum
    // needs both.
    std::optional<double> rV5, sV1, sum, cornell;
    if (LeadMeasured(leads[10]))
        rV5 = std::abs(leads[10].rAmp) / 1000.0;
    if (LeadMeasured(leads[6]))
        sV1 = SWaveDepth_uV(leads[6]) / 1000.0;
    if (rV5 && sV1)
        sum = *rV5 + *sV1;
    if (const std::optional<int32_t> voltage = CornellVoltage_uV(leads))
        cornell = *voltage / 1000.0;
    return {MilliVolts(rV5), MilliVolts(sV1), MilliVolts(sum), MilliVolts(cornell),
            MilliVolts(CornellProduct_mVms(leads, qrsDuration_ms, sex))};
}

std::string AxisText(int32_t tenths, const std::string& none)
{
    // Axes are in tenths of a degree, so 455 prints as 45.5. Values of -3600 or below stand for no
    // axis.
    return tenths <= -3600 ? none : Format("%.1f", tenths / 10.0);
}

namespace {

// The table's rows; labels alone without a result (result null).
std::vector<std::string> TableRows(const CaseResultValues* result, bool cornellLines,
                                   const std::function<std::string(const char*)>& label)
{
    // Without a result the measurements are all zero, which already blanks the rows that print
    // positive numbers only. value() is for the texts that would still show something, such as the
    // slash between two empty voltages.
    const EcgGlobalMeasure g = result ? *result->global : EcgGlobalMeasure {};
    auto value = [&](const std::string& text) { return result ? text : std::string(); };
    auto positive = [&](int32_t v) { return value(v > 0 ? std::to_string(v) : std::string()); };
    const std::string none = "     ";
    const VoltageTexts volts = result ? VoltageValueTexts(result->leads, g.qrsDuration, result->sex) : VoltageTexts {};
    std::vector<std::string> rows;
    rows.push_back(label("HR              [bpm]:") + positive(g.hr));
    rows.push_back(label("PR Interval     [ms ]:") + positive(g.prInterval));
    rows.push_back(label("P Duration      [ms ]:") + positive(g.pDuration));
    rows.push_back(label("QRS Duration    [ms ]:") + positive(g.qrsDuration));
    rows.push_back(label("T Duration      [ms ]:") + positive(g.tDuration));
    // Shown only when both numbers exist, so no half pair appears.
    rows.push_back(label("QT/QTc        [ms ]:") +
                   (g.qtInterval > 0 && g.qtc > 0 ? std::to_string(g.qtInterval) + "/" + std::to_string(g.qtc) : ""));
    // The Hodges value decides for all three corrected intervals: without it the other two stay
    // blank as well.
    const bool hodges = g.qtcHodges > 0;
    rows.push_back(label("QTcH             [ms ]:") + (hodges ? std::to_string(g.qtcHodges) : ""));
    rows.push_back(label("QTcFra           [ms ]:") + (hodges ? std::to_string(g.qtcFramingham) : ""));
    rows.push_back(label("QTcFri           [ms ]:") + (hodges ? std::to_string(g.qtcFridericia) : ""));
    rows.push_back(label("P/QRS/T Axis    [deg]:") +
                   value(AxisText(g.pAxis, none) + "/" + AxisText(g.qrsAxis, none) + "/" + AxisText(g.tAxis, none)));
    rows.push_back(label("R(V5)/S(V1)     [mV ]:") + value(volts.rV5 + "/" + volts.sV1));
    rows.push_back(label("R(V5)+S(V1)     [mV ]:") + volts.sum);
    if (cornellLines) {
        rows.push_back(label("Cornell Voltage [mV  ]:") + volts.cornellVoltage);
        rows.push_back(label("Cornell Product [mVms]:") + volts.cornellProduct);
    } else {
        // Two empty rows take the place of the Cornell lines, so the table has 15 rows either way.
        rows.emplace_back();
        rows.emplace_back();
    }
    rows.emplace_back();
    return rows;
}

} // namespace

std::vector<std::string> MeasurementRows(const EcgGlobalMeasure& g, const EcgLeadMeasure* leads, int32_t sex,
                                         bool cornellLines, const std::function<std::string(const char*)>& label)
{
    const CaseResultValues values {&g, leads, sex};
    return TableRows(&values, cornellLines, label);
}

std::vector<std::string> MeasurementLabels(bool cornellLines, const std::function<std::string(const char*)>& label)
{
    // The null result selects the labels alone.
    return TableRows(nullptr, cornellLines, label);
}
