#pragma once

// The factory switch: whether the check time of a stored case may change
// when it is edited or recorded again.

#include "workstation/settings/ui/CSwitchSetDlg.h"

class CDlgFactorySet : public CSwitchSetDlg {
public:
    // `programDir` ends with '/'.
    CDlgFactorySet(wxWindow* parent, std::string programDir);
};
