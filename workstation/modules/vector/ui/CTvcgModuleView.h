#pragma once

// The TVCG module's view: makes the form (CTvcgFormView) in its frame once,
// loads the case's Frank files into it at every initial update (again
// after a re-analysis) and has it write the selection and, after a change,
// the Frank averaged beat when the module closes or the case is analysed
// again.

#include "workstation/modules/common/ui/CModuleView.h"

class CTvcgFormView;

class CTvcgModuleView : public CModuleView {
public:
    CTvcgFormView* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CTvcgFormView* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CTvcgModuleView);
};
