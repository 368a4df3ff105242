#pragma once

// Where a text drawn in a given width breaks into lines. The windows'
// shared text wrapper (ui/DrawingUtils.h) measures the text in its font;
// the breaking is decided here.
//
// 1. A line feed ends a line (CR LF counts as one).
// 2. Elsewhere a line may break only after a run of blanks, or between two
//    characters of which one is wide (CJK ideographs, kana, hangul, CJK
//    and fullwidth punctuation): a word, also a Latin word inside Chinese
//    text, stays whole.
// 3. Never before a closing mark (。，、；：？！）》」 and the like, and
//    the ASCII , . ; : ? ! ) ] }), never after an opening one (（《「 ...):
//    a closing mark goes with the character before it.
// 4. Each line takes as many pieces as fit the width; the blanks at a
//    break are dropped.
// 5. A piece wider than the width on a line of its own is overlong: it is
//    kept whole (the caller decides: smaller type, an ellipsis) or, for
//    texts such as a file path that must show whole, broken at characters.

#include <functional>
#include <string>
#include <vector>

enum class OverlongPiece {
    Keep,  // whole on its own line, wider than the width
    Break, // at the last character that fits (at least one a line)
};

struct TextLines {
    std::vector<std::string> lines; // UTF-8; at least one, maybe empty
    bool overlong = false;          // some piece was wider than the width
};

// widthOf: the width of a UTF-8 text in the font the lines are drawn in.
// Results: the lines of the UTF-8 text in `width` (rules above).
TextLines BreakTextLines(const std::string& text, int width, const std::function<int(const std::string&)>& widthOf,
                         OverlongPiece overlong);

// Results: whether the code point is a closing mark that never starts a
// line, or an opening one that never ends one (rule 3).
bool IsClosingMark(char32_t c);
bool IsOpeningMark(char32_t c);

// Results: whether a line may break between two neighbouring characters
// (rules 2 and 3): after a blank, or between two characters of which one
// is wide, never before a blank or a closing mark, never after an opening
// mark.
bool MayBreakBetween(char32_t before, char32_t after);
