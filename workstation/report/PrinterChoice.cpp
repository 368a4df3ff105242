#include "workstation/report/PrinterChoice.h"

#include "platform/ChildProcess.h"
#include "platform/IniFile.h"
#include "platform/TextEncoding.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterQueue.h"

#include <cstdio>
#include <filesystem>
#include <vector>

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
