#pragma once

// The integrity code of the product line's aECG files (aecg/AecgIntegrity.h
// computes, reads and stores it for the workstation and CaseFetch alike).
// The key is the setting AecgCodeKey (Setting\Others); its default is the
// key the carts use.

#include "aecg/AecgIntegrity.h"

#include <string>

// The key in force: the setting, or the default when the setting is empty.
std::string CurrentAecgCodeKey();

// The functions below that take `why` put there, on failure, what in the
// file or document is wrong: its size over the limit (both named), where
// the XML fails to parse, another root than AnnotatedECG, the element or
// value that is missing.

// 1 and the code text in `code80` (80 bytes, zero-filled by the caller), or
// 0 when the document gives no code (not loaded, wrong root, no check time
// of 14 characters, no lead sequence, an empty chosen digit text).
int ComputeAecgCode(const char* path, char* code80, const std::string& key, std::string* why = nullptr);
int ComputeAecgCode(const char* path, char* code80);
// The same for a document already read (0 when it is not loaded).
class CAecgDocument;
int ComputeAecgCode(const CAecgDocument& document, char* code80, const std::string& key, std::string* why = nullptr);
// 1 and the stored code (1 to 80 characters), or 0.
int ReadAecgCode(const char* path, char* code80, std::string* why = nullptr);
// 1 when the stored code equals the computed one exactly (one parse).
int VerifyAecgCode(const char* path, const std::string& key, std::string* why = nullptr);
int VerifyAecgCode(const char* path);
// What a failed check found, for the words a user reads.
enum class AecgCodeFault {
    None,
    NotLoaded,    // the document was not read (CAecgDocument::Fault says why)
    NotAecg,      // another root element
    NoCodeInputs, // no check time of 14 digits, no lead sequence, empty digits
    NoCode,       // no stored code, an empty one or one over 80 characters
    Mismatch,     // the stored code is not the one the document gives
};
// The same for a document already read (0 when it is not loaded); `fault`
// says what failed.
int VerifyAecgCode(const CAecgDocument& document, const std::string& key, std::string* why = nullptr,
                   AecgCodeFault* fault = nullptr);
// Stores the code as the only "uniquecode" of the first "caseinformation"
// (a code stored before is replaced), which must exist, as
// StampAecgDocument does: the rest of the file stays as written, and the
// new text is read back before it replaces the file. 1 on success, else 0.
int WriteAecgCode(const char* path, const char* code, std::string* why = nullptr);
// Computes and writes the code. 1 on success, else 0.
int StampAecgCode(const char* path, const std::string& key, std::string* why = nullptr);
int StampAecgCode(const char* path);

// The stamp of a file as aecg_case gives it: the document is read once (at
// most `limit` bytes), given an empty "caseinformation" when it has none,
// its code computed and stored in place of any code it held, read back and
// written over the file atomically only when the stamped document reads as
// the one given, verifies and is at most `limit` bytes, so that what is
// stamped is what the import takes. A refused stamp leaves the file as it
// was, byte for byte. Results: 1; or 0 with `why` (a file over the limit,
// or one the stamp would take over it, named with its size and the limit,
// or what `check` refused).
int StampAecgFile(const std::string& path, const std::string& key, size_t limit, std::string* why = nullptr,
                  const AecgStampCheck& check = {});

// Adds an empty "caseinformation" element at the end of the root when the
// document has none, as the carts' writer does before stamping. Result:
// true when the document has one afterwards.
bool AddCaseInformation(const std::string& path, std::string* why = nullptr);
