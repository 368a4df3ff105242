#pragma once

// The HRT module's result display: the turbulence tachogram of the shown
// event, or of the average of all events with each position's range and
// its maximum, mean and minimum, on the left; the case's beat counts, the
// shown window's TO (percent) and TS (ms per RR interval) and the risk
// rows on the right. It steps through the events and keeps hrt.kdx in
// step with what it shows.
//
// Rules:
// 1. Every loading (the opening and each re-analysis) finds the case's
//    events afresh, so stepping never reads windows of a beat file that
//    has changed; a stored event index that is not one of them is not
//    taken (the file is made again).
// 2. Without events the file is removed and nothing is stepped or saved.

#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/HrtDisplay.h"
#include "workstation/modules/variability/HrtResultFile.h"

#include <wx/window.h>

#include <string>

class CHRTGraphView : public wxWindow {
public:
    explicit CHRTGraphView(wxWindow* parent);

    // Finds the events of the case (paths, leadCount) and loads or makes
    // its hrt.kdx; age is the patient's age text (its leading number).
    void Load(int leadCount, const CasePaths& paths, const std::string& age);
    // Next (+1) and previous (-1) event. Results: true when an event was
    // read (the view shows it); false leaves everything as it was.
    bool Step(int step);
    void ShowAverage();
    // Writes hrt.kdx with the shown event. Results: true when written or
    // when there are no events (nothing to keep).
    bool Save();

    bool HasEvents() const { return !m_noEvents; }
    bool ShowsAverage() const { return m_average; }
    int EventCount() const { return m_contents.eventCount; }
    int ShownEvent() const { return m_contents.eventIndex; }
    // The first beat record of the shown event's window (0 for the average).
    int ShownFirstBeat() const;
    const HrtFileContents& Contents() const { return m_contents; }
    const HrtBeatCounts& BeatCounts() const { return m_counts; }
    int Age() const { return m_age; }

private:
    void OnPaint(wxPaintEvent& event);
    void DrawChart(wxDC& dc, const wxRect& area);
    void DrawPanel(wxDC& dc, const wxRect& area);

    CCalcHRT m_calc;
    HrtFileContents m_contents;
    HrtBeatCounts m_counts;
    std::string m_path;
    int m_age = 0;
    bool m_average = false;
    bool m_noEvents = true;
};
