#pragma once

// The editable name lists of the settings pages: physicians (with their
// telephones), offices and the entries of the custom fields. A list shows
// its names in order and one empty entry after them; the selected entry is
// the list's index.
//
// Names are kept without gaps: a stored list with empty slots between names
// is closed up when it is read, so an entry's position in the list and its
// slot are the same and an append never lands on a name further down.

#include <string>
#include <vector>

enum class ListEditResult {
    Done,
    EmptyName,   // nothing typed
    Full,        // as many names as the list takes
    Duplicate,   // the name is there already (exact comparison)
    NoSelection, // no entry selected
};

class CNameList {
public:
    // `slots`: how many names the store holds; `limit`: how many the list
    // takes (at most slots).
    CNameList(int slots, int limit);

    // Reads the store's slots (phones may be empty: a list without them);
    // `index` is the stored slot of the current entry.
    void Load(const std::vector<std::string>& names, const std::vector<std::string>& phones, int index);

    // The entries shown: every name, then one empty entry.
    std::vector<std::string> Entries() const;
    int Count() const { return static_cast<int>(m_names.size()); }
    int Index() const { return m_index; }
    // Selects an entry (the empty last one included). Results: false out of range.
    bool Select(int entry);

    const std::string& Name(int entry) const;
    const std::string& Phone(int entry) const;
    // Sets the telephone of an entry that holds a name. Results: false otherwise.
    bool SetPhone(int entry, const std::string& phone);

    // Appends a name with its telephone and selects it.
    ListEditResult Append(const std::string& name, const std::string& phone = "");
    // Deletes the selected entry: the names after it move up, and the index
    // moves up one unless the first entry was deleted.
    ListEditResult Delete(int selected);

    // The store's slots: names first, then empty ones.
    std::vector<std::string> NameSlots() const;
    std::vector<std::string> PhoneSlots() const;

private:
    int m_slots;
    int m_limit;
    std::vector<std::string> m_names;
    std::vector<std::string> m_phones;
    int m_index = 0;
};
