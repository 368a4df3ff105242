#pragma once

// The abnormal-value thresholds: the normal ranges of fifteen measurements
// for men and women, read from AbnormalParams.ini when the dialog opens and
// written back exactly as typed at OK. Cancel writes nothing.

#include "workstation/settings/CAbnormalParams.h"

#include <wx/dialog.h>

#include <array>
#include <string>

class wxTextCtrl;

class CDlgAbnormalParamSet : public wxDialog {
public:
    CDlgAbnormalParamSet(wxWindow* parent, std::string programDir);

    // The edit of a measurement's bound: sex 0 male, 1 female; bound 0
    // lower, 1 upper.
    wxTextCtrl* Edit(int sex, int measurement, int bound) const;
    // Takes the edits and writes the file. Results: true when it holds them.
    bool OnOk();
    // Results: the outcome of the last OK.
    bool Saved() const { return m_saved; }

private:
    std::string m_programDir;
    std::array<std::array<wxTextCtrl*, CAbnormalParams::kKeyCount>, 2> m_edits {};
    bool m_saved = false;
};
