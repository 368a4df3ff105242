// Decoding of the acquisition's per-frame lead-off and overload words into
// per-lead flags, and the choice of the lead-state marks a layout prints:
// "*" where a lead goes off, "+" where it overloads.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kPrintLeads = 12;

// Flags one byte a lead in the channel order I, II, III, aVR, aVL, aVF,
// V1..V6; 1 = off. Nothing changes when word equals *lastWord.
void DecodeLeadOff(uint16_t word, uint8_t flags[kPrintLeads], uint16_t* lastWord);
// Overload flags of a word (III, aVR, aVL and aVF have none).
void DecodeOverload(uint16_t word, uint8_t flags[kPrintLeads]);

// The channel shown at print position (Cabrera order when leadMode is 1).
int PrintPositionChannel(int position, int leadMode);

// What one column or strip remembers between samples; all 0 at its start.
struct LeadMarkState {
    uint16_t lostSeen = 0;
    uint16_t lostMarked = 0;
    uint16_t overSeen = 0;
    uint16_t overMarked = 0;
};

struct LeadMark {
    int position;
    char symbol; // '*' off, '+' overload
};

// The marks one printed sample needs at positions first .. first + count - 1.
std::vector<LeadMark> LeadMarksFor(uint16_t lostWord, uint16_t overWord, int firstPosition, int positionCount,
                                   int leadMode, LeadMarkState* state);
