// The analysis modules' pages of report_case: KIND is a module page kind of
// the module registry (fcg-a, fcg-b, hfcg, hrv, hrt, qtd, stle, pmecg, vcg,
// tvcg, saecg, twa), drawn from the case folder's files as quick print
// draws them. A kind whose module has not added its pages yet is refused
// with a message (exit status 3).
#include "tools/report_case_modules.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/PrintContext.h"

#include <cstdio>
#include <string>

bool IsModulePageKind(const std::string& kind)
{
    CModuleRegistry registry;
    return registry.FindPageKind(kind) != nullptr;
}

int RenderModulePage(const std::string& folder, const std::string& kind, const std::string& out, bool picture,
                     const ModulePageOptions& options)
{
    CModuleRegistry registry;
    RegisterModuleEntries(registry);
    int part = 0;
    const ModuleDescriptor* module = registry.FindPageKind(kind, &part);
    const ModulePageDrawer* drawer = registry.PageDrawer(kind);
    if (module == nullptr)
        return 1;
    if (drawer == nullptr) {
        std::fprintf(stderr, "report_case: the %s page is not in this version yet\n", kind.c_str());
        return 3;
    }
    ModuleCaseSource source;
    source.caseFolder = folder;
    source.leadCount = module->Frank() ? 3 : options.leads;
    // Every file of the page from one state of the folder, or none; the
    // page writes nothing into the case.
    std::string why;
    CCaseFolderRead read;
    if (!read.Open(folder, &why)) {
        std::fprintf(stderr, "report_case: %s\n", why.c_str());
        return 2;
    }
    // A page never stands in for a case file it could not read (the
    // module's results and the physician's conclusion live there).
    if (const std::string unreadable = UnreadableModuleFile(module->index, read.Paths()); !unreadable.empty()) {
        std::fprintf(stderr, "report_case: %s\n", unreadable.c_str());
        return 2;
    }
    // Nor for the recording of an analysis cut off part-way.
    const int leadSystem = module->Frank() ? kFrankLeads : kWilsonLeads;
    if (const std::string cut = CutAnalysisFile(read.Paths(), leadSystem, module->Frank() ? 3 : options.leads);
        !cut.empty()) {
        std::fprintf(stderr, "report_case: the analysis of the case is incomplete (%s); analyse the case again\n",
                     cut.c_str());
        return 2;
    }
    source.context = PrintContextFromStore();
    source.context.currentCase = ReadFolderCaseInfo(folder);
    // A folder without its case record has the lead system the command names.
    if (const int system = LeadingInt(source.context.currentCase.SampleFasion) / 10; system < 1 || system > 3)
        source.context.currentCase.SampleFasion = options.leads == 18 ? "30" : options.leads == 15 ? "20" : "10";
    source.context.caseFolder = folder;
    source.context.settings.b5 = ModulePaper(*module, options.b5 ? 1 : 0) != 0;

    ModuleReportJob job;
    job.module = module;
    job.part = part;
    job.info = source.context.currentCase;
    job.leadCount = source.leadCount;
    job.paper = ModulePaper(*module, options.b5 ? 1 : 0);
    job.pageCount = drawer->pages ? drawer->pages(source) : 1;
    // A page that cannot read its data says which file and why.
    std::string pageWhy;
    source.error = &pageWhy;
    job.drawPage = [drawer, &source](CReportDC& dc, const ReportRect& page, int index) {
        return drawer->draw(dc, page, source, index);
    };
    std::string error;
    const bool written = picture ? WriteModuleReportPicture(job, 0, out, 600.0 / options.dpi, error)
                                 : WriteModuleReportPdf(job, out, error);
    if (!written) {
        if (!pageWhy.empty())
            error = "the " + kind + " page is not drawn: " + pageWhy;
        std::fprintf(stderr, "report_case: %s\n", error.c_str());
        return 2;
    }
    std::printf("Pages=%d Kind=%s\n", picture ? 1 : job.pageCount, kind.c_str());
    return 0;
}
