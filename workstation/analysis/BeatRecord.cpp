/*
 * Packs a beat record and its per-channel items into fixed little-endian layouts and unpacks them
 * again. Fields are placed one by one at explicit offsets, so the compiler's struct padding never
 * reaches the file. A changed offset must be changed in both directions.
 */
#include "workstation/analysis/BeatRecord.h"

#include "workstation/analysis/LittleEndian.h"

#include <cstring>

void BeatLeadItem::Encode(uint8_t* out) const
{
    // The zeroed gaps at bytes 6 and 12 are reserved, which is why the offsets below are not
    // contiguous.
    std::memset(out, 0, kSize);
    le::PutI16(out, 0, m_sPOn);
    le::PutI16(out, 2, m_sPOff);
    le::PutI16(out, 4, m_sPMid);
    le::PutI32(out, 8, m_nRPos);
    le::PutI16(out, 14, m_sQrsOn);
    le::PutI16(out, 16, m_sQrsOff);
    le::PutI16(out, 18, m_sTOn);
    le::PutI16(out, 20, m_sTMid);
    le::PutI16(out, 22, m_sTOff);
}

BeatLeadItem BeatLeadItem::Decode(const uint8_t* in)
{
    BeatLeadItem it;
    it.m_sPOn = le::GetI16(in, 0);
    it.m_sPOff = le::GetI16(in, 2);
    it.m_sPMid = le::GetI16(in, 4);
    it.m_nRPos = le::GetI32(in, 8);
    it.m_sQrsOn = le::GetI16(in, 14);
    it.m_sQrsOff = le::GetI16(in, 16);
    it.m_sTOn = le::GetI16(in, 18);
    it.m_sTMid = le::GetI16(in, 20);
    it.m_sTOff = le::GetI16(in, 22);
    return it;
}

void BeatRecord::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    le::PutI32(out, 0, m_nClass);
    le::PutU8(out, 4, static_cast<uint8_t>(m_cLabel));
    le::PutU8(out, 5, m_cNoise);
    // All 18 slots are written whatever the recording's channel count. The last item starts at 8 +
    // 24 x 17 = 416 and ends at 440, where the QRS width begins.
    for (int k = 0; k < analysis::kMaxChannels; ++k)
        m_items[k].Encode(out + 8 + BeatLeadItem::kSize * k);
    le::PutI32(out, 440, m_nQrsWidth);
    le::PutI32(out, 448, m_nRR);
    le::PutF64(out, 456, m_dRRPercent);
    // The last value lies at 464 + 2 x 17 = 498, leaving bytes 500 to 503 as zeroed reserve.
    for (int k = 0; k < analysis::kMaxChannels; ++k)
        le::PutI16(out, 464 + 2 * k, m_sST60[k]);
}

BeatRecord BeatRecord::Decode(const uint8_t* in)
{
    BeatRecord r;
    r.m_nClass = le::GetI32(in, 0);
    // Read as an unsigned byte and cast back, mirroring Encode, so the label's bits survive
    // whether char is signed or not.
    r.m_cLabel = static_cast<char>(le::GetU8(in, 4));
    r.m_cNoise = le::GetU8(in, 5);
    for (int k = 0; k < analysis::kMaxChannels; ++k)
        r.m_items[k] = BeatLeadItem::Decode(in + 8 + BeatLeadItem::kSize * k);
    r.m_nQrsWidth = le::GetI32(in, 440);
    r.m_nRR = le::GetI32(in, 448);
    r.m_dRRPercent = le::GetF64(in, 456);
    for (int k = 0; k < analysis::kMaxChannels; ++k)
        r.m_sST60[k] = le::GetI16(in, 464 + 2 * k);
    return r;
}
