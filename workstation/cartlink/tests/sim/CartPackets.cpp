/*
 * Builds the byte strings that the simulated carts put on the line. Sample values are packed in
 * pairs into plain bytes, those bytes are repacked for the line, and a header byte goes in front.
 * The packet-cart and sync-stream samples use seven-bit groups, with a different nibble order and
 * group size for each family, while the legacy recorder uses flagged packing. The functions share
 * no state, so they can be called in any order.
 */
#include "workstation/cartlink/tests/sim/CartPackets.h"

#include <algorithm>

#include "cartproto/SamplePairs.h"
#include "cartproto/SevenBit.h"

namespace cartsim {

namespace {

using cartproto::DataByte;
using cartproto::NibbleOrder;

Bytes Pairs(const int* values, int count, NibbleOrder order)
{
    return cartproto::PackPairs(values, static_cast<size_t>(count), order);
}

Bytes SevenBitBlock(const Bytes& data, size_t group)
{
    return cartproto::PackSevenBit(data.data(), data.size(), group);
}

} // namespace

static Bytes With(uint8_t header, const Bytes& body)
{
    Bytes out(body.size() + 1);
    out[0] = header;
    std::copy(body.begin(), body.end(), out.begin() + 1);
    return out;
}

Bytes PacketA0(const int values[8])
{
    return With(0xA0, SevenBitBlock(Pairs(values, 8, NibbleOrder::FirstHigh), 7));
}

// The packed samples are split after byte 12 and the two parts are packed separately, so grouping
// restarts at the split: the first part forms groups of 7 and 5 bytes, and no group spans both
// parts.
Bytes PacketA1(const int values[14])
{
    Bytes data = Pairs(values, 14, NibbleOrder::FirstHigh);
    Bytes first(data.begin(), data.begin() + 12), second(data.begin() + 12, data.end());
    Bytes body = SevenBitBlock(first, 7);
    Bytes more = SevenBitBlock(second, 7);
    body.insert(body.end(), more.begin(), more.end());
    return With(0xA1, body);
}

Bytes PacketA2(const int values[8], const uint8_t tail[5])
{
    Bytes out = With(0xA2, SevenBitBlock(Pairs(values, 8, NibbleOrder::FirstHigh), 7));
    for (int i = 0; i < 5; ++i)
        out.push_back(DataByte(tail[i]));
    return out;
}

Bytes PacketB0(uint8_t p0, uint8_t p1)
{
    return {0xB0, DataByte(p0), DataByte(p1)};
}
Bytes PacketB3(uint8_t p0, uint8_t p1, uint8_t p2)
{
    return {0xB3, DataByte(p0), DataByte(p1), DataByte(p2)};
}
// The word is cut into two seven-bit halves. For example, 300 is 2 * 128 + 44 and goes out as B4,
// 44, 2.
Bytes PacketB4(int word)
{
    uint8_t high = 0, low = 0;
    cartproto::Split14(word, high, low);
    return {0xB4, low, high}; // low seven bits first
}
Bytes PacketB1(uint8_t pace)
{
    return {0xB1, pace};
}
Bytes PacketB2(uint8_t status)
{
    return {0xB2, DataByte(status)};
}
Bytes PacketB5()
{
    return {0xB5, 1, 2, 3, 4, 5, 6};
}

// The date needs eight digits, because std::stoi throws on text that has no number. The year is
// sent as its distance from 2000, so "20150601" ends the answer with 15, 6, 1.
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
    return With(0xE0, SevenBitBlock(Pairs(values, 8, NibbleOrder::FirstLow), 6));
}
Bytes PacketE1(const int values[8])
{
    return With(0xE1, SevenBitBlock(Pairs(values, 8, NibbleOrder::FirstLow), 6));
}
// This shares its header 0xA0 with the packet cart's sample packet, so a decoder must know the
// cart family to tell the two apart.
Bytes PacketSyncLeadOff(uint8_t p0, uint8_t p1)
{
    return {0xA0, DataByte(p0), DataByte(p1)};
}

// Pace and sequence join the sample bytes before packing, so they are flagged in the same way as
// the samples.
Bytes Packet01(const int values[8], uint8_t pace, uint8_t sequence)
{
    Bytes data = Pairs(values, 8, NibbleOrder::FirstHigh);
    data.push_back(pace);
    data.push_back(sequence);
    return With(0x01, cartproto::PackFlagged(data.data(), data.size()));
}

Bytes Packet02(uint8_t p1, uint8_t p2, uint8_t p3)
{
    const uint8_t data[3] = {p1, p2, p3};
    return With(0x02, cartproto::PackFlagged(data, 3));
}

} // namespace cartsim
