#include "workstation/reportpages/EcgReportOutput.h"

#include "workstation/report/CPdfDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/reportpages/CPrint.h"

ReportRect EcgPageRect(EcgPaper paper, bool landscape)
{
    const float width = paper == EcgPaper::B5 ? 517.0f : 595.0f;
    const float height = paper == EcgPaper::B5 ? 729.0f : 842.0f;
    const int w = static_cast<int>(width / 0.12f), h = static_cast<int>(height / 0.12f);
    return landscape ? ReportRect {0, 0, h, w} : ReportRect {0, 0, w, h};
}

bool WriteEcgReportPdf(const EcgPageData& data, const EcgPageOptions& options, const EcgReportFile& file,
                       const std::string& path, EcgPageLayout& layout, std::string& error)
{
    CPdfDC dc;
    // Nothing is drawn on a document that has no file to go to.
    if (!dc.OpenFile(path)) {
        error = "cannot write " + path;
        return false;
    }
    dc.SetPaperSize((file.paper == EcgPaper::B5 ? 2 : 0) + (file.landscape ? 1 : 0));
    dc.BeginPage();
    CPrint<CReportDC> renderer;
    layout = renderer.DrawEcgPage(&dc, EcgPageRect(file.paper, file.landscape), data, options);
    dc.EndPage();
    std::string why;
    if (!dc.CloseFile(&why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return true;
}

namespace {

bool DrawPicture(CRasterSurface& dc, const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page,
                 int width, int height, EcgPageLayout& layout)
{
    if (!dc.Create(width, height))
        return false;
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(width, height);
    CPrint<CReportDC> renderer;
    layout = renderer.DrawEcgPage(&dc, page, data, options);
    return true;
}

} // namespace

RgbImage DrawEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page, int width,
                              int height, EcgPageLayout& layout)
{
    CRasterSurface dc;
    if (!DrawPicture(dc, data, options, page, width, height, layout))
        return {};
    return dc.Snapshot();
}

bool WriteEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page, int width,
                           int height, const std::string& path, std::string& error)
{
    CRasterSurface dc;
    EcgPageLayout layout;
    if (!DrawPicture(dc, data, options, page, width, height, layout)) {
        error = "no memory for a picture of this size";
        return false;
    }
    if (!dc.SaveImage(path, 100)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool WriteEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const EcgReportFile& file,
                           const std::string& path, EcgPageLayout& layout, std::string& error)
{
    if (file.dpi < 50 || file.dpi > 600) {
        error = "picture resolution out of range";
        return false;
    }
    const ReportRect page = EcgPageRect(file.paper);
    CRasterSurface dc;
    if (!DrawPicture(dc, data, options, page, page.Width() * file.dpi / 600, page.Height() * file.dpi / 600, layout)) {
        error = "no memory for a picture of this size";
        return false;
    }
    if (!dc.SaveImage(path, 100)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
