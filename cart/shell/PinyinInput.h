// The pinyin input method of the on-screen keyboard: the dictionary file
// "pinyin.map" (GB2312, CR LF line ends, a leading empty line; each line a
// syllable, a tab and the candidates, each followed by one space) and the
// paging of a syllable's candidates, ten characters a page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kPinyinMapFile = "pinyin.map";
inline constexpr size_t kCandidateListMax = 511; // bytes of the joined candidate list
inline constexpr int kCandidatePageChars = 10;
inline constexpr int kCandidatePagesMax = 21;

class CPinyinDictionary {
public:
    // Reads the whole file. Results: false when it cannot be read (no
    // candidates are offered then).
    bool Load(const std::string& path);
    void SetText(std::string text) { m_text = std::move(text); }
    bool Empty() const { return m_text.empty(); }

    // The candidates of a syllable (leading spaces skipped) in GB2312: the
    // texts of every line of that syllable joined in file order, at most
    // kCandidateListMax bytes, cut at a whole candidate.
    std::string Lookup(std::string_view syllable) const;

private:
    std::string m_text;
};

// One candidate of a list.
struct PinyinCandidate {
    std::string gb; // GB2312 bytes
    int chars;      // its characters (two bytes each)
};

// The candidates of a joined list, in order.
std::vector<PinyinCandidate> SplitCandidates(std::string_view list);

// The first candidate index of every page: a page takes candidates while
// their characters stay within ten (and at most ten candidates); at most 21
// pages.
std::vector<size_t> CandidatePages(const std::vector<PinyinCandidate>& candidates);
