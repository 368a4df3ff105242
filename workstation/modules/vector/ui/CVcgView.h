#pragma once

// The VCG module's view: its form (CVcgForm) in the module's frame. The
// data are loaded at every initial update (again after a re-analysis) and
// written when the module closes.

#include "workstation/modules/common/ui/CModuleView.h"

class CVcgForm;

class CVcgView : public CModuleView {
public:
    CVcgForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CVcgForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CVcgView);
};
