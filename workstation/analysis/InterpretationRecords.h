// The working records of one conclusion run: the statement flags the rules
// set, the rate limits they compare the heart rate with, and the QRS shape
// string of every lead.
#pragma once

#include "workstation/analysis/AnalysisUnits.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Statement flags, index = statement code. Entries 0 to 10 are working flags
// of the rules and never become text; entries 114 to 125 are working entries
// that the rules clear again; the rules set nothing above 126.
inline constexpr int kStatementCount = 200;
inline constexpr int kFirstStatementCode = 11;
inline constexpr int kLastRuleCode = 126;
using StatementFlags = std::array<int32_t, kStatementCount>;

// The Bradycardia and Tachycardia settings, in this order.
struct RateLimits {
    int32_t m_nBradycardia_bpm = 60;
    int32_t m_nTachycardia_bpm = 100;
};

// One NUL-terminated shape string per channel ("qR", "rS", "RSR'" ...),
// 10 bytes each, channel k at byte 10 k; the diagnosis file keeps the block
// of the file's channels byte for byte.
struct QrsShapes {
    static constexpr size_t kShapeSize = 10;

    char m_szShape[analysis::kMaxChannels][kShapeSize] = {};

    // Results: the shape of channel k (empty for a channel outside 0 ... 17).
    std::string_view Of(int k) const;
    void Clear() { *this = QrsShapes {}; }
};

// The 12 standard leads in channel order; every per-lead array of the rules
// starts with them.
namespace lead {
inline constexpr int I = 0;
inline constexpr int II = 1;
inline constexpr int III = 2;
inline constexpr int aVR = 3;
inline constexpr int aVL = 4;
inline constexpr int aVF = 5;
inline constexpr int V1 = 6;
inline constexpr int V2 = 7;
inline constexpr int V3 = 8;
inline constexpr int V4 = 9;
inline constexpr int V5 = 10;
inline constexpr int V6 = 11;
inline constexpr int kStandard = 12;
} // namespace lead
