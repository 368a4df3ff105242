#pragma once
// Serial port over POSIX termios, the stand-in for the COM ports of the
// workstation's cart link and case download.
//
// Rules of the port:
// 1. The line runs raw, 8 data bits, no parity, one stop bit; the flow
//    control the driver had stays as it was unless DisableFlowControl() is
//    called. Any baud rate the driver takes is allowed (960000 through
//    termios2/BOTHER).
// 2. Reads and writes follow the COM time-out model: a read returns what has
//    arrived when the total time-out (per byte × count + constant) runs out,
//    or when the gap after a byte exceeds the interval time-out; it never
//    blocks longer than that.
// 3. A hang-up (the bridge unplugged, the other end of a pseudo-terminal
//    closed) or any system error is a failure (-1), never "0 bytes".
// 4. An open port is held exclusively (TIOCEXCL and an advisory lock), so two
//    probes never share one port.

#include <cstdint>
#include <string>

// Time-outs of one port in milliseconds; 0 switches a limit off. A read with
// every read limit 0 waits for the whole count.
struct SerialTimeouts {
    int readIntervalMs = 0;
    int readTotalPerByteMs = 0;
    int readTotalConstantMs = 0;
    int writeTotalPerByteMs = 0;
    int writeTotalConstantMs = 0;
};

class CSerialPort {
public:
    CSerialPort() = default;
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the device for reading and writing, exclusive, without becoming
    // the controlling terminal. Results: true when open; false when the device
    // is missing, busy or not a terminal (LastError() says why).
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    const std::string& LastError() const { return m_lastError; }

    // Reads the current line settings. Results: true when the driver reported
    // them; false when it could not (the port then cannot be trusted).
    bool ReadLineSettings();
    // Sets raw 8N1 at the given rate, keeping flow control as it was.
    // Results: true when the driver took the settings.
    bool SetLine8N1(int baud_Hz);
    // Switches hardware and software flow control off.
    bool DisableFlowControl();
    // Lowers DTR and RTS. Results: true, also for devices without modem lines
    // (pseudo-terminals), false only when the driver refused.
    bool LowerModemLines();
    // The rate the line runs at, 0 when it cannot be read.
    int BaudRate() const;

    void SetTimeouts(const SerialTimeouts& timeouts) { m_timeouts = timeouts; }
    const SerialTimeouts& Timeouts() const { return m_timeouts; }

    // Results: bytes read (0 .. count) within the time-outs, -1 on failure.
    int Read(void* buffer, int count);
    // Writes and waits until the driver has sent the bytes on. Results: bytes
    // written (0 .. count) within the write time-out, -1 on failure.
    int Write(const void* bytes, int count);
    // Results: bytes queued for reading, -1 on failure (also on a hang-up).
    int BytesWaiting();
    // Discards queued input and/or output not yet sent. Results: true when done.
    bool Purge(bool input, bool output);
    // Results: true when the driver counted a framing, parity, overrun or
    // break error since the previous call; false also for drivers that keep no
    // counts.
    bool TakeLineError();

private:
    int WaitReadable(int timeout_ms);
    void SetError(const char* what);

    int m_fd = -1;
    std::string m_path;
    std::string m_lastError;
    SerialTimeouts m_timeouts;
    bool m_errorCountsKnown = false;
    uint64_t m_errorCount = 0;
};
