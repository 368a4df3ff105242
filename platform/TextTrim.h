#pragma once

#include <string>
#include <string_view>

// Result: the text without the blanks (space, tab, line breaks, vertical tab,
// form feed) at its two ends, as the class library's Trim gave it.
std::string TrimBlanks(std::string_view text);
