#include "cart/analysis/CaseResult.h"

#include "cart/analysis/InterpretationRules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

void InterpretResult(const ResultSettings& settings, const ResultPatient& patient, CaseResult& result,
                     int32_t leadCount)
{
    std::memset(result.statementFlags, 0, sizeof(result.statementFlags));
    std::memset(result.rhythmFlags, 0, sizeof(result.rhythmFlags));
    result.texts.clear();
    GetQrsMorphology(result.app.lead, result.morphology);
    const int32_t rate[2] = {settings.bradycardia, settings.tachycardia};
    MeasureLeads(result.app.lead, result.app.global, rate, result.morphology, patient.sex, patient.age,
                 result.statementFlags, leadCount);
    if (settings.arrhythmia)
        SetResultFlags(result.statementFlags, result.rhythmFlags);
    TextSlots slots {};
    std::string conclusionFile = settings.conclusionFile;
    const int next = LoadConclusionTexts(conclusionFile, result.statementFlags, slots);
    if (settings.arrhythmia)
        GetConclusionTexts(settings.rhythmConclusionFile, result.rhythmFlags, slots, next);
    for (int slot = 15; slot >= 2; --slot)
        if (slots[slot][0] != '\0')
            result.texts.emplace_back(slots[slot]);
}

int32_t CornellVoltage_uV(const EcgLeadMeasure* leads)
{
    return SWaveDepth_uV(leads[8]) + std::abs(leads[4].rAmp);
}

double CornellProduct_mVms(const EcgLeadMeasure* leads, int32_t qrsDuration_ms, int32_t sex)
{
    if (sex == 1)
        return CornellVoltage_uV(leads) * static_cast<double>(qrsDuration_ms) / 1000.0;
    if (sex == 2)
        return (CornellVoltage_uV(leads) + kCornellFemaleAddition_uV) * static_cast<double>(qrsDuration_ms) / 1000.0;
    return 0.0;
}

namespace {

std::string Format(const char* format, double a, double b = 0.0)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

std::string Axis(int32_t tenths)
{
    if (tenths <= -3600)
        return "     ";
    return Format("%.1f", tenths / 10.0);
}

} // namespace

std::vector<std::string> MeasurementRows(const EcgGlobalMeasure& g, const EcgLeadMeasure* leads, int32_t sex,
                                         bool cornellLines, const std::function<std::string(const char*)>& label)
{
    auto positive = [](int32_t v) { return v > 0 ? std::to_string(v) : std::string(); };
    std::vector<std::string> rows;
    rows.push_back(label("HR              [bpm]:") + positive(g.hr));
    rows.push_back(label("PR Interval     [ms ]:") + positive(g.prInterval));
    rows.push_back(label("P Duration      [ms ]:") + positive(g.pDuration));
    rows.push_back(label("QRS Duration    [ms ]:") + positive(g.qrsDuration));
    rows.push_back(label("T Duration      [ms ]:") + positive(g.tDuration));
    rows.push_back(label("QT/QTc        [ms ]:") +
                   (g.qtInterval > 0 && g.qtc > 0 ? std::to_string(g.qtInterval) + "/" + std::to_string(g.qtc) : ""));
    const bool hodges = g.qtcHodges > 0;
    rows.push_back(label("QTcH             [ms ]:") + (hodges ? std::to_string(g.qtcHodges) : ""));
    rows.push_back(label("QTcFra           [ms ]:") + (hodges ? std::to_string(g.qtcFramingham) : ""));
    rows.push_back(label("QTcFri           [ms ]:") + (hodges ? std::to_string(g.qtcFridericia) : ""));
    rows.push_back(label("P/QRS/T Axis    [deg]:") + Axis(g.pAxis) + "/" + Axis(g.qrsAxis) + "/" + Axis(g.tAxis));
    const double rV5 = std::abs(leads[10].rAmp) / 1000.0;
    const double sV1 = SWaveDepth_uV(leads[6]) / 1000.0;
    rows.push_back(label("R(V5)/S(V1)     [mV ]:") + Format("%.2f/%.2f", rV5, sV1));
    rows.push_back(label("R(V5)+S(V1)     [mV ]:") + Format("%.2f", rV5 + sV1));
    if (cornellLines) {
        rows.push_back(label("Cornell Voltage [mV  ]:") + Format("%.2f", CornellVoltage_uV(leads) / 1000.0));
        rows.push_back(label("Cornell Product [mVms]:") +
                       Format("%.2f", CornellProduct_mVms(leads, g.qrsDuration, sex)));
    } else {
        rows.emplace_back();
        rows.emplace_back();
    }
    rows.emplace_back();
    return rows;
}
