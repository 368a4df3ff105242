/*
 * Reads lines of a term, a separator and a use count into a TermList, reorders the list as terms
 * are used or moved, and writes it back. ParseTermText and SerialiseTermList handle the text;
 * CountTermUse and the Move functions change order and counts together. CTermDictionary ties a
 * list to a file: Load comes first and decides whether Save may write, and Save merges with what
 * is on disk, so that several windows can share one file.
 */
#include "workstation/controls/TermDictionary.h"

#include "platform/TextEncoding.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TermList List(std::initializer_list<TermEntry> entries)
{
    return TermList(entries);
}

std::vector<int32_t> Counts(const TermList& list)
{
    std::vector<int32_t> counts;
    for (const TermEntry& e : list)
        counts.push_back(e.uses);
    return counts;
}

std::vector<std::string> Texts(const TermList& list)
{
    std::vector<std::string> texts;
    for (const TermEntry& e : list)
        texts.push_back(e.text);
    return texts;
}

// Entries are named after their starting index, so an expected order of t1, t0 reads directly as a
// swap.
std::string Name(size_t i)
{
    std::string name = "t";
    name += std::to_string(i);
    return name;
}

// A line whose count text is `digits` bytes long.
std::string LongCountLine(size_t digits, char digit)
{
    std::string line = "x|Times:|";
    line.append(digits, digit);
    line.append("\r\n");
    return line;
}

} // namespace

TEST(TermDictionary, ParseCases)
{
    struct Case {
        std::string text;
        TermList expected;
    };
    // CR, LF and CR LF each end a line, so CR CR leaves an empty entry in between. A count is read
    // as far as its digits go, after leading spaces: "  12abc" is 12. In the line with two
    // separators the count text is "b|Times:|2", which starts with no digit and gives 0.
    const std::vector<Case> cases = {
        {"A|Times:|5\r\nB|Times:|7\r\n", List({{"A", 5}, {"B", 7}})},
        {"A|Times:|5\nB|Times:|7\n", List({{"A", 5}, {"B", 7}})},     // LF only
        {"A|Times:|5\r\nB|Times:|7", List({{"A", 5}, {"B", 7}})},     // no final CR LF
        {"A|Times:|5\r\rB\r\n", List({{"A", 5}, {"", 0}, {"B", 0}})}, // CR CR
        {"A|Times:|5\r", List({{"A", 5}})},                           // CR at the very end
        {"plain\r\n", List({{"plain", 0}})},
        {"|Times:|3\r\n", List({{"", 3}})}, // separator only
        {"|Times:|\r\n", List({{"", 0}})},
        {"x|Times:|-4\r\n", List({{"x", -4}})},
        {"x|Times:|  12abc\r\n", List({{"x", 12}})},
        {"x|Times:|99999999999\r\n", List({{"x", 2147483647}})}, // clamped, not wrapped
        {"a|Times:|b|Times:|2\r\n", List({{"a", 0}})},           // the first separator splits
        {"", List({})},
    };
    for (const Case& c : cases) {
        // The list starts with an old entry, so a parser that appended instead of replacing would
        // fail.
        TermList out = List({{"old", 1}});
        EXPECT_EQ(ParseTermText(c.text, out), TermFileStatus::Ok) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
    TermList out = List({{"old", 1}});
    // The limit is on the length of the count text, not its value: 255 bytes pass and 256 make the
    // whole text damaged. The list is emptied then, so a caller that wants to keep its old terms
    // must parse into another list.
    EXPECT_EQ(ParseTermText(LongCountLine(256, '1'), out), TermFileStatus::Damaged);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ParseTermText(LongCountLine(255, '0'), out), TermFileStatus::Ok);
}

TEST(TermDictionary, SerialiseRoundTrip)
{
    // An empty term and a negative count are kept as they are, since saving must not tidy up the
    // list.
    const TermList list = List({{"Sinus rhythm", 3}, {"", 0}, {"ST depression", -1}});
    EXPECT_EQ(SerialiseTermList(list), "Sinus rhythm|Times:|3\r\n|Times:|0\r\nST depression|Times:|-1\r\n");
    TermList back;
    ASSERT_EQ(ParseTermText(SerialiseTermList(list), back), TermFileStatus::Ok);
    EXPECT_EQ(back, list);
}

TEST(TermDictionary, UseCounts)
{
    struct Case {
        std::vector<int32_t> counts;
        int index;
        bool result;
        std::vector<int32_t> after;
        std::vector<std::string> order;
        int selection;
    };
    // The count goes up by one, then a single pass towards the top swaps neighbours where the
    // upper count is smaller. For {1, 5, 3, 4} at 3 the 4 becomes 5 and passes 3, stops below the
    // equal 5, and the pass still lifts that 5 over the 1. The largest count stays put instead of
    // overflowing. An index past the end changes nothing yet returns true; -1 returns false.
    const std::vector<Case> cases = {
        {{5, 7}, 1, true, {8, 5}, {"t1", "t0"}, 0},
        {{4, 4}, 1, true, {5, 4}, {"t1", "t0"}, 0},
        {{4, 4}, 0, true, {5, 4}, {"t0", "t1"}, 0},
        {{9, 4, 4}, 2, true, {9, 5, 4}, {"t0", "t2", "t1"}, 1},
        {{1, 5, 3, 4}, 3, true, {5, 1, 5, 3}, {"t1", "t0", "t3", "t2"}, 0}, // repairs above
        {{5, 7}, -1, false, {5, 7}, {"t0", "t1"}, -9},
        {{5, 7}, 2, true, {5, 7}, {"t0", "t1"}, -9},
        {{2147483647}, 0, true, {2147483647}, {"t0"}, 0},
    };
    for (const Case& c : cases) {
        TermList list;
        for (size_t i = 0; i < c.counts.size(); ++i)
            list.push_back({Name(i), c.counts[i]});
        // -9 is no possible index, so it shows when CountTermUse left the selection unwritten.
        int selection = -9;
        EXPECT_EQ(CountTermUse(list, c.index, &selection), c.result);
        EXPECT_EQ(Counts(list), c.after) << c.index;
        EXPECT_EQ(Texts(list), c.order) << c.index;
        EXPECT_EQ(selection, c.selection) << c.index;
    }
}

TEST(TermDictionary, EditorMoves)
{
    using Move = int (*)(TermList&, int);
    struct Case {
        Move move;
        std::vector<int32_t> counts;
        int index;
        int selection;
        std::vector<std::string> order;
        std::vector<int32_t> after;
    };
    // A moved term takes a count that fits its new place: one less than the term it lands below,
    // but not under 0, or one more than the term it lands above. Down from {9, 6, 6} at 1 gives 6
    // - 1 = 5; to the top from {9, 6, 2} at 2 gives 9 + 1 = 10. MoveTermTop raises the count even
    // for the term already at the top, while MoveTermUp leaves it. The result is the new index, or
    // -1 for an index outside the list.
    const std::vector<Case> cases = {
        {MoveTermDown, {9, 6, 6}, 1, 2, {"t0", "t2", "t1"}, {9, 6, 5}},
        {MoveTermDown, {9, 6, 0}, 1, 2, {"t0", "t2", "t1"}, {9, 0, 0}},
        {MoveTermDown, {9, 6}, 1, 1, {"t0", "t1"}, {9, 6}}, // last: nothing
        {MoveTermBottom, {9, 6, 2}, 0, 2, {"t1", "t2", "t0"}, {6, 2, 1}},
        {MoveTermBottom, {9, 6, 0}, 0, 2, {"t1", "t2", "t0"}, {6, 0, 0}},
        {MoveTermBottom, {9}, 0, 0, {"t0"}, {9}},
        {MoveTermTop, {9, 6, 2}, 2, 0, {"t2", "t0", "t1"}, {10, 9, 6}},
        {MoveTermTop, {9, 6}, 0, 0, {"t0", "t1"}, {10, 6}},
        {MoveTermUp, {9, 6, 2}, 2, 1, {"t0", "t2", "t1"}, {9, 7, 6}},
        {MoveTermUp, {9, 6}, 0, 0, {"t0", "t1"}, {9, 6}},
        {MoveTermUp, {9, 6}, 5, -1, {"t0", "t1"}, {9, 6}},
        {MoveTermDown, {9, 6}, -1, -1, {"t0", "t1"}, {9, 6}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        TermList list;
        for (size_t i = 0; i < c.counts.size(); ++i)
            list.push_back({Name(i), c.counts[i]});
        EXPECT_EQ(c.move(list, c.index), c.selection) << n;
        EXPECT_EQ(Texts(list), c.order) << n;
        EXPECT_EQ(Counts(list), c.after) << n;
    }

    TermList list;
    // Blank text is refused with -1; otherwise the term is trimmed, added at the end with no uses,
    // and its index returned.
    EXPECT_EQ(AddTerm(list, "   "), -1);
    EXPECT_EQ(AddTerm(list, "  Normal ECG \t"), 0);
    EXPECT_EQ(AddTerm(list, "Normal ECG"), 1); // duplicates are allowed
    EXPECT_EQ(list, List({{"Normal ECG", 0}, {"Normal ECG", 0}}));
    // The entry is removed although the result is -1, so -1 must not be read as a failed delete.
    EXPECT_EQ(DeleteTerm(list, 0), -1);
    EXPECT_EQ(list.size(), 1u);
}

// Two combos on one file: each saves its own uses without losing the other's.
TEST(TermDictionary, TwoWindowsOnOneFileMergeByEntry)
{
    TempFolder folder;
    const std::string path = folder / "terms.sys";
    TempFolder::WriteFile(path, "A|Times:|5\r\nB|Times:|3\r\nC|Times:|1\r\n");
    // Both windows start from the same file, A 5, B 3, C 1, and each needs that state later to
    // work out its own changes.
    CTermDictionary first(path), second(path);
    ASSERT_EQ(first.Load(false), TermFileStatus::Ok);
    ASSERT_EQ(second.Load(false), TermFileStatus::Ok);

    CountTermUse(first.Entries(), 2); // C 2
    CountTermUse(first.Entries(), 1); // B 4
    ASSERT_TRUE(first.Save());
    int selection = 2;
    // C leaves index 2 on its third use, when its count of 4 passes B's 3. Handing the selection
    // back in keeps the later uses on C.
    for (int i = 0; i < 5; ++i)
        CountTermUse(second.Entries(), selection, &selection); // C rises to 6 and moves to the top
    second.Entries().push_back({"D", 0});
    ASSERT_TRUE(second.Save());

    TermList onDisk;
    ASSERT_EQ(ReadTermFile(path, onDisk), TermFileStatus::Ok);
    // Counts are merged by difference. C was 1 at load and is 6 here, so 5 uses are added to the 2
    // on disk, giving 7. B was not used in this window and keeps the 4 the first one saved.
    EXPECT_EQ(onDisk, List({{"C", 7}, {"A", 5}, {"B", 4}, {"D", 0}}));
    // After a save the window holds the merged list, with the other window's changes in it.
    EXPECT_EQ(second.Entries(), onDisk);

    // The first window's next save keeps the second's work too.
    CountTermUse(first.Entries(), 0);
    ASSERT_TRUE(first.Save());
    ASSERT_EQ(ReadTermFile(path, onDisk), TermFileStatus::Ok);
    // A gains only the one new use. The first window's earlier save became its new starting point;
    // measured from the original load, its old use of B would be added again and make 5.
    EXPECT_EQ(onDisk, List({{"C", 7}, {"A", 6}, {"B", 4}, {"D", 0}}));
}

TEST(TermDictionary, MergeKeepsDeletionsAndAdditionsOfBothSides)
{
    const TermList base = List({{"A", 5}, {"B", 3}, {"C", 1}});
    const TermList mine = List({{"A", 5}, {"C", 1}, {"E", 0}});   // B deleted, E added here
    const TermList theirs = List({{"A", 5}, {"B", 3}, {"X", 0}}); // C deleted, X added there
    // A term in the base but absent from one side was deleted there and stays deleted, so B and C
    // both go. A term absent from the base is an addition and is kept. The order is that of the
    // disk's list, with this side's additions after it.
    EXPECT_EQ(MergeTermLists(base, mine, theirs), List({{"A", 5}, {"X", 0}, {"E", 0}}));
}

// The old combo read only CR-terminated lines: an LF-only file loaded as an
// empty list and the save on close then emptied the file.
TEST(TermDictionary, LfOnlyFileKeepsItsTerms)
{
    TempFolder folder;
    const std::string path = folder / "terms.sys";
    TempFolder::WriteFile(path, "A|Times:|5\nB|Times:|3\nlast");
    CTermDictionary combo(path);
    ASSERT_EQ(combo.Load(false), TermFileStatus::Ok);
    EXPECT_EQ(combo.Entries().size(), 3u);
    ASSERT_TRUE(combo.Save());
    // The save also settles the format: line ends become CR LF and the last line gains its missing
    // count.
    EXPECT_EQ(TempFolder::ReadFile(path), "A|Times:|5\r\nB|Times:|3\r\nlast|Times:|0\r\n");
}

// A reload that cannot read the file used to empty the list, and the save
// on close then truncated the file.
TEST(TermDictionary, FailedLoadNeverSavesOverTheFile)
{
    TempFolder folder;
    const std::string path = folder / "terms.sys";
    TempFolder::WriteFile(path, "A|Times:|5\r\n");
    CTermDictionary combo(path);
    ASSERT_EQ(combo.Load(false), TermFileStatus::Ok);

    std::filesystem::permissions(path, std::filesystem::perms::none);
    // Root can read a file whatever its permissions, so the reload would succeed there and these
    // checks would not hold.
    if (TempFolder::ReadFile(path).empty()) { // not running as root
        EXPECT_EQ(combo.Load(false), TermFileStatus::Unreadable);
        EXPECT_EQ(combo.Entries().size(), 1u); // the list stays
        EXPECT_FALSE(combo.Save());
    }
    // Access is given back so that the next part can write the file again.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string damaged = LongCountLine(300, '7');
    TempFolder::WriteFile(path, damaged);
    EXPECT_EQ(combo.Load(false), TermFileStatus::Damaged);
    // The terms of the good first load do not count: the latest load decides whether a save is
    // allowed.
    EXPECT_FALSE(combo.Save());
    EXPECT_EQ(TempFolder::ReadFile(path), damaged);

    // A missing file: the combo never creates it, the editor does.
    CTermDictionary missingCombo(folder / "none.sys");
    EXPECT_EQ(missingCombo.Load(false), TermFileStatus::Missing);
    EXPECT_FALSE(missingCombo.Save());
    EXPECT_FALSE(std::filesystem::exists(folder / "none.sys"));
    CTermDictionary editor(folder / "none.sys");
    // The argument says whether a missing file may be created by a later save. The status is
    // Missing either way, so the two windows differ only once they save.
    EXPECT_EQ(editor.Load(true), TermFileStatus::Missing);
    AddTerm(editor.Entries(), "New");
    EXPECT_TRUE(editor.Save());
    EXPECT_EQ(TempFolder::ReadFile(folder / "none.sys"), "New|Times:|0\r\n");
}

TEST(TermDictionary, OldCodePageFileIsReadAndWrittenAsUtf8)
{
    TempFolder folder;
    const std::string path = folder / "terms.sys";
    // These bytes are GBK and the file carries no mark of its encoding, so the reader has to tell
    // from the bytes alone.
    TempFolder::WriteFile(path, Utf8ToGbk("窦性心律|Times:|2\r\n"));
    CTermDictionary combo(path);
    ASSERT_EQ(combo.Load(false), TermFileStatus::Ok);
    ASSERT_EQ(combo.Entries().size(), 1u);
    EXPECT_EQ(combo.Entries()[0].text, "窦性心律");
    ASSERT_TRUE(combo.Save());
    // The literal is UTF-8, so equality also proves that the file was converted when saved.
    EXPECT_EQ(TempFolder::ReadFile(path), "窦性心律|Times:|2\r\n");
}
