/*
 * Turns the current language's charset name into two encoding selectors and a Cyrillic flag:
 * SetCharsetByLanguage stores them for later readers and gives the flag to the toolkit, so it must
 * run again after each language change.
 */
#include "cart/base/ToolkitFlags.h"

#include "cart/base/LanguageTexts.h"
#include "cart/gui/ThemeConfig.h"

#include <cstring>

namespace {

CharsetSelection g_selection {0, 0, 0};

} // namespace

CharsetSelection CharsetSelectionFor(const char* charset)
{
    // Checked first because strcmp must not be given null.
    if (charset == nullptr)
        return {0, 0, 0};
    if (std::strcmp(charset, "GB2312") == 0)
        return {1, 1, 0};
    if (std::strcmp(charset, "ISO8859-5") == 0)
        return {4, 5, 1};
    if (std::strcmp(charset, "ISO8859-2") == 0)
        return {6, 7, 0};
    if (std::strcmp(charset, "CP1258") == 0)
        return {9, 10, 0};
    return {0, 0, 0};
}

void SetToolkitRussianFlag(int russian)
{
    SetIsRussian(russian ? 1 : 0);
}

int GetToolkitRussianFlag()
{
    return GetIsRussian();
}

CharsetSelection GetToolkitCharsetSelection()
{
    return g_selection;
}

void SetCharsetByLanguage()
{
    g_selection = CharsetSelectionFor(LanguageCharset());
    SetToolkitRussianFlag(g_selection.cyrillic);
}
