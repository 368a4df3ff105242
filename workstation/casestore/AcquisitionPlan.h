#pragma once

#include <cstdint>

// The application's plan of a new recording: which lead systems to record,
// their time limits and order, and the state of each part. New Patient fills
// it from the sampling-type dialog or the case-information XML; the
// recording sequence reads it.
struct AcquisitionPlan {
    int32_t m_wilsonLeadCode = 0; // 0 none, 1 = 12, 2 = 15, 3 = 18 leads
    int32_t m_wilsonState = 0;    // 0 pending, 1 left, 2 too short, 3 saved
    int32_t m_frankOn = 0;        // 1 = record the Frank leads
    int32_t m_frankState = 0;     // as m_wilsonState
    int32_t m_wilsonTimed = 0;    // 1 = the Wilson part has a time limit
    int32_t m_wilsonSeconds = 0;
    int32_t m_frankTimed = 0;
    int32_t m_frankSeconds = 0;
    int32_t m_firstPart = 0; // 0 Wilson first, 1 Frank first
    int32_t m_deriveVcg = 0; // derive X/Y/Z from the 12 leads
};
