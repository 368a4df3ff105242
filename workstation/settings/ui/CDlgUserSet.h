#pragma once

// The user switch: prompt when a chest lead is off.

#include "workstation/settings/ui/CSwitchSetDlg.h"

class CDlgUserSet : public CSwitchSetDlg {
public:
    // `programDir` ends with '/'.
    CDlgUserSet(wxWindow* parent, std::string programDir);
};
