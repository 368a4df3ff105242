#pragma once

#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <wx/dialog.h>
#include <wx/window.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class wxButton;
class wxChoice;

// The header line of a comparison pane at (x, y), in the header's font and
// colour: each field's label with its ":", then the field's value.
void DrawCompareHeader(wxDC& dc, int x, int y, const std::vector<std::pair<wxString, wxString>>& fields);

// One pane of the comparison: the Wilson leads of one case on an ECG grid,
// read from its sample file for the visible span at every paint. Drawing
// stays inside the pane and reads only inside the file.
//
// Tools: a ruler and a magnifier (modes shared by every pane for the
// program's run), lead labels that drag a trace up or down, a right-click
// on a label that hides or shows its trace, and a menu in the label column
// with the smart and average arrangements and Show All.
class CCompareWaveView : public wxWindow {
public:
    static constexpr int kLabelColumn = 30;
    static constexpr int kMaxLeads = 18;

    CCompareWaveView(wxWindow* parent);

    void SetCase(const CASE_INFO& record, const std::string& dataPath, const std::string& archiveDir);
    void SetSpeed(int speedIndex);
    void SetGain(int gainIndex);
    void ShowLeadGroup(int group);

    // Arrangements: spread the shown leads evenly, or stack them by the
    // height their traces take in the visible span.
    void AverageArrangement();
    void SmartArrangement();
    void ShowAll();
    // A right-click on a label: hides or shows that lead's trace.
    void ToggleLead(int lead);
    // Moves a lead's baseline (fraction of the wave area's height).
    void MoveLead(int lead, double position);

    double LeadPosition(int lead) const { return m_positions[lead]; }
    bool IsLeadShown(int lead) const { return m_shown[lead]; }
    bool IsLabelShown(int lead) const { return m_labelShown[lead]; }
    int LeadCount() const { return m_leadCount; }
    int Arrangement() const { return m_arrangement; }
    wxRect WaveArea() const;
    // The label of a lead in pane coordinates (empty when not shown).
    wxRect LabelRect(int lead) const;

    // Magnifier: follows the cursor (empty rectangle when off or outside
    // the wave area); the wheel steps the factor 1..10 round; the arrow
    // keys make it narrower, wider, higher or lower.
    void MoveMagnifier(const wxPoint& cursor);
    void WheelMagnifier(int rotation);
    bool ResizeMagnifier(int keyCode);
    wxRect MagnifierRect() const { return m_zoomRect; }

    // Shared by every pane for the program's run.
    static bool s_rulerOn;
    static bool s_zoomOn;
    static int s_zoomFactor;
    static int s_zoomWidth;
    static int s_zoomHeight;

private:
    void OnPaint(wxPaintEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void UpdateScroll();
    void Rearrange();
    int LabelHeight() const;
    int LabelAt(const wxPoint& point) const;
    void DrawGrid(wxDC& dc, const wxRect& rect, int factor) const;
    void DrawWaves(wxDC& dc, const wxRect& rect, const wxRect& clip, int64_t position, int factor,
                   int64_t columnOffset) const;
    // Columns of the visible span and their samples (interleaved frames).
    int ReadColumns(int64_t firstColumn, int width, std::vector<char>& samples) const;

    CASE_INFO m_case;
    std::string m_dataPath;
    std::string m_pacePath;
    // The case's files opened from one state of its folder (StagedCaseFolder.h,
    // rule 7): every paint reads that state.
    std::shared_ptr<CCaseFileSet> m_files = std::make_shared<CCaseFileSet>();
    int m_leadCount = 12;
    int m_speedIndex = 1;
    int m_gainIndex = 1;
    int m_paceOffset = 0;
    int m_arrangement = 0; // 0 average, 1 smart
    std::vector<bool> m_shown;
    std::vector<bool> m_labelShown;
    std::vector<double> m_positions;
    int m_selectedLead = -1;
    int m_grabOffset = 0;
    bool m_dragging = false;
    wxPoint m_rulerStart, m_rulerEnd;
    wxRect m_zoomRect;
    wxPoint m_zoomCursor;
};

// The comparison of two to nine cases side by side with one speed, one
// gain and one set of lead groups for all panes.
class CCompareCaseDlg : public wxDialog {
public:
    CCompareCaseDlg(wxWindow* parent, const std::vector<CASE_INFO>& cases, const std::string& archiveDir);

    const std::vector<CCompareWaveView*>& GetPanes() const { return m_panes; }
    // The ruler and magnifier buttons: each turns its mode over and the
    // other one off.
    void ToggleRuler();
    void ToggleZoom();

private:
    std::vector<CCompareWaveView*> m_panes;
    wxChoice *m_speed = nullptr, *m_gain = nullptr;
    wxButton *m_ruler = nullptr, *m_zoom = nullptr;
    std::vector<wxButton*> m_groups;
};
