/*
 * Turns the two state words of a sample into twelve per-lead flags and picks the marks to print
 * for them. LeadMarksFor decodes both words, walks its range of print positions and looks up the
 * channel behind each one. A LeadMarkState carries the last marked words from call to call, so
 * marks come only when a word changes; each strip needs a state of its own.
 */
#include "cart/printer/LeadStates.h"

#include <algorithm>
#include <cstring>

namespace {

// Print position to channel: position 0 shows channel 4 (aVL), position 1 channel 0 (I); from 6 on
// both orders agree.
constexpr int kCabrera[kPrintLeads] = {4, 0, 3, 1, 5, 2, 6, 7, 8, 9, 10, 11};

} // namespace

void DecodeLeadOff(uint16_t word, uint8_t flags[kPrintLeads], uint16_t* lastWord)
{
    if (lastWord && word == *lastWord)
        return;
    std::memset(flags, 0, kPrintLeads);
    const bool b6 = word & 0x40, b7 = word & 0x80, b8 = word & 0x100, b9 = word & 0x200;
    // With bits 6 to 15 clear only chest leads can be off: 0x0021 flags V6 (bit 0) and V1 (bit 5).
    if ((word & 0xFFC0) == 0) {
        // Bit 0 is V6 up to bit 5 for V1.
        for (int bit = 0; bit < 6; ++bit) {
            if (word & (1u << bit))
                flags[11 - bit] = 1;
        }
    } else if (b9 && !b6 && !b7 && !b8) {
        // Bit 9 without bits 6 to 8 spares lead II alone, whatever bits 0 to 5 say.
        std::memset(flags, 1, kPrintLeads);
        flags[1] = 0;
    } else if (!b9 && b8 && !b6 && !b7) {
        std::memset(flags, 1, kPrintLeads);
        flags[0] = 0;
    } else {
        std::memset(flags, 1, kPrintLeads);
    }
    if (lastWord)
        *lastWord = word;
}

void DecodeOverload(uint16_t word, uint8_t flags[kPrintLeads])
{
    std::memset(flags, 0, kPrintLeads);
    flags[0] = (word >> 9) & 1;
    flags[1] = (word >> 7) & 1;
    for (int bit = 0; bit < 6; ++bit)
        flags[11 - bit] = (word >> bit) & 1;
}

int PrintPositionChannel(int position, int leadMode)
{
    if (position < 0 || position >= kPrintLeads)
        return position;
    return leadMode == 1 ? kCabrera[position] : position;
}

std::vector<LeadMark> LeadMarksFor(uint16_t lostWord, uint16_t overWord, int firstPosition, int positionCount,
                                   int leadMode, LeadMarkState* state)
{
    std::vector<LeadMark> marks;
    uint8_t lost[kPrintLeads] = {};
    uint8_t over[kPrintLeads] = {};
    uint8_t marked[kPrintLeads] = {};
    // The flags are decoded every call: the word cached for change detection
    // must not leave them stale.
    uint16_t unused = static_cast<uint16_t>(~lostWord);
    // The complement can never equal the word, so the decoder's early return is not taken.
    DecodeLeadOff(lostWord, lost, &unused);
    const int last = std::min(firstPosition + positionCount, kPrintLeads);
    state->lostSeen = lostWord;
    // A change marks each lead off in the new word, also those off before: 0x0001 then 0x0003
    // marks V6 twice.
    if (state->lostSeen != state->lostMarked) {
        for (int p = std::max(firstPosition, 0); p < last; ++p) {
            const int channel = PrintPositionChannel(p, leadMode);
            if (lost[channel] && !marked[channel]) {
                marks.push_back({p, '*'});
                marked[channel] = 1;
            }
        }
        state->lostMarked = state->lostSeen;
    }
    state->overSeen = overWord;
    DecodeOverload(overWord, over);
    if (overWord != state->overMarked) {
        uint8_t overMarked[kPrintLeads] = {};
        for (int p = std::max(firstPosition, 0); p < last; ++p) {
            const int channel = PrintPositionChannel(p, leadMode);
            // A lead that is off gets no overload mark.
            if (!lost[channel] && over[channel] && !overMarked[channel]) {
                marks.push_back({p, '+'});
                overMarked[channel] = 1;
            }
        }
        state->overMarked = overWord;
    }
    return marks;
}
