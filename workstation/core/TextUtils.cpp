/*
 * Converts bytes to and from Base64, removes substrings and splits text into lines. Both Base64
 * functions can be called without an output buffer to learn the size and again with one to fill
 * it. The decoder's first answer is an upper bound, so the count from the second call is the one
 * to use.
 */
#include "workstation/core/TextUtils.h"

#include "workstation/core/CTokenArray.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Results: the 6-bit value of an alphabet character, -1 for any other byte.
int SextetOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool IsTrailingSpace(unsigned char c)
{
    return c == '\t' || c == ' ' || c == '\n' || c == '\r';
}

} // namespace

int Base64Encode(const uint8_t* data, int length, char* out)
{
    if (data == nullptr || length < 0)
        return -1;
    // Rounds up to whole groups: 4 bytes give 4 * (6 / 3) = 8 characters. The 64-bit arithmetic
    // keeps lengths near INT32_MAX from overflowing before the range test.
    const long long encoded = 4LL * ((static_cast<long long>(length) + 2) / 3);
    if (encoded > INT32_MAX)
        return -1;
    if (out != nullptr) {
        char* o = out;
        int i = 0;
        for (; i + 3 <= length; i += 3) {
            const uint32_t v = (uint32_t {data[i]} << 16) | (uint32_t {data[i + 1]} << 8) | data[i + 2];
            *o++ = kAlphabet[(v >> 18) & 63];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = kAlphabet[(v >> 6) & 63];
            *o++ = kAlphabet[v & 63];
        }
        if (length - i == 1) {
            // The 8 bits are filled with zeros to two sextets: byte 255 gives 63 and 48, written
            // as /w==.
            const uint32_t v = uint32_t {data[i]} << 16;
            *o++ = kAlphabet[(v >> 18) & 63];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = '=';
            *o++ = '=';
        } else if (length - i == 2) {
            const uint32_t v = (uint32_t {data[i]} << 16) | (uint32_t {data[i + 1]} << 8);
            *o++ = kAlphabet[(v >> 18) & 63];
            *o++ = kAlphabet[(v >> 12) & 63];
            *o++ = kAlphabet[(v >> 6) & 63];
            *o++ = '=';
        }
        *o = '\0';
    }
    return static_cast<int>(encoded);
}

int Base64Decode(const char* text, int length, uint8_t* out)
{
    if (text == nullptr || length < 0)
        return -1;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    int begin = 0;
    for (; begin < length; ++begin) {
        if (t[begin] >= 128)
            return -2;
        if (t[begin] != '\t' && t[begin] != ' ')
            break;
    }
    int end = length;
    // Trimming stops at three characters, so a lone line feed fails the length test below, while a
    // text of blanks only has already moved begin to the end and decodes to 0 bytes.
    while (end - begin > 3 && IsTrailingSpace(t[end - 1]))
        --end;
    const int remaining = end - begin;
    if (remaining % 4 != 0)
        return -2;
    const int upperBound = remaining / 4 * 3;
    if (out == nullptr)
        return upperBound;

    // Groups are written as they are decoded, so a bad character later on returns -2 with the
    // earlier bytes already in out.
    int written = 0;
    for (int g = begin; g < end; g += 4) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = t[g + k];
            if (c >= 128)
                return -2;
            if (c == '=') {
                // A group may end early only after two or three characters.
                if (k < 2)
                    return -2;
                // Moves the sextets read so far to the top of the 24 bits. For /w==, k is 2 and v
                // is 0xFF0; shifted by 12 it becomes 0xFF0000, whose top byte is 255.
                v <<= 6 * (4 - k);
                out[written++] = static_cast<uint8_t>(v >> 16);
                if (k == 3)
                    out[written++] = static_cast<uint8_t>(v >> 8);
                return written;
            }
            const int s = SextetOf(c);
            if (s < 0)
                return -2;
            v = (v << 6) | static_cast<uint32_t>(s);
        }
        out[written++] = static_cast<uint8_t>(v >> 16);
        out[written++] = static_cast<uint8_t>(v >> 8);
        out[written++] = static_cast<uint8_t>(v);
    }
    return upperBound;
}

int RemoveSubstring(std::string& text, const std::string& part)
{
    // An empty part would match at start forever without advancing it.
    if (part.empty())
        return 0;
    int removed = 0;
    std::string result;
    result.reserve(text.size());
    std::string::size_type start = 0;
    for (;;) {
        // The search resumes after each match in the original text, so a match formed by a removal
        // stays: taking ab out of aabb leaves ab and returns 1.
        const auto p = text.find(part, start);
        if (p == std::string::npos)
            break;
        result.append(text, start, p - start);
        start = p + part.size();
        ++removed;
    }
    if (removed == 0)
        return 0;
    result.append(text, start, std::string::npos);
    text = std::move(result);
    return removed;
}

void SplitIntoLines(const std::string& text, std::vector<std::string>& lines)
{
    std::string copy;
    copy.reserve(text.size());
    for (char c : text) {
        // Drops carriage returns anywhere, not just before a line feed, so one in mid-line joins
        // its neighbours.
        if (c != '\r')
            copy.push_back(c);
    }
    const CTokenArray fields(copy, "\n");
    for (const std::string& field : fields.Fields()) {
        if (!field.empty())
            lines.push_back(field);
    }
}
