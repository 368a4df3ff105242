#pragma once

// The wave pane of the 12-lead review: the base wave view with the lead
// layout of the review's control pane.

#include "workstation/report/CReportGenerator.h"
#include "workstation/review/ui/CWaveView.h"

#include <functional>
#include <string>

class wxMenu;

class CChanWaveView : public CWaveView {
public:
    // The lead menu of the wave area: one command per lead of the case.
    static constexpr int kSingleLeadCommand = 1574;

    CChanWaveView(wxWindow* parent, wxWindowID id = wxID_ANY);

    // Lets the control pane re-arrange its lead rows and labels.
    void OnScrollPosChanged(int leadSort) override;
    void SetUseCustom12(int on) { m_useCustom12 = on; }
    // Fills `menu` with the single-lead report commands of the case's leads.
    void FillSingleLeadMenu(wxMenu& menu) const;

    // A single-lead report chosen from the lead menu (the lead's index).
    std::function<void(int lead)> onSingleLead;

    // The report state that printing reads.
    CReportGenerator m_report;
    int m_useCustom12 = 0;
    int m_useCustomSingle = 0;
    std::string m_customTemplatePath;
    int m_eventMode = 0;
    int m_reportKind = 1; // 1 the 12-lead report, 0 a single-lead report
    int m_singleLead = 0; // the lead of a single-lead report

private:
    void OnContextMenu(wxContextMenuEvent& event);
};
