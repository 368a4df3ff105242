// The TVCG averaging selection: clicks and ranges, the selection menu,
// beat edits and tvcg.kdx.
#include "workstation/modules/vector/CTvcgBeatSelection.h"

#include "workstation/core/LittleEndian.h"
#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Click = CTvcgBeatSelection::Click;

// Lays out the flags as tvcg.kdx holds them: one little-endian 32-bit integer per beat with no
// header, so n beats take 4n bytes. The tests use it both to make input files and to state the
// exact bytes expected back.
std::string SelectionFile(const std::vector<int32_t>& flags)
{
    std::string data(4 * flags.size(), '\0');
    for (size_t i = 0; i < flags.size(); ++i)
        le::PutI32(reinterpret_cast<uint8_t*>(data.data()), 4 * i, flags[i]);
    return data;
}

TEST(TvcgSelection, ClicksToggleAndShiftSelectsFromTheLastClick)
{
    // One click and the state it must leave. The anchor is the beat a later Shift range starts
    // from, and it is -1 until a click lands on a beat.
    struct Step {
        int beat;
        Click kind;
        std::vector<int> flags; // after the click
        int anchor;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // A Shift range only adds to the selection: with anchor 4, Shift on 6 selects 4 to 6, and
    // Shift on 1 then adds 1 to 4 and leaves 5 and 6 selected. Shift moves the anchor only when
    // there is none yet.
    const std::vector<Case> cases = {
        {"plain click toggles",
         {{3, Click::Plain, {0, 0, 0, 1, 0, 0, 0, 0}, 3}, {3, Click::Plain, {0, 0, 0, 0, 0, 0, 0, 0}, 3}}},
        // Beats 0 ... 2 stay as they were: the range starts at the last click.
        {"shift from the last click, forward",
         {{3, Click::Plain, {0, 0, 0, 1, 0, 0, 0, 0}, 3}, {6, Click::Shift, {0, 0, 0, 1, 1, 1, 1, 0}, 3}}},
        {"shift from the last click, backward",
         {{5, Click::Plain, {0, 0, 0, 0, 0, 1, 0, 0}, 5}, {2, Click::Shift, {0, 0, 1, 1, 1, 1, 0, 0}, 5}}},
        {"shift keeps the anchor",
         {{4, Click::Ctrl, {0, 0, 0, 0, 1, 0, 0, 0}, 4},
          {6, Click::Shift, {0, 0, 0, 0, 1, 1, 1, 0}, 4},
          {1, Click::Shift, {0, 1, 1, 1, 1, 1, 1, 0}, 4}}},
        {"shift first selects the beat alone", {{5, Click::Shift, {0, 0, 0, 0, 0, 1, 0, 0}, 5}}},
        {"ctrl toggles like a plain click",
         {{2, Click::Ctrl, {0, 0, 1, 0, 0, 0, 0, 0}, 2}, {2, Click::Ctrl, {0, 0, 0, 0, 0, 0, 0, 0}, 2}}},
        {"a click beside the beats changes nothing", {{8, Click::Plain, {0, 0, 0, 0, 0, 0, 0, 0}, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from eight unselected beats, while the steps within a case build on one
        // another.
        CTvcgBeatSelection selection(8);
        for (const Step& s : c.steps) {
            // Valid beats are 0 to 7, so beat 8 must be refused with flags and anchor untouched.
            EXPECT_EQ(selection.ClickBeat(s.beat, s.kind), s.beat < 8);
            EXPECT_EQ(selection.Flags(), s.flags);
            EXPECT_EQ(selection.Anchor(), s.anchor);
        }
    }
}

TEST(TvcgSelection, MenuCommandsAndChangeTracking)
{
    CTvcgBeatSelection selection(4);
    EXPECT_FALSE(selection.Changed());
    selection.SetAll(true);
    EXPECT_EQ(selection.SelectedCount(), 4);
    EXPECT_TRUE(selection.Changed());
    EXPECT_TRUE(selection.SetBeat(2, false));
    EXPECT_FALSE(selection.SetBeat(4, true));
    EXPECT_EQ(selection.Flags(), (std::vector<int> {1, 1, 0, 1}));
    selection.SetAll(false);
    EXPECT_FALSE(selection.Changed()) << "back to what it opened with";
    // The flags again equal those at opening, so only the note that a beat itself was edited can
    // make this a change.
    selection.BeatModified();
    EXPECT_TRUE(selection.Changed());
}

TEST(TvcgSelection, BeatEditsKeepEachFlagWithItsBeat)
{
    CTvcgBeatSelection inserted(5);
    inserted.SetAll(true);
    // Clicking twice leaves every beat selected but sets the anchor, which the insertion must then
    // shift.
    ASSERT_TRUE(inserted.ClickBeat(4, Click::Plain)); // 1 1 1 1 0, anchor 4
    ASSERT_TRUE(inserted.ClickBeat(4, Click::Plain)); // 1 1 1 1 1
    // The new beat comes in unselected at 3; the old beats 3 and 4 become 4 and 5, and the anchor
    // moves from 4 to 5 with its beat.
    ASSERT_TRUE(inserted.InsertBeat(3));
    EXPECT_EQ(inserted.Flags(), (std::vector<int> {1, 1, 1, 0, 1, 1}));
    EXPECT_EQ(inserted.Anchor(), 5);
    EXPECT_FALSE(inserted.InsertBeat(7));

    TempFolder folder;
    const std::string path = folder / "tvcg.kdx";
    ASSERT_TRUE(WriteFileAtomically(path, SelectionFile({1, 1, 0, 1})));
    CTvcgBeatSelection deleted;
    ASSERT_TRUE(deleted.Load(path, 4));
    // Removes the one unselected beat, so the three flags left are all 1 and the file shrinks from
    // 16 to 12 bytes.
    ASSERT_TRUE(deleted.DeleteBeat(2));
    EXPECT_EQ(deleted.Flags(), (std::vector<int> {1, 1, 1}));
    EXPECT_TRUE(deleted.Changed());
    ASSERT_TRUE(deleted.WriteSelectionFile(path));
    EXPECT_EQ(std::filesystem::file_size(path), 12u);
    EXPECT_FALSE(deleted.DeleteBeat(3));
}

TEST(TvcgSelection, FileOfAnotherLengthIsIgnoredAndRewrittenWhole)
{
    TempFolder folder;
    const std::string path = folder / "tvcg.kdx";
    // Nine entries for ten beats: nothing selected.
    ASSERT_TRUE(WriteFileAtomically(path, SelectionFile({1, 1, 1, 1, 1, 1, 1, 1, 1})));
    CTvcgBeatSelection selection;
    // 36 bytes do not match the 40 that ten beats need. The selection still takes ten beats, all
    // unselected, and counts that state as its starting point, so nothing is reported as changed.
    EXPECT_FALSE(selection.Load(path, 10));
    EXPECT_EQ(selection.SelectedCount(), 0);
    EXPECT_FALSE(selection.Changed());
    // Writing goes by what the file holds, not by Changed(): the short file is replaced with ten
    // zero flags.
    ASSERT_TRUE(selection.WriteSelectionFile(path));
    std::string data;
    ASSERT_EQ(ReadWholeFile(path, data), FileReadResult::Ok);
    EXPECT_EQ(data, SelectionFile(std::vector<int32_t>(10, 0)));

    // Any nonzero value reads as selected; the file is written with 1.
    ASSERT_TRUE(WriteFileAtomically(path, SelectionFile({0, 7, -1})));
    ASSERT_TRUE(selection.Load(path, 3));
    EXPECT_EQ(selection.Flags(), (std::vector<int> {0, 1, 1}));
    ASSERT_TRUE(selection.WriteSelectionFile(path));
    ASSERT_EQ(ReadWholeFile(path, data), FileReadResult::Ok);
    EXPECT_EQ(data, SelectionFile({0, 1, 1}));

    // A file the selection already matches is not replaced (a replaced
    // file is a new inode).
    struct stat before {
    }, after {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // The previous write already stored 0 1 1, so this one finds equal bytes.
    ASSERT_TRUE(selection.WriteSelectionFile(path));
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

} // namespace
