#pragma once

// The print preview of a module's report: its pages as pictures, one under
// the other, in a window that fits the screen, with Print (ends the window
// with wxID_PRINT) and Close.

#include "workstation/report/ReportDC.h"

#include <wx/dialog.h>

#include <vector>

class CModulePreview : public wxDialog {
public:
    CModulePreview(wxWindow* parent, const wxString& title, const std::vector<RgbImage>& pages);

    int PageCount() const { return m_pages; }

private:
    int m_pages = 0;
};
