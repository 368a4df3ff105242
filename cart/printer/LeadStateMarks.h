// The lead states stored beside the samples: the lead-off word (electrodes
// off) and the overload word, decoded into per-lead flags (channel order
// I .. V6), and the marks the thermal layouts print where a lead goes off
// ("*") or overloads ("+").
#pragma once

#include <cstdint>

// Decodes a lead-off word into 12 flags, unless it equals *last (flags then
// untouched); the word becomes *last.
void DecodeLeadOff(uint16_t word, uint8_t* flags, uint16_t* last);
// Overload flags of a word (III, aVR, aVL, aVF have none).
void DecodeOverload(uint16_t word, uint8_t* flags);

// Mark state of one column or strip: last seen and last marked lead-off
// word, last seen and last marked overload word.
struct LeadMarkState {
    uint16_t seenOff = 0;
    uint16_t markedOff = 0;
    uint16_t seenOver = 0;
    uint16_t markedOver = 0;
};

// Draws the marks of one printed sample at g_nX for page positions first ..
// first + count - 1, each below its centre line.
void MarkLeadStates(uint16_t leadOff, uint16_t overload, int first, int count, const int16_t* centres,
                    LeadMarkState* state);
// The same for one lead (channel) at one centre line; a lead going off or
// coming back is marked in strips (markReturn).
void MarkOneLead(uint16_t leadOff, uint16_t overload, int channel, int centre, LeadMarkState* state, bool markReturn);
