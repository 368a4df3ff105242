/*
 * Stores an XML document as records and texts in fixed-size pages, linked by 32-bit numbers in
 * place of pointers, where 0 means none or the empty text. The builder's calls, AddElement,
 * SetText and SetTail, pass their strings through Keep, KeepLong or KeepName and store the
 * references these return. XmlElement reads the result as a tree pointer and a record index,
 * following firstChild and nextSibling. The kept texts draw on one byte budget: passing it is
 * reported to the caller, while running out of reference numbers throws. Clear resets that budget,
 * so SetTextBudget has to come after it.
 */
#include "aecg/XmlTree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

// Small texts are kept in at most this many pages (2 GiB); a reference
// holds no more.
constexpr uint32_t kMostTextPages = uint32_t {1} << 11;
// Texts longer than this have an allocation of their own, so a page is
// never left more than this much unused.
constexpr size_t kLongestPagedText = size_t {64} << 10;
constexpr size_t kMostSharedNames = size_t {1} << 16;

} // namespace

CXmlTree::CXmlTree() = default;
CXmlTree::~CXmlTree() = default;

void CXmlTree::Clear()
{
    // Given back, not kept: a tree cleared for the next document should
    // not hold the last one's pages.
    std::vector<std::unique_ptr<Node[]>>().swap(m_nodePages);
    std::vector<std::unique_ptr<Attribute[]>>().swap(m_attributePages);
    std::vector<std::unique_ptr<char[]>>().swap(m_textPages);
    std::vector<std::string>().swap(m_longTexts);
    std::unordered_map<std::string_view, uint32_t>().swap(m_names);
    // These references point into the pages just released; one left here would make KeepName read
    // a page that is gone.
    std::fill(std::begin(m_recentNames), std::end(m_recentNames), 0);
    m_nodeCount = 0;
    m_attributeCount = 0;
    m_textPageUsed = 0;
    m_textBytes = 0;
    m_textBudget = kXmlTreeTextAllowance;
}

void CXmlTree::SetTextBudget(size_t bytes)
{
    // Capping the input first keeps the multiplication and addition below from wrapping. A
    // document of 1,000 bytes gets 4,000 + 4,194,304 = 4,198,304 bytes.
    const size_t most = std::numeric_limits<size_t>::max() / kMostXmlTreeTextPerByte - kXmlTreeTextAllowance;
    m_textBudget = std::min(bytes, most) * kMostXmlTreeTextPerByte + kXmlTreeTextAllowance;
}

XmlElement CXmlTree::RootElement() const
{
    // Record 0 is a placeholder, so the first element added has index 1 and a count of 1 still
    // means no element.
    return m_nodeCount > 1 ? XmlElement(this, 1) : XmlElement();
}

uint32_t CXmlTree::Keep(std::string_view text, bool& fits)
{
    fits = true;
    if (text.empty())
        return 0;
    if (m_textBytes + text.size() + 1 > m_textBudget) {
        fits = false;
        return 0;
    }
    // KeepLong sends back only texts below this same limit, so the two functions cannot call each
    // other endlessly.
    if (text.size() >= kLongestPagedText)
        return KeepLong(std::string(text), fits);
    // The added 1 is the closing zero byte. With 1,048,570 bytes used, a text of 5 still fills the
    // page exactly, while one of 6 starts a new page.
    if (m_textPages.empty() || m_textPageUsed + text.size() + 1 > kTextPageBytes) {
        if (m_textPages.size() >= kMostTextPages)
            throw std::bad_alloc();
        // Not zeroed: a page is written before it is read.
        m_textPages.emplace_back(new char[kTextPageBytes]);
        // Offset 0 of the first page stands for "", so no text is 0.
        m_textPageUsed = m_textPages.size() == 1 ? 1 : 0;
        m_textPages.front()[0] = '\0';
    }
    char* at = m_textPages.back().get() + m_textPageUsed;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    // Page 2 and offset 5 give 2 << 20 | 5 = 2,097,157, which TextAt splits again. The page limit
    // keeps bit 31 clear, the bit that marks a long text.
    const uint32_t reference =
        static_cast<uint32_t>((m_textPages.size() - 1) << kTextPageBits) | static_cast<uint32_t>(m_textPageUsed);
    m_textPageUsed += text.size() + 1;
    m_textBytes += text.size() + 1;
    return reference;
}

uint32_t CXmlTree::KeepLong(std::string&& text, bool& fits)
{
    fits = true;
    if (text.empty())
        return 0;
    if (text.size() < kLongestPagedText)
        return Keep(text, fits);
    if (m_textBytes + text.size() + 1 > m_textBudget) {
        fits = false;
        return 0;
    }
    if (m_longTexts.size() >= kLongText - 1)
        throw std::bad_alloc();
    // When this vector grows, the strings move but their heap buffers stay where they are, so
    // pointers from TextAt and name keys viewing them remain valid.
    m_longTexts.push_back(std::move(text));
    m_textBytes += m_longTexts.back().size() + 1;
    return kLongText | static_cast<uint32_t>(m_longTexts.size() - 1);
}

uint32_t CXmlTree::KeepName(std::string_view name, bool& fits)
{
    fits = true;
    if (name.empty())
        return 0;
    // The slot is only a guess at a match: "lead" gives 124 + 756 + 100 + 12,707 = 13,687, slot
    // 119, and other names may land there too, so the text is compared before the reference is
    // used.
    const size_t slot =
        (name.size() * 31 + static_cast<unsigned char>(name.front()) * 7 + static_cast<unsigned char>(name.back()) +
         static_cast<unsigned char>(name[name.size() / 2]) * 131) %
        kRecentNames;
    if (const uint32_t recent = m_recentNames[slot]; recent != 0) {
        const char* kept = TextAt(recent);
        // The second test rejects a longer kept name: "values" matches all of "value" but has an
        // 's' where the zero byte should be.
        if (std::strncmp(kept, name.data(), name.size()) == 0 && kept[name.size()] == '\0')
            return recent;
    }
    uint32_t reference = 0;
    if (const auto found = m_names.find(name); found != m_names.end()) {
        reference = found->second;
    } else {
        reference = Keep(name, fits);
        if (!fits)
            return 0;
        // The key views the tree's own copy, because the caller's buffer may not outlive this
        // call. Past the limit a new name is remembered only in its recent slot, until another
        // name takes that over.
        if (m_names.size() < kMostSharedNames)
            m_names.emplace(std::string_view(TextAt(reference), name.size()), reference);
    }
    m_recentNames[slot] = reference;
    return reference;
}

uint32_t CXmlTree::AddElement(uint32_t parent, uint32_t last, std::string_view name, unsigned long line,
                              const std::vector<std::pair<std::string_view, std::string_view>>& attributes)
{
    // The count is stored in one byte: 255 attributes pass, 256 throw.
    if (attributes.size() > std::numeric_limits<uint8_t>::max())
        throw std::length_error("an element of more attributes than a tree element holds");
    // Two pages of headroom cover the entries skipped at a page end and the attributes of one
    // element, so the index cannot wrap further down.
    if (m_nodeCount == std::numeric_limits<uint32_t>::max() ||
        m_attributeCount > std::numeric_limits<uint32_t>::max() - 2 * kAttributesPerPage)
        throw std::bad_alloc();
    bool fits = true;
    Node node;
    node.name = KeepName(name, fits);
    if (!fits)
        return 0;
    node.parent = parent;
    node.line = static_cast<uint32_t>(std::min<unsigned long>(line, std::numeric_limits<uint32_t>::max()));
    // With 32,766 records used, 4 attributes would cross the page end at 32,768, so 2 records are
    // skipped and the run starts at 32,768.
    if (!attributes.empty()) {
        // An element's attributes lie side by side in one page.
        if (m_attributeCount % kAttributesPerPage + attributes.size() > kAttributesPerPage)
            m_attributeCount += kAttributesPerPage - m_attributeCount % kAttributesPerPage;
        node.attributes = m_attributeCount;
        node.attributeCount = static_cast<uint8_t>(attributes.size());
        for (const auto& [attributeName, value] : attributes) {
            Attribute attribute;
            attribute.name = KeepName(attributeName, fits);
            if (fits)
                attribute.value = Keep(value, fits);
            // The element's own record is not yet written or linked, so a refusal here leaves the
            // existing elements unchanged.
            if (!fits)
                return 0;
            const uint32_t index = m_attributeCount;
            if (index / kAttributesPerPage >= m_attributePages.size())
                m_attributePages.emplace_back(new Attribute[kAttributesPerPage]);
            m_attributePages[index / kAttributesPerPage][index % kAttributesPerPage] = attribute;
            ++m_attributeCount;
        }
    }
    if (m_nodeCount == 0)
        m_nodeCount = 1; // record 0 stands for none
    const uint32_t index = m_nodeCount;
    if ((index >> kNodePageBits) >= m_nodePages.size())
        m_nodePages.emplace_back(new Node[kNodesPerPage]);
    NodeAt(index) = node;
    ++m_nodeCount;
    // The caller passes the last child, so appending needs no walk along the siblings. The root
    // has neither parent nor last and is linked from nowhere.
    if (last != 0)
        NodeAt(last).nextSibling = index;
    else if (parent != 0)
        NodeAt(parent).firstChild = index;
    return index;
}

bool CXmlTree::SetText(uint32_t element, std::string&& text)
{
    bool fits = true;
    const uint32_t reference = KeepLong(std::move(text), fits);
    // On refusal the element keeps the text it had. An empty text stores 0, which GetText reports
    // as nullptr.
    if (fits)
        NodeAt(element).text = reference;
    return fits;
}

bool CXmlTree::SetTail(uint32_t element, std::string&& text)
{
    bool fits = true;
    const uint32_t reference = KeepLong(std::move(text), fits);
    if (fits)
        NodeAt(element).tail = reference;
    return fits;
}

// An attribute with an empty value yields "", so nullptr means only that the name is absent. The
// element must not be none, since the tree pointer is used unchecked.
const char* XmlElement::Attribute(std::string_view name) const
{
    const CXmlTree::Node& node = m_tree->NodeAt(m_index);
    for (uint32_t k = 0; k < node.attributeCount; ++k) {
        const CXmlTree::Attribute& attribute = m_tree->AttributeAt(node.attributes + k);
        const char* written = m_tree->TextAt(attribute.name);
        if (std::strncmp(written, name.data(), name.size()) == 0 && written[name.size()] == '\0')
            return m_tree->TextAt(attribute.value);
    }
    return nullptr;
}

const char* XmlElement::AttributeName(int k) const
{
    // k is not checked here: it must lie from 0 to AttributeCount() - 1, or the record read
    // belongs to something else.
    return m_tree->TextAt(m_tree->AttributeAt(m_tree->NodeAt(m_index).attributes + static_cast<uint32_t>(k)).name);
}

const char* XmlElement::AttributeValue(int k) const
{
    return m_tree->TextAt(m_tree->AttributeAt(m_tree->NodeAt(m_index).attributes + static_cast<uint32_t>(k)).value);
}

XmlElement XmlElement::FirstOf(uint32_t from, const char* name) const
{
    // The search includes `from` itself, so callers pass the first candidate, and a `from` of 0
    // gives none at once.
    for (uint32_t at = from; at != 0; at = m_tree->NodeAt(at).nextSibling)
        if (name == nullptr || std::strcmp(m_tree->TextAt(m_tree->NodeAt(at).name), name) == 0)
            return XmlElement(m_tree, at);
    return {};
}

XmlElement XmlElement::FirstChildElement(const char* name) const
{
    return FirstOf(m_tree->NodeAt(m_index).firstChild, name);
}

XmlElement XmlElement::NextSiblingElement(const char* name) const
{
    return FirstOf(m_tree->NodeAt(m_index).nextSibling, name);
}
