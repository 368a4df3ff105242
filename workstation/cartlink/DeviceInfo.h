#pragma once
// One cart found on a serial port, and the model table of the link.

#include <cstdint>
#include <string>

struct DEVICE_INFO {
    std::string portName;     // device path of the port, such as /dev/ttyUSB0
    int32_t baudRate = 0;     // the rate it answered at: 960000, 460800, 230400 or 115200
    int32_t modelCode = -1;   // -1 while not identified
    std::string modelName;    // NORVANEM1, TAVROY, TAVROB or TAVROC
    std::string firmwareDate; // "%04d%02d%02d", empty for the legacy recorder and the sync-stream cart
};

// Model codes given by discovery.
enum : int32_t {
    kModelLegacyRecorder = 0,
    kModelPacket12 = 5,
    kModelPacket18 = 7,
    kModelPacket12Late = 8,
    kModelSyncStream = 9,
    kModelPacket18Late = 10,
};

// Model names of the link.
inline constexpr const char* kLegacyRecorderModel = "NORVANEM1";
inline constexpr const char* kSyncStreamModel = "TAVROY";
inline constexpr const char* kPacket12Model = "TAVROB";
inline constexpr const char* kPacket18Model = "TAVROC";

// Results: true for the 18-channel packet carts (codes 7 and 10).
inline bool IsEighteenChannelCode(int32_t code)
{
    return code == kModelPacket18 || code == kModelPacket18Late;
}

// Results: true for every model served by the read thread and the ring.
bool IsPacketModel(const std::string& model);
// Results: true for the wireless packet recorders, whose gaps the link fills
// with the test signal.
bool IsWirelessModel(const std::string& model);
