#include "workstation/cartlink/tests/sim/CartPackets.h"

#include <algorithm>

namespace cartsim {

Bytes PackPairs(const int* values, int count, bool swapped)
{
    Bytes out;
    for (int i = 0; i + 1 < count; i += 2) {
        const int a = values[i] & 0xFFF, b = values[i + 1] & 0xFFF;
        const int hiA = a >> 8, hiB = b >> 8;
        out.push_back(static_cast<uint8_t>(swapped ? ((hiB << 4) | hiA) : ((hiA << 4) | hiB)));
        out.push_back(static_cast<uint8_t>(a & 0xFF));
        out.push_back(static_cast<uint8_t>(b & 0xFF));
    }
    return out;
}

Bytes SevenBitBlock(const Bytes& data, int group)
{
    const size_t highCount = (data.size() + static_cast<size_t>(group) - 1) / static_cast<size_t>(group);
    Bytes out(highCount, 0);
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] & 0x80)
            out[i / static_cast<size_t>(group)] |= static_cast<uint8_t>(1 << (i % static_cast<size_t>(group)));
    }
    for (uint8_t d : data)
        out.push_back(static_cast<uint8_t>(d & 0x7F));
    return out;
}

static Bytes With(uint8_t header, const Bytes& body)
{
    Bytes out(body.size() + 1);
    out[0] = header;
    std::copy(body.begin(), body.end(), out.begin() + 1);
    return out;
}

Bytes PacketA0(const int values[8])
{
    return With(0xA0, SevenBitBlock(PackPairs(values, 8, false), 7));
}

Bytes PacketA1(const int values[14])
{
    Bytes data = PackPairs(values, 14, false);
    Bytes first(data.begin(), data.begin() + 12), second(data.begin() + 12, data.end());
    Bytes body = SevenBitBlock(first, 7);
    Bytes more = SevenBitBlock(second, 7);
    body.insert(body.end(), more.begin(), more.end());
    return With(0xA1, body);
}

Bytes PacketA2(const int values[8], const uint8_t tail[5])
{
    Bytes out = With(0xA2, SevenBitBlock(PackPairs(values, 8, false), 7));
    for (int i = 0; i < 5; ++i)
        out.push_back(static_cast<uint8_t>(tail[i] & 0x7F));
    return out;
}

Bytes PacketB0(uint8_t p0, uint8_t p1)
{
    return {0xB0, static_cast<uint8_t>(p0 & 0x7F), static_cast<uint8_t>(p1 & 0x7F)};
}
Bytes PacketB3(uint8_t p0, uint8_t p1, uint8_t p2)
{
    return {0xB3, static_cast<uint8_t>(p0 & 0x7F), static_cast<uint8_t>(p1 & 0x7F), static_cast<uint8_t>(p2 & 0x7F)};
}
Bytes PacketB4(int word)
{
    return {0xB4, static_cast<uint8_t>(word & 0x7F), static_cast<uint8_t>((word >> 7) & 0x7F)};
}
Bytes PacketB1(uint8_t pace)
{
    return {0xB1, pace};
}
Bytes PacketB2(uint8_t status)
{
    return {0xB2, static_cast<uint8_t>(status & 0x7F)};
}
Bytes PacketB5()
{
    return {0xB5, 1, 2, 3, 4, 5, 6};
}

Bytes VersionAnswer(int type, int version, const std::string& date)
{
    const int year = std::stoi(date.substr(0, 4)) - 2000, month = std::stoi(date.substr(4, 2)),
              day = std::stoi(date.substr(6, 2));
    return {0xF0,
            static_cast<uint8_t>(type),
            static_cast<uint8_t>(version),
            0x00,
            static_cast<uint8_t>(year),
            static_cast<uint8_t>(month),
            static_cast<uint8_t>(day)};
}

Bytes PacketE0(const int values[8])
{
    return With(0xE0, SevenBitBlock(PackPairs(values, 8, true), 6));
}
Bytes PacketE1(const int values[8])
{
    return With(0xE1, SevenBitBlock(PackPairs(values, 8, true), 6));
}
Bytes PacketSyncLeadOff(uint8_t p0, uint8_t p1)
{
    return {0xA0, static_cast<uint8_t>(p0 & 0x7F), static_cast<uint8_t>(p1 & 0x7F)};
}

Bytes Packet01(const int values[8], uint8_t pace, uint8_t sequence)
{
    Bytes data = PackPairs(values, 8, false);
    data.push_back(pace);
    data.push_back(sequence);
    // Every payload byte travels with bit 7 set; flag bit 6 - (k mod 7) of
    // flag byte k / 7 says whether data byte k really has it.
    uint8_t flags[2] = {0x80, 0x80};
    Bytes out {0x01, 0, 0};
    for (size_t k = 0; k < data.size(); ++k) {
        if (data[k] & 0x80)
            flags[k / 7] |= static_cast<uint8_t>(1 << (6 - k % 7));
        out.push_back(static_cast<uint8_t>(data[k] | 0x80));
    }
    out[1] = flags[0];
    out[2] = flags[1];
    return out;
}

Bytes Packet02(uint8_t p1, uint8_t p2, uint8_t p3)
{
    uint8_t p0 = 0x80;
    if (p1 & 0x80)
        p0 |= 0x40;
    if (p2 & 0x80)
        p0 |= 0x20;
    if (p3 & 0x80)
        p0 |= 0x10;
    return {0x02, p0, static_cast<uint8_t>(p1 | 0x80), static_cast<uint8_t>(p2 | 0x80),
            static_cast<uint8_t>(p3 | 0x80)};
}

} // namespace cartsim
