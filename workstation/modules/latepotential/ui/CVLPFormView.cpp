/*
 * Builds the form's panes and keeps them, the result list and the analysis in step. A case's state
 * goes into the recording and the analysis; the list and the panes then show what those two hold.
 * Edits to beats, filter, gain or marks go through a setter here, which passes them to the
 * analysis and then redraws whatever depends on them. Three modes share one list: the overview has
 * its own panel, while the time and frequency modes share the other. The panes have to exist
 * before a case is loaded, because loading uses them unchecked.
 */
#include "workstation/modules/latepotential/ui/CVLPFormView.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/ButtonLabels.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/reportpages/SaecgPage.h"
#include "workstation/modules/latepotential/ui/SaecgDialogs.h"
#include "workstation/modules/latepotential/ui/SaecgPanes.h"
#include "workstation/reportpages/PrintContext.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>

#include <algorithm>

namespace {

// Counts logical rows, not list lines: they are shown as two halves of four, so the number must
// stay even and match the label tables and the cases in ListValue.
constexpr int kListRows = 8;

// Overview labels, then the analysis modes' labels, rows 0 .. 7.
const char* const kOverviewKeys[kListRows] = {"IDS_TXT_244", "IDS_TXT_301", "IDS_TXT_302", "IDS_TXT_303",
                                              "IDS_TXT_304", "IDS_TXT_305", "IDS_TXT_306", "IDS_TXT_307"};
const char* const kOverviewEnglish[kListRows] = {"Check time", "Length",  "Beats",   "Selected",
                                                 "Rejected",   "Min. RR", "Mean RR", "Max. RR"};
// The order is bound to the case numbers in ListValue; moving a label here means moving its case
// there.
const char* const kResultKeys[kListRows] = {"IDS_TXT_308", "IDS_TXT_309", "IDS_TXT_347", "IDS_TXT_348",
                                            "IDS_TXT_310", "IDS_TXT_311", "IDS_TXT_312", "IDS_TXT_313"};
const char* const kResultEnglish[kListRows] = {"QRSd",  "fQRSd",           "LAS40",  "RMS40",
                                               "Noise", "Late potentials", "Filter", "Averaged"};

} // namespace

CVLPFormView::CVLPFormView(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module)
    : CModuleFormView(parent, host, module, 3, ModuleFormOptions {true, false, true}), m_analysis(3)
{
    CreatePanes();
}

// An empty answer from the language table counts as a missing text and gives the English one, so a
// label never comes out blank for want of a translation.
wxString CVLPFormView::Text(const char* key, const char* english) const
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

// Both mode panels get the same stretch factor in one sizer and only one is visible at a time, so
// the visible one takes all the height that the buttons and the list leave.
void CVLPFormView::CreatePanes()
{
    wxPanel* content = ContentPanel();
    // The module's commands in a row above the panes, in the order of the
    // dialog section's keys; a narrow form takes them over further rows.
    auto* commands = new wxPanel(content, wxID_ANY);
    auto* row = new wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES);
    struct Command {
        int id;
        const char* english;
    };
    const Command list[] = {{kIdAutoCheck, "Auto_Check"},
                            {kIdWaveAffirm, "Wave Affirm"},
                            {kIdTimeDomain, "Time Domain Analysis"},
                            {kIdFrequencyDomain, "Frequency Domain Analysis"},
                            {kIdDiagnose, "Diagnose"}};
    for (const Command& c : list) {
        auto* button = new wxButton(commands, c.id, c.english, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        row->Add(button, 0, wxRIGHT | wxBOTTOM, 3);
    }
    commands->SetSizer(row);
    TranslateDialog(commands, "IDD_VLP_FORM");
    // Done after the translation, so that it works on the labels finally shown.
    for (const Command& c : list)
        KeepRoomAroundLabel(dynamic_cast<wxButton*>(commands->FindWindow(c.id)));
    // Button events travel up to the parent window, so one handler on the row serves the buttons;
    // an unknown id is skipped and travels on.
    commands->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        switch (event.GetId()) {
        case kIdAutoCheck:
            OnAutoCheck();
            break;
        case kIdWaveAffirm:
            SetMode(kOverview);
            break;
        case kIdTimeDomain:
            SetMode(kTimeDomain);
            break;
        case kIdFrequencyDomain:
            SetMode(kFrequencyDomain);
            break;
        case kIdDiagnose:
            OnDiagnose();
            break;
        default:
            event.Skip();
        }
    });

    // The trend, the tabs and the strip are children of one panel, so SetMode switches them with a
    // single Show.
    m_overview = new wxPanel(content, wxID_ANY);
    m_trend = new CVLPRRTrendView(m_overview, *this);
    m_tabs = new wxNotebook(m_overview, kIdTab, wxDefaultPosition, wxDefaultSize, wxNB_TOP | wxNB_FIXEDWIDTH);
    m_wave = new CVLPWaveView(m_overview, *this);
    auto* overview = new wxBoxSizer(wxVERTICAL);
    overview->Add(m_trend, 0, wxEXPAND | wxBOTTOM, 3);
    overview->Add(m_tabs, 0, wxEXPAND);
    overview->Add(m_wave, 1, wxEXPAND);
    m_overview->SetSizer(overview);
    // The trend gives up height, down to what its scale needs, before the
    // strip's rows grow too low for their labels and lead names.
    m_overview->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        constexpr int kTrend_px = 160;
        constexpr int kLeastTrend_px = 100;
        constexpr int kLeastRow_px = 42;
        // The 3 is the border below the trend. If the strip's rows at 42 pixels leave 130, the
        // trend gets 130; if they leave 300 it stops at 160; if they leave 60 it keeps 100 and the
        // rows become lower than 42.
        const int strip = event.GetSize().y - m_tabs->GetBestSize().y - 3;
        const int trend = std::clamp(strip - CVLPWaveView::kRows * kLeastRow_px, kLeastTrend_px, kTrend_px);
        if (m_trend->GetMinSize().y != trend) {
            m_trend->SetMinSize(wxSize(-1, trend));
            m_trend->SetSize(wxSize(m_trend->GetSize().x, trend));
        }
        // This handler runs before the panel's own size handling; skipping lets the sizer then lay
        // out the children with the new minimum height.
        event.Skip();
    });
    // Reacts to the user's page change. The selection is -1 when no page is chosen, and events
    // from another book control inside are not meant for the strip.
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        if (event.GetEventObject() == m_tabs && event.GetSelection() >= 0)
            m_wave->SetPage(m_wave->CurrentBeat(), event.GetSelection());
        event.Skip();
    });

    m_analysisPanel = new wxPanel(content, wxID_ANY);
    m_leads = new CVLPXYZView(m_analysisPanel, *this);
    m_spectrum = new CVLPTimeOrFreView(m_analysisPanel, *this);
    auto* analysis = new wxBoxSizer(wxVERTICAL);
    analysis->Add(m_leads, 0, wxEXPAND | wxBOTTOM, 3);
    analysis->Add(m_spectrum, 1, wxEXPAND);
    m_analysisPanel->SetSizer(analysis);

    // Eight rows in two halves side by side, so the panes keep the height.
    m_list = new wxListCtrl(content, kIdList, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    // Two item and value pairs side by side; the last column is the widest because the second
    // half's values include the verdict and the filter text.
    const int widths[4] = {110, 110, 120, 300};
    for (int column = 0; column < 4; ++column)
        m_list->AppendColumn(column % 2 == 0 ? Text("IDS_TXT_012", "Item") : Text("IDS_TXT_013", "Value"),
                             wxLIST_FORMAT_LEFT, widths[column]);
    // The lines are inserted empty once; ShowResults only sets texts in existing lines and never
    // adds one.
    for (int r = 0; r < kListRows / 2; ++r)
        m_list->InsertItem(r, "");
    // Tall enough for the header and the four rows.
    wxRect item;
    const int rowHeight = m_list->GetItemRect(0, item) ? item.height : 24;
    m_list->SetMinSize(wxSize(-1, rowHeight * (kListRows / 2 + 1) + 12));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(commands, 0, wxEXPAND | wxALL, 2);
    sizer->Add(m_overview, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
    sizer->Add(m_analysisPanel, 1, wxEXPAND | wxLEFT | wxRIGHT, 2);
    sizer->Add(m_list, 0, wxEXPAND | wxALL, 2);
    content->SetSizer(sizer);
    m_analysisPanel->Hide();
}

// Loads the case into the recording and the analysis first and only then updates tabs, list and
// panes, which read from both. Without a case state an empty recording replaces the old one, so no
// beats of the previous case stay visible.
void CVLPFormView::LoadCase(bool reanalysing)
{
    // Every later average reads the state this load read.
    m_analysis.UseCase(CaseState());
    if (CaseState() != nullptr)
        m_recording.Open(*CaseState());
    else
        m_recording = CSaecgRecording();
    if (reanalysing) {
        // The beats changed: a fresh selection; conclusion, band, gain and
        // the marks the user placed stay.
        m_analysis.Reanalyse();
    } else {
        // The stored selection and conclusion are in place before the analysis runs; the
        // conclusion is also copied into the form, from where SaveCase reads it back.
        m_analysis.LoadSelection();
        m_analysis.LoadDiagnosis();
        SetConclusion(m_analysis.m_strDiagnosis);
        m_analysis.RunAnalysis();
    }
    RebuildPageTabs();
    m_wave->SetPage(0, 0);
    m_trend->SetCurrentBeat(0);
    ShowResults();
    RefreshPanes();
}

// The form's text is the current conclusion, so it is copied into the analysis before saving. The
// outcome starts as Failed, so a save that ends early without setting it is still reported as a
// failure.
bool CVLPFormView::SaveCase()
{
    m_analysis.m_strDiagnosis = GetConclusion();
    // A case without Frank beats has no selection to keep.
    CaseSaveOutcome outcome = CaseSaveOutcome::Failed;
    std::string why;
    if (!m_analysis.SaveConclusionAndChoice(m_analysis.m_nBeatCount != 0, &outcome, &why))
        WriteLog("SAECG: the conclusion and the beat choice are not saved: " + why);
    return TellSaveOutcome(outcome, why);
}

// Values outside 0 to 2 are clamped, so 5 selects mode 2. Asking for the current mode returns at
// once, without a new layout.
void CVLPFormView::SetMode(int mode)
{
    mode = std::clamp(mode, 0, 2);
    if (mode == m_nMode)
        return;
    m_nMode = mode;
    const bool overview = mode == kOverview;
    m_overview->Show(overview);
    m_analysisPanel->Show(!overview);
    // Automatic selection works on the beats shown in the overview, so its button is disabled in
    // the other modes.
    if (wxWindow* button = FindWindow(kIdAutoCheck))
        button->Enable(overview);
    if (!overview) {
        m_leads->SetTimeMode(mode == kTimeDomain);
        m_spectrum->SetTimeMode(mode == kTimeDomain);
        (mode == kTimeDomain ? static_cast<wxWindow*>(m_spectrum) : m_leads)->SetFocus();
    }
    // Showing and hiding panels does not redistribute the space by itself. The list is refilled
    // afterwards because its labels and values depend on the mode.
    ContentPanel()->Layout();
    ShowResults();
    RefreshPanes();
}

// A set onModal answers in place of the real dialog; its result must be a dialog code, since the
// callers compare it with wxID_OK.
int CVLPFormView::ShowModal(wxDialog& dialog)
{
    return onModal ? onModal(dialog) : dialog.ShowModal();
}

// The dialog opens with the limits last used; they change only after OK, inside AutoSelect.
void CVLPFormView::OnAutoCheck()
{
    CVLPAutoCheckDlg dialog(this, m_nAutoUpper, m_nAutoLower);
    if (ShowModal(dialog) != wxID_OK)
        return;
    AutoSelect(dialog.m_nMaxPercent, dialog.m_nMinPercent);
}

// Keeps the clamped limits for the next dialog. The recording's flags replace the whole selection,
// so beats toggled by hand before are overwritten.
void CVLPFormView::AutoSelect(int upperPercent, int lowerPercent)
{
    m_nAutoUpper = ClampAutoCheckPercent(upperPercent);
    m_nAutoLower = ClampAutoCheckPercent(lowerPercent);
    SetBeatFlags(m_recording.AutoSelect(m_nAutoUpper, m_nAutoLower));
    m_trend->SetCurrentBeat(0);
}

void CVLPFormView::OnDiagnose()
{
    CVLPConclusionDlg dialog(this, GetConclusion());
    // Cancel, or closing the window, changes nothing.
    if (ShowModal(dialog) != wxID_OK)
        return;
    SetConclusion(dialog.EditText());
    // Read back from the form rather than from the dialog, so the analysis holds the same text as
    // the form.
    m_analysis.m_strDiagnosis = GetConclusion();
}

// Common end of automatic selection and single toggles: the analysis takes the flags first,
// because ShowResults computes the RR statistics from them.
void CVLPFormView::SetBeatFlags(const std::vector<int>& flags)
{
    m_analysis.SetBeatFlags(flags);
    ShowResults();
    RefreshPanes();
}

void CVLPFormView::ToggleBeat(int beat)
{
    // Changes a copy and hands it over whole, so the analysis learns of the change through its
    // setter. A beat outside the flags is ignored; any non-zero flag becomes 0, and 0 becomes 1.
    std::vector<int> flags = m_analysis.m_beatFlags;
    if (beat < 0 || static_cast<size_t>(beat) >= flags.size())
        return;
    flags[beat] = flags[beat] != 0 ? 0 : 1;
    SetBeatFlags(flags);
    m_trend->SetCurrentBeat(beat);
}

void CVLPFormView::SetFilter(int filter)
{
    m_analysis.SetFilter(filter);
    ShowResults();
    RefreshPanes();
}

// Unlike the filter, the gain leaves the list alone: none of its rows show it, so redrawing the
// panes is enough.
void CVLPFormView::SetGain(int gain)
{
    m_analysis.SetGain(gain);
    RefreshPanes();
}

// The list is refilled because moved marks can change its QRSd row, the difference of the shown
// marks.
void CVLPFormView::SetLeadMarkers(int on, int off)
{
    m_analysis.SetAveragedMarks(on, off);
    ShowResults();
    RefreshPanes();
}

// Moves only the visible window; no listed value depends on it.
void CVLPFormView::SetWindowStart(int start)
{
    m_analysis.SetWindowStart(start);
    RefreshPanes();
}

void CVLPFormView::SetMagnitudeMarkers(int on, int off)
{
    m_analysis.SetFilteredMarks(on, off);
    ShowResults();
    RefreshPanes();
}

// The strip decides which page holds the beat and the tab follows. ChangeSelection sends no page
// event, so the tab handler does not set the page a second time.
void CVLPFormView::ShowBeat(int beat)
{
    m_wave->ShowBeat(beat);
    if (m_tabs->GetPageCount() > 0 && m_wave->Page() < static_cast<int>(m_tabs->GetPageCount()))
        m_tabs->ChangeSelection(static_cast<size_t>(m_wave->Page()));
}

// As ChangeSelection is silent, the strip has to be told here directly. The current beat is kept,
// and a page outside the tabs is ignored.
void CVLPFormView::SelectPage(int page)
{
    if (page >= 0 && page < static_cast<int>(m_tabs->GetPageCount())) {
        m_tabs->ChangeSelection(static_cast<size_t>(page));
        m_wave->SetPage(m_wave->CurrentBeat(), page);
    }
}

// Tabs are rebuilt only when the number of pages differs; with an equal number their labels are
// still right.
void CVLPFormView::RebuildPageTabs()
{
    if (m_tabs == nullptr || m_wave == nullptr)
        return;
    const int pages = m_wave->PageCount();
    if (static_cast<int>(m_tabs->GetPageCount()) == pages)
        return;
    m_tabs->DeleteAllPages();
    // "{n}" marks the page number's place: languages put it where they will.
    const wxString pattern = Text("IDS_VLP_PAGE_TAB", "Page {n}");
    for (int i = 0; i < pages; ++i) {
        wxString label = pattern;
        label.Replace("{n}", wxString::Format("%d", i + 1));
        // The pages are empty: the strip below the tabs is one window shared by all of them, and a
        // tab only chooses the part it shows.
        m_tabs->AddPage(new wxPanel(m_tabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1)), label);
    }
    m_tabs->ChangeSelection(static_cast<size_t>(std::clamp(m_wave->Page(), 0, pages - 1)));
    m_overview->Layout();
}

std::string CVLPFormView::ListLabel(int row) const
{
    if (row < 0 || row >= kListRows)
        return std::string();
    return m_nMode == kOverview ? Text(kOverviewKeys[row], kOverviewEnglish[row]).utf8_string()
                                : Text(kResultKeys[row], kResultEnglish[row]).utf8_string();
}

// Formats one logical row for the current mode. The overview reads statistics that ShowResults has
// stored, so it must be called from there or after it; an unknown row gives an empty text.
std::string CVLPFormView::ListValue(int row) const
{
    const auto text = [](const wxString& s) { return s.utf8_string(); };
    if (m_nMode == kOverview) {
        // The indexes follow the order in which ShowResults passes the array to GetBeatRrStats:
        // maximum, minimum, mean, count, rejected.
        const int max = m_rrStats[0], min = m_rrStats[1], mean = m_rrStats[2], count = m_rrStats[3],
                  rejected = m_rrStats[4];
        const SYSTEMTIME& t = Host().CurrentCase().CheckTime;
        // No RR interval without a selected beat: no value rather than 0 ms.
        if (row >= 5 && count == 0)
            return std::string();
        switch (row) {
        case 0:
            return text(wxString::Format("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond));
        case 1:
            // Integer division drops the started second: 90500 samples show as 90.
            return text(wxString::Format("%d", static_cast<int>(m_recording.SampleCount() / 1000)) +
                        Text("IDS_TXT_016", "sec"));
        case 2:
            return BeatCountText(m_recording.BeatCount());
        case 3:
            return BeatCountText(count);
        case 4:
            return BeatCountText(rejected);
        case 5:
            return text(wxString::Format("%dms", min));
        case 6:
            return text(wxString::Format("%dms", mean));
        case 7:
            return text(wxString::Format("%dms", max));
        default:
            return std::string();
        }
    }
    const CVlpAnalysis& a = m_analysis;
    const SaecgMeasures& m = a.Measures();
    const SaecgBand band = a.Band();
    // An average of no beat (a case without the Frank recording) measures
    // nothing: the measures and their verdict show no value.
    if (row <= 5 && a.BeatsAveraged() == 0)
        return std::string();
    // The rows for filter and averaged beats lie beyond the check above, so they appear even with
    // no beat averaged.
    switch (row) {
    case 0:
        // Taken from the shown marks, not from the measures, so it follows marks the user moves:
        // on at 200 and off at 305 give 105ms.
        return text(wxString::Format("%dms", a.m_nShowQrsOff - a.m_nShowQrsOn));
    case 1:
        return text(wxString::Format("%dms", m.fqrsd_ms));
    case 2:
        return text(wxString::Format("%dms", m.las40_ms));
    case 3:
        return text(wxString::Format("%duV", a.m_nRms));
    case 4:
        return text(wxString::Format("%.1fuV", m.noise_uV));
    case 5: {
        // Evaluated anew at each fill, so the verdict matches the measures and the band in the
        // rows around it. With latePotentials set and two criteria met it reads "Yes (2/3)"; where
        // the cut-offs do not apply, no count is given.
        const SaecgCriteria c = EvaluateSaecg(m, band);
        if (!c.cutOffsApply)
            return text(Text("IDS_TXT_VLP_NA_25HZ", "n/a (25 Hz filter)"));
        return text(c.latePotentials ? Text("IDS_TXT_VLP_YES", "Yes") : Text("IDS_TXT_VLP_NO", "No")) +
               text(wxString::Format(" (%d/3)", c.met));
    }
    case 6:
        return text(Text(SaecgBandKey(band), SaecgBandText(band).c_str()));
    case 7:
        return BeatCountText(a.BeatsAveraged());
    default:
        return std::string();
    }
}

void CVLPFormView::ShowResults()
{
    // Lets the function be called before CreatePanes has made the list.
    if (m_list == nullptr)
        return;
    // The selection's RR statistics, once for the rows, of the beats read
    // while the case folder was held (a re-analysis put in place since is
    // not mixed in).
    CVlpAnalysis::GetBeatRrStats(m_recording.Beats(), m_analysis.m_beatFlags.data(), &m_rrStats[0], &m_rrStats[1],
                                 &m_rrStats[2], &m_rrStats[3], &m_rrStats[4],
                                 static_cast<int>(m_analysis.m_beatFlags.size()));
    for (int row = 0; row < kListRows; ++row) {
        const long item = row % (kListRows / 2);
        const int column = row < kListRows / 2 ? 0 : 2;
        m_list->SetItem(item, column, wxString::FromUTF8(ListLabel(row)));
        m_list->SetItem(item, column + 1, wxString::FromUTF8(ListValue(row)));
    }
    m_nSelectedCount =
        static_cast<int>(std::count_if(Flags().begin(), Flags().end(), [](int flag) { return flag != 0; }));
}

void CVLPFormView::RefreshPanes()
{
    // A hidden pane is skipped, as it is painted anyway once it is shown. Refreshing without
    // erasing the background avoids flicker.
    for (wxWindow* pane : std::initializer_list<wxWindow*> {m_trend, m_wave, m_leads, m_spectrum})
        if (pane != nullptr && pane->IsShownOnScreen())
            pane->Refresh(false);
}

bool CVLPFormView::GatherReport(ModuleReportJob& job, std::string& error)
{
    // What the panes show now, marks as edited; nothing is reloaded.
    m_analysis.m_strDiagnosis = job.conclusion;
    // A snapshot, taken after the job's conclusion was stored so that it is included. The drawing
    // function shares its ownership, so the page can be drawn after this method has returned and
    // later edits do not alter it.
    auto data = std::make_shared<SaecgPageData>(m_analysis.PageData());
    PrintContext context = ModulePageContext(job);
    job.pageCount = 1;
    job.drawPage = [data, context](CReportDC& dc, const ReportRect& page, int) {
        DrawSaecgPage(dc, page, *data, context);
        return true;
    };
    job.aecg = true;
    job.aecgLeadSystem = 1;
    // Checked last: the job is already filled in, but the false result and the message tell the
    // caller that there is nothing to report.
    if (data->beatsTotal == 0) {
        error = "the case has no Frank beats";
        return false;
    }
    return true;
}

// Answers without drawing: the page area comes from the job's paper and the text from the job, so
// another paper size can change the answer for the same conclusion.
bool CVLPFormView::ConclusionFits(const ModuleReportJob& job) const
{
    return SaecgConclusionFits(ModulePageRect(job.paper), job.conclusion, PrintContextFromStore());
}
