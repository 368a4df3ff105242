#pragma once

// The VCG module's form: the loop pane under four tabs (the overview, then
// the frontal, right sagittal and horizontal planes), beside it the
// parameter list with the overview's gain, time mark and report choices,
// or on a plane page the wave strip with the playback controls; the common
// column (conclusion = the VCG prompt text, Preview, Print, Close) comes
// from CModuleFormView.
//
// The form owns the case's editor (loops, boundaries, record) and the
// playback; its panes only draw them. Closing writes vcgrpt.kdx (record
// and prompt) and, after boundary edits, DiagnoseF.kdx (CVcgBoundaryEditor).

#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/VcgPlayback.h"

#include <wx/timer.h>

class CVcgLoopPane;
class CVcgWavePane;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxNotebook;
class wxRadioBox;
class wxSlider;
class wxStaticText;

class CVcgForm : public CModuleFormView {
public:
    enum : int {
        kIdTabs = 1368,
        kIdParamList = 1369,
        kIdReportKind = 1370,
        kIdPlaneCheck = 1374, // 1374 ... 1376: F, H, RS
        kIdPlaneLoop = 1391,  // 1391 ... 1393
        kIdGainQrs = 1411,
        kIdGainT = 1412,
        kIdGainP = 1413,
        kIdShow = 1415,
        kIdPlay = 1383,
        kIdPause = 1384,
        kIdStop = 1385,
        kIdRedraw = 1386,
        kIdSpeed = 1387,
        kIdSpeedLabel = 1390,
        kIdLoopGain = 1407,
        kIdOverviewGain = 2267,
        kIdTear = 2365,
    };
    static constexpr int kParamRows = 19;

    CVcgForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount);
    ~CVcgForm() override;

    // Loads the case's averaged Frank beat and its prompt text, as the
    // view's load read the case, and shows them (again after a re-analysis;
    // the windows stay).
    // Opening writes nothing: the record of the loaded boundaries goes onto
    // the case with the window's save.
    void Load();
    // Writes what the window holds onto the case it read. Results: true
    // when every file that had to be written is in place; false with error
    // (outcome, when given, why nothing was put in place).
    bool Save(std::string* error = nullptr, CaseSaveOutcome* outcome = nullptr);

    // 0 the whole report, 1 the plane pages.
    int ReportPart() const override;
    void SetReportPart(int part);

    // The window's commands (public for the tests).
    void SelectTab(int tab);
    int CurrentTab() const;
    void OnPlay();
    void OnPause();
    void OnStop();
    void OnRedraw();
    // One tick of the playback timer.
    void OnTick();
    void SetSpeedPosition(int position);
    int PlaybackPeriod_ms() const { return m_period_ms; }
    void SetTear(int tear);
    void SetOverviewGain(int selection);
    void SetLoopGain(int selection);
    void SetLoopChoice(int choice);
    // The plane pages' choice of the plane p (0 F, 1 H, 2 RS).
    void SetPlanePrint(int plane, bool wanted, int loop);
    VcgPlaneSelection PlaneSelection() const;

    CVcgBoundaryEditor& Editor() { return m_editor; }
    const CVcgPlayback& Playback() const { return m_playback; }
    CVcgLoopPane* LoopPane(int tab) const { return m_loopPanes[tab]; }
    CVcgWavePane* WavePane() const { return m_wavePane; }
    wxListCtrl* ParamList() const { return m_params; }
    wxNotebook* Tabs() const { return m_tabs; }
    bool TimerRunning() const { return m_timer.IsRunning(); }
    // The text of the parameter list's row and column (1 F, 2 RS, 3 H).
    std::string ParamText(int row, int column) const;

    // Whether the prompt fits the page's diagnosis box (region 18 of the
    // whole report, region 1 of a plane page).
    bool ConclusionFits(const ModuleReportJob& job) const override;

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;

private:
    void CreateContent();
    wxWindow* CreateOverviewControls(wxWindow* parent);
    wxWindow* CreatePlaneControls(wxWindow* parent);
    void ShowModeControls();
    // The column's width in a form `formWidth` wide.
    void FitColumn(int formWidth);
    void FillParamList();
    void FitParamColumns();
    // The editor's boundaries or record changed: list and panes follow.
    void BoundariesChanged();
    void UpdatePlayButtons();
    void RestartPlayback();

    CVcgBoundaryEditor m_editor;
    CVcgPlayback m_playback;
    wxTimer m_timer;
    int m_period_ms = 60;
    int m_tear = 1;

    wxNotebook* m_tabs = nullptr;
    CVcgLoopPane* m_loopPanes[4] = {};
    wxPanel* m_column = nullptr;
    int m_tabsNeed_px = 0; // the plane tabs with their names whole
    wxWindow* m_overviewControls = nullptr;
    wxWindow* m_planeControls = nullptr;
    wxListCtrl* m_params = nullptr;
    int m_paramsNeed_px = 0; // the column's width the list's columns need
    wxChoice* m_overviewGain = nullptr;
    wxChoice* m_tearChoice = nullptr;
    wxRadioBox* m_reportKind = nullptr;
    wxCheckBox* m_planeChecks[3] = {};
    wxChoice* m_planeLoops[3] = {};
    wxChoice* m_gainP = nullptr;
    wxChoice* m_gainQrs = nullptr;
    wxChoice* m_gainT = nullptr;
    CVcgWavePane* m_wavePane = nullptr;
    wxRadioBox* m_show = nullptr;
    wxButton* m_play = nullptr;
    wxButton* m_pause = nullptr;
    wxButton* m_stop = nullptr;
    wxButton* m_redraw = nullptr;
    wxSlider* m_speed = nullptr;
    wxStaticText* m_speedLabel = nullptr;
    wxChoice* m_loopGain = nullptr;
};
