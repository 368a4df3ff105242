#pragma once

// The pacemaker ECG module's view: its form (CPMECGForm) made once in the
// frame, the case loaded at every initial update (again after a
// re-analysis, keeping the windows and the pacemaker parameters); classes
// a load made are saved when the window closes.

#include "workstation/modules/common/ui/CModuleView.h"

class CPMECGForm;

class CPMECGView : public CModuleView {
public:
    CPMECGForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    // The classes the load made go into the case when the window closes.
    void SaveOnClose() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;
    void FinishLoad() override;

private:
    CPMECGForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CPMECGView);
};
