#pragma once

// The texts of the QT-dispersion and ST-level windows: the language's
// text of a key, or the English one where the language file has none.

#include "workstation/core/CLanguage.h"

#include <wx/string.h>

inline wxString QtStleText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text.c_str());
}
