// Speed of the modules' common ground on a stored, analysed 10-second
// 12-lead case: opening a module (document, frame, form, first paint)
// under 100 ms, and a module page to PDF under 100 ms. The window
// benchmark needs a display (e.g. xvfb-run); without one it is skipped.
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/review/benchmarks/AnalysedCase.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/init.h>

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
        static char name[] = "module_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

void BM_OpenModuleToFirstPaint(benchmark::State& state)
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
    const std::string caseFolder = std::filesystem::path(stored.paths.hrv).parent_path().string();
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
        if (OpenModule(*host, host->registry, 40188) != ModuleOpenResult::Opened) {
            state.SkipWithError("the module did not open");
            break;
        }
        // The first paint of the module's frame.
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
BENCHMARK(BM_OpenModuleToFirstPaint)->Unit(benchmark::kMillisecond);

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
    const std::string caseFolder = std::filesystem::path(stored.paths.hrv).parent_path().string();
    ModuleCaseSource source;
    source.caseFolder = caseFolder;
    source.leadCount = 12;
    source.context = PrintContextFromStore();
    source.context.currentCase = ReadFolderCaseInfo(caseFolder);
    source.context.caseFolder = caseFolder;
    ModuleReportJob job;
    job.module = module;
    job.part = part;
    job.info = source.context.currentCase;
    job.caseFolder = caseFolder;
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    const std::string pdf = caseFolder + "/bench.pdf";
    std::string error;
    for (auto _ : state) {
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void BM_PacemakerPageToPdf(benchmark::State& state)
{
    PageToPdf(state, "pmecg");
}
BENCHMARK(BM_PacemakerPageToPdf)->Unit(benchmark::kMillisecond);

void BM_TwaPageToPdf(benchmark::State& state)
{
    PageToPdf(state, "twa");
}
BENCHMARK(BM_TwaPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
