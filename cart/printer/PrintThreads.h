// The print threads of the cart. Each is started detached by PrintBegin
// with g_task and ends by freeing the job's buffers, restarting the
// paper-out watcher and setting printerfree.
#pragma once

#include "cart/analysis/AnalysisTypes.h"
#include "cart/printer/PrintTask.h"

#include <functional>

// Live recordings on the acquisition screen: column layouts, rhythm
// strips, the endless manual strip.
void PrintAutoThread(PrintTask* task);
void PrintRhythmThread(PrintTask* task);
void PrintManualThread(PrintTask* task);
// A stored case through the live layouts, read from its files from
// g_nPrintStart on, followed by its result pages; with the USB printer as
// print device, the case's USB page.
void PrintStoredCaseThread(PrintTask* task);
void PrintFileThread(PrintTask* task);

// The pages printed after the result pages, provided by their owner:
// the report page (status, results, rhythm flag) and the RR page.
// Results as the layouts: 0, 1, 2.
struct ResultPagePrinters {
    std::function<int(PrintTask*, int status, const EcgLeadMeasure*, const EcgGlobalMeasure*, int rhythm)> report;
    std::function<int(PrintTask*)> rr;
};
void SetResultPagePrinters(ResultPagePrinters printers);
// The report and RR pages of the thermal recorder.
ResultPagePrinters DefaultResultPagePrinters();

// Loads a stored case (its .ecg or .recg with .pace, .lost, .over) into a
// task's buffers from frame first on, at most frames frames (all when 0);
// the task owns the buffers (free them with ClearPrintTask or free()).
// Results: true; false when the recording cannot be read.
bool LoadCaseIntoTask(const std::string& basePath, int first, int frames, PrintTask* task);
