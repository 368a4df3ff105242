#pragma once

// One case's result as the result screen, printing and the driver show
// it: the analysis (own or from its .app file), the statements and their
// texts, and the measurement table.

#include "cart/analysis/AppFile.h"
#include "cart/analysis/CaseAnalysis.h"
#include "cart/analysis/Statements.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The settings values the interpretation reads (analylead, analybrady,
// analytachg, analyarrhythmia, the factory switch cornell) and where the
// conclusion files lie.
struct ResultSettings {
    int32_t firstLead = 1;
    int32_t bradycardia = 50;
    int32_t tachycardia = 100;
    bool arrhythmia = true;
    bool cornellLines = true;
    std::string conclusionFile = "conclusion.en";
    std::string rhythmConclusionFile = "conclusionarrhy.en";
};

struct ResultPatient {
    int32_t sex = 0; // 1 male, 2 female
    int32_t age = 0;
};

struct CaseResult {
    int code = kAnalysisNoRecording; // of the analysis
    bool haveResult = false;         // measurements are present
    AppFileContents app {};
    CaseAnalysisDetails details;
    MorphologyNames morphology {};
    int32_t statementFlags[kStatementCount] {};
    int32_t rhythmFlags[kStatementCount] {};
    std::vector<std::string> texts; // conclusion lines in display order
};

// Analyses the case at basePath (writing its .app), reads the results
// back from .app and interprets them. Results: the analysis code; with a
// failure `result` holds no measurements, never those of another case.
int AnalyseAndInterpretCase(const std::string& basePath, const ResultSettings& settings, const ResultPatient& patient,
                            CaseResult& result);

// The statements and conclusion texts of result.app (the 12-lead or the
// 7-lead rules by leadCount).
void InterpretResult(const ResultSettings& settings, const ResultPatient& patient, CaseResult& result,
                     int32_t leadCount = kLeadCount);

// Cornell voltage |S(V3)| + |R(aVL)| in microvolts; none when V3 or aVL
// holds no signal (its zeros are no amplitude).
std::optional<int32_t> CornellVoltage_uV(const EcgLeadMeasure* leads);

// Cornell voltage-duration product in mV x ms: (|S(V3)| + |R(aVL)|) x QRS
// duration, with 0.8 mV (8 mm at 10 mm/mV) added for women as in the
// published sex-specific product; none when the sex is not entered (1
// male, 2 female), the voltage is none or the QRS was not measured.
std::optional<double> CornellProduct_mVms(const EcgLeadMeasure* leads, int32_t qrsDuration_ms, int32_t sex);
inline constexpr int32_t kCornellFemaleAddition_uV = 800;

// The voltage values the measurement table and the printed reports show,
// "%.2f" in mV, each empty when what it is made of is not known: R(V5) and
// S(V1) (a lead without signal), their sum, the Cornell voltage and
// product.
struct VoltageTexts {
    std::string rV5, sV1, sum, cornellVoltage, cornellProduct;
};
VoltageTexts VoltageValueTexts(const EcgLeadMeasure* leads, int32_t qrsDuration_ms, int32_t sex);

// An axis in tenths of a degree as "%.1f" degrees; `none` for -3600 or
// less (not measured).
std::string AxisText(int32_t tenths, const std::string& none);

// The measurement table: up to 15 rows of a label (looked up through
// `label`, keyed by the English label) and its value.
std::vector<std::string> MeasurementRows(const EcgGlobalMeasure& global, const EcgLeadMeasure* leads, int32_t sex,
                                         bool cornellLines, const std::function<std::string(const char*)>& label);

// The same rows with their labels alone: a case without a result.
std::vector<std::string> MeasurementLabels(bool cornellLines, const std::function<std::string(const char*)>& label);
