#pragma once

// The filters a sample file of a case already holds, recorded beside it.
//
// Rules:
// 1. The record of "<file>" is "<file>.filters", one line
//    "lowpass=<Hz> highpass=<Hz> notch=<Hz> bytes=<n>"; 0 Hz means no
//    filter of that kind. It counts only while the sample file is exactly
//    n bytes long: a file written again without its record reads as
//    unfiltered.
// 2. The analysis copy (tmpecg.kdx / tmpvcg.kdx) gets a record from the
//    re-analysis that writes it; a raw file imported from a document that
//    declares its filters gets one from the import.
// 3. A record is replaced atomically; a damaged one reads as no record.

#include <string>

struct SampleFilters {
    double lowPassHz = 0;  // the EMG (muscle) filter's cut-off
    double highPassHz = 0; // the baseline filter's cut-off
    double notchHz = 0;    // the mains filter's frequency

    bool Any() const { return lowPassHz > 0 || highPassHz > 0 || notchHz > 0; }
    bool operator==(const SampleFilters&) const = default;
};

// Results: the record's path for a sample file.
std::string SampleFilterRecordPath(const std::string& samplePath);

// Records the filters of the sample file as it is now (rule 1); filters of
// no kind remove the record. Results: true when the record matches.
bool WriteSampleFilters(const std::string& samplePath, const SampleFilters& filters);

// Results: the recorded filters; none when there is no valid record.
SampleFilters ReadSampleFilters(const std::string& samplePath);

// Removes the record. Results: true when there is none afterwards.
bool RemoveSampleFilters(const std::string& samplePath);
