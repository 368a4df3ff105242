/*
 * Puts "*" beside the trace of a lead that is off and "+" beside one that is overloaded, at the
 * current paper position g_nX. The two decoders spread a status word over one flag per channel.
 * MarkLeadStates handles a range of page positions and MarkOneLead a single channel; both compare
 * with the words kept in the caller's LeadMarkState, so that an unchanged state is not marked at
 * every sample. That state must therefore persist from one call to the next.
 */
#include "cart/printer/LeadStateMarks.h"

#include "cart/printer/PrintBitmap.h"
#include "cart/printer/PrintText.h"
#include "cart/printer/RecorderLink.h"
#include "cart/printer/WaveColumns.h"

#include <cstdlib>
#include <cstring>

namespace {

// On the byte rows textout would copy it to, its dots added to the trace
// drawn there before it.
void PlaceMark(const char* text, int centre)
{
    if (g_drawbmp.rasterorder != 0) {
        // A page adds text dots in row order.
        outtextxy(text, g_nX, centre + kPrintFontCell / 8);
        return;
    }
    int width = 0;
    int height = 0;
    uint8_t* image = GetPrintTextBitmap(text, &width, &height);
    // Row bits count against the dots, so the position is taken from the far end of the paper and
    // cut down to a whole byte. A mark that would leave the row is dropped, not clipped.
    const int first = (kThermalDots - (centre + kPrintFontCell / 8) - height) / 8;
    if (!image || first < 0 || first + (height + 7) / 8 > kThermalLineBytes) {
        std::free(image);
        return;
    }
    AddLabelDots(image, width, height, g_nX, 8 * first, nullptr);
}

} // namespace

// With last given, a repeated word returns early and leaves flags as they were, so the caller must
// keep the array between calls. With null it decodes each time.
void DecodeLeadOff(uint16_t word, uint8_t* flags, uint16_t* last)
{
    if (last && word == *last)
        return;
    std::memset(flags, 0, kPrintLeads);
    // Only the low six bits are in use: bit 0 is flag 11 and bit 5 is flag 6, so 0x0005 sets flags
    // 11 and 9.
    if ((word & 0xFFC0) == 0) {
        for (int bit = 0; bit < 6; ++bit)
            if (word & (1u << bit))
                flags[11 - bit] = 1;
    } else if ((word & 0x0200) && !(word & 0x01C0)) {
        // Bit 9 without bits 6 to 8 flags every channel but 1; bit 8 without bits 6, 7 and 9 flags
        // every channel but 0. Both together, as in 0x0300, reach the last case and flag all.
        std::memset(flags, 1, kPrintLeads);
        flags[1] = 0;
    } else if (!(word & 0x0200) && (word & 0x0100) && !(word & 0x00C0)) {
        std::memset(flags, 1, kPrintLeads);
        flags[0] = 0;
    } else {
        std::memset(flags, 1, kPrintLeads);
    }
    if (last)
        *last = word;
}

// Flags 2 to 5 have no bit and stay 0. The word 0x0281 sets flags 0, 1 and 11.
void DecodeOverload(uint16_t word, uint8_t* flags)
{
    std::memset(flags, 0, kPrintLeads);
    flags[0] = (word >> 9) & 1;
    flags[1] = (word >> 7) & 1;
    for (int bit = 0; bit <= 5; ++bit)
        flags[11 - bit] = (word >> bit) & 1;
}

void MarkLeadStates(uint16_t leadOff, uint16_t overload, int first, int count, const int16_t* centres,
                    LeadMarkState* state)
{
    uint8_t off[kPrintLeads] = {};
    uint8_t over[kPrintLeads] = {};
    uint8_t marked[kPrintLeads] = {};
    // The flags of this sample, also when the word repeats: a lead that is
    // off must never get the overload mark.
    DecodeLeadOff(leadOff, off, nullptr);
    state->seenOff = leadOff;
    // Any change of the word stars every lead in the range that is off now, not just the one that
    // changed. The word is stored even if no star was due.
    if (state->seenOff != state->markedOff) {
        for (int i = first; i < first + count && i < kPrintLeads; ++i) {
            const int c = PagePositionChannel(i);
            // Two positions may show the same channel; only the first gets the mark. Note that
            // centres is indexed by page position, not from first.
            if (off[c] && !marked[c]) {
                PlaceMark("*", centres[i]);
                marked[c] = 1;
            }
        }
        state->markedOff = state->seenOff;
    }
    DecodeOverload(overload, over);
    state->seenOver = overload;
    if (overload != state->markedOver) {
        uint8_t overMarked[kPrintLeads] = {};
        for (int i = first; i < first + count && i < kPrintLeads; ++i) {
            const int c = PagePositionChannel(i);
            if (!off[c] && over[c] && !overMarked[c]) {
                PlaceMark("+", centres[i]);
                overMarked[c] = 1;
            }
        }
        state->markedOver = overload;
    }
}

// Compares just this channel's flag with the one in the last marked word, so changes on other
// leads neither draw a mark nor update that word. With markReturn the return to normal is marked
// as well.
void MarkOneLead(uint16_t leadOff, uint16_t overload, int channel, int centre, LeadMarkState* state, bool markReturn)
{
    uint8_t now[kPrintLeads] = {};
    uint8_t before[kPrintLeads] = {};
    DecodeLeadOff(leadOff, now, nullptr);
    DecodeLeadOff(state->markedOff, before, nullptr);
    bool starred = false;
    if (now[channel] != before[channel]) {
        if (now[channel] || markReturn) {
            PlaceMark("*", centre);
            starred = true;
        }
        state->markedOff = leadOff;
    }
    state->seenOff = leadOff;
    uint8_t overNow[kPrintLeads] = {};
    uint8_t overBefore[kPrintLeads] = {};
    DecodeOverload(overload, overNow);
    DecodeOverload(state->markedOver, overBefore);
    state->seenOver = overload;
    if (overNow[channel] != overBefore[channel]) {
        // A star from this call or a lead that is off suppresses the plus, which would otherwise
        // share the star's place. The overload word is stored all the same.
        if ((overNow[channel] || markReturn) && !starred && !now[channel])
            PlaceMark("+", centre);
        state->markedOver = overload;
    }
}
