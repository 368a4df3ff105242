#include "workstation/reportpages/ReviewReport.h"

#include "platform/IniFile.h"
#include "workstation/core/FileUtils.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterQueue.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/EcgReportOutput.h"
#include "workstation/reportpages/QuickPrint.h"

#include <filesystem>

namespace {

bool LoadCase(const ReviewReportCase& rcase, EcgPageData& data, std::string& error)
{
    if (!LoadEcgPageData(rcase.caseFolder, rcase.leads, data, error))
        return false;
    if (!rcase.info.CaseID.empty())
        data.patient = rcase.info;
    return true;
}

// The page of the review's report files in 1/600 inch.
ReportRect ReviewPage(int paper)
{
    return paper == 0 ? ReportRect {0, 0, 4950, 7008} : ReportRect {0, 0, 4283, 6058};
}

} // namespace

bool WriteReviewReportFile(const ReviewReportCase& rcase, const ReviewReportFileSettings& settings, std::string& path,
                           std::string& error)
{
    static const char* const kExtensions[4] = {".pdf", ".jpg", ".bmp", ".png"};
    if (settings.picRptType < 0 || settings.picRptType > 3) {
        error = "no report file type chosen";
        return false;
    }
    if (settings.saveFolder.empty()) {
        error = "no folder for the report files";
        return false;
    }
    if (!DirectoryExists(settings.saveFolder))
        MakeDirectoryPath(settings.saveFolder);
    EcgPageData data;
    if (!LoadCase(rcase, data, error))
        return false;
    const std::string stamp = settings.stamp.empty() ? QuickPrintStamp() : settings.stamp;
    const std::string namePart = settings.fileSaveName == 0   ? rcase.info.CaseID
                                 : settings.fileSaveName == 1 ? rcase.info.CaseHistoryID
                                                              : std::string();
    std::string folder = settings.saveFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    path = folder + "/" + QuickPrintSafePart(stamp) + "_" + QuickPrintSafePart(namePart) + "_" +
           QuickPrintSafePart(rcase.xmlId) + "_ECG" + kExtensions[settings.picRptType];
    if (settings.picRptType == 0) {
        EcgReportFile file;
        file.paper = settings.paper == 0 ? EcgPaper::A4 : EcgPaper::B5;
        EcgPageLayout layout;
        return WriteEcgReportPdf(data, rcase.options, file, path, layout, error);
    }
    const ReportRect page = ReviewPage(settings.paper);
    const int divisor = settings.smallBk ? 2 : 5;
    return WriteEcgReportPicture(data, rcase.options, page, page.Width() / divisor, page.Height() / divisor, path,
                                 error);
}

int ReviewReportCount(const std::string& caseFolder)
{
    const CIniFile ini(caseFolder + "/Rptlog.ini");
    return ini.GetInt("RPT_TYPE_NUM", "ECG", 0);
}

ReviewSendResult SendReviewReport(const ReviewReportCase& rcase, int paper, std::string& pdfPath, std::string& error)
{
    pdfPath = rcase.caseFolder + "/ECG.pdf";
    std::error_code ec;
    std::filesystem::remove(pdfPath, ec);
    EcgPageData data;
    if (!LoadCase(rcase, data, error))
        return ReviewSendResult::Failed;
    EcgReportFile file;
    file.paper = paper == 0 ? EcgPaper::A4 : EcgPaper::B5;
    EcgPageLayout layout;
    if (!WriteEcgReportPdf(data, rcase.options, file, pdfPath, layout, error))
        return ReviewSendResult::Failed;
    CIniFile ini(rcase.caseFolder + "/Rptlog.ini");
    ini.WriteInt("RPT_TYPE_NUM", "ECG", ini.GetInt("RPT_TYPE_NUM", "ECG", 0) + 1);
    // No sending channel exists: the report is made and stays in the case
    // folder, and the caller says that sending is not available.
    if (!SendReport(pdfPath, std::string(), std::string(), 0, 0)) {
        error = kSendNotAvailableKey;
        return ReviewSendResult::NotAvailable;
    }
    return ReviewSendResult::Sent;
}

int PrintReviewReport(const ReviewReportCase& rcase, const std::string& printerName, int paper, std::string& error)
{
    EcgPageData data;
    if (!LoadCase(rcase, data, error))
        return 0;
    std::string printer = printerName;
    if (printer.empty() && !DefaultPrinterName(printer)) {
        error = "no printer is installed";
        return 0;
    }
    CPrinterDC dc(printer);
    dc.SetPaper(paper == 0 ? 0 : 2);
    if (!dc.StartDoc(QuickPrintSafePart(rcase.info.CaseID) + " ECG")) {
        error = "the print file cannot be made";
        return 0;
    }
    dc.StartPage();
    CPrint<CReportDC> renderer;
    renderer.DrawEcgPage(&dc,
                         {0, 0, static_cast<int>(dc.PageWidth() / 0.12f), static_cast<int>(dc.PageHeight() / 0.12f)},
                         data, rcase.options);
    dc.EndPage();
    if (!dc.EndDoc()) {
        error = dc.LastError();
        return 0;
    }
    return dc.JobId();
}
