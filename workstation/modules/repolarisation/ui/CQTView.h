#pragma once

// The QT-dispersion module's view: it makes the form once and loads the
// document's data into it at every initial update (again after a
// re-analysis, keeping the typed conclusion); on close it saves qt.kdx, the
// marks of every beat and QT.diag.

#include "workstation/modules/common/ui/CModuleView.h"

class CQtForm;

class CQTView : public CModuleView {
public:
    CQtForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CQtForm* m_form = nullptr;
    bool m_loaded = false;

    wxDECLARE_DYNAMIC_CLASS(CQTView);
};
