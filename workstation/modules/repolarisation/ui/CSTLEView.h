#pragma once

// The ST-level module's view: it makes the form once and loads the case
// into it at every initial update (again after a re-analysis, keeping the
// typed conclusion); on close it writes stle.kdx.

#include "workstation/modules/common/ui/CModuleView.h"

class CStleForm;

class CSTLEView : public CModuleView {
public:
    CStleForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CStleForm* m_form = nullptr;
    bool m_loaded = false;

    wxDECLARE_DYNAMIC_CLASS(CSTLEView);
};
