#pragma once

// The printer device: pages are drawn exactly as on the PDF device into a
// private temporary file, which EndDoc hands to the printer's queue as one
// job with its paper and orientation. Template positions count from the
// paper's corner (no unprintable margin is reported).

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
    std::string m_error;
};
