// Speed of the HRV and HRT modules on a stored 12-lead case whose beat file
// holds 30 minutes of sinus rhythm with a ventricular premature beat every
// 90 beats: opening each module (document, frame, panes, first paint)
// under 100 ms, and each module's page to PDF under 100 ms. The window
// benchmarks need a display (e.g. xvfb-run); without one they are skipped.
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/variability/tests/support/BeatFiles.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/review/benchmarks/AnalysedCase.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/init.h>

#include <cmath>
#include <filesystem>
#include <memory>

// The document templates are linked in with the start page's windows, which
// name the application object; the benchmark never opens them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

bool StartWx()
{
    static bool started = false;
    static bool tried = false;
    if (!tried) {
        tried = true;
        wxApp::SetInstance(new wxApp());
        static char name[] = "variability_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

// The analysed case with 30 minutes of beats in place of its own.
struct ThirtyMinuteCase {
    AnalysedCase stored;
    std::string folder;

    ThirtyMinuteCase()
    {
        if (!stored.ok)
            return;
        folder = std::filesystem::path(stored.paths.hrv).parent_path().string();
        const std::vector<beatfiles::Beat> beats = beatfiles::RecordingWithPrematureBeats(1800);
        beatfiles::WriteBeats(stored.paths.beats[kWilsonLeads], beats);
        beatfiles::WriteSummary(stored.paths.summary[kWilsonLeads], static_cast<int>(beats.size()));
    }
};

void OpenToFirstPaint(benchmark::State& state, int command)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    ThirtyMinuteCase c;
    if (c.folder.empty()) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    auto* manager = new wxDocManager;
    auto* parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 768));
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    auto host = std::make_shared<TestModuleHost>();
    host->self = host;
    host->manager = manager;
    host->info.CaseID = std::filesystem::path(c.folder).filename().string();
    host->info.CaseName = "Bench";
    host->info.SampleFasion = "10";
    host->archiveFolder = std::filesystem::path(c.folder).parent_path().string();
    host->programFolder = host->archiveFolder + "/";
    RegisterModuleEntries(host->registry);
    RegisterModuleWindows(host->windows);
    for (auto _ : state) {
        if (OpenModule(*host, host->registry, command) != ModuleOpenResult::Opened) {
            state.SkipWithError("the module did not open");
            break;
        }
        wxWindow* frame = manager->GetCurrentView() != nullptr ? manager->GetCurrentView()->GetFrame() : parent;
        frame->Refresh();
        frame->Update();
        state.PauseTiming();
        manager->CloseDocuments(true);
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
    parent->Destroy();
    wxTheApp->ProcessPendingEvents();
    delete manager;
}

void BM_OpenHrvToFirstPaint(benchmark::State& state)
{
    OpenToFirstPaint(state, 40184);
}
BENCHMARK(BM_OpenHrvToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OpenHrtToFirstPaint(benchmark::State& state)
{
    OpenToFirstPaint(state, 40186);
}
BENCHMARK(BM_OpenHrtToFirstPaint)->Unit(benchmark::kMillisecond);

// The module's page from the case's files into a PDF, as report_case
// writes it.
void PageToPdf(benchmark::State& state, const std::string& kind)
{
    ThirtyMinuteCase c;
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    int part = 0;
    const ModuleDescriptor* module = registry.FindPageKind(kind, &part);
    const ModulePageDrawer* drawer = registry.PageDrawer(kind);
    if (c.folder.empty() || module == nullptr || drawer == nullptr) {
        state.SkipWithError("no page or case");
        return;
    }
    ModuleCaseSource source;
    source.caseFolder = c.folder;
    source.leadCount = 12;
    source.context = PrintContextFromStore();
    source.context.currentCase = ReadFolderCaseInfo(c.folder);
    source.context.caseFolder = c.folder;
    ModuleReportJob job;
    job.module = module;
    job.part = part;
    job.info = source.context.currentCase;
    job.caseFolder = c.folder;
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    const std::string pdf = c.folder + "/bench.pdf";
    std::string error;
    for (auto _ : state) {
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void BM_HrvPageToPdf(benchmark::State& state)
{
    PageToPdf(state, "hrv");
}
BENCHMARK(BM_HrvPageToPdf)->Unit(benchmark::kMillisecond);

void BM_HrtPageToPdf(benchmark::State& state)
{
    PageToPdf(state, "hrt");
}
BENCHMARK(BM_HrtPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
