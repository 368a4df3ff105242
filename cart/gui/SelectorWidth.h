// A selector (menu button, drop-down list or spin box) shows one of its
// choices in a box of its own width; a choice wider than that box would be
// drawn cut. The selector widens to its widest choice when one would be
// cut, and only then: once its choices fit again it takes back the width
// its dialog gave it. It grows to the right, or leftwards where its
// parent ends; its drop-down list takes the same width.
#pragma once

#include "cart/gui/GuiTypes.h"

#include <string>
#include <vector>

class CSelectorWidth {
public:
    // Fits the selector to the widest of the texts in its window font.
    // chrome: the selector's width that is not room for its text (frame,
    // margins, arrows).
    void Fit(HWND hwnd, const std::vector<std::string>& texts, int chrome);

private:
    RECT m_placed {0, 0, 0, 0}; // as its dialog placed it
    RECT m_fitted {0, 0, 0, 0}; // as the last fit left it
    bool m_hasFitted = false;
};
