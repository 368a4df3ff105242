#pragma once

// Byte-level text helpers: a cut to a byte width, an array lookup, and the
// quoting of user text for SQL written out by hand.

#include <string>
#include <vector>

// Result: text cut to at most maxBytes bytes, always at a UTF-8 character
// boundary; a text that fits is returned unchanged; a count below 1 gives "".
std::string TruncateToBytes(const std::string& text, int maxBytes);

// Result: the index of the first element equal to text (exact, case
// sensitive), or -1 when there is none.
int FindStringInArray(const std::string& text, const std::vector<std::string>& array);

// Result: text with its quotes doubled ('"' with doubleQuote set, otherwise
// '\''); with pattern set, also with the wildcard characters of a LIKE
// pattern bracketed ("[" -> "[[]", "]" -> "[]]", then "/", "%", "_", "*", "?",
// "^", "&", "!" -> "[c]").
// Kept for callers that still build such text; SQL in this program binds its
// values as parameters instead.
std::string EscapeSqlText(const std::string& text, bool doubleQuote, bool pattern);
