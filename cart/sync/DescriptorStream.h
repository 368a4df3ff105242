// A serial device or a TCP socket as the sync protocol's byte stream.
//
// Rules:
// 1. The stream owns its descriptor: only it reads, writes and closes it,
//    so no other thread can close the descriptor under a running command.
// 2. Every read and write is bounded by the stream's time-outs.
// 3. A hang-up (the bridge unplugged, the peer closed the connection) or a
//    system error is a failure (-1), never "0 bytes".
// 4. Writes continue a partial write until every byte is out or the write
//    time-out ends; a socket is written with MSG_NOSIGNAL, so a closed peer
//    is an error result, never a signal.
#pragma once

#include <string>

#include "cartproto/ByteStream.h"

namespace cartsync {

class CDescriptorStream : public cartproto::IByteStream {
public:
    // Takes ownership of fd (-1 for a closed stream).
    explicit CDescriptorStream(int fd = -1, int readTimeoutMs = 1000, int writeTimeoutMs = 2000);
    ~CDescriptorStream() override;
    CDescriptorStream(const CDescriptorStream&) = delete;
    CDescriptorStream& operator=(const CDescriptorStream&) = delete;

    // Closes the old descriptor and takes the new one.
    void Reset(int fd);
    void Close() { Reset(-1); }
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // True once a read or write has seen the hang-up or an error.
    bool Failed() const { return m_failed; }

    void SetReadTimeout(int ms) { m_readTimeoutMs = ms; }
    int ReadTimeout() const { return m_readTimeoutMs; }

    int Read(uint8_t* buffer, int count) override;
    int Write(const uint8_t* bytes, int count) override;
    int BytesWaiting() override;
    bool Purge(bool input, bool output) override;

private:
    int m_fd = -1;
    bool m_socket = false;
    bool m_failed = false;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
};

// Opens a serial device raw, 8N1, no flow control, at the baud rate, not as
// the controlling terminal, non-blocking. Results: the descriptor; -1.
int OpenSyncSerialPort(const std::string& path, int baud);

} // namespace cartsync
