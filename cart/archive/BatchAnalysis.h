// Analysis of every recording in the folder "ecgdata" of a USB disk with
// the cart's own analysis: result_1.csv (one line a recording),
// result_2.csv (one line a lead of I, II, V1..V6) and diag/<name>.txt (the
// statements), all on the disk. Nothing of the cart's archive is touched.
//
// Rules:
// 1. A recording is a regular file whose name ends in ".ecg" exactly; other
//    names (".ECG", "x.ecg.bak") are not recordings.
// 2. A recording whose analysis fails gets its line with empty measurement
//    fields and no statements, never the numbers of another recording.
// 3. The tables are written whole and renamed into place; only the
//    analysis's own files of the analysed recordings are removed afterwards.
#pragma once

#include "cart/analysis/CaseResult.h"

#include <string>
#include <vector>

struct BatchRecordingResult {
    std::string name; // without ".ecg"
    int code = 0;     // of the analysis
};

struct BatchAnalysisReport {
    bool written = false; // the tables are in place
    std::vector<BatchRecordingResult> recordings;
};

// diskRoot: the USB disk's mount point (with or without the trailing '/').
BatchAnalysisReport RunBatchAnalysis(const std::string& diskRoot, const ResultSettings& settings);

// True when name is a recording name by rule 1.
bool IsBatchRecordingName(const std::string& name);

// The batch analysis of the USB disk as the manufacturer settings start it:
// the disk mounted on the USB mount point, the analysis settings of the
// cart. Results: 1 when the tables were written, 0 otherwise.
int Imort_CSV();
