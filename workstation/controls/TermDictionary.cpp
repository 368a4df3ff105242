/*
 * Reads, edits, merges and writes a list of terms with use counts. A CTermDictionary is loaded
 * first, its Entries() are then changed through the free functions, and Save re-reads the file,
 * merges and replaces it. The merge compares three lists: the snapshot from the last load or save,
 * the edited list and the file's present content. The snapshot is what tells an entry added on one
 * side from one deleted on the other, so it must change only together with a successful load or
 * save.
 */
#include "workstation/controls/TermDictionary.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"
#include "platform/TextTrim.h"
#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace {

using EntryKey = std::pair<std::string, int>; // text and its occurrence among equal texts

// The sum is formed in 64 bits and then clamped, so a count of 2147483647 plus 1 stays there
// instead of wrapping to a negative number.
int32_t SaturatingAdd(int64_t a, int64_t b)
{
    const int64_t sum = a + b;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The texts a, b, a give the keys (a,0), (b,0), (a,1). Keys stand at the same positions as their
// entries, which the callers rely on when they index both lists together.
std::vector<EntryKey> KeysOf(const TermList& list)
{
    std::map<std::string, int> seen;
    std::vector<EntryKey> keys;
    keys.reserve(list.size());
    for (const TermEntry& entry : list)
        keys.emplace_back(entry.text, seen[entry.text]++);
    return keys;
}

std::map<EntryKey, int32_t> CountsOf(const TermList& list)
{
    std::map<EntryKey, int32_t> counts;
    const std::vector<EntryKey> keys = KeysOf(list);
    for (size_t i = 0; i < list.size(); ++i)
        counts[keys[i]] = list[i].uses;
    return counts;
}

bool ValidIndex(const TermList& list, int index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

} // namespace

// Entries collect in a local list and reach `out` only at the end, so a damaged line far down does
// not leave the first part behind.
TermFileStatus ParseTermText(std::string_view text, TermList& out)
{
    out.clear();
    TermList list;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        size_t next = end;
        if (end == std::string_view::npos) {
            end = text.size();
            next = end;
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            // CR LF is stepped over as one ending; taken as two, it would add an empty entry after
            // every line.
            next = end + 2;
        } else {
            next = end + 1;
        }
        const std::string_view line = text.substr(pos, end - pos);
        TermEntry entry;
        // The first separator splits the line: "abc|Times:|12" gives the term "abc" and the count
        // 12. An empty line becomes an entry with empty text and count 0.
        const size_t separator = line.find(kTermSeparator);
        if (separator == std::string_view::npos) {
            entry.text = std::string(line);
        } else {
            const std::string_view count = line.substr(separator + kTermSeparator.size());
            if (count.size() > kMaxCountTextBytes)
                return TermFileStatus::Damaged;
            entry.text = std::string(line.substr(0, separator));
            entry.uses = LeadingInt(std::string(count));
        }
        list.push_back(std::move(entry));
        pos = next;
    }
    out = std::move(list);
    return TermFileStatus::Ok;
}

std::string SerialiseTermList(const TermList& list)
{
    std::string bytes;
    for (const TermEntry& entry : list) {
        bytes += entry.text;
        bytes += kTermSeparator;
        bytes += std::to_string(entry.uses);
        bytes += "\r\n";
    }
    return bytes;
}

TermFileStatus ReadTermFile(const std::string& path, TermList& out)
{
    std::string bytes;
    switch (ReadWholeFile(path, bytes)) {
    case FileReadResult::Missing:
        return TermFileStatus::Missing;
    case FileReadResult::Error:
        return TermFileStatus::Unreadable;
    case FileReadResult::Ok:
        break;
    }
    // Validity is tested on the whole file, so one invalid sequence sends all of it through the
    // GBK conversion.
    if (!IsValidUtf8(bytes)) {
        std::string converted;
        if (!ConvertText(bytes, kGbk, kUtf8, converted))
            return TermFileStatus::Damaged;
        bytes = std::move(converted);
    }
    return ParseTermText(bytes, out);
}

// Starts from `mine` in its own order, drops what was deleted elsewhere, inserts what was added
// elsewhere, and finally lifts entries whose counts rose. With a count of 5 in base, 7 in mine and
// 6 in theirs, the result is 7 + (6 - 5) = 8.
TermList MergeTermLists(const TermList& base, const TermList& mine, const TermList& theirs)
{
    const std::map<EntryKey, int32_t> baseCounts = CountsOf(base);
    const std::map<EntryKey, int32_t> theirCounts = CountsOf(theirs);
    const std::vector<EntryKey> myKeys = KeysOf(mine);

    // These three lists run in parallel; each insertion or removal must be made in all of them at
    // the same position.
    TermList result;
    std::vector<EntryKey> resultKeys;
    std::vector<bool> raised; // the count rose through uses made elsewhere
    for (size_t i = 0; i < mine.size(); ++i) {
        const EntryKey& key = myKeys[i];
        TermEntry entry = mine[i];
        const auto inBase = baseCounts.find(key);
        bool rose = false;
        // A key that is not in the base was added here, so its absence from the file does not mean
        // it was deleted.
        if (inBase != baseCounts.end()) {
            const auto inTheirs = theirCounts.find(key);
            if (inTheirs == theirCounts.end())
                continue; // deleted elsewhere
            const int64_t elsewhere = static_cast<int64_t>(inTheirs->second) - inBase->second;
            entry.uses = SaturatingAdd(entry.uses, elsewhere);
            rose = elsewhere > 0;
        }
        result.push_back(std::move(entry));
        resultKeys.push_back(key);
        raised.push_back(rose);
    }

    // Entries added elsewhere go after their predecessor in the file.
    const std::map<EntryKey, int32_t> myCounts = CountsOf(mine);
    const std::vector<EntryKey> theirKeys = KeysOf(theirs);
    for (size_t i = 0; i < theirs.size(); ++i) {
        const EntryKey& key = theirKeys[i];
        // A key in the base is either merged already or was deleted on one side, and must not come
        // back; a key in `mine` is in the result already.
        if (baseCounts.count(key) != 0 || myCounts.count(key) != 0)
            continue;
        size_t at = 0;
        // Walks back to the nearest predecessor that is in the result; without one the entry goes
        // to the top. With a, b here and a, x, y, b in the file, x lands after a, and y then finds
        // x, so new neighbours keep their order.
        for (size_t p = i; p-- > 0;) {
            const auto found = std::find(resultKeys.begin(), resultKeys.end(), theirKeys[p]);
            if (found != resultKeys.end()) {
                at = static_cast<size_t>(found - resultKeys.begin()) + 1;
                break;
            }
        }
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), theirs[i]);
        resultKeys.insert(resultKeys.begin() + static_cast<std::ptrdiff_t>(at), key);
        raised.insert(raised.begin() + static_cast<std::ptrdiff_t>(at), false);
    }

    // Only raised entries climb, so an order arranged by hand here is otherwise kept. Counts 5, 3,
    // 6 with the last one raised become 6, 5, 3; an equal count stops the climb.
    for (size_t i = 1; i < result.size(); ++i) {
        if (!raised[i])
            continue;
        for (size_t k = i; k > 0 && result[k].uses > result[k - 1].uses; --k) {
            std::swap(result[k], result[k - 1]);
            // The flag travels with its entry. Elements of vector<bool> are proxies, not real
            // references, hence its own static swap.
            std::vector<bool>::swap(raised[k], raised[k - 1]);
        }
    }
    return result;
}

bool CountTermUse(TermList& list, int index, int* selection)
{
    if (index < 0)
        return false;
    if (static_cast<size_t>(index) >= list.size())
        return true;
    list[index].uses = SaturatingAdd(list[index].uses, 1);
    int selected = index;
    for (int k = index; k >= 1; --k) {
        // An equal count is not passed: using the last of 5, 3, 3 gives 5, 4, 3, while using the
        // last of 5, 3, 2 leaves the order alone.
        if (list[k].uses > list[k - 1].uses) {
            std::swap(list[k], list[k - 1]);
            selected = k - 1;
        }
    }
    if (selection)
        *selection = selected;
    return true;
}

// Equal texts are not refused; KeysOf tells them apart by occurrence.
int AddTerm(TermList& list, std::string_view text)
{
    std::string trimmed = TrimBlanks(text);
    if (trimmed.empty())
        return -1;
    list.push_back({std::move(trimmed), 0});
    return static_cast<int>(list.size()) - 1;
}

int DeleteTerm(TermList& list, int index)
{
    if (ValidIndex(list, index))
        list.erase(list.begin() + index);
    return -1;
}

int MoveTermTop(TermList& list, int index)
{
    if (!ValidIndex(list, index))
        return -1;
    // The top count is read before the rotation puts another entry there. Moving the last of 9, 4,
    // 2 to the top gives 10, 9, 4, the passed entries keeping their order.
    const int32_t uses = SaturatingAdd(list[0].uses, 1);
    std::rotate(list.begin(), list.begin() + index, list.begin() + index + 1);
    list[0].uses = uses;
    return 0;
}

int MoveTermUp(TermList& list, int index)
{
    if (!ValidIndex(list, index))
        return -1;
    if (index == 0)
        return 0;
    // The entry takes the count of the one it passes plus one, so a later use of a neighbour does
    // not at once undo the move.
    const int32_t uses = SaturatingAdd(list[index - 1].uses, 1);
    std::swap(list[index], list[index - 1]);
    list[index - 1].uses = uses;
    return index - 1;
}

int MoveTermDown(TermList& list, int index)
{
    if (!ValidIndex(list, index))
        return -1;
    if (static_cast<size_t>(index) + 1 == list.size())
        return index;
    // One less than the entry it passes, but never below 0: moving the first of 4, 3 down gives 3,
    // 2.
    const int32_t uses = std::max(0, list[index + 1].uses - 1);
    std::swap(list[index], list[index + 1]);
    list[index + 1].uses = uses;
    return index + 1;
}

int MoveTermBottom(TermList& list, int index)
{
    if (!ValidIndex(list, index))
        return -1;
    if (list.size() < 2)
        return index;
    std::rotate(list.begin() + index, list.begin() + index + 1, list.end());
    const size_t last = list.size() - 1;
    // After the rotation the former last entry stands just above, and its count sets the new one.
    // The size check above guarantees that it exists.
    list[last].uses = std::max(0, list[last - 1].uses - 1);
    return static_cast<int>(last);
}

TermFileStatus CTermDictionary::Load(bool createMissing)
{
    TermList read;
    const TermFileStatus status = ReadTermFile(m_path, read);
    switch (status) {
    case TermFileStatus::Ok:
        m_entries = read;
        m_base = std::move(read);
        m_canSave = true;
        break;
    case TermFileStatus::Missing:
        m_entries.clear();
        m_base.clear();
        // With an empty base, whatever another window writes before the next save counts as added
        // elsewhere and is kept.
        m_canSave = createMissing;
        break;
    case TermFileStatus::Unreadable:
    case TermFileStatus::Damaged:
        m_canSave = false;
        break;
    }
    return status;
}

bool CTermDictionary::Save(std::string* error)
{
    if (!m_canSave) {
        if (error)
            *error = "the term file was not loaded";
        return false;
    }
    TermList theirs;
    const TermFileStatus status = ReadTermFile(m_path, theirs);
    if (status == TermFileStatus::Unreadable || status == TermFileStatus::Damaged) {
        if (error)
            *error = "the term file cannot be read";
        return false;
    }
    if (status == TermFileStatus::Missing)
        theirs = m_base; // removed meanwhile: nothing of the others to merge
    TermList merged = MergeTermLists(m_base, m_entries, theirs);
    if (!WriteFileAtomically(m_path, SerialiseTermList(merged), error))
        return false;
    // Both copies change only after the write succeeded. If the base stayed at 5 after a count of
    // 7 was saved, the next save would add those 2 uses again and write 9.
    m_entries = merged;
    m_base = std::move(merged);
    return true;
}
