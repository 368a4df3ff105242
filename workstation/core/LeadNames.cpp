/*
 * Holds the one definition of both header externs; table order fixes lead numbers.
 */
#include "workstation/core/LeadNames.h"

const char* const g_leadNames[kLeadNameCount] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
                                                 "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9"};

int g_leadCount = 0;
