#pragma once

// The cart's own interpretation: statement flags (indexes 0-127) from the
// measurements of one case. The wording of each statement lives in the
// conclusion files; the rules fix only the statement numbers.

#include "cart/analysis/AnalysisTypes.h"

using StatementFlags = int32_t[kStatementCount];
using MorphologyNames = char[kLeadCount][10];

// leadCount 12 runs the 12-lead rules, 7 the 7-lead rules (I, II, III,
// aVR, aVL, aVF, V1); any other value leaves the flags untouched.
// rateLimits: [0] bradycardia, [1] tachycardia limit, beats per minute.
// sex: 1 male, 2 female, any other value not entered; age 0: not entered.
// withoutSignal: bit l set for each lead l that holds no signal
// (LeadsWithoutSignal of the analysed records). A statement is made only
// when it holds whatever the leads without signal and the inputs not
// entered would show; otherwise it is left out. The caller clears the
// flags first.
void MeasureLeads(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                  const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags, int32_t leadCount,
                  uint32_t withoutSignal = 0);

void ApplyStatementRules12(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                           const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags,
                           uint32_t withoutSignal = 0);
void ApplyStatementRules7(const EcgLeadMeasure* lead, EcgGlobalMeasure global, const int32_t* rateLimits,
                          const MorphologyNames morphology, int32_t sex, int32_t age, int32_t* flags,
                          uint32_t withoutSignal = 0);
