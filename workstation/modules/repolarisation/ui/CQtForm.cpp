/*
 * Builds the QT module's window around the document's data and turns what it shows into a saved
 * case or a printed page. ShowCase hands the case and the scales to the wave pane; a change made
 * there comes back through onResultsChanged to ShowResults, which reads the results from the
 * document again. The gain and speed choices hold indexes 0 to 2, and both the screen and the
 * report take the scales from them. GatherReport copies the shown values into the job, so the page
 * can be drawn later without the form.
 */
#include "workstation/modules/repolarisation/ui/CQtForm.h"

#include "workstation/core/NumberUtils.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/common/ui/CModuleLeadColumn.h"
#include "workstation/modules/repolarisation/QtConclusion.h"
#include "workstation/modules/repolarisation/QtPage.h"
#include "workstation/modules/repolarisation/ui/CQTColorView.h"
#include "workstation/modules/repolarisation/ui/CQTDoc.h"
#include "workstation/modules/repolarisation/ui/CQTWaveView.h"
#include "workstation/modules/repolarisation/ui/QtStleConclusionFit.h"
#include "workstation/modules/repolarisation/ui/QtStleTexts.h"
#include "workstation/report/ui/CSonAdjustDlg.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Store = CSystemSettingStore;

// The results the list shows, every one in view at any size of the frame.
constexpr int kResultRows = 10;

// Text key and English fallback of each row. Row i shows element i of QtResultValues, so a row
// moved here has to move there too.
constexpr const char* kRowKeys[kResultRows][2] = {
    {"IDS_QT_ROW0", "Max QT"}, {"IDS_QT_ROW1", "Min QT"},  {"IDS_QT_ROW2", "Average QT"}, {"IDS_QT_ROW3", "QTd"},
    {"IDS_QT_ROW4", "QTcd"},   {"IDS_QT_ROW5", "Max QTc"}, {"IDS_QT_ROW6", "Min QTc"},    {"IDS_QT_ROW7", "QTc"},
    {"IDS_QT_ROW8", "JTd"},    {"IDS_QT_ROW9", "JTcd"},
};

// A free function because its result goes to the base class constructor, before any member of the
// form exists.
ModuleFormOptions QtFormOptions(const ModuleDescriptor& module)
{
    ModuleFormOptions options;
    options.send = module.showsSend;
    return options;
}

} // namespace

// The controls are children of the content panel, which destroys them, so the raw member pointers
// need no delete. The events are bound last, when every control they use has been made.
CQtForm::CQtForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, CQTDoc& doc)
    : CModuleFormView(parent, host, module, doc.LeadCount(), QtFormOptions(module)), m_doc(doc)
{
    wxPanel* content = ContentPanel();
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    const wxString mmmv = QtStleText("IDC_UNIT_GAIN", "mm/mV"), mms = QtStleText("IDC_UNIT_SPEED", "mm/s");
    top->Add(new wxStaticText(content, wxID_ANY, QtStleText("IDS_QT_GAIN", "Gain:")), 0,
             wxALIGN_CENTRE_VERTICAL | wxLEFT, 4);
    m_gain = new wxChoice(content, kIdGain);
    // The order is shared with the gains array in GatherReport: index 1 means 10 mm/mV on screen
    // and on paper.
    for (const char* g : {"5", "10", "20"})
        m_gain->Append(wxString(g) + mmmv);
    top->Add(m_gain, 0, wxALL, 2);
    top->Add(new wxStaticText(content, wxID_ANY, QtStleText("IDS_QT_SPEED", "Speed:")), 0,
             wxALIGN_CENTRE_VERTICAL | wxLEFT, 8);
    m_speed = new wxChoice(content, kIdSpeed);
    for (const char* s : {"12.5", "25", "50"})
        m_speed->Append(wxString(s) + mms);
    top->Add(m_speed, 0, wxALL, 2);
    top->AddStretchSpacer(1);
    auto* diagnose = new wxButton(content, kIdDiagnose, QtStleText("IDS_QT_DIAGNOSE", "&Diagnose"));
    m_ruler = new wxButton(content, kIdRuler, QtStleText("IDP_QT_MEASURE", "&Ruler"));
    top->Add(diagnose, 0, wxALL, 2);
    top->Add(m_ruler, 0, wxALL, 2);

    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    m_wave = new CQTWaveView(content);
    // The lead column takes the wave pane as an argument, so the pane is made first although it
    // stands to the right.
    m_labels = new CModuleLeadColumn(content, m_wave, doc.LeadCount(), "Times New Roman");
    middle->Add(m_labels, 0, wxEXPAND);
    middle->Add(m_wave, 1, wxEXPAND | wxLEFT, 1);
    auto* right = new wxBoxSizer(wxVERTICAL);
    m_map = new CQTColorView(content);
    // The map gives up height (down to its least) before the results do.
    right->Add(m_map, 1);
    m_results = new wxListCtrl(content, kIdResults, wxDefaultPosition, wxSize(CQTColorView::kWidth_px, 190),
                               wxLC_REPORT | wxLC_SINGLE_SEL);
    m_results->AppendColumn(QtStleText("IDS_TXT_012", "Item"), wxLIST_FORMAT_LEFT, CQTColorView::kWidth_px / 2 - 13);
    m_results->AppendColumn(QtStleText("IDS_TXT_013", "Value"), wxLIST_FORMAT_LEFT, CQTColorView::kWidth_px / 2);
    for (int i = 0; i < kResultRows; ++i)
        m_results->InsertItem(i, QtStleText(kRowKeys[i][0], kRowKeys[i][1]));
    // The list takes the column's height below the map, and never less
    // than its header and every row.
    wxRect row;
    // Asked only after the rows are inserted, since the height is measured on row 0. If the list
    // cannot tell, 24 px is assumed, which gives a least height of 24 * 11 + 8 = 272 px: ten rows,
    // the header and a margin.
    const int rowHeight = m_results->GetItemRect(0, row) ? row.height : 24;
    m_results->SetMinSize(wxSize(CQTColorView::kWidth_px, rowHeight * (kResultRows + 1) + 8));
    right->Add(m_results, 1, wxEXPAND | wxTOP, 4);
    middle->Add(right, 0, wxEXPAND | wxLEFT, 4);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxEXPAND);
    sizer->Add(middle, 1, wxEXPAND | wxTOP, 2);
    content->SetSizer(sizer);

    // An empty case state for now; ShowCase sets the pane up again with the document's.
    m_wave->Setup(std::shared_ptr<CCaseReadState>(), doc.LeadCount(), host.ProgramFolder() + "Settings.ini",
                  Store::LeadSort);
    m_wave->onResultsChanged = [this] { ShowResults(); };
    // Starts at 10 mm/mV and 25 mm/s. SetSelection sends no wxEVT_CHOICE, so the pane learns these
    // values only when ShowCase passes them on.
    m_gain->SetSelection(1);
    m_speed->SetSelection(1);
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetGainIndex(m_gain->GetSelection()); });
    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetSpeedIndex(m_speed->GetSelection()); });
    diagnose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDiagnose(); });
    m_ruler->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRuler(); });
    // A char hook is sent before the focused control gets the key, which lets the form redirect
    // it.
    Bind(wxEVT_CHAR_HOOK, &CQtForm::OnCharHook, this);
}

// Setup comes first, as the scales, the style, the marks' data and the selected beat are all given
// to the pane for the case it has just been set up with.
void CQtForm::ShowCase(bool firstLoad)
{
    m_wave->Setup(m_doc.CaseState(), m_doc.LeadCount(), Host().ProgramFolder() + "Settings.ini", Store::LeadSort);
    // GetSelection is -1 when nothing is chosen; that becomes index 0.
    m_wave->SetSpeedIndex(std::max(m_speed->GetSelection(), 0));
    m_wave->SetGainIndex(std::max(m_gain->GetSelection(), 0));
    WaveStyle style = m_wave->GetWaveStyle();
    // One column with a row for each lead.
    style.COL = 1;
    style.ROW = m_doc.LeadCount();
    style.ADD = 0;
    style.CABRE = 0;
    m_wave->SetWaveStyle(style);
    m_wave->SetData(m_doc.Data());
    // Selects the middle one of the five measured beats. A case with fewer beats gives its last
    // one at most: five beats give offset 2, two beats offset 1. Without beats nothing is
    // selected.
    if (m_doc.Data() != nullptr && m_doc.Data()->GetBeatCount() > 0)
        m_wave->SelectBeat(m_doc.Data()->GetFirstBeat() + std::min(2, m_doc.Data()->GetBeatCount() - 1), 1);
    m_labels->Arrange(Store::LeadSort != 0 ? 1 : 0);
    if (firstLoad)
        SetConclusion(m_doc.Conclusion());
    ShowResults();
}

// The outcome starts as Failed, so a save that leaves it unset is told as a failure. Without data
// the function returns before anything is told to the user, and only `why` carries the reason.
bool CQtForm::SaveCase(std::string& why)
{
    if (m_doc.Data() == nullptr) {
        why = "no QT data";
        return false;
    }
    const std::string conclusion = GetConclusion();
    CaseSaveOutcome outcome = CaseSaveOutcome::Failed;
    const bool saved = m_doc.Data()->Save(&conclusion, &why, &outcome);
    TellSaveOutcome(outcome, why);
    return saved;
}

// Without data the list is filled from an empty result with no measured beats, so values of an
// earlier case do not stay in it.
void CQtForm::ShowResults()
{
    const CQtCaseData* data = m_doc.Data();
    const std::array<double, 10> values =
        data != nullptr ? QtResultValues(data->Result(), data->MeasuredBeats()) : QtResultValues(QtResult {}, 0);
    for (int i = 0; i < 10; ++i) {
        const double value = values[static_cast<size_t>(i)];
        char text[64];
        std::snprintf(text, sizeof text, "%.2f ms", value);
        // A value that could not be computed is not finite and shows as dashes; 412.5 shows as
        // "412.50 ms".
        m_results->SetItem(i, 1, std::isfinite(value) ? text : "--");
    }
    // The map gets the same first beat as the measurement, so both show the same beats.
    if (data != nullptr)
        m_map->ShowBeats(m_doc.CaseState(), m_doc.LeadCount(), data->GetFirstBeat());
}

// Serves the choice's event and direct callers alike. The index is clamped and written back to the
// choice first, which sends no new event, so the call does not come round again.
void CQtForm::SetGainIndex(int index)
{
    m_gain->SetSelection(std::clamp(index, 0, 2));
    m_wave->SetGainIndex(m_gain->GetSelection());
    m_labels->Arrange(1);
}

void CQtForm::SetSpeedIndex(int index)
{
    m_speed->SetSelection(std::clamp(index, 0, 2));
    m_wave->SetSpeedIndex(m_speed->GetSelection());
    // Arranged again in the mode already in use, so a change of speed keeps the user's
    // arrangement.
    m_labels->Arrange(m_labels->ArrangeMode());
}

void CQtForm::OnRuler()
{
    m_wave->ToggleRuler();
    // The mode is read back from the pane, which owns it, so the button and the status text follow
    // what the pane really did.
    const bool on = m_wave->GetRulerMode() != 0;
    m_ruler->SetLabel(on ? QtStleText("IDP_QT_CANCELMEASURE", "Stop &Ruler") : QtStleText("IDP_QT_MEASURE", "&Ruler"));
    if (auto* frame = Host().MainWindow(); frame != nullptr && frame->GetStatusBar() != nullptr)
        frame->SetStatusText(on ? QtStleText("IDS_MEASURE_STRING", "") : wxString());
    Layout();
}

void CQtForm::OnDiagnose()
{
    CSonAdjustDlg dialog(this);
    // The file name is put together from the program folder, "QT" and a text of the language
    // table; with the fallback text it is QTTerms_en.xml.
    dialog.SetTermSource(Host().ProgramFolder() + "QT" + QtStleText("IDS_TXT_FILENAME", "Terms_en.xml").utf8_string(),
                         GetConclusion(), Store::WordTreeExpand, Store::WordTreeOrder, false);
    dialog.ShowModal();
    SetConclusion(dialog.Result());
}

// Keys that are not redirected must be skipped, or the hook would swallow them and no control
// would see them. That covers other keys, keys typed in a text box, and keys for the wave pane
// when it already has the focus.
void CQtForm::OnCharHook(wxKeyEvent& event)
{
    // The mark and lead keys reach the wave pane from any control but the
    // text boxes, which need them for their own text.
    wxWindow* focus = wxWindow::FindFocus();
    const bool text = dynamic_cast<wxTextCtrl*>(focus) != nullptr;
    switch (event.GetKeyCode()) {
    case WXK_TAB:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_UP:
    case WXK_DOWN:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
        if (!text && focus != m_wave) {
            // As the pane's own key: a hook event would climb back up to
            // this form.
            wxKeyEvent forwarded(event);
            forwarded.SetEventType(wxEVT_KEY_DOWN);
            forwarded.SetEventObject(m_wave);
            m_wave->GetEventHandler()->ProcessEvent(forwarded);
            return;
        }
        break;
    default:
        break;
    }
    event.Skip();
}

// Every check that can refuse the job comes before the job is changed; `error` then holds the text
// for the user.
bool CQtForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    const CQtCaseData* data = m_doc.Data();
    if (data == nullptr || data->GetBeatCount() == 0) {
        error = "the case has no beats to measure";
        return false;
    }
    // An own template's box draws the case's files: they get what the
    // window shows first.
    std::string why;
    if (!job.ownTemplate.path.empty() && !SaveCase(why)) {
        error = "the QT results, marks and conclusion could not be written: " + why;
        return false;
    }
    // What the window shows now: its five beats, marks and scales.
    if (m_doc.CaseState() == nullptr) {
        error = "the case was not read";
        return false;
    }
    // Built once here and captured by value, so marks moved later do not alter a job that is
    // already prepared.
    const QtPageData page = MakeQtPage(*data, *m_doc.CaseState());
    const float gains[3] = {5.0f, 10.0f, 20.0f};
    // The same index as on screen: 2 gives 20 mm/mV. No selection (-1) is clamped to index 0, 5
    // mm/mV.
    const float gain = gains[std::clamp(m_gain->GetSelection(), 0, 2)];
    const int speed = std::clamp(m_speed->GetSelection(), 0, 2);
    PrintContext context = ModulePageContext(job);
    job.aecg = true;
    job.aecgByteOffset = page.stripStartByte;
    job.pageCount = 1;
    // The page reads the strip from the state the window read, kept while
    // the job draws.
    job.drawPage = [page, state = m_doc.CaseState(), gain, speed, context,
                    text = job.conclusion](CReportDC& dc, const ReportRect& rect, int) {
        CPrint<CReportDC> renderer(context);
        // The array returned by QtResultValues is a temporary. It lives until the end of this
        // statement, so its data() is valid for this call and must not be kept by it.
        renderer.DrawQtdPage(&dc, rect, page.leads, page.stripStartByte, page.sampleFile, page.beatFile, gain, speed,
                             page.marks[0].m_marks, QtResultValues(page.result, page.measuredBeats).data(),
                             page.qt.data(), page.qtm.data(), text, rect, 0);
        return true;
    };
    return true;
}

bool CQtForm::ConclusionFits(const ModuleReportJob& job) const
{
    return ModuleConclusionFits(job, 2, LeadCount(), LeadCount() + 3);
}
