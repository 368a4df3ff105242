// The measurement records of the 12-lead measurement, stored byte for byte
// in the diagnosis files (all little-endian, every offset binding).
//
// WavePoints, 36 bytes: nine int32 sample indexes 0..999 of a 1000-sample
// averaged beat (fiducial point at 400):
//   0 m_nPOn  4 m_nPOff  8 m_nPMid  12 m_nRPos  16 m_nQrsOn  20 m_nQrsOff
//  24 m_nTOn 28 m_nTMid 32 m_nTOff
// GlobalMeasure, 76 bytes: WavePoints, then int32 m_nHR 36, m_nPDur 40,
//   m_nPR 44, m_nQRSDur 48, m_nTDur 52, m_nQTDur 56, m_nQTCDur 60,
//   m_nPAxis 64, m_nQRSAxis 68, m_nTAxis 72 (ms, bpm, tenths of a degree).
// LeadMeasure, 160 bytes = 40 int32 per channel, channel k at 160 k; the
//   field order below is the file order (uV, ms, uV x ms).
#pragma once

#include <cstddef>
#include <cstdint>

struct PWavePoints {
    int32_t m_nPOn = 0;
    int32_t m_nPOff = 0;
    int32_t m_nPMid = 0;
    bool operator==(const PWavePoints&) const = default;
};

struct QrsWavePoints {
    int32_t m_nRPos = 0;
    int32_t m_nQrsOn = 0;
    int32_t m_nQrsOff = 0;
    bool operator==(const QrsWavePoints&) const = default;
};

struct TWavePoints {
    int32_t m_nTOn = 0;
    int32_t m_nTMid = 0;
    int32_t m_nTOff = 0;
    bool operator==(const TWavePoints&) const = default;
};

struct WavePoints : PWavePoints, QrsWavePoints, TWavePoints {
    static constexpr size_t kSize = 36;

    void Encode(uint8_t* out) const;
    static WavePoints Decode(const uint8_t* in);
    bool operator==(const WavePoints&) const = default;
};

struct GlobalMeasure : WavePoints {
    static constexpr size_t kSize = 76;

    // Always written by CalcIntervals before use; zero here so that a record
    // never carries stray values.
    int32_t m_nHR = 0;
    int32_t m_nPDur = 0;
    int32_t m_nPR = 0;
    int32_t m_nQRSDur = 0;
    int32_t m_nTDur = 0;
    int32_t m_nQTDur = 0;
    int32_t m_nQTCDur = 0;
    int32_t m_nPAxis = 0;
    int32_t m_nQRSAxis = 0;
    int32_t m_nTAxis = 0;

    WavePoints& Points() { return *this; }
    const WavePoints& Points() const { return *this; }

    void Encode(uint8_t* out) const;
    static GlobalMeasure Decode(const uint8_t* in);
};

struct LeadMeasure {
    static constexpr size_t kSize = 160;

    int32_t m_nPAmp[4] = {};
    int32_t m_nQAmp = 0;
    int32_t m_nRAmp = 0;
    int32_t m_nSAmp = 0;
    int32_t m_nR2Amp = 0;
    int32_t m_nS2Amp = 0;
    int32_t m_nR16ms = 0;
    int32_t m_nR28ms = 0;
    int32_t m_nQ16ms = 0;
    int32_t m_nQ28ms = 0;
    int32_t m_nST[5] = {};
    int32_t m_nTAmp[4] = {};
    int32_t m_nPWaveDur[4] = {};
    int32_t m_nQDur = 0;
    int32_t m_nRDur = 0;
    int32_t m_nSDur = 0;
    int32_t m_nR2Dur = 0;
    int32_t m_nS2Dur = 0;
    int32_t m_nRHalfWidth = 0;
    int32_t m_nSHalfWidth = 0;
    int32_t m_nR2HalfWidth = 0;
    int32_t m_nS2HalfWidth = 0;
    int32_t m_nTWaveDur[4] = {};
    int32_t m_nQRSArea = 0;

    // The 40 values in file order.
    void ToInts(int32_t out[40]) const;
    void FromInts(const int32_t in[40]);

    void Encode(uint8_t* out) const;
    static LeadMeasure Decode(const uint8_t* in);
};
