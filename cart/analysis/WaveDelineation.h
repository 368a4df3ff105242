#pragma once

// Refines the wave points of the average beat lead by lead: each onset and
// offset moves to where the lead's departure from its own baseline stops
// being sustained.

#include "cart/analysis/AnalysisTypes.h"

#include <cstdint>

// beat: n frames of L int16 samples. global: the average beat's points.
// leads: receives L records. slopeLeadCount scales the initial slope sums.
// Results: false only when the working storage cannot be had (the lead
// points are then copies of the global ones).
bool DelineateLeads(const int16_t* beat, int n, int L, int gain, const EcgWavePoints& global, EcgWavePoints* leads,
                    int slopeLeadCount);
