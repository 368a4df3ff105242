#pragma once
// The serial side of the cart firmware upgrade: finding a packet cart and
// bringing it into upgrade mode, and the sender thread that sends the
// package with YMODEM-1K (cartproto/YmodemSender.h holds the rules of the
// transfer). The upgrade dialog owns one and shows what it reports.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/SerialPort.h"
#include "platform/SyncEvent.h"

class CCartLinkHost;

// What the sender tells the dialog. Called on the sender thread (and on the
// dialog's thread from Cancel); the dialog passes it to its window thread.
class IUpgradeReporter {
public:
    virtual ~IUpgradeReporter() = default;
    // The progress bar, 0 to 100.
    virtual void OnProgress(int percent) = 0;
    // A message box with the text of the language key.
    virtual void OnMessage(const std::string& key) = 0;
    // The transfer is over: hide the animation and the progress bar, show and
    // empty the path, empty the size. cartAnswered: the cart sent its status
    // (stop the animation, enable Update and Cancel).
    virtual void OnTransferEnded(bool cartAnswered) = 0;
    // The transfer broke off: stop the animation and enable Cancel.
    virtual void OnTransferFailed() = 0;
    // The dialog is to end (WM_UPGRADE to the dialog).
    virtual void OnUpgradeEnd() = 0;
};

class CUpgradeLink {
public:
    CUpgradeLink(CCartLinkHost& host, IUpgradeReporter& reporter);
    // Stops the sender and releases the port.
    ~CUpgradeLink();
    CUpgradeLink(const CUpgradeLink&) = delete;
    CUpgradeLink& operator=(const CUpgradeLink&) = delete;

    // Looks for a packet cart on every port, at 230400 and then 460800 baud,
    // and brings the first one into upgrade mode (C0, D0); its port stays open.
    // Results: 1 when found; 0 otherwise (also when a cart answered the version
    // query but refused upgrade mode: the search ends there).
    int FindUpgradePort();
    // The found cart's version, "%0.1f".
    const std::string& CartVersion() const { return m_cartVersion; }

    // Update: checks the package, sends C1 and starts the sender. Results: 1
    // when the sender runs; 0 after a message (IDS_TXT_416: no usable
    // package; IDS_TXT_415: no cart) with nothing sent.
    int StartUpdate(const std::string& packagePath);
    bool TransferRunning() const { return m_running.load(); }

    // Cancel: when no transfer runs, takes the cart out of upgrade mode (C2,
    // D2; IDS_TXT_431 otherwise); then stops the sender.
    void Cancel();
    // Purges the port, sets the exit event and waits for the sender to end.
    void StopSender();
    // End of the dialog: stops the sender and releases the port.
    void EndUpgrade();

    // Shows the cart's status (marker D1 and a code) and, for a code other
    // than 0, takes the cart out of upgrade mode.
    void ShowUpgradeStatus(uint8_t marker, uint8_t code);

    // Reads byte by byte within the port's time-outs; each miss is an idle
    // poll followed by 10 ms. Results: the bytes read when `count` came, the
    // idle polls passed the limit or the exit event is set; -1 when a read fails.
    static int ReadWithExit(CSerialPort* port, uint8_t* buffer, int count, CSyncEvent& exit, int idleLimit);
    // Writes until all is out, the attempts reach the limit or the exit event
    // is set, 10 ms between attempts. Results: the bytes written.
    static int WriteWithExit(CSerialPort* port, const uint8_t* bytes, int count, CSyncEvent& exit, int attemptLimit);

    // Test seam: silent reads (about 0.6 s each) before the last block is sent
    // again, and how many turns in a row without progress (resends to a silent
    // cart, refusals, requests without an answer) the transfer survives.
    void SetPatience(int silentReadsBeforeResend, int maxResends)
    {
        m_silentReadsBeforeResend = silentReadsBeforeResend;
        m_maxResends = maxResends;
    }

private:
    void UpgradeThreadProc();
    int QueryCart(int& versionByte);

    CCartLinkHost& m_host;
    IUpgradeReporter& m_reporter;
    std::unique_ptr<CSerialPort> m_port;
    std::string m_cartVersion;
    std::string m_packagePath;
    int64_t m_packageSize = 0;
    std::atomic<bool> m_running {false};
    // About 10 s without a byte before a resend, 10 stalls before giving up.
    int m_silentReadsBeforeResend = 17;
    int m_maxResends = 10;
    CSyncEvent m_exit {true}; // "Upgrader"
    std::thread m_sender;
};
