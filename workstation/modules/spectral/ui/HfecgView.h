#pragma once

// The HFECG module's view and its form. The form (CHFEcgForm) steps
// through the beats (Next, Previous, Jump To), the lead groups of the six
// magnified panes (Prev Group, Next Group), chooses the gain and the
// rhythm strip's lead, shows the recording's information and the table of
// mark counts, and holds the conclusion; the common commands (terms,
// Preview, Print, print style, Close) come from CModuleFormView. It
// reopens on the beat and gain the result keeps; saving writes marks,
// position and conclusion in one replacement of hfe.kdx.

#include "workstation/modules/common/ui/CModuleFormView.h"
#include "workstation/modules/common/ui/CModuleView.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CHFECGDoc;
class CHfeResult;
class CHFSingleWaveView;
class CHFWaveView;
class wxButton;
class wxChoice;
class wxListCtrl;
class wxStaticText;
class wxTextCtrl;

class CHFEcgForm : public CModuleFormView {
public:
    // Ids of the module's own controls.
    enum : int {
        kIdNext = 1447,
        kIdPrevious = 1448,
        kIdJump = 1451,
        kIdStripLead = 1449,
        kIdPrevGroup = 1475,
        kIdNextGroup = 1476,
        kIdGain = 1445,
        kIdStatistics = 1434,
        kIdCurrentBeatText = 1435,
    };

    CHFEcgForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, CHFECGDoc& doc);

    // Shows the document's result: beat and gain as kept, marks, counts,
    // information and conclusion.
    void LoadFromDocument();
    // Writes what the form holds into hfe.kdx. Results: 1 when written.
    int SaveToDocument();

    void OnNext();
    void OnPrevious();
    // A "Jump To" entry (Enter in its field).
    void JumpTo(const std::string& text);
    void OnPrevGroup();
    void OnNextGroup();
    void SetGain(int gainIndex);
    void SetStripLead(int lead);
    // Refills the table of mark counts.
    void FillStatTable();

    int CurrentBeat() const { return m_nCurBeat; }
    int BeatCount() const { return m_nBeats; }
    int GroupOffset() const { return m_nGroupOffset; }
    int GainIndex() const;
    CHFWaveView* Pane(int index) const { return m_panes[static_cast<size_t>(index)]; }
    CHFSingleWaveView* Strip() const { return m_strip; }
    wxListCtrl* StatTable() const { return m_stats; }
    wxPanel* Content() const { return ContentPanel(); }

protected:
    bool GatherReport(ModuleReportJob& job, std::string& error) override;
    bool ConclusionFits(const ModuleReportJob& job) const override;

private:
    void CreateContent(wxPanel* content);
    void SetupStatTable();
    void FitStatColumns();
    void FillInfoPanel();
    void ShowBeat(int beat);
    void UpdateGroupButtons();
    wxString Text(const char* key, const char* english) const;

    std::shared_ptr<CHfeResult> m_result; // the document's
    int m_nLeads;
    int m_nCurBeat = 0;
    int m_nBeats = 0;
    int m_nGroupOffset = 0;
    std::array<CHFWaveView*, 6> m_panes {};
    CHFSingleWaveView* m_strip = nullptr;
    wxTextCtrl* m_jump = nullptr;
    wxChoice* m_stripLead = nullptr;
    wxChoice* m_gain = nullptr;
    wxButton* m_prevGroup = nullptr;
    wxButton* m_nextGroup = nullptr;
    wxListCtrl* m_stats = nullptr;
    // Values of the information panel: start time, length, frequency,
    // leads mode, total beats, current beat.
    std::array<wxStaticText*, 6> m_info {};
};

class CHFEcgView : public CModuleView {
public:
    CHFEcgForm* Form() const { return m_form; }
    CModuleFormView* CaseForm() const override;
    void SaveData() override;

protected:
    void CreateWindows(wxWindow* frame) override;
    void LoadData() override;

private:
    CHFEcgForm* m_form = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CHFEcgView);
};
