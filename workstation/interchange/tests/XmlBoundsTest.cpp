// What the XML text reader refuses before it spends work on it, and the
// words it keeps: namespace declarations and distinct names, which expat
// keeps in tables of its own (100,000 declarations on one element held an
// import 2 s and the stamp 5 s, 1,000,000 distinct names a parse 5 s); a
// processing instruction that is never closed, once told as a "declaration";
// and the XML declaration, which "<?xml-stylesheet" is not.

#include "aecg/XmlText.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

namespace {

// `count` elements of distinct names under the root, or of one name each
// declaring a prefix of its own.
std::string DistinctNames(size_t count, bool byPrefix)
{
    std::string text = "<?xml version=\"1.0\"?>\n<r>\n";
    for (size_t k = 0; k < count; ++k)
        text += byPrefix ? "<p" + std::to_string(k) + ":e xmlns:p" + std::to_string(k) + "=\"urn:x\"/>\n"
                         : "<e" + std::to_string(k) + "/>\n";
    return text + "</r>\n";
}

} // namespace

// The bound counts names as expat keeps them: an element's name as written
// (prefix and all), each attribute's, each declaration's. The root and
// `count` elements of distinct names use count + 1 names; elements of one
// local name under `count` prefixes use 2 x count + 1 (element and
// declaration each). A document of a million elements of a few names is
// read whole.
TEST(XmlBounds, DistinctNamesPastTheBoundAreRefusedNamingTheElement)
{
    const size_t most = kMostXmlNames;
    const struct Case {
        const char* what;
        std::string text;
        std::string why; // "" when read; else the element and line named
    } cases[] = {
        {"as many names as the bound", DistinctNames(most - 1, false), ""},
        {"one name more", DistinctNames(most, false),
         "<e" + std::to_string(most - 1) + "> on line " + std::to_string(most + 2)},
        {"prefixes up to the bound", DistinctNames((most - 1) / 2, true), ""},
        {"a prefix more", DistinctNames((most - 1) / 2 + 1, true),
         "<p" + std::to_string((most - 1) / 2) + ":e> on line " + std::to_string((most - 1) / 2 + 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CXmlTree tree;
        std::string why;
        XmlFault fault = XmlFault::None;
        const bool read = ParseXmlText(c.text, tree, &why, &fault);
        if (c.why.empty()) {
            EXPECT_TRUE(read) << why;
            continue;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(fault, XmlFault::Unsupported);
        EXPECT_EQ(why, "the document uses more than " + std::to_string(most) +
                           " distinct names of elements and attributes (namespace declarations counted), the next at "
                           "the element " +
                           c.why + "; the readers take documents of fewer (an aECG document uses a few hundred)");
        EXPECT_FALSE(tree.RootElement());
    }
    std::string many = "<r>";
    for (int k = 0; k < 1000000; ++k)
        many += k % 2 ? "<a x=\"1\"/>" : "<b/>";
    CXmlTree tree;
    std::string why;
    EXPECT_TRUE(ParseXmlText(many + "</r>", tree, &why)) << why;
}

// 100,000 declarations on one element, and 1,500,000 (40 MB), are refused
// by their count before expat reads the element: the words name the
// element, its line and the count, and the read ends in the time the text
// takes to scan.
TEST(XmlBounds, AnElementOfThousandsOfNamespaceDeclarationsIsRefusedNamingIt)
{
    for (const size_t count : {size_t {65}, size_t {100000}}) {
        SCOPED_TRACE(count);
        std::string text = "<?xml version=\"1.0\"?>\n<!-- a > in a comment -->\n<r\n";
        for (size_t k = 0; k < count; ++k)
            text += " xmlns:p" + std::to_string(k) + "=\"urn:x" + std::to_string(k) + "\"";
        text += "><a b=\"x>y\"/></r>";
        CXmlTree tree;
        std::string why;
        XmlFault fault = XmlFault::None;
        EXPECT_FALSE(ParseXmlText(text, tree, &why, &fault));
        EXPECT_EQ(fault, XmlFault::Unsupported);
        EXPECT_EQ(why, "the element <r> on line 3 holds " + std::to_string(count) +
                           " attributes (namespace declarations and declared defaults counted); no element of an "
                           "aECG document holds more than 64");
    }
}

// A processing instruction that is never closed was told as "the
// declaration ... is not closed" (W3C not-wf-sa-028: processing
// instructions must end with "?>"). Each is told for what it is, where it
// begins; an XML declaration left open is told as one.
TEST(XmlBounds, AnUnclosedProcessingInstructionIsToldAsOne)
{
    const struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"<doc>\n<?pi data?\n</doc>\n",
         "the document ends early: the processing instruction <?pi begun on line 2 is not closed (it ends at \"?>\")"},
        {"<doc><?pi", "the document ends early: the processing instruction <?pi begun on line 1 is not closed (it "
                      "ends at \"?>\")"},
        {"<?xml-stylesheet href=\"a.xsl\" type=\"text/xsl\"\n<doc/>",
         "the document ends early: the processing instruction <?xml-stylesheet begun on line 1 is not closed (it ends "
         "at \"?>\")"},
        {"<?xml version=\"1.0\"\n<doc/>", "the document ends early: the XML declaration begun on line 1 is not closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CXmlTree tree;
        std::string why;
        XmlFault fault = XmlFault::None;
        EXPECT_FALSE(ParseXmlText(c.text, tree, &why, &fault));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(fault, XmlFault::CutShort);
    }
}

// The XML declaration is "<?xml" and white space; a style sheet's
// instruction begins "<?xml-stylesheet" and is none.
TEST(XmlBounds, TheXmlDeclarationIsNoOtherInstruction)
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
    const struct Case {
        std::string text;
        size_t bytes;
    } cases[] = {
        {declaration + "\n<a/>", declaration.size()},
        {"\xEF\xBB\xBF" + declaration + "<a/>", 3 + declaration.size()},
        {"<?xml\tversion='1.0'?><a/>", 21},
        {"<?xml-stylesheet href=\"a.xsl\" type=\"text/xsl\"?>\n<a/>", 0},
        {"<?xmlfoo?><a/>", 0},
        {"<?xml version=\"1.0\"", 0},
        {"<a/>", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlDeclarationBytes(c.text), c.bytes) << c.text;
}

// The files of the workstation and the programs beside it are UTF-8 or of
// the old code page; what is neither is told for what it is. "\xD5\xC5"
// is 张 in GBK; "\xC3\xA9" is é in UTF-8 and 茅 in GBK, so a file of
// either reading tells the rules apart.
TEST(XmlBounds, WorkstationTextIsUtf8OrTheCodePageAndNothingElse)
{
    const std::string declared = "<?xml version=\"1.0\" encoding=\"GBK\"?>";
    const auto utf8First = CodePageRule::Utf8First;
    const auto declarationFirst = CodePageRule::DeclarationFirst;
    const struct Case {
        const char* what;
        CodePageRule rule;
        std::string bytes;
        std::string text; // "" when refused
        std::string why;
    } cases[] = {
        {"UTF-8", declarationFirst, "<a>\xE5\xBC\xA0</a>", "<a>\xE5\xBC\xA0</a>", ""},
        {"GBK declared", declarationFirst, declared + "<a>\xD5\xC5</a>", declared + "<a>\xE5\xBC\xA0</a>", ""},
        {"GBK undeclared", utf8First, "<a>\xD5\xC5</a>", "<a>\xE5\xBC\xA0</a>", ""},
        {"UTF-8 under GBK, declaration first", declarationFirst, declared + "<a>\xC3\xA9</a>",
         declared + "<a>\xE8\x8C\x85</a>", ""},
        {"UTF-8 under GBK, UTF-8 first", utf8First, declared + "<a>\xC3\xA9</a>", declared + "<a>\xC3\xA9</a>", ""},
        {"UTF-16", utf8First, std::string("\xFF\xFE<\0a\0/\0>\0", 10), "",
         "the document is UTF-16 text (little-endian, with a byte-order mark)"},
        {"neither", utf8First, "<a>\xFF</a>", "", "the text is neither UTF-8 nor GBK text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text, why;
        EXPECT_EQ(WorkstationXmlToUtf8(c.bytes, text, &why, c.rule), c.why.empty());
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(why.substr(0, c.why.size()), c.why);
    }
}
