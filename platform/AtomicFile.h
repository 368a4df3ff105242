#pragma once

// Whole-file reads and atomic replacement of small files (settings, INI
// files, the registry store, lists).
//
// Rules for replacing a file:
// 1. The new contents go to a temporary file in the target's own folder, so
//    that the final rename never crosses a file system. Where the file
//    system allows it the temporary has no name while it is written
//    (O_TMPFILE): a process killed then leaves nothing behind. It is named
//    "<target>.tmp-XXXXXX" only for the moment of the rename.
// 2. The temporary is written completely and synced before it takes the
//    target's name; a short write or a full disk abandons it.
// 3. rename() replaces the target in one step: a reader sees the old file or
//    the new one, never a mix, and a crash leaves one of the two.
// 4. On any failure the temporary is removed and the target stays as it was.
//    The writer holds its temporary (WorkFileHold.h) from its making to the
//    rename, so a writer killed after naming it leaves a temporary that a
//    later writer of the target can tell from a live one and remove
//    (RemoveAbandonedTemporaries).
// 5. A replaced file keeps the permission bits of the file it replaces; a new
//    file gets the mode the caller asks for.

#include "platform/WorkFileHold.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

enum class FileReadResult {
    Ok,      // data holds the whole file
    Missing, // no such file (data is empty)
    Error,   // the file exists but could not be read (data is empty)
};

// What ReadWholeFile reads at most unless its caller asks for more. The files
// read whole are settings, ini, list and registry files of a few kilobytes;
// 16 MiB is a thousand times the largest of them and still a cost nobody
// notices, while a runaway file or a wrong path cannot take more.
inline constexpr size_t kWholeFileReadLimit = size_t {16} << 20;

// Opens path for reading when it is a regular file (a symbolic link to one
// is followed). The open itself never blocks: a FIFO or a device is opened
// without waiting for a peer, seen for what it is and closed again.
// Results: the descriptor (close-on-exec, blocking reads); -1 with errno set
// when the file cannot be opened (ENOENT when missing), EISDIR for a folder
// and EINVAL for anything else that is not a regular file.
int OpenRegularFileForReading(const std::string& path);

// Reads the whole file into data. Only a regular file is read (rules of
// OpenRegularFileForReading), and at most limit bytes.
// Results: Ok, Missing or Error (error, when given, then says why); a file
// that is not a regular file or holds more than limit bytes is an Error.
FileReadResult ReadWholeFile(const std::string& path, std::string& data, std::string* error = nullptr,
                             size_t limit = kWholeFileReadLimit);

// Replaces (or creates) path with data following the rules above.
// Results: true when the new contents are in place; false otherwise, with the
// old file untouched and error (when given) saying why.
bool WriteFileAtomically(const std::string& path, std::string_view data, std::string* error = nullptr,
                         unsigned newFileMode = 0644);

// Copies source to destination following the rules above; the copy takes the
// source's permission bits. With failIfExists an existing destination is
// kept and the copy fails.
// Results: true when the copy is in place; false otherwise (error says why).
bool CopyFileAtomically(const std::string& source, const std::string& destination, bool failIfExists,
                        std::string* error = nullptr);

// A file written in pieces under the same rules: the data goes to a
// temporary beside path, and path appears only on a successful Commit. A
// writer destroyed without Commit leaves nothing behind.
class CAtomicFileWriter {
public:
    explicit CAtomicFileWriter(std::string path);
    ~CAtomicFileWriter();
    CAtomicFileWriter(const CAtomicFileWriter&) = delete;
    CAtomicFileWriter& operator=(const CAtomicFileWriter&) = delete;

    // Results: true when the temporary is ready; false otherwise (error says why).
    bool Open(unsigned mode, std::string* error = nullptr);
    // Results: true when all of data was written.
    bool Write(std::string_view data, std::string* error = nullptr);
    // Syncs the data and renames the temporary to path; with replace unset an
    // existing path is kept and the commit fails.
    // Results: true when path holds the data.
    bool Commit(bool replace, std::string* error = nullptr);

private:
    std::string m_path;
    std::string m_temp; // the named temporary, "" while it has no name
    int m_fd = -1;
    bool m_unnamed = false;
    CWorkFileHold m_hold; // of the temporary
};

// Removes the temporaries beside `path` ("<path>.tmp-XXXXXX") that writers
// of it left when they died, a whole copy each when the kill came between
// naming and rename; one a live writer holds stays. Results: how many were
// removed.
size_t RemoveAbandonedTemporaries(const std::string& path);

// The system's words for the errno of a failed write; for 0 (a failure the
// system gave no number for) that the file was not written whole.
std::string WriteErrorText(int err);

// A write that failed: the file and why; an empty file for none.
struct FileWriteFailure {
    std::string file;
    std::string why;

    FileWriteFailure() = default;
    FileWriteFailure(std::string path, int err) : file(std::move(path)), why(WriteErrorText(err)) {}
    bool Failed() const { return !file.empty(); }
};

// Makes a file's data, or a folder's entries (the renames and links made in
// it), durable: for files made whole by other means before they are renamed
// into place.
// Results: true when the system reports them on disk.
bool SyncToDisk(const std::string& path);

// Renames from to to unless to already exists, in one step where the file
// system allows it.
// Results: true when renamed; false with errno set (EEXIST when to exists).
bool RenameWithoutReplacing(const std::string& from, const std::string& to);
