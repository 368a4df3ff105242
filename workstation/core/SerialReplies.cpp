#include "workstation/core/SerialReplies.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/SerialPort.h"

int WritePort(CSerialPort* port, int32_t length, const uint8_t* bytes)
{
    if (port == nullptr || !port->IsOpen() || length < 0 || (length > 0 && bytes == nullptr))
        return 0;
    int32_t sent = 0;
    while (sent < length) {
        int n = port->Write(bytes + sent, length - sent);
        if (n <= 0)
            return 0; // failed, or the write time-out passed without progress
        sent += n;
    }
    return 1;
}

int32_t WaitForPortReply(CSerialPort* port, const uint8_t* expected, int32_t length, int32_t polls)
{
    if (port == nullptr || !port->IsOpen() || expected == nullptr || length <= 0)
        return 0;
    const auto pause = std::chrono::milliseconds(expected[0] == 0xF5 ? 10 : 1);
    std::vector<uint8_t> received;
    std::vector<uint8_t> chunk;
    for (int32_t poll = 0; poll < polls; ++poll) {
        if (port->TakeLineError()) {
            port->Purge(true, false);
            return 0;
        }
        int waiting = port->BytesWaiting();
        if (waiting > 0) {
            chunk.resize(static_cast<size_t>(waiting));
            int n = port->Read(chunk.data(), waiting);
            if (n < 0)
                return 0;
            received.insert(received.end(), chunk.begin(), chunk.begin() + n);
            if (std::search(received.begin(), received.end(), expected, expected + length) != received.end())
                return length;
            // Only a tail shorter than the reply can still begin a match.
            if (received.size() >= static_cast<size_t>(length))
                received.erase(received.begin(), received.end() - (length - 1));
        }
        std::this_thread::sleep_for(pause);
    }
    return 0;
}
