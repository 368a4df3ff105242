/*
 * Turns the PDF device into a print job. StartDoc opens a PDF in a new temporary folder, StartPage
 * and the inherited drawing calls fill it, and EndDoc writes it and either submits it to the
 * printer's queue or keeps it for the caller. m_inDoc guards that order of calls, and a non-empty
 * m_folder names a folder this object still has to delete.
 */
#include "workstation/report/CPrinterDC.h"

#include "workstation/report/PrinterQueue.h"

#include <cstdlib>
#include <filesystem>

CPrinterDC::CPrinterDC(std::string printerName) : m_printerName(std::move(printerName)) {}

CPrinterDC::~CPrinterDC()
{
    RemoveTemporary();
}

void CPrinterDC::SetPaper(int paperType)
{
    m_paperType = paperType >= 0 && paperType <= 3 ? paperType : 0;
    SetPaperSize(m_paperType);
}

bool CPrinterDC::StartDoc(const std::string& title)
{
    if (m_inDoc) {
        return false;
    }
    // A document kept by the last EndDoc still lies in the old folder, which must go before
    // m_folder is overwritten.
    RemoveTemporary();
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "corvella-print-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        m_error = "cannot make a temporary folder";
        return false;
    }
    m_folder = pattern;
    m_title = title;
    if (!OpenFile(m_folder + "/report.pdf")) {
        m_error = "cannot write the print file";
        RemoveTemporary();
        return false;
    }
    m_inDoc = true;
    return true;
}

bool CPrinterDC::StartPage()
{
    if (!m_inDoc) {
        return false;
    }
    BeginPage();
    return Page() != nullptr;
}

bool CPrinterDC::EndDoc()
{
    if (!m_inDoc) {
        return false;
    }
    m_inDoc = false;
    bool ok = CloseFile(&m_error);
    if (ok && m_keep) {
        m_kept = FileName();
        return true;
    }
    if (ok) {
        PrintJobOptions options;
        options.title = m_title;
        options.paperType = m_paperType;
        options.copies = m_copies;
        m_jobId = SubmitPrintFile(m_printerName, FileName(), options, &m_error);
        ok = m_jobId > 0;
    }
    RemoveTemporary();
    return ok;
}

void CPrinterDC::AbortDoc()
{
    EndPage();
    m_inDoc = false;
    RemoveTemporary();
}

void CPrinterDC::RemoveTemporary()
{
    // Cleared together with the folder, so KeptDocument() does not go on naming a deleted file.
    m_kept.clear();
    if (!m_folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        m_folder.clear();
    }
}
