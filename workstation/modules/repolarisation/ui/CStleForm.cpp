/*
 * Builds the ST-level form and joins its parts. The trend pane holds the current page, the cursor
 * beat and the first lead; the tabs, the lead scroll bar and the keys act on it, and callbacks
 * bring the tabs back in step with it. ShowCase hands the case state to the pane, fits the tabs to
 * its page count and fills the read-outs; SaveResult and GatherReport later take the cursor beat
 * from the pane and refuse when no case state was read. The shared flag m_settingTabs keeps tab
 * changes made by the code from reaching the pane as if the user had made them.
 */
#include "workstation/modules/repolarisation/ui/CStleForm.h"

#include "workstation/analysis/CCalcCom.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/UserMessages.h"
#include "workstation/modules/common/ui/CFlowGridSizer.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/repolarisation/StLevels.h"
#include "workstation/modules/repolarisation/ui/CSTLEWaveView.h"
#include "workstation/modules/repolarisation/ui/QtStleConclusionFit.h"
#include "workstation/modules/repolarisation/ui/QtStleTexts.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

using Store = CSystemSettingStore;

// The rows stand in the order of m_readOuts. ShowSampleInfo fills the fields by fixed index, so
// moving a row here alone would put values beside the wrong names.
constexpr const char* kReadOutKeys[7][2] = {
    {"IDS_STLE_STARTTIME", "Start Time:"},   {"IDS_STLE_LENGTH", "Length:"},
    {"IDS_STLE_FREQUENCY", "Frequency:"},    {"IDS_STLE_LEADMODE", "Lead Mode:"},
    {"IDS_STLE_TOTALBEATS", "Total Beats:"}, {"IDS_STLE_AVERAGEHR", "Average HR:"},
    {"IDS_STLE_FILTER", "Enable Filter:"},
};

// Called while the base class is still to be constructed, so it works from the module descriptor
// alone and touches no member of the form.
ModuleFormOptions StleFormOptions(const ModuleDescriptor& module)
{
    ModuleFormOptions options;
    options.send = module.showsSend;
    return options;
}

} // namespace

CStleForm::CStleForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount)
    : CModuleFormView(parent, host, module, leadCount, StleFormOptions(module))
{
    wxPanel* content = ContentPanel();
    // Four read-outs a row where the form has room, fewer where it has not;
    // each name ends at its field.
    auto* info = new CFlowGridSizer(4, 2, 4);
    for (int i = 0; i < 7; ++i) {
        auto* pair = new wxBoxSizer(wxHORIZONTAL);
        pair->Add(new wxStaticText(content, wxID_ANY, QtStleText(kReadOutKeys[i][0], kReadOutKeys[i][1])), 0,
                  wxALIGN_CENTRE_VERTICAL | wxRIGHT, 4);
        m_readOuts[i] = new wxTextCtrl(content, wxID_ANY, wxString(), wxDefaultPosition, wxSize(84, -1), wxTE_READONLY);
        pair->Add(m_readOuts[i], 0, wxALIGN_CENTRE_VERTICAL);
        info->Add(pair, 0, wxALIGN_RIGHT);
    }
    m_tabs = new wxNotebook(content, kIdTabs, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    // The tab pages are empty 1x1 panels: the notebook serves as a strip of tabs. The trend pane
    // is its sibling, laid out below it, so one pane shows whichever page is chosen.
    m_tabs->AddPage(new wxPanel(m_tabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1)), PageTabText(0), true);
    m_trend = new CSTLEWaveView(content);
    auto* trendRow = new wxBoxSizer(wxHORIZONTAL);
    trendRow->Add(m_trend, 1, wxEXPAND);
    // With six leads or fewer no bar is made and m_leadScroll stays null, which ScrollLeads checks
    // for. With 12 leads the range is 12 and the thumb 6, so the bar's own positions run from 0 to
    // 6.
    if (leadCount > kVisibleLeads) {
        m_leadScroll = new wxScrollBar(content, kIdLeadScroll, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
        m_leadScroll->SetScrollbar(0, kVisibleLeads, leadCount, kVisibleLeads);
        trendRow->Add(m_leadScroll, 0, wxEXPAND | wxLEFT, 1);
        const auto scroll = [this](wxScrollEvent& event) { ScrollLeads(event.GetEventType(), event.GetPosition()); };
        for (const auto& type :
             {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN,
              wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM})
            m_leadScroll->Bind(type, scroll);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(info, 0, wxEXPAND | wxALL, 2);
    sizer->Add(m_tabs, 0, wxEXPAND | wxTOP, 2);
    sizer->Add(trendRow, 1, wxEXPAND);
    content->SetSizer(sizer);

    m_trend->SetLeadWindow(leadCount, kVisibleLeads, 0);
    m_trend->onPages = [this](int pages) { SetPageTabs(pages); };
    // SetSelection sends the same page-changed event as a click. The flag stops the handler below
    // from calling ShowPage again for a page the pane already shows.
    m_trend->onPageShown = [this](int page) {
        m_settingTabs = true;
        if (page >= 0 && static_cast<size_t>(page) < m_tabs->GetPageCount())
            m_tabs->SetSelection(static_cast<size_t>(page));
        m_settingTabs = false;
    };
    m_trend->onProblem = [this](CSTLEWaveView::Problem problem) {
        const wxString text = problem == CSTLEWaveView::Problem::NoBeatFile
                                  ? QtStleText("IDS_TXT_182", "The beat file of the case cannot be opened.")
                                  : QtStleText("IDS_TXT_1020", "The page holds no beats.");
        if (onMessage)
            onMessage(text);
        else
            wxMessageBox(text, "Corvella", wxOK | wxICON_INFORMATION, this);
    };
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        if (!m_settingTabs && event.GetSelection() >= 0)
            m_trend->ShowPage(event.GetSelection());
    });
    // The pane's keys also come from the other controls but the text boxes.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Key codes of this event are upper case for letters, so 'N' matches with or without
        // Shift. A key handled here is not skipped and goes no further; when the pane itself has
        // the focus the event passes on to the pane's own key handler.
        const int code = event.GetKeyCode();
        const bool text = dynamic_cast<wxTextCtrl*>(wxWindow::FindFocus()) != nullptr;
        if (!text && wxWindow::FindFocus() != m_trend &&
            (code == WXK_HOME || code == WXK_END || code == 'N' || code == 'P')) {
            m_trend->HandleKey(code);
            return;
        }
        event.Skip();
    });
}

// Takes the page from 0 and shows it from 1: page 10 has no entry in the table and becomes "Page
// 11" with the default text. A page whose own text comes back empty is numbered the same way. A
// translation of IDS_STLE_PAGE must keep its one %d, since it is used as the format.
wxString CStleForm::PageTabText(int page)
{
    // Pages 1 to 10 have their own texts; any later page is numbered.
    if (page >= 0 && page < 10) {
        static const char* const kKeys[10] = {"IDS_TXT_234", "IDS_TXT_235", "IDS_TXT_236", "IDS_TXT_237",
                                              "IDS_TXT_238", "IDS_TXT_239", "IDS_TXT_240", "IDS_TXT_241",
                                              "IDS_TXT_242", "IDS_TXT_243"};
        const std::string text = g_language.GetString(kKeys[page]);
        if (!text.empty())
            return wxString::FromUTF8(text);
    }
    return wxString::Format(QtStleText("IDS_STLE_PAGE", "Page %d"), page + 1);
}

void CStleForm::SetPageTabs(int pages)
{
    // Deleting, adding and selecting tabs can each send a page-changed event, so the flag stays
    // set until the last selection is made.
    m_settingTabs = true;
    // At least one tab remains, even for a case with no pages.
    const size_t wanted = static_cast<size_t>(std::max(pages, 1));
    while (m_tabs->GetPageCount() > wanted)
        m_tabs->DeletePage(m_tabs->GetPageCount() - 1);
    while (m_tabs->GetPageCount() < wanted)
        m_tabs->AddPage(new wxPanel(m_tabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1)),
                        PageTabText(static_cast<int>(m_tabs->GetPageCount())));
    for (size_t i = 0; i < m_tabs->GetPageCount(); ++i)
        m_tabs->SetPageText(i, PageTabText(static_cast<int>(i)));
    // The selection follows the pane's page, held within the tabs there are: page 5 with three
    // tabs selects tab 2.
    m_tabs->SetSelection(static_cast<size_t>(std::clamp(m_trend->CurrentPage(), 0, static_cast<int>(wanted) - 1)));
    m_settingTabs = false;
}

void CStleForm::ScrollLeads(wxEventType request, int thumb)
{
    if (m_leadScroll == nullptr)
        return;
    const int p = m_trend->FirstLead();
    // The index of the last lead, not the last scroll position. With 12 leads it is 11, and a line
    // step down is limited to 11 - 6 + 1 = 6, where leads 6 to 11 fill the six bands.
    const int max = LeadCount() - 1;
    int next = p;
    if (request == wxEVT_SCROLL_LINEUP)
        next = std::max(p - 1, 0);
    else if (request == wxEVT_SCROLL_LINEDOWN)
        next = std::min(p + 1, max - kVisibleLeads + 1);
    else if (request == wxEVT_SCROLL_PAGEUP)
        next = std::max(p - kVisibleLeads, 0);
    else if (request == wxEVT_SCROLL_PAGEDOWN)
        next = std::min(p + kVisibleLeads, max);
    else if (request == wxEVT_SCROLL_THUMBTRACK || request == wxEVT_SCROLL_THUMBRELEASE)
        next = std::clamp(thumb, 0, max);
    else if (request == wxEVT_SCROLL_TOP)
        next = 0;
    else if (request == wxEVT_SCROLL_BOTTOM)
        next = max;
    // The pane and the bar are moved together, and left alone when the request changes nothing,
    // such as a line up at lead 0.
    if (next != p) {
        m_trend->SetFirstLead(next);
        m_leadScroll->SetThumbPosition(next);
    }
}

CStleForm::~CStleForm()
{
    // The keys' hint goes with the window: it stayed on under every module
    // opened after it.
    PostStatusText(std::string());
}

void CStleForm::ShowCase(bool firstLoad)
{
    m_trend->Load(CaseState(), LeadCount());
    // Done after Load, because the page count is only known once the pane has counted the beats
    // for its width.
    if (m_tabs->GetPageCount() != static_cast<size_t>(std::max(m_trend->PageCount(), 1)))
        SetPageTabs(m_trend->PageCount());
    if (firstLoad) {
        // Without a case state the conclusion is set from a result as it was constructed.
        StleResult stored;
        if (CaseState() != nullptr)
            ReadStleResult(*CaseState(), stored);
        SetConclusion(stored.text);
    }
    ShowSampleInfo();
    // Posted: the status bar paints the whole frame at once, and while the
    // window is being made GTK met its tabs before their size came.
    PostStatusText(QtStleText("IDS_STLE_TOOLTIP", "").utf8_string());
}

void CStleForm::ShowSampleInfo()
{
    // The case summary, worked out for the window when it is missing, not
    // 12 bytes or damaged (a window only reads the case).
    CaseSummary summary;
    // An empty string means there was no damage to tell. Otherwise the text goes to the log only,
    // and the read-outs are still filled from the summary.
    if (CaseState() != nullptr)
        if (const std::string damaged = ReadCaseSummary(*CaseState(), LeadCount(), summary); !damaged.empty())
            WriteLog("STLE模块: " + damaged);
    const SYSTEMTIME& t = Host().CurrentCase().CheckTime;
    // ChangeValue, unlike SetValue, sends no text event. The start time comes from the host's
    // current case, the length, beats and heart rate from the summary; frequency and lead mode are
    // fixed texts.
    m_readOuts[0]->ChangeValue(wxString::Format("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond));
    m_readOuts[1]->ChangeValue(wxString::Format("%ds", summary.m_nSeconds));
    m_readOuts[2]->ChangeValue("1000Hz");
    m_readOuts[3]->ChangeValue("Wilson");
    m_readOuts[4]->ChangeValue(wxString::FromUTF8(BeatCountText(summary.m_nBeats)));
    m_readOuts[5]->ChangeValue(wxString::Format("%d", summary.m_nMeanHR) + QtStleText("IDS_TXT_107", " bpm"));
    // Either filter setting alone is enough for "Yes".
    const bool filtered = Store::FilterBase != 0 || Store::Filter50Hz != 0;
    m_readOuts[6]->ChangeValue(filtered ? QtStleText("IDS_STLE_YES", "Yes") : QtStleText("IDS_STLE_NO", "No"));
}

bool CStleForm::SaveResult(std::string& why)
{
    StleResult result;
    result.selectedBeat = m_trend->GetCursorBeat();
    result.text = GetConclusion();
    if (CaseState() == nullptr) {
        why = "the case was not read";
        return false;
    }
    const CaseSaveOutcome outcome = SaveStleResult(*CaseState(), result, &why);
    return TellSaveOutcome(outcome, why);
}

bool CStleForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    // Checked first, so that a case without beats is refused before anything is written.
    if (m_trend->BeatCount() == 0) {
        error = "the case has no beats";
        return false;
    }
    // An own template's box draws the case's files: they get the cursor
    // beat and the conclusion first.
    std::string why;
    if (!job.ownTemplate.path.empty() && !SaveResult(why)) {
        error = "the ST-level result could not be written: " + why;
        return false;
    }
    PrintContext context = ModulePageContext(job);
    const std::shared_ptr<const CCaseReadState> state = CaseState();
    if (state == nullptr) {
        error = "the case was not read";
        return false;
    }
    const int beat = m_trend->GetCursorBeat();
    const int leads = LeadCount();
    job.aecg = true;
    // The closure holds its own copies of the context, beat, lead count and conclusion, and a
    // share in the case state. It does not capture the form, so moving the cursor or loading
    // another case afterwards does not change the beat or state it draws.
    job.pageCount = 1;
    // The page draws the state the window read, kept while the job draws.
    job.drawPage = [context, state, beat, leads, text = job.conclusion](CReportDC& dc, const ReportRect& page, int) {
        CPrint<CReportDC> renderer(context);
        renderer.DrawStlePages(&dc, page, *state, text, beat, leads, page, 0);
        return true;
    };
    return true;
}

bool CStleForm::ConclusionFits(const ModuleReportJob& job) const
{
    return ModuleConclusionFits(job, 13, 12, 1);
}
