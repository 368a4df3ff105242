#pragma once

// What the open dialog of case archives (.ctb) shows of a selected file:
// the case record item "Case information", read without ever opening the
// archive for writing.

#include <cstddef>
#include <string>

inline constexpr size_t kArchiveHeaderBytes = 968;
inline constexpr int kArchiveMaxItems = 24;
inline constexpr size_t kArchiveCaseRecordBytes = 1412;

struct ArchivePreview {
    std::string caseId;
    std::string name;
    std::string sex; // the stored code or text
    std::string age;
    std::string checkDate; // "%04d-%02d-%02d"
    std::string leads;     // lead systems as shown ("Wilson12+Frank" ...)
};

// True when the path ends in ".ctb" in any letter case.
bool IsCaseArchivePath(const std::string& path);

// Reads the 1412-byte case record item of an archive, read-only. Results:
// true with `record` filled; false when the file is not a regular file,
// is shorter than its header, has no such item, or the item is not 1412
// bytes long or lies outside the file.
bool ReadArchiveCaseRecord(const std::string& path, std::string& record);

// The preview fields of a 1412-byte record; each text is read only within
// its slot, up to its terminator (a text without one ends with its slot),
// and converted from GBK when it is not UTF-8. Result: false for a record
// of another size.
bool DecodeArchivePreview(const std::string& record, ArchivePreview& preview);

// The lead systems of a SampleFasion code: first digit 1/2/3 "Wilson12",
// "Wilson15", "Wilson18", 0 nothing, anything else the code itself; then
// "Frank" when the second digit is above 0, after a "+" when there is a
// Wilson part. A text that is not two characters long is shown unchanged.
std::string LeadSystemsText(const std::string& code);

// The sex as shown: "0" `male`, "1" `female`, "2" empty, anything else as
// stored.
std::string SexText(const std::string& code, const std::string& male, const std::string& female);
