#pragma once

// Global intervals, corrected QT values and frontal axes of the average
// beat.

#include "cart/analysis/AnalysisTypes.h"

// meanRR: the case's mean beat interval in frames (ms), positive.
void MeasureGlobalIntervals(const int16_t* beat, int n, int L, int meanRR, const EcgWavePoints& g,
                            EcgGlobalMeasure* result);

// Clears the P fields when no lead shows a P wave and the T fields when
// none shows a T wave; the wave's axis is then -3600 (none).
void ClearMissingWaves(const EcgWavePoints* leadPoints, EcgGlobalMeasure* result);

// Frontal axis of the range [a, b) in tenths of a degree from leads I and
// III (baselines b0, b2); -3600 when a >= b or when neither lead leaves
// its baseline band (kNoSignalRange) within the range.
int32_t FrontalAxis(const int16_t* beat, int L, int a, int b, int b0, int b2);

// Corrected QT by the published formulas (QT in ms, RR in ms or the
// integer heart rate in beats per minute).
int32_t QtcBazett(int qt, double rr_s);
int32_t QtcHodges(int qt, int hr_bpm);
int32_t QtcFridericia(int qt, int hr_bpm);
int32_t QtcFramingham(int qt, int hr_bpm);
