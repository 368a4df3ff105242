#pragma once

#include "workstation/casestore/CaseInfo.h"

#include <wx/dialog.h>
#include <wx/window.h>

#include <string>
#include <vector>

class wxButton;
class wxChoice;

// One pane of the comparison: the Wilson leads of one case on an ECG grid,
// read from its sample file for the visible span at every paint. Drawing
// stays inside the pane and reads only inside the file.
class CCompareWaveView : public wxWindow {
public:
    CCompareWaveView(wxWindow* parent);

    void SetCase(const CASE_INFO& record, const std::string& dataPath, const std::string& archiveDir);
    void SetSpeed(int speedIndex);
    void SetGain(int gainIndex);
    void ShowLeadGroup(int group);

    // Shared by every pane for the program's run.
    static bool s_rulerOn;

private:
    void OnPaint(wxPaintEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void UpdateScroll();
    wxRect WaveArea() const;

    CASE_INFO m_case;
    std::string m_dataPath;
    int m_leadCount = 12;
    int m_speedIndex = 1;
    int m_gainIndex = 1;
    int m_paceOffset = 0;
    std::vector<bool> m_shown;
    bool m_dragging = false;
    wxPoint m_rulerStart, m_rulerEnd;
};

// The comparison of two to nine cases side by side with one speed, one
// gain and one set of lead groups for all panes.
class CCompareCaseDlg : public wxDialog {
public:
    CCompareCaseDlg(wxWindow* parent, const std::vector<CASE_INFO>& cases, const std::string& archiveDir);

    const std::vector<CCompareWaveView*>& GetPanes() const { return m_panes; }

private:
    std::vector<CCompareWaveView*> m_panes;
    wxChoice *m_speed = nullptr, *m_gain = nullptr;
    std::vector<wxButton*> m_groups;
};
