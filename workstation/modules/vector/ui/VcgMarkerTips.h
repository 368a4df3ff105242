#pragma once

// The tips of the VCG strips' boundary markers: the name of the boundary a
// marker stands for, in the loaded language (English where the language
// file has none).

#include "workstation/core/CLanguage.h"

#include <wx/string.h>

#include <algorithm>

// marker: 0 P onset, 1 P offset, 2 QRS onset, 3 QRS offset, 4 T onset,
// 5 T offset.
inline wxString VcgMarkerTip(int marker)
{
    static const char* const kKeys[6] = {"IDS_TXT_057", "IDS_TXT_058", "IDS_TXT_059",
                                         "IDS_TXT_060", "IDS_TXT_061", "IDS_TXT_062"};
    static const char* const kEnglish[6] = {"P onset", "P offset", "QRS onset", "QRS offset", "T onset", "T offset"};
    const int i = std::clamp(marker, 0, 5);
    const std::string text = g_language.GetString(kKeys[i]);
    return wxString::FromUTF8(text.empty() ? kEnglish[i] : text);
}
