#include "workstation/core/HtmlLineBreaks.h"

#include "workstation/core/TextLineBreak.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// Text characters a mark never touches: none yet, a blank, an entity.
constexpr char32_t kNoBreak = 0;

// The code point at `at` and its length in bytes; a byte that starts no
// valid sequence stands for itself.
char32_t DecodeAt(std::string_view text, size_t at, size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
        if ((next & 0xC0) != 0x80) {
            length = 1;
            return lead;
        }
        code = (code << 6) | (next & 0x3F);
    }
    return code;
}

bool IsHtmlBlank(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0x3000;
}

// The lower-case name of the tag that starts at `tag` ("<b ...>", "</td>").
std::string TagName(std::string_view tag)
{
    size_t i = 1;
    if (i < tag.size() && tag[i] == '/')
        ++i;
    std::string name;
    while (i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])))
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i++])));
    return name;
}

// Elements whose text is no running text of the page.
bool KeepsItsText(const std::string& name)
{
    static const std::array<std::string_view, 5> kNames = {"title", "script", "style", "pre", "textarea"};
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// The length of the entity at `at` ("&amp;", "&#8203;"), 0 when none.
size_t EntityLength(std::string_view text, size_t at)
{
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#')
        ++i;
    const size_t first = i;
    while (i < text.size() && i - at < 12 && std::isalnum(static_cast<unsigned char>(text[i])))
        ++i;
    return i > first && i < text.size() && text[i] == ';' ? i + 1 - at : 0;
}

} // namespace

std::string MarkHtmlLineBreaks(std::string_view html, std::string_view mark)
{
    std::string out;
    out.reserve(html.size() + html.size() / 4);
    char32_t previous = kNoBreak;
    std::string keptUntil; // the element whose text is kept as it is
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] == '<') {
            size_t end;
            if (html.substr(i, 4) == "<!--") {
                end = html.find("-->", i + 4);
                end = end == std::string_view::npos ? html.size() : end + 3;
            } else {
                end = html.find('>', i);
                end = end == std::string_view::npos ? html.size() : end + 1;
            }
            const std::string_view tag = html.substr(i, end - i);
            out += tag;
            i = end;
            const std::string name = TagName(tag);
            const bool closing = tag.size() > 1 && tag[1] == '/';
            if (!keptUntil.empty()) {
                if (closing && name == keptUntil)
                    keptUntil.clear();
            } else if (!closing && KeepsItsText(name)) {
                keptUntil = name;
                previous = kNoBreak;
            }
            continue;
        }
        if (!keptUntil.empty()) {
            out += html[i++];
            continue;
        }
        if (html[i] == '&') {
            if (const size_t length = EntityLength(html, i); length > 0) {
                out += html.substr(i, length);
                i += length;
                previous = kNoBreak;
                continue;
            }
        }
        size_t length = 1;
        const char32_t code = DecodeAt(html, i, length);
        const bool joins = IsHtmlBlank(code) || code == 0xA0;
        if (previous != kNoBreak && !joins && MayBreakBetween(previous, code))
            out += mark;
        out += html.substr(i, length);
        i += length;
        previous = joins ? kNoBreak : code;
    }
    return out;
}
