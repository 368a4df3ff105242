#pragma once

// The files the workstation reads whole to know what to do (settings,
// recording presets, device parameters, phrases, case information,
// conclusions, report templates, language and help pages), by kind, and
// the one door they are read through.
//
// Rules:
// 1. Only a regular file is read: a named pipe, device, socket or folder
//    of the name is refused without waiting on it.
// 2. A file larger than its kind's limit is refused: each limit is many
//    times the largest file of the kind, and keeps a wrong or runaway file
//    from filling the memory.
// 3. A refusal names the file, its kind and what is wrong, in words for
//    the user and the log; its reader then goes on with its defaults, and
//    no save writes over the file unless the user says so (and then a copy
//    of it is kept, KeepUnreadCopy).

#include "platform/AtomicFile.h"

#include <cstddef>
#include <string>
#include <vector>

enum class ProgramFileKind {
    Settings,         // Settings.ini and the other ini files of the program folder
    Sampling,         // Settings.xml: the presets of the recording choice
    DeviceParameters, // DeviceParam.xml of a case: the cart's measurements
    Phrases,          // the phrase files of the phrase trees
    CaseInformation,  // a case's information XML (the outside input program's, the report's)
    Conclusion,       // the conclusion statement files
    ReportTemplate,   // the report layout templates
    Language,         // the language files
    Help,             // the help pages
};

struct ProgramFileKindInfo {
    ProgramFileKind kind;
    const char* what; // how the words name a file of the kind: "the phrase file"
    size_t limit;     // the most bytes a file of the kind may hold
    bool xml;         // its text is XML
};

// The limits that readers name on their own.
inline constexpr size_t kSamplingFileLimit = size_t {1} << 20;
inline constexpr size_t kDeviceParamFileLimit = 65536;
inline constexpr size_t kCaseInformationFileLimit = size_t {4} << 20;

// Every kind, in the order of ProgramFileKind.
const std::vector<ProgramFileKindInfo>& ProgramFileKinds();
const ProgramFileKindInfo& ProgramFileKindOf(ProgramFileKind kind);

// Reads a file of the kind whole (rules 1 and 2). Results: Ok with `bytes`;
// Missing when there is no such file; Error when it cannot be read, with
// `why` naming the kind, the path and what is wrong ("the phrase file
// /p/Terms_en.xml is a named pipe, not a file").
FileReadResult ReadProgramFile(ProgramFileKind kind, const std::string& path, std::string& bytes,
                               std::string* why = nullptr);

// The words for a file of the kind that was read but cannot be used:
// "<what> <path> cannot be used: <problem>".
std::string ProgramFileProblem(ProgramFileKind kind, const std::string& path, const std::string& problem);

// Keeps a copy of a file that could not be read before it is written over:
// "<path>.unread-<local time %Y%m%d-%H%M%S>" beside it, never over an
// earlier copy ("-2", "-3" ... added). Results: true with `copy` its path
// (or "" when there is no file to keep); false with `why` when no copy
// could be made, and then the file must not be written over.
bool KeepUnreadCopy(const std::string& path, std::string& copy, std::string* why = nullptr);
