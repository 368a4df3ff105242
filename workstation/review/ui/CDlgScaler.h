#pragma once

// The caliper and re-analysis dialog: the case's beats found again, the
// averaged beat of the chosen leads with the six wave points to drag, the
// intervals they give, Analyse and, on OK, the diagnosis files rewritten.

#include "workstation/review/CaliperSession.h"
#include "workstation/review/ModuleRefresh.h"

#include <wx/dialog.h>

class wxStaticText;
class wxToggleButton;
class wxButton;
class wxChoice;

class CDlgScaler : public wxDialog {
public:
    // Runs the re-analysis of the case at once; `autoAccept` confirms it
    // without waiting for the user (after a lead swap); `paced`: the case's
    // pace field is "1".
    CDlgScaler(wxWindow* parent, const CasePaths& paths, int sampleFashion, const AnalysisSettings& analysis,
               const InterpretationSettings& interpretation, bool autoAccept, bool paced = false);
    ~CDlgScaler() override;

    bool Opened() const { return m_opened; }
    CCaliperSession& Session() { return m_session; }
    // Results: true when the files were written.
    bool Accept();
    // 3 for the Frank leads, else the Wilson lead count of the case.
    int GetLeadCount(bool frank) const;

    // The module results of the case (workstation/review/ModuleRefresh.h),
    // for the lead count of the shown lead system.
    bool RefreshModuleResults(int leadCount);
    bool WriteHrvResult(const std::string& path);
    bool WriteHfeResult(int beats, const std::string& path);
    bool WriteVcgResult(const std::string& path);
    bool WriteQtResult(int beats, const std::string& path);
    bool WriteVlpResult(int beats, const std::string& path);
    bool WriteHrtResult(const std::string& path);
    bool ResetStleResult(const std::string& path);
    bool ResetTvcgResult(int beats, const std::string& path);
    bool WriteFcgResult(int leadCount);

private:
    void FillLeadChoices();
    void OnPaintWaves(wxPaintEvent& event);
    void UpdateCaptions();
    CModuleRefresh& Refresher();

    CCaliperSession m_session;
    CModuleRefresh m_refresh;
    int m_sampleFashion = 0;
    bool m_opened = false;
    wxWindow* m_waves = nullptr;
    wxStaticText* m_captions = nullptr;
    wxToggleButton* m_leadOn[19] = {};
    wxButton* m_btnVcg = nullptr;
    wxChoice* m_leadChoice = nullptr;
    AnalysisSettings m_analysis;
    int m_nShownLead = 0;
    int m_dragMarker = -1;
    int m_grabOffset = 0;
};
