#pragma once

// The About box of the Help menu: the program icon, the product line and
// OK, under the title "About Corvella".

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
};
