/*
 * Converts the measurement records to and from their fixed little-endian layout, field by field,
 * so that struct padding and host byte order never reach the file. Each encoder has a decoder that
 * must list the fields in the same order; a change to one side alone would silently swap values.
 * The caller supplies buffers of at least kSize bytes, as no length is passed or checked.
 */
#include "workstation/analysis/MeasureRecords.h"

#include "workstation/analysis/LittleEndian.h"

void WavePoints::Encode(uint8_t* out) const
{
    // The position in this list fixes the offset: m_nQrsOn is entry 4 and so lands at byte 16,
    // where Decode reads it.
    const int32_t v[9] = {m_nPOn, m_nPOff, m_nPMid, m_nRPos, m_nQrsOn, m_nQrsOff, m_nTOn, m_nTMid, m_nTOff};
    for (int i = 0; i < 9; ++i)
        le::PutI32(out, 4 * i, v[i]);
}

WavePoints WavePoints::Decode(const uint8_t* in)
{
    WavePoints w;
    w.m_nPOn = le::GetI32(in, 0);
    w.m_nPOff = le::GetI32(in, 4);
    w.m_nPMid = le::GetI32(in, 8);
    w.m_nRPos = le::GetI32(in, 12);
    w.m_nQrsOn = le::GetI32(in, 16);
    w.m_nQrsOff = le::GetI32(in, 20);
    w.m_nTOn = le::GetI32(in, 24);
    w.m_nTMid = le::GetI32(in, 28);
    w.m_nTOff = le::GetI32(in, 32);
    return w;
}

void GlobalMeasure::Encode(uint8_t* out) const
{
    // The base part fills bytes 0 to 35, so the ten values here start at 36 and the last one,
    // m_nTAxis, ends at byte 75.
    WavePoints::Encode(out);
    const int32_t v[10] = {m_nHR,    m_nPDur,   m_nPR,    m_nQRSDur,  m_nTDur,
                           m_nQTDur, m_nQTCDur, m_nPAxis, m_nQRSAxis, m_nTAxis};
    for (int i = 0; i < 10; ++i)
        le::PutI32(out, 36 + 4 * i, v[i]);
}

GlobalMeasure GlobalMeasure::Decode(const uint8_t* in)
{
    GlobalMeasure g;
    // Assigns only the WavePoints part of the record; the fields below are filled through the
    // pointers.
    g.Points() = WavePoints::Decode(in);
    // Must keep the order of the list in Encode, since the loop pairs entries by index alone.
    int32_t* v[10] = {&g.m_nHR,    &g.m_nPDur,   &g.m_nPR,    &g.m_nQRSDur,  &g.m_nTDur,
                      &g.m_nQTDur, &g.m_nQTCDur, &g.m_nPAxis, &g.m_nQRSAxis, &g.m_nTAxis};
    for (int i = 0; i < 10; ++i)
        *v[i] = le::GetI32(in, 36 + 4 * i);
    return g;
}

// The running index n gives each field its place, so inserting or moving a line shifts all that
// follow. The 40 places are used up exactly, m_nQRSArea taking the last, 39.
void LeadMeasure::ToInts(int32_t out[40]) const
{
    int n = 0;
    for (int32_t v : m_nPAmp)
        out[n++] = v;
    out[n++] = m_nQAmp;
    out[n++] = m_nRAmp;
    out[n++] = m_nSAmp;
    out[n++] = m_nR2Amp;
    out[n++] = m_nS2Amp;
    out[n++] = m_nR16ms;
    out[n++] = m_nR28ms;
    out[n++] = m_nQ16ms;
    out[n++] = m_nQ28ms;
    // These five take places 13 to 17, so m_nST[3], which the ST rules compare, is place 16 and
    // lies at byte 64 of the encoded record.
    for (int32_t v : m_nST)
        out[n++] = v;
    for (int32_t v : m_nTAmp)
        out[n++] = v;
    for (int32_t v : m_nPWaveDur)
        out[n++] = v;
    out[n++] = m_nQDur;
    out[n++] = m_nRDur;
    out[n++] = m_nSDur;
    out[n++] = m_nR2Dur;
    out[n++] = m_nS2Dur;
    out[n++] = m_nRHalfWidth;
    out[n++] = m_nSHalfWidth;
    out[n++] = m_nR2HalfWidth;
    out[n++] = m_nS2HalfWidth;
    for (int32_t v : m_nTWaveDur)
        out[n++] = v;
    out[n++] = m_nQRSArea;
}

// Mirrors ToInts line by line, so that a record passed through both comes back unchanged.
void LeadMeasure::FromInts(const int32_t in[40])
{
    int n = 0;
    for (int32_t& v : m_nPAmp)
        v = in[n++];
    m_nQAmp = in[n++];
    m_nRAmp = in[n++];
    m_nSAmp = in[n++];
    m_nR2Amp = in[n++];
    m_nS2Amp = in[n++];
    m_nR16ms = in[n++];
    m_nR28ms = in[n++];
    m_nQ16ms = in[n++];
    m_nQ28ms = in[n++];
    for (int32_t& v : m_nST)
        v = in[n++];
    for (int32_t& v : m_nTAmp)
        v = in[n++];
    for (int32_t& v : m_nPWaveDur)
        v = in[n++];
    m_nQDur = in[n++];
    m_nRDur = in[n++];
    m_nSDur = in[n++];
    m_nR2Dur = in[n++];
    m_nS2Dur = in[n++];
    m_nRHalfWidth = in[n++];
    m_nSHalfWidth = in[n++];
    m_nR2HalfWidth = in[n++];
    m_nS2HalfWidth = in[n++];
    for (int32_t& v : m_nTWaveDur)
        v = in[n++];
    m_nQRSArea = in[n++];
}

// Writes all 160 bytes, zeros included; LeadMeasured relies on this to tell an empty record from a
// measured one.
void LeadMeasure::Encode(uint8_t* out) const
{
    int32_t v[40];
    ToInts(v);
    for (int i = 0; i < 40; ++i)
        le::PutI32(out, 4 * i, v[i]);
}

LeadMeasure LeadMeasure::Decode(const uint8_t* in)
{
    int32_t v[40];
    for (int i = 0; i < 40; ++i)
        v[i] = le::GetI32(in, 4 * i);
    LeadMeasure m;
    m.FromInts(v);
    return m;
}
