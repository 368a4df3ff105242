// The items of a list control (drop-down list, list box, menu button): an
// ordered list of texts with a data word each and one current item.
#pragma once

#include "cart/gui/GuiTypes.h"

#include <string>
#include <vector>

class CTextItems {
public:
    struct Item {
        std::string text;
        DWORD data = 0;
    };

    // Results: where the item went: at, or the end when at lies outside,
    // or its place in order when sorted.
    int Insert(int at, std::string text, DWORD data = 0, bool sorted = false);
    // Results: false when there is no such item.
    bool Erase(int index);
    void Clear();

    int Count() const { return static_cast<int>(m_items.size()); }
    bool Has(int index) const { return index >= 0 && index < Count(); }
    const Item& At(int index) const { return m_items.at(static_cast<size_t>(index)); }
    Item& At(int index) { return m_items.at(static_cast<size_t>(index)); }
    std::vector<std::string> Texts() const;

    // -1: none.
    int Current() const { return m_current; }
    // Results: false (and no change) for an index that is neither an item nor -1.
    bool SetCurrent(int index);
    // The current item's text; empty when there is none.
    std::string CurrentText() const;

    // Copies an item's text into out (size bytes, never part of a
    // character). Results: the bytes copied; -1 when there is no such item.
    long CopyOut(int index, char* out, size_t size) const;

private:
    std::vector<Item> m_items;
    int m_current = -1;
};
