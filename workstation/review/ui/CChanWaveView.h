#pragma once

// The wave pane of the 12-lead review: the base wave view with the lead
// layout of the review's control pane.

#include "workstation/review/ui/CWaveView.h"

class CChanWaveView : public CWaveView {
public:
    using CWaveView::CWaveView;

    // Lets the control pane re-arrange its lead rows and labels.
    void OnScrollPosChanged(int leadSort) override;
};
