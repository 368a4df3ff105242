/*
 * Turns lead amplitudes into wave names, the rhythm globals into flags and set statement flags
 * into texts. Both text loaders read the conclusion file whole, look up each set index by its key
 * and copy the entry into fixed slots from a high number down, so the returned number shows how
 * many were used. SetResultFlags reads g_bIrregularRR and g_nRhythmCode, which must hold this
 * case's values before the call.
 */
#include "cart/analysis/Statements.h"

#include "platform/AtomicFile.h"

#include <cstdio>
#include <cstring>

// Amplitudes from -29 to 29 add no letter, and exactly 500 either way still gives a small one.
// With Q -100, R 900, S -600 and the rest 0 the name is "qRS".
void GetQrsMorphology(const EcgLeadMeasure* lead, MorphologyNames names)
{
    for (int l = 0; l < kLeadCount; ++l) {
        const EcgLeadMeasure& m = lead[l];
        std::string name;
        auto negative = [&](int32_t v, const char* small, const char* large) {
            if (v >= -500 && v < -29)
                name += small;
            else if (v < -500)
                name += large;
        };
        auto positive = [&](int32_t v, const char* small, const char* large) {
            if (v >= 30 && v <= 500)
                name += small;
            else if (v > 500)
                name += large;
        };
        negative(m.qAmp, "q", "Q");
        positive(m.rAmp, "r", "R");
        negative(m.sAmp, "s", "S");
        positive(m.r2Amp, "r'", "R'");
        negative(m.s2Amp, "s'", "S'");
        std::memset(names[l], 0, sizeof(names[l]));
        std::memcpy(names[l], name.data(), std::min(name.size(), sizeof(names[l]) - 1));
    }
}

void SetResultFlags(const int32_t* statementFlags, int32_t* rhythmFlags)
{
    if (g_bIrregularRR == 0) {
        rhythmFlags[25] = 0;
        rhythmFlags[26] = 0;
    } else if (statementFlags[11] != 0) {
        rhythmFlags[26] = 1;
        rhythmFlags[25] = 0;
    } else {
        rhythmFlags[25] = 1;
        rhythmFlags[26] = 0;
    }
    // Done after flags 25 and 26 are decided, so a code of 25 or 26 sets its flag whatever was
    // chosen above. Code 22 sets nothing.
    if (g_nRhythmCode != 22 && g_nRhythmCode >= 0 && g_nRhythmCode < kStatementCount)
        rhythmFlags[g_nRhythmCode] = 1;
}

std::string CutAtCharacter(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // text[end] is the first byte left out; a continuation byte there means the cut would split a
    // character. For a one-byte letter followed by a two-byte one, maxBytes 2 steps back to 1 and
    // keeps only the first letter.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void CopyTextToSlot(char* slot, size_t size, const std::string& text)
{
    // size must be at least 1, as one byte is kept for the terminator.
    const std::string cut = CutAtCharacter(text, size - 1);
    std::memset(slot, 0, size);
    std::memcpy(slot, cut.data(), cut.size());
}

namespace {

std::string Key(int index)
{
    // The "=" ends the key so that a search for 1 does not stop at 11.
    char key[16];
    std::snprintf(key, sizeof(key), "str%d=", index);
    return key;
}

bool ReadConclusionFile(const std::string& path, std::string& data)
{
    return ReadWholeFile(path, data, nullptr, kConclusionFileLimit) == FileReadResult::Ok && !data.empty();
}

// The entry's text after "=" up to and including `end` (";" or CR LF,
// the latter not included). Results: 0 not found, 1 found, -1 found
// without its terminator.
int EntryText(const std::string& data, int index, const char* end, bool includeEnd, std::string& text)
{
    const std::string key = Key(index);
    const size_t at = data.find(key);
    if (at == std::string::npos)
        return 0;
    const size_t from = at + key.size();
    // The search is not limited to this entry: -1 means that no terminator follows anywhere in the
    // rest of the file.
    const size_t stop = data.find(end, from);
    if (stop == std::string::npos)
        return -1;
    text = data.substr(from, stop - from + (includeEnd ? std::strlen(end) : 0));
    return 1;
}

} // namespace

int LoadConclusionTexts(std::string& path, const int32_t* flags, TextSlots slots)
{
    std::string data;
    if (!ReadConclusionFile(path, data)) {
        const size_t slash = path.rfind('/');
        path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "conclusion.en";
        if (!ReadConclusionFile(path, data))
            return 0;
    }
    int slot = 15;
    std::string merged;
    int mergedCount = 0;
    auto store = [&](const std::string& text) {
        // Thirteen texts fit, in slots 15 to 3; later ones are dropped and the result stays 2.
        if (slot > 2) {
            CopyTextToSlot(slots[slot], kTextSlotBytes, text);
            --slot;
        }
    };
    // Statements 0-10 are steps of the rules, not findings of the text
    // (low QRS voltage, 3, is stated as 20).
    for (int index = 11; index < kStatementCount; ++index) {
        if (flags[index] == 0)
            continue;
        std::string text;
        if (index >= 114 && index <= 125) {
            const int found = EntryText(data, index, "\r\n", false, text);
            if (found < 0)
                break;
            if (found > 0) {
                // The merged line keeps to one slot; it is cut at a
                // character, never in the middle of one.
                merged = CutAtCharacter(merged + text + " ", kTextSlotBytes - 1);
                ++mergedCount;
            }
            continue;
        }
        if (index == 126) {
            // Index order brings 126 after all the entries it closes. With two or fewer merged,
            // neither they nor 126 are stored.
            if (mergedCount <= 2)
                continue;
            const int found = EntryText(data, index, ";", true, text);
            if (found < 0)
                break;
            if (found > 0)
                store(merged + text);
            continue;
        }
        const int found = EntryText(data, index, ";", true, text);
        if (found < 0)
            break;
        if (found > 0)
            store(text);
    }
    return slot;
}

// Has no fallback file and no merging: 114 to 126 are read like the others, up to ";".
int GetConclusionTexts(const std::string& path, const int32_t* flags, TextSlots slots, int firstSlot)
{
    std::string data;
    if (!ReadConclusionFile(path, data))
        return 0;
    int slot = firstSlot;
    for (int index = 0; index < kStatementCount; ++index) {
        if (flags[index] == 0)
            continue;
        std::string text;
        const int found = EntryText(data, index, ";", true, text);
        if (found < 0)
            break;
        // A slot number outside 3 to 17 stores nothing and is returned unchanged.
        if (found > 0 && slot > 2 && slot < kTextSlotCount) {
            CopyTextToSlot(slots[slot], kTextSlotBytes, text);
            --slot;
        }
    }
    return slot;
}
