// Report text edits: the fixed fields, the number after its label, and
// DelPointInf on files.

#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/ReportText.h"
#include "pdfsift/tests/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace pdfsift::test {
namespace {

// "编号：" as the page's GBK bytes.
const std::string kLabel(kNumberLabel);

// Each case passes one line without its line end through EditReportLine. A false result means the
// line is to be left out; with true, the text to write is in out.
TEST(ReportText, EditsOnlyTheFixedFields)
{
    struct Case {
        std::string line;
        std::string expected; // "DROP" when the line is left out
    };
    // With y 20030, an x strictly between 15000 and 20000 is a field: 15001 and 19999 are emptied,
    // the two limits are not. 450.7 still counts as the field at 450. 11950 is a field only with y
    // 15870, so both coordinates matter. The position has to follow BT directly, since a font
    // operator between them leaves the line as it is, while a "q" before BT does no harm. A field
    // line whose string is absent or unclosed is dropped, as is a number line without the label.
    const std::vector<Case> cases = {
        {"BT 7750 20030 Td (" + kLabel + "12345)Tj ET", "BT 7750 20030 Td (" + kLabel + "0815)Tj ET"},
        {"BT 7750 20030 Td (" + kLabel + ")Tj ET", "BT 7750 20030 Td (" + kLabel + "0815)Tj ET"},
        {"q BT 7750 20030 Td (x " + kLabel + "1)Tj ET Q", "q BT 7750 20030 Td (x " + kLabel + "0815)Tj ET Q"},
        {"BT 7750 20030 Td (no label)Tj ET", "DROP"},
        {"BT 7750 20030 Td (" + kLabel + "12", "DROP"},
        {"BT 450 20030 Td (any text)Tj ET", "BT 450 20030 Td ()Tj ET"},
        {"BT 450.7 20030 Td (any text)Tj ET", "BT 450.7 20030 Td ()Tj ET"},
        {"BT 450 20030 Td ()Tj ET", "BT 450 20030 Td ()Tj ET"},
        {"BT 450 20030 Td", "DROP"},
        {"BT 450 20030 Td (open", "DROP"},
        {"BT 15001 20030 Td (x)Tj", "BT 15001 20030 Td ()Tj"},
        {"BT 19999 20030 Td (x)Tj", "BT 19999 20030 Td ()Tj"},
        {"BT 15000 20030 Td (x)Tj", "BT 15000 20030 Td (x)Tj"},
        {"BT 20000 20030 Td (x)Tj", "BT 20000 20030 Td (x)Tj"},
        {"BT 11950 15870 Td (Ward 3)Tj ET", "BT 11950 15870 Td ()Tj ET"},
        {"BT 19350 15870 Td (Bed 7)Tj ET", "BT 19350 15870 Td ()Tj ET"},
        {"BT 11950 20030 Td (x)Tj ET", "BT 11950 20030 Td (x)Tj ET"},
        {"BT /F1 12 Tf 450 20030 Td (x)Tj ET", "BT /F1 12 Tf 450 20030 Td (x)Tj ET"},
        {"100 500 m", "100 500 m"},
        {"", ""},
        // A field's escaped parentheses belong to its text; the first ")"
        // used to cut the string short and break the page.
        {"BT 19350 15870 Td (Bed \\(7\\))Tj ET", "BT 19350 15870 Td ()Tj ET"},
        {"BT 450 20030 Td (a (b) c)Tj ET", "BT 450 20030 Td ()Tj ET"},
        {"BT 7750 20030 Td (" + kLabel + "1\\)2)Tj ET", "BT 7750 20030 Td (" + kLabel + "0815)Tj ET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string out;
        const bool kept = EditReportLine(c.line, "0815", out);
        if (c.expected == "DROP") {
            // What out holds after a dropped line is not checked, so callers should not use it.
            EXPECT_FALSE(kept);
        } else {
            EXPECT_TRUE(kept);
            EXPECT_EQ(out, c.expected);
        }
    }
}

// The number becomes the bytes of a PDF literal string: it can no longer
// close the string early and add page operators of its own.
TEST(ReportText, EncodesTheNumberAsStringBytes)
{
    // Parentheses and backslashes get a backslash in front, and line ends become octal escapes, LF
    // as \012 and CR as \015. The two Chinese characters turn from six UTF-8 bytes into four GBK
    // bytes. An empty number is valid and gives an empty result.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0815", "0815"},   {"01-0000123", "01-0000123"}, {"1)Tj ET BT (x", "1\\)Tj ET BT \\(x"},
        {"a\\b", "a\\\\b"}, {"a\nb\r", "a\\012b\\015"},   {"编号", "\xB1\xE0\xBA\xC5"},
        {"", ""},
    };
    for (const auto& [number, literal] : cases) {
        std::string out;
        ASSERT_TRUE(EncodeReportNumber(number, out)) << number;
        EXPECT_EQ(out, literal);
    }
    std::string out;
    // These bytes are not valid UTF-8, so there is no character to convert and the number is
    // refused.
    EXPECT_FALSE(EncodeReportNumber("\xff\xfe", out));
    EXPECT_FALSE(EncodeReportNumber("\xF0\x9F\x98\x80", out)); // an emoji GBK lacks
}

TEST(ReportText, EditsAWholeContentWithLfLineEnds)
{
    // Five lines with mixed line ends go in and four come out. The third is a field without a
    // string and vanishes together with its line end, leaving no empty line. CR LF becomes LF, and
    // the last line gains the LF it lacked.
    const std::string in = "q\r\nBT 450 20030 Td (NAME)Tj ET\r\nBT 450 20030 Td\nBT 7750 20030 Td (" + kLabel +
                           "1)Tj ET\nlast line without end";
    std::vector<unsigned char> out;
    EditReportText(AsBytes(in), "42", out);
    EXPECT_EQ(std::string(out.begin(), out.end()),
              "q\nBT 450 20030 Td ()Tj ET\nBT 7750 20030 Td (" + kLabel + "42)Tj ET\nlast line without end\n");
}

TEST(DelPointInf, EditsAFile)
{
    CScratchFolder folder;
    const std::string in = (folder / "in.txt").string();
    const std::string out = (folder / "out.txt").string();
    // The same rules as in EditReportText, here from file to file: of six lines only the field
    // without a string is dropped. The empty line is content and stays, and x 20000 lies just
    // outside the field.
    WriteFile(in, "BT 7750 20030 Td (" + kLabel +
                      "12345)Tj ET\r\nBT 450 20030 Td (any text)Tj ET\r\n"
                      "BT 450 20030 Td\r\nBT 20000 20030 Td (x)Tj\r\n\r\n100 500 m");
    ASSERT_EQ(DelPointInf(in, out, "67890"), 0);
    EXPECT_EQ(ReadFile(out), "BT 7750 20030 Td (" + kLabel +
                                 "67890)Tj ET\nBT 450 20030 Td ()Tj ET\n"
                                 "BT 20000 20030 Td (x)Tj\n\n100 500 m\n");
}

TEST(DelPointInf, ReportsEachFailureAndKeepsTheOldOutput)
{
    CScratchFolder folder;
    const std::string in = (folder / "in.txt").string();
    const std::string out = (folder / "out.txt").string();
    // One very long line comes first, so the output is far larger than the short reports of the
    // other cases, and the field line follows it.
    WriteFile(in, std::string(300000, 'x') + "\nBT 450 20030 Td (a)Tj ET\n");

    // Each cause has its own result here, unlike in PDFEcgProcessor: -1 for an unreadable input,
    // -2 for a number that cannot be encoded, 1 for an output that cannot be made and 2 for a full
    // disk.
    EXPECT_EQ(DelPointInf((folder / "missing").string(), out, "1"), -1);
    EXPECT_EQ(DelPointInf(in, out, "\xff"), -2);
    // Neither failure so far may have created the output.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(DelPointInf(in, (folder / "no" / "out").string(), "1"), 1);

    WriteFile(out, "old");
    CPdfOutputFile::InjectFailureForTest(ENOSPC, 1000);
    EXPECT_EQ(DelPointInf(in, out, "1"), 2);
    // The injected failure is switched off before the file is read back, and for the tests that
    // follow.
    CPdfOutputFile::InjectFailureForTest(0, 0);
    // A write that fails partway must leave the earlier file whole, neither cut short nor mixed
    // with new text.
    EXPECT_EQ(ReadFile(out), "old");
}

} // namespace
} // namespace pdfsift::test
