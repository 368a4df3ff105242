#pragma once

// The SAECG module's view: its form (CVLPFormView) fills the frame; the
// case is loaded at every initial update (after a re-analysis with the
// beats selected afresh and what the user entered kept) and saved when the
// document closes or a re-analysis begins.

#include "workstation/modules/common/ui/CModuleView.h"

class CVLPFormView;

class CVLPView : public CModuleView {
public:
    CVLPFormView* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CVLPFormView* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CVLPView);
};
