// The cart's side of the sync command set (cartproto/SyncCommands.h): one
// service per link, running one command at a time on the link's thread.
//
// Rules:
// 1. Nothing is served until the link is opened by the peer's opening (link
//    check, the workstation's download check while idle, or the handshake
//    with its key); every command before that is refused.
// 2. Every wait for a peer byte has a time limit; a lost link ends the
//    command at once.
// 3. Case files are read from the archive folder of the storage device in
//    use, the one the case list came from; cases are found by their exact
//    identity as a bound value.
// 4. Lengths and names from the peer are checked before use: texts fit their
//    buffers, setting texts carry no control characters, a language name is
//    a plain file name.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cartproto/ByteStream.h"

struct LiveSampleRing;

namespace cartsync {

enum class SyncTransport { Usb, Wifi };

// State shared by the USB and the Wi-Fi link.
struct DavaState {
    std::atomic<int> bTestMode {0};
    // 0 main screen, 1 acquisition screen, 2 another screen of the main menu.
    std::atomic<int> nActivity {0};
    std::atomic<int> testPrint {0};
    std::mutex caseLock;
    std::vector<std::string> caseList; // identities of the last listing, newest first
};
extern DavaState g_DavaState;

// The cart services a command reaches beyond the archive; the shell fills
// them in, tests fake them. An empty hook does nothing (and where it gives a
// result, reports failure).
struct SyncHooks {
    // Posts the acquisition key (key code 10) with these key flags.
    std::function<void(uint32_t keyFlags)> postGatherKey;
    std::function<void()> refreshCaseCount;
    std::function<void(int filterBits)> setLiveSendRate;
    std::function<int()> gatherState;
    std::function<void(uint8_t& a, uint8_t& b)> leadStatus;
    std::function<bool()> printRunning;
    std::function<void()> startTestPrint;
    std::function<void()> stopPrint;
    std::function<void()> pressPrintKey;
    // 0 restart the program, 1 reboot, 2 switch off.
    std::function<void(int action)> restart;
    // Sets the system clock. Results: true when set.
    std::function<bool(const std::tm& localTime)> setClock;
    // Runs the program update on the link (the update screen). When empty
    // the update runs without a screen. Results: true when installed.
    std::function<bool(cartproto::IByteStream& link, uint32_t size, const std::string& version)> programUpdate;
    // The live ring the stream reads (the acquisition's by default).
    LiveSampleRing* ring = nullptr;
    // Set when the link is being stopped: long commands (the live stream)
    // end at their next look.
    const std::atomic<bool>* stop = nullptr;
    // Pause between the posts of the acquisition key.
    int keyPostPauseMs = 10;
    // Pause before the delete confirmation is read.
    int confirmPauseMs = 500;
};

class CDavaService {
public:
    CDavaService(cartproto::IByteStream& link, SyncTransport transport, SyncHooks hooks);

    // Runs the command of a byte read from the link (bytes without bit 7
    // are dropped). Results: false when the link failed during it.
    bool Run(uint8_t command);
    bool Established() const { return m_established; }
    // A new connection or a reopened port starts unopened.
    void Restart() { m_established = false; }
    int SelectedCase() const { return m_selectedCase; }

    // Live stream: frames taken from the ring and sent.
    int64_t FramesSent() const { return m_framesSent; }

private:
    enum class Wait { Byte, Timeout, Lost };
    Wait ReadByte(uint8_t& byte, int timeoutMs);
    // Reads exactly n bytes within the time limit. Results: false otherwise.
    bool ReadExact(uint8_t* buffer, size_t n, int timeoutMs);
    bool Send(const std::vector<uint8_t>& bytes);
    bool Send(uint8_t byte) { return Send(std::vector<uint8_t> {byte}); }
    // Reads a case index of two data bytes. Results: false when none came,
    // or (refused to the peer) when a byte has bit 7 set.
    bool ReadIndex(int& index);
    bool IndexValid(int index, std::string* id);
    // Sends the record and waits for its acknowledgement. Results: 1 done,
    // 0 aborted by the peer (echoed), -1 lost or timed out.
    int SendAcknowledged(const std::vector<uint8_t>& record);
    // Posts the acquisition key until the activity becomes wanted.
    bool RequestActivity(int wanted, uint32_t flags, int tries);

    bool LinkCheck();
    bool Handshake();
    bool ProductText();
    bool ReadIdentity();
    bool WriteIdentity();
    bool SetClock();
    bool ListCases();
    bool CaseRecord();
    bool CaseData();
    bool SelectCase();
    bool DeleteSelected();
    bool DeleteAll();
    bool StartStream();
    bool Stop();
    bool StreamRate();
    bool ProgramUpdate();
    bool WriteSetting();
    bool TestPrint();
    bool RestartCommand();

    cartproto::IByteStream& m_link;
    SyncTransport m_transport;
    SyncHooks m_hooks;
    bool m_established = false;
    bool m_lost = false;
    int m_selectedCase = -1;
    int m_listedCount = 0; // cases this link's last listing gave
    int64_t m_framesSent = 0;
};

// Builds the 0x87 text of the statement codes from the flags (200 ints).
std::string StatementCodeList(const int32_t* flags);
// Builds the 0x87 measurement text from the 13 global values and the R
// amplitude of V5 and the S amplitude of V1 (uV; none, left empty, for a
// lead without signal).
std::string MeasurementList(const int32_t* global, std::optional<int32_t> rV5, std::optional<int32_t> sV1);

// The statement and measurement texts of the case at base (its path without
// extension) for a patient of that sex and age: from its .app, or from an
// analysis made afresh when the file is missing or holds no measurements.
// Both empty when the analysis fails.
struct CaseResultTexts {
    std::string statements;
    std::string measures;
};
CaseResultTexts CaseRecordResults(const std::string& base, int32_t sex, int32_t age);

// Deflates the frames of an open case file (24-byte frames at 1000 a
// second) into out, reduced to 2 of 5 frames unless fullRate. Results: 0;
// -1 on a read or write error; the zlib error of a failed start.
int CompressCaseData(int inFd, int outFd, int level, bool paced, bool fullRate);

} // namespace cartsync
