/*
 * Reads whole program files under a size limit set by their kind, and turns a failed read into a
 * sentence for the user. One static table holds the wording and the limit of each kind, and the
 * other functions reach it through ProgramFileKindOf. ReadProgramFile tries the read first and
 * looks at the path only after an error, to find words for the cause. KeepUnreadCopy is a separate
 * step for the caller to take before writing over a file that could not be read.
 */
#include "workstation/core/ProgramFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

namespace {

constexpr size_t kMiB = size_t {1} << 20;

} // namespace

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid.
const std::vector<ProgramFileKindInfo>& ProgramFileKinds()
{
    // The largest shipped files are a few kilobytes (a language file 55 KB).
    static const std::vector<ProgramFileKindInfo> kinds = {
        {ProgramFileKind::Settings, "the settings file", kWholeFileReadLimit, false},
        {ProgramFileKind::Sampling, "the recording settings file", kSamplingFileLimit, true},
        {ProgramFileKind::DeviceParameters, "the device parameters file", kDeviceParamFileLimit, true},
        {ProgramFileKind::Phrases, "the phrase file", 4 * kMiB, true},
        {ProgramFileKind::CaseInformation, "the case information file", kCaseInformationFileLimit, true},
        {ProgramFileKind::Conclusion, "the conclusion file", kMiB, false},
        {ProgramFileKind::ReportTemplate, "the report template", 4 * kMiB, false},
        {ProgramFileKind::Language, "the language file", 4 * kMiB, false},
        {ProgramFileKind::Help, "the help page", 16 * kMiB, false},
    };
    return kinds;
}

const ProgramFileKindInfo& ProgramFileKindOf(ProgramFileKind kind)
{
    for (const ProgramFileKindInfo& info : ProgramFileKinds())
        if (info.kind == kind)
            return info;
    // A kind without a row gets the settings row, so the caller still receives a valid reference
    // and a limit.
    return ProgramFileKinds().front();
}

FileReadResult ReadProgramFile(ProgramFileKind kind, const std::string& path, std::string& bytes, std::string* why)
{
    const ProgramFileKindInfo& info = ProgramFileKindOf(kind);
    std::string error;
    const FileReadResult read = ReadWholeFile(path, bytes, &error, info.limit);
    // Only an error gets words; for a missing file or a good read, why is left as the caller
    // passed it.
    if (read != FileReadResult::Error || why == nullptr)
        return read;
    // What the name stands for, in words.
    std::string what;
    // The file type is tested before the size, because st_size is a dependable content length only
    // for a regular file. stat follows symbolic links, so a link is described by its target. When
    // neither type nor size explains the failure, the text of the read error is used.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        what = "cannot be read (" + error + ")";
    else if (S_ISFIFO(status.st_mode))
        what = "is a named pipe, not a file";
    else if (S_ISDIR(status.st_mode))
        what = "is a folder, not a file";
    else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        what = "is a device, not a file";
    else if (S_ISSOCK(status.st_mode))
        what = "is a socket, not a file";
    else if (!S_ISREG(status.st_mode))
        what = "is not a regular file";
    else if (static_cast<uint64_t>(status.st_size) > info.limit)
        what = "holds " + std::to_string(status.st_size) + " bytes, more than the " + std::to_string(info.limit) +
               " bytes such a file may hold";
    else
        what = "cannot be read (" + error + ")";
    *why = std::string(info.what) + " " + path + " " + what;
    return read;
}

std::string ProgramFileProblem(ProgramFileKind kind, const std::string& path, const std::string& problem)
{
    return std::string(ProgramFileKindOf(kind).what) + " " + path + " cannot be used: " + problem;
}

bool KeepUnreadCopy(const std::string& path, std::string& copy, std::string* why)
{
    // Cleared first, so that true with an empty copy tells the caller there was nothing to keep.
    copy.clear();
    struct stat status {};
    // Nothing stands there, or nothing a file's contents could be kept of
    // (a pipe or device is replaced as it is).
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".unread-" + stamp;
    std::string error;
    // The time stamp has a resolution of one second, so copies made within the same second are
    // told apart by the number. At most 999 names are tried.
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        if (CopyFileAtomically(path, candidate, true, &error)) {
            copy = candidate;
            return true;
        }
        // If the candidate exists, its name is treated as taken and the next number is tried. If
        // it does not, another name would not help, and the last error goes into why.
        if (::access(candidate.c_str(), F_OK) != 0)
            break; // failed for another reason than an earlier copy
    }
    if (why)
        *why = "no copy of " + path + " could be kept (" + error + ")";
    return false;
}
