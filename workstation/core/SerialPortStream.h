#pragma once
// An open serial port as the cart protocol's byte stream. The port stays the
// caller's; the stream only borrows it.

#include "cartproto/ByteStream.h"
#include "platform/SerialPort.h"

class SerialPortStream : public cartproto::IByteStream {
public:
    explicit SerialPortStream(CSerialPort& port) : m_port(port) {}
    int Read(uint8_t* buffer, int count) override { return m_port.Read(buffer, count); }
    int Write(const uint8_t* bytes, int count) override { return m_port.Write(bytes, count); }
    int BytesWaiting() override { return m_port.BytesWaiting(); }
    bool Purge(bool input, bool output) override { return m_port.Purge(input, output); }
    bool TakeLineError() override { return m_port.TakeLineError(); }

private:
    CSerialPort& m_port;
};
