/*
 * Keeps names and telephones in two parallel vectors without gaps and tracks the selected entry,
 * where an index equal to Count() means the empty entry at the end. Load closes the gaps of the
 * stored slots, the edits change both vectors together, and NameSlots and PhoneSlots pad them to
 * the store's size again.
 */
#include "workstation/settings/CNameList.h"

#include <algorithm>

namespace {
// Name and Phone return references, so their empty result needs an object that outlives the call.
const std::string kEmpty;
}

CNameList::CNameList(int slots, int limit) : m_slots(slots), m_limit(std::min(slots, limit)) {}

void CNameList::Load(const std::vector<std::string>& names, const std::vector<std::string>& phones, int index)
{
    m_names.clear();
    m_phones.clear();
    m_index = -1;
    for (std::size_t slot = 0; slot < names.size() && slot < static_cast<std::size_t>(m_slots); ++slot) {
        if (names[slot].empty())
            continue;
        // The stored index counts slots, while m_index counts kept names: with the slots "A", "",
        // "B" and index 2, "B" becomes entry 1. Count() is read before the push, so it is the
        // position this name is about to take.
        if (static_cast<int>(slot) == index)
            m_index = Count();
        m_names.push_back(names[slot]);
        m_phones.push_back(slot < phones.size() ? phones[slot] : std::string());
    }
    // An index on an empty slot selects the empty entry.
    if (m_index < 0)
        m_index = index <= 0 && Count() > 0 ? 0 : Count();
}

std::vector<std::string> CNameList::Entries() const
{
    std::vector<std::string> entries = m_names;
    entries.emplace_back();
    return entries;
}

bool CNameList::Select(int entry)
{
    if (entry < 0 || entry > Count())
        return false;
    m_index = entry;
    return true;
}

const std::string& CNameList::Name(int entry) const
{
    return entry >= 0 && entry < Count() ? m_names[entry] : kEmpty;
}

const std::string& CNameList::Phone(int entry) const
{
    return entry >= 0 && entry < Count() ? m_phones[entry] : kEmpty;
}

bool CNameList::SetPhone(int entry, const std::string& phone)
{
    if (entry < 0 || entry >= Count())
        return false;
    m_phones[entry] = phone;
    return true;
}

ListEditResult CNameList::Append(const std::string& name, const std::string& phone)
{
    if (name.empty())
        return ListEditResult::EmptyName;
    // Load does not apply m_limit, so a stored list may already hold more names than that; hence
    // >= and not ==.
    if (Count() >= m_limit)
        return ListEditResult::Full;
    if (std::find(m_names.begin(), m_names.end(), name) != m_names.end())
        return ListEditResult::Duplicate;
    m_names.push_back(name);
    m_phones.push_back(phone);
    m_index = Count() - 1;
    return ListEditResult::Done;
}

ListEditResult CNameList::Delete(int selected)
{
    if (selected < 0 || selected > Count())
        return ListEditResult::NoSelection;
    if (selected == Count())
        return ListEditResult::EmptyName; // the empty entry holds no name
    m_names.erase(m_names.begin() + selected);
    m_phones.erase(m_phones.begin() + selected);
    // Deleting entry 2 selects entry 1. Deleting entry 0 keeps index 0, which is the next name or,
    // in a list now empty, the empty entry.
    m_index = selected > 0 ? selected - 1 : 0;
    return ListEditResult::Done;
}

std::vector<std::string> CNameList::NameSlots() const
{
    std::vector<std::string> slots = m_names;
    // Load stops at m_slots and Append at m_limit, which is no larger, so this only adds empty
    // slots and cuts off no name.
    slots.resize(m_slots);
    return slots;
}

std::vector<std::string> CNameList::PhoneSlots() const
{
    std::vector<std::string> slots = m_phones;
    slots.resize(m_slots);
    return slots;
}
