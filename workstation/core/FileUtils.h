#pragma once

// Files and folders: existence and size tests, folder paths, whole-tree
// delete, copy and move, folder listings.
//
// Rules:
// 1. Paths use '/'. The functions keep no state, take no locks, show nothing
//    and write no log; failure shows only in the result.
// 2. DeleteFolderTree removes only what lies strictly inside the program's
//    data folders (platform/ProgramFolder.h), so that a wrong path from a
//    caller can never empty a home folder or the system.
// 3. Entries whose names begin with a dot are neither deleted, copied, moved
//    nor listed.
// 4. Symbolic links are deleted or moved as links and never followed into.
// 5. Each copied file appears under its name only when it is complete
//    (platform/AtomicFile.h); a partial failure of a tree copy or delete
//    leaves what was already done in place.

#include <cstdint>
#include <string>
#include <vector>

// Result: true when name can only name an entry directly inside whatever
// folder it is joined to: not empty, not "." or "..", and no '/', '\' or
// NUL in it.
bool IsPlainFileName(const std::string& name);

// Result: true when path names an existing file or folder; false for "".
bool PathExists(const std::string& path);

// Result: the size of the file in bytes; 0 for a missing file, a folder or a
// path whose status cannot be read.
std::uint64_t GetFileLength(const std::string& path);

// Result: true when path (with or without one trailing '/') names an existing
// folder.
bool DirectoryExists(const std::string& path);

// Results: `folder` when it is an existing folder, else the nearest existing
// folder above it ("/" at last for an absolute path); "" for "" or a relative
// path none of whose folders exists.
std::string NearestExistingFolder(const std::string& folder);

// Result: true when `path` itself is a folder (a link to one is not).
bool IsFolderNotLink(const std::string& path);

// Results: the names of what `folder` holds, "." and ".." left out; none
// when it cannot be read.
std::vector<std::string> FolderEntryNames(const std::string& folder);

// Makes the folder and its missing parents, from the top down.
// Results: true when the folder exists afterwards; false for "", a path
// without any '/', or when a folder cannot be made.
bool MakeDirectoryPath(const std::string& path);

// Deletes the folder with everything in it (rules 2 to 4).
// Results: true when the folder is gone; false when the path is refused
// (empty, shorter than 4 characters, not inside a data folder), when a
// deletion fails (later entries are then left alone) or when a dot-named
// entry keeps the folder from being removed.
bool DeleteFolderTree(const std::string& path);

// Copies (or, with move, moves) the contents of source into destination,
// making destination when missing. A moved file never replaces an existing
// one; a copied file does. After a complete move the source folder is
// deleted with DeleteFolderTree.
// Results: true on success; false at the first failure (source not a
// folder, destination not made, a file not copied or moved, the source not
// deleted after a move).
bool CopyFolderTree(const std::string& destination, const std::string& source, bool move);

// Copies one file; the copy keeps the source's permissions.
// Results: true when the copy is in place; false when the source is not a
// readable file, when failIfExists is set and destination exists, or when
// the copy cannot be written.
bool CopyFile(const std::string& source, const std::string& destination, bool failIfExists);

// Moves one file, also to another file system; never replaces an existing
// destination. Results: true when moved; false otherwise (source unchanged).
bool MoveFile(const std::string& source, const std::string& destination);

// Appends to files the names of the plain files in folder that match
// pattern ('*' and '?' wildcards, letter case ignored, "*.*" matches every
// name), with the folder in front when fullPath is set, sorted by name.
// Folders and dot-named (hidden) entries are left out. folder is joined to
// the pattern directly, so it ends with '/'.
void ListFolderFiles(const std::string& folder, std::vector<std::string>& files, const std::string& pattern,
                     bool fullPath);
