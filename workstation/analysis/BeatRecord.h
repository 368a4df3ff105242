// The 504-byte beat record of qrs.kdx / vrs.kdx and of the report's beat
// window, little-endian, record count = file length / 504.
//
//   0 int32  m_nClass      4 char m_cLabel    5 uint8 m_cNoise  6 2 reserved
//   8 18 x 24 m_items (BeatLeadItem, channel k at 8 + 24 k)
// 440 int32  m_nQrsWidth 444 int32 reserved 448 int32 m_nRR   452 int32 reserved
// 456 double m_dRRPercent
// 464 18 x int16 m_sST60 (uV)              500 4 reserved
//
// BeatLeadItem (24 bytes): 0 m_sPOn, 2 m_sPOff, 4 m_sPMid, 6 reserved (int16),
// 8 int32 m_nRPos, 12 reserved int16, 14 m_sQrsOn, 16 m_sQrsOff, 18 m_sTOn,
// 20 m_sTMid, 22 m_sTOff (int16 offsets in ms from the lead's R position).
#pragma once

#include "workstation/analysis/AnalysisUnits.h"

#include <cstddef>
#include <cstdint>

struct BeatLeadItem {
    static constexpr size_t kSize = 24;

    int16_t m_sPOn = 0;
    int16_t m_sPOff = 0;
    int16_t m_sPMid = 0;
    int32_t m_nRPos = 0; // sample index of the analysis copy
    int16_t m_sQrsOn = 0;
    int16_t m_sQrsOff = 0;
    int16_t m_sTOn = 0;
    int16_t m_sTMid = 0;
    int16_t m_sTOff = 0;

    void Encode(uint8_t* out) const;
    static BeatLeadItem Decode(const uint8_t* in);
};

struct BeatRecord {
    static constexpr size_t kSize = 504;

    int32_t m_nClass = 1;
    char m_cLabel = '0';
    uint8_t m_cNoise = 0;
    BeatLeadItem m_items[analysis::kMaxChannels];
    int32_t m_nQrsWidth = 0;
    int32_t m_nRR = 0;
    double m_dRRPercent = 1.0;
    int16_t m_sST60[analysis::kMaxChannels] = {};

    void Encode(uint8_t* out) const;
    static BeatRecord Decode(const uint8_t* in);
};
