/*
 * Finds the candidates for a typed syllable and divides them into keyboard pages. The dictionary
 * stays in memory as one raw string and is searched as text, with no index. A lookup yields one
 * joined, space-separated list, which is then split into candidates and finally turned into page
 * start positions.
 */
#include "cart/shell/PinyinInput.h"

#include <fstream>
#include <iterator>

bool CPinyinDictionary::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Drops any earlier dictionary, so a failed load leaves nothing to look up.
        m_text.clear();
        return false;
    }
    m_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string CPinyinDictionary::Lookup(std::string_view syllable) const
{
    while (!syllable.empty() && syllable.front() == ' ')
        syllable.remove_prefix(1);
    std::string list;
    if (syllable.empty() || m_text.empty())
        return list;
    // Anchored at both ends: "an" matches neither "fan" nor "ang". The first entry is therefore
    // found only if a CR LF stands before it.
    const std::string needle = "\r\n" + std::string(syllable) + "\t";
    size_t at = m_text.find(needle);
    while (at != std::string::npos) {
        const size_t start = at + needle.size();
        const size_t end = m_text.find("\r\n", start);
        // A last line without its CR LF is ignored.
        if (end == std::string::npos)
            break;
        // Whole candidates only: each ends at its space.
        std::string_view line(m_text.data() + start, end - start);
        while (!line.empty()) {
            const size_t space = line.find(' ');
            const size_t length = space == std::string_view::npos ? line.size() : space + 1;
            // At 508 bytes a 5-byte candidate would make 513, over 511, so the lookup ends there;
            // shorter ones further on are not tried.
            if (list.size() + length > kCandidateListMax)
                return list;
            list.append(line.substr(0, length));
            line.remove_prefix(length);
        }
        // Resumes on the CR LF that closed this line, since it also opens the next; starting after
        // it would miss a neighbouring line of the same syllable.
        at = m_text.find(needle, end);
    }
    return list;
}

std::vector<PinyinCandidate> SplitCandidates(std::string_view list)
{
    std::vector<PinyinCandidate> candidates;
    while (!list.empty()) {
        const size_t space = list.find(' ');
        const std::string_view gb = list.substr(0, space);
        // Drops the empty pieces that doubled or leading spaces produce.
        if (!gb.empty())
            candidates.push_back({std::string(gb), static_cast<int>(gb.size() / 2)});
        if (space == std::string_view::npos)
            break;
        list.remove_prefix(space + 1);
    }
    return candidates;
}

std::vector<size_t> CandidatePages(const std::vector<PinyinCandidate>& candidates)
{
    std::vector<size_t> pages;
    size_t i = 0;
    while (i < candidates.size() && static_cast<int>(pages.size()) < kCandidatePagesMax) {
        pages.push_back(i);
        int chars = 0;
        int taken = 0;
        // Character counts 4, 4, 3 start pages at 0 and 2, because 11 exceeds ten. The taken == 0
        // case gives an overlong candidate a page of its own; without it the index would not
        // advance.
        while (i < candidates.size() && taken < 10 &&
               (taken == 0 || chars + candidates[i].chars <= kCandidatePageChars)) {
            chars += candidates[i].chars;
            ++taken;
            ++i;
        }
    }
    return pages;
}
