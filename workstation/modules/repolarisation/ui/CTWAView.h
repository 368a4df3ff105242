#pragma once

// The T-wave alternans module's form (dialog 379, language section
// IDD_TWA_FORM): it holds no analysis and reads or writes no case file. It
// says so, and keeps the form's OK and Cancel, which change nothing; Close
// closes the module as the other modules' Close does.

#include "workstation/modules/common/ui/CModuleView.h"

class wxButton;
class wxPanel;

class CTWAView : public CModuleView {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    static constexpr int kIdClose = 2069;

    wxPanel* Form() const { return m_form; }

protected:
    void CreateWindows(wxWindow* frame) override;

private:
    wxPanel* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CTWAView);
};
