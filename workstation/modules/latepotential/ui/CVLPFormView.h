#pragma once

// The SAECG form: the overview (RR trend, recording strip and its pages)
// and the two analysis modes (averaged leads over the time-domain or the
// frequency-domain pane), the result list, the module's commands
// (Auto_Check, Wave Affirm, Time Domain Analysis, Frequency Domain
// Analysis, Diagnose) and the common ones of CModuleFormView.
//
// It owns the analysis of the case (CVlpAnalysis) and the recording's
// beat table (CSaecgRecording). Every change a pane reports is computed
// here once; the panes then paint from the results.

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/latepotential/CVlpAnalysis.h"
#include "workstation/modules/latepotential/SaecgRecording.h"

#include <functional>
#include <string>
#include <vector>

class CVLPRRTrendView;
class CVLPTimeOrFreView;
class CVLPWaveView;
class CVLPXYZView;
class wxDialog;
class wxListCtrl;
class wxNotebook;
class wxPanel;

class CVLPFormView : public CModuleFormView {
public:
    enum : int {
        kIdAutoCheck = 1506,
        kIdWaveAffirm = 1441,
        kIdTimeDomain = 32819 - 20000, // numbers above 0x7fff moved down for the toolkit
        kIdFrequencyDomain = 1490,
        kIdDiagnose = 2099,
        kIdList = 1499,
        kIdTab = 1498,
    };
    enum Mode : int { kOverview = 0, kTimeDomain = 1, kFrequencyDomain = 2 };

    CVLPFormView(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module);

    // The case's data: the beat table, the selection and marks of vlp.kdx,
    // the conclusion of vlp.diag, then the analysis. While reanalysing the
    // beats are selected afresh and what the user entered is kept.
    void LoadCase(bool reanalysing);
    // vlp.kdx and vlp.diag (the conclusion only when it changed).
    // Results: true when both are in place.
    bool SaveCase();

    // --- The module's commands -------------------------------------------
    void SetMode(int mode);
    int GetMode() const { return m_nMode; }
    void OnAutoCheck();
    // Runs the auto-check's selection with the dialog's percentages.
    void AutoSelect(int upperPercent, int lowerPercent);
    void OnDiagnose();

    // --- What the panes report -------------------------------------------
    void SetBeatFlags(const std::vector<int>& flags);
    void ToggleBeat(int beat);
    void SetFilter(int filter);
    void SetGain(int gain);
    void SetLeadMarkers(int on, int off);
    void SetWindowStart(int start);
    void SetMagnitudeMarkers(int on, int off);
    // The trend pane's click: the strip turns to the beat.
    void ShowBeat(int beat);
    void SelectPage(int page);
    // The strip's page count changed (its width did): the tabs follow.
    void RebuildPageTabs();

    CVlpAnalysis& Analysis() { return m_analysis; }
    const CSaecgRecording& Recording() const { return m_recording; }
    const std::vector<int>& Flags() const { return m_analysis.m_beatFlags; }
    int AutoUpper() const { return m_nAutoUpper; }
    int AutoLower() const { return m_nAutoLower; }

    // The result list's value of row (0..7), and its label.
    std::string ListValue(int row) const;
    std::string ListLabel(int row) const;

    CVLPRRTrendView* TrendPane() const { return m_trend; }
    CVLPWaveView* WavePane() const { return m_wave; }
    CVLPXYZView* LeadPane() const { return m_leads; }
    CVLPTimeOrFreView* SpectrumPane() const { return m_spectrum; }
    wxNotebook* PageTabs() const { return m_tabs; }

    // What a test answers instead of the modal dialogs of Auto_Check and
    // Diagnose: the dialog, shown and ended with a result.
    std::function<int(wxDialog& dialog)> onModal;

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;
    bool ConclusionFits(const ModuleReportJob& job) const override;

private:
    void CreatePanes();
    void ShowResults();
    void RefreshPanes();
    int ShowModal(wxDialog& dialog);
    wxString Text(const char* key, const char* english) const;

    CVlpAnalysis m_analysis;
    CSaecgRecording m_recording;
    int m_nMode = kOverview;
    int m_nAutoUpper = 10;
    int m_nAutoLower = 10;
    int m_nSelectedCount = 0;
    // Maximum, minimum and mean RR (ms), selected and rejected beats.
    int m_rrStats[5] = {};

    wxPanel* m_overview = nullptr;
    wxPanel* m_analysisPanel = nullptr;
    wxListCtrl* m_list = nullptr;
    wxNotebook* m_tabs = nullptr;
    CVLPRRTrendView* m_trend = nullptr;
    CVLPWaveView* m_wave = nullptr;
    CVLPXYZView* m_leads = nullptr;
    CVLPTimeOrFreView* m_spectrum = nullptr;
};
