/*
 * Builds the HFECG form and keeps its panes, rhythm strip, marks table and info panel on the same
 * beat. The view creates the form, then LoadFromDocument fills it from the result shared with the
 * document. Navigation goes through ShowBeat, which clamps the beat and passes it to the windows;
 * gain, lead group and strip lead have their own setters. SaveToDocument puts beat, gain and
 * conclusion back and writes the result. For printing, GatherReport copies the current state into
 * the job, and ConclusionFits tests the conclusion on a small off-screen page.
 */
#include "workstation/modules/spectral/ui/HfecgView.h"

#include "workstation/analysis/CCalcCom.h"
#include "workstation/controls/ControlGeometry.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/spectral/HfeReview.h"
#include "workstation/modules/spectral/ui/HfeWaveViews.h"
#include "workstation/modules/spectral/ui/HfecgDoc.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/reportpages/CPrint.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>

wxIMPLEMENT_DYNAMIC_CLASS(CHFEcgView, CModuleView);

namespace {

using HfcgPage = CPrint<CReportDC>::HfcgPage;

constexpr const char* kFormSection = "IDD_HFECG_FORM";

} // namespace

// The form holds its own share of the result, so its windows can still read it while the document
// is being destroyed. The lead count is taken once here and shapes the table, the choices and the
// group limits.
CHFEcgForm::CHFEcgForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, CHFECGDoc& doc)
    : CModuleFormView(parent, host, module, doc.LeadCount(), ModuleFormOptions {true, module.showsSend, true}),
      m_result(doc.SharedResult()), m_nLeads(doc.LeadCount())
{
    CreateContent(ContentPanel());
}

wxString CHFEcgForm::Text(const char* key, const char* english) const
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

// The steps depend on their order: the direct children are made first, then translated, then laid
// out, and last come the choices and table, whose texts are looked up one by one. The handlers are
// bound at the end, when the controls they use exist.
void CHFEcgForm::CreateContent(wxPanel* content)
{
    // Direct children in the order of the language section's IDC keys.
    auto* next = new wxButton(content, kIdNext, "Next >>");
    auto* previous = new wxButton(content, kIdPrevious, "<< Previous");
    auto* jumpLabel = new wxStaticText(content, wxID_ANY, "Jump To:");
    // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER that starts the
    // jump.
    m_jump = new wxTextCtrl(content, kIdJump, wxString(), wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER);
    auto* leadLabel = new wxStaticText(content, wxID_ANY, "Rhythm lead:");
    m_stripLead = new wxChoice(content, kIdStripLead);
    m_strip = new CHFSingleWaveView(content, m_nLeads, m_result);
    m_strip->SetMinSize(wxSize(120, 100));
    auto* infoBox = new wxStaticBox(content, wxID_ANY, "Sampling Data Information");
    static const char* const kInfo[6] = {
        "Start Time:", "Length:", "Frequency:", "Leads Mode:", "Total Beats:", "Current Beat:"};
    std::array<wxStaticText*, 6> infoLabels {};
    // The values as wide as the longest they take (the beats of a long
    // recording), so that the strip keeps the row's width.
    wxString beat = Text("IDS_HFE_CURRENT_BEAT", "Beat {n}");
    // Five wide digits stand for the longest beat number, so the measured width holds in any
    // language's wording.
    beat.Replace("{n}", "88888");
    const int valueWidth =
        std::max({content->GetTextExtent(beat).x, content->GetTextExtent("88888" + Text("IDS_TXT_002", " beats")).x,
                  content->GetTextExtent("88:88:88").x}) +
        8;
    for (size_t i = 0; i < m_info.size(); ++i) {
        infoLabels[i] = new wxStaticText(content, wxID_ANY, kInfo[i]);
        // With wxST_NO_AUTORESIZE a later SetLabel keeps the measured width instead of shrinking
        // the control to its text. The current beat is the one value with an id of its own.
        m_info[i] =
            new wxStaticText(content, i == 5 ? static_cast<int>(kIdCurrentBeatText) : static_cast<int>(wxID_ANY),
                             wxString(), wxDefaultPosition, wxSize(valueWidth, -1), wxST_NO_AUTORESIZE);
    }
    auto* paneArea = new wxPanel(content, wxID_ANY);
    // Room for a sideways scroll bar where the leads do not fit (15 or 18
    // leads, or 12 in a narrow window).
    m_stats = new wxListCtrl(content, kIdStatistics, wxDefaultPosition, wxSize(-1, 112),
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    auto* groupBox = new wxStaticBox(content, wxID_ANY, "Change leads");
    m_prevGroup = new wxButton(content, kIdPrevGroup, "Prev Group");
    m_nextGroup = new wxButton(content, kIdNextGroup, "Next Group");
    auto* gainBox = new wxStaticBox(content, wxID_ANY, "Gain");
    m_gain = new wxChoice(content, kIdGain);
    // Has to come after the controls above and before the panes: these are children of paneArea,
    // so they do not disturb the order of the content's direct children.
    TranslateDialog(content, kFormSection);

    auto* panes = new wxGridSizer(2, 3, 2, 2);
    // The grid fills row by row, so panes 0 to 2 form the upper row and 3 to 5 the lower. With a
    // group offset of 6, pane 2 shows lead index 8.
    for (int i = 0; i < kHfePanes; ++i) {
        auto* pane = new CHFWaveView(paneArea, m_result, i);
        // A toggled mark changes the counts. The pane repaints itself, so the table is the one
        // thing left to refresh.
        pane->onMarkChanged = [this] { FillStatTable(); };
        m_panes[static_cast<size_t>(i)] = pane;
        panes->Add(pane, 1, wxEXPAND);
    }
    paneArea->SetSizer(panes);

    auto* navigation = new wxBoxSizer(wxVERTICAL);
    auto* steps = new wxBoxSizer(wxHORIZONTAL);
    steps->Add(previous, 1, wxRIGHT, 2);
    steps->Add(next, 1);
    navigation->Add(steps, 0, wxEXPAND | wxBOTTOM, 4);
    auto* jump = new wxBoxSizer(wxHORIZONTAL);
    jump->Add(jumpLabel, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, 4);
    jump->Add(m_jump, 1);
    navigation->Add(jump, 0, wxEXPAND | wxBOTTOM, 4);
    navigation->Add(leadLabel, 0, wxBOTTOM, 2);
    navigation->Add(m_stripLead, 0, wxEXPAND);

    auto* info = new wxStaticBoxSizer(infoBox, wxVERTICAL);
    auto* infoGrid = new wxFlexGridSizer(2, 2, 6);
    for (size_t i = 0; i < m_info.size(); ++i) {
        infoGrid->Add(infoLabels[i], 0, wxALIGN_CENTRE_VERTICAL);
        infoGrid->Add(m_info[i], 0, wxALIGN_CENTRE_VERTICAL);
    }
    info->Add(infoGrid, 0, wxALL, 2);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(navigation, 0, wxRIGHT, 4);
    top->Add(m_strip, 1, wxEXPAND | wxRIGHT, 4);
    top->Add(info, 0, wxEXPAND);

    // The group buttons one over the other leave the marks table the width
    // of its columns.
    auto* groups = new wxStaticBoxSizer(groupBox, wxVERTICAL);
    groups->Add(m_prevGroup, 0, wxEXPAND | wxALL, 2);
    groups->Add(m_nextGroup, 0, wxEXPAND | wxALL, 2);
    auto* gain = new wxStaticBoxSizer(gainBox, wxVERTICAL);
    gain->Add(m_gain, 0, wxEXPAND | wxALL, 2);
    auto* controls = new wxBoxSizer(wxVERTICAL);
    controls->Add(groups, 0, wxEXPAND | wxBOTTOM, 2);
    controls->Add(gain, 0, wxEXPAND);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(m_stats, 1, wxEXPAND | wxRIGHT, 4);
    bottom->Add(controls, 0);

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND | wxALL, 4);
    column->Add(paneArea, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    column->Add(bottom, 0, wxEXPAND | wxALL, 4);
    content->SetSizer(column);

    // The lead choice and the gain choice.
    for (int lead = 0; lead < std::min(m_nLeads, kLeadNameCount); ++lead)
        m_stripLead->Append(g_leadNames[lead]);
    const std::string unit = g_language.GetString("IDC_UNIT_GAIN");
    // The position in the choice is the gain index itself, which GainIndex and SetGain rely on.
    for (int g = 0; g < kHfeGainSteps; ++g)
        m_gain->Append(wxString::FromUTF8(HfeGainCaption(g, unit.empty() ? "mm/mV" : unit)));
    SetupStatTable();

    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevious(); });
    m_jump->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { JumpTo(m_jump->GetValue().utf8_string()); });
    // Shows a hint in the status bar as the field gains the focus; without Skip the native control
    // would miss its own focus handling.
    m_jump->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        SetStatusText(Text("IDS_TXT_101", "Type a beat number and press Enter.").utf8_string());
        event.Skip();
    });
    m_stripLead->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetStripLead(m_stripLead->GetSelection()); });
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetGain(m_gain->GetSelection()); });
    m_prevGroup->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevGroup(); });
    m_nextGroup->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNextGroup(); });
    // The column widths depend on the client width, so they are fitted again whenever the table's
    // size changes.
    m_stats->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        FitStatColumns();
        event.Skip();
    });
}

void CHFEcgForm::FitStatColumns()
{
    // Every column as wide as its title and its counts: the kind column as
    // its longest name; with 15 or 18 leads the table scrolls sideways
    // when even that is too wide.
    const int columns = m_stats->GetColumnCount();
    const auto textWidth = [this](const wxString& text) {
        return m_stats->GetTextExtent(text).x + kListCellMargins_px;
    };
    // The longest row name sets the least width of the first column; an empty table gives 0.
    int kindWidth = 0;
    for (long k = 0; k < m_stats->GetItemCount(); ++k)
        kindWidth = std::max(kindWidth, textWidth(m_stats->GetItemText(k)));
    const int width = m_stats->GetClientSize().x;
    std::vector<int> least(static_cast<size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
        wxListItem title;
        // GetColumn fills in just the fields named by the mask; without it the title would come
        // back empty.
        title.SetMask(wxLIST_MASK_TEXT);
        m_stats->GetColumn(c, title);
        // Reserves two digits for a lead's count and three for the last column, where the sum of
        // the leads stands.
        least[static_cast<size_t>(c)] =
            std::max(textWidth(title.GetText()), textWidth(c + 1 == columns ? "000" : "00"));
    }
    // Calling front on an empty vector is undefined, and a form without leads has no columns.
    if (columns > 0)
        least.front() = std::max(least.front(), kindWidth);
    // HfeStatColumnWidths proposes the shares of the client width, and FitColumnWidths reconciles
    // them with the least widths measured above.
    const std::vector<int> widths = FitColumnWidths(HfeStatColumnWidths(width, m_nLeads, kindWidth), least, width);
    // The loop stops at the shorter of the two counts. A width already right is not set again, so
    // a size event that changes nothing does not touch the columns.
    for (size_t c = 0; c < widths.size() && c < static_cast<size_t>(columns); ++c)
        if (m_stats->GetColumnWidth(static_cast<long>(c)) != widths[c])
            m_stats->SetColumnWidth(static_cast<long>(c), widths[c]);
}

void CHFEcgForm::SetupStatTable()
{
    // Without leads the table stays without columns and rows, and FillStatTable then writes
    // nothing because its column test fails at once.
    if (m_nLeads < 1)
        return;
    // Twelve leads give 14 columns: the kind at 0, the leads at 1 to 12 and the sum at 13. Leads
    // beyond the known names get no column.
    m_stats->AppendColumn(Text("IDS_HFE_TYPE", "TYPE"), wxLIST_FORMAT_RIGHT);
    for (int lead = 0; lead < std::min(m_nLeads, kLeadNameCount); ++lead)
        m_stats->AppendColumn(g_leadNames[lead], wxLIST_FORMAT_RIGHT);
    m_stats->AppendColumn(Text("IDS_HFE_SUM", "SUM"), wxLIST_FORMAT_RIGHT);
    static const char* const kRows[3][2] = {
        {"IDS_TXT_277", "Notching"}, {"IDS_TXT_278", "Slurring"}, {"IDS_TXT_279", "Beading"}};
    for (long k = 0; k < 3; ++k)
        m_stats->InsertItem(k, Text(kRows[k][0], kRows[k][1]));
}

// Rewrites the counts in place; the rows and columns must already have been made by
// SetupStatTable. Runs after a load and after each mark change reported by a pane.
void CHFEcgForm::FillStatTable()
{
    const CHfeResult& result = *m_result;
    for (int k = 0; k < kHfeMarkKinds; ++k)
        for (int c = 0; c <= m_nLeads && c + 1 < m_stats->GetColumnCount(); ++c) {
            // Column 0 holds the kind's name, so count c goes to column c + 1. With 12 leads, c =
            // 12 asks for the sum and lands in column 13.
            const int count = result.Count(k, c);
            // A negative count means there is none to show, and appears as "--" rather than as a
            // number.
            m_stats->SetItem(k, c + 1, count >= 0 ? wxString::Format("%d", count) : wxString("--"));
        }
}

// Fills the whole panel again at each beat change, although just the last line depends on the
// beat. The summary is therefore asked for on every step.
void CHFEcgForm::FillInfoPanel()
{
    const SYSTEMTIME& t = Host().CurrentCase().CheckTime;
    m_info[0]->SetLabel(wxString::Format("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond));
    CaseSummary summary;
    // The panel never stops the module from opening, and only reads: an
    // unreadable or damaged summary shows "--".
    m_info[1]->SetLabel(m_result->CaseSummaryOf(summary) ? wxString::Format("%ds", summary.m_nSeconds)
                                                         : wxString("--"));
    m_info[2]->SetLabel("1000Hz");
    m_info[3]->SetLabel(Text("IDS_TXT_WILSON", "Wilson"));
    m_info[4]->SetLabel(wxString::FromUTF8(BeatCountText(m_nBeats)));
    // Beats are counted from 0 inside and from 1 on screen: index 0 of 50 beats reads 1. Without
    // beats the index is shown as it is, so no first beat is claimed.
    const int shown = m_nBeats > 0 ? m_nCurBeat + 1 : m_nCurBeat;
    // "{n}" marks the beat number's place: languages put it where they will.
    wxString current = Text("IDS_HFE_CURRENT_BEAT", "Beat {n}");
    current.Replace("{n}", wxString::Format("%d", shown));
    m_info[5]->SetLabel(current);
}

// Runs after the document has read its result, at opening and on later loads. It sets the controls
// directly, because SetSelection and ChangeValue send no events and the handlers would not run.
void CHFEcgForm::LoadFromDocument()
{
    const CHfeResult& result = *m_result;
    m_nBeats = result.GetBeatCount();
    // Reopens where the review was left: the kept beat and gain.
    m_nCurBeat = HfeClampBeat(result.CurrentBeat(), m_nBeats);
    // Taken into a local first: SetGain on the panes below writes the gain back into this same
    // result.
    const int gain = result.GainIndex();
    m_gain->SetSelection(gain);
    // A group chosen before a reload is kept as far as the leads allow. With six panes, 8 leads
    // limit the offset to 2 and 12 leads to 6; fewer leads than panes give 0.
    m_nGroupOffset = std::min(m_nGroupOffset, std::max(m_nLeads - kHfePanes, 0));
    for (CHFWaveView* pane : m_panes) {
        pane->SetGroup(m_nGroupOffset);
        pane->SetGain(gain);
        pane->SetBeat(m_nCurBeat);
    }
    // Only an empty selection is filled, so a reload keeps the strip lead the user chose.
    if (m_stripLead->GetSelection() == wxNOT_FOUND)
        m_stripLead->SetSelection(m_strip->Lead());
    m_strip->SetBeat(m_nCurBeat);
    UpdateGroupButtons();
    FillStatTable();
    FillInfoPanel();
    SetConclusion(result.Text());
    m_jump->ChangeValue(wxString::Format("%d", m_nCurBeat + 1));
}

// Returns 1 when the result was written and 0 otherwise. A result that was not loaded is left
// alone without a message; a failed write is logged and shown to the user.
int CHFEcgForm::SaveToDocument()
{
    if (!m_result->IsLoaded())
        return 0;
    // Beat and gain have to be in the result before Save, so that what is written matches the
    // screen.
    m_result->SetCurrentBeat(m_nCurBeat);
    m_result->SetGainIndex(GainIndex());
    std::string why;
    // Starts as Failed, so a Save that returns early without setting it is still reported as a
    // failure.
    CaseSaveOutcome outcome = CaseSaveOutcome::Failed;
    if (m_result->Save(GetConclusion(), &why, &outcome) == 1)
        return 1;
    WriteLog("HFECG模块: the HFECG result could not be written: " + why);
    TellSaveOutcome(outcome, why);
    return 0;
}

int CHFEcgForm::GainIndex() const
{
    const int selected = m_gain->GetSelection();
    // Until something is selected the choice returns wxNOT_FOUND, which is -1 and no usable gain
    // index.
    return selected == wxNOT_FOUND ? CCalcHFE::kInitialGainIndex : selected;
}

// The common path of Next, Previous and Jump To. Callers may pass an index past either end, since
// it is clamped here before any window sees it.
void CHFEcgForm::ShowBeat(int beat)
{
    m_nCurBeat = HfeClampBeat(beat, m_nBeats);
    for (CHFWaveView* pane : m_panes)
        pane->SetBeat(m_nCurBeat);
    m_strip->SetBeat(m_nCurBeat);
    m_jump->ChangeValue(wxString::Format("%d", m_nCurBeat + 1));
    FillInfoPanel();
}

void CHFEcgForm::OnNext()
{
    ShowBeat(m_nCurBeat + 1);
}

void CHFEcgForm::OnPrevious()
{
    ShowBeat(m_nCurBeat - 1);
}

// Whatever was typed, the field afterwards shows the number of the beat on display, counted from
// 1.
void CHFEcgForm::JumpTo(const std::string& text)
{
    ShowBeat(HfeJumpBeat(text, m_nBeats));
    m_jump->ChangeValue(wxString::Format("%d", m_nCurBeat + 1));
}

void CHFEcgForm::UpdateGroupButtons()
{
    m_prevGroup->Enable(HfeHasPreviousGroup(m_nGroupOffset, m_nLeads));
    m_nextGroup->Enable(HfeHasNextGroup(m_nGroupOffset, m_nLeads));
}

// The panes are told only when the offset really moves, which spares six repaints at the first
// group. The buttons are refreshed in either case.
void CHFEcgForm::OnPrevGroup()
{
    const int offset = HfePreviousGroup(m_nGroupOffset, m_nLeads);
    if (offset != m_nGroupOffset) {
        m_nGroupOffset = offset;
        for (CHFWaveView* pane : m_panes)
            pane->SetGroup(offset);
    }
    UpdateGroupButtons();
}

// Mirrors OnPrevGroup. HfeNextGroup gets the lead count and decides where the last group starts;
// the panes then show the lead at offset + pane.
void CHFEcgForm::OnNextGroup()
{
    const int offset = HfeNextGroup(m_nGroupOffset, m_nLeads);
    if (offset != m_nGroupOffset) {
        m_nGroupOffset = offset;
        for (CHFWaveView* pane : m_panes)
            pane->SetGroup(offset);
    }
    UpdateGroupButtons();
}

void CHFEcgForm::SetGain(int gainIndex)
{
    // A selection of -1 from the choice becomes 0 here. Setting the choice sends no event, so this
    // does not call itself again.
    const int gain = std::clamp(gainIndex, 0, kHfeGainSteps - 1);
    if (m_gain->GetSelection() != gain)
        m_gain->SetSelection(gain);
    for (CHFWaveView* pane : m_panes)
        pane->SetGain(gain);
}

void CHFEcgForm::SetStripLead(int lead)
{
    // The strip clamps the lead, so the choice is then matched to what the strip really shows.
    // This lead is not stored in the result.
    m_strip->SetLead(lead);
    if (m_stripLead->GetSelection() != m_strip->Lead())
        m_stripLead->SetSelection(m_strip->Lead());
}

// Prepares the job for both ways of drawing, the page callback and the template's boxes, from the
// same beat, gain, counts and marks. Returns false with an error text when no result is loaded.
bool CHFEcgForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    const CHfeResult& result = *m_result;
    if (!result.IsLoaded()) {
        error = "no HFECG result is loaded";
        return false;
    }
    HfcgPage data;
    data.beatIndex = m_nCurBeat;
    data.gainStep = GainIndex();
    data.counts = result.Counts();
    data.flags = result.Marks();
    data.conclusion = job.conclusion;
    data.leadCount = m_nLeads;
    // Up to 12 leads fit one page; 15 or 18 take two.
    job.pageCount = m_nLeads > 12 ? 2 : 1;
    job.aecg = true;
    PrintContext context = ModulePageContext(job);
    context.settings.b5 = job.paper != 0;
    // The callback may run after this method has returned, so it captures data and context by
    // value. The job counts pages from 0 and the renderer from 1.
    job.drawPage = [data, context](CReportDC& dc, const ReportRect& page, int index) {
        CPrint<CReportDC> renderer(context);
        renderer.DrawHfcgPages(&dc, index + 1, data, page, 0);
        return true;
    };
    HfcgPrintParams params;
    params.hfcgValue0 = data.beatIndex;
    params.hfcgValue1 = data.gainStep;
    params.counts = data.counts;
    params.marks = data.flags;
    params.hfcgText = data.conclusion;
    params.hfcgValue5 = m_nLeads;
    WavePrintInfo wave;
    wave.leadCount = m_nLeads;
    wave.sampleFile = result.SampleFile();
    wave.beatFile = result.BeatFile();
    // The strip is of the state the window read, kept while the job draws.
    job.ownTemplate.fillBox = [params, wave, state = CaseState()](CReportGenerator& engine, int element, int) {
        // Both settings go to each element offered; the sample and beat files give the engine the
        // waves, the other parameters the numbers, marks and conclusion.
        engine.SetBoxHfcgParams(element, params, 0);
        engine.SetBoxWavePrintInfo(element, wave, 0);
    };
    return true;
}

// Draws nothing for the user: the renderer works on a raster surface and reports whether the
// conclusion has room on the page for this lead count.
bool CHFEcgForm::ConclusionFits(const ModuleReportJob& job) const
{
    const ReportRect page = ModulePageRect(job.paper);
    CRasterSurface dc;
    // A fifth of the page in each direction keeps the bitmap small: 2000 by 3000 units need 400 by
    // 600 pixels. If it cannot be made, the conclusion counts as fitting, so the test does not
    // hold up a report.
    if (!dc.Create(page.Width() / 5, page.Height() / 5))
        return true;
    dc.SetMapMode(kMapIsotropic);
    // The window extent stays the full page, so the renderer works in the same page units as in
    // print while the pixels are fewer.
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    PrintContext context = PrintContextFromStore();
    context.currentCase = job.info;
    context.settings.b5 = job.paper != 0;
    CPrint<CReportDC> renderer(context);
    return renderer.HfcgConclusionFits(&dc, page, job.conclusion, m_nLeads);
}

// Leaves m_form null when the document has another type or the host or module is absent; LoadData
// and SaveData test for that.
void CHFEcgView::CreateWindows(wxWindow* frame)
{
    auto* doc = dynamic_cast<CHFECGDoc*>(GetDocument());
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    if (doc == nullptr || host == nullptr || module == nullptr)
        return;
    m_form = new CHFEcgForm(frame, *host, *module, *doc);
    // The frame may have no sizer, and the form is then created without being laid out by one.
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
    m_form->PlaceWordDialog();
}

void CHFEcgView::LoadData()
{
    auto* doc = dynamic_cast<CHFECGDoc*>(GetDocument());
    if (doc == nullptr || m_form == nullptr)
        return;
    // The document loaded the result from the state this load read.
    m_form->LoadFromDocument();
}

// The form reports a failed write itself, so the result is not looked at here. The word dialog is
// released after the save, whatever its outcome.
void CHFEcgView::SaveData()
{
    if (m_form != nullptr) {
        m_form->SaveToDocument();
        m_form->ReleaseWordDialog();
    }
}

CModuleFormView* CHFEcgView::CaseForm() const
{
    // Null until CreateWindows has made the form.
    return m_form;
}
