#pragma once

// The HRT module's view and form: a tool strip (speed, gain and its lead
// pages, heart rate and beat of the wave pane, Previous, Next, Average,
// Measure), the case's leads (CHRTWaveView) over the turbulence display
// (CHRTGraphView), and the common module commands on the right (Preview,
// Print, print style, Send).
//
// Rules:
// 1. Stepping moves the wave pane to the shown event's window.
// 2. Closing with Close or the frame keeps the shown event in hrt.kdx; a
//    re-analysis first keeps it, then finds the events again.

#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/review/ui/CWaveView.h"

#include <array>
#include <functional>

class CHRTGraphView;
class wxButton;
class wxChoice;
class wxTextCtrl;

// The case's leads in one column, as the review draws them.
class CHRTWaveView : public CWaveView {
public:
    using CWaveView::CWaveView;
};

// The lead names beside the waves, each at its lead's place; a right click
// on a name hides or shows the lead.
class CHRTLeadColumn : public wxWindow {
public:
    CHRTLeadColumn(wxWindow* parent, int leadCount, const std::array<int, 18>& shown,
                   const std::array<double, 18>& positions);
    // The lead whose name is under y; -1 for none.
    int LeadAt(int y) const;
    // The waves whose leads the names follow.
    void SetWaves(const CWaveView* waves) { m_waves = waves; }
    std::function<void(int lead)> onToggle;

private:
    int NameY(int lead) const;
    void OnPaint(wxPaintEvent& event);
    int m_leadCount;
    const std::array<int, 18>& m_shown;
    const std::array<double, 18>& m_positions;
    const CWaveView* m_waves = nullptr;
};

class CHRTForm : public CModuleFormView {
public:
    enum : int {
        kIdSpeed = 2086,
        kIdGain = 2087,
        kIdHeartRate = 2091,
        kIdBeat = 2092,
        kIdPage1 = 2093, // ... 2096
        kIdPrevious = 2097,
        kIdNext = 2098,
        kIdMeasure = 2100,
        kIdAverage = 2107,
        kIdSmartArrangement = 40040,
        kIdEvenArrangement = 40041,
        kIdShowAll = 40042,
    };

    CHRTForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount);

    void Load();
    bool Save();

    void OnPrevious() { StepEvent(-1); }
    void OnNext() { StepEvent(+1); }
    void OnAverage();
    void OnMeasure();
    // Gain entry g (0 .. 8): the page buttons it offers, then page 1.
    void OnGain(int entry);
    void OnSpeed(int entry);
    // Page p (1 .. 4) of the gain's pages: the leads it shows.
    void ShowPage(int page);
    // The leads placed by their heights (mode 0) or evenly (1); with
    // showAll every lead is shown first.
    void Arrange(int mode, bool showAll);
    int Arrangement() const { return m_arrangement; }

    CHRTGraphView* Graph() const { return m_graph; }
    CHRTWaveView* Waves() const { return m_waves; }
    CHRTLeadColumn* LeadNames() const { return m_names; }
    int CurrentPage() const { return m_page; }
    // Results: the leads shown (1) and hidden (0).
    const std::array<int, 18>& LeadsShown() const { return m_shown; }
    // Pages of a gain entry and leads a page, for lead count leads.
    static void PagesOfGain(int entry, int leads, int& pages, int& perPage);

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;

private:
    void StepEvent(int step);
    // Shows or hides a lead by its name (a right click).
    void ToggleLead(int lead);
    void EnableEventCommands();

    CHRTWaveView* m_waves = nullptr;
    CHRTLeadColumn* m_names = nullptr;
    CHRTGraphView* m_graph = nullptr;
    wxChoice* m_speed = nullptr;
    wxChoice* m_gain = nullptr;
    wxTextCtrl* m_heartRate = nullptr;
    wxTextCtrl* m_beat = nullptr;
    std::array<wxButton*, 4> m_pages {};
    int m_page = 1;
    int m_arrangement = 0;
    std::array<int, 18> m_shown {};
    std::array<double, 18> m_positions {};
};

class CHRTView : public CModuleView {
public:
    CHRTForm* Form() const { return m_form; }
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CHRTForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CHRTView);
};
