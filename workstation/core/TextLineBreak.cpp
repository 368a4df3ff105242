#include "workstation/core/TextLineBreak.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace {

struct Character {
    std::string_view bytes;
    char32_t code = 0;
};

// The characters of UTF-8 text; a byte that starts no valid sequence stands
// for itself, so nothing is lost.
std::vector<Character> SplitCharacters(std::string_view text)
{
    std::vector<Character> characters;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 1;
                code = lead;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        characters.push_back({text.substr(i, length), code});
        i += length;
    }
    return characters;
}

bool IsBlank(char32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000;
}

// Characters set one em wide, between which Chinese and Japanese text may
// break.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3040 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::string Join(const std::vector<Character>& characters, size_t from, size_t to)
{
    std::string text;
    for (size_t i = from; i < to; ++i)
        text += characters[i].bytes;
    return text;
}

// Breaks one paragraph (no line feed in it) into `out`.
void BreakParagraph(const std::vector<Character>& c, int width, const std::function<int(const std::string&)>& widthOf,
                    OverlongPiece overlong, TextLines& out)
{
    // Pieces: from a break opportunity to the next; a piece's own text ends
    // before its trailing blanks.
    struct Piece {
        size_t begin, end, blanksFrom;
    };
    std::vector<Piece> pieces;
    size_t begin = 0;
    for (size_t i = 1; i <= c.size(); ++i) {
        bool breaks = i == c.size();
        if (!breaks) {
            breaks = MayBreakBetween(c[i - 1].code, c[i].code);
        }
        if (!breaks)
            continue;
        size_t blanksFrom = i;
        while (blanksFrom > begin && IsBlank(c[blanksFrom - 1].code))
            --blanksFrom;
        // A piece of blanks only (the paragraph's start) keeps them.
        pieces.push_back({begin, i, blanksFrom > begin ? blanksFrom : i});
        begin = i;
    }

    // The line being filled: characters [lineBegin, lineEnd) without the
    // trailing blanks of its last piece, which only count when another
    // piece follows on the same line.
    bool open = false;
    size_t lineBegin = 0, lineEnd = 0;
    const auto emit = [&] {
        out.lines.push_back(Join(c, lineBegin, lineEnd));
        open = false;
    };
    for (const Piece& piece : pieces) {
        if (open && widthOf(Join(c, lineBegin, piece.blanksFrom)) <= width) {
            lineEnd = piece.blanksFrom;
            continue;
        }
        if (open)
            emit();
        lineBegin = piece.begin;
        lineEnd = piece.blanksFrom;
        open = true;
        if (widthOf(Join(c, lineBegin, lineEnd)) <= width)
            continue;
        out.overlong = true;
        if (overlong == OverlongPiece::Keep)
            continue;
        // At characters: as many as fit, at least one; a closing mark that
        // would start the next line takes the character before it along.
        while (lineEnd - lineBegin > 1 && widthOf(Join(c, lineBegin, lineEnd)) > width) {
            size_t fit = lineBegin + 1;
            while (fit + 1 < lineEnd && widthOf(Join(c, lineBegin, fit + 1)) <= width)
                ++fit;
            while (fit - lineBegin > 1 && IsClosingMark(c[fit].code))
                --fit;
            const size_t rest = lineEnd;
            lineEnd = fit;
            emit();
            lineBegin = fit;
            lineEnd = rest;
            open = true;
        }
    }
    if (open)
        emit();
    else
        out.lines.emplace_back();
}

} // namespace

bool IsClosingMark(char32_t c)
{
    static constexpr std::u32string_view kClosing = U",.;:?!)]}"
                                                    U"\u2019\u201D\u2025\u2026"
                                                    U"\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3019"
                                                    U"\u301B\u301E\u301F\u30FB"
                                                    U"\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF60"
                                                    U"\uFF61\uFF63\uFF64";
    return kClosing.find(c) != std::u32string_view::npos;
}

bool IsOpeningMark(char32_t c)
{
    static constexpr std::u32string_view kOpening = U"([{"
                                                    U"\u2018\u201C"
                                                    U"\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A\u301D"
                                                    U"\uFF08\uFF3B\uFF5B\uFF5F\uFF62";
    return kOpening.find(c) != std::u32string_view::npos;
}

bool MayBreakBetween(char32_t before, char32_t after)
{
    return !IsBlank(after) && !IsClosingMark(after) && !IsOpeningMark(before) &&
           (IsBlank(before) || IsWide(before) || IsWide(after));
}

TextLines BreakTextLines(const std::string& text, int width, const std::function<int(const std::string&)>& widthOf,
                         OverlongPiece overlong)
{
    TextLines out;
    const std::vector<Character> characters = SplitCharacters(text);
    std::vector<Character> paragraph;
    for (size_t i = 0; i <= characters.size(); ++i) {
        if (i < characters.size() && characters[i].code != '\n') {
            // CR LF ends a line as LF alone does.
            if (!(characters[i].code == '\r' && i + 1 < characters.size() && characters[i + 1].code == '\n'))
                paragraph.push_back(characters[i]);
            continue;
        }
        BreakParagraph(paragraph, width, widthOf, overlong, out);
        paragraph.clear();
    }
    return out;
}
