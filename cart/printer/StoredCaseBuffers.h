// The part of a stored case a stored-case print reads: lead-off words,
// overload words, pace bytes and 12-lead records from one start sample, all
// four with the same start and length so the leads and their marks stay
// aligned.
#pragma once

#include "cart/printer/PrintTask.h"

#include <string>

// The first sample of the case the print starts at (the review screen sets
// it; a case too short for the print moves it back).
extern int g_nPrintStart;

struct PrintSpan {
    int start = 0;
    int length = 0;
};

// The span a print of requested samples from start covers in a case of
// fileLength samples: the length is cut to the case; a start too late for
// it moves back to the last whole second minus the length (not below 0).
PrintSpan AdjustPrintSpan(int fileLength, int requested, int start);

// Loads the span of the case at basePath (the record file .ecg, or .recg
// for a case with the additional chest leads) into the task's buffers
// (frames, pace, leadOff, overload; nDots and nBufDots the length) and sets
// g_nPrintStart to the span's start. The span is fitted once, to the
// shortest of the four files. Results: false (logged, buffers freed) when a
// file cannot be read or memory is short.
bool LoadStoredCaseIntoTask(const std::string& basePath, int requested, bool additionalLeads, PrintTask* task);
