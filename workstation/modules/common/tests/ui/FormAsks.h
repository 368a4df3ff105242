#pragma once

// The questions a module window puts to the user, for the window tests.

#include "workstation/core/CLanguage.h"
#include "workstation/modules/common/ui/CModuleFormView.h"

#include <memory>
#include <vector>

// Answers each of the form's questions with OK from now on. Results: their
// texts, in order (kept while the form may still ask).
inline std::shared_ptr<std::vector<wxString>> KeepAsks(CModuleFormView& form)
{
    auto texts = std::make_shared<std::vector<wxString>>();
    form.onAsk = [texts](const wxString& text, long) {
        texts->push_back(text);
        return wxID_OK;
    };
    return texts;
}

// The asks of one box, the language's text of key.
inline std::vector<wxString> OneBox(const char* key)
{
    return {wxString::FromUTF8(g_language.GetString(key))};
}
