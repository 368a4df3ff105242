/*
 * Copies archive files between folders one at a time, adding to the destination without replacing
 * what it holds. ExportArchive and CopyInternalArchiveToUsb differ only in how they prepare the
 * destination; both then run CopyArchiveFiles, whose result goes back to the caller. ExportBoxOf
 * turns that result into what the user sees, and UsbDiskMounted answers from the mount table
 * alone. Folder paths are joined to names directly, so they must end in '/'.
 */
#include "cart/archive/ArchiveCopy.h"

#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

bool ExpectedFile(const std::string& name)
{
    return name == "patients.db" || IsCaseFileName(name);
}

bool ListExpectedFiles(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // lstat does not follow symbolic links, so a link or a folder with an expected name is
        // left out.
        if (ExpectedFile(name) && lstat((folder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    // readdir gives no fixed order. Sorted by bytes, "20260101093000.ecg" comes before
    // "patients.db", as digits sort before letters.
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace

std::string ExportFolderName(const std::string& oemName)
{
    static const char kDropped[] = "%&'()*/:;<>?\\|\"";
    std::string name;
    for (char c : oemName) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // letters would be dropped as control characters. "A/B: C" becomes "AB C".
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr(kDropped, c) != nullptr || c == '\0')
            continue;
        name += c;
    }
    // True for an empty name as well as for "." and "..", which would name folders that exist
    // already.
    if (name.find_first_not_of('.') == std::string::npos)
        return "ecg_archive";
    return name;
}

std::string CreateNumberedFolder(const std::string& parent, const std::string& name)
{
    std::string base = parent;
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::string path = base + name;
    // mkdir itself is the test for a free name, so nothing can take the name between a check and
    // the making. The first round tries the plain name, the second "name (1)", the last "name
    // (9998)"; an error other than EEXIST ends the search at once.
    for (int number = 1; number < 10000; ++number) {
        if (mkdir(path.c_str(), 0700) == 0)
            return path + "/";
        if (errno != EEXIST) {
            CART_LOG("errno = %d\n", errno);
            return "";
        }
        path = base + name + " (" + std::to_string(number) + ")";
    }
    return "";
}

ArchiveCopyResult CopyArchiveFiles(const std::string& sourceDir, const std::string& destinationDir,
                                   const std::atomic<bool>* stop, const ArchiveCopyProgress& progress)
{
    std::vector<std::string> names;
    if (!ListExpectedFiles(sourceDir, names)) {
        CART_LOG("cannot open %s\n", sourceDir.c_str());
        return ArchiveCopyResult::NoSource;
    }
    for (const std::string& name : names) {
        if (stop != nullptr && stop->load())
            return ArchiveCopyResult::Stopped;
        // Called for files that the next check skips too, so progress counts every listed name.
        if (progress && !progress(name))
            return ArchiveCopyResult::Stopped;
        struct stat info {};
        if (lstat((destinationDir + name).c_str(), &info) == 0)
            continue; // already there: kept as it is
        std::string error;
        if (!CopyFileAtomically(sourceDir + name, destinationDir + name, true, &error)) {
            CART_LOG("copy %s failed: %s\n", name.c_str(), error.c_str());
            return ArchiveCopyResult::CopyFailed;
        }
    }
    return ArchiveCopyResult::Finished;
}

ArchiveCopyResult ExportArchive(const std::string& sourceDir, const std::string& mountPoint, const std::string& oemName,
                                const std::atomic<bool>* stop, std::string* exportDir,
                                const ArchiveCopyProgress& progress)
{
    if (exportDir != nullptr)
        exportDir->clear();
    // An unreadable archive is a failure, never an empty export.
    DIR* source = opendir(sourceDir.c_str());
    // Tried before the folder is made, so that an unreadable source leaves no empty numbered
    // folder on the disk.
    if (source == nullptr) {
        CART_LOG("cannot open %s\n", sourceDir.c_str());
        return ArchiveCopyResult::NoSource;
    }
    closedir(source);
    const std::string folder = CreateNumberedFolder(mountPoint, ExportFolderName(oemName));
    if (folder.empty())
        return ArchiveCopyResult::NoDestination;
    // Set before the copy starts, so the caller knows the folder even when the copy stops or fails
    // halfway.
    if (exportDir != nullptr)
        *exportDir = folder;
    const ArchiveCopyResult result = CopyArchiveFiles(sourceDir, folder, stop, progress);
    if (result == ArchiveCopyResult::Finished)
        CART_LOG("Super Command: Upgrade Finished!\n");
    return result;
}

ArchiveCopyResult CopyInternalArchiveToUsb(const std::string& internalDir, const std::string& usbArchiveDir)
{
    // Makes only the last level of the path; the parent must exist. A folder already there is
    // accepted and filled up.
    if (mkdir(usbArchiveDir.c_str(), 0700) != 0 && errno != EEXIST) {
        CART_LOG("errno = %d\n", errno);
        return ArchiveCopyResult::NoDestination;
    }
    return CopyArchiveFiles(internalDir, usbArchiveDir);
}

const char* ArchiveCopyTitle(ArchiveCopyResult result)
{
    return result == ArchiveCopyResult::Finished ? "Upload Finished" : "Upload Fail.";
}

ExportBox ExportBoxOf(bool running, const std::optional<ArchiveCopyResult>& ended)
{
    // Tested first: while a copy runs, the result of an earlier one has no effect.
    if (running)
        return {"Archive Uploading...", "Please wait\\n", false, false, "Stop"};
    if (!ended || *ended == ArchiveCopyResult::Stopped)
        return {"Export", "DownLoad Archive\\nPlease insert U disk!", true, false, "No"};
    switch (*ended) {
    case ArchiveCopyResult::Finished:
        return {ArchiveCopyTitle(*ended), "The archive was copied to the U disk.", false, false, "Close"};
    case ArchiveCopyResult::NoDestination:
        return {ArchiveCopyTitle(*ended), "Cannot write to the U disk.\\nTry again?", true, true, "No"};
    // Covers NoSource and CopyFailed; Stopped has returned above.
    default:
        return {ArchiveCopyTitle(*ended), "The archive could not be copied.\\nTry again?", true, true, "No"};
    }
}

bool UsbDiskMounted()
{
    std::string table;
    if (ReadWholeFile(CartPath(CartPathId::Mounts), table) != FileReadResult::Ok)
        return false;
    std::istringstream lines(table);
    std::string device;
    std::string mountPoint;
    std::string rest;
    while (lines >> device >> mountPoint) {
        // Drops the rest of the line; otherwise the file system type and options would be read as
        // the next device and mount point.
        std::getline(lines, rest);
        // The whole field must match: a disk mounted on "/mnt/usb" does not count.
        if (mountPoint == "/mnt")
            return true;
    }
    return false;
}
