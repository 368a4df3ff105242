// Speed of the QT-dispersion and ST-level modules: opening each on a
// stored, analysed 10-second 12-lead case (document, frame, form, first
// paint) under 100 ms, each page to PDF under 100 ms, and the ST-level
// trend of a 5-minute recording repainted under 16 ms. The window
// benchmarks need a display (e.g. xvfb-run); without one they are skipped.
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/repolarisation/ui/CSTLEWaveView.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/review/benchmarks/AnalysedCase.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/docmdi.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/sizer.h>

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
        static char name[] = "qtst_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

std::string FolderOf(const AnalysedCase& stored)
{
    return std::filesystem::path(stored.paths.qt).parent_path().string();
}

// Opens the module of `command` on the case, to its first paint.
void OpenToFirstPaint(benchmark::State& state, int command)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    AnalysedCase stored;
    if (!stored.ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    auto* manager = new wxDocManager;
    auto* parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 768));
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    const std::string caseFolder = FolderOf(stored);
    auto host = std::make_shared<TestModuleHost>();
    host->self = host;
    host->manager = manager;
    host->info.CaseID = std::filesystem::path(caseFolder).filename().string();
    host->info.CaseName = "Bench";
    host->info.SampleFasion = "10";
    host->archiveFolder = std::filesystem::path(caseFolder).parent_path().string();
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

void BM_OpenQtToFirstPaint(benchmark::State& state)
{
    OpenToFirstPaint(state, 40183);
}
BENCHMARK(BM_OpenQtToFirstPaint)->Unit(benchmark::kMillisecond);

void BM_OpenStleToFirstPaint(benchmark::State& state)
{
    OpenToFirstPaint(state, 40185);
}
BENCHMARK(BM_OpenStleToFirstPaint)->Unit(benchmark::kMillisecond);

// A module page from the case's files into a PDF, as report_case writes it.
void PageToPdf(benchmark::State& state, const std::string& kind)
{
    AnalysedCase stored;
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    int part = 0;
    const ModuleDescriptor* module = registry.FindPageKind(kind, &part);
    const ModulePageDrawer* drawer = registry.PageDrawer(kind);
    if (!stored.ok || module == nullptr || drawer == nullptr) {
        state.SkipWithError("no page or case");
        return;
    }
    ModuleCaseSource source;
    source.caseFolder = FolderOf(stored);
    source.context = PrintContextFromStore();
    source.context.currentCase = ReadFolderCaseInfo(source.caseFolder);
    source.context.caseFolder = source.caseFolder;
    ModuleReportJob job;
    job.module = module;
    job.part = part;
    job.info = source.context.currentCase;
    job.caseFolder = source.caseFolder;
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    const std::string pdf = source.caseFolder + "/bench.pdf";
    std::string error;
    for (auto _ : state) {
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void BM_QtdPageToPdf(benchmark::State& state)
{
    PageToPdf(state, "qtd");
}
BENCHMARK(BM_QtdPageToPdf)->Unit(benchmark::kMillisecond);

void BM_StlePageToPdf(benchmark::State& state)
{
    PageToPdf(state, "stle");
}
BENCHMARK(BM_StlePageToPdf)->Unit(benchmark::kMillisecond);

// The trend pane of a 5-minute 12-lead recording, as wide as the module
// shows it at 1024 x 768, painted again.
void BM_StleTrendRepaintOfFiveMinutes(benchmark::State& state)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    TempFolder folder;
    synth::Options o;
    o.channels = 12;
    o.duration_ms = 300000;
    o.beats = synth::RegularBeats(400, 800, o.duration_ms - 300);
    o.noise_uV = 15.0;
    synth::WriteCase(synth::Generate(o), folder.Path());
    const CasePaths paths = MakeCasePaths(folder.Path());
    LeadSystemAnalysis analysis;
    if (!ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, analysis)) {
        state.SkipWithError("the recording could not be analysed");
        return;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(730, 620));
    auto* trend = new CSTLEWaveView(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(trend, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    trend->SetLeadWindow(12, 6, 0);
    trend->Load(paths, 12);
    wxTheApp->ProcessPendingEvents();
    // The paint handler's drawing, into a buffer as large as the pane.
    wxBitmap buffer(trend->GetClientSize());
    for (auto _ : state) {
        wxMemoryDC dc(buffer);
        trend->Draw(dc);
    }
    state.counters["beats"] = trend->BeatCount();
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_StleTrendRepaintOfFiveMinutes)->Unit(benchmark::kMillisecond);

} // namespace
