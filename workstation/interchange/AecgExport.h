#pragma once

// The HL7 annotated-ECG document written beside every exported report.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/core/SampleFilterRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// Lead systems of an export.
inline constexpr int kAecgWilsonLeads = 0;
inline constexpr int kAecgFrankLeads = 1;

// Samples per lead an export takes unless the whole file is asked for
// (10 s at the raw files' 1000 samples per second).
inline constexpr int kAecgExportSamples = 10000;

// The document text for the case and a block of interleaved raw samples
// (`channelCount` per frame; Wilson samples on the 2048 zero line, Frank on
// 0; 2.25 uV per count, 1000 samples per second). Samples become whole
// microvolts rounded half away from zero. `uuid` is the document's id root.
// A birthday that is not a real date (the 1799 "not given" mark) is left
// out, the gender code of an unknown sex is a null flavour, and the series
// ends at its last sample. `filters` the samples went through are declared
// as the series' control variables.
std::string BuildAecgDocument(const CASE_INFO& caseInfo, int leadSystem, int channelCount,
                              const std::vector<int16_t>& samples, const std::string& uuid,
                              const SampleFilters& filters = {});

// Writes the case's raw sample file `samplePath` (from `byteOffset`, at most
// 10 s per lead, or the whole file when `wholeFile` is set) as an aECG
// document at `outputPath`, replacing it atomically. The filters recorded
// for the sample file (the analysis copy's) are declared in the document,
// so that an import does not apply them a second time. Result: 1 when written;
// 0 when the arguments make no sense (channel count, lead system), the
// offset lies beyond the file's end, the file cannot be read or the
// document cannot be saved (an existing file then stays as it was); error,
// when given, then names the file and why.
int ExportAecgXml(const std::string& samplePath, const std::string& outputPath, const CASE_INFO& caseInfo,
                  int leadSystem, int channelCount, int64_t byteOffset, bool wholeFile, std::string* error = nullptr);
// The same with `wholeFile` from the settings store's aEcgTime.
int ExportAecgXml(const std::string& samplePath, const std::string& outputPath, const CASE_INFO& caseInfo,
                  int leadSystem, int channelCount, int64_t byteOffset);

// A file-name part made from outside text (case IDs, history numbers,
// patient fields): ASCII letters, digits, '-' and '_' kept, anything else
// '_', at most 64 bytes; "_" for an empty text. Joined to a folder it can
// never leave that folder.
std::string SafeFileNamePart(const std::string& text);
