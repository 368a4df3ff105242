#pragma once

// The tree of an XML document as the readers walk it (ParseXmlText in
// aecg/XmlText.h builds it): elements with their names, attributes and
// character data. An element's character data is its text, before its
// first child element, and each child's tail, the text after that child;
// comments and processing instructions are not kept, and a text of only
// white space is none.
//
// Rules of the layout, which keep the memory of a tree a small multiple of
// the document it was read from:
// 1. An element is one record of 36 bytes, kept in pages: no text node,
//    no pointer, no per-element allocation, and no page is ever moved.
// 2. Names, values and texts are copies, ended by a zero byte, in pages of
//    1 MiB; a text longer than a page has an allocation of its own.
// 3. Element and attribute names are kept once for the first 65,536
//    distinct names, and beside each element past those.
// 4. The texts kept may add up to kMostXmlTreeTextPerByte times the
//    document's bytes, and kXmlTreeTextAllowance more: the builder refuses
//    a document that needs more, naming why.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CXmlTree;

// An element of a tree, or none (false). A small value: it stays valid as
// long as its tree is neither cleared nor destroyed.
class XmlElement {
public:
    XmlElement() = default;
    explicit operator bool() const { return m_tree != nullptr; }
    bool operator==(const XmlElement& other) const = default;

    // Its name as the tree reads it (aecg/XmlText.h: by namespace).
    const char* Name() const;
    // The value of its attribute of that name; nullptr when it has none.
    const char* Attribute(std::string_view name) const;
    // Its attributes in the order the tree holds them (namespace
    // declarations first, then as written, then declared defaults).
    int AttributeCount() const;
    const char* AttributeName(int k) const;
    const char* AttributeValue(int k) const;
    // Its first child element, or the first of that name; none when there
    // is none.
    XmlElement FirstChildElement(const char* name = nullptr) const;
    // The next element of its parent, or the next of that name.
    XmlElement NextSiblingElement(const char* name = nullptr) const;
    // Its parent element; none for the root.
    XmlElement Parent() const;
    // Its text before its first child element; nullptr when it has none.
    const char* GetText() const;
    // The same as a view ("" for none), and the text after it inside its
    // parent.
    std::string_view Text() const;
    std::string_view Tail() const;
    // The line of the text its start tag begins on.
    unsigned long Line() const;

private:
    friend class CXmlTree;
    XmlElement(const CXmlTree* tree, uint32_t index) : m_tree(tree), m_index(index) {}
    // The first element from `from` on along its siblings (of that name).
    XmlElement FirstOf(uint32_t from, const char* name) const;

    const CXmlTree* m_tree = nullptr;
    uint32_t m_index = 0;
};

// The texts a tree keeps for each byte of its document, and the allowance
// beyond (for a small document whose names grow under their namespaces,
// or declared attribute defaults).
inline constexpr size_t kMostXmlTreeTextPerByte = 4;
inline constexpr size_t kXmlTreeTextAllowance = size_t {4} << 20;

class CXmlTree {
public:
    CXmlTree();
    ~CXmlTree();
    CXmlTree(const CXmlTree&) = delete;
    CXmlTree& operator=(const CXmlTree&) = delete;

    // The root element; none for an empty tree.
    XmlElement RootElement() const;
    // Empties the tree: every element of it is gone.
    void Clear();

    // The building, for the parser: elements are added in document order,
    // each under an open one. Every call may throw std::bad_alloc.
    //
    // Room for the texts of a document of `bytes` (Rules 4).
    void SetTextBudget(size_t bytes);
    // Adds an element under `parent` (0 for the root) after the children
    // it has, `last` its last child (0 for none), with `attributes` pairs
    // of name and value. Results: its index; 0 when its texts would pass
    // the budget (nothing is then added).
    uint32_t AddElement(uint32_t parent, uint32_t last, std::string_view name, unsigned long line,
                        const std::vector<std::pair<std::string_view, std::string_view>>& attributes);
    // Gives the element its text (before its first child), or its tail.
    // Results: false when the text would pass the budget.
    bool SetText(uint32_t element, std::string&& text);
    bool SetTail(uint32_t element, std::string&& text);
    // The name of an element added.
    const char* NameOf(uint32_t element) const { return TextAt(NodeAt(element).name); }
    // The texts kept so far, in bytes, and the budget.
    size_t TextBytes() const { return m_textBytes; }
    size_t TextBudget() const { return m_textBudget; }

private:
    friend class XmlElement;

    struct Node {
        uint32_t name = 0;
        uint32_t text = 0;
        uint32_t tail = 0;
        uint32_t parent = 0;
        uint32_t firstChild = 0;
        uint32_t nextSibling = 0;
        uint32_t attributes = 0; // index of its first
        uint32_t line = 0;
        uint8_t attributeCount = 0;
    };
    struct Attribute {
        uint32_t name = 0;
        uint32_t value = 0;
    };

    static constexpr uint32_t kNodePageBits = 14;
    static constexpr uint32_t kNodesPerPage = uint32_t {1} << kNodePageBits;
    static constexpr uint32_t kAttributesPerPage = uint32_t {1} << 15;
    // A small text's reference: its page above these bits, its offset
    // below; a long text's: kLongText and its index.
    static constexpr uint32_t kTextPageBits = 20;
    static constexpr size_t kTextPageBytes = size_t {1} << kTextPageBits;
    static constexpr uint32_t kLongText = uint32_t {1} << 31;

    const Node& NodeAt(uint32_t index) const
    {
        return m_nodePages[index >> kNodePageBits][index & (kNodesPerPage - 1)];
    }
    Node& NodeAt(uint32_t index) { return m_nodePages[index >> kNodePageBits][index & (kNodesPerPage - 1)]; }
    const Attribute& AttributeAt(uint32_t index) const
    {
        return m_attributePages[index / kAttributesPerPage][index % kAttributesPerPage];
    }
    // The text a reference names; "" for 0.
    const char* TextAt(uint32_t reference) const
    {
        if (reference == 0)
            return "";
        if (reference & kLongText)
            return m_longTexts[reference & ~kLongText].c_str();
        return m_textPages[reference >> kTextPageBits].get() + (reference & (kTextPageBytes - 1));
    }
    // Keeps a text. Results: its reference (0 for ""); 0 with `fits` false
    // when it would pass the budget.
    uint32_t Keep(std::string_view text, bool& fits);
    uint32_t KeepLong(std::string&& text, bool& fits);
    uint32_t KeepName(std::string_view name, bool& fits);

    std::vector<std::unique_ptr<Node[]>> m_nodePages;
    uint32_t m_nodeCount = 0; // the records used, the unused record 0 counted
    std::vector<std::unique_ptr<Attribute[]>> m_attributePages;
    uint32_t m_attributeCount = 0;
    std::vector<std::unique_ptr<char[]>> m_textPages;
    size_t m_textPageUsed = 0; // of the last page
    std::vector<std::string> m_longTexts;
    std::unordered_map<std::string_view, uint32_t> m_names;
    // The names met last, by a cheap hash of their length and letters: a
    // document names its elements from a few dozen names.
    static constexpr size_t kRecentNames = 256;
    uint32_t m_recentNames[kRecentNames] = {};
    size_t m_textBytes = 0;
    size_t m_textBudget = kXmlTreeTextAllowance;
};

inline const char* XmlElement::Name() const
{
    return m_tree->TextAt(m_tree->NodeAt(m_index).name);
}

inline XmlElement XmlElement::Parent() const
{
    const uint32_t parent = m_tree->NodeAt(m_index).parent;
    return parent != 0 ? XmlElement(m_tree, parent) : XmlElement();
}

inline const char* XmlElement::GetText() const
{
    const uint32_t text = m_tree->NodeAt(m_index).text;
    return text != 0 ? m_tree->TextAt(text) : nullptr;
}

inline std::string_view XmlElement::Text() const
{
    return m_tree->TextAt(m_tree->NodeAt(m_index).text);
}

inline std::string_view XmlElement::Tail() const
{
    return m_tree->TextAt(m_tree->NodeAt(m_index).tail);
}

inline unsigned long XmlElement::Line() const
{
    return m_tree->NodeAt(m_index).line;
}

inline int XmlElement::AttributeCount() const
{
    return m_tree->NodeAt(m_index).attributeCount;
}
