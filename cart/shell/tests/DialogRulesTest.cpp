// The rules behind the settings and service dialogs, without a screen:
// date arithmetic, the numeric input clamp, the analysis limits, the QTc
// formula choice, the pinyin dictionary and its pages, the touch
// calibration fit and the small formatting helpers.
#include "cart/base/tests/CartFolder.h"

#include "cart/shell/AboutDialogs.h"
#include "cart/shell/AnalyzeDialog.h"
#include "cart/shell/DateTimeDialog.h"
#include "cart/shell/InputDialog.h"
#include "cart/shell/PinyinInput.h"
#include "cart/shell/PopupSelect.h"
#include "cart/shell/ProgramUpgrade.h"
#include "cart/shell/QTcModeDialog.h"
#include "cart/shell/TouchCalibration.h"
#include "cart/sync/ProgramPackage.h"
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Checks the pure functions under the dialogs by calling them with fixed input and comparing the
// result, with no window opened. The first tests run tables or single calls through the date,
// number, analysis and QTc rules. The pinyin tests load text into a dictionary, look a syllable
// up, split the answer into candidates and page those, each step feeding the next. The calibration
// and service tests also touch files, and keep their writes inside a CartFolder made by the test
// itself. The tests share no state, so they can run in any order.
TEST(DateRulesTest, LeapYearsAndFirstWeekdays)
{
    // The century years pin the full Gregorian rule: 2000 divides by 400 and has a 29 February,
    // while 2100 divides by 100 but not by 400 and has none.
    const struct {
        int year, month, days;
    } months[] = {{2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2024, 4, 30}, {2024, 12, 31}};
    for (const auto& m : months)
        EXPECT_EQ(DaysInMonth(m.year, m.month), m.days) << m.year << "-" << m.month;

    // Weekdays count from 0 for Sunday, so Thursday is 4 and the Monday that opens December 2036
    // is 1.
    EXPECT_EQ(GetFirstWeekday(2037, 1), 4) << "1 January 2037 is a Thursday";
    EXPECT_EQ(GetFirstWeekday(2040, 3), 4) << "counted on past 29 February 2040";
    EXPECT_EQ(GetFirstWeekday(2024, 2), 4);
    EXPECT_EQ(GetFirstWeekday(2036, 12), 1);
    // A year or month that is not accepted gives -1, which can't be mistaken for a weekday from 0
    // to 6.
    EXPECT_EQ(GetFirstWeekday(1901, 5), -1);
    EXPECT_EQ(GetFirstWeekday(2024, 13), -1);
}

TEST(DateRulesTest, ThirtyFirstOfJanuaryBecomesTheLastDayOfFebruary)
{
    struct tm set {};
    // The month argument counts from 0 like tm_mon, so 1 is February. Day 31 must be cut to 29
    // before the conversion, because mktime would normalise 31 February 2024 to 2 March.
    time_t t = DateTimeToSet(2024, 1, 31, 10, 20, 30);
    // Reading the result back as local time means the hour check holds only if the clock fields
    // were also taken as local time.
    localtime_r(&t, &set);
    EXPECT_EQ(set.tm_mon, 1);
    EXPECT_EQ(set.tm_mday, 29);
    EXPECT_EQ(set.tm_hour, 10);
    t = DateTimeToSet(2023, 1, 31, 0, 0, 0);
    localtime_r(&t, &set);
    EXPECT_EQ(set.tm_mday, 28);
}

TEST(DateRulesTest, CalendarTouchesOutsideTheDaysPickNothing)
{
    // February 2024 starts on a Thursday (4) and has 29 days.
    EXPECT_EQ(CalendarDayAt(4 * 62 + 10, 42 + 5, 4, 29), 1);
    // Cells are 62 wide and 42 high below a header of 42. Column 4 of row 4 is cell 4 * 7 + 4 =
    // 32; less the 4 blank cells, plus 1, that is day 29.
    EXPECT_EQ(CalendarDayAt(4 * 62 + 10, 42 + 42 * 4 + 5, 4, 29), 29);
    EXPECT_LE(CalendarDayAt(10, 20, 4, 29), 0) << "the weekday header";
    // Column 1 of row 0 works out as 1 - 4 + 1 = -2. Callers must therefore test for a result
    // above 0, not just for a nonzero one.
    EXPECT_LE(CalendarDayAt(62 + 10, 42 + 5, 4, 29), 0) << "a cell before day 1";
    // Cell 34 would be day 31, past the 29 days given, and has to come back as 0 or less too.
    EXPECT_LE(CalendarDayAt(6 * 62 + 10, 42 + 42 * 4 + 5, 4, 29), 0) << "after the last day";
}

TEST(InputClampTest, NumbersComeBackInsideTheirRange)
{
    // Mode 1 clamps a number and mode 0 hands the text back untouched, even "abc". Bounds given
    // the wrong way round, 300 and 30, still act as 30..300, and text that is no number gives the
    // minimum here.
    const struct {
        const char* text;
        int mode, minimum, maximum;
        const char* expected;
    } cases[] = {
        {"12", 1, 30, 300, "30"},   {"500", 1, 30, 300, "300"}, {"abc", 1, 30, 300, "30"}, {"120", 1, 30, 300, "120"},
        {"5", 1, 0, 300, "5"},      {"500", 1, 300, 30, "300"}, {"12", 1, 300, 30, "30"},  {"0", 1, -10, 10, "0"},
        {"-50", 1, -10, 10, "-10"}, {"abc", 0, 30, 300, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampedInputText(c.text, c.mode, c.minimum, c.maximum), c.expected)
            << c.text << " " << c.minimum << ".." << c.maximum;
}

TEST(AnalysisRulesTest, EditsFollowTheirRules)
{
    // The edit rules work on text, so a leading zero is dropped ("078" becomes "78"). An empty
    // edit stays empty, which lets a user clear the box before typing a new number.
    EXPECT_EQ(PrematureText("150"), "99");
    EXPECT_EQ(PrematureText("0"), "1");
    EXPECT_EQ(PrematureText("078"), "78");
    EXPECT_EQ(PrematureText(""), "");
    EXPECT_EQ(PauseText("500"), "1200");
    EXPECT_EQ(PauseText("4000"), "3000");
    // The second argument is the other limit's text. With tachycardia at 100 the highest
    // bradycardia is 99; with that text empty, just the fixed ceiling of 250 applies.
    EXPECT_EQ(BradyText("120", "100"), "99") << "bradycardia stays below tachycardia";
    EXPECT_EQ(BradyText("300", ""), "250");
    EXPECT_EQ(TachyText("50", "60"), "61");
    // One above the bradycardia would be 251, but the ceiling of 250 wins, so at this end the two
    // limits may be equal.
    EXPECT_EQ(TachyText("50", "250"), "250");
    EXPECT_EQ(TachyText("300", "60"), "250");

    // The texts come in the order premature, pause, tachycardia, bradycardia. Storing differs from
    // editing: 120 against a tachycardia of 100 falls back to the default 60, where the edit rule
    // would have made it 99.
    const AnalysisLimits stored = AnalysisLimitsFromTexts("", "", "100", "120");
    EXPECT_EQ(stored.premature, 78);
    EXPECT_EQ(stored.pause, 2000) << "an empty pause edit stores the default";
    EXPECT_EQ(stored.tachycardia, 100);
    EXPECT_EQ(stored.bradycardia, 60) << "a bradycardia above the tachycardia stores 60";
    const AnalysisLimits typed = AnalysisLimitsFromTexts("50", "1500", "120", "50");
    EXPECT_EQ(typed.premature, 50);
    EXPECT_EQ(typed.pause, 1500);
    EXPECT_EQ(typed.tachycardia, 120);
    EXPECT_EQ(typed.bradycardia, 50);
}

TEST(QtcRulesTest, StoredModeNamesTheFormulaAndEachFormulaGivesItsValue)
{
    // The mode text holds one flag per formula. With no flag set, or no text, item 0 is taken. Two
    // flags still give one item: "0110" gives 2 and "1001" gives 0, so neither the first nor the
    // last flag simply wins.
    const struct {
        const char* mode;
        int item;
    } modes[] = {{"1000", 0}, {"0100", 1}, {"0010", 2}, {"0001", 3}, {"0000", 0}, {"", 0}, {"0110", 2}, {"1001", 0}};
    for (const auto& m : modes)
        EXPECT_EQ(QtcFormulaItem(m.mode), m.item) << m.mode;
    EXPECT_EQ(QtcModeText(1), "0100");
    EXPECT_EQ(QtcModeText(3), "0001");

    // QT 360 ms at RR 600 ms (100 bpm).
    const int bazett = QtcByFormula(0, 360, 600);
    const int hodges = QtcByFormula(1, 360, 600);
    const int framingham = QtcByFormula(2, 360, 600);
    const int fridericia = QtcByFormula(3, 360, 600);
    // The expected values are about 464.8, 430, 421.6 and 426.8. A tolerance of 1 leaves room for
    // turning the result into a whole number, yet is narrow enough to tell the formulas apart.
    EXPECT_NEAR(bazett, 360 / std::sqrt(0.6), 1.0);
    // The 40 is the heart rate above 60 bpm: 60000 / 600 = 100.
    EXPECT_NEAR(hodges, 360 + 1.75 * 40, 1.0);
    EXPECT_NEAR(framingham, 360 + 154 * 0.4, 1.0);
    EXPECT_NEAR(fridericia, 360 / std::cbrt(0.6), 1.0);
    EXPECT_NE(bazett, hodges);
    EXPECT_NE(hodges, framingham);
    EXPECT_NE(framingham, fridericia);
    EXPECT_EQ(QtcByFormula(2, 400, 1000), 400) << "at 60 bpm every formula leaves QT as it is";
}

// The literals here are UTF-8 while the dictionary works on GBK bytes, so both its text and the
// expected answers go through this conversion.
std::string Gb(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

TEST(PinyinTest, LinesOfASyllableAreJoinedAndPagedByTenCharacters)
{
    CPinyinDictionary dictionary;
    // Each entry is CR LF, syllable, tab, then candidates that each end in a space. The tab closes
    // the syllable, which keeps "zhong" from matching the "zhongguo" line between its own two.
    dictionary.SetText("\r\nzhong\t" + Gb("中 种 重 ") + "\r\nzhongguo\t" + Gb("中国 ") + "\r\nzhong\t" + Gb("钟 众 ") +
                       "\r\n");
    // Blanks before the syllable are skipped.
    const std::string list = dictionary.Lookup("  zhong");
    EXPECT_EQ(list, Gb("中 种 重 钟 众 ")) << "both lines of the syllable, in file order; never 'zhongguo'";
    EXPECT_EQ(dictionary.Lookup("zhongguo"), Gb("中国 "));
    EXPECT_EQ(dictionary.Lookup("zh"), "");
    EXPECT_EQ(dictionary.Lookup(""), "");

    // Eleven one-character candidates: ten on the first page, one on the second.
    std::string eleven;
    for (const char* c : {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十", "百"})
        eleven += Gb(c) + " ";
    const auto candidates = SplitCandidates(eleven);
    ASSERT_EQ(candidates.size(), 11u);
    // Pages are given as the index of their first candidate, so 0 and 10 mean candidates 0 to 9,
    // then the eleventh.
    EXPECT_EQ(CandidatePages(candidates), (std::vector<size_t> {0, 10}));
    // Two-character words count as two.
    const auto words = SplitCandidates(Gb("中国 人民 银行 电脑 心电 图 "));
    // Five words of two characters fill the ten places, so the sixth candidate, though a single
    // character, opens page two at index 5.
    EXPECT_EQ(CandidatePages(words), (std::vector<size_t> {0, 5}));

    // The joined list stops at 511 bytes, on a whole candidate.
    std::string line = "\r\nyi\t";
    // Each candidate takes 3 bytes, two for the character and one for the space, so 200 of them
    // need 600. The list holds 170, or 510 bytes, since one more would make 513.
    for (int i = 0; i < 200; ++i)
        line += Gb("一") + " ";
    dictionary.SetText(line + "\r\n");
    EXPECT_EQ(dictionary.Lookup("yi").size(), 510u);
}

TEST(PinyinTest, TheBuiltDictionaryKeepsTheCartsFormat)
{
    std::ifstream in(CART_DIR "/pinyin.map", std::ios::binary);
    if (!in)
        GTEST_SKIP() << "no pinyin.map in the cart folder (package unicode-data missing)";
    // The extra parentheses round the first iterator matter: without them this would declare a
    // function instead of reading the file.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), "\r\n") << "a line is only found after CR LF: the file starts with an empty line";
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    CPinyinDictionary dictionary;
    dictionary.SetText(text);
    for (const auto& [syllable, character] : std::vector<std::pair<const char*, const char*>> {
             {"zhong", "中"}, {"xin", "心"}, {"dian", "电"}, {"lv", "绿"}}) {
        const auto candidates = SplitCandidates(dictionary.Lookup(syllable));
        ASSERT_FALSE(candidates.empty()) << syllable;
        bool found = false;
        // The loop goes on after a match so that the size of each candidate is checked, not just
        // of those before it.
        for (const auto& c : candidates) {
            EXPECT_EQ(c.gb.size(), 2u) << "one GB2312 character a candidate";
            found = found || GbkToUtf8(c.gb) == character;
        }
        EXPECT_TRUE(found) << syllable << " offers " << character;
    }
    EXPECT_EQ(GbkToUtf8(SplitCandidates(dictionary.Lookup("de")).front().gb), "的") << "the most frequent first";
}

TEST(TouchCalibrationTest, FiveTapsGiveTheMappingBack)
{
    CalibrationPoint targets[kCalibrationPoints];
    CalibrationTargets(1024, 600, targets);
    // The panel reports x' = 0.9 x + 0.02 y + 30, y' = -0.01 x + 1.1 y - 12;
    // the fit must undo that.
    CalibrationPoint measured[kCalibrationPoints];
    // The taps are computed from the targets through a known scale, skew and shift, so the right
    // answer of the fit is known in advance.
    for (int i = 0; i < kCalibrationPoints; ++i)
        measured[i] = {0.9 * targets[i].x + 0.02 * targets[i].y + 30, -0.01 * targets[i].x + 1.1 * targets[i].y - 12};
    TouchCalibrationCoefficients fit;
    ASSERT_TRUE(FitTouchCalibration(measured, targets, fit));
    EXPECT_EQ(fit.a[6], 65536);
    for (int i = 0; i < kCalibrationPoints; ++i) {
        // The coefficients are fixed point with 65536 standing for 1. Elements 0 to 2 give x from
        // x, y and an offset, and 3 to 5 give y in the same way.
        const double x = (fit.a[2] + fit.a[0] * measured[i].x + fit.a[1] * measured[i].y) / 65536.0;
        const double y = (fit.a[5] + fit.a[3] * measured[i].x + fit.a[4] * measured[i].y) / 65536.0;
        EXPECT_NEAR(x, targets[i].x, 0.5);
        EXPECT_NEAR(y, targets[i].y, 0.5);
    }
    // Exact taps give the identity.
    ASSERT_TRUE(FitTouchCalibration(targets, targets, fit));
    // The comparison allows 2 units of 1/65536, enough for rounding in the fit but far below a
    // pixel.
    const long long identity[7] = {65536, 0, 0, 0, 65536, 0, 65536};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(fit.a[i], identity[i], 2) << i;

    // Five taps on one spot fit nothing.
    CalibrationPoint same[kCalibrationPoints];
    for (auto& p : same)
        p = {500, 300};
    // Coinciding taps leave the equations without a unique solution, so the fit must report
    // failure rather than divide by zero.
    EXPECT_FALSE(FitTouchCalibration(same, targets, fit));
}

TEST(TouchCalibrationTest, NewFitIsFoldedIntoTheOldCalibrationAndWrittenReadOnlyForOthers)
{
    TouchCalibrationCoefficients old;
    old.a[0] = 2 * 65536; // x doubled and moved by 10
    old.a[2] = 10 * 65536;
    old.a[4] = old.a[6] = 65536;
    TouchCalibrationCoefficients fit;
    fit.a[0] = 65536 / 2; // then halved and moved back by 5
    fit.a[2] = -5 * 65536;
    fit.a[4] = fit.a[6] = 65536;
    // The old mapping comes first and the new fit works on its output: (2x + 10) / 2 - 5 = x,
    // hence a factor of 65536 and no offset.
    const TouchCalibrationCoefficients both = ComposeCalibration(fit, old);
    EXPECT_EQ(both.a[0], 65536);
    EXPECT_EQ(both.a[2], 0);
    EXPECT_EQ(both.a[4], 65536);

    CartFolder folder;
    const std::string path = folder.Write("pointercal", "1 0 0 0 1 0 1\n");
    // The file exists beforehand with wide permissions because a mode given at creation does not
    // change an existing file; the writer has to set 0644 itself.
    chmod(path.c_str(), 0777);
    ASSERT_TRUE(WriteTouchCalibration(path, both, 1024, 600));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    // The screen's width and height follow the seven coefficients on the same line.
    EXPECT_EQ(folder.Read("pointercal"), "65536 0 0 0 65536 0 65536 1024 600\n");
    const TouchCalibrationCoefficients read = ReadTouchCalibration(path);
    EXPECT_EQ(read.a[0], 65536);
}

TEST(ServiceRulesTest, FormattingHelpers)
{
    // The date has the form of the compiler's __DATE__, which pads a one-digit day with a space.
    // That space must become a 0 to keep the stamp at fourteen digits.
    EXPECT_EQ(FormatBuildTime("Build.", "Nov  1 2023", "12:49:30"), "Build.20231101124930");
    EXPECT_EQ(FormatBuildTime("Build.", "Feb 29 2024", "01:02:03"), "Build.20240229010203");

    int baudrate = 0;
    for (int i = 0; i < 10; ++i)
        baudrate = baudrate < 9 ? baudrate + 1 : 0;
    EXPECT_EQ(baudrate, 0);
    EXPECT_STREQ(SpiBaudRateCaption(0), "Spi BaudRate 8.6M");
    EXPECT_STREQ(SpiBaudRateCaption(9), "Spi BaudRate 2M");
    // An index outside the table still gets a caption.
    EXPECT_STREQ(SpiBaudRateCaption(42), "Spi BaudRate 4M");

    // The progress is a plain number that the caller keeps: each call takes it with one key and
    // returns the new one.
    int step = 0;
    for (int key : kAboutSequence)
        step = NextAboutStep(step, key);
    EXPECT_EQ(step, 10);
    step = NextAboutStep(NextAboutStep(NextAboutStep(0, 103), 103), 105);
    EXPECT_EQ(step, 0) << "a wrong key in the middle starts again";

    int lines = 0;
    EXPECT_EQ(WrapLines(std::string(50, 'a'), 45, &lines), std::string(45, 'a') + "\n" + std::string(5, 'a'));
    EXPECT_EQ(lines, 2);
    // The count still holds 2 from the call before, so 0 shows that it is written for empty text
    // as well.
    WrapLines("", 45, &lines);
    EXPECT_EQ(lines, 0) << "no file, no lines";

    EXPECT_EQ(PopupListLayoutFor(3).columns, 1);
    EXPECT_EQ(PopupListLayoutFor(4).columns, 2);
    EXPECT_EQ(PopupListLayoutFor(4).rows, 2);
    // Rows are the items divided by the columns, rounded up: 10 in 3 columns need 4 rows, the same
    // as 12.
    EXPECT_EQ(PopupListLayoutFor(10).columns, 3);
    EXPECT_EQ(PopupListLayoutFor(10).rows, 4);
    EXPECT_EQ(PopupListLayoutFor(12).rows, 4);
}

TEST(ServiceRulesTest, OemCopyTakesPlainFilesOnly)
{
    CartFolder folder;
    std::filesystem::create_directories(folder.File("disk/arm-tva/tavroa/oem"));
    folder.Write("disk/arm-tva/tavroa/oem/information.sys", "[GENERAL]\nPRODUCT=NEW\n");
    folder.Write("disk/arm-tva/tavroa/oem/logo.bmp", "BM");
    std::filesystem::create_symlink("/etc/passwd", folder.File("disk/arm-tva/tavroa/oem/link"));
    const UpgradeResult result = CopyOemFiles(folder.File("disk"));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(folder.ReadProgram("oem/information.sys"), "[GENERAL]\nPRODUCT=NEW\n");
    // exists() follows links, and the link's target is a file that is there on Linux, so a copied
    // link would be noticed here.
    EXPECT_FALSE(std::filesystem::exists(folder.Program("oem/link")));
    EXPECT_FALSE(CopyOemFiles(folder.File("no-disk")).ok);
}

TEST(ServiceRulesTest, ABadProgramPackageChangesNothing)
{
    CartFolder folder;
    std::filesystem::create_directories(folder.File("opt/tavroa"));
    folder.Write("opt/tavroa/tavroa", "old program");
    std::filesystem::create_directories(folder.File("disk"));
    std::filesystem::create_directories(folder.File("tree/tavroa"));
    folder.Write("tree/tavroa/tavroa", "new program");
    // The package is built from the folder above "tavroa", matching the upgrade call, which is
    // given "opt" and not "opt/tavroa".
    ASSERT_TRUE(cartsync::BuildProgramPackage(folder.File("tree"), folder.File("good.pkg")));

    // The disk folder exists but is still empty, so this is the answer for a disk without a
    // package.
    EXPECT_EQ(UpgradeProgramFromDisk(folder.File("disk"), folder.File("opt")).message, "U disk file does not exist.");

    // A package cut short.
    std::string good = folder.Read("good.pkg");
    folder.Write("disk/update.bin", good.substr(0, good.size() / 2));
    EXPECT_FALSE(UpgradeProgramFromDisk(folder.File("disk"), folder.File("opt")).ok);
    EXPECT_EQ(folder.Read("opt/tavroa/tavroa"), "old program");
    // A folder of files, as older disks carried, is not installed.
    std::filesystem::remove(folder.File("disk/update.bin"));
    // With the cut package removed, this folder is all the disk holds, so the refusal below can't
    // come from the damaged file.
    std::filesystem::create_directories(folder.File("disk/arm-tva/tavroa"));
    folder.Write("disk/arm-tva/tavroa/tavroa", "unchecked program");
    EXPECT_FALSE(UpgradeProgramFromDisk(folder.File("disk"), folder.File("opt")).ok);
    EXPECT_EQ(folder.Read("opt/tavroa/tavroa"), "old program");

    // The plain folder is still on the disk. Reading "new program" afterwards, not "unchecked
    // program", shows that the package was what got installed.
    folder.Write("disk/TAVROA_UPDATE", good);
    const UpgradeResult result = UpgradeProgramFromDisk(folder.File("disk"), folder.File("opt"));
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(folder.Read("opt/tavroa/tavroa"), "new program");
}

} // namespace
