#include "platform/Md5.h"
#include "platform/TextEncoding.h"
#include "platform/WorkFileHold.h"
#include "platform/tests/WorkHolderProcess.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

std::string Hex(const std::array<uint8_t, 16>& d)
{
    std::string out;
    char b[3];
    for (uint8_t x : d) {
        std::snprintf(b, sizeof b, "%02x", x);
        out += b;
    }
    return out;
}

TEST(Md5, RfcTestSuite)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(Hex(Md5Digest(text.data(), text.size())), digest) << text;
}

struct CodeTest : ::testing::Test {
    TempFolder temp;
    std::string path = temp.Path() + "/a.aECG";

    // Twelve leads, lead i holding the digits "i i i ..." (long enough to
    // take the middle block) so that a change shows which lead was chosen.
    void Write(const std::string& seconds = "12")
    {
        std::vector<std::pair<std::string, std::string>> leads;
        int i = 0;
        for (const std::string& code : TwelveLeadCodes()) {
            std::string digits;
            for (int k = 0; k < 100; ++k)
                digits += std::to_string(i * 10 + k % 7) + " ";
            leads.emplace_back(code, digits);
            ++i;
        }
        std::string doc = MiniAecg(leads);
        doc.replace(doc.find("20230405143012.500+0800"), 14, "202304051430" + seconds);
        doc.replace(doc.find("</AnnotatedECG>"), 0, "<caseinformation><other>x</other></caseinformation>\n");
        WriteText(path, doc);
    }
};

TEST_F(CodeTest, StampedFileVerifiesAndAnEditBreaksIt)
{
    Write();
    ASSERT_EQ(StampAecgCode(path.c_str(), "QVX"), 1);
    char code[80] = {};
    ASSERT_EQ(ReadAecgCode(path.c_str(), code), 1);
    EXPECT_GE(std::strlen(code), 8u);
    EXPECT_LE(std::strlen(code), 16u);
    EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 1);
    // caseinformation went to the end, its other content kept.
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("<other>x</other>"), std::string::npos);

    // The seconds are 12: of 12 leads, lead index 0 is chosen. Editing a
    // sample in its middle block breaks the code; editing lead 1 does not.
    std::string edited = text;
    const size_t lead0 = edited.find("<digits>") + 8;
    const size_t mid = lead0 + (edited.find("</digits>", lead0) - lead0) / 2 - 10;
    edited[mid] = edited[mid] == '1' ? '2' : '1';
    WriteText(path, edited);
    EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 0);

    // Letter case of the stored code counts.
    WriteText(path, text);
    std::string lower = text;
    const size_t at = lower.find("<uniquecode>") + 12;
    bool changed = false;
    for (size_t i = at; lower[i] != '<'; ++i)
        if (lower[i] >= 'A' && lower[i] <= 'F') {
            lower[i] = static_cast<char>(lower[i] + 32);
            changed = true;
        }
    if (changed) {
        WriteText(path, lower);
        EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 0);
    }
}

TEST_F(CodeTest, RefusedDocuments)
{
    Write();
    EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 0) << "no code yet";
    ASSERT_EQ(StampAecgCode(path.c_str(), "QVX"), 1);
    const std::string good = ReadText(path);
    const std::pair<std::string, std::string> edits[] = {
        {"20230405143012", "2023040514"},                        // time too short
        {"AnnotatedECG xmlns", "Other xmlns"},                   // wrong root
        {"<uniquecode>", "<uniquecode>" + std::string(90, 'A')}, // over 80 characters
    };
    for (const auto& [from, to] : edits) {
        std::string text = good;
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        if (from == "AnnotatedECG xmlns")
            text.replace(text.rfind("</AnnotatedECG>"), 15, "</Other>");
        WriteText(path, text);
        EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 0) << to;
    }
    WriteText(path, good.substr(0, good.size() / 2));
    EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 0) << "truncated";
    EXPECT_EQ(VerifyAecgCode((temp.Path() + "/none").c_str(), "QVX"), 0);
}

TEST_F(CodeTest, SecondsChooseTheLead)
{
    // 27 s with 12 leads picks lead index 3: only an edit there matters.
    Write("27");
    ASSERT_EQ(StampAecgCode(path.c_str(), "QVX"), 1);
    const std::string text = ReadText(path);
    size_t at = 0;
    for (int i = 0; i <= 3; ++i)
        at = text.find("<digits>", at) + 8;
    std::string edited = text;
    const size_t mid = at + (edited.find("</digits>", at) - at) / 2 - 10;
    edited[mid] = edited[mid] == '3' ? '4' : '3';
    WriteText(path, edited);
    EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 0);
}

TEST_F(CodeTest, EveryRefusedStampSaysWhy)
{
    Write();
    ASSERT_EQ(StampAecgCode(path.c_str(), "QVX"), 1);
    for (const RefusedStamp& bad : RefusedStamps(ReadText(path))) {
        SCOPED_TRACE(bad.what);
        const std::string file = temp.Path() + "/bad.aECG";
        WriteText(file, bad.text);
        if (bad.bytes)
            std::filesystem::resize_file(file, bad.bytes);
        std::string why;
        EXPECT_EQ(StampAecgCode(file.c_str(), "QVX", &why), 0);
        EXPECT_NE(why.find(bad.reason), std::string::npos) << why;
        EXPECT_EQ(std::filesystem::file_size(file), bad.bytes ? bad.bytes : bad.text.size()) << "the file is kept";
        if (!bad.bytes)
            EXPECT_EQ(ReadText(file), bad.text);
        std::filesystem::remove(file);
    }
    std::string why;
    EXPECT_EQ(StampAecgCode((temp.Path() + "/none.aECG").c_str(), "QVX", &why), 0);
    EXPECT_EQ(why, "there is no such file");
}

// At the limit the stamp refused a document of exactly the limit naming
// its own rewrite's size, left it altered, and stamped one a little under
// the limit to a size over it, which the import then refused. The stamp
// refuses what the import would refuse, names the file's size against the
// limit and leaves the file as it was; what it stamps, the import takes.
// The rule is the same at any limit: here at the size of a small document.
// A stamp killed between naming its stamped copy and the rename left the
// whole copy beside the document, and no later stamp removed it: the
// workstation's stamp removes it, the copy of a stamp at work stays.
TEST_F(CodeTest, TheStampRemovesTheCopiesKilledStampsLeft)
{
    Write();
    const std::string killed = path + ".tmp-K1lled", working = path + ".tmp-W0rk1n";
    WriteText(killed, ReadText(path));
    CWorkHolderProcess live;
    ASSERT_TRUE(live.Start([&] {
        const int fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && (new CWorkFileHold)->HoldOpenWorkFile(fd);
    }));
    std::string why;
    ASSERT_EQ(StampAecgFile(path, "QVX", kMaxAecgDocumentBytes, &why), 1) << why;
    EXPECT_FALSE(std::filesystem::exists(killed));
    EXPECT_TRUE(std::filesystem::exists(working));
    EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 1);
}

TEST_F(CodeTest, TheStampKeepsWithinTheImportsLimit)
{
    Write();
    const std::string unstamped = ReadText(path);
    ASSERT_EQ(StampAecgFile(path, "QVX", kMaxAecgDocumentBytes), 1);
    const size_t stamped = ReadText(path).size();
    const size_t size = unstamped.size();
    ASSERT_GT(stamped, size) << "the stamp adds its code";
    struct Case {
        size_t limit;
        std::string reason; // "" when the stamp succeeds
    };
    const auto over = [](size_t limit) {
        return ", over the limit of " + std::to_string(limit) + " bytes (" + std::to_string(limit >> 20) + " MiB)";
    };
    const Case cases[] = {
        {size - 1, "the document is " + std::to_string(size) + " bytes" + over(size - 1)},
        {size, "the document is " + std::to_string(size) + " bytes; stamped it would be " + std::to_string(stamped) +
                   " bytes" + over(size)},
        {stamped - 1, "the document is " + std::to_string(size) + " bytes; stamped it would be " +
                          std::to_string(stamped) + " bytes" + over(stamped - 1)},
        {stamped, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        WriteText(path, unstamped);
        std::string why;
        const int result = StampAecgFile(path, "QVX", c.limit, &why);
        if (!c.reason.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(why, c.reason);
            EXPECT_EQ(ReadText(path), unstamped) << "the file as it was";
            continue;
        }
        EXPECT_EQ(result, 1) << why;
        std::string bytes;
        EXPECT_TRUE(ReadXmlFileBytes(path, bytes, c.limit, &why)) << "the import takes it: " << why;
        EXPECT_EQ(VerifyAecgCode(path.c_str(), "QVX"), 1);
    }
}

// A document cut short was refused as the parser saw it: "XML_ERROR_PARSING
// at line 2", the line where its unclosed root began. It says now that it
// ends early and what it ends in; a document wrong before its end keeps the
// parser's words.
TEST(EarlyEnd, SaysWhatTheDocumentEndsIn)
{
    const std::pair<std::string, std::string> cases[] = {
        {"<?xml version=\"1.0\"?>\n<AnnotatedECG>\n<id/>\n",
         "the element <AnnotatedECG> begun on line 2 is not closed"},
        {"<a>\n<b x=\"1\">\n<c>12 13", "the element <c> begun on line 3 is not closed, nor 2 elements around it"},
        {"<a><b x=\"1>2\n", "the tag <b> begun on line 1 is not finished"},
        {"<a>\n<!-- note", "a comment begun on line 2 is not closed"},
        {"<a><![CDATA[x", "a CDATA section begun on line 1 is not closed"},
        {"<?xml version", "the XML declaration begun on line 1 is not closed"},
        {"<a></a", "the tag </a> begun on line 1 is not finished"},
    };
    for (const auto& [text, said] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DescribeEarlyEnd(text), "the document ends early: " + said);
        CXmlTree doc;
        std::string why;
        XmlFault fault = XmlFault::None;
        EXPECT_FALSE(ParseXmlText(text, doc, &why, &fault));
        EXPECT_EQ(why, "the document ends early: " + said);
        EXPECT_EQ(fault, XmlFault::CutShort);
    }
    for (const std::string text : {"hello", "<a></b>", "<a><b></a></b>"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(DescribeEarlyEnd(text), "") << "malformed, not cut short";
    }
    std::string deep;
    for (int k = 0; k <= kMostXmlDepth; ++k)
        deep += "<a>";
    EXPECT_EQ(DescribeEarlyEnd(deep), "") << "deeper than the parser goes: its own words hold";
}

// Refusals that named another fault than the document's: EBCDIC text, and
// a declaration naming EBCDIC-CP-US over ASCII text, were told only "the
// file cannot be read as an XML document" (the second was stamped, then
// failed the patient's data); a name of the document type that is no
// qualified name was "text before its root element". Each says its own.
TEST(XmlFaults, EncodingsAndDocumentTypesAreRefusedForWhatTheyAre)
{
    const std::string declared = "<?xml version=\"1.0\" encoding=\"EBCDIC-CP-US\"?>\n<AnnotatedECG/>\n";
    // The same text in EBCDIC (code page 037), byte by byte.
    std::string ebcdic;
    const std::string from = "<?xml version=\"1.0\" encoding=\"EBCDIC-CP-US\"?>\n<AnnotatedECG/>";
    ASSERT_TRUE(ConvertText(from, "UTF-8", "IBM037", ebcdic));
    ASSERT_EQ(ebcdic.substr(0, 4), std::string("\x4C\x6F\xA7\x94"));
    const std::string type = "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n";
    const std::string qualified = " in the document type declaration is no qualified name (one colon at most, with a "
                                  "name on each side of it) on line ";
    struct Case {
        const char* what;
        std::string bytes;
        std::string said;
    } cases[] = {
        {"EBCDIC text", ebcdic,
         "the document is EBCDIC text (its first bytes are \"<?xm\" in EBCDIC); the import reads XML in UTF-8, or in "
         "an ASCII-based encoding its declaration names (such as GBK)"},
        {"ASCII text declared EBCDIC-CP-US", declared,
         "not well-formed XML: its declaration names the encoding EBCDIC-CP-US, which is not ASCII-based, but the "
         "text is not in that encoding (its declaration is ASCII text; the readers take UTF-8 and the ASCII-based "
         "encodings) on line 1"},
        {"an element type of two colons", type + "<!ELEMENT a:b:c ANY>]>\n<AnnotatedECG/>\n",
         "not namespace-well-formed XML: the name \"a:b:c\"" + qualified + "3, column 11"},
        {"an attribute named by a colon", type + "<!ATTLIST AnnotatedECG : CDATA #IMPLIED>]>\n<AnnotatedECG/>\n",
         "not namespace-well-formed XML: the name \":\"" + qualified + "3, column 24"},
        {"a document type of two colons", "<!DOCTYPE a:b:c>\n<a:b:c/>\n",
         "not namespace-well-formed XML: the name \"a:b:c\"" + qualified + "1, column 11"},
        {"a declaration cut in the document type", type + "<!ELEMENT a (b,>]>\n<AnnotatedECG/>\n",
         "not well-formed XML: the document type declaration is not well-formed at \">]>?<AnnotatedEC...\" (syntax "
         "error) on line 3"},
        // Text before the root is still told as such, and an ASCII-based
        // encoding expat does not know is read.
        {"text before the root", "hello <AnnotatedECG/>",
         "not well-formed XML: the document holds text before its root element (\"hello <Annotated...\") on line 1"},
    };
    TempFolder temp;
    const std::string path = temp.Path() + "/a.aECG";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.bytes);
        CAecgDocument document;
        EXPECT_FALSE(document.Load(path));
        EXPECT_EQ(document.Fault(), XmlFault::NotXml);
        EXPECT_EQ(document.Problem(), c.said);
    }
    WriteText(path, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<AnnotatedECG>\xE9</AnnotatedECG>\n");
    CAecgDocument document;
    EXPECT_TRUE(document.Load(path)) << document.Problem();
}

// Reasons that did not say what is wrong: a UTF-16 or UTF-32 document was
// "not well-formed XML: XML_ERROR_PARSING at line 1", a binary file that
// begins with a zero byte "empty or blank", a PDF "ends early: the element
// <<>", deep nesting "XML_ELEMENT_DEPTH_EXCEEDED at line 2", a pipe of the
// name "not a regular file:: ...". Each says what the file is instead.
TEST(XmlFaults, WhatTheFileIsInsteadIsSaid)
{
    const std::string xml = "<?xml version=\"1.0\"?>\n<AnnotatedECG/>\n";
    // The text in UTF-16 or UTF-32, with or without a byte-order mark.
    const auto wide = [&](bool utf32, bool big, bool mark) {
        std::vector<unsigned> units;
        if (mark)
            units.push_back(0xFEFF);
        for (char c : xml)
            units.push_back(static_cast<unsigned char>(c));
        const int width = utf32 ? 4 : 2;
        std::string out;
        for (unsigned u : units)
            for (int b = 0; b < width; ++b)
                out += static_cast<char>((u >> (8 * (big ? width - 1 - b : b))) & 0xFF);
        return out;
    };
    std::string deep = "<AnnotatedECG>\n";
    for (int k = 0; k < 600; ++k)
        deep += "<component>";
    const std::string tail = "the import reads XML in UTF-8, or in an ASCII-based encoding its declaration names "
                             "(such as GBK)";
    struct Case {
        const char* what;
        std::string bytes;
        XmlFault fault;
        std::string said;
    } cases[] = {
        {"UTF-16, little-endian, marked", wide(false, false, true), XmlFault::Utf16,
         "the document is UTF-16 text (little-endian, with a byte-order mark); " + tail},
        {"UTF-16, big-endian, marked", wide(false, true, true), XmlFault::Utf16,
         "the document is UTF-16 text (big-endian, with a byte-order mark); " + tail},
        {"UTF-16, little-endian", wide(false, false, false), XmlFault::Utf16,
         "the document is UTF-16 text (little-endian); " + tail},
        {"UTF-16, big-endian", wide(false, true, false), XmlFault::Utf16,
         "the document is UTF-16 text (big-endian); " + tail},
        {"UTF-32, little-endian, marked", wide(true, false, true), XmlFault::Utf32,
         "the document is UTF-32 text (little-endian, with a byte-order mark); " + tail},
        {"UTF-32, big-endian", wide(true, true, false), XmlFault::Utf32,
         "the document is UTF-32 text (big-endian); " + tail},
        {"binary, a zero byte first", std::string("\0\x01\x02<AnnotatedECG/>", 18), XmlFault::Binary,
         "the file holds binary data, not text: byte 1 is a zero byte"},
        {"binary after some text", std::string("<AnnotatedECG>\0</AnnotatedECG>", 30), XmlFault::Binary,
         "the file holds binary data, not text: byte 15 is a zero byte"},
        {"a PDF", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", XmlFault::Pdf,
         "the file is a PDF document, not XML: it begins with \"%PDF-1.4\""},
        {"nested 600 deep", deep, XmlFault::TooDeep,
         "its elements nest deeper than " + std::to_string(kMostXmlDepth) + " levels (at line 2)"},
    };
    TempFolder temp;
    const std::string path = temp.Path() + "/a.aECG";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.bytes);
        CAecgDocument document;
        EXPECT_FALSE(document.Load(path));
        EXPECT_EQ(document.Fault(), c.fault);
        EXPECT_EQ(document.Problem(), c.said);
    }
    // Markup that is no XML name is malformed, not cut short.
    EXPECT_EQ(DescribeEarlyEnd("<< /Type /Catalog >>\n<<"), "");

    const std::string pipe = temp.Path() + "/pipe.aECG";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = temp.Path() + "/folder.aECG";
    std::filesystem::create_directory(folder);
    for (const auto& [name, said] :
         {std::pair {pipe, "it is a named pipe, not a file"}, std::pair {folder, "it is a folder, not a file"}}) {
        CAecgDocument document;
        EXPECT_FALSE(document.Load(name));
        EXPECT_EQ(document.Fault(), XmlFault::NotAFile);
        EXPECT_EQ(document.Problem(), said);
    }
}

} // namespace
