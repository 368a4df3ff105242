/*
 * Turns phrase XML into a PhraseDocument of font, colour and a tree of entries, and back again.
 * ParsePhraseText and SerialisePhraseDocument work on strings, while ReadPhraseFile and
 * WritePhraseFile carry the same document from and to disk, where GBK input comes out as UTF-8. A
 * status separates good, damaged and missing input. CClickOrder stands apart: it joins the texts
 * of ticked entries in click order and knows them by number, so equal texts stay distinct.
 */
#include "workstation/controls/PhraseFile.h"

#include "platform/TextEncoding.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

TEST(PhraseFile, FixedEntryWithEditableChildRoundTrips)
{
    const std::string text = R"(<?xml version="1.0" encoding="GBK"?>
<WORD><STYLE><Font nHeight="-12" nWeight="700" bItalic="257" cFaceName="Sans"/><Color>255</Color></STYLE>
<Data><Item val="Rhythm" mod="0"><Item val="Sinus &amp; regular"/></Item><Item val="  spaced  "/></Data></WORD>)";
    PhraseDocument doc;
    ASSERT_EQ(ParsePhraseText(text, doc), PhraseFileStatus::Ok);
    ASSERT_TRUE(doc.font.has_value());
    EXPECT_EQ(doc.font->nHeight, -12);
    EXPECT_EQ(doc.font->nWeight, 700);
    // 257 is 256 + 1, so keeping one byte leaves 1.
    EXPECT_EQ(doc.font->bItalic, 1); // the low byte
    EXPECT_EQ(doc.font->cFaceName, "Sans");
    EXPECT_EQ(doc.colour, 255u);
    ASSERT_EQ(doc.items.size(), 2u);
    // mod="0" is what makes an entry fixed; its child has no mod attribute and so can be edited.
    EXPECT_TRUE(doc.items[0].fixed);
    EXPECT_EQ(doc.items[0].text, "Rhythm");
    ASSERT_EQ(doc.items[0].children.size(), 1u);
    EXPECT_FALSE(doc.items[0].children[0].fixed);
    EXPECT_EQ(doc.items[0].children[0].text, "Sinus & regular");
    // Outer spaces are part of the phrase and must survive parsing, unlike those of terms passed
    // to AddTerm.
    EXPECT_EQ(doc.items[1].text, "  spaced  ");

    const std::string saved = SerialisePhraseDocument(doc);
    EXPECT_NE(saved.find("encoding=\"UTF-8\""), std::string::npos);
    PhraseDocument back;
    ASSERT_EQ(ParsePhraseText(saved, back), PhraseFileStatus::Ok);
    // Comparing whole documents also covers the nesting and the fixed flags.
    EXPECT_EQ(back, doc);
}

TEST(PhraseFile, EntryRules)
{
    struct Case {
        std::string text;
        PhraseFileStatus status;
        std::vector<std::string> topLevel;
    };
    // An entry with an empty or absent val is dropped along with its children, which is why 'lost'
    // does not move up a level. The element name of an entry is not checked, but the root must be
    // WORD. Damaged text leaves no entries behind, not even the 'a' read before the text broke
    // off.
    const std::vector<Case> cases = {
        {"<WORD><Data><Item val=''><Item val='lost'/></Item><Other val='kept'/></Data></WORD>",
         PhraseFileStatus::Ok,
         {"kept"}},
        {"<WORD><Item val='a'/><Item val='b'/></WORD>", PhraseFileStatus::Ok, {"a", "b"}}, // no Data
        {"<WORD><Data><Item/></Data></WORD>", PhraseFileStatus::Ok, {}},
        {"<PHRASES><Item val='a'/></PHRASES>", PhraseFileStatus::Damaged, {}},
        {"<WORD><Item val='a'>", PhraseFileStatus::Damaged, {}},
        {"", PhraseFileStatus::Damaged, {}},
    };
    for (const Case& c : cases) {
        PhraseDocument doc;
        EXPECT_EQ(ParsePhraseText(c.text, doc), c.status) << c.text;
        std::vector<std::string> texts;
        for (const PhraseItem& item : doc.items)
            texts.push_back(item.text);
        EXPECT_EQ(texts, c.topLevel) << c.text;
    }
}

TEST(PhraseFile, ColourAndFaceName)
{
    PhraseDocument doc;
    doc.items.push_back({"x", false, {}});
    // A tree whose colour was never set keeps "default" through the file.
    const std::string saved = SerialisePhraseDocument(doc);
    // The default colour is the largest 32-bit unsigned value, so reading it as a signed number
    // would not give it back.
    EXPECT_NE(saved.find("<Color>4294967295</Color>"), std::string::npos);
    PhraseDocument back;
    ASSERT_EQ(ParsePhraseText(saved, back), PhraseFileStatus::Ok);
    EXPECT_EQ(back.colour, kDefaultTreeTextColour);

    const std::string longFace(40, 'F');
    ASSERT_EQ(ParsePhraseText("<WORD><STYLE><Font cFaceName='" + longFace + "'/></STYLE></WORD>", back),
              PhraseFileStatus::Ok);
    EXPECT_EQ(back.font->cFaceName, std::string(31, 'F'));
    // The limit of 31 counts characters, not bytes. These take three bytes each in UTF-8, so
    // cutting at 31 bytes would leave ten of them and a broken eleventh.
    EXPECT_EQ(CutFaceName("宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体"),
              "宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋体宋");
}

TEST(PhraseFile, OldCodePageFileIsReadAndSavedAsUtf8)
{
    TempFolder folder;
    const std::string path = folder / "phrases.xml";
    // The conversion makes the bytes on disk real GBK, matching the declaration in the text.
    TempFolder::WriteFile(path, Utf8ToGbk("<?xml version=\"1.0\" encoding=\"GBK\"?><WORD><Data><Item val=\"窦性心律\" "
                                          "mod=\"0\"/></Data></WORD>"));
    PhraseDocument doc;
    ASSERT_EQ(ReadPhraseFile(path, doc), PhraseFileStatus::Ok);
    ASSERT_EQ(doc.items.size(), 1u);
    EXPECT_EQ(doc.items[0].text, "窦性心律");
    ASSERT_TRUE(WritePhraseFile(path, doc));
    const std::string bytes = TempFolder::ReadFile(path);
    // The save replaces the GBK file under the same path, so no old bytes may remain.
    EXPECT_TRUE(IsValidUtf8(bytes));
    EXPECT_NE(bytes.find("窦性心律"), std::string::npos);

    EXPECT_EQ(ReadPhraseFile(folder / "missing.xml", doc), PhraseFileStatus::Missing);
    // A save into a folder that does not exist reports failure.
    EXPECT_FALSE(WritePhraseFile(folder / "no/such/phrases.xml", doc));
}

// Unticking used to remove the entry's text wherever it occurred: with "BA"
// and "A" ticked, unticking "A" left "B".
TEST(PhraseFile, UntickRemovesTheEntryItself)
{
    CClickOrder order;
    order.Ticked(1, "BA");
    order.Ticked(2, "A");
    // The number picks the entry, so the "A" inside "BA" is left alone.
    order.Unticked(2);
    EXPECT_EQ(order.Text(), "BA\r\n");

    CClickOrder twins;
    twins.Ticked(1, "A");
    twins.Ticked(2, "B");
    twins.Ticked(3, "A");
    // The first "A" goes and the later one keeps its place after "B"; a search by text could not
    // tell them apart. Each remaining entry ends with CR LF, the last one included.
    twins.Unticked(1);
    EXPECT_EQ(twins.Text(), "B\r\nA\r\n");
    twins.Clear();
    EXPECT_EQ(twins.Text(), "");
}
