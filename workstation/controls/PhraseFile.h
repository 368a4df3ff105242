#pragma once

// Phrase files: the ready-made phrases of a phrase tree, with the tree's
// font and text colour, as XML.
//
//   <WORD><STYLE><Font nHeight=".." ... cFaceName=".."/><Color>n</Color></STYLE>
//         <Data><Item val="text" mod="0"><Item val="child"/></Item></Data></WORD>
//
// Rules:
// 1. Files are written as UTF-8 and say so in their declaration. Older files
//    declare "GBK" and hold the old code page's bytes; a file that is not
//    valid UTF-8 is read as GBK.
// 2. `mod="0"` marks a fixed entry; an element without `val`, or with an
//    empty one, is skipped with everything inside it; the element's name does
//    not matter. A `WORD` without `Data` holds its entries directly.
// 3. A face name keeps at most 31 characters.
// 4. The file is replaced atomically (platform/AtomicFile.h).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline constexpr size_t kMaxFaceNameChars = 31;
// The text colour of a tree whose colour was never set.
inline constexpr uint32_t kDefaultTreeTextColour = 0xFFFFFFFFU;

// The fields of the platform's logical-font record that the file keeps.
struct PhraseFont {
    int32_t nHeight = 0;
    int32_t nWidth = 0;
    int32_t nEscapement = 0;
    int32_t nOrientation = 0;
    int32_t nWeight = 0;
    uint8_t bItalic = 0;
    uint8_t bUnderline = 0;
    uint8_t cStrikeOut = 0;
    uint8_t nCharSet = 0;
    uint8_t nOutPrecision = 0;
    uint8_t nClipPrecision = 0;
    uint8_t nQuality = 0;
    uint8_t nPitchAndFamily = 0;
    std::string cFaceName;
    bool operator==(const PhraseFont&) const = default;
};

struct PhraseItem {
    std::string text;
    bool fixed = false;
    std::vector<PhraseItem> children;
    bool operator==(const PhraseItem&) const = default;
};

struct PhraseDocument {
    std::optional<PhraseFont> font; // absent: the parent window's font
    std::optional<uint32_t> colour; // 0x00BBGGRR, or kDefaultTreeTextColour
    std::vector<PhraseItem> items;  // top-level entries
    bool operator==(const PhraseDocument&) const = default;
};

enum class PhraseFileStatus { Ok, Missing, Unreadable, Damaged };

// Results: Ok with `doc` filled; Damaged (doc empty) when the text does not
// parse or its root is not WORD, `why` (when given) then saying why.
PhraseFileStatus ParsePhraseText(const std::string& bytes, PhraseDocument& doc, std::string* why = nullptr);
// Results: the file's bytes for the document.
std::string SerialisePhraseDocument(const PhraseDocument& doc);

// Reads a phrase file through the program files' door (ProgramFiles.h).
// Results: as PhraseFileStatus; `doc` is emptied first; for Unreadable and
// Damaged `why` says what is wrong, naming the file.
PhraseFileStatus ReadPhraseFile(const std::string& path, PhraseDocument& doc, std::string* why = nullptr);
// Results: true when the file holds the document; false (error says why)
// when it cannot be replaced, the old file then stays.
bool WritePhraseFile(const std::string& path, const PhraseDocument& doc, std::string* error = nullptr);

// Results: the face name cut to kMaxFaceNameChars characters.
std::string CutFaceName(const std::string& name);

// The texts of entries ticked by clicks, in click order. Each tick is kept
// with the entry it came from, so unticking one entry removes that entry's
// text only, never a text it happens to contain or an equal text of
// another entry.
class CClickOrder {
public:
    void Ticked(uint64_t entry, std::string text);
    void Unticked(uint64_t entry);
    void Clear() { m_ticks.clear(); }
    // Results: the texts, each followed by CR LF.
    std::string Text() const;

private:
    std::vector<std::pair<uint64_t, std::string>> m_ticks;
};
