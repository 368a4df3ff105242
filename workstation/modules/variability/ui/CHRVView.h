#pragma once

// The HRV module's view and form: on the left two tabs of plot panes (the
// Poincare plot, the difference scatter, the spectrum in hertz, the two
// histograms and an empty pane; the five-minute tachogram over the
// heart-rate trend on which its segment is chosen), below them the case's
// sampling data with the NN intervals used and those left out, the table
// of the 15 measures and the short-recording caveats; on the right the
// common module commands (conclusion, Preview, Print, print style).
//
// Rules:
// 1. One HRV calculation per loading (the opening and each re-analysis):
//    the panes, the table, the report and the hrv.kdx written on closing
//    all come from it.
// 2. The conclusion is read from hrv.kdx at loading and written back with
//    the results when the view saves (closing, or before a re-analysis).

#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/modules/variability/HrvDisplay.h"

#include <array>

#include <wx/font.h>
#include <memory>
#include <string>

class CHRVDotView;
class wxNotebook;
class wxStaticText;

// The 15 measures: a header, the value and the unit of each, in as many
// rows as the width needs.
class CHrvParamTable : public wxWindow {
public:
    explicit CHrvParamTable(wxWindow* parent);
    void SetValues(const double* params, unsigned caveats, bool computed);
    // Results: the header, value and unit texts of a measure (HrvParam).
    const std::array<wxString, 3>& Cell(int param) const { return m_cells[static_cast<size_t>(param)]; }

private:
    void OnPaint(wxPaintEvent& event);
    static wxFont TableFont();
    static int PerRow(int width);
    int LineHeight() const;
    int NeededHeight(int width) const;
    std::array<std::array<wxString, 3>, kHrvParamCount> m_cells;
};

class CHRVForm : public CModuleFormView {
public:
    CHRVForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount);
    ~CHRVForm() override;

    // Runs the calculation on the current case and shows it; the conclusion
    // comes from hrv.kdx.
    void Load();
    // Writes hrv.kdx from the shown calculation with the conclusion, through
    // the case store's stage (SaveHrvFile). Results: true when written (or
    // nothing was loaded).
    bool Save();

    std::shared_ptr<const HrvDisplay> Display() const { return m_display; }
    CHRVDotView* Pane(int kind) const { return m_panes[static_cast<size_t>(kind)]; }
    wxNotebook* Tabs() const { return m_tabs; }
    CHrvParamTable* Table() const { return m_table; }
    wxString InfoText() const;
    wxString CaveatText() const;

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;
    bool ConclusionFits(const ModuleReportJob& job) const override;

private:
    void ShowSampleInfo();

    wxNotebook* m_tabs = nullptr;
    std::array<CHRVDotView*, 8> m_panes {};
    std::array<wxStaticText*, 8> m_info {};
    CHrvParamTable* m_table = nullptr;
    wxStaticText* m_caveats = nullptr;
    std::shared_ptr<const HrvDisplay> m_display;
    std::unique_ptr<CCalcHRV> m_calc;
};

class CHRVView : public CModuleView {
public:
    CHRVForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override { return m_form; }
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CHRVForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CHRVView);
};
