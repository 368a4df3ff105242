#pragma once
// Test support: the three cart families' sides of the live-acquisition link.

#include <memory>

#include "workstation/cartlink/tests/sim/StreamingSide.h"
#include "workstation/cartlink/tests/sim/YmodemReceiver.h"

namespace cartsim {

// --- Packet cart (TAVROB, TAVROC and the packet recorders) ----------------------

struct PacketCartConfig {
    int baud = 230400;
    int type = 5; // version answer's type byte; 7, 9, 11 stream 18 channels
    int version = 12;
    std::string firmwareDate = "20150601";
    bool acknowledgeStart = true;
    bool answerVersion = true;
    bool refuseUpgrade = false; // answer C0 with something other than D0
    bool eighteenChannels() const { return type == 7 || type == 9 || type == 11; }
};

class CPacketCartSide : public CStreamingSide {
public:
    explicit CPacketCartSide(const PacketCartConfig& config = PacketCartConfig());
    void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) override;
    void OnTick(Clock::time_point now, CLineOut& out) override;

    // The receiver that takes over the line after C1 (default: CYmodemReceiver).
    void SetUpgradeReceiver(std::unique_ptr<ICartSide> receiver) { m_receiver = std::move(receiver); }
    ICartSide* UpgradeReceiver() { return m_receiver.get(); }
    // Sample packets are A0 or A1; this sends A2 (12 values and a tail) instead.
    void UseShortPackets(bool on) { m_shortPackets = on; }

    int startByte = -1;           // last 90 01 / 90 03 argument
    std::vector<int> filterModes; // arguments of 85
    int stopCount = 0;            // 90 00 received
    bool inUpgradeMode = false;
    bool transferring = false;

protected:
    Bytes EncodeFrame(int64_t frame, const int* values) override;

private:
    void Command(uint8_t command, int argument, CLineOut& out);

    PacketCartConfig m_config;
    std::unique_ptr<ICartSide> m_receiver;
    int m_pendingCommand = -1;
    bool m_shortPackets = false;
};

// --- Sync-stream cart (TAVROY) -----------------------------------------------

struct SyncStreamConfig {
    int baud = 115200;
    int realRate_Hz = 400;
    bool useE1 = false;       // E1 packets (II and I) in place of E0 (II and III)
    bool offMainMenu = false; // refuses the link check with 0x9F
};

class CSyncStreamCartSide : public CStreamingSide {
public:
    explicit CSyncStreamCartSide(const SyncStreamConfig& config = SyncStreamConfig());
    void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) override;
    // The cart's own stop: sends 92 and stops streaming.
    void StopByCart();
    bool commandMode = false;

protected:
    Bytes EncodeFrame(int64_t frame, const int* values) override;

private:
    SyncStreamConfig m_config;
    bool m_pendingBA = false;
};

// --- Legacy recorder (NORVANEM1) ---------------------------------------------

struct LegacyRecorderConfig {
    int startReplyBytes = 17;
    uint8_t startAccepted = 1;                  // 17th byte of the start reply
    std::function<uint8_t(int64_t frame)> pace; // pace byte of frame k; empty: 0
};

class CLegacyRecorderSide : public CStreamingSide {
public:
    explicit CLegacyRecorderSide(const LegacyRecorderConfig& config = LegacyRecorderConfig());
    void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) override;
    std::vector<uint8_t> baseFilterCommands; // 43 and 44 received
    int stopCount = 0;

protected:
    Bytes EncodeFrame(int64_t frame, const int* values) override;

private:
    LegacyRecorderConfig m_config;
    bool m_sawStart40 = false;
    bool m_pendingBA = false;
};

// Makes a fake sysfs entry so that the port reads as a USB bridge with this
// product string and product number.
void MakeFakeBridge(const std::string& sysRoot, const std::string& portPath, const std::string& product,
                    uint16_t productId);

} // namespace cartsim
