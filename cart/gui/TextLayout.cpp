/*
 * Decodes and encodes UTF-8, moves by whole characters and breaks text into lines. Measuring a
 * character, stepping back and wrapping all build on DecodeUtf8 and its rule that a bad byte
 * counts as one character. BreakLines cuts at newlines and, when wrapping, hands each non-empty
 * paragraph to WrapParagraph, which takes widths from the caller's measure function.
 */
#include "cart/gui/TextLayout.h"

#include <algorithm>
#include <cstring>

uint32_t DecodeUtf8(std::string_view text, size_t& pos)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // pos must be below text.size(), since this byte is read unchecked.
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    // extra is the number of continuation bytes to follow; -1 marks a byte that cannot lead a
    // character.
    int extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (extra < 0 || pos + extra >= text.size()) {
        ++pos;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's 5, 4 or 3 value bits. C3 A9 gives 3, then 3 << 6 | 0x29 =
    // 0xE9.
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are refused.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += extra + 1;
    return cp;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t Utf8CharLength(std::string_view text, size_t pos)
{
    size_t next = pos;
    DecodeUtf8(text, next);
    return next - pos;
}

size_t Utf8PrevChar(std::string_view text, size_t pos)
{
    if (pos == 0)
        return 0;
    size_t start = pos - 1;
    // Step back over continuation bytes, at most three.
    for (int i = 0; i < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++i)
        --start;
    // The character found must end exactly at pos. For "a" and a stray A9, pos 2 steps back to 0,
    // but "a" ends at 1, so the stray byte counts alone and the result is 1.
    if (start + Utf8CharLength(text, start) != pos)
        return pos - 1; // not a valid sequence: one byte back
    return start;
}

size_t Utf8CharStart(std::string_view text, size_t pos)
{
    pos = std::min(pos, text.size());
    while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
        --pos;
    return pos;
}

size_t CopyTextOut(std::string_view text, char* out, size_t size)
{
    if (!out || size == 0)
        return 0;
    // One byte is kept for the terminator. The bytes 61 C3 A9 with size 3 leave room for two,
    // which would split C3 A9, so only 61 is copied.
    size_t n = Utf8CharStart(text, std::min(text.size(), size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n;
}

bool IsWideChar(uint32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

namespace {

void WrapParagraph(std::string_view para, int maxWidth, const std::function<int(std::string_view)>& measure,
                   std::vector<std::string_view>& lines)
{
    while (!para.empty()) {
        if (measure(para) <= maxWidth) {
            lines.push_back(para);
            return;
        }
        // Longest prefix that fits, and the last break opportunity in it.
        size_t pos = 0, fit = 0, lastBreak = 0, resume = 0;
        // With one unit per character and maxWidth 4, "ab cd" fits up to the c; the break noted at
        // the space gives "ab", and the rest resumes at "cd".
        while (pos < para.size()) {
            size_t start = pos;
            uint32_t cp = DecodeUtf8(para, pos);
            if (measure(para.substr(0, pos)) > maxWidth)
                break;
            fit = pos;
            if (cp == ' ' || cp == '\t') {
                lastBreak = start; // the space is dropped
                resume = pos;
            } else if (IsWideChar(cp)) {
                lastBreak = pos;
                resume = pos;
            } else if (pos < para.size()) {
                size_t peek = pos;
                if (IsWideChar(DecodeUtf8(para, peek))) {
                    lastBreak = pos;
                    resume = pos;
                }
            }
        }
        // Taking one character regardless guarantees progress, so the loop ends even for a width
        // of 0.
        if (fit == 0)
            fit = Utf8CharLength(para, 0); // not even one character fits
        // 0 means no break was found; a space at the very start also gives 0, so it cannot produce
        // an empty line.
        if (lastBreak == 0) {
            lines.push_back(para.substr(0, fit));
            para.remove_prefix(fit);
        } else {
            lines.push_back(para.substr(0, lastBreak));
            para.remove_prefix(resume);
        }
        // Needed when the space itself did not fit: "abcd ef" at width 4 is cut after the d, and
        // the next line must not start with the space.
        while (!para.empty() && para.front() == ' ')
            para.remove_prefix(1);
    }
}

} // namespace

std::vector<std::string_view> BreakLines(std::string_view text, int maxWidth, bool wrap,
                                         const std::function<int(std::string_view)>& measure)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view para = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!para.empty() && para.back() == '\r')
            para.remove_suffix(1);
        // An empty paragraph is added directly, as WrapParagraph adds no line for it. Empty text
        // therefore gives one empty line, and a newline at the end adds a last empty one.
        if (wrap && !para.empty())
            WrapParagraph(para, maxWidth, measure, lines);
        else
            lines.push_back(para);
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}
