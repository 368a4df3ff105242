// make_pinyin_map: builds the cart's pinyin dictionary from Unicode's Unihan
// readings (Unihan_Readings.txt on standard input).
//
//   bzcat Unihan_Readings.txt.bz2 | make_pinyin_map OUTPUT
//
// Output format (what the cart's input method reads): GB2312 text with CR LF
// line ends and an empty first line; each line a tone-less syllable in
// lower-case letters (u with umlaut as "v"), a tab and candidate characters,
// each followed by one space. A syllable's candidates are ordered by how
// often the character is read so (kHanyuPinlu), then by GB2312 code, and
// split over lines of at most kPerLine characters. Characters outside
// GB2312 are left out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kPerLine = 40;

std::string Utf8(uint32_t cp)
{
    std::string out;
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
    return out;
}

// The GB2312 bytes of one character; empty when it has none.
std::string ToGb2312(iconv_t cd, uint32_t cp)
{
    std::string in = Utf8(cp);
    char* src = in.data();
    size_t srcLeft = in.size();
    char buffer[8];
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
        return {};
    const size_t n = sizeof buffer - dstLeft;
    if (n != 2)
        return {};
    return std::string(buffer, n);
}

// A reading with tone marks as a plain syllable ("zhōng" -> "zhong", "lǜ" -> "lv").
std::string Toneless(const std::string& reading)
{
    static const std::map<std::string, char> kMarked = {
        {"ā", 'a'}, {"á", 'a'}, {"ǎ", 'a'}, {"à", 'a'}, {"ē", 'e'}, {"é", 'e'}, {"ě", 'e'}, {"è", 'e'},
        {"ī", 'i'}, {"í", 'i'}, {"ǐ", 'i'}, {"ì", 'i'}, {"ō", 'o'}, {"ó", 'o'}, {"ǒ", 'o'}, {"ò", 'o'},
        {"ū", 'u'}, {"ú", 'u'}, {"ǔ", 'u'}, {"ù", 'u'}, {"ǖ", 'v'}, {"ǘ", 'v'}, {"ǚ", 'v'}, {"ǜ", 'v'},
        {"ü", 'v'}, {"ń", 'n'}, {"ň", 'n'}, {"ǹ", 'n'}, {"ḿ", 'm'}, {"ế", 'e'}, {"ề", 'e'}, {"ê", 'e'},
    };
    std::string out;
    for (size_t i = 0; i < reading.size();) {
        const unsigned char c = static_cast<unsigned char>(reading[i]);
        if (c < 0x80) {
            if (c >= 'a' && c <= 'z')
                out += static_cast<char>(c);
            else if (c >= 'A' && c <= 'Z')
                out += static_cast<char>(c - 'A' + 'a');
            else
                return {};
            ++i;
            continue;
        }
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // A tone mark may come as a combining character after the letter.
        const std::string piece = reading.substr(i, length);
        const auto it = kMarked.find(piece);
        if (it != kMarked.end())
            out += it->second;
        else if (piece != "\xCC\x80" && piece != "\xCC\x81" && piece != "\xCC\x84" && piece != "\xCC\x8C")
            return {};
        i += length;
    }
    return out;
}

struct Candidate {
    std::string gb;
    long frequency;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT < Unihan_Readings.txt\n", argv[0]);
        return 2;
    }
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        return 1;
    }
    // syllable -> character -> best frequency of that reading
    std::map<std::string, std::map<std::string, long>> table;
    std::string line;
    size_t readings = 0;
    while (std::getline(std::cin, line)) {
        if (line.rfind("U+", 0) != 0)
            continue;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? std::string::npos : line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos)
            continue;
        const std::string field = line.substr(tab1 + 1, tab2 - tab1 - 1);
        if (field != "kHanyuPinlu" && field != "kMandarin")
            continue;
        const uint32_t cp = static_cast<uint32_t>(std::stoul(line.substr(2, tab1 - 2), nullptr, 16));
        const std::string gb = ToGb2312(cd, cp);
        if (gb.empty())
            continue;
        std::istringstream values(line.substr(tab2 + 1));
        std::string value;
        while (values >> value) {
            long frequency = 0;
            const size_t paren = value.find('(');
            if (paren != std::string::npos) {
                frequency = std::atol(value.c_str() + paren + 1);
                value.resize(paren);
            }
            const std::string syllable = Toneless(value);
            if (syllable.empty())
                continue;
            long& best = table[syllable][gb];
            best = std::max(best, frequency);
            ++readings;
        }
    }
    iconv_close(cd);
    if (table.empty()) {
        std::fprintf(stderr, "make_pinyin_map: no readings on the input\n");
        return 1;
    }

    std::string out = "\r\n";
    for (const auto& [syllable, characters] : table) {
        std::vector<Candidate> list;
        for (const auto& [gb, frequency] : characters)
            list.push_back({gb, frequency});
        std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
            if (a.frequency != b.frequency)
                return a.frequency > b.frequency;
            return a.gb < b.gb;
        });
        for (size_t i = 0; i < list.size(); i += kPerLine) {
            out += syllable + "\t";
            for (size_t j = i; j < std::min(list.size(), i + kPerLine); ++j)
                out += list[j].gb + " ";
            out += "\r\n";
        }
    }
    const std::string temporary = std::string(argv[1]) + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out;
        if (!file) {
            std::fprintf(stderr, "make_pinyin_map: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[1]) != 0) {
        std::perror("rename");
        return 1;
    }
    std::fprintf(stderr, "make_pinyin_map: %zu syllables from %zu readings\n", table.size(), readings);
    return 0;
}
