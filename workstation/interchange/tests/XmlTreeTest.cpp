// The tree the XML readers walk (aecg/XmlTree.h), as the builder fills it:
// what a document reads as, element by element, and the bound of its
// memory. A tree of TinyXML-2 took 37 bytes a byte of a document of small
// elements; names that grow under a long namespace could take far more.

#include "aecg/XmlText.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <cstring>

namespace {

std::string Text(const char* text)
{
    return text ? text : "(none)";
}

} // namespace

// Each value below is read off the document by hand.
TEST(XmlTree, ADocumentReadsElementByElement)
{
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<root xmlns:x=\"urn:x\" a=\"1\" b=\"x&amp;y\">\n"
                             "  head\n"
                             "  <first>one</first>\n"
                             "  between <!-- a comment --> and <![CDATA[<more>]]>\n"
                             "  <x:second x:at=\"v\" plain=\"w\">two<inner/>after\r\ninner</x:second>\n"
                             "  <third/>\n"
                             "  <first>again</first>\n"
                             "</root>\n";
    CXmlTree tree;
    std::string why;
    ASSERT_TRUE(ParseXmlText(text, tree, &why)) << why;
    const XmlElement root = tree.RootElement();
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.Name(), "root");
    EXPECT_FALSE(root.Parent());
    ASSERT_EQ(root.AttributeCount(), 3);
    EXPECT_STREQ(root.AttributeName(0), "xmlns:x");
    EXPECT_STREQ(root.AttributeValue(0), "urn:x");
    EXPECT_STREQ(root.AttributeName(1), "a");
    EXPECT_STREQ(root.Attribute("a"), "1");
    EXPECT_STREQ(root.Attribute("b"), "x&y");
    EXPECT_EQ(root.Attribute("c"), nullptr);
    EXPECT_EQ(root.Attribute("a1"), nullptr) << "a name is matched whole";
    EXPECT_EQ(Text(root.GetText()), "\n  head\n  ");

    const XmlElement first = root.FirstChildElement();
    ASSERT_TRUE(first);
    EXPECT_STREQ(first.Name(), "first");
    EXPECT_EQ(first.Text(), "one");
    EXPECT_EQ(first.Tail(), "\n  between  and <more>\n  ") << "a comment is no text; CDATA is";
    EXPECT_EQ(first.Line(), 4u);
    EXPECT_EQ(first.Parent(), root);

    const XmlElement second = first.NextSiblingElement();
    ASSERT_TRUE(second);
    EXPECT_STREQ(second.Name(), "{urn:x}second");
    EXPECT_STREQ(second.Attribute("{urn:x}at"), "v");
    EXPECT_STREQ(second.Attribute("plain"), "w");
    EXPECT_EQ(Text(second.GetText()), "two");
    EXPECT_EQ(second.Line(), 6u);
    const XmlElement inner = second.FirstChildElement("inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner.Parent(), second);
    EXPECT_EQ(inner.GetText(), nullptr);
    EXPECT_EQ(inner.Tail(), "after\ninner") << "a line break is a line feed";
    EXPECT_FALSE(inner.NextSiblingElement());
    EXPECT_FALSE(inner.FirstChildElement());

    const XmlElement third = root.FirstChildElement("third");
    ASSERT_TRUE(third);
    EXPECT_EQ(second.NextSiblingElement(), third);
    EXPECT_EQ(third.GetText(), nullptr);
    EXPECT_EQ(third.Tail(), "") << "white space alone is no text";
    const XmlElement again = first.NextSiblingElement("first");
    ASSERT_TRUE(again);
    EXPECT_EQ(again.Text(), "again");
    EXPECT_EQ(third.NextSiblingElement("first"), again);
    EXPECT_FALSE(again.NextSiblingElement());
    EXPECT_FALSE(root.FirstChildElement("second")) << "an element of another namespace reads by it";

    tree.Clear();
    EXPECT_FALSE(tree.RootElement());

    // A line ends at a line feed, a carriage return, or the two together.
    ASSERT_TRUE(ParseXmlText("<r>\r\n<a/>\r<b/>\n\n<c/>\r\r\n<d/></r>", tree, &why)) << why;
    unsigned long lines[4] = {};
    int k = 0;
    for (XmlElement e = tree.RootElement().FirstChildElement(); e && k < 4; e = e.NextSiblingElement())
        lines[k++] = e.Line();
    EXPECT_EQ(lines[0], 2u);
    EXPECT_EQ(lines[1], 3u);
    EXPECT_EQ(lines[2], 5u);
    EXPECT_EQ(lines[3], 7u);
}

// Texts longer than a page of the tree, and many elements across its pages,
// read back whole.
TEST(XmlTree, LongTextsAndManyElementsReadBackWhole)
{
    std::string digits;
    for (int k = 0; k < 40000; ++k)
        digits += std::to_string(k % 1000) + " ";
    std::string text = "<r><digits>" + digits + "</digits>";
    constexpr int kElements = 70000; // past four pages of element records
    for (int k = 0; k < kElements; ++k)
        text += "<e n=\"" + std::to_string(k) + "\">" + std::to_string(k) + "</e>";
    text += "</r>";
    CXmlTree tree;
    std::string why;
    ASSERT_TRUE(ParseXmlText(text, tree, &why)) << why;
    const XmlElement root = tree.RootElement();
    EXPECT_EQ(root.FirstChildElement("digits").Text(), digits);
    int k = 0;
    for (XmlElement e = root.FirstChildElement("e"); e; e = e.NextSiblingElement("e"), ++k)
        if (e.Text() != std::to_string(k) || std::string(e.Attribute("n")) != std::to_string(k)) {
            ADD_FAILURE() << "element " << k << " reads " << e.Text();
            break;
        }
    EXPECT_EQ(k, kElements);
}

// Names of elements in another namespace read "{namespace}name": 10,000
// elements of distinct names under a namespace of 1,000 characters would
// keep 10 MB of names for a document of 100 kB. The tree keeps at most
// four times the document and 4 MiB; past that the document is refused,
// saying so. The same names under a short namespace are read.
TEST(XmlTree, NamesThatWouldGrowPastTheBudgetAreRefused)
{
    const auto document = [](size_t namespaceLength) {
        std::string text = "<r xmlns:p=\"urn:" + std::string(namespaceLength, 'n') + "\">";
        for (int k = 0; k < 10000; ++k)
            text += "<p:a" + std::to_string(k) + "/>";
        return text + "</r>";
    };
    CXmlTree tree;
    std::string why;
    XmlFault fault = XmlFault::None;
    EXPECT_TRUE(ParseXmlText(document(10), tree, &why, &fault)) << why;

    const std::string grown = document(1000);
    EXPECT_FALSE(ParseXmlText(grown, tree, &why, &fault));
    EXPECT_EQ(fault, XmlFault::Unsupported);
    const std::string budget = std::to_string(4 * grown.size() + (4 << 20));
    EXPECT_EQ(why.rfind("the document's names and texts would take more than " + budget +
                            " bytes in memory, 4 times its size and a little more, at the element <p:a",
                        0),
              0u)
        << why;
    EXPECT_FALSE(tree.RootElement()) << "a refused document leaves no tree";
}
