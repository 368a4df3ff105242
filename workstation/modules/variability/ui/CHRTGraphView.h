#pragma once

// The HRT module's result display: the turbulence tachogram of the shown
// event, or of the average of all events with each position's range and
// its maximum, mean and minimum, on the left; the case's beat counts, the
// shown window's TO (percent) and TS (ms per RR interval) and the risk
// rows on the right, as wide as they need and the view no lower. It steps
// through the events and keeps hrt.kdx in step with what it shows.
//
// Rules:
// 1. Every loading (the opening and each re-analysis) finds the case's
//    events afresh, so stepping never reads windows of a beat file that
//    has changed; a stored event index that is not one of them is not
//    taken (the file is made again).
// 2. Without events the file is removed and nothing is stepped or saved.

#include "workstation/casestore/CaseReadState.h"
#include "workstation/core/ui/CDrawnTexts.h"
#include "workstation/modules/variability/CCalcHRT.h"
#include "workstation/modules/variability/HrtDisplay.h"
#include "workstation/modules/variability/HrtResultFile.h"

#include <wx/window.h>

#include <memory>
#include <string>
#include <vector>

class CHRTGraphView : public wxWindow, public CDrawnTexts {
public:
    explicit CHRTGraphView(wxWindow* parent);

    // Finds the events of the case as the window read it (leadCount) and
    // reads its hrt.kdx or computes it (FindHrtFile), writing nothing;
    // every later step reads that state too. age is the patient's age
    // text (its leading number).
    void Load(int leadCount, std::shared_ptr<CCaseReadState> state, const std::string& age);
    // Writes the file Load computed, or removes it without events, onto
    // the case it read (StoreHrtFile). Results: Saved when the case holds
    // it; otherwise why not (error, when given, names the file and why).
    CaseSaveOutcome StoreFound(std::string* error = nullptr);
    // Next (+1) and previous (-1) event. Results: true when an event was
    // read (the view shows it); false leaves everything as it was.
    bool Step(int step);
    void ShowAverage();
    // Writes hrt.kdx with the shown event onto the case it read
    // (SaveHrtFile); without events, removes the file the case read holds
    // (StoreFound). Results: Saved when the case holds it; otherwise why
    // not (error, when given, names the file and why).
    CaseSaveOutcome Save(std::string* error = nullptr);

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
    // A row of the result panel, a separator line below it where flagged.
    struct PanelRow {
        wxString text;
        wxColour colour;
        bool separatorAfter = false;
    };
    static constexpr int kPanelTop_px = 4;
    static constexpr int kPanelTextLeft_px = 15; // from the panel's left edge
    static constexpr int kPanelTextRight_px = 4;
    static constexpr int kSeparator_px = 6;
    static constexpr int kLeastHeight_px = 200;

    void OnPaint(wxPaintEvent& event);
    void DrawChart(wxDC& dc, const wxRect& area);
    void DrawPanel(wxDC& dc, const wxRect& area);
    wxFont PanelFont() const;
    std::vector<PanelRow> PanelRows() const;
    // The panel as wide as its widest row (between a fifth and half of the
    // view) and as high as its rows, in the DC's panel font.
    int PanelWidth(wxDC& dc, int clientWidth) const;
    int PanelHeight(wxDC& dc) const;
    int PanelLineHeight(wxDC& dc) const;
    void UpdateMinSize();

    CCalcHRT m_calc;
    HrtFileContents m_contents;
    HrtBeatCounts m_counts;
    std::shared_ptr<CCaseReadState> m_case;        // what Load read
    HrtFileOutcome m_found = HrtFileOutcome::Read; // what Load left for StoreFound
    int m_age = 0;
    bool m_average = false;
    bool m_noEvents = true;
};
