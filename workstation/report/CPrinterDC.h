#pragma once

// The printer device: pages are drawn exactly as on the PDF device into a
// private temporary file, which EndDoc hands to the printer's queue as one
// job with its paper and orientation, or keeps for the caller to run
// through the printer's driver (KeepDocument). Template positions count
// from the paper's corner (no unprintable margin is reported).

#include "workstation/report/CPdfDC.h"

#include <string>

class CPrinterDC : public CPdfDC {
public:
    explicit CPrinterDC(std::string printerName);
    ~CPrinterDC() override;

    ReportDeviceKind Kind() const override { return ReportDeviceKind::Printer; }
    const std::string& PrinterName() const { return m_printerName; }

    // 0 A4 portrait, 1 A4 landscape, 2 B5 portrait, 3 B5 landscape.
    void SetPaper(int paperType);
    void SetCopies(int copies) { m_copies = copies; }
    int PaperType() const { return m_paperType; }
    // With keep set, EndDoc keeps the document (a PDF) instead of handing
    // it to the queue: no job is made. The file lasts until the next
    // StartDoc or the device's end.
    void KeepDocument(bool keep) { m_keep = keep; }

    // Results: true when a document was begun; false when the temporary
    // file cannot be made or a document is already open.
    bool StartDoc(const std::string& title);
    bool StartPage();
    // Results: true when the pages were handed to the queue (JobId() then
    // names the job); false otherwise (LastError() says why).
    bool EndDoc();
    // Drops the document; nothing is printed.
    void AbortDoc();

    int JobId() const { return m_jobId; }
    const std::string& Title() const { return m_title; }
    // Results: the kept document after EndDoc with KeepDocument; empty
    // otherwise.
    const std::string& KeptDocument() const { return m_kept; }
    const std::string& LastError() const { return m_error; }

private:
    void RemoveTemporary();

    std::string m_printerName;
    std::string m_title;
    std::string m_folder;
    int m_paperType = 0;
    int m_copies = 1;
    int m_jobId = 0;
    bool m_inDoc = false;
    bool m_keep = false;
    std::string m_kept;
    std::string m_error;
};
