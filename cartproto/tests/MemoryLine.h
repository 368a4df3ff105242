#pragma once
// Test support: a serial line in memory, two ends that are byte streams.
// Reads wait up to the end's read time-out; faults are injected on the way
// (bytes changed, dropped or added), as line errors, or as a hang-up.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "cartproto/ByteStream.h"

namespace cartproto::test {

using Bytes = std::vector<uint8_t>;

class MemoryLine {
public:
    class End : public IByteStream {
    public:
        int Read(uint8_t* buffer, int count) override;
        int Write(const uint8_t* bytes, int count) override;
        int BytesWaiting() override;
        bool Purge(bool input, bool output) override;
        bool TakeLineError() override;

        // Read time-out in milliseconds: a read returns when `count` bytes
        // came or this time passed.
        int readTimeout_ms = 20;
        // The most one write takes (0: all), so a sender must continue.
        int writeChunk = 0;
        // Changes what this end writes before the other end sees it.
        std::function<void(Bytes&)> onWrite;
        // Marks a line error, reported once by TakeLineError.
        void InjectLineError();

    private:
        friend class MemoryLine;
        MemoryLine* m_line = nullptr;
        std::deque<uint8_t> m_input;
        bool m_lineError = false;
        End* m_peer = nullptr;
    };

    MemoryLine();
    MemoryLine(const MemoryLine&) = delete;
    MemoryLine& operator=(const MemoryLine&) = delete;

    End& First() { return m_first; }
    End& Second() { return m_second; }
    // Both ends fail from now on.
    void HangUp();

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    bool m_hungUp = false;
    End m_first;
    End m_second;
};

} // namespace cartproto::test
