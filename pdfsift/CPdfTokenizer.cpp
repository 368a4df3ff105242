/*
 * Cuts PDF text into tokens: Next skips blanks and comments, picks the token's form by its first
 * byte and returns a kind with a byte range. TextOf turns that range back into text, so a token
 * belongs to the text it was read from. The position is the one state that changes between calls,
 * and it moves to the end of the token just returned.
 */
#include "pdfsift/CPdfTokenizer.h"

namespace pdfsift {

// A start past the end is pulled back to the size, so the first Next gives End.
CPdfTokenizer::CPdfTokenizer(Bytes text, size_t pos) : m_text(text), m_pos(pos < text.size() ? pos : text.size()) {}

bool CPdfTokenizer::IsDelimiter(unsigned char c)
{
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
        return true;
    default:
        return false;
    }
}

std::string_view CPdfTokenizer::TextOf(const Token& token) const
{
    return AsText(m_text.subspan(token.start, token.end - token.start));
}

size_t CPdfTokenizer::FindStringClose(Bytes text, size_t from)
{
    // Depth counts the inner parentheses still open. For "(a(b)c)" with from 1, the ")" at 4
    // brings depth back to 0 and the one at 6 is returned.
    size_t depth = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '\\') {
            ++i; // the escaped byte, whatever it is
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (depth == 0) {
                return i;
            }
            --depth;
        }
    }
    return kNotFound;
}

CPdfTokenizer::Token CPdfTokenizer::Next()
{
    const size_t size = m_text.size();
    // White space and comments.
    while (m_pos < size) {
        if (IsPdfWhitespace(m_text[m_pos])) {
            ++m_pos;
        } else if (m_text[m_pos] == '%') {
            while (m_pos < size && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') {
                ++m_pos;
            }
        } else {
            break;
        }
    }
    Token token;
    token.start = m_pos;
    if (m_pos >= size) {
        token.end = m_pos;
        return token;
    }
    const unsigned char c = m_text[m_pos];
    auto finish = [&](Kind kind, size_t end) {
        token.kind = kind;
        token.end = end;
        m_pos = end;
        return token;
    };
    switch (c) {
    case '(': {
        const size_t close = FindStringClose(m_text, m_pos + 1);
        return close == kNotFound ? finish(Kind::Bad, size) : finish(Kind::LiteralString, close + 1);
    }
    case '<': {
        // The pair must be tested before the hex string, or "<<" would be taken as a string
        // running to the next ">".
        if (m_pos + 1 < size && m_text[m_pos + 1] == '<') {
            return finish(Kind::DictOpen, m_pos + 2);
        }
        const size_t close = FindBytes(m_text, ">", m_pos + 1);
        return close == kNotFound ? finish(Kind::Bad, size) : finish(Kind::HexString, close + 1);
    }
    case '>':
        if (m_pos + 1 < size && m_text[m_pos + 1] == '>') {
            return finish(Kind::DictClose, m_pos + 2);
        }
        return finish(Kind::Bad, m_pos + 1);
    case '[':
        return finish(Kind::ArrayOpen, m_pos + 1);
    case ']':
        return finish(Kind::ArrayClose, m_pos + 1);
    case '{':
    case '}':
        return finish(Kind::Keyword, m_pos + 1);
    case ')':
        return finish(Kind::Bad, m_pos + 1);
    default:
        break;
    }
    // The first byte is taken untested because a name's "/" is itself a delimiter; testing it
    // would give an empty token and no progress.
    size_t end = m_pos + 1;
    while (end < size && !IsPdfWhitespace(m_text[end]) && !IsDelimiter(m_text[end])) {
        ++end;
    }
    if (c == '/') {
        return finish(Kind::Name, end);
    }
    // A number is an optional sign, digits and at most one point.
    const std::string_view word = AsText(m_text.subspan(m_pos, end - m_pos));
    size_t i = (word[0] == '+' || word[0] == '-') ? 1 : 0;
    bool digits = false;
    bool point = false;
    bool number = i < word.size();
    for (; i < word.size() && number; ++i) {
        if (word[i] >= '0' && word[i] <= '9') {
            digits = true;
        } else if (word[i] == '.' && !point) {
            point = true;
        } else {
            number = false;
        }
    }
    // A sign or point without a digit is a keyword, and so is "1.2.3"; "-.5" is a number.
    return finish(number && digits ? Kind::Number : Kind::Keyword, end);
}

} // namespace pdfsift
