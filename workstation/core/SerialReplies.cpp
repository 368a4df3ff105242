/*
 * Checks the port and the arguments, wraps the port in a stream that lasts for one call, and
 * leaves the exchange itself to the cart protocol, whose yes or no becomes an integer result.
 */
#include "workstation/core/SerialReplies.h"

#include "cartproto/Exchange.h"
#include "workstation/core/SerialPortStream.h"

int WritePort(CSerialPort* port, int32_t length, const uint8_t* bytes)
{
    // A null pointer is accepted only together with a length of zero.
    if (port == nullptr || !port->IsOpen() || length < 0 || (length > 0 && bytes == nullptr))
        return 0;
    SerialPortStream stream(*port);
    return cartproto::WriteAll(stream, bytes, static_cast<size_t>(length)) ? 1 : 0;
}

int32_t WaitForPortReply(CSerialPort* port, const uint8_t* expected, int32_t length, int32_t polls)
{
    if (port == nullptr || !port->IsOpen() || expected == nullptr || length <= 0)
        return 0;
    cartproto::ReplyWait wait;
    wait.polls = polls;
    // Reads the first expected byte, so the check above must already have ruled out a null or
    // empty reply.
    wait.pause = std::chrono::milliseconds(expected[0] == 0xF5 ? 10 : 1);
    SerialPortStream stream(*port);
    return cartproto::WaitForReply(stream, expected, static_cast<size_t>(length), wait) ? length : 0;
}
