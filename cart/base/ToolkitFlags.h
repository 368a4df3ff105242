// The toolkit switches set from the chosen language: the flag for
// Cyrillic layouts (the toolkit's isRussian) and the two text-encoding
// selectors. The toolkit draws UTF-8 whatever the selectors say; they are
// kept for the screens that choose fonts by the language's charset.
#pragma once

struct CharsetSelection {
    int first;
    int second;
    int cyrillic;
};

// The selection for a charset name of a language file: "GB2312" (1, 1),
// "ISO8859-5" (4, 5) with the Cyrillic flag, "ISO8859-2" (6, 7), "CP1258"
// (9, 10), anything else (0, 0).
CharsetSelection CharsetSelectionFor(const char* charset);

// Hands the Cyrillic-layout flag to the toolkit.
void SetToolkitRussianFlag(int russian);
int GetToolkitRussianFlag();

// The selection last handed to the toolkit.
CharsetSelection GetToolkitCharsetSelection();

// Selects the toolkit's text encoding and the Cyrillic flag from the charset
// name of the current language.
void SetCharsetByLanguage();
