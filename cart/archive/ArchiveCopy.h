// Copies of the archive between the cart and a USB disk: the export into a
// new folder of the disk, the copy of the internal archive into a new USB
// archive, and the way back.
//
// Rules:
// 1. Only the files the archive expects are copied: "patients.db" and case
//    files (IsCaseFileName); anything else in the folder is left alone.
// 2. Each file is written to a temporary beside its final name, synced and
//    renamed into place, so an interrupted copy leaves no half file under a
//    final name, and never replaces a file already there.
// 3. Nothing is deleted from either side: a folder that exists is never
//    emptied to make room.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>

enum class ArchiveCopyResult {
    Finished,      // every expected file copied
    NoSource,      // the source folder cannot be read
    NoDestination, // the destination folder cannot be made
    CopyFailed,    // a file could not be copied; the copies so far stay
    Stopped,       // stopped on request between two files
};

// The export folder's name from the OEM text: the characters
// % & ' ( ) * / : ; < > ? \ | and '"' dropped, control characters too;
// "ecg_archive" when nothing is left (or only dots).
std::string ExportFolderName(const std::string& oemName);

// Makes a new folder (mode 0700) in parent named name, or "name (1)",
// "name (2)", ... when that exists. Results: the folder's path with its
// trailing '/'; empty when none could be made.
std::string CreateNumberedFolder(const std::string& parent, const std::string& name);

// Called before each file with its name; a false answer stops the copy.
using ArchiveCopyProgress = std::function<bool(const std::string& name)>;

// Copies the expected files of sourceDir into destinationDir (both with a
// trailing '/', the destination existing), in name order. stop, when given,
// is read between files.
ArchiveCopyResult CopyArchiveFiles(const std::string& sourceDir, const std::string& destinationDir,
                                   const std::atomic<bool>* stop = nullptr,
                                   const ArchiveCopyProgress& progress = nullptr);

// The export of the current archive: a new numbered folder named from
// oemName under mountPoint, then CopyArchiveFiles. exportDir receives the
// folder made (empty when none).
ArchiveCopyResult ExportArchive(const std::string& sourceDir, const std::string& mountPoint, const std::string& oemName,
                                const std::atomic<bool>* stop, std::string* exportDir,
                                const ArchiveCopyProgress& progress = nullptr);

// A new USB archive from the internal one: usbArchiveDir is made (mode
// 0700) when missing and receives the internal files that it does not hold
// yet; what it holds already stays as it is.
ArchiveCopyResult CopyInternalArchiveToUsb(const std::string& internalDir, const std::string& usbArchiveDir);

// True when the mount table lists a file system mounted on /mnt, where the
// cart mounts its USB disk.
bool UsbDiskMounted();

// The status line of the export: "Upload Finished" only for Finished.
const char* ArchiveCopyTitle(ArchiveCopyResult result);

// What the export's box shows and offers, as language keys: its title, its
// text, whether "Yes" is offered (to start, or to try again) and holds the
// focus (after a failure), and the other button's text ("No" declines,
// "Stop" stops the copy, "Close" ends a box with nothing left to do).
struct ExportBox {
    const char* title;
    const char* text;
    bool offerYes;
    bool focusYes;
    const char* otherButton;
};
// The box before the export, while it runs, and after it ended (a stopped
// export shows the box as before).
ExportBox ExportBoxOf(bool running, const std::optional<ArchiveCopyResult>& ended);
