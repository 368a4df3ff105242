#pragma once

// One 12-lead report page written to a file: a PDF through the PDF device,
// or a picture (PNG, BMP, JPEG, TIFF, GIF) drawn without a display. Used by
// the report driver, quick print and the printing of live strips.

#include "workstation/reportpages/EcgPageData.h"
#include "workstation/reportpages/EcgPageLayout.h"

#include <string>

enum class EcgPaper { A4, B5 };

struct EcgReportFile {
    EcgPaper paper = EcgPaper::A4;
    int dpi = 300; // pictures only
};

// The page in 1/600 inch as the PDF device sizes it (A4 595 x 842 pt, B5
// 517 x 729 pt).
ReportRect EcgPageRect(EcgPaper paper);

// One page on a device whose sheet is `sheet` (1/600 inch): drawn as it is,
// or with options.landscape a quarter turn onto the sheet.
EcgPageLayout DrawEcgReportPage(CReportDC& dc, const ReportRect& sheet, const EcgPageData& data,
                                const EcgPageOptions& options);

// Results: true when the whole file is in place, with the layout used;
// false with the reason in error (nothing is left at path then).
bool WriteEcgReportPdf(const EcgPageData& data, const EcgPageOptions& options, const EcgReportFile& file,
                       const std::string& path, EcgPageLayout& layout, std::string& error);
bool WriteEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const EcgReportFile& file,
                           const std::string& path, EcgPageLayout& layout, std::string& error);
// The page `page` (1/600 inch) drawn into a picture of width x height
// pixels. Results: the picture; empty when it cannot be made.
RgbImage DrawEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page, int width,
                              int height, EcgPageLayout& layout);
// The same, saved; the format follows the extension.
bool WriteEcgReportPicture(const EcgPageData& data, const EcgPageOptions& options, const ReportRect& page, int width,
                           int height, const std::string& path, std::string& error);
