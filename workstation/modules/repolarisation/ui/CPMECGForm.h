#pragma once

// The pacemaker ECG module's form: a strip of speed, gain, heart rate,
// beat, page, navigation, ruler and Setting commands over the lead-name
// column and the wave pane, and one row with the eight pacing ratios of the
// case under them; Preview, Print and Close in the common command column.
// A case without a pacemaker shows "--" for the ratios and no pace strip.
// Setting edits the pacemaker parameters and, for a paced case, classifies
// the beats again with them; the ratios shown are the ones saved and the
// ones the report prints.

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/repolarisation/CCalcPMEcg.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CPMWaveView;
class CModuleLeadColumn;
class ClistCtrlEx;
class wxChoice;
class wxStaticText;
class wxToggleButton;
struct PmecgPage;

class CPMECGForm : public CModuleFormView {
public:
    // Ids of the form's own commands.
    enum : int {
        kIdSpeed = 2086,
        kIdGain = 2087,
        kIdHeartRate = 2091,
        kIdBeat = 2092,
        kIdPage1 = 2093, // ... kIdPage4 = 2096
        kIdPrevious = 2097,
        kIdNext = 2098,
        kIdRuler = 2100,
        kIdSetting = 2105,
        kIdRatios = 2250,
        kIdPreviewLead = 1574, // ... 1591, one lead each
    };

    CPMECGForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount);
    ~CPMECGForm() override;

    // Reads the case again: the waves, the parameters and the ratios
    // (classified once and kept; again only when the beats changed). It
    // saves nothing: classes to make are made and shown by FinishLoad, and
    // go into the case when the window closes (SaveMadeClasses) or with
    // the next setting.
    void LoadCase();
    void FinishLoad();
    // The classes the load made, put in place onto the case the window
    // read; a case changed since is told. Nothing when none were made.
    void SaveMadeClasses();

    // The commands (public for the window tests).
    void SelectSpeed(int index);
    void SelectGain(int entry);
    void ShowPage(int page); // 1 ... 4
    void ToggleRuler();
    void OnSetting();
    std::vector<SavingDialog> SavingDialogs() override;
    // The parameter dialog's OK: the parameters saved and, for a paced
    // case, the beats classified again with them and saved with them, all
    // in one copy of the case put in place as a whole.
    // Results: false when nothing was saved, with why in the user's words
    // (the case changed since the window read it, or the file and the
    // reason); the dialog tells it.
    bool ApplyParameters(const PaceMakerParams& values, std::string& why);
    // The report of one lead alone (the wave pane's menu): its preview.
    void PreviewLead(int lead);
    // The lead the next report shows alone; -1: the pacemaker page.
    void SelectSingleLead(int lead) { m_singleLead = lead; }

    CPMWaveView* Wave() const { return m_wave; }
    CModuleLeadColumn* LeadColumn() const { return m_leads; }
    ClistCtrlEx* Ratios() const { return m_ratios; }
    const PaceMakerParams& Params() const { return m_params; }
    const double* ShownRatios() const { return m_ratioValues.data(); }
    int GainEntry() const { return m_gainEntry; }
    // Beats whose kind an older version overwrote with a pacing class.
    int LegacyKinds() const { return m_legacyKinds; }
    int CurrentPage() const { return m_page; }

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;
    bool ConclusionFits(const ModuleReportJob& job) const override;

private:
    void CreateContent();
    // The parameter dialog as Setting shows it.
    std::unique_ptr<wxDialog> MakeParameterDialog();
    void ShowRatios();
    // The parameters, ratios and legacy kinds of a classification.
    void KeepSavedParams(const PaceMakerParams& saved);
    void TakeClasses(const CCalcPMEcg& calc);
    // Everything but the classification, read from the case.
    void ShowCase();
    void UpdateBeatFields(int kind, int value);
    bool Paced() const;
    wxString Text(const char* key, const char* english) const;

    CPMWaveView* m_wave = nullptr;
    CModuleLeadColumn* m_leads = nullptr;
    ClistCtrlEx* m_ratios = nullptr;
    wxChoice* m_speed = nullptr;
    wxChoice* m_gain = nullptr;
    wxTextCtrl* m_heartRate = nullptr;
    wxTextCtrl* m_beat = nullptr;
    std::array<wxToggleButton*, 4> m_pages {};
    wxButton* m_previous = nullptr;
    wxButton* m_next = nullptr;
    wxToggleButton* m_ruler = nullptr;
    int m_gainEntry = 1;
    int m_page = 0;
    int m_singleLead = -1;
    int m_legacyKinds = 0;
    int m_beats = 0;         // of the case as the window read it
    bool m_classify = false; // LoadCase left the classes to FinishLoad
    // The classes FinishLoad made, not yet in the case.
    std::unique_ptr<CCalcPMEcg> m_madeClasses;
    PaceMakerParams m_params;
    // pacepm.kdx as the form last read or saved it (the parameter dialog
    // opens with it); whole: the file held a whole record.
    PaceMakerParams m_storedParams;
    bool m_storedParamsWhole = false;
    std::array<double, 8> m_ratioValues {};
    // The page of the last report job (the conclusion check reads it).
    std::shared_ptr<PmecgPage> m_page0;
};
