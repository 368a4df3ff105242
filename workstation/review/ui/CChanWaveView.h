#pragma once

// The wave pane of the 12-lead review: the base wave view with the lead
// layout of the review's control pane.

#include "workstation/report/CReportGenerator.h"
#include "workstation/review/ui/CWaveView.h"

#include <string>

class CChanWaveView : public CWaveView {
public:
    using CWaveView::CWaveView;

    // Lets the control pane re-arrange its lead rows and labels.
    void OnScrollPosChanged(int leadSort) override;
    void SetUseCustom12(int on) { m_useCustom12 = on; }

    // The report state that printing reads.
    CReportGenerator m_report;
    int m_useCustom12 = 0;
    int m_useCustomSingle = 0;
    std::string m_customTemplatePath;
    int m_eventMode = 0;
};
