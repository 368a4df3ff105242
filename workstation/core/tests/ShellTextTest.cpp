// Engine rules of the workstation's first windows: user messages, the
// typed service codes, the case list's lines and current-case rule, and the
// start view's composed values.
#include "workstation/core/CaseListText.h"
#include "workstation/core/TypedCodeRing.h"
#include "workstation/core/UserMessages.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Builds the message with the operation code in wParam and its value in lParam, the two places the
// status progress decoder reads. Only the three numeric fields are set here, so the cases below
// test the codes and not the posted text.
UserMessage Progress(int op, std::intptr_t value)
{
    UserMessage message;
    message.number = WM_STATUS_PROGRESS;
    message.wParam = op;
    message.lParam = value;
    return message;
}

} // namespace

// The code in wParam picks the kind, and code 0 also looks at the value: 0 hides the bar, while
// another value such as 5 shows it.
TEST(UserMessages, StatusProgressCodes)
{
    using Kind = StatusProgressCommand::Kind;
    EXPECT_EQ(DecodeStatusProgress(Progress(0, 0)).kind, Kind::Hide);
    EXPECT_EQ(DecodeStatusProgress(Progress(0, 5)).kind, Kind::Show);
    // Both bounds travel packed in one value. 60000 is above 32767, so a decoder that read the
    // upper half as a signed 16-bit number would give -5536 here.
    const auto range = DecodeStatusProgress(Progress(1, MakeProgressRange(3, 60000)));
    EXPECT_EQ(range.kind, Kind::Range);
    EXPECT_EQ(range.lower, 3);
    EXPECT_EQ(range.upper, 60000); // unsigned 16 bits, not negative
    // Unlike the range bounds, an offset keeps its sign, so -7 has to come back as -7 to move the
    // bar backwards.
    const auto offset = DecodeStatusProgress(Progress(3, -7));
    EXPECT_EQ(offset.kind, Kind::Offset);
    EXPECT_EQ(offset.value, -7);
    EXPECT_EQ(DecodeStatusProgress(Progress(4, 42)).value, 42);
    EXPECT_EQ(DecodeStatusProgress(Progress(5, 99)).kind, Kind::StepIt);
    EXPECT_EQ(DecodeStatusProgress(Progress(6, 10)).kind, Kind::SetStep);
    // Codes on either side of the known ones decode to Ignore and do not fall into a neighbouring
    // operation.
    EXPECT_EQ(DecodeStatusProgress(Progress(7, 1)).kind, Kind::Ignore);
    EXPECT_EQ(DecodeStatusProgress(Progress(-1, 1)).kind, Kind::Ignore);
}

// One number carries two facts: bit 16 is the go-on flag and the low bits are the part. 0x10000 is
// therefore "go on, part 0", 1 is "stop, part 1", and packing true with 1 gives 0x10001.
TEST(UserMessages, SampleEndCarriesGoOnAndPart)
{
    EXPECT_TRUE(DecodeSampleEnd(0x10000).goOn);
    EXPECT_EQ(DecodeSampleEnd(0x10000).part, 0);
    EXPECT_FALSE(DecodeSampleEnd(1).goOn);
    EXPECT_EQ(DecodeSampleEnd(1).part, 1);
    EXPECT_EQ(MakeSampleEnd(true, 1), 0x10001);
}

// A text posted from a worker travels as a copy: the worker's buffer may be
// gone before the window reads it.
TEST(UserMessages, PostedTextIsOwnedByTheMessage)
{
    std::vector<UserMessage> received;
    std::mutex mutex;
    // The sink captures two locals by reference, so it must be taken out again before this test
    // returns. The lock is there because posts come from the worker thread.
    SetMainWindowSink([&](const UserMessage& message) {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(message);
    });
    std::thread worker([] {
        std::string text = "Importing case 0000001";
        PostStatusText(text);
        // Overwrites the buffer right after the post. A message that only pointed at the text
        // would show a row of x in the check below.
        text.assign(text.size(), 'x');
        PostStatusProgress(kProgressSetPos, 30);
    });
    // Once the worker is joined it can post nothing more, so the vector is read without the lock
    // from here on.
    worker.join();
    SetMainWindowSink(nullptr);
    EXPECT_FALSE(PostStatusProgress(kProgressStepIt, 0)); // no sink: dropped
    // Exactly two messages: the post made without a sink must not turn up here. It is an ASSERT
    // because the next lines index the vector. The order of the posts is kept, text first and
    // position second.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(DecodeStatusProgress(received[0]).text, "Importing case 0000001");
    EXPECT_EQ(DecodeStatusProgress(received[1]).value, 30);
}

// Add takes one typed character and returns the place of the code it completes in the
// constructor's list, or -1. Text typed before a code does no harm: "hello " comes before "vorliT"
// and the code still matches at its last letter.
TEST(TypedCodeRing, CodeMatchesWhenItsLastCharacterIsTyped)
{
    // The order of this list must agree with the kCode constants, since Add answers with a place
    // in the list and the checks below compare it with those constants.
    CTypedCodeRing ring({"vorlit", "2946180", "3670942", "4721836"});
    int hit = -1;
    for (char c : std::string("hello VORLI"))
        EXPECT_EQ(ring.Add(c), -1);
    hit = ring.Add('T'); // capitals match: the ring holds lower case
    EXPECT_EQ(hit, kCodeAbout);
    for (char c : std::string("294618"))
        EXPECT_EQ(ring.Add(c), -1);
    EXPECT_EQ(ring.Add('0'), kCodeUpgrade);
}

TEST(TypedCodeRing, RingWrapsAndCodesLongerThanTheRingNeverMatch)
{
    // A code of 21 characters does not fit the ring. The 45 letters typed next contain that run
    // many times over, and each Add still has to return -1.
    CTypedCodeRing ring({std::string(21, 'a'), "ab"});
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(ring.Add('a'), -1);
    // The short code is found after the ring has wrapped, and its result is 1, its place in the
    // list. The unusable code before it still counts as place 0.
    EXPECT_EQ(ring.Add('b'), 1);
    // The position is the number of characters taken, 45 plus 1, reduced to the ring's size.
    EXPECT_EQ(ring.Position(), 46 % CTypedCodeRing::kSize);
}

TEST(TypedCodeRing, ServiceCodesComeFromSettingsWithTheOldValuesAsDefaults)
{
    TempFolder folder;
    const std::string ini = folder / "Settings.ini";
    // Nothing has written the file yet, so a missing file has to yield the full set of defaults.
    EXPECT_EQ(LoadServiceCodes(ini), (std::vector<std::string> {"vorlit", "2946180", "3670942", "4721836"}));
    TempFolder::WriteFile(ini, "[SERVICE_CODES]\nUpgrade=555\n");
    // The default is replaced key by key: the file names just Upgrade, and the User code keeps its
    // built-in value. The file is read again on each call, since this one already sees the text
    // written a line earlier.
    EXPECT_EQ(LoadServiceCodes(ini)[kCodeUpgrade], "555");
    EXPECT_EQ(LoadServiceCodes(ini)[kCodeUser], "4721836");
}

// The first digit of the code chooses the Wilson leads (1, 2 and 3 give W12, W15 and W18) and a
// second digit of 1 adds Frank. Label and icon are decided apart: "41" has no known Wilson label
// and so an empty text, yet it still gets the combined icon. An empty code falls back to the
// Wilson icon.
TEST(CaseListText, LeadLabelsAndIcons)
{
    struct Case {
        const char* code;
        const char* label;
        int icon;
    };
    const Case cases[] = {
        {"10", " W12", kIconWilson},
        {"20", " W15", kIconWilson},
        {"30", " W18", kIconWilson},
        {"01", " F3", kIconFrank},
        {"11", " W12+F3", kIconWilsonFrank},
        {"31", " W18+F3", kIconWilsonFrank},
        {"40", "", kIconWilson},
        {"", "", kIconWilson},
        {"41", "", kIconWilsonFrank},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that leaves the icon unset fails the check.
        int icon = -1;
        EXPECT_EQ(CaseLeadLabel(c.code, icon), c.label) << c.code;
        EXPECT_EQ(icon, c.icon) << c.code;
    }
}

// The fields are given as ID, lead label, name, sex, check time and remark. Each but the remark is
// padded on the left to its column width; the remark follows two blanks.
TEST(CaseListText, ItemColumnsAreRightAlignedAndNeverCut)
{
    const std::string time = FormatListCheckTime(2024, 3, 5, 8, 7, 6);
    EXPECT_EQ(time, "2024-03-05 08:07:06");
    const CaseListFields lee {"0000012", " W12", "Lee", "M", time, "note"};
    // The default widths hold every field but the 19-column time, which
    // gets one more column so that it does not touch the sex field.
    EXPECT_EQ(FormatCaseListItem(lee, CaseListColumnWidths({lee}, false)), "   0000012"
                                                                           "    W12"
                                                                           " "
                                                                           "     Lee"
                                                                           "    M"
                                                                           " 2024-03-05 08:07:06"
                                                                           "  note");
    // A prefixed ID fills its column exactly; the label brings its own blank.
    const CaseListFields prefixed {"03-0000012", " W12+F3", "Alexandrina", "", time, ""};
    // Uses the default widths without measuring the row. The name has 11 characters against a
    // column of 8 and is printed whole, so the text up to its end is 10 + 7 + 1 + 11 = 29
    // characters.
    EXPECT_EQ(FormatCaseListItem(prefixed, CaseListWidths()).substr(0, 29), "03-0000012 W12+F3 Alexandrina");
    // Nederlands: a 20-column name.
    const CaseListFields jan {"0000001", "", "Jan", "", "", ""};
    // The flag passed as true widens the name column from 8 to 20. With no time to hold, that
    // column stays at its default of 18, and the empty remark still leaves its two blanks: 63 in
    // all.
    EXPECT_EQ(FormatCaseListItem(jan, CaseListColumnWidths({jan}, true)).size(), 10u + 7 + 1 + 20 + 5 + 18 + 2);
}

// A remark downloaded from a cart holds one statement a line; a one-line
// cell shows all its lines, joined by a blank.
TEST(CaseListText, RemarkLinesJoinOnOneLine)
{
    // CR LF, LF and a lone CR all end a line. Once there is a line end, each line loses the blanks
    // around it and empty lines vanish; a text without one is returned as it stands, outer blanks
    // included.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Sinus rhythm;\r\nNormal QRS axis;\r\n", "Sinus rhythm; Normal QRS axis;"},
        {"Sinus rhythm;\nNormal QRS axis;", "Sinus rhythm; Normal QRS axis;"},
        {"a\rb", "a b"},
        {"  a \r\n\r\n\tb\t\n\n", "a b"},
        {"\r\n", ""},
        {"", ""},
        {" one line, its blanks kept ", " one line, its blanks kept "},
        {"窦性心律;\r\n电轴正常;\r\n", "窦性心律; 电轴正常;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextOnOneLine(c.stored), c.shown) << c.stored;
    const CaseListFields cart {"0000001", " W12", "Li Si", "", "", "Sinus rhythm;\r\nNormal QRS axis;\r\n"};
    const std::string line = FormatCaseListItem(cart, CaseListColumnWidths({cart}, false));
    // The tail is 32 characters: two blanks before the remark and the 30 of the joined remark,
    // which shows that the formatter itself does the joining.
    EXPECT_EQ(line.substr(line.size() - 32), "  Sinus rhythm; Normal QRS axis;");
}

// Rows of one list line up: every field starts in the same display column
// in every row, at least one blank stands between fields, and CJK names
// count two columns a character.
TEST(CaseListText, RowsOfOneListLineUpByDisplayColumns)
{
    const std::string time = FormatListCheckTime(2024, 11, 4, 9, 2, 10);
    const std::vector<CaseListFields> rows = {
        {"0000001", " W12", "Maria Schmidt", "Female", time, "a"},
        {"0000002", " W12+F3", "张三", "Male", time, "b"},
        {"0000003", " F3", "欧阳娜娜娜", "女", time, "c"},
        {"12-0000004", "", "Li", "", time, ""},
    };
    // Widths are measured over all rows together and then used for each of them; measuring row by
    // row would break the alignment.
    const CaseListWidths widths = CaseListColumnWidths(rows, false);
    EXPECT_EQ(widths.name, 13);      // "Maria Schmidt"; 欧阳娜娜娜 takes 10
    EXPECT_EQ(widths.sexText, 7);    // " Female"
    EXPECT_EQ(widths.checkTime, 20); // a blank before the 19-column time
    std::vector<std::string> lines;
    for (const auto& row : rows)
        lines.push_back(FormatCaseListItem(row, widths));
    EXPECT_EQ(lines[0], "   0000001    W12 Maria Schmidt Female 2024-11-04 09:02:10  a");
    EXPECT_EQ(lines[1], "   0000002 W12+F3          张三   Male 2024-11-04 09:02:10  b");
    EXPECT_EQ(lines[2], "   0000003     F3    欧阳娜娜娜     女 2024-11-04 09:02:10  c");
    // The empty label still takes its 7 columns, then come the separating blank and 11 blanks that
    // push "Li" to the right edge of a 13-column name: 19 in all.
    EXPECT_EQ(lines[3], "12-0000004" + std::string(19, ' ') + "Li        2024-11-04 09:02:10  ");
    for (const auto& line : lines) {
        // This is a byte offset, which runs ahead of the display column in rows with Chinese text.
        // That is why the check measures the text before the time with DisplayColumns: 10 + 7 + 1
        // + 13 + 7 + 1 = 39.
        const size_t at = line.find(time);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(DisplayColumns(line.substr(0, at)), 39) << line;
        EXPECT_EQ(line[at - 1], ' ');
    }
}

TEST(CaseListText, SexTexts)
{
    // "0" and "1" give the two captions passed in, "2" gives an empty text, and a text that is not
    // such a code comes back unchanged.
    EXPECT_EQ(CaseSexText("0", "Male", "Female"), "Male");
    EXPECT_EQ(CaseSexText("1", "Male", "Female"), "Female");
    EXPECT_EQ(CaseSexText("2", "Male", "Female"), "");
    EXPECT_EQ(CaseSexText("x", "Male", "Female"), "x");
}

// The last argument counts the rows read, which can exceed the IDs listed. It tells a read that
// found nothing, where the current case is kept, from one whose rows were all left out, where the
// choice is LastListed with index -1. Check for -1 before using the index.
TEST(CaseListText, CurrentCaseRule)
{
    using Kind = CaseListChoice::Kind;
    // Nothing read: the current case stays.
    EXPECT_EQ(ChooseCurrentCase({}, "0000001", 0).kind, Kind::Keep);
    // Listed: selected there.
    auto choice = ChooseCurrentCase({"0000001", "0000002", "0000003"}, "0000002", 3);
    EXPECT_EQ(choice.kind, Kind::Listed);
    EXPECT_EQ(choice.index, 1);
    // Gone: the last listed (highest ID) takes over.
    choice = ChooseCurrentCase({"0000001", "0000003"}, "0000002", 3);
    EXPECT_EQ(choice.kind, Kind::LastListed);
    EXPECT_EQ(choice.index, 1);
    // Rows read but none listed (no raw files): an empty record, nothing selected.
    choice = ChooseCurrentCase({}, "0000002", 2);
    EXPECT_EQ(choice.kind, Kind::LastListed);
    EXPECT_EQ(choice.index, -1);
}

// The arguments are years, days, whether to show days, and the two unit texts. A bare number gets
// its unit and a trailing blank, while an age that already ends in the unit is passed through
// without one. Zero years are dropped when days are shown, so "0" and "12" give "12D ".
TEST(StartViewText, AgeText)
{
    EXPECT_EQ(CaseAgeText("35", "", false, "Y", "D"), "35Y ");
    EXPECT_EQ(CaseAgeText("35Y", "", false, "Y", "D"), "35Y");
    EXPECT_EQ(CaseAgeText("35岁", "", false, "岁", "天"), "35岁");
    EXPECT_EQ(CaseAgeText("0", "12", true, "Y", "D"), "12D ");
    EXPECT_EQ(CaseAgeText("3", "12", true, "Y", "D"), "3Y 12D ");
    EXPECT_EQ(CaseAgeText("3", "12", false, "Y", "D"), "3Y ");
    EXPECT_EQ(CaseAgeText("", "", true, "Y", "D"), "");
}

TEST(StartViewText, LeadSystemsAndDates)
{
    // Same two-digit code as the list labels, but with full names and no leading blank. A text
    // that is not a code gives an empty result.
    EXPECT_EQ(CaseLeadSystemsText("01"), "Frank");
    EXPECT_EQ(CaseLeadSystemsText("21"), "Wilson15+Frank");
    EXPECT_EQ(CaseLeadSystemsText("30"), "Wilson18");
    EXPECT_EQ(CaseLeadSystemsText("Wilson"), "");
    EXPECT_EQ(CaseLeadSystemsText(""), "");
    // A year this early is treated as no birthday, as is an all-zero date, so the view shows an
    // empty field and not a false date.
    EXPECT_EQ(CaseBirthdayText(1799, 1, 1), "");
    EXPECT_EQ(CaseBirthdayText(0, 0, 0), "");
    EXPECT_EQ(CaseBirthdayText(1980, 2, 9), "1980-02-09");
    EXPECT_EQ(CaseCheckTimeText(2024, 12, 1, 9, 5, 0), "2024-12-01 09:05:00");
}

// A row's place and its caption number are unrelated: row 7 uses ITEM25 and row 25 uses ITEM24.
// Captions must come from the table and cannot be computed from the row index.
TEST(StartViewText, DetailRowsKeepTheirOrder)
{
    EXPECT_STREQ(kCaseDetailRows[0].captionKey, "IDS_LIST_ITEM0");
    EXPECT_STREQ(kCaseDetailRows[7].captionKey, "IDS_LIST_ITEM25");
    // The four custom rows have no caption key, so code that looks captions up has to test for
    // null first.
    for (int row = kFirstCustomDetailRow; row < kFirstCustomDetailRow + 4; ++row)
        EXPECT_EQ(kCaseDetailRows[row].captionKey, nullptr);
    EXPECT_STREQ(kCaseDetailRows[25].captionKey, "IDS_LIST_ITEM24");
    EXPECT_EQ(kCaseDetailRows[25].icon, 13);
}
