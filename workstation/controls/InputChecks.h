#pragma once

// Checks behind the numeric range edit and the file-name edit.

#include <string>

// Numeric range edit: keystrokes may only leave decimal digits; the range is
// checked when the edit is left or the dialog confirmed, so that a number
// whose first digits lie below the minimum can still be typed.
struct NumberRange {
    int maximum = -1; // -1: no range
    int minimum = 0;
    bool Active() const { return maximum != -1; }
};

enum class NumberCheck {
    Ok,         // digits only and, with a range, inside it
    Empty,      // nothing typed: left alone
    NotDigits,  // a character other than 0-9
    OutOfRange, // digits, but outside the range (also past the int range)
};

// Results: whether text holds only the digits 0 to 9 (true for "").
bool IsDigitsOnly(const std::string& text);
// Results: the check of a finished entry.
NumberCheck CheckNumberText(const std::string& text, const NumberRange& range);

// File-name edit: the nine characters a file name cannot hold on the
// workstation's original platform are dropped as they are typed.
bool IsForbiddenFileNameChar(int character);
// Results: text without the forbidden characters (what a paste may keep).
std::string WithoutForbiddenFileNameChars(const std::string& text);
// Results: whether a finished entry can name a file of its own inside a
// folder: not empty, none of the forbidden characters, not "." or "..",
// no leading dot (hidden files are not listed) and no control character.
bool IsAcceptableFileName(const std::string& text);
