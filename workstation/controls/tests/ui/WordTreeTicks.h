#pragma once

// Ticks a term of a word tree by its label, as a click on its box does.

#include "workstation/controls/ui/CWordTreeCtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Ticks the entry with this label (a test failure when there is none).
inline void Tick(CWordTreeCtr* tree, const std::string& label)
{
    std::vector<wxTreeItemId> open {tree->GetRootItem()};
    while (!open.empty()) {
        const wxTreeItemId item = open.back();
        open.pop_back();
        if (!item.IsOk())
            continue;
        if (tree->GetItemText(item).utf8_string() == label) {
            tree->ToggleTick(item);
            return;
        }
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            open.push_back(child);
    }
    ADD_FAILURE() << "no entry " << label;
}
