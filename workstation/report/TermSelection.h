#pragma once

// The text rules of the term selection dialogs: terms checked in the term
// tree are added to a diagnosis or advice text.

#include <string>

// The message the term dialog sends to the view that opened it; wParam
// points to the collected terms, lParam is 0.
constexpr int WM_TERM_SELECTED = 0x0400 + 2005;

// The most characters the conclusion edit box holds.
constexpr size_t kMaxConclusionChars = 1000;

// Appends terms to text on a new line: a text that does not end with CR LF
// gets one first. Nothing is added (and false returned) when the result
// would reach the limit; an empty terms text adds nothing either.
// Characters are counted as UTF-8 code points.
bool AppendSelectedTerms(std::string& text, const std::string& terms, size_t limit = kMaxConclusionChars);
