#include "workstation/modules/repolarisation/QtConclusion.h"

#include "platform/AtomicFile.h"

#include <cstring>

namespace {
// A conclusion is at most 1000 characters; the limit only stops a huge
// foreign file from being read whole.
constexpr size_t kMaxConclusionBytes = size_t {1} << 16;
} // namespace

std::string QtConclusionPath(const std::string& caseFolder)
{
    return caseFolder + "/QT.diag";
}

std::string ReadQtConclusion(const std::string& caseFolder)
{
    std::string text;
    if (ReadWholeFile(QtConclusionPath(caseFolder), text, nullptr, kMaxConclusionBytes) != FileReadResult::Ok)
        return std::string();
    return text.substr(0, std::strlen(text.c_str()));
}

bool WriteQtConclusion(const std::string& caseFolder, const std::string& text, std::string* error)
{
    return WriteFileAtomically(QtConclusionPath(caseFolder), text.substr(0, std::strlen(text.c_str())), error);
}
