#pragma once
// The serial link to one cart: port settings, the byte protocol of every cart
// family, the packet decoders, the read thread with its sample ring, cart
// discovery, the start and stop of a recording and the demo playback.
//
// Rules of the link protocol:
// 1. Every packet starts with a header byte. On the packet carts and the
//    sync-stream cart, header and command bytes have bit 7 set and payload
//    bytes have it clear; a packet whose payload breaks that rule was cut by
//    a loss and is dropped, and the search for the next header goes on behind
//    its header byte.
// 2. Data bytes needing eight bits travel behind high-bit bytes: bit i of a
//    high-bit byte is bit 7 of the i-th data byte it covers (seven per
//    high-bit byte, six in E0/E1). The legacy recorder inverts this: headers
//    01/02, payload bytes all with bit 7 set, flag bytes telling which keep it.
//    The bit handling is cartproto's (cartproto/SevenBit.h).
// 3. Two 12-bit values travel in three bytes: the first byte holds bits 8-11
//    of both (first value in the high nibble; swapped in E0/E1), the other
//    two the low eight bits (cartproto/SamplePairs.h).
// 4. Every exchange is bounded: reads and writes have time-outs, replies are
//    polled a fixed number of times, no wait is open-ended.
// 5. The packet carts' frames pass from the read thread to the acquisition
//    thread through the sample ring only (see SampleRing.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/PeriodicTimer.h"
#include "platform/SerialPort.h"
#include "platform/SyncEvent.h"
#include "workstation/cartlink/DeviceInfo.h"
#include "workstation/cartlink/SampleRing.h"

class CCartLinkHost;

// One frame delivered by ReadPacket: up to 18 samples, the pace byte and the
// sequence byte.
struct LINK_FRAME {
    int16_t samples[18];
    uint8_t pace;
    uint8_t sequence;
};

// Sample layouts of the packet carts' sample packets.
enum class PacketLayout {
    Channels12,      // A0: 12 data bytes, 8 values, 12 channels
    Channels18,      // A1: 21 data bytes, 14 values, 18 channels
    Channels18Short, // A2: the first 12 data bytes of the 18-channel layout
};

class CUsbCom {
public:
    static constexpr int kRingSlots = 20000;
    static constexpr int kTestWaveLength = 200;
    static constexpr int kTestPacketBytes = 26;

    explicit CUsbCom(CCartLinkHost& host);
    ~CUsbCom();
    CUsbCom(const CUsbCom&) = delete;
    CUsbCom& operator=(const CUsbCom&) = delete;

    // --- Port -------------------------------------------------------------
    // Opens a port with the link's settings: 8N1 at the rate, read time-outs of
    // 5 ms between bytes and 8 ms per byte plus 100 ms, write time-outs of
    // 10 ms per byte plus 100 ms; up to 3 attempts 5 ms apart.
    // Results: the open port, null when it cannot be opened or configured.
    static std::unique_ptr<CSerialPort> OpenLinkPort(const std::string& portName, int baud_Hz);
    // Opens the port at the rate, 8N1, up to 3 attempts 5 ms apart.
    // Results: 1 when open and configured, 0 otherwise (no port is held then).
    int OpenComm(const std::string& portName, int baud_Hz);
    // Stops a running stream, purges and closes the port. Results: 1.
    int ClosePort();
    // Results: bytes written, -1 when the write fails or no port is open.
    int WriteBytes(const uint8_t* bytes, int count);
    // Results: bytes read within the time-outs, -1 on failure (which also sets
    // the read-error flag).
    int ReadBytes(uint8_t* buffer, int count);
    // Purges both directions when input is queued.
    void PurgeInput();
    // Legacy recorder's baseline filter: 43 on, 44 off. Results: 1 when written.
    int SendBaseFilter(int on);
    // Packet cart's baseline filter, 85 and the mode (0, 1, 2; others send 0).
    // Results: 1 when written.
    int SendFilterMode(int mode);

    // --- Ring and read thread (packet carts) --------------------------------
    // Starts the read thread and the consumer timer. Results: 1, or 0 when the
    // timer cannot run (streaming is then switched off).
    int StartReadThread();
    // Stops the read thread and the consumer timer. Results: 1.
    int StopReadThread();
    // Results: true while the read thread runs.
    bool IsReading() const { return m_reading.load(); }
    // Takes the next batch. Results: 0 nothing yet, 1 ten slots from the ring,
    // 2 eight test-signal slots, -1 the link is lost (silent or dead port).
    int GetData(SAMPLE_SLOT slots[10], int kinds[10]);
    // Set when the acquisition stops: the read thread no longer waits for a
    // full ring to drain.
    void SetNoWait() { m_noWait = 1; }
    // Results: true while the link is silent or resynchronising, the state the
    // acquisition window shows as lost communication.
    bool IsLinkLost() const { return m_linkSilent.load() || m_resync.load(); }

    // --- One packet at a time (legacy recorder, sync-stream cart, demo) ---
    // Results: 17 a frame, 5 a lead-off word, -3 the sync-stream cart stopped,
    // -1 no header within 100 bytes or a port error, 0 the port is not open or
    // not streaming, 1 to 4 an incomplete or invalid packet (nothing delivered).
    int ReadPacket(LINK_FRAME& frame, int32_t& leadOff, int32_t currentLeadOff);
    // Makes a waiting ReadPacket give up soon; the acquisition sets it while it
    // stops.
    void SetReadAbort(bool abort) { m_abortRead = abort; }

    // --- Discovery -------------------------------------------------------
    // Results: the number of ports listed.
    int GetSerialPort(std::vector<std::string>& ports);
    // Probes one port for a legacy recorder or a packet cart and appends what
    // it finds to the device list. Results: 1 when a record was appended.
    int FindCartDevice(const std::string& portName);
    // Probes one port for a sync-stream cart. Results: 1 with the record
    // filled (code 9) when one answered; 0 with the code left at -1.
    int CheckEcgDevice(const std::string& portName, DEVICE_INFO& record);

    // --- Recording start and stop ----------------------------------------
    // Results: 1 when the port is open (or demo playback prepared), 0 after a
    // message.
    int StartSample(int part, int demo);
    // Results: 1 when the device streams (or demo playback runs), 0 after a message.
    int StartCart();
    // Results: the sync-stream cart's sampling rate in Hz, 0 when it did not
    // answer properly.
    int RealRate();
    // Results: 1.
    int StopSample();
    // Results: 1 when the packet cart acknowledged the stop, 0 otherwise.
    int SendStopStream();

    bool IsPortOpen() const { return m_portOpen.load(); }
    bool IsSampling() const { return m_sampling.load(); }
    bool ReadFailed() const { return m_readError.load(); }
    bool IsDemo() const { return m_demo != 0; }
    const std::string& Model() const { return m_model; }
    const std::string& FirmwareDate() const { return m_firmwareDate; }
    // Sets the firmware date that selects the gain switch of the decoder.
    void SetFirmwareDate(const std::string& date);
    int32_t CurrentLeadOff() const { return m_curLeadOff.load(); }
    int32_t CurrentOverload() const { return m_curOverload.load(); }
    int DemoChannels() const { return m_demoChannels; }

    // --- Decoders (pure) ---------------------------------------------------
    // Decodes a sample packet (header included) into 12 or 18 Wilson channels,
    // or X, Y, Z in a Frank part. gainSwitch: firmware dated 20161101 or later.
    static void DecodeFrame(const uint8_t* packet, PacketLayout layout, bool frank, int32_t leadOff, bool gainSwitch,
                            int16_t out[18]);
    // I, II, III, aVR, aVL, aVF from x0, x1, the chest channels from x2 onwards.
    static void DeriveLimbLeads(const int* x, int chestValues, int low, int high, int16_t* out);
    // Decodes 01 (legacy recorder), E0 or E1 (sync-stream cart), header
    // included. Results: 1 decoded, 0 rejected (nothing written).
    static int DecodeLegacyFrame(const uint8_t* packet, bool frank, int32_t leadOff, LINK_FRAME& out);
    // Lead-off word of B0 (3 bytes) or B3 (4 bytes), header included.
    static int32_t DecodeLeadOffWord(const uint8_t* packet);
    // Overload word of B4, header included.
    static int32_t DecodeOverloadWord(const uint8_t* packet);
    // Lead-off word of the sync-stream cart's A0, payload only (2 bytes).
    static int32_t DecodeSyncLeadOff(const uint8_t* payload);
    // Lead-off word of the legacy recorder's 02, payload only (4 bytes).
    static int32_t DecodeLegacyLeadOff(const uint8_t* payload);
    // Results: the packet length of a packet-cart header, 0 for other bytes.
    static int PacketLength(uint8_t header);
    // Builds one period of the test signal and its packets.
    static void BuildTestSignal(int16_t wave[kTestWaveLength], uint8_t packets[kTestWaveLength][kTestPacketBytes]);

    // Test seam: the read thread's silence limits in turns of 10 ms (the link
    // counts as silent after `silentTurns`, resynchronises after `idleTurns`).
    void SetSilenceLimits(int silentTurns, int idleTurns)
    {
        m_silentTurns = silentTurns;
        m_idleTurns = idleTurns;
    }

private:
    void ReadComThreadProc();
    size_t ParsePackets(const uint8_t* buffer, size_t length, int& resyncCount);
    void StoreSlot(const SAMPLE_SLOT& slot, int kind);
    void FillTestSignal(SAMPLE_SLOT slots[10], int kinds[10]);
    void StopTimer();
    int OpenDemo(int part);
    int ReadDemoFrame(LINK_FRAME& frame, int32_t& leadOff);
    bool ExchangeReply(const uint8_t* command, int commandLength, const uint8_t* reply, int replyLength, int polls,
                       int attempts, int pauseAfterFailure_ms);
    bool IsLegacyBridge(const std::string& portName) const;
    int ProbePass(const std::string& portName, int baud_Hz, bool firstPass);

    CCartLinkHost& m_host;
    std::mutex m_writeMutex; // writes against the port being closed
    std::unique_ptr<CSerialPort> m_port;
    std::unique_ptr<CSampleRing> m_ring;

    std::atomic<int> m_noWait {0};
    std::atomic<int> m_filterReply {0};
    std::string m_firmwareDate;
    std::atomic<bool> m_gainSwitch {false};
    int16_t m_testWave[kTestWaveLength];
    uint8_t m_testPackets[kTestWaveLength][kTestPacketBytes];
    std::atomic<int32_t> m_curLeadOff {0};
    std::atomic<int32_t> m_curOverload {0};
    std::atomic<int> m_linkSilent {0};
    int m_testIndex = 0;
    std::atomic<int> m_resync {0};
    std::atomic<int> m_portOpen {0};
    std::atomic<int> m_sampling {0};
    std::atomic<int> m_readError {0};
    std::atomic<bool> m_abortRead {false};
    int m_demo = 0;
    int m_frank = 0;
    std::string m_model {kLegacyRecorderModel};

    CPeriodicTimer m_timer;
    CSyncEvent m_ringEvent {false}; // "ReadData", set by each consumer tick
    CSyncEvent m_demoEvent {false}; // "ReadData", set by each demo tick
    CSyncEvent m_stopEvent {true};  // "stopReadCom"
    std::thread m_readThread;
    std::atomic<bool> m_reading {false};
    int m_silentTurns = 1000;
    int m_idleTurns = 150;

    std::vector<int16_t> m_demoBuffer;
    int m_demoChannels = 0;
    int64_t m_demoFrames = 0;
    int64_t m_demoPosition = 0;

    uint8_t m_arrayInbuffer[17] = {};
    int m_header = 0;
};
