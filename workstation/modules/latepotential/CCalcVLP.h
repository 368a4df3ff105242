// The beat selection of the late-potential module: a beat enters the signal
// average when its RR interval lies within +-10 % of the mean RR of all
// beats of the Frank beat-record file (vrs.kdx).
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <string>
#include <vector>

class CCalcVLP {
public:
    explicit CCalcVLP(int leadCount = 3, const CasePaths& paths = g_casePaths);
    virtual ~CCalcVLP();

    // Sets flags[i] to 1 when the RR (ms) of record i of beatFile lies in
    // mean - mean*10/100 ... mean + mean*10/100 (integer arithmetic), else 0.
    // flags must hold one int per record (file length / 504); when
    // flagCount is not negative at most that many flags are written.
    // Results: the number of records (also in m_nBeatCount); 0 for a missing
    // or unreadable file or one shorter than a record (nothing written).
    int SelectBeats(const std::string& beatFile, int* flags, int flagCount = -1);
    // The same into a vector sized to the record count.
    std::vector<int> SelectBeats(const std::string& beatFile);

    int m_nBeatCount = 0;

private:
    int m_leadCount;
    CasePaths m_paths;
};
