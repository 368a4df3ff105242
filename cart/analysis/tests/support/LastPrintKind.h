// The kind of the last print the acquisition screen started, set for one
// test and put back when it ends.
#pragma once

#include "cart/analysis/BeatDetector.h"

#include <cstdint>

namespace cartsynth {

class LastPrintKind {
public:
    explicit LastPrintKind(int32_t kind) : m_saved(g_nLastPrintStyle.exchange(kind)) {}
    ~LastPrintKind() { g_nLastPrintStyle = m_saved; }
    LastPrintKind(const LastPrintKind&) = delete;
    LastPrintKind& operator=(const LastPrintKind&) = delete;

private:
    int32_t m_saved;
};

} // namespace cartsynth
