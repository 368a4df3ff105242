// The cart's program update package: checked, staged, then swapped in.
//
// Package format (one file, "TAVROA_UPDATE" when it comes over the link):
// 1. A gzip-compressed tar archive (ustar or pax).
// 2. Its first entry is the manifest "TAVROA.manifest"; then the folder
//    "TAVROA/" with the tree that goes into the install root (the cart's
//    "/opt": "TAVROA/tavroa/tavroa" replaces "/opt/tavroa/tavroa"). A file
//    before the manifest rejects the package.
// 3. Only plain files and folders: no links, devices or FIFOs; no absolute
//    name, no ".." component, nothing outside "TAVROA/" but the manifest.
// 4. The manifest is text, one line each, LF-terminated:
//        TAVROA-PACKAGE 1
//        <sha256 as 64 lower-case hex> <size in bytes> <path below TAVROA/>
//    It lists every plain file of the tree exactly once; a file that is not
//    listed, a listed file that is missing, or a size or digest that differs
//    rejects the whole package.
// 5. A file whose tar mode has an execute bit is installed 0755, any other
//    0644; folders 0755.
//
// Rules of installing:
// 1. Everything is unpacked into a fresh staging folder inside the install
//    root (same file system, so the swap is a rename) and checked there
//    against the manifest before anything of the old program is touched.
//    Each file's name and size are checked against the manifest before a
//    byte of it is written, and no more than the listed size is written.
// 2. The swap moves each old file aside, renames the new one into place, and
//    removes the old copies only when every file is in; a failure on the way
//    puts every old file back. A failed install leaves the old program.
// 3. Files of the install root that the package does not name stay as they
//    are (settings, the archive, the patient table).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cartsync {

inline constexpr const char* kPackageTopFolder = "TAVROA";
inline constexpr const char* kPackageManifestName = "TAVROA.manifest";
inline constexpr const char* kPackageManifestHeader = "TAVROA-PACKAGE 1";

enum class PackageError {
    None,
    Unreadable,       // the package file cannot be opened
    Damaged,          // not a gzip tar, or cut short, or its CRC fails
    UnsafeName,       // absolute name, "..", outside the top folder
    UnsupportedEntry, // a link, device, FIFO or other non-plain entry
    NoManifest,       // none, or a file comes before it
    BadManifest,      // malformed line, unsafe or repeated path
    ChecksumMismatch, // size or SHA-256 of a file differs from the manifest
    MissingFile,      // listed, not in the archive
    UnlistedFile,     // in the archive, not listed
    StagingFailed,    // the staging folder or a file in it cannot be written
    SwapFailed,       // a file could not be put in place; old files restored
};

// Stable English name of an error, for logs and the update screen.
const char* PackageErrorText(PackageError error);

struct PackageResult {
    PackageError error = PackageError::None;
    std::string detail; // the entry or path concerned, when there is one
    int filesInstalled = 0;
    bool Ok() const { return error == PackageError::None; }
};

// Stages of an install as the progress reports them.
enum class PackageStage { Unpacking, Checking, Swapping, Done };
// Called with the stage and the whole install's percentage (0..100).
using PackageProgress = std::function<void(PackageStage stage, int percent)>;

// Checks the package at packagePath and installs its tree into installRoot
// (an existing folder). Results: Ok with the files installed; otherwise the
// error, with installRoot as it was and the staging folder removed.
PackageResult InstallProgramPackage(const std::string& packagePath, const std::string& installRoot,
                                    const PackageProgress& progress = {});

// Checks the package without installing (the checks of InstallProgramPackage
// up to the swap, in a private temporary staging folder under scratchDir).
PackageResult VerifyProgramPackage(const std::string& packagePath, const std::string& scratchDir);

// Builds a package of the plain files under treeFolder (which becomes
// "TAVROA/"), with its manifest. The sender's side of the format; tests use
// it too. Results: true when the package was written.
bool BuildProgramPackage(const std::string& treeFolder, const std::string& packagePath, std::string* error = nullptr);

// SHA-256 of a file as 64 lower-case hex digits; empty when it cannot be read.
std::string FileSha256Hex(const std::string& path);

} // namespace cartsync
