#include "workstation/casestore/CaseFolderChange.h"

#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The word the marker holds; "" when there is none.
std::string ReplacedBy(const CCaseFolderRead& read)
{
    const int fd = read.OpenMember(kReplacedMarker);
    if (fd < 0)
        return {};
    char buffer[32] = {};
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer - 1)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    std::string word(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r'))
        word.pop_back();
    return word;
}

} // namespace

CaseFolderChange ChangeSinceOpened(const CCaseFileSet& opened, const std::string& caseFolder)
{
    if (opened.Current())
        return CaseFolderChange::None;
    // Held, so that an exchange under way ends first and the marker read is
    // the state's that is there.
    CCaseFolderRead read;
    if (caseFolder.empty() || !read.Open(caseFolder)) {
        const int error = errno;
        // A folder there that cannot be opened was not removed: what
        // replaced it is not known.
        return caseFolder.empty() || error == ENOENT || error == ENOTDIR ? CaseFolderChange::Removed
                                                                         : CaseFolderChange::Analysed;
    }
    const std::string by = ReplacedBy(read);
    if (by == kReplacedByRestore)
        return CaseFolderChange::Restored;
    if (by == kReplacedByDownload)
        return CaseFolderChange::Downloaded;
    return CaseFolderChange::Analysed;
}
