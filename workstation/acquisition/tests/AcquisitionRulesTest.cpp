// The acquisition window's rules without a window: part choice, alarm
// words and texts, wave styles from Settings.ini, band geometry, marks.
#include "workstation/acquisition/AcquisitionRules.h"

#include "platform/IniFile.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// Runs the window's rule functions on fixed inputs and compares the results with literal values,
// mostly row by row from small tables. Lookup supplies the texts that BuildAlarmText asks for by
// key, so the expected alarm strings depend on no language file. BuildAlarmText also takes a
// toggle that the caller owns and that carries over from one call to the next. A test therefore
// either sets it back to 0 before a call or leaves it alone to watch the alternation. No state
// passes between tests, so they can run in any order.
std::string Lookup(const std::string& key)
{
    if (key == "IDS_LEAD_RLOFF")
        return "RL off";
    if (key == "IDS_LEAD_OFF")
        return "LL lead off";
    if (key == "IDS_TXT_LINKLOST")
        return "Link lost";
    // An unknown key comes back as itself, so an unexpected lookup shows its key in the failed
    // comparison.
    return key;
}

TEST(AcquisitionRules, PartChoiceFollowsOrderAndStates)
{
    // State 3 marks a part already recorded. Row 3 has wState 3 and so gets part 1 with 3 leads
    // although first is 0. In the last row both states are 3, and a lead count of 0 says that
    // nothing is left to record. With frank 0, as in row 4, part 0 is chosen even though first is
    // 1.
    struct Case {
        int code, wState, frank, fState, first;
        int part, leads;
    } cases[] = {
        {1, 0, 1, 0, 0, 0, 12}, {2, 0, 1, 0, 1, 1, 3}, {3, 3, 1, 0, 0, 1, 3},
        {3, 0, 0, 0, 1, 0, 18}, {0, 0, 1, 0, 0, 1, 3}, {1, 3, 1, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PartChoice choice = ChoosePart(c.code, c.wState, c.frank, c.fState, c.first);
        EXPECT_EQ(choice.part, c.part) << c.code << c.wState << c.frank << c.fState;
        EXPECT_EQ(choice.leadCount, c.leads) << c.code << c.wState << c.frank << c.fState;
    }
}

TEST(AcquisitionRules, LeadOffAndOverloadWordsByModel)
{
    // 0x20003 and 0x00003 hold the same electrode bits, 0x3; for NORVANEM1 only the extra bit
    // 0x20000 makes the alarm active. TAVROB needs no such bit, and its 0x400 names no electrode.
    // The NORVANEM2G mask grows with the leads: 13 bits for 15 leads, 16 bits for 18.
    struct Case {
        const char* model;
        int32_t word;
        int leads;
        int bits;
        bool active;
        bool shown;
    } cases[] = {
        {"NORVANEM1", 0x20003, 12, 0x3, true, true},
        {"NORVANEM1", 0x00003, 12, 0x3, false, true},
        {"TAVROB", 0x3, 12, 0x3, true, true},
        {"TAVROB", 0x400, 12, 0, false, true},
        {"NORVANEM2G", 0x1FFFF, 15, 0x1FFF, true, true},
        {"NORVANEM2G", 0x1FFFF, 18, 0xFFFF, true, true},
        {"UNKNOWN", 0xFF, 12, 0, false, false},
    };
    for (const Case& c : cases) {
        const AlarmBits bits = LeadOffBits(c.model, c.word, c.leads);
        EXPECT_EQ(bits.bits, c.bits) << c.model << " " << c.word;
        EXPECT_EQ(bits.active, c.active) << c.model << " " << c.word;
        EXPECT_EQ(bits.shown, c.shown) << c.model;
    }
    // The input has all sixteen bits set, so the result is the mask itself: 8 bits for 12 leads,
    // 11 for 15 and 14 for 18.
    EXPECT_EQ(OverloadBits(0xFFFF, 12).bits, 0xFF);
    EXPECT_EQ(OverloadBits(0xFFFF, 15).bits, 0x7FF);
    EXPECT_EQ(OverloadBits(0xFFFF, 18).bits, 0x3FFF);
}

TEST(AcquisitionRules, AlarmNamesOfTheGenericCartAndTheRightLegMessage)
{
    int toggle = 0;
    AlarmText text = BuildAlarmText("TAVROY", 0, 0x7, true, 0, 1, toggle, Lookup);
    EXPECT_EQ(text.text, "R L F ");
    EXPECT_EQ(text.count, 3);
    toggle = 0;
    // 0x207 is the three electrodes of 0x7 plus bit 0x200, the right leg. Its message replaces the
    // list of names, and "RL" from the looked-up text becomes "N" because the fifth argument, 0,
    // selects the R, L, F, C names.
    text = BuildAlarmText("TAVROY", 0, 0x207, true, 0, 1, toggle, Lookup);
    EXPECT_EQ(text.text, "N off");
    toggle = 0;
    // The looked-up "LL lead off" becomes "F lead off" by the same change of names.
    text = BuildAlarmText("NORVANEM1", 0, 0x1, true, 0, 1, toggle, Lookup);
    EXPECT_EQ(text.text, "F lead off");
}

TEST(AcquisitionRules, OlderRecorderAlternatesLeadOffAndOverloadNames)
{
    // Set once and then left alone: the three calls below get the same flags, and only the carried
    // toggle moves the text from lead-off to overload and back.
    int toggle = 0;
    const int flags = 0x2 | (1 << 10); // R off, L overloaded
    EXPECT_EQ(BuildAlarmText("NORVANEM1", 0, flags, true, 1, 1, toggle, Lookup).text, "RA ");
    EXPECT_EQ(BuildAlarmText("NORVANEM1", 0, flags, true, 1, 1, toggle, Lookup).text, "LA ");
    EXPECT_EQ(BuildAlarmText("NORVANEM1", 0, flags, true, 1, 1, toggle, Lookup).text, "RA ");
}

// The recording's lead code (1 .. 3) is not its lead count: the right-sided
// and posterior electrodes show for 15 and 18 leads.
TEST(AcquisitionRules, FifteenAndEighteenLeadElectrodeNamesAppear)
{
    int toggle = 0;
    // For TAVROC bit 10 is V3R and bit 13 is V7, while the older recorder above uses bit 10 for an
    // overload. Lead code 1 shows neither name, 2 adds V3R and 3 adds V7 as well.
    const int flags = (1 << 10) | (1 << 13);
    EXPECT_EQ(BuildAlarmText("TAVROC", 0, flags, true, 1, 1, toggle, Lookup).text, "");
    EXPECT_EQ(BuildAlarmText("TAVROC", 0, flags, true, 1, 2, toggle, Lookup).text, "V3R ");
    EXPECT_EQ(BuildAlarmText("TAVROC", 0, flags, true, 1, 3, toggle, Lookup).text, "V3R V7 ");
    // This model has the same two electrodes two bits lower, at 8 and 11.
    EXPECT_EQ(BuildAlarmText("NORVANEM2G", 1, (1 << 8) | (1 << 11), true, 0, 3, toggle, Lookup).text, "C3R C7 ");
    // Every electrode bit is set here, yet the second argument, 3, puts the lost link before all
    // names.
    EXPECT_EQ(BuildAlarmText("TAVROB", 3, -1, true, 0, 1, toggle, Lookup).text, "Link lost");
}

TEST(AcquisitionRules, AlarmLines)
{
    // Up to four names on one line; five to twelve on two; thirteen and a
    // long text on three.
    EXPECT_EQ(SplitAlarmLines("R L F C1 ", 4)[1], "R L F C1 ");
    // The blank at the break is dropped and the one at the end is kept, so joining both lines with
    // one blank must give back the input.
    const auto two = SplitAlarmLines("R L F C1 C2 C3 ", 6);
    EXPECT_EQ(two[1] + " " + two[2], "R L F C1 C2 C3 ");
    EXPECT_TRUE(two[0].empty());
    const auto three = SplitAlarmLines("R L F C1 C2 C3 C4 C5 C6 C3R C4R C5R C7 ", 13);
    EXPECT_FALSE(three[0].empty());
    EXPECT_FALSE(three[1].empty());
    EXPECT_FALSE(three[2].empty());
    // A text without blanks is cut between whole characters, never into
    // empty lines.
    const std::string chinese = "右臂左臂左腿胸一胸二胸三";
    const auto lines = SplitAlarmLines(chinese, 6);
    EXPECT_FALSE(lines[1].empty());
    EXPECT_FALSE(lines[2].empty());
    EXPECT_EQ(lines[1] + lines[2], chinese);
    // Each of these characters takes three bytes in UTF-8, so a length divisible by three shows
    // that the cut split none of them.
    EXPECT_EQ(lines[1].size() % 3, 0u);
}

TEST(AcquisitionRules, CaptionIsCutAtWholeCharacters)
{
    // CutCaption asks a predicate whether a text fits; counting bytes makes the expected cuts easy
    // to check by hand.
    const auto fitsBytes = [](size_t limit) {
        return [limit](const std::string& text) { return text.size() <= limit; };
    };
    EXPECT_EQ(CutCaption("Patient:Alice", fitsBytes(20)), "Patient:Alice");
    // The dots count towards the limit: "Patient:A" is 9 bytes, and 3 dots make exactly 12.
    EXPECT_EQ(CutCaption("Patient:Alice Smith", fitsBytes(12)), "Patient:A...");
    // The label and its colon take 7 bytes and the dots 3. One more character would make 13, over
    // the limit of 12, so the whole name goes.
    const std::string cut = CutCaption("患者:张三丰", fitsBytes(12));
    EXPECT_EQ(cut, "患者:...");
}

TEST(AcquisitionRules, BandGeometry)
{
    EXPECT_EQ(BarHeight(110, 110), 110);
    // A value above the full height is held at it, so the bar cannot leave its band.
    EXPECT_EQ(BarHeight(110, 200), 110);
    EXPECT_EQ(BarHeight(110, 55), 55);
    EXPECT_EQ(BarHeight(110, 0), 0);
    // 75 bpm over 110 pixels: segments 0 to 6 green, 7 half, 8 to 10 grey.
    const auto segments = LevelSegments(200, 110, 75);
    ASSERT_EQ(segments.size(), 11u);
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(segments[static_cast<size_t>(i)].greenFrom, segments[static_cast<size_t>(i)].top) << i;
    // Each segment spans ten, so segment 7 covers 70 to 80 and a rate of 75 fills its lower five
    // pixels. Green runs from greenFrom down to bottom: equal to top means all green, equal to
    // bottom means none.
    EXPECT_EQ(segments[7].bottom - segments[7].greenFrom, 5);
    for (int i = 8; i <= 10; ++i)
        EXPECT_EQ(segments[static_cast<size_t>(i)].greenFrom, segments[static_cast<size_t>(i)].bottom) << i;
    int glyphs[5];
    ElapsedGlyphs(3725, glyphs);
    // 3725 seconds are 1:02:05. The hour is dropped, and glyph 10 is the colon after the digits 0
    // to 9.
    EXPECT_EQ(std::vector<int>(glyphs, glyphs + 5), (std::vector<int> {0, 2, 10, 0, 5}));
    EXPECT_EQ(FormatElapsed(3725), "02:05");
    EXPECT_EQ(RampColor(0), 0x00F000u);
    EXPECT_EQ(RampColor(39), 0xC80000u);
}

TEST(AcquisitionRules, LampIsSetNotToggled)
{
    // The frame follows from the argument alone, flash being idle plus 2, so repeating a call
    // cannot flip the lamp.
    EXPECT_EQ(LampFlashFrame(0), 2);
    EXPECT_EQ(LampIdleFrame(0), 0);
    EXPECT_EQ(LampFlashFrame(1), 3);
    EXPECT_EQ(LampIdleFrame(1), 1);
}

TEST(AcquisitionRules, StripMarks)
{
    StripMarks marks;
    marks.Reset("Strip ");
    EXPECT_EQ(marks.labels[14], "Strip 15");
    EXPECT_TRUE(marks.Add(3, 0));
    EXPECT_FALSE(marks.Add(3, 0)) << "a second mark in the same second";
    // These are 36 further seconds, but after the mark at second 3 only 14 more fit; the rest are
    // refused and the count stays at 15.
    for (int s = 4; s < 40; ++s)
        marks.Add(s, 0);
    EXPECT_EQ(marks.count, 15);
}

TEST(AcquisitionRules, WaveStyleFromSettingsIsRangeChecked)
{
    TempFolder folder;
    const std::string path = folder / "Settings.ini";
    // Lead numbers start at 0, so 17 is valid for 18 leads but not for 12, where 11 is the last. A
    // bad value falls back to its own default and leaves its neighbours alone: 99 gives style 0,
    // -4 gives lead 1 and 17 gives lead 10.
    TempFolder::WriteFile(path, "[WAVE_SAMPLE_STYLE_12]\nSTYLE=99\nADDLead1=-4\nADDLead2=11\nADDLead3=17\n"
                                "[WAVE_SAMPLE_STYLE_18]\nSTYLE=12\nADDLead3=17\n");
    CIniFile ini(path);
    const WaveStyle twelve = ReadWaveStyle(ini, 12);
    EXPECT_EQ(twelve.style, 0);
    EXPECT_EQ(twelve.addLead[0], 1);
    EXPECT_EQ(twelve.addLead[1], 11);
    EXPECT_EQ(twelve.addLead[2], 10);
    const WaveStyle eighteen = ReadWaveStyle(ini, 18);
    EXPECT_EQ(eighteen.style, 12);
    EXPECT_EQ(eighteen.addLead[2], 17);
    // No section exists for 15 leads, so the defaults apply.
    const WaveStyle empty = ReadWaveStyle(ini, 15);
    EXPECT_EQ(empty.style, 0);
    EXPECT_EQ(empty.addLead[1], 6);
    EXPECT_EQ(WaveStyleNames(15).size(), 10u);
    EXPECT_TRUE(WaveStyleNames(3).empty());
}

TEST(AcquisitionRules, TimeLimit)
{
    // A first argument of 0 switches the limit off, even at 100 against 10. When it is on,
    // reaching the limit exactly already counts.
    EXPECT_FALSE(TimeLimitReached(0, 10, 100));
    EXPECT_FALSE(TimeLimitReached(1, 10, 9));
    EXPECT_TRUE(TimeLimitReached(1, 10, 10));
}

} // namespace
