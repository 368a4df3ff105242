#pragma once

#include <wx/string.h>

#include <string>

// A language text of section STRING, or `english` when the language file
// has none.
wxString CaseText(const std::string& key, const char* english);
