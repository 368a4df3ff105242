// Speed of the FCG module on a 16-second 12-lead recording (beats at 75
// bpm) with the parameter file, as a long recording's analysis leaves it:
// opening the module from its command to the first paint of its frame
// (target under 100 ms) and each of its report pages from the case's files
// into a PDF (target under 100 ms). The window benchmark needs a display
// (xvfb-run); without one it is skipped.
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/spectral/CCalcFcg.h"
#include "workstation/reportpages/EcgPageData.h"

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

constexpr const char* kCaseId = "0000001";

struct FcgCase {
    TempFolder root;
    std::string folder;
    bool ok = false;
};

const FcgCase& SharedCase()
{
    static const std::unique_ptr<FcgCase> c = [] {
        auto made = std::make_unique<FcgCase>();
        made->folder = made->root.Path() + "/" + kCaseId;
        std::filesystem::create_directories(made->folder);
        synth::Options options;
        options.channels = 12;
        options.duration_ms = 16400;
        options.beats = synth::RegularBeats(300, 800, options.duration_ms - 300);
        options.noise_uV = 10.0;
        made->ok = synth::WriteCase(synth::Generate(options), made->folder) &&
                   CCalcFcg(12, MakeCasePaths(made->folder)).WriteParamHeader(FcgParamHeader::Defaults());
        return made;
    }();
    return *c;
}

bool StartWx()
{
    static bool started = false;
    static bool tried = false;
    if (!tried) {
        tried = true;
        wxApp::SetInstance(new wxApp());
        static char name[] = "fcg_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

void BM_OpenFcgToFirstPaint(benchmark::State& state)
{
    const FcgCase& stored = SharedCase();
    if (!stored.ok) {
        state.SkipWithError("the case could not be written");
        return;
    }
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    auto* manager = new wxDocManager;
    auto* parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 768));
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    auto host = std::make_shared<TestModuleHost>();
    host->self = host;
    host->manager = manager;
    host->info.CaseID = kCaseId;
    host->info.CaseName = "Bench";
    host->info.SampleFasion = "10";
    host->archiveFolder = stored.root.Path();
    host->programFolder = host->archiveFolder + "/";
    RegisterModuleEntries(host->registry);
    RegisterModuleWindows(host->windows);
    for (auto _ : state) {
        if (OpenModule(*host, host->registry, 40181) != ModuleOpenResult::Opened) {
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
BENCHMARK(BM_OpenFcgToFirstPaint)->Unit(benchmark::kMillisecond);

void PageToPdf(benchmark::State& state, const std::string& kind)
{
    const FcgCase& stored = SharedCase();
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
    source.caseFolder = stored.folder;
    source.leadCount = 12;
    source.context = PrintContextFromStore();
    source.context.caseFolder = stored.folder;
    ModuleReportJob job;
    job.module = module;
    job.part = part;
    job.caseFolder = stored.folder;
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    const std::string pdf = stored.root.Path() + "/bench.pdf";
    std::string error;
    for (auto _ : state) {
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

void BM_FcgPageAToPdf(benchmark::State& state)
{
    PageToPdf(state, "fcg-a");
}
BENCHMARK(BM_FcgPageAToPdf)->Unit(benchmark::kMillisecond);

void BM_FcgPageBToPdf(benchmark::State& state)
{
    PageToPdf(state, "fcg-b");
}
BENCHMARK(BM_FcgPageBToPdf)->Unit(benchmark::kMillisecond);

} // namespace
