/*
 * Reads and writes the conclusion text, cutting it at the first NUL in both directions so that
 * what is written reads back the same.
 */
#include "workstation/modules/repolarisation/QtConclusion.h"

#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"

#include <cstring>

namespace {
// A conclusion is at most 1000 characters; the limit only stops a huge
// foreign file from being read whole.
constexpr size_t kMaxConclusionBytes = size_t {1} << 16;
} // namespace

std::string ReadQtConclusion(const CCaseReadState& state)
{
    return ReadQtConclusion(CCaseReadStateDoor::Paths(state));
}

std::string ReadQtConclusion(const CasePaths& paths)
{
    std::string text;
    // An empty path or any result other than Ok gives an empty text, so a caller cannot tell a
    // failed read from an empty conclusion.
    if (paths.qtDiag.empty() || ReadWholeFile(paths.qtDiag, text, nullptr, kMaxConclusionBytes) != FileReadResult::Ok)
        return std::string();
    // strlen stops at the first NUL, so "ab", NUL, "cd" gives "ab".
    return text.substr(0, std::strlen(text.c_str()));
}

bool WriteQtConclusion(const CasePaths& paths, const std::string& text, std::string* error)
{
    if (paths.qtDiag.empty()) {
        if (error != nullptr)
            *error = "no case folder for the QT conclusion";
        return false;
    }
    return WriteFileAtomically(paths.qtDiag, text.substr(0, std::strlen(text.c_str())), error);
}
