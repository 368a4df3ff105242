#pragma once

#include "workstation/casestore/CaseInfo.h"

#include <cstdint>
#include <string>

// Case archives (.ctb): a 968-byte directory of up to 24 named items, then
// the items' bytes packed in the order they were added. All integers are
// 32-bit little-endian.
//
// Rules of reading an archive:
// 1. The whole directory is checked before any item is read: header size
//    968, count 0 to 24, every name terminated inside its 32 bytes, every
//    item packed right after the one before and inside the file, no two
//    names equal (letter case ignored). A directory that fails any check
//    makes the archive unreadable as a whole.
// 2. A memory item is copied only into a block at least its length long.
// 3. The case record's texts must end inside their fields.
// Archive files and extracted files are created mode 0600: they hold
// patient data.

inline constexpr int32_t kBackupHeaderBytes = 968;
inline constexpr int kBackupMaxItems = 24;
inline constexpr int kBackupNameBytes = 32;
inline constexpr int kBackupCaseBytes = 1412;

inline constexpr const char* kCaseInfoItem = "Case information";
inline constexpr const char* kCaseFilesItem = "Zipped Case Files";

// One item to add or extract: kind 1 a block of `length` bytes at `data`,
// kind 2 a file whose path is the text at `data`.
struct tgBAKITEM {
    const char* name = nullptr;
    int32_t kind = 1;
    int32_t length = 0; // block size; ExtractItem sets it to the item's length
    void* data = nullptr;
};

class CCaseBackup {
public:
    CCaseBackup() = default;
    ~CCaseBackup();
    CCaseBackup(const CCaseBackup&) = delete;
    CCaseBackup& operator=(const CCaseBackup&) = delete;

    // Opens an archive for reading and writing; `existing` 0 creates or
    // empties it. Result: true when open.
    bool Open(const std::string& path, int existing);
    // Appends an item and rewrites the directory; a name is cut to its
    // first 31 bytes. Result: false when the directory is full or damaged,
    // already holds the name, a source file cannot be read, or a write
    // fails.
    bool AddItem(const tgBAKITEM& item);
    // Copies the item of that name (letter case ignored) out. Result: false
    // when the archive is damaged (rules above), no item has the name, the
    // block is too small, or the target cannot be written.
    bool ExtractItem(tgBAKITEM& item);
    void Close();

private:
    struct Entry {
        std::string name;
        int64_t offset = 0;
        int64_t length = 0;
    };
    bool ReadDirectory(Entry* entries, int& count, bool forAppend);
    int m_fd = -1;
};

// The 1412-byte case record of an archive from a case: texts cut to their
// fields at whole UTF-8 characters, dates year to second.
void PackCaseRecord(const CASE_INFO& record, uint8_t* block);
// The case from a record. Result: false when a text does not end inside its
// field (the record is damaged).
bool UnpackCaseRecord(const uint8_t* block, CASE_INFO& record);
