#pragma once
// Command replies on an open serial port: the cart answers most commands of
// the link by echoing them or by a short fixed reply. The caller owns the
// port; these functions keep no state. The exchange itself is the cart
// protocol's (cartproto/Exchange.h); these are its form on a serial port.

#include <cstdint>

class CSerialPort;

// Sends a command. Results: 1 when every byte went out (a partial write is
// continued until the port's write time-out stops progress); 0 for a missing
// or closed port, a failed write, or bytes left unsent.
int WritePort(CSerialPort* port, int32_t length, const uint8_t* bytes);

// Polls the port until the expected reply has arrived as one contiguous run
// of bytes. Each poll reads what is waiting and adds it to what came before;
// between polls it pauses 1 ms (10 ms when the reply begins with 0xF5).
// A line error purges the input and ends the wait.
// Results: length when the reply arrived within the polls, else 0. The bytes
// read are consumed either way.
int32_t WaitForPortReply(CSerialPort* port, const uint8_t* expected, int32_t length, int32_t polls);
