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
// 5. What an archive may unpack to is capped (below), counted on the bytes
//    actually unpacked; an archive that passes the cap is refused.
// 6. Every entry is unpacked to a temporary beside its final name; the files
//    take their names only when every entry is complete and checked, so a
//    refused or damaged archive leaves nothing behind.
// 7. Two entries of one name, also names that differ only in the case of
//    ASCII letters ("ecg.kdx" and "ECG.KDX": one file where the case was
//    made and on every file system that ignores case) or in "." parts and
//    doubled separators ("./ecg.kdx": one file once the path is resolved),
//    and entries that a
//    Unix archiver marked as anything but a file or a folder (a symbolic
//    link, a device), are refused: which of two copies, or what a link
//    points at, would win is no choice to leave to the order of the entries.
// 8. A folder entry (a name ending in a separator) that carries data is
//    refused, not passed over: its bytes are a file the archive names
//    wrongly, and leaving them out would restore something else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most one archive may unpack to: a case archive carries the raw files
// of a case, whose largest part, a recording of the 2 GiB the analysis takes
// with its pace, lead-off and overload files, stays well under this.
inline constexpr std::uint64_t kUnzipOutputLimit = std::uint64_t {4} << 30;
// Beyond kUnzipRatioAllowance an archive may unpack to at most this many
// times its own size. Recorded ECG samples compress about 3 to 1; only
// bytes of one value come close to the 1000 to 1 that Deflate can reach,
// and a whole recording of them is no case but a trap for the disk.
inline constexpr std::uint64_t kUnzipRatioLimit = 100;
// Output up to this size is never refused for its ratio: the pace and
// lead-off files of a case, and short or flat recordings, compress far
// better than kUnzipRatioLimit, and 64 MiB costs nothing to write.
inline constexpr std::uint64_t kUnzipRatioAllowance = std::uint64_t {64} << 20;
// A case archive holds a handful of files; each entry holds an open
// temporary until all are complete.
inline constexpr std::size_t kUnzipEntryLimit = 256;

// Packs the files into a new archive at archivePath: each entry is named by
// the file's name alone, keeps its time and mode, Deflate level 9. Missing
// files are passed over.
// Results: true when the archive was written (an archive without entries
// when no file existed); false when a file cannot be read, two files share a
// name (letter case aside, rule 7), or the archive cannot be written.
bool ZipFiles(const std::vector<std::string>& paths, const std::string& archivePath);

// Result: the most an archive of archiveBytes may unpack to (rule 5):
// kUnzipRatioLimit times its size, at least kUnzipRatioAllowance and at
// most kUnzipOutputLimit.
std::uint64_t UnzipOutputLimit(std::uint64_t archiveBytes);

// Unpacks every entry of the archive into folder, replacing files of the
// same names.
// Results: true when every entry was extracted; false when the archive is
// not a regular file or cannot be opened, an entry is refused (rules 2, 7
// and 8), the archive holds more than kUnzipEntryLimit files or unpacks to more than
// UnzipOutputLimit of its size, or an entry cannot be read or written; no
// file of the archive is then written (rule 6), unless renaming the complete
// files into place fails part way. error, when given, says which entry and
// why.
bool UnzipToFolder(const std::string& archivePath, const std::string& folder, std::string* error = nullptr);
