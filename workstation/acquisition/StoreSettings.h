#pragma once
// What the acquisition reads of the settings store, copied at the start of
// a part so that a running recording keeps the values it started with.

#include "workstation/acquisition/AnalysisStoreSettings.h"
#include "workstation/acquisition/CDrawWave.h"

PainterSettings PainterSettingsFromStore();
