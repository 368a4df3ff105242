// The VCG module's entry: its whole-report page (report_case vcg, the quick
// print's page, drawn from the case's files without writing into the case)
// and its results (module_case vcg).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/vector/VcgCaseResults.h"
#include "workstation/reportpages/CPrintPages.h"

void RegisterVcgEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("vcg",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                // A case without the averaged Frank beat is no page of zeros.
                                {
                                    CCaseFolderRead held;
                                    if (!held.Open(source.caseFolder, source.error))
                                        return false;
                                    const std::string& beat = held.Paths().diagnose[kFrankLeads];
                                    if (ComputeVcgPage(held.Paths()).sampleCount == 0) {
                                        if (source.error != nullptr)
                                            *source.error = analysis::FileLength(beat) < 0
                                                                ? "the averaged Frank-lead beat " + beat + " is missing"
                                                                : beat + " holds no averaged Frank-lead beat";
                                        return false;
                                    }
                                }
                                CPrint<CReportDC> renderer(source.context);
                                renderer.PrintVcgReport(&dc, page);
                                return true;
                            }});
    registry.SetResults(kModuleVcg, [](const CasePaths& paths, int leads, ModuleResults& results, std::string&) {
        // The Frank modules are opened with 3 leads; a derivation reads the
        // case's 12-lead recording.
        results = VcgCaseResults(paths, leads == 3 ? 12 : leads);
        return true;
    });
}
