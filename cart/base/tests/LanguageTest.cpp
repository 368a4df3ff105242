// Language files, the slot table and the shipped translations.
#include "cart/base/tests/CartFolder.h"

#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/base/ToolkitFlags.h"
#include "cart/base/UiTextTable.h"
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>

namespace {

// The value a slot of this capacity would show; capacity counts the terminating NUL. The slot
// starts full of 'x', so a search that wrote nothing could not pass for one that found an empty
// value.
std::string Lookup(const LanguageFile& file, const char* key, size_t capacity = 512)
{
    std::vector<char> slot(capacity, 'x');
    search(file, key, slot.data(), capacity, "test", 1);
    return slot.data();
}

// Goes through a real file because ReadLanguage takes a path. The name matters: the Vietnamese
// test gets different values from the same bytes under different file names.
LanguageFile Parse(const CartTempFolder& folder, const std::string& text, const char* name = "Test.ini")
{
    LanguageFile file;
    ReadLanguage(folder.Write(name, text).c_str(), file);
    return file;
}

TEST(LanguageFileTest, EntriesContinuationsAndLineEnds)
{
    CartTempFolder folder;
    // Keys out of order, a CR LF line, a continuation, an empty value, an
    // empty key and a last line without a line feed.
    const LanguageFile file = Parse(folder, "orphan line\n"
                                            "Zebra=Z\n"
                                            "Cancel=Abbrechen\r\n"
                                            "Multi=first\n"
                                            "second\n"
                                            "Empty=\n"
                                            "=nokey\n"
                                            "Alpha=A=B\n"
                                            "Zebra=late duplicate\n"
                                            "Last=end");
    EXPECT_EQ(Lookup(file, "Cancel"), "Abbrechen") << "CR LF loses the CR";
    // The entry's own line feed is dropped and only the continuation's stays: "first" plus
    // "second\n".
    EXPECT_EQ(Lookup(file, "Multi"), "firstsecond\n") << "continuations keep their line feed";
    EXPECT_EQ(Lookup(file, "Empty"), "");
    EXPECT_EQ(Lookup(file, ""), "nokey");
    EXPECT_EQ(Lookup(file, "Alpha"), "A=B") << "the first '=' splits";
    EXPECT_EQ(Lookup(file, "Zebra"), "Z") << "the first of equal keys wins; order in the file does not matter";
    EXPECT_EQ(Lookup(file, "Last"), "end") << "a last line without a line feed keeps its last byte";
    // A lookup that finds nothing answers with the key itself, so getting the key back here means
    // that no entry was made.
    EXPECT_EQ(Lookup(file, "orphan line"), "orphan line") << "a continuation before any entry is dropped";
    EXPECT_EQ(Lookup(file, "Missing"), "Missing");
}

TEST(LanguageFileTest, LimitsOfLinesAndJoinedValues)
{
    CartTempFolder folder;
    std::string text = "Key=" + std::string(200, 'a') + "\n";
    for (int i = 0; i < 4; ++i)
        text += std::string(200, 'b') + "\n";
    const LanguageFile joined = Parse(folder, text);
    // The file offers 200 + 4 * 201 = 1004 bytes for this key. The lookup has room for 1023, so
    // the cut to 511 comes from the reader's limit on a joined value and not from the slot.
    EXPECT_EQ(Lookup(joined, "Key", 1024).size(), 511u);

    std::string many;
    // Numbering from 10000 keeps the keys equally long, so their text order is also their number
    // order. With 2048 entries kept, the last one is 10000 + 2047 = k12047, and k12048 is the
    // first to be looked up in vain.
    for (int i = 0; i < 2100; ++i)
        many += "k" + std::to_string(10000 + i) + "=v\n";
    const LanguageFile lines = Parse(folder, many);
    EXPECT_EQ(lines.entries.size(), 2048u);
    EXPECT_EQ(Lookup(lines, "k12047"), "v");
    EXPECT_EQ(Lookup(lines, "k12048"), "k12048");

    LanguageFile none;
    ReadLanguage(folder.File("absent.ini").c_str(), none);
    EXPECT_TRUE(none.entries.empty());
}

TEST(LanguageFileTest, LongTranslationsAreCutToTheSlotOnACharacterBoundary)
{
    CartTempFolder folder;
    const LanguageFile file = Parse(folder, "Forty=" + std::string(40, 'x') + "\nWide=" + "结论结论结论结论" + "\n");
    // One byte goes to the NUL: 40 letters lose one in a 40-byte slot and fit whole in a 41-byte
    // slot.
    EXPECT_EQ(Lookup(file, "Forty", 40).size(), 39u);
    EXPECT_EQ(Lookup(file, "Forty", 41).size(), 40u);
    // Each of these characters takes 3 bytes in UTF-8, so two use 6 of the 7 bytes. Filling the
    // seventh would leave the first byte of a broken character at the end.
    const std::string wide = Lookup(file, "Wide", 8);
    EXPECT_EQ(wide, "结论") << "7 bytes of room hold two whole characters";
}

TEST(LanguageFileTest, VietnamesePairsJoinOnlyInVietnameseFiles)
{
    // An array and not a pointer to a literal, because the conversion edits the line in place. The
    // '|' separators also end each hex escape, which would otherwise take in following hex digits.
    char line[] = "\x61\xCC|\x41\xF2|\xC3\xCC|\x79\xDE|\xFD\xF2";
    // The result is a flag and not a count: four pairs are joined here and it is still 1. The pair
    // 79 DE has no joined form and keeps both bytes.
    EXPECT_EQ(ConvertVietnameseLine(line), 1);
    EXPECT_STREQ(line, "\xE0|\xAF|\xAE|\x79\xDE|\xA5");
    char plain[] = "abc";
    EXPECT_EQ(ConvertVietnameseLine(plain), 0);

    CartTempFolder folder;
    // CC followed by a line feed is not valid UTF-8, unlike the C3 A0 used further down, so the
    // two Vietnamese files cover both kinds of input.
    const std::string text = "Key=\x61\xCC\n";
    EXPECT_EQ(Lookup(Parse(folder, text, "Vietnamese.ini"), "Key"), "\xE0");
    EXPECT_EQ(Lookup(Parse(folder, text, "Other.ini"), "Key"), "\x61\xCC");
    EXPECT_EQ(Lookup(Parse(folder, "Key=\xC3\xA0\n", "Vietnamese.ini"), "Key"), "\xC3\xA0")
        << "UTF-8 text is left alone";
}

TEST(UiTextTableTest, GroupsHoldTheirSlots)
{
    // A new or removed slot needs both this total and its group's count below changed; the counts
    // add up to 571.
    EXPECT_EQ(UiTextSlotCount(), 571u);
    const std::map<TextGroup, int> expected = {
        {TextGroup::MainMenu, 57},      {TextGroup::Status, 17},       {TextGroup::Patient, 18},
        {TextGroup::DateTime, 20},      {TextGroup::SampleSetup, 76},  {TextGroup::AnalysisSetup, 7},
        {TextGroup::PrintSetup, 76},    {TextGroup::Buttons, 37},      {TextGroup::DavaSetup, 21},
        {TextGroup::Worklist, 22},      {TextGroup::NetConnect, 32},   {TextGroup::RouterInfo, 19},
        {TextGroup::RemoteStates, 19},  {TextGroup::SystemSetup, 55},  {TextGroup::GatherMenu, 49},
        {TextGroup::PrintedReport, 35}, {TextGroup::RhythmReport, 10}, {TextGroup::InterpLanguage, 1},
    };
    std::map<TextGroup, int> counted;
    for (size_t i = 0; i < UiTextSlotCount(); ++i)
        ++counted[UiTextSlotAt(i).group];
    // Comparing whole maps also catches a slot that moved to another group, which the total alone
    // would miss.
    EXPECT_EQ(counted, expected);
    // The key "OFF" stands in this group four times, as occurrences 0 to 3. Screens pick a slot by
    // that number, so reordering equal keys changes which text they show.
    EXPECT_EQ(UiTextSlotIndex(TextGroup::SampleSetup, "OFF", 3) >= 0, true);
    EXPECT_EQ(UiTextSlotIndex(TextGroup::SampleSetup, "OFF", 4), -1);
    EXPECT_STREQ(UiText(TextGroup::Buttons, "No such key"), "No such key");
}

// The slots are shared by the whole process, so they are emptied before and after each test;
// otherwise texts loaded by one test could satisfy another. GoogleTest builds the fixture anew for
// each test, which also gives each its own program folder.
class LoadLanguageTest : public ::testing::Test {
protected:
    void SetUp() override { ClearUiTexts(); }
    void TearDown() override { ClearUiTexts(); }
    CartFolder folder;
};

TEST_F(LoadLanguageTest, FillsEverySlotAndFramesTheConclusionsHeading)
{
    // The single OFF line feeds all slots with that key, and each cuts the 20 letters to its own
    // capacity: a 32-byte slot shows all 20, a 16-byte slot shows 15.
    folder.WriteProgram("language/Test.ini",
                        "Cancel=Annuler\nConclusions=Avis\nOFF=" + std::string(20, 'o') + "\nISO8859-5=x\n");
    ASSERT_EQ(LoadLanguage("Test"), 1);
    EXPECT_STREQ(UiText(TextGroup::Buttons, "Cancel"), "Annuler");
    EXPECT_STREQ(UiText(TextGroup::Buttons, "OK"), "OK") << "a missing key shows English";
    EXPECT_STREQ(UiText(TextGroup::PrintedReport, "Conclusions"), "<<Avis>>");
    EXPECT_EQ(std::strlen(UiText(TextGroup::SampleSetup, "OFF", 0)), 20u) << "the 32-byte AC filter slot";
    EXPECT_EQ(std::strlen(UiText(TextGroup::SampleSetup, "OFF", 1)), 15u) << "the 16-byte EMG filter slot";
    EXPECT_EQ(std::strlen(UiText(TextGroup::SampleSetup, "OFF", 2)), 15u);
}

TEST_F(LoadLanguageTest, MissingFileOrPathNameChangesNoSlot)
{
    folder.WriteProgram("language/Test.ini", "Cancel=Annuler\n");
    // This file lies exactly where "../secret" leads from the language folder, so the 0 below
    // shows that the name is refused and not merely that no file was found.
    folder.WriteProgram("secret.ini", "Cancel=Leaked\n");
    ASSERT_EQ(LoadLanguage("Test"), 1);
    EXPECT_EQ(LoadLanguage("Absent"), 0);
    EXPECT_EQ(LoadLanguage("../secret"), 0);
    EXPECT_EQ(LoadLanguage("sub/Test"), 0);
    EXPECT_EQ(LoadLanguage(""), 0);
    // Still the text of the first load: none of the four failed loads emptied or replaced it.
    EXPECT_STREQ(UiText(TextGroup::Buttons, "Cancel"), "Annuler");
}

TEST_F(LoadLanguageTest, RussianFlagFollowsTheExactName)
{
    // The two names differ only in the case of the first letter and the contents are equal, so
    // only the name can make the flag differ.
    folder.WriteProgram("language/Russian.ini", "ISO8859-1=ISO8859-5\n");
    folder.WriteProgram("language/russian.ini", "ISO8859-1=ISO8859-5\n");
    LoadLanguage("Russian");
    EXPECT_EQ(IsRussianLanguage(), 1);
    LoadLanguage("russian");
    EXPECT_EQ(IsRussianLanguage(), 0);
    LoadLanguage("Absent");
    EXPECT_EQ(IsRussianLanguage(), 0) << "the flag is set before the file is opened";

    // The Russian file must be loaded again, since the selection is taken from the language loaded
    // last. Its only line gives the charset name ISO8859-5, which maps to 4 and 5 with the
    // Cyrillic flag.
    LoadLanguage("Russian");
    SetCharsetByLanguage();
    const CharsetSelection selection = GetToolkitCharsetSelection();
    EXPECT_EQ(selection.first, 4);
    EXPECT_EQ(selection.second, 5);
    EXPECT_EQ(GetToolkitRussianFlag(), 1);
    // These calls only compute a selection; they leave the stored one and the toolkit's flag as
    // they are.
    EXPECT_EQ(CharsetSelectionFor("GB2312").first, 1);
    EXPECT_EQ(CharsetSelectionFor("CP1258").second, 10);
    EXPECT_EQ(CharsetSelectionFor("ISO8859-1").first, 0);
}

TEST_F(LoadLanguageTest, ListsEnablesAndDisablesLanguages)
{
    // More files than the list takes: 25 are written and 20 are reported.
    for (int i = 0; i < 25; ++i)
        folder.WriteProgram("language/Lang" + std::to_string(100 + i) + ".ini", "");
    char list[kLanguageListMax][kLanguageNameSize];
    const int count = GetLanguage(list, 1);
    ASSERT_EQ(count, 20);
    // Strictly rising names show both that the list is sorted and that no name comes twice.
    for (int i = 1; i < count; ++i)
        EXPECT_LT(std::strcmp(list[i - 1], list[i]), 0);

    // From here the program path points at this second folder, so the 25 files above no longer
    // count.
    CartFolder small;
    small.WriteProgram("language/English.ini", "");
    small.WriteProgram("language/Chinese.ini", "");
    // The ending ".ini_bk" marks a disabled language. It is listed only when the second argument
    // of GetLanguage is 0, which gives 3 names instead of 2. The nameless ".ini" and the text file
    // count in neither case.
    small.WriteProgram("language/German.ini_bk", "");
    small.WriteProgram("language/.ini", "");
    small.WriteProgram("language/notes.txt", "");
    EXPECT_EQ(GetLanguage(list, 1), 2);
    EXPECT_STREQ(list[0], "Chinese");
    EXPECT_EQ(GetLanguage(list, 0), 3);
    EXPECT_STREQ(list[2], "German");

    EXPECT_EQ(SetLanguageEnabled("German", true), 0);
    EXPECT_TRUE(IsLanguageEnabled("German"));
    EXPECT_EQ(SetLanguageEnabled("Chinese", false), 0);
    EXPECT_FALSE(IsLanguageEnabled("Chinese"));
    // English cannot be disabled, even though German is still enabled at this point. A name with a
    // path in it is refused in the same way.
    EXPECT_EQ(SetLanguageEnabled("English", false), -1);
    EXPECT_EQ(SetLanguageEnabled("../English", true), -1);
    // German came in and Chinese went out, so the count stays 2 and only the names show the
    // change.
    EXPECT_EQ(GetLanguage(list, 1), 2);
    EXPECT_STREQ(list[0], "English");
    EXPECT_STREQ(list[1], "German");

    // A new CartFolder has a program folder but no language folder in it; that gives an empty list
    // and not an error.
    CartFolder none;
    EXPECT_EQ(GetLanguage(list, 0), 0);
}

// The files the cart ships: every slot translated, nothing cut, UTF-8.
TEST(ShippedLanguageTest, EnglishAndChineseCoverEverySlot)
{
    for (const char* name : {"English", "Chinese"}) {
        const std::string path = std::string(SOURCE_ROOT_DIR) + "/resources/cart/language/" + name + ".ini";
        // Binary mode keeps line ends as they are stored; text mode could hide a CR on some
        // platforms.
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(text.empty()) << path;
        EXPECT_TRUE(IsValidUtf8(text)) << name;
        EXPECT_EQ(text.find('\r'), std::string::npos) << name;

        LanguageFile file;
        ReadLanguage(path.c_str(), file);
        // The strict comparison also fails on two equal neighbours. The binary search below relies
        // on this order.
        for (size_t i = 1; i < file.entries.size(); ++i)
            EXPECT_LT(file.entries[i - 1].first, file.entries[i].first) << name << ": sorted, no duplicates";
        for (size_t i = 0; i < UiTextSlotCount(); ++i) {
            const UiTextSlotDef& def = UiTextSlotAt(i);
            const auto found = std::lower_bound(file.entries.begin(), file.entries.end(), std::string(def.key),
                                                [](const auto& e, const std::string& k) { return e.first < k; });
            // lower_bound gives the first key that is not smaller, which may be a different key,
            // so equality has to be checked as well.
            ASSERT_TRUE(found != file.entries.end() && found->first == def.key) << name << ": " << def.key;
            // The "<<" and ">>" around the conclusions heading take 4 bytes of its slot. The size
            // must stay below the room to leave a byte for the NUL: a 32-byte slot takes 31 bytes
            // of plain text, but only 27 of a framed one.
            const size_t room = std::strcmp(def.key, kConclusionsKey) == 0 ? def.capacity - 4u : def.capacity;
            EXPECT_LT(found->second.size(), room) << name << ": " << def.key;
        }
    }
    // Nothing is written to this folder. It is here because its destructor resets the path table,
    // which the next line points at the shipped files.
    CartFolder folder;
    SetCartPath(CartPathId::ProgramDir, std::string(SOURCE_ROOT_DIR) + "/resources/cart");
    ASSERT_EQ(LoadLanguage("Chinese"), 1);
    EXPECT_STREQ(LanguageCharset(), "GB2312");
    EXPECT_STREQ(UiText(TextGroup::Buttons, "Cancel"), "取消");
    EXPECT_STREQ(UiText(TextGroup::PrintedReport, "conclusion.en"), "conclusion.cn");
    // The manufacturer panel shows the batch analysis's texts through the table.
    EXPECT_STREQ(UiText(TextGroup::MainMenu, "Analysis Processing..."), "分析处理中...");
    EXPECT_STREQ(UiText(TextGroup::MainMenu, "U disk not detected"), "未检测到U盘");
    ClearUiTexts();
}

// The conclusion files the cart ships: a Chinese cart reads its statements
// from conclusion.cn and its rhythm texts from conclusionarrhy.cn (only the
// English files shipped, so the statements stayed English), and each holds
// a text, within a slot, for every statement the English file has.
TEST(ShippedLanguageTest, ChineseConclusionFilesHaveEveryStatement)
{
    const std::string cart = std::string(SOURCE_ROOT_DIR) + "/resources/cart/";
    auto read = [&](const std::string& name) {
        std::ifstream in(cart + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    for (const auto& [english, chinese] :
         {std::pair {"conclusion.en", "conclusion.cn"}, std::pair {"conclusionarrhy.en", "conclusionarrhy.cn"}}) {
        const std::string en = read(english);
        const std::string cn = read(chinese);
        ASSERT_FALSE(cn.empty()) << chinese;
        EXPECT_TRUE(IsValidUtf8(cn)) << chinese;
        // Group 1 is the statement number and group 2 its text: "str12=abc;" gives "12" and
        // "abc;". The CR LF is part of the pattern, so a Chinese line ended by a bare line feed is
        // not collected and its statement counts as absent below.
        const std::regex entry("str([0-9]+)=([^\r\n]*)\r\n");
        std::map<std::string, std::string> texts;
        for (std::sregex_iterator it(cn.begin(), cn.end(), entry), end; it != end; ++it)
            texts[(*it)[1]] = (*it)[2];
        // The English file leads, so a Chinese statement with no English partner goes unnoticed.
        for (std::sregex_iterator it(en.begin(), en.end(), entry), end; it != end; ++it) {
            const std::string key = (*it)[1];
            const std::string text = (*it)[2];
            // Must come before the lookups below, because operator[] would add an empty text for
            // an absent key.
            ASSERT_EQ(texts.count(key), 1u) << chinese << ": str" << key;
            // The T-wave lead names join one line and end at the line end;
            // every other text ends with its ";".
            EXPECT_EQ(texts[key].back() == ';', text.back() == ';') << chinese << ": str" << key;
            // At most 127 bytes, which leaves one for the NUL in a 128-byte slot.
            EXPECT_LT(texts[key].size(), 128u) << chinese << ": str" << key;
        }
    }

    CartFolder folder;
    SetCartPath(CartPathId::ProgramDir, std::string(SOURCE_ROOT_DIR) + "/resources/cart");
    // g_Settings is shared by the whole process, so it is copied here and put back at the end.
    const DeviceSettings saved = g_Settings;
    ASSERT_EQ(LoadLanguage("Chinese"), 1);
    // The loaded texts and the language setting are switched together, so neither still stands for
    // the other language when the two paths are asked for.
    std::snprintf(g_Settings.language, sizeof g_Settings.language, "Chinese");
    EXPECT_EQ(ConclusionFilePath(), cart + "conclusion.cn");
    EXPECT_EQ(RhythmConclusionFilePath(), cart + "conclusionarrhy.cn");
    // Switching back to English shows that the paths are worked out anew and do not stay with the
    // first language asked for.
    ASSERT_EQ(LoadLanguage("English"), 1);
    std::snprintf(g_Settings.language, sizeof g_Settings.language, "English");
    EXPECT_EQ(ConclusionFilePath(), cart + "conclusion.en");
    EXPECT_EQ(RhythmConclusionFilePath(), cart + "conclusionarrhy.en");
    g_Settings = saved;
    ClearUiTexts();
}

} // namespace
