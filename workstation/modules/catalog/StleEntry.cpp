// The ST level module's entry: its report page (report_case stle), its
// template box (kind 20) and its results (module_case stle).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LeadNames.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/reportpages/CPrintPages.h"

#include <algorithm>
#include <filesystem>

namespace {

// The page of the case folder's files: the beat and conclusion stle.kdx
// keeps (beat 0 and none without it), the beat held to the case's beats.
bool DrawStleFromCase(CReportDC& dc, const ReportRect& page, const PrintContext& context, const std::string& caseFolder,
                      int leads, const ReportRect& box, int boxMode, std::string* why = nullptr)
{
    // This hold has to outlive the drawing below: paths is a reference into it, and the renderer
    // is handed file names from it to read.
    CCaseFolderRead held;
    if (!held.Open(caseFolder, why))
        return false;
    const CasePaths& paths = held.Paths();
    // Refused only when both sources are lacking. With 0 beat records but an analysis copy present
    // the page is still drawn, and so it is with beat records alone.
    if (CountBeatRecords(paths.beats[kWilsonLeads]) == 0 && !std::filesystem::exists(paths.filtered[kWilsonLeads])) {
        if (why != nullptr)
            *why = "the case has no beat records in " + paths.beats[kWilsonLeads] + " and no analysis copy " +
                   paths.filtered[kWilsonLeads];
        return false;
    }
    StleResult stored;
    ReadCaseStleResult(paths, stored);
    CPrint<CReportDC> renderer(context);
    renderer.DrawStlePages(&dc, page, paths.filtered[kWilsonLeads], paths.beats[kWilsonLeads], stored.text,
                           stored.selectedBeat, leads, box, boxMode);
    return true;
}

} // namespace

void RegisterStleEntry(CModuleRegistry& registry)
{
    // The null page counter stands for a single page, so the page index is ignored. The page
    // serves as its own box, with box mode 0.
    registry.SetPageDrawer("stle",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                return DrawStleFromCase(dc, page, source.context, source.caseFolder, source.leadCount,
                                                        page, 0, source.error);
                            }});
    // A template box draws the current case.
    registry.SetBoxDrawer(20, [](CReportDC& dc, const ReportRect& box, CDrawBox&) {
        const std::string folder = CurrentCaseFolder();
        // A box is handed no case of its own, so with no current case it reports false and draws
        // nothing.
        if (folder.empty())
            return false;
        PrintContext context = BoxPrintContext();
        context.caseFolder = folder;
        // The lead count is held to 12 to 18: a global count of 3 is drawn as 12, while 15 stays
        // 15. No error string is passed, so a refusal here gives only false.
        return DrawStleFromCase(dc, box, context, folder, std::clamp(g_leadCount, 12, 18), box, 1);
    });
    registry.SetResults(kModuleStle,
                        [](const CasePaths& paths, int leadCount, ModuleResults& results, std::string& error) {
                            results = StleCaseResults(paths, leadCount);
                            // The emptiness test must come first, as it guards results[0]. The
                            // first pair has to stay the beat count, compared as text; on "0" the
                            // call fails although results is already filled.
                            if (results.empty() || results[0].second == "0") {
                                error = "the case has no beat records";
                                return false;
                            }
                            return true;
                        });
}
