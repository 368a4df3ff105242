#pragma once

// The HRT module's view and form: a tool strip (speed, gain and its lead
// pages, heart rate and beat of the wave pane, Previous, Next, Average,
// Measure), the case's leads (CHRTWaveView) over the turbulence display
// (CHRTGraphView), and the common module commands on the right (Preview,
// Print, print style, Send).
//
// Rules:
// 1. Stepping moves the wave pane to the shown event's window.
// 2. The Close button keeps the shown event in hrt.kdx; any other close
//    (the frame's close box, the next module) leaves the file as it was. A
//    re-analysis first keeps it, then finds the events again.

#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/review/ui/CWaveView.h"

#include <vector>

class CHRTGraphView;
class CModuleLeadColumn;
class wxButton;
class wxChoice;
class wxTextCtrl;

// The case's leads in one column, as the review draws them.
class CHRTWaveView : public CWaveView {
public:
    using CWaveView::CWaveView;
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
    };

    CHRTForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount);

    // Shows the case as the view's load read it (CaseState()).
    void Load();
    // Keeps the shown event, or removes the file of a case without events
    // (CHRTGraphView::Save: what Load found goes into the case only here,
    // opening writes nothing); a case changed under the window is told.
    // Results: true when saved.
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
    // showAll every lead of the current page is shown first.
    void Arrange(int mode, bool showAll);
    int Arrangement() const;
    // Saves the shown event, then closes the module.
    void OnCloseCommand() override;

    CHRTGraphView* Graph() const { return m_graph; }
    CHRTWaveView* Waves() const { return m_waves; }
    CModuleLeadColumn* LeadNames() const { return m_names; }
    int CurrentPage() const { return m_page; }
    // Results: the leads shown (1) and hidden (0).
    const std::vector<int>& LeadsShown() const;
    // Pages of a gain entry and leads a page, for lead count leads.
    static void PagesOfGain(int entry, int leads, int& pages, int& perPage);

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;

private:
    void StepEvent(int step);
    void EnableEventCommands();

    CHRTWaveView* m_waves = nullptr;
    CModuleLeadColumn* m_names = nullptr;
    CHRTGraphView* m_graph = nullptr;
    wxChoice* m_speed = nullptr;
    wxChoice* m_gain = nullptr;
    wxTextCtrl* m_heartRate = nullptr;
    wxTextCtrl* m_beat = nullptr;
    std::array<wxButton*, 4> m_pages {};
    int m_page = 1;
};

class CHRTView : public CModuleView {
public:
    CHRTForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override { return m_form; }
    void SaveData() override;
    // The Close button has saved; other closes keep hrt.kdx as it was.
    void SaveOnClose() override {}

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CHRTForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CHRTView);
};
