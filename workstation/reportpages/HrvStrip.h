#pragma once

// The ECG strip of an HRV own template's box 0: the first six leads from
// where the review left the strip, one column at 25 mm/s and 10 mm/mV, of
// the case as the HRV window read it (casestore/CaseReadState.h).

#include "workstation/report/BoxPrintParams.h"

class CCaseReadState;
class CIniFile;

WavePrintInfo HrvStripOf(const CCaseReadState& state, int leads, const CIniFile& settings);
