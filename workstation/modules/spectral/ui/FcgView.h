#pragma once

// The FCG module's view and form (language section IDD_FCGDLG): four tabs
// of the spectrum display on the left (scores, lead pair, limb-lead and
// chest-lead spectra); on the right the cardiac-axis wheel with the case's
// QRS axis, the command that takes the finding of the current scores into
// the conclusion, and the common module commands (the conclusion with its
// terms, Preview, Print, print style, Close).
//
// The conclusion is the text after the table of FcgDiag.kdx: shown when the
// module opens, written back when it closes (and before a re-analysis).
// Releasing the mouse in a tab computes the scores again but never touches
// what the user typed; only the Findings command replaces it. The view
// parameters (fundamental, scale, lead pair) are written into FcgParam.kdx
// when it exists and taken back when the module opens again.

#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/modules/spectral/ui/FcgTabView.h"

#include <array>

class wxBookCtrlEvent;
class wxButton;
class wxNotebook;
class CFcgAxisWheel;

class CFcgForm : public CModuleFormView {
public:
    static constexpr int kIdTabs = 228;
    static constexpr int kIdFindings = 2274;

    CFcgForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount,
             const ModuleFormOptions& options, CFcgSpectra& spectra);

    // Computes the module's results again (the first time, and after a
    // re-analysis) and shows them; the stored conclusion is taken on the
    // first load, and after a re-analysis only with SetFcgCondition on.
    void LoadData(bool reanalysing);
    // Writes the conclusion into FcgDiag.kdx and the view parameters into
    // an existing FcgParam.kdx. Results: true when every file was written.
    bool SaveData();

    // The explicit command: the finding of the current scores becomes the
    // conclusion.
    void TakeFindings();
    void SelectTab(int tab);
    int CurrentTab() const { return m_tab; }
    int ReportPart() const override { return m_tab == 0 ? 0 : 1; }
    CFcgTabView* TabView(int tab) const { return m_tabs[static_cast<size_t>(tab)]; }
    wxNotebook* Tabs() const { return m_notebook; }
    double AxisAngle() const { return m_axisAngle_rad; }
    // The message shown when the samples could not be read (empty: none).
    const std::string& ReadError() const { return m_readError; }

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;
    // Page A's diagnosis block holds the conclusion; page B shows none.
    bool ConclusionFits(const ModuleReportJob& job) const override;

private:
    void OnTabChanged(wxBookCtrlEvent& event);
    void RefreshTabs();

    CFcgSpectra& m_spectra;
    wxNotebook* m_notebook = nullptr;
    std::array<CFcgTabView*, 4> m_tabs {};
    CFcgAxisWheel* m_wheel = nullptr;
    wxButton* m_findings = nullptr;
    int m_tab = 0;
    double m_axisAngle_rad = 0.0;
    bool m_loaded = false;
    std::string m_readError;
};

class CFcgView : public CModuleView {
public:
    void SaveData() override;
    CFcgForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    CFcgSpectra& Spectra() { return m_spectra; }

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CFcgSpectra m_spectra;
    CFcgForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CFcgView);
};
