#include "workstation/report/PrinterChoice.h"

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/IniFile.h"
#include "platform/TextEncoding.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterQueue.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace {

// What identifies one version of a file the queue writes.
struct FileVersion {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};

    bool operator==(const FileVersion& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileVersion VersionOf(const std::string& path)
{
    FileVersion version;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        version.exists = true;
        version.device = info.st_dev;
        version.inode = info.st_ino;
        version.size = info.st_size;
        version.modified = info.st_mtim;
    }
    return version;
}

enum class QueueOutputKind { Pdf, PostScript, Other };

// A complete PDF begins with its header and ends with its trailer mark;
// PostScript begins with "%!".
QueueOutputKind KindOf(const std::string& data)
{
    if (data.rfind("%PDF-", 0) == 0) {
        const size_t tail = data.size() > 1024 ? data.size() - 1024 : 0;
        return data.find("%%EOF", tail) != std::string::npos ? QueueOutputKind::Pdf : QueueOutputKind::Other;
    }
    if (data.rfind("%!", 0) == 0)
        return QueueOutputKind::PostScript;
    return QueueOutputKind::Other;
}

} // namespace

bool HasInstalledPrinter()
{
    return !ListPrinters().empty();
}

bool PrinterExists(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    for (const std::string& printer : ListPrinters()) {
        if (EqualsIgnoreAsciiCase(printer, name)) {
            return true;
        }
    }
    return false;
}

bool SetPrinterPaper(CPrinterDC& printer, short orientation, short paperSize)
{
    if ((orientation != kOrientationPortrait && orientation != kOrientationLandscape) ||
        (paperSize != kPaperA4 && paperSize != kPaperB5)) {
        printer.SetPaper(0);
        return false;
    }
    printer.SetPaper((orientation == kOrientationLandscape ? 1 : 0) + (paperSize == kPaperB5 ? 2 : 0));
    return true;
}

std::unique_ptr<CPrinterDC> CreateReportPrinterDC(const std::string& programDir, short orientation, short paperSize)
{
    const std::string iniPath = programDir + "Printers.ini";
    CIniFile ini(iniPath);
    // Printers.ini is an installation's own choice and most have none: the
    // default printer prints then, and nothing is wrong.
    const bool configured = PathExists(iniPath);
    const int useDefault = configured ? ini.GetInt("PRINTER_SET", "UseDefaultPrinter", 0) : 1;
    const int useSpecify = ini.GetInt("PRINTER_SET", "UseSpecifyPrinter", 0);
    std::vector<std::string> candidates;
    if (useSpecify != 0) {
        for (int i = 0; i < 10; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "Printer%02d", i);
            const std::string name = ini.GetString("SPECIFYPRINTERS", key, "");
            if (!name.empty()) {
                candidates.push_back(name);
            }
        }
    }
    std::string defaultName;
    if (useDefault != 0 && DefaultPrinterName(defaultName) && !defaultName.empty()) {
        candidates.push_back(defaultName);
    }
    if (candidates.empty()) {
        WriteLog("打印机配置文件有问题， 获得的打印机数量为0");
        return nullptr;
    }
    const std::vector<std::string> installed = ListPrinters();
    for (const std::string& candidate : candidates) {
        for (const std::string& printer : installed) {
            if (EqualsIgnoreAsciiCase(printer, candidate)) {
                auto device = std::make_unique<CPrinterDC>(printer);
                SetPrinterPaper(*device, orientation, paperSize);
                WriteLog("选择了打印机： " + printer);
                return device;
            }
        }
    }
    return nullptr;
}

std::string GetTempPsPath(const std::string& archiveDir, const std::string& caseId)
{
    const std::string path = archiveDir + "/" + caseId + "/tmp.ps";
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return path;
}

PrinterPdfResult MakePdfThroughReportPrinter(const ReportPrinterPdf& road, int paperType,
                                             const std::function<bool(CPrinterDC& printer, std::string& error)>& print,
                                             const std::string& pdfPath, std::string& error)
{
    const short orientation = paperType == 1 || paperType == 3 ? kOrientationLandscape : kOrientationPortrait;
    const short paperSize = paperType == 2 || paperType == 3 ? kPaperB5 : kPaperA4;
    std::unique_ptr<CPrinterDC> printer = CreateReportPrinterDC(road.programDir, orientation, paperSize);
    if (!printer) {
        if (!road.noPrinterLog.empty())
            WriteLog(road.noPrinterLog);
        error = "no report printer is installed";
        return PrinterPdfResult::NoPrinter;
    }
    const std::string name = printer->PrinterName();
    // A queue that prints on paper gives no file: nothing is printed then.
    std::string output;
    if (!PrinterOutputFile(name, output)) {
        WriteLog("报告打印机 " + name + " 不输出文件，无法生成PDF");
        error = "the report printer " + name + " writes no file";
        return PrinterPdfResult::Failed;
    }
    const FileVersion before = VersionOf(output);
    if (!print(*printer, error)) {
        if (error.empty())
            error = "the report could not be printed on " + name;
        return PrinterPdfResult::Failed;
    }
    const int job = printer->JobId();
    printer.reset();
    if (WaitForPrintJob(name, job, road.timeoutMs, &error) != PrintJobEnd::Completed)
        return PrinterPdfResult::Failed;
    const FileVersion after = VersionOf(output);
    if (!after.exists || after == before) {
        error = "the report printer " + name + " wrote no file at " + output;
        return PrinterPdfResult::Failed;
    }
    std::string data;
    if (ReadWholeFile(output, data, &error, size_t {256} << 20) != FileReadResult::Ok) {
        error = "cannot read " + output + (error.empty() ? std::string() : ": " + error);
        return PrinterPdfResult::Failed;
    }
    switch (KindOf(data)) {
    case QueueOutputKind::Pdf:
        if (!WriteFileAtomically(pdfPath, data, &error)) {
            error = "cannot write " + pdfPath + ": " + error;
            return PrinterPdfResult::Failed;
        }
        return PrinterPdfResult::Made;
    case QueueOutputKind::PostScript: {
        // The queue's file is kept as it was when the job ended: a later
        // job may write it again while the conversion still reads.
        std::string caseFolder = road.caseFolder;
        while (caseFolder.size() > 1 && caseFolder.back() == '/')
            caseFolder.pop_back();
        const bool besidePdf = caseFolder.empty();
        const std::filesystem::path folder = caseFolder;
        const std::string psPath =
            besidePdf ? pdfPath + ".ps.part" : GetTempPsPath(folder.parent_path().string(), folder.filename().string());
        if (!WriteFileAtomically(psPath, data, &error)) {
            error = "cannot write " + psPath + ": " + error;
            return PrinterPdfResult::Failed;
        }
        const bool converted = ConvertPsToPdf(psPath, pdfPath, road.timeoutMs);
        if (besidePdf) {
            std::error_code ec;
            std::filesystem::remove(psPath, ec);
        }
        if (!converted) {
            error = "the printer's PostScript could not be converted into " + pdfPath;
            return PrinterPdfResult::Failed;
        }
        return PrinterPdfResult::Made;
    }
    case QueueOutputKind::Other:
        break;
    }
    error = "the report printer " + name + " wrote neither PDF nor PostScript";
    return PrinterPdfResult::Failed;
}

bool ConvertPsToPdf(const std::string& psPath, const std::string& pdfPath, int timeoutMs, const std::string& program)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(psPath, ec) || pdfPath.empty()) {
        return false;
    }
    std::filesystem::remove(pdfPath, ec);
    const std::string part = pdfPath + ".part";
    std::filesystem::remove(part, ec);
    // Ghostscript reads "%d" in an output name as a page number: a '%' of
    // the path itself is doubled.
    std::string output;
    for (char c : part) {
        output += c;
        if (c == '%') {
            output += '%';
        }
    }
    WriteLog("启动gs 将PS转PDF...");
    CChildProcess gs;
    std::string error;
    int exitCode = -1;
    bool ended = false;
    if (gs.Start({program, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4",
                  "-sOutputFile=" + output, "-f", psPath},
                 &error)) {
        ended = gs.Wait(timeoutMs, &exitCode);
        if (!ended) {
            gs.Stop(1000);
            WriteLog("gs 转换超时，已停止");
        }
    } else {
        WriteLog("gs 无法启动: " + error);
    }
    WriteLog("gs 转换结束...");
    const bool ok = ended && exitCode == 0 && GetFileLength(part) > 0 && MoveFile(part, pdfPath);
    if (!ok) {
        std::filesystem::remove(part, ec);
    }
    return ok && PathExists(pdfPath);
}
