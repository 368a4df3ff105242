#pragma once

// Language texts of the TVCG windows: the loaded language file's text of a
// key, or the English text where the file has none (a blank caption would
// hide what a control does).

#include "workstation/core/CLanguage.h"

#include <wx/string.h>

inline wxString TvcgText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}
