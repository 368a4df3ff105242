// The acquisition board's byte streams, without any port: frame records,
// unpacking and packing of both board protocols, the status words, and
// stream decoders that take bytes as they come off the line.
//
// Protocol rules:
// 1. A frame starts with a byte that has bit 7 set; every later byte of the
//    frame has bit 7 clear.
// 2. A data, status, overload or pace frame counts only when the byte after
//    it starts the next frame; a lost or corrupted byte therefore drops one
//    frame and the decoder resynchronises on the next byte with bit 7.
// 3. The 1298 board reports a pace pulse after the data frame it belongs
//    to; its decoder holds data frames back 7 frames so the mark still
//    reaches its frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kLegacyFrameBytes = 16;
inline constexpr int k1298DataPayload = 14;
inline constexpr int kMidScale = 2048;

// Lead status byte A: bits 0..5 V1..V6 off, bit 6 I off, bit 7 II off;
// byte B: bit 0 LL off, bit 1 RL off.
struct LeadStatus {
    uint8_t a = 0;
    uint8_t b = 0;
};

struct RawFrame {
    uint8_t data[12] = {}; // 4 groups of nibble byte, low byte, low byte
    uint8_t pace = 0;
    uint8_t spare = 0;
    uint16_t leadoff = 0;
    uint16_t over = 0;
};

// The 10-bit lead-off or overload word from a 9-bit value laid out as byte A
// with LL as bit 8.
uint16_t LeadWordFromBits(unsigned bits);
// The lead-off word of the legacy board's status bytes A and B (that board
// sends no word of its own): LL from B bit 0 and RL from B bit 1.
uint16_t LegacyLeadWord(uint8_t a, uint8_t b);

// The 8 channels of a record as raw 12-bit values (0..4095).
void DecodeChannels(const RawFrame& frame, bool is1298, int channels[8]);
// The inverse, for the simulator and tests.
void EncodeChannels(const int channels[8], bool is1298, RawFrame& frame);

// frame: 16 bytes. Results: 1 with record and status filled; 0 when a byte
// after the first has bit 7.
int UnpackFrameOld(const uint8_t* frame, RawFrame& record, LeadStatus& status);
void PackFrameOld(const RawFrame& record, const LeadStatus& status, uint8_t* frame);

// payload: the 14 bytes after the type byte. Results: 1 or 0 as above.
int UnpackFrame1298(const uint8_t* payload, RawFrame& record);
void PackFrame1298(const RawFrame& record, uint8_t* frame15);

// 1298 status frame bytes to A, B and the lead-off word (all-off rule).
void Decode1298LeadStatus(uint8_t b1, uint8_t b2, bool isAds131, LeadStatus& status, uint16_t& leadoff);
// 1298 overload frame bytes to the overload byte and word, given the lead
// status (an electrode that is off is not overloaded).
void Decode1298Overload(uint8_t b1, uint8_t b2, const LeadStatus& status, uint8_t& overByte, uint16_t& over);

// Legacy stream decoder.
class CLegacyDecoder {
public:
    // Feeds one byte. Result: true when it completed a frame (record and
    // status filled).
    bool Feed(uint8_t byte, RawFrame& record, LeadStatus& status);
    void Reset() { m_count = 0; }
    size_t Dropped() const { return m_dropped; }

private:
    uint8_t m_frame[kLegacyFrameBytes] = {};
    int m_count = 0; // bytes of the pending frame, 0 = resynchronising
    size_t m_dropped = 0;
};

// 1298 stream decoder with the pace delay line.
class C1298Decoder {
public:
    explicit C1298Decoder(bool isAds131 = false) : m_isAds131(isAds131) {}
    // Feeds one byte; records leaving the delay line are appended to out.
    void Feed(uint8_t byte, std::vector<RawFrame>& out);
    const LeadStatus& Status() const { return m_status; }
    uint8_t OverByte() const { return m_overByte; }
    size_t Dropped() const { return m_dropped; }
    int LastEvent() const { return m_lastEvent; }

private:
    void Complete(std::vector<RawFrame>& out);

    bool m_isAds131;
    uint8_t m_type = 0;
    uint8_t m_payload[k1298DataPayload] = {};
    int m_need = -1; // payload bytes the pending type takes; -1 = none pending
    int m_have = 0;
    bool m_waitTrailer = false;
    RawFrame m_delay[8];
    uint64_t m_dataFrames = 0;
    LeadStatus m_status;
    uint16_t m_leadoff = 0;
    uint8_t m_overByte = 0;
    uint16_t m_over = 0;
    size_t m_dropped = 0;
    int m_lastEvent = -1;
};

// Firmware feature level from the version reply: 0 below 16.4.1, 1 up to
// 19.7.10, 2 from 19.7.11.
int BoardFeatureLevel(int major, int minor, int patch);
