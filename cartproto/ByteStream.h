#pragma once
// The line the protocol runs on, as the protocol needs it: a serial port on
// the workstation, a device file on the cart, a memory pipe in tests. Every
// call is bounded by the stream's own time-outs; none blocks for ever.

#include <cstdint>

namespace cartproto {

class IByteStream {
public:
    virtual ~IByteStream() = default;
    // Results: bytes read (0 .. count) within the stream's read time-out, -1
    // when the stream failed (also on a hang-up).
    virtual int Read(uint8_t* buffer, int count) = 0;
    // Results: bytes written (0 .. count) within the write time-out, -1 when
    // the stream failed.
    virtual int Write(const uint8_t* bytes, int count) = 0;
    // Results: bytes queued for reading, -1 when the stream failed.
    virtual int BytesWaiting() = 0;
    // Discards queued input and/or output not yet sent. Results: true when done.
    virtual bool Purge(bool input, bool output) = 0;
    // Results: true when a framing, parity, overrun or break error came since
    // the previous call; false also for streams that cannot tell.
    virtual bool TakeLineError() { return false; }
};

} // namespace cartproto
