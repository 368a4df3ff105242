// The SAECG page on a report device from the late-potential analysis's page
// data (the module's SaecgPageData), for the module's window and for the
// report pages of a case folder; and whether a conclusion fits its box.
#pragma once

#include "workstation/report/CRasterSurface.h"
#include "workstation/report/ReportDC.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/PrintContext.h"

#include <string>

// Draws the page on `page` (1/600 inch).
template <typename PageData>
void DrawSaecgPage(CReportDC& dc, const ReportRect& page, const PageData& data, const PrintContext& context)
{
    CPrint<CReportDC> renderer(context);
    renderer.DrawSaecgFilterPage(&dc, page, data);
}

inline bool SaecgConclusionFits(const ReportRect& page, const std::string& conclusion, const PrintContext& context)
{
    CRasterSurface dc;
    if (!dc.Create(page.Width() / 5, page.Height() / 5))
        return true;
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    CPrint<CReportDC> renderer(context);
    return renderer.SaecgConclusionFits(&dc, page, conclusion);
}
