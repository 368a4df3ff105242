#pragma once
// The sync command set a cart serves to the workstation (USB serial or TCP):
// command bytes, the handshake, the case-data size header and the live
// stream's frames and status packets.
//
// Rules of the conversation:
// 1. The workstation sends one command byte (bit 7 set) and its payload; the
//    cart echoes the command byte and its data, or refuses with kRefuse.
// 2. A link opens with the peer's opening: the link check kLinkCheck, the
//    workstation's download check kStop while the cart is idle, or
//    kHandshake with kHandshakeKey. Until then the cart refuses every
//    command with kRefuse.
// 3. Records and blocks sent by the cart are acknowledged one by one: kAck
//    takes the next, kResend asks for the same again, kAbort ends the
//    transfer (echoed).
// 4. Numbers of 14 bits and blocks of 140 bytes travel in the 7-bit packing
//    of SevenBit.h.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cartproto::sync {

constexpr uint8_t kLinkCheck = 0x80;
constexpr uint8_t kHandshake = 0x81;
constexpr uint8_t kProductText = 0x82;
constexpr uint8_t kReadIdentity = 0x83;
constexpr uint8_t kWriteIdentity = 0x84;
constexpr uint8_t kSetClock = 0x85;
constexpr uint8_t kListCases = 0x86;
constexpr uint8_t kCaseRecord = 0x87;
constexpr uint8_t kCaseData = 0x88;
constexpr uint8_t kSelectCase = 0x8A;
constexpr uint8_t kDeleteSelected = 0x8B;
constexpr uint8_t kDeleteAll = 0x8C;
constexpr uint8_t kConfirm = 0x8D;
constexpr uint8_t kResend = 0x8E;
constexpr uint8_t kAck = 0x8F;
constexpr uint8_t kStartStream = 0x90;
constexpr uint8_t kStop = 0x91;
constexpr uint8_t kStreamEnd = 0x92;
constexpr uint8_t kStreamRate = 0x93;
constexpr uint8_t kAbort = 0x9D;
constexpr uint8_t kRefuse = 0x9F;
constexpr uint8_t kProgramUpdate = 0xA0;
constexpr uint8_t kPrintKey = 0xD0;
constexpr uint8_t kWriteSetting = 0xD1;
constexpr uint8_t kTestPrint = 0xD2;
constexpr uint8_t kRestart = 0xD3;
constexpr uint8_t kIdleProbe = 0xFF;

// The 16 bytes of the handshake; both ends hold the same.
constexpr size_t kHandshakeBytes = 16;
extern const uint8_t kHandshakeKey[kHandshakeBytes];

// Case records and data blocks: 140 bytes before packing.
constexpr size_t kBlockBytes = 140;

// The 0x88 header: the echo, then the 28-bit size with bit 6 of its first
// byte marking the data as deflated. Sizes above 2^27 - 1 do not fit.
constexpr uint32_t kMaxCaseDataBytes = (1u << 27) - 1;
std::vector<uint8_t> CaseDataHeader(uint32_t size);
// The reverse, for the receiving side: the four bytes after the echo.
// Results: true with the size and the deflate mark; false when a byte has
// bit 7 set (every byte of the header is a data byte).
[[nodiscard]] bool ParseCaseDataHeader(const uint8_t header[4], uint32_t& size, bool& deflated);

// Live frames: 15 bytes of eight leads (II, III, V1..V6), 12-bit offset
// binary. Samples beyond the 12-bit range are held at its ends.
constexpr size_t kLiveFrameBytes = 15;
constexpr int kLiveSampleMin = -2048, kLiveSampleMax = 2047;
// frame: the 12 samples in the order I, II, III, aVR, aVL, aVF, V1..V6.
void BuildLiveFrame(const int16_t frame[12], bool paced, uint8_t out[kLiveFrameBytes]);
// The reverse, for the receiving side and tests: the eight samples (centred
// on 0) and the pace mark. Results: false when the first byte is no frame.
bool ParseLiveFrame(const uint8_t in[kLiveFrameBytes], int16_t samples[8], bool& paced);

// Status packet once a second: lead-off bytes a and b, filter switch word.
constexpr size_t kStatusBytes = 3;
void BuildStatusPacket(uint8_t leadOffA, uint8_t leadOffB, int filterState, uint8_t out[kStatusBytes]);

// Frames a second of the live stream and of case data: the board's rate
// reduced to 2 of 5 frames, or the full rate in the factory test mode.
constexpr int kReducedRate = 400, kFullRate = 1000;

} // namespace cartproto::sync
