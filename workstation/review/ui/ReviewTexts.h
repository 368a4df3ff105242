#pragma once

// Language texts of the review's windows.

#include "workstation/core/CLanguage.h"

#include <algorithm>

#include <wx/string.h>
#include <wx/textctrl.h>

inline wxString ReviewText(const char* key)
{
    return wxString::FromUTF8(g_language.GetString(key));
}

// Keeps a multi-line text control at `limit` characters (the toolkit's own
// limit works on single-line controls only): typing past it is undone.
inline void LimitTextLength(wxTextCtrl* text, size_t limit)
{
    text->Bind(wxEVT_TEXT, [text, limit](wxCommandEvent& event) {
        const wxString value = text->GetValue();
        if (value.length() > limit) {
            const long at = text->GetInsertionPoint();
            text->ChangeValue(value.Left(limit));
            text->SetInsertionPoint(std::min<long>(at, static_cast<long>(limit)));
        }
        event.Skip();
    });
}
