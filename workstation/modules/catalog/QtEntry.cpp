// The QT dispersion module's entry: its report page (report_case qtd), its
// template box (kind 18) and its results (module_case qt).
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ModuleRegistry.h"
#include "workstation/modules/repolarisation/QtConclusion.h"
#include "workstation/modules/repolarisation/QtPage.h"
#include "workstation/modules/repolarisation/RepolarisationCaseResults.h"
#include "workstation/reportpages/CPrintPages.h"

#include <algorithm>
#include <filesystem>

namespace {

// The page of the case folder's files at 25 mm/s and 10 mm/mV, the way
// the module shows the case when it opens.
bool DrawQtdFromCase(CReportDC& dc, const ReportRect& page, const PrintContext& context, const std::string& caseFolder,
                     int leads, const ReportRect& box, int templateFlag, std::string* why = nullptr)
{
    // Must stay open until the drawing is done: the paths below are a reference into it, and both
    // the renderer and ReadQtConclusion use them.
    CCaseFolderRead held;
    if (!held.Open(caseFolder, why))
        return false;
    const CasePaths& paths = held.Paths();
    // When the results cannot be loaded the function returns before anything is drawn, and the
    // reason goes to the caller if it passed somewhere to put it.
    const QtPageData data = LoadQtPage(paths, leads);
    if (!data.ok) {
        if (why != nullptr)
            *why = data.why;
        return false;
    }
    CPrint<CReportDC> renderer(context);
    // The values from QtResultValues are a temporary that lives only until this call ends, so the
    // drawing may not keep the pointer.
    renderer.DrawQtdPage(&dc, page, leads, data.stripStartByte, paths.filtered[kWilsonLeads], paths.beats[kWilsonLeads],
                         10.0f, 1, data.marks[0].m_marks, QtResultValues(data.result, data.measuredBeats).data(),
                         data.qt.data(), data.qtm.data(), ReadQtConclusion(paths), box, templateFlag);
    return true;
}

} // namespace

// The report page and the template box share DrawQtdFromCase. The page passes its own rectangle as
// the box with flag 0, while the box passes its rectangle for both with flag 1 and gets no reason
// back on failure.
void RegisterQtEntry(CModuleRegistry& registry)
{
    registry.SetPageDrawer("qtd",
                           {nullptr, [](CReportDC& dc, const ReportRect& page, const ModuleCaseSource& source, int) {
                                return DrawQtdFromCase(dc, page, source.context, source.caseFolder, source.leadCount,
                                                       page, 0, source.error);
                            }});
    // A template box draws the current case.
    registry.SetBoxDrawer(18, [](CReportDC& dc, const ReportRect& box, CDrawBox&) {
        const std::string folder = CurrentCaseFolder();
        // Without a current case folder the box is refused before any file is opened.
        if (folder.empty())
            return false;
        PrintContext context = BoxPrintContext();
        context.caseFolder = folder;
        // Keeps the global lead count within 12 to 18: 0 becomes 12, 15 stays, 24 becomes 18.
        const int leads = std::clamp(g_leadCount, 12, 18);
        return DrawQtdFromCase(dc, box, context, folder, leads, box, 1);
    });
    registry.SetResults(kModuleQt,
                        [](const CasePaths& paths, int leadCount, ModuleResults& results, std::string& error) {
                            results = QtCaseResults(paths, leadCount, &error);
                            if (results.empty()) {
                                // A reason already given by QtCaseResults is kept; this general
                                // one only fills in when it left none, so a failure carries a
                                // message.
                                if (error.empty())
                                    error = "the case has no beat records to measure";
                                return false;
                            }
                            return true;
                        });
}
