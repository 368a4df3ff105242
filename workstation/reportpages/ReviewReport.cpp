#include "workstation/reportpages/ReviewReport.h"

#include "platform/IniFile.h"
#include "workstation/casestore/CaseInfoXml.h"
#include "workstation/core/FileUtils.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/PrinterQueue.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/EcgReportOutput.h"
#include "workstation/reportpages/QuickPrint.h"

#include <filesystem>

namespace {

const char* PictureExtension(int picType)
{
    switch (picType) {
    case 0:
        return ".pdf";
    case 1:
        return ".jpg";
    case 2:
        return ".bmp";
    case 3:
        return ".png";
    default:
        return nullptr;
    }
}

void RemoveQuietly(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace

bool LoadReviewReport(const ReviewReportSource& source, ReviewReport& report, std::string& error)
{
    report = {};
    if (!LoadEcgPageData(source.caseFolder, source.leads, report.data, error))
        return false;
    if (!source.info.CaseID.empty())
        report.data.patient = source.info;
    if (source.useConclusion)
        report.data.conclusion = source.conclusion;
    report.options.context = PrintContextFromStore();
    report.options.context.currentCase = report.data.patient;
    report.options.context.caseFolder = source.caseFolder;
    report.options.context.settings.b5 = source.paper != 0;
    report.options.waveStyle.ROW = report.data.channels;
    report.options.speedIndex = source.speedIndex;
    report.options.gain = source.gain;
    report.options.startFrame = std::max(0, source.startFrame);
    report.paper = source.paper;
    return true;
}

ReportRect ReviewPageRect(int paper)
{
    return paper != 0 ? ReportRect {0, 0, 4283, 6058} : ReportRect {0, 0, 4950, 7008};
}

RgbImage DrawReviewPreview(const ReviewReport& report, int scale)
{
    const ReportRect page = ReviewPageRect(report.paper);
    scale = std::max(1, scale);
    EcgPageLayout layout;
    return DrawEcgReportPicture(report.data, report.options, page, page.Width() / scale, page.Height() / scale, layout);
}

bool ReviewConclusionFits(const ReviewReport& report)
{
    const ReportRect page = ReviewPageRect(report.paper);
    CRasterSurface dc;
    if (!dc.Create(page.Width() / 5, page.Height() / 5))
        return true;
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    CPrint<CReportDC> renderer(report.options.context);
    return renderer.ConclusionFits(&dc, page, report.data, report.options);
}

bool PrintReviewReport(const ReviewReport& report, const std::string& printer, const std::string& title, int& jobId,
                       std::string& error)
{
    jobId = 0;
    std::string name = printer;
    if (name.empty() && !DefaultPrinterName(name)) {
        error = "no printer is installed";
        return false;
    }
    CPrinterDC dc(name);
    dc.SetPaper(report.paper != 0 ? 2 : 0);
    if (!dc.StartDoc(title)) {
        error = "the print file cannot be made";
        return false;
    }
    dc.StartPage();
    DrawEcgReportPage(dc, EcgPageRect(report.paper != 0 ? EcgPaper::B5 : EcgPaper::A4), report.data, report.options);
    dc.EndPage();
    if (!dc.EndDoc()) {
        error = dc.LastError();
        return false;
    }
    jobId = dc.JobId();
    return true;
}

std::string ReviewFileName(const std::string& folder, const std::string& stamp, const std::string& namePart,
                           const std::string& hisId, const std::string& tail)
{
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + QuickPrintSafePart(stamp) + "_" + QuickPrintSafePart(namePart) + "_" +
           QuickPrintSafePart(hisId) + QuickPrintSafePart(tail.substr(0, tail.find('.'))) +
           (tail.find('.') == std::string::npos ? std::string() : tail.substr(tail.find('.')));
}

bool WriteReviewReportFile(const ReviewReport& report, const ReviewFileSettings& settings, const std::string& caseXml,
                           ReviewFileOutcome& outcome, std::string& error)
{
    outcome = {};
    const char* extension = PictureExtension(settings.picType);
    if (extension == nullptr) {
        error = "no report file of this type";
        return false;
    }
    if (settings.saveFolder.empty()) {
        error = "no folder for the report files";
        return false;
    }
    if (!DirectoryExists(settings.saveFolder))
        MakeDirectoryPath(settings.saveFolder);
    const std::string hisId = GetCaseIdFromXml(caseXml);
    const CASE_INFO& info = report.data.patient;
    const std::string namePart = settings.fileSaveName == 0   ? info.CaseID
                                 : settings.fileSaveName == 1 ? info.CaseHistoryID
                                                              : std::string();
    const std::string stamp = settings.stamp.empty() ? QuickPrintStamp() : settings.stamp;
    const std::string path =
        ReviewFileName(settings.saveFolder, stamp, namePart, hisId, std::string("_ECG") + extension);
    bool written = false;
    if (settings.picType == 0) {
        EcgReportFile file;
        file.paper = report.paper != 0 ? EcgPaper::B5 : EcgPaper::A4;
        EcgPageLayout layout;
        written = WriteEcgReportPdf(report.data, report.options, file, path, layout, error);
    } else {
        const ReportRect page = ReviewPageRect(report.paper);
        const int divisor = settings.smallBk ? 2 : 5;
        written = WriteEcgReportPicture(report.data, report.options, page, page.Width() / divisor,
                                        page.Height() / divisor, path, error);
    }
    if (!written || !PathExists(path)) {
        RemoveQuietly(path);
        if (error.empty())
            error = "cannot write " + path;
        return false;
    }
    outcome.report = path;

    // The measurement XML is the case XML, brought up to date and copied.
    const std::string infoPath = ReviewFileName(settings.saveFolder, stamp, namePart, hisId, "_info.xml");
    if (!caseXml.empty() && ExportDataXml(caseXml, info, report.data.conclusion, nullptr, nullptr, nullptr) == 1) {
        std::error_code ec;
        std::filesystem::copy_file(caseXml, infoPath, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec)
            outcome.infoXml = infoPath;
    }
    if (settings.writeAecg && !settings.samplePath.empty()) {
        const std::string data = ReviewFileName(settings.saveFolder, stamp, namePart, hisId, "_data.xml");
        if (ExportAecgXml(settings.samplePath, data, info, kAecgWilsonLeads, report.data.channels,
                          settings.byteOffset) == 1)
            outcome.dataXml = data;
    }
    return true;
}

int ReviewReportCount(const std::string& caseFolder)
{
    return std::max(0, CIniFile(caseFolder + "/Rptlog.ini").GetInt("RPT_TYPE_NUM", "ECG", 0));
}

bool MakeReviewPdfReport(const ReviewReport& report, const std::string& caseFolder, bool singleReport,
                         ReviewSendOutcome& outcome, std::string& error)
{
    outcome = {};
    const std::string name =
        singleReport ? std::string("ECG.pdf") : GetReportNameSuffix(report.data.patient, "_ECG.pdf");
    const std::string path = caseFolder + "/" + (IsPlainFileName(name) ? name : std::string("ECG.pdf"));
    RemoveQuietly(path);
    EcgReportFile file;
    file.paper = report.paper != 0 ? EcgPaper::B5 : EcgPaper::A4;
    EcgPageLayout layout;
    if (!WriteEcgReportPdf(report.data, report.options, file, path, layout, error) || !PathExists(path)) {
        RemoveQuietly(path);
        if (error.empty())
            error = "cannot write " + path;
        return false;
    }
    outcome.pdf = path;
    // Listed reports count as sent; handed-on ones only when the hand-on
    // step says so.
    outcome.sent = singleReport || SendReport(path, std::string(), std::string(), 0, 0);
    CIniFile log(caseFolder + "/Rptlog.ini");
    log.WriteInt("RPT_TYPE_NUM", "ECG", ReviewReportCount(caseFolder) + 1);
    return true;
}
