#pragma once

// ZIP archives of case files (case backup, restore and download).
//
// Rules:
// 1. ZipFiles builds a new archive in a temporary file beside its target
//    (libzip) and renames it only when complete: a failed packing leaves any
//    older archive of that name as it was.
// 2. UnzipToFolder checks every entry name before it writes anything: an
//    empty name, an absolute one, or one with a ".." part (split at '/' or
//    '\') is refused, since it would write outside the folder. Entries go
//    straight into the folder; no sub-folders are made, folder entries are
//    passed over.
// 3. Each unpacked file is written beside its final name and takes that name
//    only when all its data has been read and its CRC checked.
// 4. Sizes in the archive are not trusted: data is streamed, never
//    allocated by a declared size.

#include <string>
#include <vector>

// Packs the files into a new archive at archivePath: each entry is named by
// the file's name alone, keeps its time and mode, Deflate level 9. Missing
// files are passed over.
// Results: true when the archive was written (an archive without entries
// when no file existed); false when a file cannot be read, two files share a
// name, or the archive cannot be written.
bool ZipFiles(const std::vector<std::string>& paths, const std::string& archivePath);

// Unpacks every entry of the archive into folder, replacing files of the
// same names.
// Results: true when every entry was extracted; false when the archive cannot
// be opened, an entry name is refused (nothing is then written), or an entry
// cannot be read or written (those before it stay). error, when given, says
// which entry and why.
bool UnzipToFolder(const std::string& archivePath, const std::string& folder, std::string* error = nullptr);
