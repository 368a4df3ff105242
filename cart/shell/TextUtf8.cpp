/*
 * Checks UTF-8 strictly and finds where a text can be cut without splitting a character.
 * IsValidUtf8 steps from sequence to sequence, and Utf8CutLength uses it to decide whether
 * character boundaries mean anything in the text.
 */
#include "cart/shell/TextUtf8.h"

namespace {

// Length of the well-formed sequence at text, 0 when it is malformed.
size_t SequenceLength(const unsigned char* text, size_t available)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length;
    // The second byte has a narrower range after some lead bytes: E0 and F0 exclude overlong
    // forms, ED excludes surrogates and F4 excludes values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Tested before any following byte is read, so a sequence truncated at the end is malformed,
    // not overrun.
    if (available < length)
        return 0;
    if (text[1] < low || text[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

bool IsValidUtf8(const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        const size_t step = SequenceLength(bytes + i, length - i);
        if (step == 0)
            return false;
        i += step;
    }
    return true;
}

size_t Utf8CutLength(const char* text, size_t length, size_t maxLength)
{
    if (length <= maxLength)
        return length;
    // Text that is not UTF-8 is cut at the plain byte limit.
    if (!IsValidUtf8(text, length))
        return maxLength;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t cut = maxLength;
    // Steps back while the first dropped byte is a continuation byte. For 61 C3 A9 with a limit of
    // 2, byte 2 is A9, so the cut moves to 1 and the whole two-byte character goes.
    while (cut > 0 && (bytes[cut] & 0xC0) == 0x80)
        --cut;
    return cut;
}
