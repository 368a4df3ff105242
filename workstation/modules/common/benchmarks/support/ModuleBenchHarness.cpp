#include "workstation/modules/common/benchmarks/support/ModuleBenchHarness.h"

#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/review/benchmarks/AnalysedCase.h"

#include <wx/app.h>
#include <wx/docmdi.h>
#include <wx/init.h>

#include <filesystem>

// The document templates are linked in with the start page's windows, which
// name the application object; the benchmarks never open them. Kept in the
// file of StartBenchWx, so that every benchmark program links it.
class CQuillon2App;
CQuillon2App& wxGetApp()
{
    return *reinterpret_cast<CQuillon2App*>(wxApp::GetInstance());
}

bool StartBenchWx(const char* name)
{
    static bool started = false;
    static bool tried = false;
    if (!tried) {
        tried = true;
        wxApp::SetInstance(new wxApp());
        // The toolkit keeps argv for the program's life.
        static std::string programName = name;
        static char* argv[] = {programName.data(), nullptr};
        int argc = 1;
        started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
    }
    return started;
}

bool StartBenchWxOrSkip(benchmark::State& state, const char* name)
{
    if (StartBenchWx(name))
        return true;
    state.SkipWithError("no display");
    return false;
}

ModuleBenchWorkstation::ModuleBenchWorkstation(const std::string& caseFolder)
{
    manager = new wxDocManager;
    parent = new wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1024, 768));
    wxTheApp->SetTopWindow(parent);
    parent->Show();
    const std::filesystem::path folder = caseFolder;
    host = std::make_shared<TestModuleHost>();
    host->self = host;
    host->manager = manager;
    host->info.CaseID = folder.filename().string();
    host->info.CaseName = "Bench";
    host->info.SampleFasion = "10";
    host->archiveFolder = folder.parent_path().string();
    host->programFolder = host->archiveFolder + "/";
    RegisterModuleEntries(host->registry);
    RegisterModuleWindows(host->windows);
}

ModuleBenchWorkstation::~ModuleBenchWorkstation()
{
    manager->CloseDocuments(true);
    parent->Destroy();
    wxTheApp->ProcessPendingEvents();
    delete manager;
}

void TimeOpenToFirstPaint(benchmark::State& state, ModuleBenchWorkstation& workstation, int command,
                          const std::function<void()>& beforeEach)
{
    TestModuleHost& host = *workstation.host;
    for (auto _ : state) {
        if (beforeEach) {
            state.PauseTiming();
            beforeEach();
            state.ResumeTiming();
        }
        if (OpenModule(host, host.registry, command) != ModuleOpenResult::Opened) {
            state.SkipWithError("the module did not open");
            break;
        }
        wxView* view = workstation.manager->GetCurrentView();
        wxWindow* frame = view != nullptr ? view->GetFrame() : workstation.parent;
        frame->Refresh();
        frame->Update();
        state.PauseTiming();
        workstation.manager->CloseDocuments(true);
        wxTheApp->ProcessPendingEvents();
        state.ResumeTiming();
    }
}

CasePageJob::CasePageJob(const std::string& kind, const std::string& caseFolder, int leadCount)
{
    RegisterModuleEntries(registry);
    int part = 0;
    job.module = registry.FindPageKind(kind, &part);
    job.part = part;
    drawer = registry.PageDrawer(kind);
    source.caseFolder = caseFolder;
    source.leadCount = leadCount;
    source.context = PrintContextFromStore();
    source.context.caseFolder = caseFolder;
    const ModulePageDrawer* page = drawer;
    job.drawPage = [page, this](CReportDC& dc, const ReportRect& rect, int index) {
        return page->draw(dc, rect, source, index);
    };
}

void CasePageJob::ReadCaseRecord()
{
    source.context.currentCase = ReadFolderCaseInfo(source.caseFolder);
    job.info = source.context.currentCase;
}

void TimeReportPdf(benchmark::State& state, const ModuleReportJob& job, const std::string& pdf)
{
    std::string error;
    for (auto _ : state) {
        if (!WriteModuleReportPdf(job, pdf, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}

namespace {

std::string FolderOf(const AnalysedCase& stored)
{
    return std::filesystem::path(stored.paths.hrv).parent_path().string();
}

} // namespace

void TimeOpenAnalysedCase(benchmark::State& state, const char* name, int command)
{
    if (!StartBenchWxOrSkip(state, name))
        return;
    AnalysedCase stored;
    if (!stored.ok) {
        state.SkipWithError("the case could not be analysed");
        return;
    }
    ModuleBenchWorkstation workstation(FolderOf(stored));
    TimeOpenToFirstPaint(state, workstation, command);
}

void TimeAnalysedCasePageToPdf(benchmark::State& state, const std::string& kind)
{
    AnalysedCase stored;
    CasePageJob page(kind, FolderOf(stored), 12);
    if (!stored.ok || !page.Drawn()) {
        state.SkipWithError("no page or case");
        return;
    }
    page.ReadCaseRecord();
    TimeReportPdf(state, page.job, page.source.caseFolder + "/bench.pdf");
}
