// Speed of the SAECG windows and page on a made-up Frank-lead recording of
// 300 beats: opening the module (document, frame, form, the case's
// calculation and the first paint) under 100 ms, each pane's repaint under
// 16 ms, and the page to PDF under 100 ms. The window benchmarks need a
// display (e.g. xvfb-run); without one they are skipped.
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/latepotential/tests/support/FrankCase.h"
#include "workstation/modules/latepotential/ui/CVLPFormView.h"
#include "workstation/modules/latepotential/ui/CVLPView.h"
#include "workstation/modules/latepotential/ui/SaecgPanes.h"
#include "workstation/reportpages/EcgPageData.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/init.h>
#include <wx/dcmemory.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include <algorithm>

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

namespace fs = std::filesystem;

bool StartWx()
{
    static bool started = false;
    static bool tried = false;
    if (!tried) {
        tried = true;
        wxApp::SetInstance(new wxApp());
        static char name[] = "saecg_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

// Lets the toolkit lay out and show what was made.
void Settle()
{
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

const saecgtest::FrankCase& SharedCase()
{
    static const std::unique_ptr<saecgtest::FrankCase> c = [] {
        auto made = std::make_unique<saecgtest::FrankCase>();
        saecgtest::FrankCaseOptions o;
        o.duration_ms = 241000; // 300 beats
        o.noise_uV = 10;
        o.tailMagnitude_uV = 20;
        saecgtest::MakeFrankCase(*made, o);
        return made;
    }();
    return *c;
}

// A host on the shared case with a document manager and a main frame, one
// for every benchmark.
struct Workstation {
    wxDocManager* manager = nullptr;
    wxDocMDIParentFrame* parent = nullptr;
    std::shared_ptr<TestModuleHost> host;

    Workstation()
    {
        const std::string caseFolder = SharedCase().folder.Path();
        manager = new wxDocManager;
        parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 768));
        wxTheApp->SetTopWindow(parent);
        parent->Show();
        host = std::make_shared<TestModuleHost>();
        host->self = host;
        host->manager = manager;
        host->info.CaseID = fs::path(caseFolder).filename().string();
        host->info.CaseName = "Bench";
        host->info.SampleFasion = "10";
        host->archiveFolder = fs::path(caseFolder).parent_path().string();
        host->programFolder = host->archiveFolder + "/";
        RegisterModuleEntries(host->registry);
        RegisterModuleWindows(host->windows);
    }
    // Kept for the program's life: a main frame destroyed between
    // benchmarks would still ask its manager for views while it goes.
    ~Workstation() = default;
    CVLPView* View() const
    {
        wxView* view = manager->GetCurrentView();
        return dynamic_cast<CVLPView*>(view);
    }
};

Workstation& SharedWorkstation()
{
    static Workstation* ws = new Workstation;
    return *ws;
}

void BM_OpenSaecgToFirstPaint(benchmark::State& state)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    if (!SharedCase().ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    Workstation& ws = SharedWorkstation();
    for (auto _ : state) {
        if (OpenModule(*ws.host, ws.host->registry, 40193) != ModuleOpenResult::Opened) {
            state.SkipWithError("the module did not open");
            break;
        }
        wxWindow* frame =
            ws.manager->GetCurrentView() != nullptr ? ws.manager->GetCurrentView()->GetFrame() : ws.parent;
        frame->Refresh();
        frame->Update();
        state.PauseTiming();
        ws.manager->CloseDocuments(true);
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSaecgToFirstPaint)->Unit(benchmark::kMillisecond);

// One repaint of a pane, as a drag or a change asks for it.
void PaneRepaint(benchmark::State& state, int mode, int pane)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    if (!SharedCase().ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    Workstation& ws = SharedWorkstation();
    if (OpenModule(*ws.host, ws.host->registry, 40193) != ModuleOpenResult::Opened || ws.View() == nullptr) {
        state.SkipWithError("the module did not open");
        return;
    }
    CVLPFormView* form = ws.View()->Form();
    Settle();
    form->SetMode(mode);
    Settle();
    wxWindow* panes[4] = {form->TrendPane(), form->WavePane(), form->LeadPane(), form->SpectrumPane()};
    const wxSize size = panes[pane]->GetClientSize();
    wxBitmap bitmap(std::max(size.x, 1), std::max(size.y, 1));
    wxMemoryDC dc(bitmap);
    // What the paint handler draws, into a bitmap of the pane's size.
    const auto draw = [&] {
        switch (pane) {
        case 0:
            form->TrendPane()->Draw(dc);
            break;
        case 1:
            form->WavePane()->Draw(dc);
            break;
        case 2:
            form->LeadPane()->Draw(dc);
            break;
        default:
            form->SpectrumPane()->Draw(dc);
        }
    };
    draw();
    for (auto _ : state)
        draw();
    state.counters["width"] = size.x;
    state.counters["height"] = size.y;
    ws.manager->CloseDocuments(true);
    Settle();
}

void BM_RepaintRrTrend(benchmark::State& state)
{
    PaneRepaint(state, CVLPFormView::kOverview, 0);
}
BENCHMARK(BM_RepaintRrTrend)->Unit(benchmark::kMillisecond);

void BM_RepaintRecordingStrip(benchmark::State& state)
{
    PaneRepaint(state, CVLPFormView::kOverview, 1);
}
BENCHMARK(BM_RepaintRecordingStrip)->Unit(benchmark::kMillisecond);

void BM_RepaintAveragedLeads(benchmark::State& state)
{
    PaneRepaint(state, CVLPFormView::kTimeDomain, 2);
}
BENCHMARK(BM_RepaintAveragedLeads)->Unit(benchmark::kMillisecond);

void BM_RepaintTimeDomain(benchmark::State& state)
{
    PaneRepaint(state, CVLPFormView::kTimeDomain, 3);
}
BENCHMARK(BM_RepaintTimeDomain)->Unit(benchmark::kMillisecond);

void BM_RepaintFrequencyDomain(benchmark::State& state)
{
    PaneRepaint(state, CVLPFormView::kFrequencyDomain, 3);
}
BENCHMARK(BM_RepaintFrequencyDomain)->Unit(benchmark::kMillisecond);

// The SAECG page from the case's files into a PDF, as report_case writes it.
void BM_SaecgPageToPdf(benchmark::State& state)
{
    const saecgtest::FrankCase& c = SharedCase();
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    int part = 0;
    const ModuleDescriptor* module = registry.FindPageKind("saecg", &part);
    const ModulePageDrawer* drawer = registry.PageDrawer("saecg");
    if (!c.ok || module == nullptr || drawer == nullptr) {
        state.SkipWithError("no page or case");
        return;
    }
    ModuleCaseSource source;
    source.caseFolder = c.folder.Path();
    source.leadCount = 3;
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
BENCHMARK(BM_SaecgPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
