/*
 * Builds the main review pane, a command strip above the lead strip, waves, diagnosis page and
 * advice pane, and connects them with callbacks. The strip's controls act on the wave view, which
 * reports back the heart rate, beat number, ruler results and edited beats. m_leadShown and
 * m_leadPos hold which leads are drawn and where; UpdateLeadLayout hands them to the wave view.
 * After a change of wave style FillLayoutList must run, since it rebuilds the gain list and the
 * button states from that style. The diagnosis page and the waves take turns in the same space.
 */
#include "workstation/review/ui/CChanView.h"

#include "platform/IniFile.h"
#include "workstation/report/ReportTemplatePrep.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseDataReads.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/TreePosWindows.h"
#include "workstation/report/ui/CSelWord.h"
#include "workstation/review/BeatEditing.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/ui/CAdviceView.h"
#include "workstation/review/ui/CChanWaveView.h"
#include "workstation/review/ui/CDiagnoseView.h"
#include "workstation/review/ui/CLeadStrip.h"
#include "workstation/review/ui/CResultOfMeasure.h"
#include "workstation/review/ui/ReviewTexts.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <filesystem>

namespace {

// Lead pages of the one-column layout by gain item: pages and leads a page.
void PageTable(int gainItem, int leads, int& pages, int& perPage)
{
    // One page with all leads is the answer for unpaged gain items and for lead counts other than
    // 12, 15 and 18.
    pages = 1;
    perPage = leads;
    // The item numbers follow the order in which FillLayoutList fills the one-column list: 0 is
    // gain 5, 1 is gain 10 on one page, 2 to 4 are gain 10 on two to four pages, and 5 to 8 repeat
    // this for gain 20. kind is thus the number of pages; item 7, for example, gives 3. A change
    // in the list's order must be made here too.
    const int kind = gainItem == 2 || gainItem == 6   ? 2
                     : gainItem == 3 || gainItem == 7 ? 3
                     : gainItem == 4 || gainItem == 8 ? 4
                                                      : 1;
    if (kind == 1)
        return;
    // The row is the page count less 2, the column the lead count. These are the leads of the
    // pages before the last, which takes the rest in ShowLeadPage: 15 leads on two pages give 6
    // and then 9, and 18 leads on four pages give 4, 4, 4 and 6.
    static constexpr int kPerPage[3][3] = {{6, 6, 9}, {4, 6, 6}, {3, 4, 4}};
    const int column = leads == 12 ? 0 : leads == 15 ? 1 : leads == 18 ? 2 : -1;
    if (column < 0)
        return;
    pages = kind;
    perPage = kPerPage[kind - 2][column];
}

} // namespace

namespace {

// The wave style of a template's layout label: its columns, rows and added
// leads over the defaults.
WaveStyle EventWaveStyle(const TemplateLeadLayout& layout)
{
    WaveStyle style;
    style.COL = std::max(1, layout.COL);
    style.ROW = layout.ROW;
    // ADD bounds the loop over the layout's added leads, so it is limited to kMaxAdded before it
    // is used. COL is raised to at least 1 for a layout that names no columns.
    style.ADD = std::clamp(layout.ADD, 0, WaveStyle::kMaxAdded);
    for (int i = 0; i < style.ADD; ++i)
        style.SetAddedLead(i, layout.ADDLead[i]);
    return style;
}

} // namespace

CChanView::CChanView(wxWindow* parent, CReviewModel& model, const ReviewPaneOptions& options)
    : wxPanel(parent, wxID_ANY), m_model(model), m_options(options), m_nLeads(options.leadCount)
{
    for (int i = 0; i < 18; ++i) {
        m_leadShown[i] = i < m_nLeads ? 1 : 0;
        // Each lead sits in the middle of its equal share of the height. With 12 leads, lead 0 is
        // at 1/24 and lead 11 at 23/24. Slots past the lead count get a value above 1 but are
        // marked as not shown.
        m_leadPos[i] = (2.0 * i + 1) / (2.0 * m_nLeads);
    }
    m_rulerType = options.measureStyle;
    CreateCommandStrip();
    auto* body = new wxPanel(this, wxID_ANY);
    m_wave = new CChanWaveView(body, wxID_ANY);
    m_leadStrip = new CLeadStrip(body, *this, *m_wave);
    m_diagnose = new CDiagnoseView(body, model);
    m_advice = new CAdviceView(body, model, options.programDir, options.female);
    m_wordDialog = options.wordDialog;
    m_advice->SetWordDialog(options.wordDialog);
    m_diagnose->Hide();
    // An unlocked advice pane starts hidden and waits for the mouse at the right edge.
    // m_adviceShown remembers the state, so ShowDiagnosis can bring it back after the diagnosis
    // page.
    m_adviceShown = m_advice->IsLocked() != 0;
    m_advice->Show(m_adviceShown);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_leadStrip, 0, wxEXPAND | wxALL, 2);
    sizer->Add(m_wave, 1, wxEXPAND | wxTOP | wxBOTTOM, 2);
    sizer->Add(m_diagnose, 1, wxEXPAND);
    sizer->Add(m_advice, 0, wxEXPAND);
    m_advice->SetMinSize(wxSize(300, -1));
    body->SetSizer(sizer);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(m_strip, 0, wxEXPAND);
    all->Add(body, 1, wxEXPAND);
    SetSizer(all);

    // The diagnosis page reads and writes the interpretation through the advice pane, so both work
    // on the one text held in its control.
    m_diagnose->getAdviceText = [this] { return m_advice->GetAdviceText(); };
    m_diagnose->setAdviceText = [this](const wxString& text) { m_advice->SetAdviceText(text); };
    m_diagnose->onRecordsChanged = [this] { m_advice->FillParamList(); };
    m_wave->Setup(model.Paths(), m_nLeads, options.programDir + "Settings.ini", options.leadSort, model.WaveFiles());
    m_wave->onNotify = [this](int kind, int value) { OnWaveNotify(kind, value); };
    m_wave->onScrollPosChanged = [this](int mode) { UpdateLeadLayout(mode, 1); };
    m_wave->onRuler = [this](const wave::RulerResult& result) {
        CResultOfMeasure dialog(this);
        dialog.SetResult(result);
        dialog.ShowModal();
    };
    m_wave->onSingleLead = [this](int lead) { OnSingleLeadPreview(lead); };
    m_wave->onRefusal = [this](const char* key) {
        wxMessageBox(ReviewText(key), "Corvella", wxOK | wxICON_WARNING, this);
    };
    m_wave->onBeatsEdited = [this] { OnBeatsEdited(); };
    m_wave->onSaveFailed = [this](const std::vector<std::string>& failures) {
        wxString files;
        for (const std::string& failure : failures)
            files += "\n" + wxString::FromUTF8(failure);
        wxMessageBox(ReviewText("IDS_TXT_SAVEFAILED") + files, "Corvella", wxOK | wxICON_ERROR, this);
    };
    // Unlocked, the advice pane comes out at the window's right edge and
    // goes again at the next move over the waves.
    m_wave->onMouseMove = [this](const wxPoint& screen) {
        if (m_advice->IsLocked() != 0)
            return;
        // The position comes in screen coordinates and is compared with the last 10 pixels of this
        // pane: at a client width of 1280, x from 1270 on counts as the edge. The layout is redone
        // only when the answer changes, not at each mouse move.
        const bool atEdge = ScreenToClient(screen).x >= GetClientSize().x - 10;
        if (atEdge != m_adviceShown) {
            m_adviceShown = atEdge;
            m_advice->Show(atEdge);
            m_wave->GetParent()->Layout();
        }
    };
    // The paging, arrow and beat-edit keys reach the waves wherever the
    // focus is in the pane, except in a text being typed.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        static const wxString kEditKeys = "DLMNORSUV";
        const bool waveKey = code == WXK_PAGEUP || code == WXK_PAGEDOWN || code == WXK_END || code == WXK_HOME ||
                             code == WXK_LEFT || code == WXK_RIGHT || code == WXK_UP || code == WXK_DOWN ||
                             (code < 128 && kEditKeys.Find(static_cast<wxChar>(code)) != wxNOT_FOUND);
        wxWindow* focus = wxWindow::FindFocus();
        const bool typing = focus != nullptr &&
                            (dynamic_cast<wxTextCtrl*>(focus) != nullptr || dynamic_cast<wxChoice*>(focus) != nullptr);
        // Keys with Ctrl or Alt are left alone so that shortcuts such as Alt+S still reach the
        // frame. When the waves have the focus they get the key by themselves, and forwarding it
        // would handle it twice.
        if (!waveKey || typing || !m_wave->IsShown() || event.HasModifiers() || focus == m_wave) {
            event.Skip();
            return;
        }
        // The event is passed on as an ordinary key-down. The original is not skipped, so the
        // control that has the focus, such as a button or the advice table, does not act on the
        // same key.
        wxKeyEvent forwarded(wxEVT_KEY_DOWN, event);
        forwarded.SetEventObject(m_wave);
        m_wave->GetEventHandler()->ProcessEvent(forwarded);
    });
    // The style is loaded first because FillLayoutList, further down, builds the gain list and the
    // visible leads from it.
    m_wave->LoadWaveStyle(m_nLeads);
    m_printStyle = LoadPrintStyle(options.programDir, m_nLeads);
    m_wave->SetUseCustom12(m_printStyle.ecgTemplateName.empty() ? 0 : 1);
    if (IsEventsAndRoutineTemplate(m_printStyle.ecgTemplateName)) {
        TemplateLeadLayout layout;
        GetTemplateLeadLayout("[%EVENTCONTEXT", TemplatePath(options.programDir, "ECG", m_printStyle.ecgTemplateName),
                              &layout);
        // Only the layout is kept here; the screen goes on with the style just loaded from the
        // settings.
        m_eventWaveStyle = EventWaveStyle(layout);
    }
    m_wave->m_useCustomSingle = m_printStyle.singleTemplateName.empty() ? 0 : 1;
    m_wave->SetStandard12(0);
    m_wave->SetRulerLines(0);
    if (model.m_hasStripPosition)
        m_wave->ScrollToPos(model.m_stripOffset);
    m_diagnose->LoadFromModel();
    FillLayoutList();
    const bool hasDiagnosis = model.State() == DiagnosisState::Loaded;
    m_btnPrev->Enable(hasDiagnosis);
    m_btnNext->Enable(hasDiagnosis);
    m_btnDiagnose->Enable(hasDiagnosis);
    m_btnEdit->Enable(CanEditBeats());
}

CChanView::~CChanView()
{
    // The hint of a mode of this pane must not outlive it.
    if (!m_statusHint.empty())
        PostStatusText("");
}

// Editing needs a loaded diagnosis and the beats file at index kWilsonLeads among the model's wave
// files. OnBeatsEdited recounts the conclusion from that same file.
bool CChanView::CanEditBeats() const
{
    const auto files = m_model.WaveFiles();
    return m_model.State() == DiagnosisState::Loaded && files != nullptr &&
           files->Has(m_model.Paths().beats[kWilsonLeads]);
}

// The recount works on the text now in the advice pane, so what the user has typed since opening
// is kept. The model adopts the new files first, so that it and the rewritten sentence rest on the
// same beats.
void CChanView::OnBeatsEdited()
{
    // The files the edit left are the analysis the review works on now.
    const auto files = m_wave->Files();
    m_model.AdoptWaveFiles(files);
    // The conclusion's first sentence counts the beats by kind.
    const wxString text = m_advice->GetAdviceText();
    const std::string recounted = RecountConclusion(text.utf8_string(), *files, m_model.Paths().beats[kWilsonLeads]);
    // An unchanged text is not set again, since that would move the caret in the text control.
    if (recounted != text.utf8_string())
        m_advice->SetAdviceText(wxString::FromUTF8(recounted));
}

void CChanView::RequestReport(ReviewOutput what)
{
    // OnSingleLeadPreview leaves 0 in this field, so it must be set back to 1 before each ordinary
    // report is requested.
    m_wave->m_reportKind = 1;
    if (onPrint)
        onPrint(what);
}

void CChanView::OnSingleLeadPreview(int lead)
{
    // The inner max keeps the upper bound at 0 or more, because std::clamp requires that the lower
    // bound does not exceed the upper. With 12 leads a lead of 14 becomes 11.
    m_wave->m_singleLead = std::clamp(lead, 0, std::max(0, std::min(m_nLeads, 18) - 1));
    m_wave->m_reportKind = 0;
    if (onPrint)
        onPrint(ReviewOutput::Preview);
}

void CChanView::CreateCommandStrip()
{
    m_strip = new wxPanel(this, wxID_ANY);
    // On a narrow screen the commands go on in a second row rather than
    // past the window's edge, where Print and Close were out of reach.
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    auto* fields = new wxFlexGridSizer(2, 4, 2, 2);
    m_cbSpeed = new wxChoice(m_strip, 2086);
    // The position in this list is passed straight to SetSpeedIndex, so the order matters; item 1,
    // the 25.0 entry, is preselected.
    for (const char* speed : {"12.5", "25.0", "50.0"})
        m_cbSpeed->Append(wxString(speed) + ReviewText("IDC_UNIT_SPEED"));
    m_cbSpeed->SetSelection(1);
    // The gain list stays empty here. Its items depend on the column count, so FillLayoutList
    // fills it once the wave style is known.
    m_cbGain = new wxChoice(m_strip, 2087);
    m_editHeartRate = new wxTextCtrl(m_strip, 2091, "", wxDefaultPosition, wxSize(70, -1), wxTE_READONLY);
    m_editBeats = new wxTextCtrl(m_strip, 2092, "", wxDefaultPosition, wxSize(70, -1), wxTE_READONLY);
    fields->Add(new wxStaticText(m_strip, 2084, ReviewText("IDS_TXT_038")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_cbSpeed);
    fields->Add(new wxStaticText(m_strip, 2088, ReviewText("IDS_TXT_HR")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_editHeartRate);
    fields->Add(new wxStaticText(m_strip, 2085, ReviewText("IDS_TXT_039")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_cbGain);
    fields->Add(new wxStaticText(m_strip, 2089, ReviewText("IDS_TXT_BEAT")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(m_editBeats);
    row->Add(fields, 0, wxALL, 2);
    auto* pages = new wxGridSizer(2, 2, 1, 1);
    for (int k = 0; k < 4; ++k) {
        m_btnPage[k] = new wxButton(m_strip, 2093 + k, wxString::Format("%d", k + 1), wxDefaultPosition, wxSize(34, 30),
                                    wxBU_EXACTFIT);
        m_btnPage[k]->Disable();
        m_btnPage[k]->Bind(wxEVT_BUTTON, [this, k](wxCommandEvent&) {
            m_curPage = k;
            ShowLeadPage(m_cbGain->GetSelection(), k);
        });
        pages->Add(m_btnPage[k]);
    }
    row->Add(pages, 0, wxALL, 2);
    const wxSize big(46, 44);
    const auto button = [&](int id, const char* key) {
        auto* b = new wxButton(m_strip, id, ReviewText(key), wxDefaultPosition, big, wxBU_EXACTFIT);
        // The button grows beyond 46 pixels when its translated caption needs more room, but is
        // never narrower.
        b->SetMinSize(wxSize(std::max(big.x, b->GetBestSize().x), big.y));
        row->Add(b, 0, wxALL, 1);
        return b;
    };
    const auto toggle = [&](int id, const char* key) {
        auto* b = new wxToggleButton(m_strip, id, ReviewText(key), wxDefaultPosition, big, wxBU_EXACTFIT);
        b->SetMinSize(wxSize(std::max(big.x, b->GetBestSize().x), big.y));
        row->Add(b, 0, wxALL, 1);
        return b;
    };
    m_btnPrev = button(2097, "IDS_TXT_PREVBEAT");
    m_btnNext = button(2098, "IDS_TXT_NEXTBEAT");
    m_btnDiagnose = button(2099, "IDS_TXT_DIAGNOSE");
    m_btnEcg = button(2105, "IDS_TXT_ECGBUTTON");
    auto* layout = button(2272, "IDS_TXT_LAYOUT");
    m_btnRuler = toggle(2100, "IDS_TXT_RULER");
    auto* measureType = button(2274, "IDS_TXT_RULERTYPE");
    m_btnEdit = toggle(2101, "IDS_TXT_EDITBEATS");
    auto* swap = button(2107, "IDS_TXT_SWAPLEADS");
    m_btnMagnify = toggle(2108, "IDS_TXT_MAGNIFY");
    auto* preview = button(2102, "IDS_TXT_PREVIEW");
    auto* print = button(2103, "IDS_TXT_PRINT");
    auto* printStyle = button(2273, "IDS_TXT_PRINTSTYLE");
    auto* close = button(2104, "IDS_TXT_CLOSE");
    m_strip->SetSizer(row);

    m_btnPrev->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_wave->SelectAdjacentBeat(0); });
    m_btnNext->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_wave->SelectAdjacentBeat(1); });
    m_btnDiagnose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowDiagnosis(true); });
    m_btnEcg->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowDiagnosis(false); });
    layout->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLayoutMenu(); });
    m_btnRuler->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnRuler(); });
    measureType->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMeasureTypeMenu(); });
    // The beat-edit keys are shown where the user looks for them: on the
    // button and, while editing, in the status bar.
    m_btnEdit->SetToolTip(ReviewText("IDS_TXT_EDITKEYS"));
    // The mode is read back from the wave view after the toggle, so the button shows what is
    // really in force even if the view did not enter the mode. The ruler and magnifier buttons are
    // released, as the three modes are offered as alternatives. The focus moves to the waves so
    // that the edit keys go there directly.
    m_btnEdit->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
        m_wave->ToggleEdit();
        const bool editing = m_wave->GetEditMode() != 0;
        m_btnEdit->SetValue(editing);
        m_btnRuler->SetValue(false);
        m_btnMagnify->SetValue(false);
        UpdateStatusHint();
        m_wave->SetFocus();
    });
    m_btnMagnify->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) {
        m_wave->ToggleMagnifier();
        m_btnMagnify->SetValue(m_wave->GetMagnifierMode() != 0);
        m_btnRuler->SetValue(false);
        m_btnEdit->SetValue(false);
        UpdateStatusHint();
    });
    swap->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CallAfter([this] {
            if (onSwapLeads)
                onSwapLeads();
        });
    });
    preview->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RequestReport(ReviewOutput::Preview); });
    print->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RequestReport(ReviewOutput::Print); });
    printStyle->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrintStyleMenu(); });
    // Closing and the lead swap delete this pane: they run after its
    // button's event has been handled.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CallAfter([this] {
            if (onClose)
                onClose();
        });
    });
    m_cbSpeed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { m_wave->SetSpeedIndex(m_cbSpeed->GetSelection()); });
    m_cbGain->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelChangeGain(m_cbGain->GetSelection()); });
}

// Each field is rewritten only when its text differs, which spares redrawing while the waves
// report the same value again. The beat index counts from 0 and is shown from 1: index 4 of 80
// beats reads 5/80. Without beats the value is shown as it came, over 0.
void CChanView::OnWaveNotify(int kind, int value)
{
    if (kind == CWaveView::kHeartRate) {
        const wxString text = wxString::Format("%d", value);
        if (m_editHeartRate->GetValue() != text)
            m_editHeartRate->ChangeValue(text);
    } else if (kind == CWaveView::kBeatIndex) {
        const int n = m_wave->GetBeatCount();
        const wxString text = n > 0 ? wxString::Format("%d/%d", value + 1, n) : wxString::Format("%d/0", value);
        if (m_editBeats->GetValue() != text)
            m_editBeats->ChangeValue(text);
    }
}

// A lead outside the 18 slots is ignored. The change reaches the waves only with the next
// UpdateLeadLayout.
void CChanView::SetLeadShown(int lead, int shown)
{
    if (lead >= 0 && lead < 18)
        m_leadShown[lead] = shown;
}

wxString CChanView::GetHeartRateText() const
{
    return m_editHeartRate->GetValue();
}

wxString CChanView::GetBeatText() const
{
    return m_editBeats->GetValue();
}

wxString CChanView::GetAdviceText() const
{
    return m_advice->GetAdviceText();
}

// One column gives nine gain items, with the paged variants, and allows stepping through and
// editing beats. More columns give three plain gain items, switch the beat commands off and empty
// the heart-rate and beat fields. In both cases the gain returns to item 1, which stands for 10,
// and the user's choice of visible leads is reset.
void CChanView::FillLayoutList()
{
    const WaveStyle style = m_wave->GetWaveStyle();
    m_cbGain->Clear();
    const wxString unit = ReviewText("IDC_UNIT_GAIN");
    if (style.COL == 1) {
        for (int i = 0; i < m_nLeads; ++i)
            m_leadShown[i] = 1;
        m_cbGain->Append("5 " + unit);
        // PageTable and OnSelChangeGain calculate with this order: the unpaged item of a gain,
        // then its variants with two, three and four pages.
        for (const char* gain : {"10", "20"}) {
            m_cbGain->Append(gain + unit);
            for (const char* page : {"IDS_TXT_PAGE2", "IDS_TXT_PAGE3", "IDS_TXT_PAGE4"})
                m_cbGain->Append(gain + unit + ReviewText(page));
        }
        m_btnNext->Enable(m_model.State() == DiagnosisState::Loaded);
        m_btnPrev->Enable(m_model.State() == DiagnosisState::Loaded);
        // Back from the diagnosis page, which disabled it.
        m_btnEdit->Enable(CanEditBeats());
        m_wave->SetShowFlags(11);
    } else {
        // In several columns a slot stands for a row of the screen, not for a single lead: a style
        // with 3 rows and 2 added leads marks slots 0 to 4.
        for (int i = 0; i < m_nLeads; ++i)
            m_leadShown[i] = i < style.ROW + style.ADD ? 1 : 0;
        for (const char* gain : {"5 ", "10 ", "20 "})
            m_cbGain->Append(gain + unit);
        m_btnNext->Disable();
        m_btnPrev->Disable();
        m_btnEdit->Disable();
        m_editHeartRate->ChangeValue("");
        m_editBeats->ChangeValue("");
        m_wave->SetShowFlags(8);
    }
    UpdateLeadLayout(m_options.leadSort, 0);
    // Setting the selection sends no choice event, so the page buttons and the gain index are
    // updated by hand. UpdatePageButtons reads the selection and therefore has to follow it.
    m_cbGain->SetSelection(1);
    UpdatePageButtons();
    m_wave->SetGainIndex(1);
    m_leadStrip->Refresh(false);
}

// Nothing is arranged while the diagnosis page hides the waves; ShowDiagnosis catches up through
// FillLayoutList when they return. The mode is remembered so that ShowLeadPage can turn pages
// without changing the lead arrangement.
void CChanView::UpdateLeadLayout(int mode, int flag)
{
    if (!m_wave->IsShown())
        return;
    m_wave->ArrangeLeads(m_leadShown, m_leadPos, mode, flag);
    for (int i = 0; i < m_nLeads; ++i)
        m_wave->SetLeadVisible(i, m_leadShown[i]);
    m_arrangeMode = mode;
    m_leadStrip->Refresh(false);
}

void CChanView::UpdatePageButtons()
{
    // In several columns the item is taken as 0, which PageTable answers with one page, so the
    // four buttons go off. With three pages the buttons 1 to 3 are enabled.
    const int item = m_wave->GetWaveStyle().COL == 1 ? m_cbGain->GetSelection() : 0;
    int pages = 1, perPage = 0;
    PageTable(item, m_nLeads, pages, perPage);
    for (int k = 0; k < 4; ++k)
        m_btnPage[k]->Enable(pages > 1 && k < pages);
}

void CChanView::OnSelChangeGain(int item)
{
    if (m_wave->GetWaveStyle().COL == 1) {
        UpdatePageButtons();
        // The nine one-column items are folded to three gain indexes: item 0 gives 0, items 1 to 4
        // give 1 and items 5 to 8 give 2. In several columns, below, the item is the index itself.
        m_wave->SetGainIndex((item + 3) / 4);
        m_curPage = 0;
        ShowLeadPage(item, 0);
    } else {
        m_wave->SetGainIndex(item);
    }
}

void CChanView::ShowLeadPage(int gainItem, int page)
{
    int pages = 1, perPage = m_nLeads;
    PageTable(gainItem, m_nLeads, pages, perPage);
    page = std::clamp(page, 0, pages - 1);
    const int first = page * perPage;
    // The last page runs to the last lead whatever perPage says. With 15 leads on two pages, page
    // 0 shows leads 0 to 5 and page 1 leads 6 to 14. The page is clamped above, so a number past
    // the end shows the last page.
    const int end = page + 1 == pages ? m_nLeads : (page + 1) * perPage;
    for (int i = 0; i < m_nLeads; ++i)
        m_leadShown[i] = i >= first && i < end ? 1 : 0;
    UpdateLeadLayout(m_arrangeMode, 1);
}

void CChanView::PlaceWordDialog()
{
    CSelWord* dialog = m_wordDialog.get();
    if (dialog == nullptr)
        return;
    // The advice region is the pane's right-most 300 pixels, also while the
    // advice pane is hidden.
    wxWindow* body = m_advice->GetParent();
    wxRect advice = body->GetScreenRect();
    if (m_advice->IsShown())
        advice = m_advice->GetScreenRect();
    else
        advice.x = advice.GetRight() + 1 - m_advice->GetMinSize().x;
    const int width = dialog->GetSize().x;
    dialog->SetSize(advice.x - width, advice.y, width, advice.height);
    // The stored place is applied after the default one, so that it takes precedence.
    RestoreWindowTreePos(m_options.programDir + kReviewTreePosFile, dialog);
    const std::string termFile = g_language.GetString("IDS_TXT_FILENAME");
    // The file name comes from the language texts and is joined to the program folder only if
    // IsPlainFileName accepts it; otherwise no tree is loaded.
    if (IsPlainFileName(termFile))
        dialog->LoadWordTree(m_options.programDir + termFile, m_options.wordTreeExpand, m_options.wordTreeOrder);
}

// Ends this pane's use of the shared dialog. The receiver is cleared only if it is this pane's
// advice view, and both weak references are dropped, so the destructor of the advice view has
// nothing left to detach. The result tells whether the place was saved; having no dialog counts as
// success.
bool CChanView::ReleaseWordDialog()
{
    CSelWord* dialog = m_wordDialog.get();
    if (dialog == nullptr)
        return true;
    dialog->Hide();
    if (dialog->Receiver() == m_advice)
        dialog->SetReceiver(nullptr);
    m_wordDialog = nullptr;
    m_advice->SetWordDialog(nullptr);
    return SaveWindowTreePos(m_options.programDir + kReviewTreePosFile, dialog);
}

bool CChanView::DiagnosisShown() const
{
    return m_diagnose->IsShown();
}

// Switches between the diagnosis page and the waves. Going to the page when it is already shown
// does nothing, while going to the waves always rebuilds the layout, which also sets the gain back
// to item 1.
void CChanView::ShowDiagnosis(bool on)
{
    if (on) {
        if (m_diagnose->IsShown())
            return;
        m_leadStrip->Hide();
        m_wave->Hide();
        m_advice->Hide();
        m_diagnose->Show();
        for (wxWindow* w : std::initializer_list<wxWindow*> {m_cbSpeed, m_cbGain, m_btnNext, m_btnPrev, m_btnRuler,
                                                             m_btnEdit, m_btnMagnify})
            w->Disable();
        for (wxButton* b : m_btnPage)
            b->Disable();
    } else {
        m_diagnose->Hide();
        m_leadStrip->Show();
        m_wave->Show();
        m_advice->Show(m_adviceShown);
        m_advice->FillParamList();
        // The beat buttons are missing from this list because FillLayoutList decides them by
        // layout and diagnosis state. It must run after the waves are shown, since
        // UpdateLeadLayout ignores hidden ones.
        for (wxWindow* w : std::initializer_list<wxWindow*> {m_cbSpeed, m_cbGain, m_btnRuler, m_btnMagnify})
            w->Enable();
        FillLayoutList();
    }
    Layout();
    m_strip->GetParent()->Layout();
    if (wxWindow* body = m_wave->GetParent())
        body->Layout();
    UpdateStatusHint();
}

void CChanView::OnRuler()
{
    // The old state is read before the toggle, and the button shows its opposite afterwards. The
    // ruler type is set first, so the ruler comes up in the chosen form.
    const bool wasOn = m_wave->GetRulerMode() != 0;
    m_wave->SetRulerLines(m_rulerType);
    m_wave->ToggleRuler();
    m_btnRuler->SetValue(!wasOn);
    m_btnEdit->SetValue(false);
    m_btnMagnify->SetValue(false);
    UpdateStatusHint();
}

// Beat editing takes precedence over the ruler, and hidden waves give an empty hint, which clears
// the status bar. The last hint is kept both to avoid posting it twice and to tell the destructor
// whether there is one to clear.
void CChanView::UpdateStatusHint()
{
    const char* key = nullptr;
    if (m_wave->IsShown() && m_wave->GetEditMode() != 0)
        key = "IDS_MODIFYQRS_STRING";
    else if (m_wave->IsShown() && m_wave->GetRulerMode() != 0)
        key = m_rulerType == 0 ? "IDS_MEASURE_STRING" : "IDS_MEASURE_STRING1";
    const wxString hint = key != nullptr ? ReviewText(key) : wxString();
    if (hint == m_statusHint)
        return;
    m_statusHint = hint;
    PostStatusText(m_statusHint.utf8_string());
}

void CChanView::OnMeasureTypeMenu()
{
    wxMenu menu;
    menu.AppendRadioItem(CommandId(40172), ReviewText("IDS_TXT_RULERBOX"));
    menu.AppendRadioItem(CommandId(40173), ReviewText("IDS_TXT_RULERLINES"));
    menu.Check(CommandId(m_rulerType == 1 ? 40173 : 40172), true);
    // A menu closed without a choice gives neither number, so the ruler type and the stored
    // setting stay as they are.
    const int chosen = CommandNumber(GetPopupMenuSelectionFromUser(menu));
    if (chosen != 40172 && chosen != 40173)
        return;
    m_rulerType = chosen == 40173 ? 1 : 0;
    m_wave->SetRulerLines(m_rulerType);
    UpdateStatusHint();
    CIniFile(m_options.programDir + "Settings.ini").WriteInt("MEASURE_STYLE", "HORIZONTAL", m_rulerType);
}

void CChanView::OnPrintStyleMenu()
{
    wxMenu menu;
    menu.AppendRadioItem(CommandId(40170), ReviewText("IDS_TXT_LANDSCAPE"));
    menu.AppendRadioItem(CommandId(40171), ReviewText("IDS_TXT_PORTRAIT"));
    // The list is read anew each time the menu opens and kept in the member, because
    // OnPrintTemplate looks the file up by its index. The menu id is 480 plus that index: the
    // third template has id 482 and comes back as index 2.
    m_ecgTemplates = ListReportTemplates(m_options.programDir, "ECG");
    bool checked = false;
    if (!m_ecgTemplates.empty()) {
        menu.AppendSeparator();
        auto* templates = new wxMenu;
        for (size_t i = 0; i < m_ecgTemplates.size(); ++i) {
            const std::string name = TemplateName(m_ecgTemplates[i]);
            templates->AppendCheckItem(480 + static_cast<int>(i), wxString::FromUTF8(name));
            if (name == m_printStyle.ecgTemplateName) {
                templates->Check(480 + static_cast<int>(i), true);
                checked = true;
            }
        }
        menu.AppendSubMenu(templates, ReviewText("IDS_TXT_SELFRPT_TEMPLATE"));
    }
    // A remembered template that is no longer in the list is forgotten here, and the paper
    // orientation is shown as the current choice instead.
    if (!checked) {
        menu.Check(CommandId(m_printStyle.landscape != 0 ? 40170 : 40171), true);
        m_printStyle.ecgTemplateName.clear();
    }
    const int chosen = CommandNumber(GetPopupMenuSelectionFromUser(menu));
    if (chosen == 40170 || chosen == 40171)
        OnOrientation(chosen == 40170 ? 1 : 0);
    else if (chosen >= 480 && chosen < 480 + kMaxTemplates)
        OnPrintTemplate(static_cast<size_t>(chosen - 480));
}

// Choosing an orientation gives up the template. Clearing the event mode makes the layout menu
// available again, and reloading the wave style brings back the stored layout if a template had
// replaced it on the screen.
void CChanView::OnOrientation(int landscape)
{
    m_printStyle.landscape = landscape;
    m_wave->m_eventMode = 0;
    m_wave->LoadWaveStyle(m_nLeads);
    FillLayoutList();
    SavePrintOrientation(m_options.programDir, m_nLeads, landscape);
    m_printStyle.ecgTemplateName.clear();
    m_wave->SetUseCustom12(0);
}

void CChanView::OnPrintTemplate(size_t index)
{
    std::error_code error;
    // The file may have gone since the menu was filled. The error_code form reports that as false
    // instead of throwing.
    if (index >= m_ecgTemplates.size() || !std::filesystem::is_regular_file(m_ecgTemplates[index], error))
        return;
    const std::string& path = m_ecgTemplates[index];
    const int ok = LoadReportTemplate(m_wave->m_report, path, m_nLeads, m_options.checkTime, std::string());
    m_wave->SetUseCustom12(ok);
    TemplateLeadLayout layout;
    int eventMode = GetTemplateLeadLayout("[%EVENTCONTEXT", path, &layout);
    const std::string name = TemplateName(path);
    // For an events-and-routine template the event mode is forced to 0, so it is stored like an
    // ordinary template and the screen keeps its own layout. Its lead layout is still kept in
    // m_eventWaveStyle.
    if (IsEventsAndRoutineTemplate(name))
        eventMode = 0;
    m_wave->m_eventMode = eventMode;
    m_eventWaveStyle = EventWaveStyle(layout);
    m_wave->m_customTemplatePath = eventMode == 1 ? path : std::string();
    if (ok == 0)
        return;
    m_printStyle.ecgTemplateName = name;
    // Only this branch writes the template's name to the settings; a template with an event mode
    // is remembered just in m_printStyle.
    if (eventMode == 0) {
        SavePrintTemplate(m_options.programDir, m_nLeads, name);
        m_wave->LoadWaveStyle(m_nLeads);
        FillLayoutList();
        return;
    }
    // A template with a lead layout of its own sets the screen's layout for
    // as long as the window is open; Settings.ini keeps the previous one.
    if (TemplateHasFieldValue(path, 12) == 0) {
        // Starting from the current style keeps SAME and CABRE, which the template does not set
        // here. SetWaveStyle is called without SaveWaveStyle, unlike in ApplyLayoutCommand, so a
        // later LoadWaveStyle finds the earlier layout.
        WaveStyle style = m_wave->GetWaveStyle();
        style.COL = layout.COL;
        style.ROW = layout.ROW;
        style.ADD = std::clamp(layout.ADD, 0, WaveStyle::kMaxAdded);
        for (int i = 0; i < style.ADD; ++i)
            style.SetAddedLead(i, layout.ADDLead[i]);
        m_wave->SetWaveStyle(style);
        FillLayoutList();
    }
}

// In the grouped ranges the distance from the first number is the count of added leads, 0 to 3:
// command 40112 gives 4 columns, 3 rows and 2 added leads. The ranges must match the ids that
// OnLayoutMenu hands out. A number that fits no case leaves the style and the settings untouched.
void CChanView::ApplyLayoutCommand(int command)
{
    WaveStyle style = m_wave->GetWaveStyle();
    const auto set = [&](int cols, int rows, int added) {
        style.COL = cols;
        style.ROW = rows;
        style.ADD = added;
    };
    if (command == 40109 || command == 40130 || command == 40140)
        set(1, m_nLeads, 0);
    else if (command >= 40110 && command <= 40113)
        set(4, 3, command - 40110);
    else if (command >= 40114 && command <= 40117)
        set(3, 4, command - 40114);
    else if (command >= 40118 && command <= 40121)
        set(2, 6, command - 40118);
    else if (command >= 40131 && command <= 40134)
        set(5, 3, command - 40131);
    else if (command >= 40135 && command <= 40138)
        set(3, 5, command - 40135);
    else if (command == 40139)
        set(3, 6, 0);
    else if (command >= 40141 && command <= 40144)
        set(6, 3, command - 40141);
    else if (command >= 40145 && command <= 40148)
        set(3, 6, command - 40145);
    else if (command >= 40149 && command <= 40152)
        set(2, 9, command - 40149);
    else if (command == 40160 || command == 40161)
        style.SAME = command == 40160 ? 1 : 0;
    else if (command == 40162)
        style.CABRE = style.CABRE != 0 ? 0 : 1;
    else
        return;
    m_wave->SetWaveStyle(style);
    // The style is read back from the wave view, so what is stored is what the view now uses.
    m_wave->SaveWaveStyle(m_wave->GetWaveStyle(), m_nLeads);
    FillLayoutList();
}

void CChanView::OnLayoutMenu()
{
    // The layout cannot be chosen while the diagnosis page is shown or while a template with an
    // event mode is in force.
    if (!m_wave->IsShown() || m_wave->m_eventMode != 0)
        return;
    const WaveStyle style = m_wave->GetWaveStyle();
    wxMenu menu;
    // Adds a submenu of four layouts with consecutive ids, the plain one and those with 1 to 3
    // added leads. The captions name the rows first, whereas the parameters take the columns
    // first: 40110 with 4 columns and 3 rows reads 3x4, and 40112 reads 3x4+2.
    const auto sub = [&](const char* title, int first, int cols, int rows) {
        auto* submenu = new wxMenu;
        for (int k = 0; k < 4; ++k)
            submenu->Append(CommandId(first + k), k == 0 ? wxString::Format("%dx%d", rows, cols)
                                                         : wxString::Format("%dx%d+%d", rows, cols, k));
        menu.AppendSubMenu(submenu, title);
    };
    if (m_nLeads == 15) {
        menu.Append(CommandId(40130), "15x1");
    } else if (m_nLeads == 18) {
        menu.Append(CommandId(40140), "18x1");
    } else {
        // Lead counts other than 15 and 18 are offered the 12-lead layouts, here and in the
        // submenus below.
        menu.Append(CommandId(40109), "12x1");
    }
    menu.AppendSeparator();
    menu.AppendRadioItem(CommandId(40160), ReviewText("IDS_TXT_SYNCMODE"));
    menu.AppendRadioItem(CommandId(40161), ReviewText("IDS_TXT_CONTMODE"));
    menu.Check(CommandId(style.SAME != 0 ? 40160 : 40161), true);
    if (m_nLeads == 15) {
        sub("3x5+n", 40131, 5, 3);
        sub("5x3+n", 40135, 3, 5);
        menu.Append(CommandId(40139), "6+6+3");
    } else if (m_nLeads == 18) {
        sub("3x6+n", 40141, 6, 3);
        sub("6x3+n", 40145, 3, 6);
        sub("9x2+n", 40149, 2, 9);
    } else {
        sub("3x4+n", 40110, 4, 3);
        sub("4x3+n", 40114, 3, 4);
        sub("6x2+n", 40118, 2, 6);
    }
    menu.AppendCheckItem(CommandId(40162), "Cabrera");
    menu.Check(CommandId(40162), style.CABRE != 0);
    const int chosen = CommandNumber(GetPopupMenuSelectionFromUser(menu));
    if (chosen != wxID_NONE)
        ApplyLayoutCommand(chosen);
}
