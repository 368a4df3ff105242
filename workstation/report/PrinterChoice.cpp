/*
 * Picks an installed printer for a report and can turn a report into a PDF by way of that
 * printer's driver. MakePdfThroughReportPrinter obtains the device from CreateReportPrinterDC,
 * lets the caller draw on it, passes the kept document to RunPrinterDriver and judges the driver's
 * output with KindOf. A whole PDF is written to its place directly, while whole PostScript goes
 * through ConvertPsToPdf. The device must live until the driver run is over, since title, paper
 * and document come from it.
 */
#include "workstation/report/PrinterChoice.h"

#include "platform/AtomicFile.h"
#include "platform/ChildProcess.h"
#include "platform/IniFile.h"
#include "platform/TextEncoding.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterQueue.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Other also covers a PDF or PostScript document that lacks its end mark.
enum class DriverOutputKind { Pdf, PostScript, Other };

// Where the document begins: a driver may wrap it in a printer job
// language envelope (the universal exit and @PJL lines before it).
size_t DocumentStart(const std::string& data)
{
    static const std::string kUniversalExit = "\x1b%-12345X";
    if (data.rfind(kUniversalExit, 0) != 0)
        return 0;
    size_t at = kUniversalExit.size();
    // at never passes data.size(), where compare sees an empty piece instead of throwing. After
    // the 9-byte exit, one @PJL line of 9 bytes, newline included, moves at from 9 to 18. An
    // envelope line without a newline means that no document follows, so the size is returned and
    // KindOf answers Other.
    while (data.compare(at, 4, "@PJL") == 0) {
        const size_t end = data.find('\n', at);
        if (end == std::string::npos)
            return data.size();
        at = end + 1;
    }
    return at;
}

// By content, never by name: a PDF begins with its header, PostScript
// with "%!". Either is whole only with its end-of-file mark near the end
// (a PDF's trailer, a PostScript document's %%EOF comment): a driver
// stopped halfway gives neither.
DriverOutputKind KindOf(const std::string& data)
{
    const size_t start = DocumentStart(data);
    // Only the last 1024 bytes count, and nothing before the document: of 5000 bytes the search
    // begins at 3976. An end mark embedded earlier therefore does not make a cut document look
    // whole.
    const size_t tail = data.size() > 1024 ? data.size() - 1024 : 0;
    const bool ends = data.find("%%EOF", std::max(start, tail)) != std::string::npos;
    if (data.compare(start, 5, "%PDF-") == 0)
        return ends ? DriverOutputKind::Pdf : DriverOutputKind::Other;
    if (data.compare(start, 2, "%!") == 0)
        return ends ? DriverOutputKind::PostScript : DriverOutputKind::Other;
    return DriverOutputKind::Other;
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
    // Landscape adds 1 and B5 adds 2, so B5 landscape is 3. MakePdfThroughReportPrinter splits the
    // same number back into codes.
    printer.SetPaper((orientation == kOrientationLandscape ? 1 : 0) + (paperSize == kPaperB5 ? 2 : 0));
    return true;
}

std::unique_ptr<CPrinterDC> CreateReportPrinterDC(const std::string& programDir, short orientation, short paperSize)
{
    // No separator is added here, so programDir must end with one.
    const std::string iniPath = programDir + "Printers.ini";
    CIniFile ini(iniPath);
    // Printers.ini is an installation's own choice and most have none: the
    // default printer prints then, and nothing is wrong.
    const bool configured = PathExists(iniPath);
    // Without Printers.ini the default printer is on. With the file present the fallback is 0, so
    // there it has to be switched on explicitly.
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
    // Candidates form the outer loop, so the order of Printers.ini decides, not that of the
    // installed list. The device gets the installed spelling of the name.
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
    // With an error code, a missing file does not throw; the path is returned either way.
    std::filesystem::remove(path, ec);
    return path;
}

PrinterPdfResult MakePdfThroughReportPrinter(const ReportPrinterPdf& road, int paperType,
                                             const std::function<bool(CPrinterDC& printer, std::string& error)>& print,
                                             const std::string& pdfPath, std::string& error)
{
    // paperType is 0 for A4 portrait, 1 for A4 landscape, 2 for B5 portrait and 3 for B5
    // landscape; other values fall to A4 portrait.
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
    // The document stays with the device: it goes through the driver
    // below, never to the queue, so nothing is printed on paper.
    printer->KeepDocument(true);
    if (!print(*printer, error)) {
        if (error.empty())
            error = "the report could not be printed on " + name;
        return PrinterPdfResult::Failed;
    }
    // print can return true without leaving a document, and the driver needs one to work on.
    if (printer->KeptDocument().empty()) {
        error = "the report was not printed on " + name;
        return PrinterPdfResult::Failed;
    }
    std::string caseFolder = road.caseFolder;
    // A trailing slash would make filename() empty: "/a/case/" has to split into "/a" and "case".
    // The size test keeps a lone "/".
    while (caseFolder.size() > 1 && caseFolder.back() == '/')
        caseFolder.pop_back();
    const bool besidePdf = caseFolder.empty();
    const std::filesystem::path folder = caseFolder;
    // An older tmp.ps is gone before the driver runs: what is read below
    // is this report's or nothing.
    const std::string psPath =
        besidePdf ? pdfPath + ".ps.part" : GetTempPsPath(folder.parent_path().string(), folder.filename().string());
    // Called on each way out after the driver run. It deletes only the file beside the PDF; tmp.ps
    // stays in the case folder.
    const auto dropPs = [&] {
        if (besidePdf) {
            std::error_code ec;
            std::filesystem::remove(psPath, ec);
        }
    };
    PrintJobOptions options;
    options.title = printer->Title();
    options.paperType = printer->PaperType();
    std::string why;
    const PrinterDriverRun run = RunPrinterDriver(name, printer->KeptDocument(), options, psPath, road.timeoutMs, &why);
    // Released only after the driver has used the kept document. name is a copy and stays usable
    // in the messages below.
    printer.reset();
    if (run != PrinterDriverRun::Written) {
        dropPs();
        if (run == PrinterDriverRun::NoDriver && !road.noPrinterLog.empty())
            WriteLog(road.noPrinterLog);
        WriteLog("报告打印机 " + name + " 的驱动无法生成PostScript: " + why);
        error = why;
        return PrinterPdfResult::Failed;
    }
    std::string data;
    // The output is read whole, with a limit of 256 MiB, because KindOf needs both its beginning
    // and its end.
    if (ReadWholeFile(psPath, data, &why, size_t {256} << 20) != FileReadResult::Ok) {
        dropPs();
        error = "cannot read " + psPath + (why.empty() ? std::string() : ": " + why);
        return PrinterPdfResult::Failed;
    }
    switch (KindOf(data)) {
    case DriverOutputKind::Pdf:
        dropPs();
        if (!WriteFileAtomically(pdfPath, data, &error)) {
            error = "cannot write " + pdfPath + ": " + error;
            return PrinterPdfResult::Failed;
        }
        return PrinterPdfResult::Made;
    case DriverOutputKind::PostScript: {
        // The conversion gets the full timeoutMs again: with 120000, driver and gs together may
        // take about 240 seconds.
        const bool converted = ConvertPsToPdf(psPath, pdfPath, road.timeoutMs);
        dropPs();
        if (!converted) {
            error = "the printer's PostScript could not be converted into " + pdfPath;
            return PrinterPdfResult::Failed;
        }
        return PrinterPdfResult::Made;
    }
    case DriverOutputKind::Other:
        break;
    }
    dropPs();
    if (!road.noPrinterLog.empty())
        WriteLog(road.noPrinterLog);
    WriteLog("报告打印机 " + name + " 的驱动输出的既不是完整的PostScript也不是完整的PDF，无法生成PDF");
    error = "the driver of the report printer " + name + " gave neither whole PostScript nor a whole PDF";
    return PrinterPdfResult::Failed;
}

bool ConvertPsToPdf(const std::string& psPath, const std::string& pdfPath, int timeoutMs, const std::string& program)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(psPath, ec) || pdfPath.empty()) {
        return false;
    }
    // Both files go before the run, so that an older PDF cannot pass for this result and an older
    // .part cannot satisfy the length test below.
    std::filesystem::remove(pdfPath, ec);
    const std::string part = pdfPath + ".part";
    std::filesystem::remove(part, ec);
    // Ghostscript reads "%d" in an output name as a page number: a '%' of
    // the path itself is doubled.
    std::string output;
    // For 5%d.pdf the argument ends in 5%%d.pdf.part, while part keeps the single '%' for the file
    // calls below.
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
    // -dNOPAUSE and -dBATCH keep gs from waiting for input between pages or after the last one. -f
    // makes it take psPath as a file name even if that begins with '-'.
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
    // The order matters: the rename is reached only after gs ended in time with exit code 0 and
    // wrote something. A run that never started leaves ended false and stops at the first test.
    const bool ok = ended && exitCode == 0 && GetFileLength(part) > 0 && MoveFile(part, pdfPath);
    if (!ok) {
        std::filesystem::remove(part, ec);
    }
    return ok && PathExists(pdfPath);
}
