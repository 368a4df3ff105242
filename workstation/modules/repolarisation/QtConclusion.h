// The QT module's conclusion: the text of QT.diag in the case folder, the
// text as typed, without terminator (an empty text: an empty file).
//
// Rules:
// 1. QT.diag is replaced whole (platform/AtomicFile.h); a failed write
//    leaves the file that was there.
// 2. Reading stops at the first NUL, as the report pages read the file.
#pragma once

#include "workstation/core/CaseMemberFiles.h"

#include <string>

// Results: the text of the case's QT.diag (paths.qtDiag: from the folder
// held or the stage written); empty for a missing or empty file.
std::string ReadQtConclusion(const CasePaths& paths);
// The same of the case a window read (casestore/CaseReadState.h).
class CCaseReadState;
std::string ReadQtConclusion(const CCaseReadState& state);

// Results: true when the file is in place; false (error, when given, says
// why) with the file as it was.
bool WriteQtConclusion(const CasePaths& paths, const std::string& text, std::string* error = nullptr);
