#pragma once

// The pacemaker ECG module's view: its form (CPMECGForm) made once in the
// frame, the case loaded at every initial update (again after a
// re-analysis, keeping the windows and the pacemaker parameters).

#include "workstation/modules/common/ui/CModuleView.h"

class CPMECGForm;

class CPMECGView : public CModuleView {
public:
    CPMECGForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;
    void FinishLoad() override;

private:
    CPMECGForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CPMECGView);
};
