// Every reader of a case folder's member files over one fuzzed folder: the
// first byte chooses the Wilson lead count (12, 15, 18), the rest are the
// member files (FuzzFiles.h). Each module's results (module_case), each
// module's report page and each quick-print page (report_case), and the
// module windows' loaders read the folder in turn; none may crash, read
// outside a buffer or size memory by a count the files do not hold.
#include "tools/fuzz/CaseFuzzNames.h"
#include "tools/fuzz/FuzzFiles.h"

#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/latepotential/VlpResultFile.h"
#include "workstation/modules/repolarisation/QtCaseData.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/modules/variability/HrvDisplay.h"
#include "workstation/modules/vector/CTvcgBeatSelection.h"
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/reportpages/QuickPrint.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

const CModuleRegistry& Registry()
{
    static const std::shared_ptr<CModuleRegistry> registry = [] {
        auto r = std::make_shared<CModuleRegistry>();
        RegisterModuleEntries(*r);
        return r;
    }();
    return *registry;
}

// A picture surface without the page grid: the grid's tens of thousands of
// dots depend on no file of the case, and drawing them took a sixth of
// every input's time.
class CGridlessSurface : public CRasterSurface {
public:
    void FillDotRow(const ReportDotRow&, uint32_t) override {}
};

// A small picture of a page: the readers behind it run in full.
void DrawOn(const std::function<void(CReportDC&, const ReportRect&)>& draw)
{
    const ReportRect page {0, 0, 4950, 7008};
    CGridlessSurface dc;
    if (!dc.Create(page.Width() / 20, page.Height() / 20))
        return;
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    draw(dc, page);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string caseFolder = fuzz::FillCaseFolder(data, size);
    if (caseFolder.empty())
        return 0;
    const int leads = 12 + 3 * (data[0] % 3);
    const CasePaths paths = MakeCasePaths(caseFolder);

    CutAnalysisFile(paths, kWilsonLeads, leads);
    CutAnalysisFile(paths, kFrankLeads, 3);
    CaseSummary summary;
    ReadCaseSummary(paths.summary[kWilsonLeads], summary);

    // The loaders of the folder's paths that no page below calls: the pages
    // compute the SAECG, FCG, QT and HFECG pages themselves, and the windows'
    // reads through a read state are module_loaders'.
    {
        CQtCaseData qt(leads, paths);
        std::string why;
        qt.Open(&why);
    }
    {
        CHfeResult hfe(leads, paths);
        hfe.LoadStored();
    }
    HrvDisplay hrv;
    LoadHrvDisplay(leads, paths, hrv);
    StleResult stle;
    const int beats = ReadCaseStleResult(paths, stle);
    ReadStLevels(paths.beats[kWilsonLeads], leads, 0, beats);
    LoadVlpPageSelection(paths, false);
    {
        CTvcgBeatSelection selection;
        selection.Load(paths.tvcg, CountBeatRecords(paths.beats[kFrankLeads]));
        CVcgBoundaryEditor vcg(paths);
        vcg.Load();
    }

    // What module_case prints and report_case draws.
    const CModuleRegistry& registry = Registry();
    ModuleCaseSource source;
    source.caseFolder = caseFolder;
    source.context.caseFolder = caseFolder;
    source.context.currentCase.CaseID = "0000001";
    source.context.currentCase.SampleFasion = std::to_string((leads / 3 - 3) * 10 + 1);
    std::string why;
    source.error = &why;
    for (const ModuleDescriptor& module : registry.Modules()) {
        const int moduleLeads = module.Frank() ? 3 : leads;
        if (const ModuleResultsFunction* results = registry.Results(module.index)) {
            ModuleResults lines;
            std::string error;
            (*results)(paths, moduleLeads, lines, error);
        }
        for (const ModuleReportPart& part : module.parts) {
            const ModulePageDrawer* drawer = part.pageKind.empty() ? nullptr : registry.PageDrawer(part.pageKind);
            if (drawer == nullptr || !drawer->draw)
                continue;
            source.leadCount = moduleLeads;
            const int pages = drawer->pages ? drawer->pages(source) : 1;
            for (int index = 0; index < pages && index < 4; ++index)
                DrawOn([&](CReportDC& dc, const ReportRect& page) { drawer->draw(dc, page, source, index); });
        }
    }
    for (int slot = 0; slot < kQuickPrintSlots; ++slot)
        if (QuickPrintSlotDrawn(slot))
            DrawOn([&](CReportDC& dc, const ReportRect& page) {
                DrawQuickPrintPage(dc, page, slot, source.context, leads);
            });
    return 0;
}
