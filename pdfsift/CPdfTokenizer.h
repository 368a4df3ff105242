#pragma once
// Splits PDF syntax into tokens. It reads only inside its text and moves
// forward on every call, so a loop over Next() always ends; a string that
// is not closed gives a Bad token that runs to the end of the text.

#include "pdfsift/PdfBytes.h"

#include <string_view>

namespace pdfsift {

class CPdfTokenizer {
public:
    enum class Kind {
        End,
        Bad,
        Name,
        Number,
        LiteralString,
        HexString,
        DictOpen,
        DictClose,
        ArrayOpen,
        ArrayClose,
        Keyword,
    };

    struct Token {
        Kind kind = Kind::End;
        size_t start = 0; // byte range of the token in the text
        size_t end = 0;
    };

    explicit CPdfTokenizer(Bytes text, size_t pos = 0);

    // Result: the next token after white space and comments; End at the end.
    Token Next();

    size_t Position() const { return m_pos; }
    std::string_view TextOf(const Token& token) const;

    // Result: the position of the ")" that closes a literal string whose
    // body goes on at from (escapes and balanced inner parentheses are
    // honoured); kNotFound when the string is not closed.
    static size_t FindStringClose(Bytes text, size_t from);

    static bool IsDelimiter(unsigned char c);

private:
    Bytes m_text;
    size_t m_pos;
};

} // namespace pdfsift
