// The HFECG module's entry: its report page (report_case hfcg, one page up
// to 12 leads, parts A and B for 15 and 18), the template box of kind 17
// and its results (module_case hfecg).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/spectral/HfeResult.h"
#include "workstation/report/CDrawBox.h"
#include "workstation/reportpages/CPrintPages.h"

#include <filesystem>

namespace {

using HfcgPage = CPrint<CReportDC>::HfcgPage;

int HfcgPageCount(int leads)
{
    return leads > 12 ? 2 : 1;
}

} // namespace

void RegisterHfecgEntry(CModuleRegistry& registry)
{
    ModulePageDrawer page;
    page.pages = [](const ModuleCaseSource& source) { return HfcgPageCount(source.leadCount); };
    page.draw = [](CReportDC& dc, const ReportRect& rect, const ModuleCaseSource& source, int index) {
        // A result that cannot be loaded or does not match the case's beats
        // is no page: never a blank one reported as printed.
        CCaseFolderRead held;
        if (!held.Open(source.caseFolder, source.error))
            return false;
        const HfcgPageData stored = ComputeHfcgPage(held.Paths(), source.leadCount);
        if (!stored.ok) {
            if (source.error != nullptr)
                *source.error = stored.why;
            return false;
        }
        HfcgPage data;
        data.beatIndex = stored.beatIndex;
        data.gainStep = stored.gainStep;
        data.counts = stored.counts;
        // The page reads the beat's row of a whole table.
        data.flags.assign(static_cast<size_t>(stored.beatIndex) * static_cast<size_t>(source.leadCount), 0);
        data.flags.insert(data.flags.end(), stored.flags.begin(), stored.flags.end());
        data.conclusion = stored.conclusion;
        data.leadCount = source.leadCount;
        CPrint<CReportDC> renderer(source.context);
        renderer.DrawHfcgPage(&dc, index + 1, data, rect, 1, 0);
        return true;
    };
    registry.SetPageDrawer("hfcg", page);

    registry.SetBoxDrawer(17, [](CReportDC& dc, const ReportRect& box, CDrawBox& source) {
        const HfcgPrintParams& p = source.m_hfcg;
        if (source.m_waveInfo.sampleFile.empty() || p.hfcgValue5 <= 0)
            return false;
        PrintContext context = PrintContextFromStore();
        context.caseFolder = std::filesystem::path(source.m_waveInfo.sampleFile).parent_path().string();
        HfcgPage data;
        data.beatIndex = p.hfcgValue0;
        data.gainStep = p.hfcgValue1;
        data.counts = p.counts;
        data.flags = p.marks;
        data.conclusion = p.hfcgText;
        data.leadCount = p.hfcgValue5;
        CPrint<CReportDC> renderer(context);
        renderer.DrawHfcgPages(&dc, 1, data, box, 1);
        return true;
    });

    registry.SetResults(kModuleHfecg,
                        [](const CasePaths& paths, int leadCount, ModuleResults& results, std::string& error) {
                            results = HfecgCaseResults(paths, leadCount);
                            if (!results.empty() && results.front().second == "n/a") {
                                error = "no HFECG result for " + std::to_string(leadCount) + " leads in " + paths.hfe;
                                return false;
                            }
                            return true;
                        });
}
