// Speed of the TVCG module on an analysed 10-second Frank-lead case:
// opening the module (document, frame, form, panes, first paint) under
// 100 ms, the window's page and the case's page to PDF under 100 ms each,
// and one paint of the loop pane. The window benchmarks need a display
// (e.g. xvfb-run); without one they are skipped.
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/vector/tests/AnalysedFrankCase.h"
#include "workstation/modules/vector/ui/CTvcgCircle.h"
#include "workstation/modules/vector/ui/CTvcgDoc.h"
#include "workstation/modules/vector/ui/CTvcgFormView.h"
#include "workstation/modules/vector/ui/CTvcgModuleView.h"
#include "workstation/reportpages/PrintContext.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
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
        static char name[] = "tvcg_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

// A Frank case in a case folder and a host whose current case it is.
struct TvcgBenchCase {
    vcgtest::AnalysedFrankCase frank;
    std::shared_ptr<TestModuleHost> host = std::make_shared<TestModuleHost>();
    TvcgBenchCase()
    {
        vcgtest::MakeAnalysedFrankCase(frank);
        const std::filesystem::path folder = frank.folder.Path();
        host->self = host;
        host->info.CaseID = folder.filename().string();
        host->info.CaseName = "Bench";
        host->archiveFolder = folder.parent_path().string();
        host->programFolder = host->archiveFolder + "/";
        host->leads = 3;
        RegisterModuleEntries(host->registry);
        RegisterModuleWindows(host->windows);
    }
};

void BM_TvcgOpenToFirstPaint(benchmark::State& state)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    TvcgBenchCase stored;
    if (!stored.frank.ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    auto* manager = new wxDocManager;
    auto* parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 768));
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    stored.host->manager = manager;
    for (auto _ : state) {
        if (OpenModule(*stored.host, stored.host->registry, 40195) != ModuleOpenResult::Opened) {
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
BENCHMARK(BM_TvcgOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// The page the window prints: the form's job into a PDF.
void BM_TvcgWindowPageToPdf(benchmark::State& state)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    TvcgBenchCase stored;
    auto* manager = new wxDocManager;
    auto* parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 768));
    parent->Show();
    stored.host->manager = manager;
    CTvcgFormView* form = nullptr;
    if (stored.frank.ok && OpenModule(*stored.host, stored.host->registry, 40195) == ModuleOpenResult::Opened)
        for (wxDocument* doc : manager->GetDocumentsVector())
            if (auto* view = dynamic_cast<CTvcgModuleView*>(doc->GetFirstView()))
                form = view->Form();
    ModuleReportJob job;
    std::string error;
    if (form == nullptr || !form->MakeReportJob(job, error)) {
        state.SkipWithError("no window or page");
    } else {
        const std::string pdf = stored.frank.folder / "bench.pdf";
        for (auto _ : state)
            if (!WriteModuleReportPdf(job, pdf, error)) {
                state.SkipWithError(error.c_str());
                break;
            }
    }
    manager->CloseDocuments(true);
    parent->Destroy();
    wxTheApp->ProcessPendingEvents();
    delete manager;
}
BENCHMARK(BM_TvcgWindowPageToPdf)->Unit(benchmark::kMillisecond);

// report_case tvcg: the case's page from its files into a PDF.
void BM_TvcgCasePageToPdf(benchmark::State& state)
{
    TvcgBenchCase stored;
    const ModulePageDrawer* drawer = stored.host->registry.PageDrawer("tvcg");
    int part = 0;
    const ModuleDescriptor* module = stored.host->registry.FindPageKind("tvcg", &part);
    if (!stored.frank.ok || drawer == nullptr || module == nullptr) {
        state.SkipWithError("no page or case");
        return;
    }
    ModuleCaseSource source;
    source.caseFolder = stored.frank.folder.Path();
    source.leadCount = 3;
    source.context = PrintContextFromStore();
    source.context.caseFolder = source.caseFolder;
    ModuleReportJob job;
    job.module = module;
    job.part = part;
    job.caseFolder = source.caseFolder;
    job.leadCount = 3;
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    const std::string pdf = stored.frank.folder / "bench.pdf";
    std::string error;
    for (auto _ : state)
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
}
BENCHMARK(BM_TvcgCasePageToPdf)->Unit(benchmark::kMillisecond);

// One paint of the loop pane's three planes (a new current beat).
void BM_TvcgLoopPanePaint(benchmark::State& state)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    TvcgBenchCase stored;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(300, 700));
    auto* loops = new CTvcgCircle(frame);
    loops->SetFiles(stored.frank.paths.filtered[kFrankLeads], stored.frank.paths.beats[kFrankLeads]);
    loops->currentBeat = [] { return 3; };
    wxBitmap bitmap(220, 660, 24);
    for (auto _ : state) {
        wxMemoryDC dc(bitmap);
        loops->DrawPlanes(dc, bitmap.GetSize());
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}
BENCHMARK(BM_TvcgLoopPanePaint)->Unit(benchmark::kMillisecond);

} // namespace
