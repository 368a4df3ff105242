#pragma once

// What every module benchmark program does around its own measures: the
// toolkit started once, a main window of 1024 x 768 with a document
// manager and the module windows' host on a case, a module opened by its
// command up to the first paint of its frame, and a registry page drawn
// from a case folder's files into a PDF as report_case draws it. A program
// that links this also gets the application object the start page's
// windows name (the benchmarks never open those windows).

#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

class wxDocMDIParentFrame;

// Starts the toolkit for the program named `name`, once; later calls give
// the first call's result. Results: false without a display.
bool StartBenchWx(const char* name);

// StartBenchWx, with the benchmark skipped ("no display") when it fails.
bool StartBenchWxOrSkip(benchmark::State& state, const char* name);

// A main window with a document manager, the top window, shown, and a host
// on the case in `caseFolder` (its parent the archive) named "Bench", every
// module and module window registered.
class ModuleBenchWorkstation {
public:
    explicit ModuleBenchWorkstation(const std::string& caseFolder);
    // Closes the module documents, then the window and the manager.
    ~ModuleBenchWorkstation();
    ModuleBenchWorkstation(const ModuleBenchWorkstation&) = delete;
    ModuleBenchWorkstation& operator=(const ModuleBenchWorkstation&) = delete;

    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
    std::shared_ptr<TestModuleHost> host;
};

// Times module command `command` from the command to the first paint of
// the module's frame, the module closed untimed after each run;
// `beforeEach` (untimed) runs ahead of each opening. Skips the benchmark
// when the module does not open.
void TimeOpenToFirstPaint(benchmark::State& state, ModuleBenchWorkstation& workstation, int command,
                          const std::function<void()>& beforeEach = {});

// Page kind `kind` of the registry drawn from the files of `caseFolder`
// with `leadCount` leads, as report_case draws it. The job's page drawer
// reads `source`, so the page is neither copied nor moved.
class CasePageJob {
public:
    CasePageJob(const std::string& kind, const std::string& caseFolder, int leadCount);
    CasePageJob(const CasePageJob&) = delete;
    CasePageJob& operator=(const CasePageJob&) = delete;

    // Results: true when the registry draws that kind.
    bool Drawn() const { return drawer != nullptr && job.module != nullptr; }
    // The case's record from its folder on the page, as report_case and
    // the quick print give it.
    void ReadCaseRecord();

    CModuleRegistry registry;
    const ModulePageDrawer* drawer = nullptr;
    ModuleCaseSource source;
    ModuleReportJob job;
};

// Times writing `job` into `pdf`; skips the benchmark with the error when
// a write fails.
void TimeReportPdf(benchmark::State& state, const ModuleReportJob& job, const std::string& pdf);

// On the review's stored, analysed 10-second 12-lead case: module command
// `command` opened to its first paint (program `name`), and page kind
// `kind` with the case's record into a PDF.
void TimeOpenAnalysedCase(benchmark::State& state, const char* name, int command);
void TimeAnalysedCasePageToPdf(benchmark::State& state, const std::string& kind);
