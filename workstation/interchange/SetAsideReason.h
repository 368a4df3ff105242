#pragma once

// What the Import dialog says of a file it set aside. The user reads the
// fault in the words of the interface's language; the importer's detail
// (written in English) follows only where the interface speaks English,
// and only what the words do not already say, so a reason reads once.

#include "workstation/interchange/CaseImport.h"

#include <string>

// Results: the language key of the user's words for a kind of fault.
const char* SetAsideFaultKey(ImportFault fault);

// `words` are the text of SetAsideFaultKey(fault) with its placeholders
// filled; `detail` the importer's reason; `detailReadable` true when the
// interface speaks the detail's language. Results: the reason to show.
std::string SetAsideReason(ImportFault fault, const std::string& words, const std::string& detail, bool detailReadable);

// Results: true when the interface's language is the one the importer's
// details are written in.
bool IsDetailLanguage(const std::string& languageName);
