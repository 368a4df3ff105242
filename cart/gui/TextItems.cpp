/*
 * Keeps list items in a vector and moves m_current along with its item when others are inserted or
 * erased before it.
 */
#include "cart/gui/TextItems.h"

#include "cart/gui/TextLayout.h"

#include <algorithm>

int CTextItems::Insert(int at, std::string text, DWORD data, bool sorted)
{
    // The search needs the items to be in byte order already; a text equal to existing ones goes
    // after them.
    if (sorted)
        at = static_cast<int>(std::upper_bound(m_items.begin(), m_items.end(), text,
                                               [](const std::string& t, const Item& i) { return t < i.text; }) -
                              m_items.begin());
    else if (at < 0 || at > Count())
        at = Count();
    m_items.insert(m_items.begin() + at, Item {std::move(text), data});
    // With item 2 current, an insert at 2 makes it 3; -1 stays, as at is never below 0 here.
    if (m_current >= at)
        ++m_current;
    return at;
}

bool CTextItems::Erase(int index)
{
    if (!Has(index))
        return false;
    m_items.erase(m_items.begin() + index);
    // Erasing the current item leaves none current; no neighbour takes its place.
    if (m_current == index)
        m_current = -1;
    else if (m_current > index)
        --m_current;
    return true;
}

void CTextItems::Clear()
{
    m_items.clear();
    m_current = -1;
}

std::vector<std::string> CTextItems::Texts() const
{
    std::vector<std::string> texts;
    for (const Item& item : m_items)
        texts.push_back(item.text);
    return texts;
}

bool CTextItems::SetCurrent(int index)
{
    if (index != -1 && !Has(index))
        return false;
    m_current = index;
    return true;
}

std::string CTextItems::CurrentText() const
{
    return Has(m_current) ? At(m_current).text : std::string();
}

long CTextItems::CopyOut(int index, char* out, size_t size) const
{
    if (!Has(index) || !out)
        return -1;
    return static_cast<long>(CopyTextOut(At(index).text, out, size));
}
