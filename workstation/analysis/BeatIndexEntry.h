// One detected beat of the beat index tmpqrs.kdx / tmpvrs.kdx: a 28-byte
// little-endian record, no file header, record count = length / 28.
//
//   0 int32 m_nQrsBegin   4 int32 m_nRPos      8 int32 m_nQrsEnd
//  12 int16 m_nRR        14 int16 m_nRRPercent 16 int16 m_nQrsWidth
//  18 2 bytes reserved   20 int32 m_nClass     24 uint8 m_nNoise
//  25 3 bytes reserved
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Beat classes of the beat index (copied into the beat records).
enum BeatClass : int32_t {
    kBeatNoisy = 0,
    kBeatNormal = 1,
    kBeatWide = 2,
    kBeatPremature = 3,
    kBeatLongRR = 4,
    kBeatLongRRNoisy = 5,
};

struct BeatIndexEntry {
    static constexpr size_t kSize = 28;

    int32_t m_nQrsBegin = 0;  // sample where the detection of the QRS began
    int32_t m_nRPos = 0;      // fiducial point: the R (or S) peak
    int32_t m_nQrsEnd = 0;    // sample where the detection of the QRS ended
    int16_t m_nRR = 0;        // ms since the previous beat, at most 32767
    int16_t m_nRRPercent = 0; // 100 x RR / previous RR, 1 ... 32767
    int16_t m_nQrsWidth = 0;  // ms, 0 ... 400
    int32_t m_nClass = 0;     // BeatClass
    uint8_t m_nNoise = 0;     // artefact counter; 2 or more is noisy

    void Encode(uint8_t* out) const;
    static BeatIndexEntry Decode(const uint8_t* in);
};

// Reads every whole entry of a beat index; a trailing partial entry is no
// beat. Results: true when the file could be read (an empty file gives no
// entries); false for a missing or unreadable file.
bool ReadBeatIndexFile(const std::string& path, std::vector<BeatIndexEntry>& entries);
