// The wave limits of a test beat whose R peak is at sample 400.
#pragma once

#include "workstation/analysis/MeasureRecords.h"

inline WavePoints BeatLimits(int pOn, int pOff, int qrsOn, int qrsOff, int tOn, int tOff)
{
    WavePoints w;
    w.m_nPOn = pOn;
    w.m_nPOff = pOff;
    w.m_nRPos = 400;
    w.m_nQrsOn = qrsOn;
    w.m_nQrsOff = qrsOff;
    w.m_nTOn = tOn;
    w.m_nTOff = tOff;
    return w;
}
