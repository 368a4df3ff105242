/*
 * Builds the HRT window's form, with the ECG waves and their lead names above the result graph,
 * and keeps the panes together. CHRTView creates the form and passes loading and saving on to it.
 * Load gives both panes the same case state, sets the default speed and gain and moves the waves
 * to the shown event. After that an event step goes to the graph first, and the waves follow the
 * beat it reports. The gain entry decides how many pages the leads are spread over, and ShowPage
 * shows the same leads in the waves and the name column.
 */
#include "workstation/modules/variability/ui/CHRTView.h"

#include "workstation/core/LeadNames.h"
#include "workstation/core/ui/ButtonLabels.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/common/ui/CModuleLeadColumn.h"
#include "workstation/modules/common/ui/ModuleWaveKeys.h"
#include "workstation/modules/variability/ui/CHRTGraphView.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/HrtPrintParams.h"
#include "workstation/review/ui/ReviewTexts.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(CHRTView, CModuleView);

// Builds the controls in the order they depend on each other: the name column needs the waves, and
// the handlers bound at the end use the fields made above. No case is read here; Load does that.
CHRTForm::CHRTForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount)
    : CModuleFormView(parent, host, module, leadCount, ModuleFormOptions {false, module.showsSend, true})
{
    wxPanel* content = ContentPanel();
    // The tool strip and the event commands take further rows in a narrow
    // form; a name stays with its field.
    auto* strip = new wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES);
    const auto group = [&](const char* key, wxWindow* field) {
        auto* pair = new wxBoxSizer(wxHORIZONTAL);
        pair->Add(new wxStaticText(content, wxID_ANY, ReviewText(key)), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 4);
        pair->Add(field, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2);
        strip->Add(pair, 0, wxALIGN_CENTRE_VERTICAL | wxTOP | wxBOTTOM, 1);
    };
    m_speed = new wxChoice(content, kIdSpeed);
    // The entry's index goes unchanged to the waves as speed index 0 to 2, so the order here is
    // fixed.
    for (const char* speed : {"12.5", "25.0", "50.0"})
        m_speed->Append(wxString(speed) + ReviewText("IDC_UNIT_SPEED"));
    group("IDS_TXT_HRT_SPEED", m_speed);
    // The nine entries have a fixed order that PagesOfGain and OnGain count on: 0 is gain 5, 1 is
    // gain 10 on one page, 2 to 4 are gain 10 on 2 to 4 pages, and 5 to 8 repeat this for gain 20.
    m_gain = new wxChoice(content, kIdGain);
    const wxString unit = ReviewText("IDC_UNIT_GAIN");
    m_gain->Append("5" + unit);
    for (const char* gain : {"10", "20"}) {
        m_gain->Append(gain + unit);
        for (const char* pages : {"IDS_TXT_PAGE2", "IDS_TXT_PAGE3", "IDS_TXT_PAGE4"})
            m_gain->Append(gain + unit + ReviewText(pages));
    }
    group("IDS_TXT_HRT_GAIN", m_gain);
    auto* pageButtons = new wxBoxSizer(wxHORIZONTAL);
    // The button ids must be four consecutive numbers from kIdPage1. The buttons are indexed from
    // 0, while ShowPage counts pages from 1.
    for (int p = 0; p < 4; ++p) {
        m_pages[static_cast<size_t>(p)] = new wxButton(content, kIdPage1 + p, wxString::Format("%d", p + 1),
                                                       wxDefaultPosition, wxSize(28, -1), wxBU_EXACTFIT);
        pageButtons->Add(m_pages[static_cast<size_t>(p)], 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, p == 0 ? 6 : 1);
        m_pages[static_cast<size_t>(p)]->Bind(wxEVT_BUTTON, [this, p](wxCommandEvent&) { ShowPage(p + 1); });
    }
    strip->Add(pageButtons, 0, wxALIGN_CENTRE_VERTICAL);
    m_heartRate = new wxTextCtrl(content, kIdHeartRate, wxString(), wxDefaultPosition, wxSize(44, -1), wxTE_READONLY);
    group("IDS_TXT_HRT_HR", m_heartRate);
    m_beat = new wxTextCtrl(content, kIdBeat, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    // Wide enough for the beat and the count of a long recording.
    m_beat->SetMinSize(wxSize(m_beat->GetSizeFromTextSize(m_beat->GetTextExtent("88888/88888").x).x, -1));
    group("IDS_TXT_HRT_BEATS", m_beat);

    // A gap before the commands, none at the start of a row.
    strip->AddSpacer(6);
    const auto command = [&](int id, const char* key, void (CHRTForm::*handler)()) {
        auto* button = new wxButton(content, id, ReviewText(key), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        KeepRoomAroundLabel(button);
        strip->Add(button, 0, wxALIGN_CENTRE_VERTICAL | wxTOP | wxBOTTOM | wxLEFT, 2);
        button->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
    };
    command(kIdPrevious, "IDS_TXT_HRT_PREVIOUS", &CHRTForm::OnPrevious);
    command(kIdNext, "IDS_TXT_HRT_NEXT", &CHRTForm::OnNext);
    command(kIdAverage, "IDS_TXT_HRT_AVERAGE", &CHRTForm::OnAverage);
    command(kIdMeasure, "IDS_TXT_HRT_MEASURE", &CHRTForm::OnMeasure);

    auto* splitter = new wxSplitterWindow(content, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    // The waves and names share a panel because the splitter holds just two windows; the graph is
    // the other.
    auto* top = new wxPanel(splitter, wxID_ANY);
    m_waves = new CHRTWaveView(top);
    m_names = new CModuleLeadColumn(top, m_waves, leadCount, "Arial");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_names, 0, wxEXPAND | wxRIGHT, 1);
    row->Add(m_waves, 1, wxEXPAND);
    top->SetSizer(row);
    m_graph = new CHRTGraphView(splitter);
    splitter->SplitHorizontally(top, m_graph);
    // The names follow their leads as the waves scroll.
    m_waves->onScrollPosChanged = [this](int) { m_names->Arrange(m_names->ArrangeMode()); };
    // Showing all goes back to the leads of the current page, so the page layout of the chosen
    // gain stays in force.
    m_names->onShowAll = [this] { ShowPage(m_page); };
    // The paging, beat and beat-edit keys reach the waves wherever the
    // focus is.
    PassKeysToWaves(*this, *m_waves);
    // Both panes take half of a change in height.
    splitter->SetSashGravity(0.5);
    splitter->SetMinimumPaneSize(120);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(strip, 0, wxEXPAND | wxTOP | wxBOTTOM, 1);
    sizer->Add(splitter, 1, wxEXPAND);
    content->SetSizer(sizer);

    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnSpeed(e.GetSelection()); });
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnGain(e.GetSelection()); });
    // The waves report beats from 0 and the field shows them from 1: index 41 of 98000 reads
    // 42/98000. The total comes from the graph, so it fits the case once the graph has loaded it.
    // ChangeValue sets the text without sending a text event.
    m_waves->onNotify = [this](int kind, int value) {
        if (kind == CWaveView::kHeartRate) {
            m_heartRate->ChangeValue(wxString::Format("%d", value));
        } else if (kind == CWaveView::kBeatIndex) {
            const int beats = m_graph->BeatCounts().total;
            m_beat->ChangeValue(beats > 0 ? wxString::Format("%d/%d", value + 1, beats)
                                          : wxString::Format("%d/0", value));
        }
    };
    // The splitter has no final height inside the constructor, so halving it waits until pending
    // events are handled.
    CallAfter([splitter] { splitter->SetSashPosition(splitter->GetSize().y / 2); });
}

// Turns a gain entry into a page count and leads per page. Twelve leads make 2 x 6, 3 x 4 or 4 x
// 3; eighteen make 2 x 9 or 3 x 6. Four pages of 4 hold just 16 of 18 leads, and ShowPage gives
// the last page the remaining two. Other entries show the leads on one page.
void CHRTForm::PagesOfGain(int entry, int leads, int& pages, int& perPage)
{
    switch (entry) {
    case 2:
    case 6:
        pages = 2;
        perPage = leads == 18 ? 9 : 6;
        break;
    case 3:
    case 7:
        pages = 3;
        perPage = leads == 12 ? 4 : 6;
        break;
    case 4:
    case 8:
        pages = 4;
        perPage = leads == 12 ? 3 : 4;
        break;
    default:
        pages = 1;
        perPage = leads;
        break;
    }
}

// The graph loads before a beat is selected, since the beat comes from its events and the beat
// field needs its total. Without a case state the waves are not set up, but the graph still loads
// and clears itself.
void CHRTForm::Load()
{
    if (CaseState() != nullptr)
        m_waves->Setup(CaseState(), LeadCount(), Host().ProgramFolder() + "Settings.ini", 0);
    WaveStyle style = m_waves->GetWaveStyle();
    // One column with a row for each lead, the layout that paging by lead relies on.
    style.COL = 1;
    style.ROW = LeadCount();
    style.ADD = 0;
    m_waves->SetWaveStyle(style);
    m_graph->Load(LeadCount(), CaseState(), Host().CurrentCase().CaseAge);
    m_names->Arrange(CSystemSettingStore::LeadSort);
    // Setting a selection in code sends no choice event, so the handlers are called directly. The
    // defaults are speed 25.0 and gain 10 on four pages.
    m_speed->SetSelection(1);
    OnSpeed(1);
    m_gain->SetSelection(4);
    OnGain(4);
    EnableEventCommands();
    // The waves start one beat before the event's window; max keeps a window that begins at beat 0
    // from giving -1.
    if (m_graph->HasEvents())
        m_waves->SelectBeat(std::max(0, m_graph->ShownFirstBeat() - 1), 0);
}

// The graph does the writing; the user is told of the outcome here, and the result says whether
// the caller may count it as saved.
bool CHRTForm::Save()
{
    std::string why;
    const CaseSaveOutcome saved = m_graph->Save(&why);
    return TellSaveOutcome(saved, why);
}

// The previous and next buttons are not in the list because StepEvent itself returns without
// events. A command the form has no button for is skipped. The casts give the list a single
// element type.
void CHRTForm::EnableEventCommands()
{
    const bool events = m_graph->HasEvents();
    for (int id : {static_cast<int>(kIdAverage), static_cast<int>(kIdPreview), static_cast<int>(kIdPrint),
                   static_cast<int>(kIdSend)})
        if (wxWindow* button = FindWindow(id))
            button->Enable(events);
}

// The waves are moved even when the graph had no further event to step to; while an event is
// shown, this brings scrolled waves back to it.
void CHRTForm::StepEvent(int step)
{
    if (!m_graph->HasEvents())
        return;
    m_graph->Step(step);
    // The wave pane shows the window from the beat before it.
    m_waves->SelectBeat(std::max(0, m_graph->ShownFirstBeat() - 1), 0);
}

// The waves stay where they are, as an average belongs to no single beat.
void CHRTForm::OnAverage()
{
    m_graph->ShowAverage();
}

// The ruler mode is read back after the toggle, so button and status text follow the waves' real
// state. The other label may need a different width, hence the new layout at the end, which can
// also move buttons to another row.
void CHRTForm::OnMeasure()
{
    m_waves->ToggleRuler();
    const bool ruler = m_waves->GetRulerMode() != 0;
    if (auto* button = dynamic_cast<wxButton*>(FindWindow(kIdMeasure))) {
        button->SetLabel(ReviewText(ruler ? "IDS_TXT_HRT_MEASUREOFF" : "IDS_TXT_HRT_MEASURE"));
        KeepRoomAroundLabel(button);
    }
    // SetStatusText needs a status bar, so a main window without one is passed over.
    if (wxFrame* main = Host().MainWindow(); main != nullptr && main->GetStatusBar() != nullptr)
        main->SetStatusText(ruler ? ReviewText("IDS_MEASURE_STRING") : wxString());
    ContentPanel()->Layout();
}

void CHRTForm::Arrange(int mode, bool showAll)
{
    if (showAll)
        m_names->RunMenuCommand(CModuleLeadColumn::kIdShowAll);
    else
        m_names->Arrange(mode);
}

int CHRTForm::Arrangement() const
{
    return m_names->ArrangeMode();
}

const std::vector<int>& CHRTForm::LeadsShown() const
{
    return m_names->Shown();
}

// The save comes before the base class handles the command, and its result is dropped, so closing
// goes on after a failed write.
void CHRTForm::OnCloseCommand()
{
    // A file that cannot be written keeps what it held (the graph logs it).
    Save();
    CModuleFormView::OnCloseCommand();
}

void CHRTForm::OnSpeed(int entry)
{
    m_waves->SetSpeedIndex(std::clamp(entry, 0, 2));
}

// Also called from Load, so it sets the selection itself, and the clamp turns a missing selection
// of -1 into entry 0. Changing the gain goes back to page 1, because the old page may not exist in
// the new layout.
void CHRTForm::OnGain(int entry)
{
    entry = std::clamp(entry, 0, 8);
    m_gain->SetSelection(entry);
    int pages = 1, perPage = LeadCount();
    PagesOfGain(entry, LeadCount(), pages, perPage);
    // With a single page there is nothing to choose, so even button 1 is disabled.
    for (int p = 0; p < 4; ++p)
        m_pages[static_cast<size_t>(p)]->Enable(pages > 1 && p < pages);
    // Integer division folds the page variants into one gain: entry 0 gives 0, entries 1 to 4 give
    // 1 and entries 5 to 8 give 2.
    m_waves->SetGainIndex((entry + 3) / 4);
    ShowPage(1);
}

// Reads the layout from the gain choice, where no selection (-1) counts as entry 0, and clamps the
// page to it.
void CHRTForm::ShowPage(int page)
{
    int pages = 1, perPage = LeadCount();
    PagesOfGain(std::max(0, m_gain->GetSelection()), LeadCount(), pages, perPage);
    page = std::clamp(page, 1, pages);
    m_page = page;
    for (int p = 0; p < 4; ++p) {
        wxButton* button = m_pages[static_cast<size_t>(p)];
        const wxFont font = button->GetFont();
        // The current page's button is bold; GetBaseFont takes the bold off again, so earlier
        // pages do not stay marked.
        button->SetFont(p == page - 1 ? font.Bold() : font.GetBaseFont());
    }
    std::vector<int> shown(static_cast<size_t>(LeadCount()), 0);
    for (int i = 0; i < LeadCount(); ++i) {
        // The last page also takes the leads left over: with 18 leads on four pages, page 4 shows
        // indexes 12 to 17 instead of stopping at 15.
        shown[static_cast<size_t>(i)] = (page - 1) * perPage <= i && (i < page * perPage || page == pages) ? 1 : 0;
        m_waves->SetLeadVisible(i, shown[static_cast<size_t>(i)]);
    }
    m_names->ShowLeads(shown);
}

// Prepares the job for one page and refuses it without events, as there would be no window to
// draw.
bool CHRTForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    if (!m_graph->HasEvents()) {
        error = "no turbulence events";
        return false;
    }
    // The drawing functions below hold copies, so the report keeps the event shown now even if the
    // user steps on or closes the form before it is drawn.
    const HrtFileContents contents = m_graph->Contents();
    PrintContext context = ModulePageContext(job);
    // Must be set before the context is copied into drawPage; a later change would not reach the
    // page.
    context.programDir = Host().ProgramFolder();
    job.pageCount = 1;
    job.conclusion.clear();
    job.drawPage = [contents, context](CReportDC& dc, const ReportRect& page, int) {
        CPrint<CReportDC> renderer(context);
        renderer.DrawHrtPages(&dc, page, contents, false);
        return true;
    };
    job.aecg = true;
    job.ownTemplate.fillBox = [contents](CReportGenerator& engine, int element, int kind) {
        if (kind == 21)
            engine.SetBoxHrtParams(element, HrtPrintParamsOf(contents), 0);
    };
    return true;
}

// --- the view ----------------------------------------------------------------

void CHRTView::CreateWindows(wxWindow* frame)
{
    // Without a host or module no form is made, and loading and saving then find m_form null and
    // do nothing.
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    if (host == nullptr || module == nullptr)
        return;
    // The frame is the form's parent and destroys it. The lead count is fixed here for the form's
    // life, so the document must know it by now.
    m_form = new CHRTForm(frame, *host, *module, ModuleDocument()->LeadCount());
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
}

void CHRTView::LoadData()
{
    if (m_form != nullptr)
        m_form->Load();
}

void CHRTView::SaveData()
{
    // The result is not needed, as the form has already reported the outcome.
    if (m_form != nullptr)
        m_form->Save();
}
