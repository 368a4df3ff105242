#pragma once

// Per-lead amplitudes and durations of the average beat: P parts, the QRS
// waves Q, R, S, R', S', ST levels, T parts and the QRS area.

#include "cart/analysis/AnalysisTypes.h"

void MeasureLeadWaves(const int16_t* beat, int n, int L, int gain, const EcgWavePoints* leadPoints,
                      EcgLeadMeasure* records);

void MeasureQrsWaves(const int16_t* beat, int n, int qrsOnset, int qrsOffset, int L, int lead, int base,
                     EcgLeadMeasure* records);
void MeasurePWave(const int16_t* beat, int n, int pOnset, int pOffset, int L, int lead, int base,
                  EcgLeadMeasure* records);
void MeasureTWave(const int16_t* beat, int n, int tOnset, int tOffset, int L, int lead, int base,
                  EcgLeadMeasure* records);
