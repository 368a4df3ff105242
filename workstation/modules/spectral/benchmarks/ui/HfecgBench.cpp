// Speed of the HFECG module on a stored, analysed 10-second 12-lead case:
// opening it (document, frame, form, six panes and the strip, first paint)
// under 100 ms, and its page to PDF under 100 ms. The window benchmark
// needs a display (e.g. xvfb-run); without one it is skipped.
#include "platform/tests/TempFolder.h"
#include "workstation/analysis/CaseReanalysis.h"
#include "workstation/analysis/tests/support/SyntheticEcg.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/tests/ui/TestModuleHost.h"
#include "workstation/modules/spectral/CCalcHFE.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/init.h>

#include <memory>

// The document templates are linked in with the start page's windows, which
// name the application object; the benchmark never opens them.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

// Case "0000001" in an archive folder: 10 s of 12 synthetic leads, analysed,
// with an empty HFECG result.
class StoredCase {
public:
    StoredCase()
    {
        synth::Options o;
        o.channels = 12;
        o.duration_ms = 10000;
        o.beats = synth::RegularBeats(400, 800, o.duration_ms - 300);
        o.noise_uV = 15.0;
        folder = m_archive.Path() + "/0000001";
        std::filesystem::create_directories(folder);
        synth::WriteCase(synth::Generate(o), folder);
        const CasePaths paths = MakeCasePaths(folder);
        LeadSystemAnalysis r;
        ok = ReanalyseLeadSystem(paths, 0, 12, AnalysisSettings {}, nullptr, r) &&
             CCalcHFE(12, {}, paths).Calculate() == 1;
    }
    std::string Archive() const { return m_archive.Path(); }
    std::string folder;
    bool ok = false;

private:
    TempFolder m_archive;
};

bool StartWx()
{
    static bool started = false;
    static bool tried = false;
    if (!tried) {
        tried = true;
        wxApp::SetInstance(new wxApp());
        static char name[] = "hfecg_bench";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

void BM_OpenHfecgToFirstPaint(benchmark::State& state)
{
    if (!StartWx()) {
        state.SkipWithError("no display");
        return;
    }
    StoredCase stored;
    if (!stored.ok) {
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
    host->info.CaseID = "0000001";
    host->info.CaseName = "Bench";
    host->info.SampleFasion = "10";
    host->archiveFolder = stored.Archive();
    host->programFolder = stored.Archive() + "/";
    RegisterModuleEntries(host->registry);
    RegisterModuleWindows(host->windows);
    for (auto _ : state) {
        if (OpenModule(*host, host->registry, 40182) != ModuleOpenResult::Opened) {
            state.SkipWithError("the module did not open");
            break;
        }
        // The first paint of the module's frame, panes and strip included.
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
BENCHMARK(BM_OpenHfecgToFirstPaint)->Unit(benchmark::kMillisecond);

// The HFCG page from the case's files into a PDF, as report_case writes it;
// 12 leads one page, range(0) the lead count.
void BM_HfcgPageToPdf(benchmark::State& state)
{
    StoredCase stored;
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    int part = 0;
    const ModuleDescriptor* module = registry.FindPageKind("hfcg", &part);
    const ModulePageDrawer* drawer = registry.PageDrawer("hfcg");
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
    job.pageCount = drawer->pages(source);
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    const std::string pdf = stored.folder + "/bench.pdf";
    std::string error;
    for (auto _ : state) {
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_HfcgPageToPdf)->Unit(benchmark::kMillisecond);

} // namespace
