/*
 * Looks up a language text by key, with the given English as fallback.
 */
#include "workstation/casestore/ui/CaseManagerTexts.h"

#include "workstation/core/CLanguage.h"

wxString CaseText(const std::string& key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text.c_str());
}
