#pragma once
// The analysis and interpretation settings as the settings store holds them
// now: the measurement after a recording and a re-analysis read the same
// values, so a case is measured alike on both roads.

#include "workstation/analysis/AnalysisSettings.h"
#include "workstation/analysis/InterpretationSettings.h"

#include <string>

AnalysisSettings AnalysisSettingsFromStore();
// patientSex: the current case's sex code ("0", "1", "2").
InterpretationSettings InterpretationSettingsFromStore(const std::string& patientSex = {});
