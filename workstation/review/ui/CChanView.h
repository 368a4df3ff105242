#pragma once

// The control pane of the 12-lead review: the command strip above the
// waves, the lead-name strip beside them, and the wave, diagnosis and
// advice panes, with the lead layouts and lead pages of the one-column
// display.

#include "platform/SystemTime.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/review/PrintStyle.h"
#include "workstation/report/ui/CSelWord.h"
#include "workstation/review/WaveStyle.h"

#include <wx/panel.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

class CReviewModel;
class CChanWaveView;
class CDiagnoseView;
class CAdviceView;
class CLeadStrip;
class wxButton;
class wxChoice;
class wxTextCtrl;
class wxToggleButton;

enum class ReviewOutput { Preview, Print, Send };

struct ReviewPaneOptions {
    std::string programDir; // with a trailing '/'
    int leadCount = 12;
    int leadSort = 1;
    bool female = false;
    int measureStyle = 1; // 0 ruler, 1 parallel ruler
    SYSTEMTIME checkTime {};
    // The program's word-selection dialog (may be null) and the term tree
    // settings it is loaded with.
    CSelWord* wordDialog = nullptr;
    int wordTreeExpand = 0;
    int wordTreeOrder = 0;
};

// Where the review keeps the word-selection dialog's place.
inline constexpr const char* kReviewTreePosFile = "EcgTreepos.dat";

class CChanView : public wxPanel {
public:
    CChanView(wxWindow* parent, CReviewModel& model, const ReviewPaneOptions& options);
    ~CChanView() override;

    // Applies the wave pane's layout to the strip and the gain list.
    void FillLayoutList();
    // Arranges the wave rows (mode 0 by amplitude, 1 evenly) and the labels.
    void UpdateLeadLayout(int mode, int flag);
    void ShowLeadPage(int gainItem, int page);
    void ShowDiagnosis(bool on);
    void ApplyLayoutCommand(int command);
    void OnSelChangeGain(int item);
    bool DiagnosisShown() const;
    // Results: true when the beats can be edited (a diagnosis and its
    // beat-record file exist).
    bool CanEditBeats() const;
    // The hint of the active mouse mode in the status bar; empty for none.
    const wxString& StatusHint() const { return m_statusHint; }
    wxToggleButton* GetEditButton() const { return m_btnEdit; }

    CChanWaveView* GetWavePane() const { return m_wave; }
    CDiagnoseView* GetDiagnoseView() const { return m_diagnose; }
    CAdviceView* GetAdviceView() const { return m_advice; }
    wxString GetHeartRateText() const;
    wxString GetBeatText() const;
    wxString GetAdviceText() const;
    double LeadPosition(int lead) const { return m_leadPos[lead]; }
    int LeadShown(int lead) const { return m_leadShown[lead]; }
    int LeadCount() const { return m_nLeads; }
    void SetLeadShown(int lead, int shown);
    // What printing reads: the report style, the layout of the chosen
    // template's wave field, the pane's options.
    const PrintStyle& GetPrintStyle() const { return m_printStyle; }
    const WaveStyle& GetEventWaveStyle() const { return m_eventWaveStyle; }
    const ReviewPaneOptions& GetOptions() const { return m_options; }
    const CReviewModel& GetModel() const { return m_model; }
    // Places the word-selection dialog (hidden) left of the advice pane, or
    // where the user left it last time, and loads its term tree. Called
    // once the window has its size.
    void PlaceWordDialog();
    // Hides the dialog, keeps its place and stops it sending to this
    // review. Results: false when the place could not be saved.
    bool ReleaseWordDialog();

    // Commands handled above the pane (close, lead swap, print).
    std::function<void()> onClose;
    std::function<void()> onSwapLeads;
    std::function<void(ReviewOutput)> onPrint;
    // Print, Preview and Send of the pane: the 12-lead report.
    void RequestReport(ReviewOutput what);
    // The single-lead report of `lead` in the print preview.
    void OnSingleLeadPreview(int lead);

private:
    void CreateCommandStrip();
    void OnWaveNotify(int kind, int value);
    void UpdatePageButtons();
    void OnRuler();
    void OnLayoutMenu();
    void OnMeasureTypeMenu();
    void OnPrintStyleMenu();
    void OnOrientation(int landscape);
    void OnPrintTemplate(size_t index);
    void OnBeatsEdited();
    // The hint of the wave pane's mouse mode (ruler, beat editing) in the
    // main frame's status bar, cleared when no mode is on or the waves hide.
    void UpdateStatusHint();

    CReviewModel& m_model;
    ReviewPaneOptions m_options;
    int m_nLeads = 12;
    wxPanel* m_strip = nullptr;
    wxChoice* m_cbSpeed = nullptr;
    wxChoice* m_cbGain = nullptr;
    wxTextCtrl* m_editHeartRate = nullptr;
    wxTextCtrl* m_editBeats = nullptr;
    wxButton* m_btnPage[4] = {};
    wxButton* m_btnPrev = nullptr;
    wxButton* m_btnNext = nullptr;
    wxButton* m_btnDiagnose = nullptr;
    wxButton* m_btnEcg = nullptr;
    wxToggleButton* m_btnRuler = nullptr;
    wxToggleButton* m_btnEdit = nullptr;
    wxToggleButton* m_btnMagnify = nullptr;
    CLeadStrip* m_leadStrip = nullptr;
    CChanWaveView* m_wave = nullptr;
    CDiagnoseView* m_diagnose = nullptr;
    CAdviceView* m_advice = nullptr;
    wxWeakRef<CSelWord> m_wordDialog;
    double m_leadPos[18] = {};
    int m_leadShown[18] = {};
    int m_curPage = 0;
    int m_arrangeMode = 1;
    int m_rulerType = 1;
    bool m_adviceShown = true;
    PrintStyle m_printStyle;
    std::vector<std::string> m_ecgTemplates;
    WaveStyle m_eventWaveStyle;
    wxString m_statusHint;
};
