/*
 * Puts the 12-lead page on a PDF sheet or a raster picture. Every route ends in DrawEcgReportPage,
 * which makes a renderer for the one page and turns the drawing for landscape. The PDF route opens
 * its file before drawing, while the picture routes create the surface, map page units to pixels,
 * draw, and then save or return the image. Writers that take an EcgReportFile work on a copy of
 * the options, so that the B5 setting follows the paper.
 */
#include "workstation/reportpages/EcgReportOutput.h"

#include "workstation/report/CPdfDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/reportpages/CPrintPages.h"
#include "workstation/reportpages/TurnedPageDC.h"

// Turns points into page units of 0.12 point, 600 to the inch: 595 by 842 points become 4958 by
// 7016 units, fractions dropped.
ReportRect EcgPageRect(EcgPaper paper)
{
    const float width = paper == EcgPaper::B5 ? 517.0f : 595.0f;
    const float height = paper == EcgPaper::B5 ? 729.0f : 842.0f;
    return {0, 0, static_cast<int>(width / 0.12f), static_cast<int>(height / 0.12f)};
}

namespace {

// The renderer's context for the page: the page's case when the caller
// named none.
PrintContext PageContext(const EcgPageData& data, const EcgPageOptions& options)
{
    // A copy, so the caller's options stay unchanged. A case with either an ID or a name counts as
    // named and is kept.
    PrintContext context = options.context;
    if (context.currentCase.CaseID.empty() && context.currentCase.CaseName.empty())
        context.currentCase = data.patient;
    return context;
}

} // namespace

EcgPageLayout DrawEcgReportPage(CReportDC& dc, const ReportRect& sheet, const EcgPageData& data,
                                const EcgPageOptions& options)
{
    CPrint<CReportDC> renderer(PageContext(data, options));
    if (!options.landscape)
        return renderer.DrawEcgPage(&dc, sheet, data, options);
    // The renderer gets the sheet with its sides swapped, 7016 wide and 4958 high for a sheet of
    // 4958 by 7016, and the turned DC carries what it draws over to the upright sheet.
    CTurnedPageDC turned(dc, sheet.right);
    return renderer.DrawEcgPage(&turned, {sheet.top, sheet.left, sheet.bottom, sheet.right}, data, options);
}

bool WriteEcgReportPdf(const EcgPageData& data, const EcgPageOptions& options, const EcgReportFile& file,
                       const std::string& path, EcgPageLayout& layout, std::string& error)
{
    CPdfDC dc;
    // Nothing is drawn on a document that has no file to go to.
    if (std::string why; !dc.OpenFile(path, &why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    dc.SetPaperSize(file.paper == EcgPaper::B5 ? 2 : 0);
    dc.BeginPage();
    // A landscape page lies turned on the portrait sheet, its top along
    // the sheet's right edge: readers turn it back upright.
    if (options.landscape)
        dc.SetPageRotation(270);
    EcgPageOptions paged = options;
    paged.context.settings.b5 = file.paper == EcgPaper::B5;
    layout = DrawEcgReportPage(dc, EcgPageRect(file.paper), data, paged);
    dc.EndPage();
    // The result of closing is the result of the whole call; layout is already filled by then,
    // even when closing fails.
    return dc.CloseFile(&error);
}

namespace {

// Shared by the picture functions. When the surface cannot be created it returns false and leaves
// layout untouched.
bool DrawPicture(CRasterSurface& dc, const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page,
                 int width, int height, EcgPageLayout& layout)
{
    if (!dc.Create(width, height))
        return false;
    // The window is the page in its own units and the viewport the picture in pixels, so the
    // renderer draws with the same coordinates as for the PDF. Isotropic mapping uses one scale
    // for both axes and so keeps the page's proportions.
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(width, height);
    layout = DrawEcgReportPage(dc, page, data, options);
    return true;
}

} // namespace

// An empty image means that the surface could not be created.
RgbImage DrawEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page, int width,
                              int height, EcgPageLayout& layout)
{
    CRasterSurface dc;
    if (!DrawPicture(dc, data, options, page, width, height, layout))
        return {};
    return dc.Snapshot();
}

// Page and pixel size come from the caller here, and the options are used as given, the B5 setting
// included.
bool WriteEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page, int width,
                           int height, const std::string& path, std::string& error)
{
    CRasterSurface dc;
    EcgPageLayout layout;
    if (!DrawPicture(dc, data, options, page, width, height, layout)) {
        error = "no memory for a picture of this size";
        return false;
    }
    if (!dc.SaveImage(path, 100, &error))
        return false;
    return true;
}

bool WriteEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const EcgReportFile& file,
                           const std::string& path, EcgPageLayout& layout, std::string& error)
{
    // Checked before the pixel size is worked out; both 50 and 600 are allowed.
    if (file.dpi < 50 || file.dpi > 600) {
        error = "picture resolution out of range";
        return false;
    }
    const ReportRect page = EcgPageRect(file.paper);
    EcgPageOptions paged = options;
    paged.context.settings.b5 = file.paper == EcgPaper::B5;
    CRasterSurface dc;
    // Page units are 600 to the inch, so at 150 dpi 4958 by 7016 units give 1239 by 1754 pixels.
    // Multiplying first matters, as 150 / 600 alone would be 0 in whole numbers.
    if (!DrawPicture(dc, data, paged, page, page.Width() * file.dpi / 600, page.Height() * file.dpi / 600, layout)) {
        error = "no memory for a picture of this size";
        return false;
    }
    if (!dc.SaveImage(path, 100, &error))
        return false;
    return true;
}
