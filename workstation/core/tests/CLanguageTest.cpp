/*
 * Checks how language texts are loaded from ini files, looked up by section and key, cut to length
 * and listed, first on small files written for the purpose and then on the shipped ones. A file is
 * found through the global `g_languageDir`, so a test points that at a folder, calls `Load`, and
 * then reads with `Lookup` or `GetString`. The fixture saves and restores the global around its
 * tests, while the shipped-file tests do so themselves. A plain line-by-line search serves as the
 * yardstick for `Lookup` on random files. The last tests compare the shipped languages with each
 * other, and with the menu and help texts.
 */
#include "workstation/core/CLanguage.h"

#include "platform/tests/TempFolder.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

namespace {

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the first change, so a test may point the global elsewhere midway and
        // `TearDown` still puts the original back.
        m_savedDir = g_languageDir;
        g_languageDir = m_folder.Path();
    }
    void TearDown() override { g_languageDir = m_savedDir; }

    // Results: a language object loaded from `text` written as Test.ini.
    CLanguage LoadText(const std::string& text)
    {
        // Each call overwrites the same Test.ini; the returned object is what keeps the earlier
        // text.
        TempFolder::WriteFile(m_folder / "Test.ini", text);
        CLanguage language;
        // An EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
        // function that returns one.
        EXPECT_GT(language.Load("Test"), 0);
        return language;
    }

    TempFolder m_folder;
    std::string m_savedDir;
};

// The lookup as a plain walk of the lines from the top, written from the
// file rules; the indexed lookup must give the same answers.
int ReferenceLookup(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
                    std::string& out)
{
    // Strips leading blanks only, so blanks at the end of a value survive. The cast matters for
    // UTF-8 text: `isspace` is undefined for negative char values.
    auto trim = [](const std::string& s) {
        size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        return s.substr(i);
    };
    out.clear();
    if (lines.empty())
        return -1;
    size_t i = 0;
    // `rfind` with position 0 is a starts-with test, so " [S]" and "[S] x" both open section S,
    // and "[S]]" opens both "S" and "S]". The first match wins.
    while (i < lines.size() && trim(lines[i]).rfind("[" + section + "]", 0) != 0)
        ++i;
    // The increment steps over the header. With no header found, `i` is already at the end, the
    // loop does not run and the result is -1.
    for (++i; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (t.empty())
            continue;
        // Another header ends the search with -2, even a malformed one such as a lone "[". Running
        // off the end of the file gives -1 instead, the same as a missing section.
        if (t[0] == '[')
            return -2;
        // The line must begin with a letter, which passes over comments, "1K=d" and "=i". The key
        // is only compared as a prefix here; the check for "=" below settles whether it is the
        // whole key.
        if (!std::isalpha(static_cast<unsigned char>(t[0])) || t.compare(0, key.size(), key) != 0)
            continue;
        size_t p = key.size();
        while (p < t.size() && std::isspace(static_cast<unsigned char>(t[p])))
            ++p;
        // Only blanks may stand between key and "=", so "IDC1" is not answered by "IDC10=ten". A
        // key may itself contain "=": "K=" finds "K==g" and yields "g". An empty key finds
        // nothing, since the first character is a letter.
        if (p < t.size() && t[p] == '=') {
            out = CLanguage::ApplyLengthCut(t.substr(p + 1));
            // The result is the zero-based index of the line, counting comments and empty lines
            // too.
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

TEST(LanguageLengthCut, CutsAtTheLastAngleBrackets)
{
    struct Case {
        const char* value;
        const char* expected;
    };
    // The number between the last "<" and the last ">" limits the text before that "<". For
    // "x<1>y<2>" that text is "x<1>y", cut to two characters: "x<". The limit counts characters,
    // not bytes: the UTF-8 case keeps two characters, which are six bytes. A number too big for a
    // 64-bit integer leaves the text whole.
    const Case cases[] = {
        {"Abcdef<3>", "Abc"},
        {"Abcd<10>", "Abcd"},
        {"a<b>c", ""},          // no digits: 0
        {"ab>cd<2", "ab>cd<2"}, // last ">" before last "<"
        {"abc<>", "abc<>"},     // nothing between them
        {"plain value  ", "plain value  "},
        {"Patient<7>tail", "Patient"},                                           // whatever follows ">" is dropped
        {"x<1>y<2>", "x<"},                                                      // only the last pair counts
        {"Left<2x>", "Le"},                                                      // leading digits only
        {"\xE5\xBF\x83\xE7\x94\xB5\xE5\x9B\xBE<2>", "\xE5\xBF\x83\xE7\x94\xB5"}, // whole characters
        {"Long<99999999999999999999>", "Long"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CLanguage::ApplyLengthCut(c.value)) << c.value;
}

TEST_F(LanguageTest, LooksUpKeysInTheirSection)
{
    // The expected results below are indexes into these lines: the comment is 0, "[STRING]" is 1,
    // the first IDS_TXT_1 is 2 and CAPTION is 11. Adding or removing a line shifts them.
    const CLanguage language = LoadText("; comment\r\n"
                                        "[STRING]\r\n"
                                        "IDS_TXT_1=Hello\r\n"
                                        "  IDS_TXT_2  \t=  spaced value  \r\n"
                                        "1IDS_TXT_3=ignored\r\n"
                                        "\r\n"
                                        "IDC10=ten\r\n"
                                        "IDC1=one\r\n"
                                        "TAB=a\\tb\\nc\r\n"
                                        "IDS_TXT_1=second\r\n"
                                        "[IDD_DLG]\r\n"
                                        "CAPTION=Dialog\r\n"
                                        "[STRING]\r\n"
                                        "LATE=late\r\n"
                                        "[LAST]\r\n"
                                        "X=1\r\n");
    std::string text;
    // IDS_TXT_1 stands twice in the section; the first one is taken.
    EXPECT_EQ(2, language.Lookup("STRING", "IDS_TXT_1", text));
    EXPECT_EQ("Hello", text);
    EXPECT_EQ(3, language.Lookup("STRING", "IDS_TXT_2", text));
    EXPECT_EQ("  spaced value  ", text);
    // The line "1IDS_TXT_3" begins with a digit and is no entry. The output still holds the
    // previous value here, so the next check shows that a failed lookup clears it.
    EXPECT_EQ(-2, language.Lookup("STRING", "IDS_TXT_3", text));
    EXPECT_EQ("", text);
    EXPECT_EQ("one", language.GetString("IDC1"));
    EXPECT_EQ("ten", language.GetString("IDC10"));
    // `GetString` reads the STRING section and turns the two-character escapes \t and \n into a
    // tab and a line break.
    EXPECT_EQ("a\tb\nc", language.GetString("TAB"));
    // The section ends before LATE; a later section of the same name is not read.
    EXPECT_EQ(-2, language.Lookup("STRING", "LATE", text));
    EXPECT_EQ(-1, language.Lookup("NOSUCH", "CAPTION", text));
    EXPECT_EQ(-2, language.Lookup("IDD_DLG", "IDC0", text));
    EXPECT_EQ(-1, language.Lookup("LAST", "Y", text)); // file ends inside the section
    EXPECT_EQ(11, language.Lookup("IDD_DLG", "CAPTION", text));
    EXPECT_EQ("Dialog", text);
    EXPECT_EQ(-1, language.Lookup("idd_dlg", "CAPTION", text)); // case-sensitive
    EXPECT_EQ("", language.GetString("ids_txt_1"));
}

TEST_F(LanguageTest, LoadReadsUtf8LinesAndReportsMissingFiles)
{
    // The file starts with a UTF-8 byte order mark. The header behind it must still be recognised,
    // and the final line break must not count as a third line.
    TempFolder::WriteFile(m_folder / "Chinese.ini", "\xEF\xBB\xBF[STRING]\nIDS_TXT_052=\xE8\xAD\xA6\xE5\x91\x8A\n");
    CLanguage language;
    EXPECT_EQ(2, language.Load("Chinese"));
    EXPECT_EQ("Chinese", language.Name());
    EXPECT_EQ("\xE8\xAD\xA6\xE5\x91\x8A", language.GetString("IDS_TXT_052"));

    // A failed load still takes the new name and drops the earlier lines, so texts of the previous
    // language cannot linger.
    EXPECT_EQ(0, language.Load("Klingon"));
    EXPECT_EQ("Klingon", language.Name());
    EXPECT_TRUE(language.Lines().empty());
    std::string text = "stale";
    EXPECT_EQ(-1, language.Lookup("STRING", "IDS_TXT_052", text));
    EXPECT_EQ("", text);

    // An empty name looks for the file that is the extension alone.
    TempFolder::WriteFile(m_folder / ".ini", "[STRING]\nK=v\n");
    EXPECT_EQ(2, language.Load(""));
    EXPECT_EQ("v", language.GetString("K"));

    // A name reaching outside the language folder is not read.
    std::filesystem::create_directory(m_folder / "Language");
    g_languageDir = m_folder / "Language";
    // Chinese.ini does exist one level up, written at the start of this test, so the 0 comes from
    // the name and not from a missing file.
    EXPECT_EQ(0, language.Load("../Chinese"));
}

TEST_F(LanguageTest, IndexedLookupAnswersLikeTheWalk)
{
    // Random files from a small alphabet of line shapes, looked up with
    // keys that include the awkward ones (blanks, "=", prefixes, empty).
    const std::vector<std::string> shapes = {
        "[S]",  "[T]",   " [S]",   "[S] x", "[",   "[S", "",    "  ", "; c",   "1K=d",  "K=a",  "K =b", " K\t= c",
        "KK=d", "K K=e", "K=f<2>", "K==g",  "k=h", "=i", "L=j", "K",  "K x=k", "K= =l", "[S]]", "S]=m"};
    const std::vector<std::string> keys = {"K", "KK", "K ", "K K", "k", "L", "", "K=", "=", "K x", "S]"};
    const std::vector<std::string> sections = {"S", "T", "U", "S]", ""};
    // A fixed seed, with `%` rather than a library distribution, gives the same files on each run
    // and platform, so a failure can be repeated.
    std::mt19937 random(1);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        // Between 0 and 13 lines; 0 covers the empty file, which is why the result of `Load` is
        // not checked below.
        const int count = static_cast<int>(random() % 14);
        for (int i = 0; i < count; ++i)
            text += shapes[random() % shapes.size()] + "\n";
        TempFolder::WriteFile(m_folder / "Test.ini", text);
        CLanguage language;
        language.Load("Test");
        for (const std::string& section : sections) {
            for (const std::string& key : keys) {
                std::string expected;
                std::string actual;
                // The walk gets the lines as `Load` split them, so this compares the searching
                // alone, not the reading of the file.
                const int expectedResult = ReferenceLookup(language.Lines(), section, key, expected);
                ASSERT_EQ(expectedResult, language.Lookup(section, key, actual))
                    << "file:\n"
                    << text << "section [" << section << "] key [" << key << "]";
                ASSERT_EQ(expected, actual);
            }
        }
    }
}

TEST(LanguageKeys, NumberDialogChildrenAndMenuLevels)
{
    EXPECT_EQ("IDC0", CLanguage::ControlKey(0));
    EXPECT_EQ("IDC12", CLanguage::ControlKey(12));
    EXPECT_EQ("IDM3", CLanguage::MenuItemKey(CLanguage::kMenuBarPrefix, 3));
    // Positions count from 0, and each popup level adds its own position and a hyphen to the
    // prefix: popup 0, then item 1 in it, then item 0 below that, gives "IDM0-1-0".
    const std::string popup = CLanguage::MenuPopupPrefix(CLanguage::kMenuBarPrefix, 0);
    EXPECT_EQ("IDM0-1", CLanguage::MenuItemKey(popup, 1));
    EXPECT_EQ("IDM0-1-0", CLanguage::MenuItemKey(CLanguage::MenuPopupPrefix(popup, 1), 0));
}

TEST_F(LanguageTest, ListsLanguageFilesByName)
{
    TempFolder::WriteFile(m_folder / "English.ini", "");
    TempFolder::WriteFile(m_folder / "chinese.ini", "");
    TempFolder::WriteFile(m_folder / "Deutsch.ini", "");
    TempFolder::WriteFile(m_folder / "notes.txt", "");
    TempFolder::WriteFile(m_folder / "Russian.INI", ""); // Load would not find it under that spelling
    // A folder with the right extension must not be listed as a language.
    std::filesystem::create_directory(m_folder / "Folder.ini");
    // The stale name shows that the list is replaced, not added to.
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(0, ListLanguageFiles(names));
    // Sorted so that the check does not hang on the order of listing; byte order puts capitals
    // before "chinese".
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string> {"Deutsch", "English", "chinese"}), names);

    // A missing folder also returns 0, so the result does not tell it from an empty one; the list
    // is emptied all the same.
    g_languageDir = m_folder / "missing";
    EXPECT_EQ(0, ListLanguageFiles(names));
    EXPECT_TRUE(names.empty());
}

TEST(ShippedLanguageFiles, HaveTheSameKeysAndLoad)
{
    const std::string saved = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    std::vector<std::string> names;
    ListLanguageFiles(names);
    EXPECT_EQ((std::vector<std::string> {"Chinese", "English"}), names);

    // Every section and key of one file is in the other, with a value.
    const auto keysOf = [](const CLanguage& language) {
        std::vector<std::pair<std::string, std::string>> keys;
        std::string section;
        for (const std::string& line : language.Lines()) {
            if (line.empty() || line[0] == ';')
                continue;
            if (line[0] == '[') {
                // For "[STRING]" the bracket is found at 7, so 6 characters from position 1 are
                // taken: "STRING".
                section = line.substr(1, line.find(']') - 1);
                continue;
            }
            keys.emplace_back(section, line.substr(0, line.find('=')));
        }
        return keys;
    };
    CLanguage english;
    CLanguage chinese;
    ASSERT_GT(english.Load("English"), 0);
    ASSERT_GT(chinese.Load("Chinese"), 0);
    const auto englishKeys = keysOf(english);
    // Comparing the vectors also demands the same order and the same repeats in both files, not
    // just the same set of keys.
    EXPECT_EQ(englishKeys, keysOf(chinese));
    for (const auto& [section, key] : englishKeys) {
        std::string text;
        EXPECT_GE(english.Lookup(section, key, text), 0) << section << " " << key;
        // A value can also come out empty through its length mark, which `Lookup` has already
        // applied.
        EXPECT_FALSE(text.empty()) << section << " " << key;
        EXPECT_GE(chinese.Lookup(section, key, text), 0) << section << " " << key;
        EXPECT_FALSE(text.empty()) << section << " " << key;
    }
    g_languageDir = saved;
}

// The Chinese Case Download dialog was titled 病历下载 under the menu's
// 病例下载: in each shipped language the dialog's title is its menu
// item's text, without the item's mnemonic.
TEST(ShippedLanguageFiles, TheCaseDownloadDialogIsTitledAsItsMenuItem)
{
    const std::string saved = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    std::vector<std::string> names;
    ListLanguageFiles(names);
    // Without this an empty folder would pass, as the loop below would check nothing.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        CLanguage language;
        ASSERT_GT(language.Load(name), 0) << name;
        std::string item, caption;
        ASSERT_GE(language.Lookup("IDR_MAINFRAME_DAVA", "IDM0-1", item), 0) << name;
        ASSERT_GE(language.Lookup("IDD_MAINDOWNLOAD", "CAPTION", caption), 0) << name;
        // "Case &Download", "病例下载(&D)": the mark, and a bracketed key.
        if (const size_t open = item.find("(&"); open != std::string::npos)
            item.erase(open);
        // "病例下载(&D)" has already lost its bracket and is "病例下载"; "Case &Download" has no "(&" and
        // only loses the mark here, giving "Case Download".
        item.erase(std::remove(item.begin(), item.end(), '&'), item.end());
        EXPECT_EQ(caption, item) << name;
    }
    g_languageDir = saved;
}

// The help said the start view shows the chosen case's details, where it
// shows the program's picture unless the Interface page says otherwise:
// each language's help page names that setting and its choice as the
// settings page labels them.
TEST(ShippedLanguageFiles, TheHelpNamesTheStartViewsSettingAsTheSettingsPageDoes)
{
    const std::string saved = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    for (const auto& [name, page] : {std::pair<std::string, std::string> {"English", "CorvellaHelp.html"},
                                     std::pair<std::string, std::string> {"Chinese", "CorvellaHelp_cn.html"}}) {
        CLanguage language;
        ASSERT_GT(language.Load(name), 0) << name;
        std::ifstream file(std::string(SOURCE_ROOT_DIR) + "/resources/" + page, std::ios::binary);
        const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A page that cannot be opened reads as an empty string and stops the test here.
        ASSERT_FALSE(help.empty()) << page;
        std::string setting, patientList;
        // The setting MainBmp: the Interface page's fifth item and its first choice.
        ASSERT_GE(language.Lookup("IDD_SETTING_INTERFACE", "IDC4", setting), 0) << name;
        ASSERT_GE(language.Lookup("IDD_SETTING_INTERFACE", "IDC4_0", patientList), 0) << name;
        // The label may end in a colon, plain or full-width (three bytes in UTF-8), which running
        // help text would not repeat; it is removed before the search.
        for (const char* colon : {":", "\xEF\xBC\x9A"})
            if (setting.size() >= std::strlen(colon) &&
                setting.compare(setting.size() - std::strlen(colon), std::string::npos, colon) == 0)
                setting.erase(setting.size() - std::strlen(colon));
        EXPECT_NE(help.find(setting), std::string::npos) << page << " does not name " << setting;
        EXPECT_NE(help.find(patientList), std::string::npos) << page << " does not name " << patientList;
        EXPECT_NE(help.find(language.GetString("IDS_TXT_188")), std::string::npos)
            << page << " does not name the Interface page";
    }
    g_languageDir = saved;
}
