/*
 * Loads a case into a PmecgPage, draws that page, and tells beforehand whether its conclusion text
 * fits. Loading combines the case's data with the view's speed, gain, position and lead choice.
 * Drawing and the fit check use the same renderer with the same data and options, so a page must
 * be loaded before either is called.
 */
#include "workstation/reportpages/PmecgPages.h"

#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/report/CRasterSurface.h"
#include "platform/AtomicFile.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/review/WaveStyle.h"
#include "workstation/review/WaveViewModel.h"

#include <algorithm>
#include <cstring>

bool LoadPmecgPage(const std::string& caseFolder, int leads, const PmecgPageView& view, const PrintContext& context,
                   PmecgPage& page, std::string& error)
{
    page = {};
    // The data and the fallback text from one state of the folder.
    CCaseFolderRead held;
    if (!held.Open(caseFolder, &error))
        return false;
    if (!LoadEcgPageData(caseFolder, leads, page.data, error, false))
        return false;
    page.data.patient = context.currentCase;
    // An empty diagnosis file lets the advice text stand in as the conclusion, cut at its first
    // zero byte. If that text cannot be read, the loaded conclusion stays.
    if (GetFileLength(held.Paths().diagnose[kWilsonLeads]) == 0) {
        std::string advice;
        if (ReadWholeFile(caseFolder + "/Ecg_advice.txt", advice, nullptr, size_t {1} << 20) == FileReadResult::Ok)
            page.data.conclusion = advice.substr(0, std::strlen(advice.c_str()));
    }
    EcgPageOptions& o = page.options;
    o.pageMode = 2;
    o.context = context;
    o.context.caseFolder = caseFolder;
    o.speedIndex = std::clamp(view.speedIndex, 0, 2);
    o.gain = wave::Gain(view.gainIndex);
    const int channels = std::max(1, page.data.channels);
    // Turns the offset into a frame number at two bytes a sample: with 12 channels, 24000 becomes
    // frame 1000. A negative offset starts at 0.
    o.startFrame = static_cast<int>(std::clamp<int64_t>(view.startOffset / (2 * channels), 0, INT32_MAX));
    // One column of every lead, as the window shows them.
    o.waveStyle = DefaultWaveStyle(channels);
    o.waveStyle.COL = 1;
    o.waveStyle.ROW = channels;
    o.waveStyle.ADD = 0;
    o.waveStyle.CABRE = 0;
    o.leadShown = view.leadShown;
    o.leadPositions = view.leadPositions;
    o.hasPaceStats = view.hasRatios;
    o.paceStats = view.ratios;
    // A negative singleLead keeps the page of all leads. Otherwise the index is capped at the last
    // channel: 15 of 12 becomes 11.
    if (view.singleLead >= 0) {
        o.pageMode = 0;
        o.singleLead = std::min(view.singleLead, channels - 1);
    }
    return true;
}

bool LoadPmecgPage(const CCaseReadState& state, int leads, const PmecgPageView& view, const PrintContext& context,
                   PmecgPage& page, std::string& error)
{
    if (LoadPmecgPage(CCaseReadStateDoor::Folder(state), leads, view, context, page, error))
        return true;
    // The folder loader's message is passed through the read state before the caller sees it.
    error = CCaseReadStateDoor::AsCaseFolder(state, error);
    return false;
}

EcgPageLayout DrawPmecgPage(CReportDC& dc, const ReportRect& rect, const PmecgPage& page)
{
    CPrint<CReportDC> renderer(page.options.context);
    return renderer.DrawEcgPage(&dc, rect, page.data, page.options);
}

bool PmecgConclusionFits(const ReportRect& rect, const PmecgPage& page)
{
    // The text is measured on a scratch picture at a fifth of the page's size, A4's 4958 x 7016
    // units becoming 991 x 1403 pixels, while the mapping keeps the coordinates in page units. If
    // the picture cannot be made, the text counts as fitting.
    CRasterSurface dc;
    if (!dc.Create(std::max(1, rect.Width() / 5), std::max(1, rect.Height() / 5)))
        return true;
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(rect.Width(), rect.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    CPrint<CReportDC> renderer(page.options.context);
    return renderer.ConclusionFits(&dc, rect, page.data, page.options);
}
