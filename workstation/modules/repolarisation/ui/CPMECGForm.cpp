/*
 * Builds the pacemaker window: a strip of controls, the waves with their lead names, and a row of
 * eight class ratios. LoadCase reads the parameters and, for a paced case, the saved classes;
 * where there are none to use, it leaves the work to FinishLoad, which makes them in memory, and
 * SaveMadeClasses writes them later. Both roads end in ShowCase, which hands the case to the waves
 * and applies speed and gain. A gain entry decides the number of pages, and the page decides which
 * leads show. The parameter dialog saves through ApplyParameters, and the report is gathered from
 * what the waves show at that moment.
 */
#include "workstation/modules/repolarisation/ui/CPMECGForm.h"

#include "platform/IniFile.h"
#include "workstation/controls/ui/ClistCtrlEx.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/DrawingUtils.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/common/ui/CModuleLeadColumn.h"
#include "workstation/modules/common/ui/ModuleWaveKeys.h"
#include "workstation/modules/repolarisation/PmecgDisplay.h"
#include "workstation/modules/repolarisation/ui/CPMWaveView.h"
#include "workstation/modules/repolarisation/ui/CPaceMaker.h"
#include "workstation/reportpages/PmecgPages.h"
#include "workstation/reportpages/ReportFiles.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

namespace {

using Store = CSystemSettingStore;

constexpr int kRatioRowHeight_px = 64;

} // namespace

CPMECGForm::CPMECGForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount)
    : CModuleFormView(parent, host, module, leadCount, ModuleFormOptions {false, false, true})
{
    CreateContent();
}

CPMECGForm::~CPMECGForm()
{
    // The ruler's help leaves the status line with the form.
    if (m_wave != nullptr && m_wave->GetRulerMode() != 0)
        SetStatusText(std::string());
}

// The language's text for the key, or the English one when the table gives an empty string. Both
// are taken as UTF-8.
wxString CPMECGForm::Text(const char* key, const char* english) const
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

// The flag is text, and "1" alone means paced: an empty or other value takes the unpaced road in
// loading, saving and the report.
bool CPMECGForm::Paced() const
{
    return Host().CurrentCase().CasePace == "1";
}

void CPMECGForm::CreateContent()
{
    wxPanel* content = ContentPanel();
    // The strip's children are made in the order of the language section's
    // keys (IDC0 ...): the fields take no text from it.
    auto* strip = new wxPanel(content, wxID_ANY);
    const auto label = [strip](const char* text) { return new wxStaticText(strip, wxID_ANY, text); };
    wxStaticText* speedText = label("Speed:");
    m_speed = new wxChoice(strip, kIdSpeed);
    wxStaticText* gainText = label("Gain:");
    m_gain = new wxChoice(strip, kIdGain);
    wxStaticText* rateText = label("HR:");
    m_heartRate = new wxTextCtrl(strip, kIdHeartRate, wxString(), wxDefaultPosition, wxSize(48, -1), wxTE_READONLY);
    wxStaticText* beatText = label("Beat:");
    m_beat = new wxTextCtrl(strip, kIdBeat, wxString(), wxDefaultPosition, wxSize(80, -1), wxTE_READONLY);
    for (int p = 0; p < 4; ++p)
        m_pages[static_cast<size_t>(p)] = new wxToggleButton(strip, kIdPage1 + p, wxString::Format("%d", p + 1),
                                                             wxDefaultPosition, wxSize(40, -1), wxBU_EXACTFIT);
    m_previous = new wxButton(strip, kIdPrevious, "Previous");
    m_next = new wxButton(strip, kIdNext, "Next");
    m_ruler = new wxToggleButton(strip, kIdRuler, "Ruler");
    auto* setting = new wxButton(strip, kIdSetting, "Setting");
    TranslateDialog(strip, Module().formSection);
    // The digits are set again after the translation, so that the page buttons read 1 to 4
    // whatever the language section put on them.
    for (int p = 0; p < 4; ++p)
        m_pages[static_cast<size_t>(p)]->SetLabel(wxString::Format("%d", p + 1));

    auto* first = new wxBoxSizer(wxHORIZONTAL);
    for (auto [text, field] : {std::pair<wxWindow*, wxWindow*> {speedText, m_speed},
                               {gainText, m_gain},
                               {rateText, m_heartRate},
                               {beatText, m_beat}}) {
        first->Add(text, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 6);
        first->Add(field, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 3);
    }
    auto* second = new wxBoxSizer(wxHORIZONTAL);
    for (wxToggleButton* page : m_pages)
        second->Add(page, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 3);
    second->AddSpacer(12);
    for (wxWindow* button : {static_cast<wxWindow*>(m_previous), static_cast<wxWindow*>(m_next),
                             static_cast<wxWindow*>(m_ruler), static_cast<wxWindow*>(setting)})
        second->Add(button, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 3);
    auto* rows = new wxBoxSizer(wxVERTICAL);
    rows->Add(first, 0, wxTOP | wxBOTTOM, 2);
    rows->Add(second, 0, wxBOTTOM, 2);
    strip->SetSizer(rows);

    auto* middle = new wxPanel(content, wxID_ANY);
    // The waves are made before the lead column, which is given a pointer to them.
    m_wave = new CPMWaveView(middle, 1571);
    m_leads = new CModuleLeadColumn(middle, m_wave, LeadCount(), "Times New Roman");
    auto* across = new wxBoxSizer(wxHORIZONTAL);
    across->Add(m_leads, 0, wxEXPAND | wxRIGHT, 1);
    across->Add(m_wave, 1, wxEXPAND);
    middle->SetSizer(across);

    m_ratios = new ClistCtrlEx(content, kIdRatios, wxDefaultPosition, wxSize(-1, kRatioRowHeight_px),
                               wxLC_REPORT | wxLC_HRULES | wxLC_VRULES | wxLC_SINGLE_SEL);
    for (int k = 0; k < 8; ++k)
        m_ratios->AppendColumn(pmecg::ClassCaption(k), wxLIST_FORMAT_CENTRE, 80);
    // The eight columns share the width in whole pixels: 803 px gives 100 each and leaves 3 at the
    // right. Skip lets the list handle its own resizing too.
    m_ratios->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        const int width = m_ratios->GetClientSize().x / 8;
        for (int k = 0; k < 8; ++k)
            m_ratios->SetColumnWidth(k, width);
    });

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(strip, 0, wxEXPAND);
    column->Add(middle, 1, wxEXPAND | wxTOP, 2);
    column->Add(m_ratios, 0, wxEXPAND | wxTOP, 2);
    content->SetSizer(column);

    // Speeds and gains with the units of the language.
    const wxString speedUnit = Text("IDC_UNIT_SPEED", "mm/s");
    // The order is the speed index the waves are given: 0 for 12.5, 1 for 25.0 and 2 for 50.0.
    for (const char* speed : {"12.5", "25.0", "50.0"})
        m_speed->Append(wxString(speed) + speedUnit);
    const wxString gainUnit = Text("IDC_UNIT_GAIN", "mm/mV");
    const wxString pages[3] = {Text("IDS_TXT_PAGE2", " (2 pages)"), Text("IDS_TXT_PAGE3", " (3 pages)"),
                               Text("IDS_TXT_PAGE4", " (4 pages)")};
    // The position in this list is the gain entry that the pmecg functions take, so the order here
    // must match theirs: 0 is gain 5, 1 to 4 are gain 10 plain and with 2, 3 and 4 pages, 5 to 8
    // the same for gain 20. Entry 3 thus reads gain 10 with 3 pages.
    m_gain->Append("5 " + gainUnit);
    for (const char* gain : {"10", "20"}) {
        m_gain->Append(gain + gainUnit);
        for (const wxString& page : pages)
            m_gain->Append(gain + gainUnit + page);
    }
    // Setting a selection in code raises no choice event, so nothing reaches the waves yet.
    // ShowCase later takes the speed from this control, but the gain from m_gainEntry.
    m_speed->SetSelection(1);
    m_gain->SetSelection(1);

    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SelectSpeed(m_speed->GetSelection()); });
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SelectGain(m_gain->GetSelection()); });
    for (int p = 0; p < 4; ++p)
        m_pages[static_cast<size_t>(p)]->Bind(wxEVT_TOGGLEBUTTON, [this, p](wxCommandEvent&) { ShowPage(p + 1); });
    m_previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_wave->SelectAdjacentBeat(0); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_wave->SelectAdjacentBeat(1); });
    m_ruler->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { ToggleRuler(); });
    setting->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSetting(); });
    m_wave->onNotify = [this](int kind, int value) { UpdateBeatFields(kind, value); };
    m_wave->onScrollPosChanged = [this](int) {
        // The names follow their leads as the waves scroll.
        if (m_leads != nullptr)
            m_leads->Arrange(m_leads->ArrangeMode());
    };
    // ShowPage counts from 1 and m_page from 0, so this shows the current page's leads again.
    m_leads->onShowAll = [this] { ShowPage(m_page + 1); };
    // The wave pane's menu: the report of one lead alone.
    m_wave->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        wxMenu menu;
        const wxString text = Text("IDS_TXT_PM_PREVIEWLEAD", "Preview and Print") + " ";
        for (int i = 0; i < LeadCount() && i < 18; ++i)
            menu.Append(kIdPreviewLead + i, text + g_leadNames[i]);
        // The ids run from kIdPreviewLead for 18 leads, so the id less the base is the lead's
        // index. The menu may live on the stack because PopupMenu returns only after it is closed.
        menu.Bind(
            wxEVT_MENU, [this](wxCommandEvent& event) { PreviewLead(event.GetId() - kIdPreviewLead); }, kIdPreviewLead,
            kIdPreviewLead + 17);
        m_wave->PopupMenu(&menu);
    });
    // The paging, beat and beat-edit keys reach the waves wherever the
    // focus is.
    PassKeysToWaves(*this, *m_wave);
}

void CPMECGForm::LoadCase()
{
    // The parameters, and for a paced case its classification: the saved
    // one while it is current for the beats, else made and saved by
    // FinishLoad.
    m_ratioValues.fill(0);
    m_classify = false;
    // Classes made for an earlier load are dropped, or SaveMadeClasses would still write them.
    m_madeClasses.reset();
    m_beats = CaseState() != nullptr ? WilsonBeatCount(*CaseState()) : 0;
    // Stays false without a case or when the parameters could not be read; the dialog then gets no
    // stored values.
    m_storedParamsWhole = CaseState() != nullptr && ReadPaceMakerParams(*CaseState(), m_storedParams);
    if (Paced()) {
        CCalcPMEcg calc(LeadCount(), CaseState());
        bool read = false;
        // False means the beats must be classified. The return skips ShowCase, so the waves stay
        // without the case until FinishLoad has run.
        if (!calc.LoadSaved(&read)) {
            m_classify = true;
            return;
        }
        if (!read)
            WriteLog("PMECG模块: the pacing classes could not be read or saved");
        TakeClasses(calc);
    } else {
        // The defaults stand for a missing file; the window reads the case
        // and never writes it under its hold.
        m_params = m_storedParamsWhole ? m_storedParams : PaceMakerParams::Defaults();
    }
    ShowCase();
}

// Works only when LoadCase asked for a classification. The flag is cleared first, so a second call
// does nothing.
void CPMECGForm::FinishLoad()
{
    if (!m_classify)
        return;
    m_classify = false;
    // Made on the case the window read and shown; opening writes nothing.
    auto calc = std::make_unique<CCalcPMEcg>(LeadCount(), CaseState());
    std::string why;
    // A failure goes to the log, and the case is shown all the same.
    if (!calc->Analyse(&why))
        WriteLog("PMECG模块: " + why);
    // The values are copied out before the calculation is moved into m_madeClasses, as calc is
    // null after that.
    TakeClasses(*calc);
    m_madeClasses = std::move(calc);
    ShowCase();
}

// Moving the classes into a local empties the member first, so they are tried once: a second call
// returns at once, even after a failed save. The stored parameters follow only a save that
// succeeded, while the outcome is told either way.
void CPMECGForm::SaveMadeClasses()
{
    if (m_madeClasses == nullptr)
        return;
    const std::unique_ptr<CCalcPMEcg> calc = std::move(m_madeClasses);
    std::string why;
    if (!calc->SaveResults(&why))
        WriteLog("PMECG模块: " + why);
    else
        KeepSavedParams(calc->GetParams());
    TellSaveOutcome(calc->LastSave(), why);
}

// Keeps the form's copy equal to what the case now holds, so the next parameter dialog opens with
// these values without reading the case again.
void CPMECGForm::KeepSavedParams(const PaceMakerParams& saved)
{
    m_storedParams = saved;
    m_storedParamsWhole = true;
}

// Copies the parameters and the eight ratios, so the calculation may go away afterwards. The
// warning comes only when the count rises from zero: 0 to 5 tells it, a later 5 to 3 does not.
void CPMECGForm::TakeClasses(const CCalcPMEcg& calc)
{
    m_params = calc.GetParams();
    std::copy(calc.GetRatios(), calc.GetRatios() + 8, m_ratioValues.begin());
    // Beat kinds that an older version overwrote mislead HRT and the
    // review until a re-analysis: say so once the window stands.
    const bool newlyFound = calc.LegacyKindCount() > 0 && m_legacyKinds == 0;
    m_legacyKinds = calc.LegacyKindCount();
    if (newlyFound)
        CallAfter([this] {
            const wxString text =
                Text("IDS_TXT_PM_LEGACYKINDS", "An older version wrote pacing classes into the beat kinds of this "
                                               "case. Re-analyse the case to give the beats their kinds again.");
            if (onAsk)
                onAsk(text, wxOK | wxICON_WARNING);
            else
                wxMessageBox(text, "Corvella", wxOK | wxICON_WARNING, this);
        });
}

void CPMECGForm::ShowCase()
{
    // The waves open the case's files once the classification is saved: a
    // save puts its files into the state the window reads, which the waves
    // then show.
    m_wave->SetupCase(CaseState(), LeadCount(), Paced());
    // No selection is -1, which becomes index 0 here.
    m_wave->SetSpeedIndex(std::max(0, m_speed->GetSelection()));
    m_wave->SetGainIndex(pmecg::GainIndexOfEntry(m_gainEntry));
    ShowRatios();

    // Previous and Next walk the beats of the measurement.
    const bool measured = CaseState() != nullptr && HasWilsonMeasurement(*CaseState());
    m_previous->Enable(measured);
    m_next->Enable(measured);
    m_heartRate->ChangeValue(wxString());
    m_beat->ChangeValue(wxString::FromUTF8(pmecg::BeatCounter(0, m_beats)));
    // Goes back to page 1, sets the page buttons for the entry and shows the leads, so it must
    // come after SetupCase.
    SelectGain(m_gainEntry);
    Layout();
}

void CPMECGForm::ShowRatios()
{
    m_ratios->DeleteAllRows();
    const std::array<std::string, 8> cells = pmecg::RatioCells(Host().CurrentCase().CasePace, m_ratioValues.data());
    m_ratios->InsertRow(0, cells[0]);
    for (int k = 1; k < 8; ++k)
        m_ratios->SetCellText(0, k, cells[static_cast<size_t>(k)]);
    m_ratios->Refresh();
}

void CPMECGForm::UpdateBeatFields(int kind, int value)
{
    if (kind == CWaveView::kHeartRate) {
        m_heartRate->ChangeValue(wxString::Format("%d", value));
    } else if (kind == CWaveView::kBeatIndex || kind == CWaveView::kSelectionChanged) {
        m_beat->ChangeValue(wxString::FromUTF8(pmecg::BeatCounter(value, m_beats)));
    }
}

// Also turns away -1, a choice without a selection. The names are arranged again because the waves
// have changed beneath them.
void CPMECGForm::SelectSpeed(int index)
{
    if (index < 0 || index > 2)
        return;
    m_speed->SetSelection(index);
    m_wave->SetSpeedIndex(index);
    m_leads->Arrange(m_leads->ArrangeMode());
}

// With three pages, buttons 1 to 3 are enabled and 4 is not; with one page none is. m_gainEntry
// must be set before ShowPage, which counts the pages from it, and page 1 is shown because the old
// page may not exist under the new gain.
void CPMECGForm::SelectGain(int entry)
{
    if (entry < 0 || entry >= pmecg::kGainEntries)
        return;
    m_gainEntry = entry;
    m_gain->SetSelection(entry);
    const int pages = pmecg::PageCount(entry);
    for (int p = 0; p < 4; ++p)
        m_pages[static_cast<size_t>(p)]->Enable(pages > 1 && p < pages);
    m_wave->SetGainIndex(pmecg::GainIndexOfEntry(entry));
    ShowPage(1);
}

// Takes a page from 1; one out of range becomes page 1, so page 4 of 3 shows the first. Page 2 is
// kept as m_page 1.
void CPMECGForm::ShowPage(int page)
{
    const int pages = pmecg::PageCount(m_gainEntry);
    if (page < 1 || page > pages)
        page = 1;
    m_page = page - 1;
    // Each button is set, not just the new one: a click on the page already shown releases its
    // toggle, and this presses it again.
    for (int p = 0; p < 4; ++p)
        m_pages[static_cast<size_t>(p)]->SetValue(pages > 1 && p == m_page);
    // Indexed by lead, so it must hold at least LeadCount() entries.
    const std::vector<int> shown = pmecg::PageLeads(m_gainEntry, LeadCount(), page);
    for (int i = 0; i < LeadCount(); ++i)
        m_wave->SetLeadVisible(i, shown[static_cast<size_t>(i)]);
    m_leads->ShowLeads(shown);
    m_leads->Arrange(Store::LeadSort);
}

void CPMECGForm::ToggleRuler()
{
    // The ruler's kind is the review's choice (a box, or repeating lines
    // that compare intervals), kept in Settings.ini.
    const int lines =
        CIniFile(Host().ProgramFolder() + "Settings.ini").GetInt("MEASURE_STYLE", "HORIZONTAL", 1) == 1 ? 1 : 0;
    // The kind is set before the toggle, so the ruler comes up in the style now in the settings.
    // The button and status line then follow the mode read back from the waves.
    m_wave->SetRulerLines(lines);
    m_wave->ToggleRuler();
    const bool on = m_wave->GetRulerMode() != 0;
    m_ruler->SetValue(on);
    SetStatusText(on ? g_language.GetString(lines != 0 ? "IDS_MEASURE_STRING1" : "IDS_MEASURE_STRING") : std::string());
}

std::unique_ptr<wxDialog> CPMECGForm::MakeParameterDialog()
{
    // The dialog points at the form's stored parameters and its save calls back into the form, so
    // it must not outlive the form.
    auto dialog = std::make_unique<CPaceMaker>(this, m_storedParamsWhole ? &m_storedParams : nullptr);
    dialog->save = [this](const PaceMakerParams& values, std::string& why) { return ApplyParameters(values, why); };
    return dialog;
}

std::vector<CModuleFormView::SavingDialog> CPMECGForm::SavingDialogs()
{
    return {{"pacemaker parameters", "IDS_TXT_PM_NOTSAVED", [this] { return MakeParameterDialog(); }}};
}

void CPMECGForm::OnSetting()
{
    // The temporary pointer lasts to the end of the statement, so the dialog is destroyed after
    // ShowModal returns.
    MakeParameterDialog()->ShowModal();
}

// Returns false with the reason in why, and changes the form's parameters and ratios only after a
// successful save, so a refusal leaves the window as it was. An unpaced case saves the parameters
// alone; a paced one is classified again with them.
bool CPMECGForm::ApplyParameters(const PaceMakerParams& values, std::string& why)
{
    if (CaseState() == nullptr) {
        why = CaseRefusalReason(CaseSaveOutcome::Removed);
        return false;
    }
    if (!Paced()) {
        const CaseSaveOutcome saved = SavePaceMakerParams(*CaseState(), values, &why);
        if (saved != CaseSaveOutcome::Saved) {
            WriteLog("PMECG模块: the pacemaker parameters are not saved: " + why);
            // A case changed meanwhile in the user's words; a file that
            // could not be written as the store says it.
            if (saved != CaseSaveOutcome::Failed)
                why = CaseRefusalReason(saved);
            return false;
        }
        m_params = values;
        KeepSavedParams(values);
        return true;
    }
    // The new limits classify the beats again, saved with them as one set
    // from one state of the case; the ratios shown are the ones saved.
    CCalcPMEcg calc(LeadCount(), CaseState());
    if (!calc.AnalyseAndSave(values, &why)) {
        WriteLog("PMECG模块: " + why);
        if (calc.LastSave() != CaseSaveOutcome::Failed)
            why = CaseRefusalReason(calc.LastSave());
        return false;
    }
    m_params = calc.GetParams();
    KeepSavedParams(m_params);
    m_madeClasses.reset(); // the setting saved classes of its own
    std::copy(calc.GetRatios(), calc.GetRatios() + 8, m_ratioValues.begin());
    ShowRatios();
    return true;
}

// The single lead is chosen only for this preview; -1 afterwards brings the whole set back for the
// next report.
void CPMECGForm::PreviewLead(int lead)
{
    if (lead < 0 || lead >= LeadCount())
        return;
    SelectSingleLead(lead);
    OnPreview();
    SelectSingleLead(-1);
}

bool CPMECGForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    PmecgPageView view;
    view.singleLead = m_singleLead;
    view.startOffset = static_cast<int64_t>(m_wave->StartOffset());
    view.speedIndex = m_wave->GetSpeedIndex();
    view.gainIndex = m_wave->GetGainIndex();
    view.leadShown = m_wave->ShownLeads();
    view.leadPositions = m_wave->LeadOffsets();
    view.hasRatios = Paced();
    view.ratios = m_ratioValues;
    PrintContext context = ModulePageContext(job);
    context.settings.b5 = job.paper != 0;
    // The drawing function shares ownership of the page, so a job can still draw it after a later
    // report has replaced m_page0.
    auto page = std::make_shared<PmecgPage>();
    if (CaseState() == nullptr) {
        error = "the case was not read";
        return false;
    }
    // On failure m_page0 keeps the page of the last report that loaded.
    if (!LoadPmecgPage(*CaseState(), LeadCount(), view, context, *page, error))
        return false;
    m_page0 = page;
    job.pageCount = 1;
    job.drawPage = [page](CReportDC& dc, const ReportRect& rect, int) {
        DrawPmecgPage(dc, rect, *page);
        return true;
    };
    // The aECG file starts where the window does.
    job.aecg = true;
    job.aecgLeadSystem = kAecgWilsonLeads;
    job.aecgByteOffset = view.startOffset;
    return true;
}

// Judges the page last gathered on the job's paper, so GatherReport must have run for this job.
// With no page gathered there is nothing to overflow, and the answer is true.
bool CPMECGForm::ConclusionFits(const ModuleReportJob& job) const
{
    return m_page0 == nullptr || PmecgConclusionFits(ModulePageRect(job.paper), *m_page0);
}
