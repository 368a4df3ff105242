/*
 * Converts text between encodings with iconv, and measures or cuts UTF-8 and GBK text without
 * splitting a character. Every conversion runs through one loop, either strict, where the first
 * bad input fails it, or lenient, where a replacement mark is put in. Code page numbers are first
 * mapped to iconv names. The cutting functions share one walk that is given the character length
 * rule of the encoding, and the UTF-8 rule also serves validation and the skipping of bad input.
 */
#include "platform/TextEncoding.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

namespace {

// Owns one iconv descriptor.
class Converter {
public:
    // The arguments change places here: iconv_open takes the target encoding first.
    Converter(const char* from, const char* to) : m_cd(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (Valid())
            ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as -1 cast to the descriptor type, not as null.
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

bool IsUtf8Name(const char* name)
{
    return ::strcasecmp(name, "UTF-8") == 0 || ::strcasecmp(name, "UTF8") == 0;
}

// Result: the length of the valid UTF-8 character at the front of text, or 0
// when the front byte does not begin one.
std::size_t Utf8CharLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80)
        return 1;
    std::size_t length;
    // Only the second byte has a range that depends on the first. E0 80 80 fails because 80 is
    // below A0, while E0 A0 80 passes with length 3.
    unsigned char min1 = 0x80;
    unsigned char max1 = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            min1 = 0xA0; // overlong
        if (b0 == 0xED)
            max1 = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            min1 = 0x90; // overlong
        if (b0 == 0xF4)
            max1 = 0x8F; // above U+10FFFF
    } else {
        // Lands here for a stray continuation byte, for C0 and C1, which could only begin overlong
        // forms, and for F5 and above.
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        const unsigned char lo = i == 1 ? min1 : 0x80;
        const unsigned char hi = i == 1 ? max1 : 0xBF;
        if (b < lo || b > hi)
            return 0;
    }
    return length;
}

// Gives 0 only for empty text. A lead byte without a fitting trail byte counts as a single byte,
// so a walk over damaged text still moves on.
std::size_t GbkCharLength(std::string_view text)
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x81 || lead == 0xFF || text.size() < 2)
        return 1;
    const auto trail = static_cast<unsigned char>(text[1]);
    return (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) ? 2 : 1;
}

// Walks from the front because a byte alone does not tell where a character starts: a GBK trail
// byte may look like a lead byte or an ASCII letter. With two 3-byte UTF-8 characters and maxBytes
// 4, the walk stops at 3.
template <typename CharLength>
std::size_t PrefixLength(std::string_view text, std::size_t maxBytes, CharLength charLength)
{
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = charLength(text.substr(at));
        // An invalid byte counts as one character; a step of 0 would loop forever.
        if (length == 0)
            length = 1;
        if (at + length > maxBytes)
            break;
        at += length;
    }
    return at;
}

// Runs the conversion. With lenient set, invalid or unconvertible input is
// replaced; without it, the first such input fails the conversion.
bool Run(std::string_view text, const char* from, const char* to, bool lenient, std::string& out)
{
    // The output is cleared before the input is read, so text must not point into out. It is
    // filled again only on success.
    out.clear();
    Converter converter(from, to);
    if (!converter.Valid())
        return false;
    const char* replacement = IsUtf8Name(to) ? "\xEF\xBF\xBD" : "?";
    const bool fromUtf8 = IsUtf8Name(from);

    std::string result;
    result.reserve(text.size() * 2 + 16);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buffer[4096];
    for (;;) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // Once the input is used up, the call with null input writes out any closing shift
        // sequence the target encoding needs.
        const std::size_t done = inLeft > 0 ? ::iconv(converter.Get(), &in, &inLeft, &outPtr, &outLeft)
                                            : ::iconv(converter.Get(), nullptr, nullptr, &outPtr, &outLeft);
        // Saved at once, as the append below may allocate and change errno.
        const int err = errno;
        // A failing call may still have converted the part before the bad input, so its output is
        // kept in every case.
        result.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (done != static_cast<std::size_t>(-1)) {
            if (inLeft == 0 && outPtr == buffer)
                break;
            continue;
        }
        // The buffer was full, not the text bad: in and inLeft already stand at the rest, and the
        // next turn goes on with an empty buffer.
        if (err == E2BIG)
            continue;
        if (!lenient || (err != EILSEQ && err != EINVAL))
            return false;
        // Skip one bad unit: a whole UTF-8 character that `to` cannot hold, or one invalid byte.
        std::size_t skip = fromUtf8 ? Utf8CharLength(std::string_view(in, inLeft)) : 0;
        // EINVAL means the text ends inside a character, so the whole rest becomes one mark.
        // Otherwise a valid 4-byte UTF-8 character missing from the target is skipped whole and
        // gives one mark, not four.
        if (skip == 0 || err == EINVAL)
            skip = err == EINVAL ? inLeft : 1;
        in += skip;
        inLeft -= skip;
        result += replacement;
    }
    out.swap(result);
    return true;
}

} // namespace

// Returns null for a number not in the table; callers must test for it before passing the name on.
const char* CodePageName(int codePage)
{
    switch (codePage) {
    case 936:
        return "GBK";
    case 950:
        return "BIG5";
    case 54936:
        return "GB18030";
    case 20936:
        return "GB2312";
    case 437:
        return "CP437";
    case 850:
        return "CP850";
    case 866:
        return "CP866";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 949:
        return "CP949";
    case 1250:
        return "CP1250";
    case 1251:
        return "CP1251";
    case 1252:
        return "CP1252";
    case 1253:
        return "CP1253";
    case 1254:
        return "CP1254";
    case 1255:
        return "CP1255";
    case 1256:
        return "CP1256";
    case 1257:
        return "CP1257";
    case 1258:
        return "CP1258";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28595:
        return "ISO-8859-5";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

bool ConvertText(std::string_view text, const char* from, const char* to, std::string& out)
{
    if (!Run(text, from, to, false, out)) {
        out.clear();
        return false;
    }
    return true;
}

// An encoding name iconv does not know gives an empty string, which looks the same as the result
// for empty input.
std::string ConvertTextLenient(std::string_view text, const char* from, const char* to)
{
    std::string out;
    if (!Run(text, from, to, true, out))
        out.clear();
    return out;
}

std::string GbkToUtf8(std::string_view gbk)
{
    return ConvertTextLenient(gbk, kGbk, kUtf8);
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return ConvertTextLenient(utf8, kUtf8, kGbk);
}

// Text of an unknown code page is passed through byte for byte, so the result is then not
// necessarily UTF-8.
std::string CodePageToUtf8(std::string_view text, int codePage)
{
    const char* name = CodePageName(codePage);
    return name ? ConvertTextLenient(text, name, kUtf8) : std::string(text);
}

std::string Utf8ToCodePage(std::string_view utf8, int codePage)
{
    const char* name = CodePageName(codePage);
    return name ? ConvertTextLenient(utf8, kUtf8, name) : std::string(utf8);
}

// Leaves bytes outside A to Z alone and does not depend on the locale, unlike tolower.
char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    return true;
}

// Steps one whole character at a time; empty text is valid.
bool IsValidUtf8(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t length = Utf8CharLength(text);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes)
{
    return PrefixLength(text, maxBytes, Utf8CharLength);
}

std::size_t GbkPrefixLength(std::string_view text, std::size_t maxBytes)
{
    return PrefixLength(text, maxBytes, GbkCharLength);
}

std::string TruncateUtf8(std::string_view text, std::size_t maxBytes)
{
    return std::string(text.substr(0, Utf8PrefixLength(text, maxBytes)));
}

// The result may be shorter than maxBytes: an ASCII letter followed by a two-byte character, cut
// to 2, leaves only the letter.
std::string TruncateGbk(std::string_view text, std::size_t maxBytes)
{
    return std::string(text.substr(0, GbkPrefixLength(text, maxBytes)));
}
