#pragma once

// The hidden About box opened by a service code typed on the start page.
// Texts from language section IDD_POPDLG_ECG.

#include <wx/dialog.h>

class CPopDlg : public wxDialog {
public:
    explicit CPopDlg(wxWindow* parent);
};
