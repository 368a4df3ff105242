// The conclusion file of the interface language: the statement text of
// every statement code, one line each.
//
// Layout (UTF-8; a file in the GBK code page of older installations is read
// too, its statements converted at lookup):
// 1. Lines 1 to 11 are header lines and hold no statement.
// 2. Line k + 1 (k = 11 and up) holds code k: "str", the code in decimal,
//    "=", then the text up to the line's CR LF, taken byte for byte; the
//    statement editor writes every text with a trailing ";", which is what
//    separates the statements in the conclusion.
// 3. Only the first 65536 bytes of the file take part in the lookup.
#pragma once

#include "workstation/analysis/InterpretationRecords.h"

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kConclusionFileReadLimit = 65536;
// The statement texts of one conclusion never grow beyond this.
inline constexpr size_t kStatementTextLimit = 65535;

// Results: the program folder joined with the language text of
// "IDS_STR_CONCLUSION"; empty when that text is empty or not a plain file
// name (a language file must not point the lookup outside the folder).
std::string ConclusionFilePath();

// Appends, for codes 11 to 199 in ascending order whose flag is set, the
// text of the code's line in `fileText` to `buffer`. A code without a line
// is skipped. A line without CR LF ends at the end of the text when
// `wholeFile` says the text is the whole file; otherwise (the read limit cut
// the file) that statement and every later one are left out.
void AppendStatementTexts(std::string_view fileText, bool wholeFile, const StatementFlags& flags, std::string& buffer);
