/*
 * Lets the user choose what to record for a new case: Wilson leads, Frank leads or both, each with
 * an optional time limit, plus their order, the pace answer and whether X/Y/Z is derived. The
 * constructor fills the controls from the stored choice, and UpdateControls then makes them agree
 * with each other, at the start and after each checkbox click. OK runs Accept, which builds a
 * fresh choice from the controls, has it checked, copies it into the result members and saves it
 * to Settings.ini. The dialog closes with wxID_OK only when Accept succeeds, so a caller should
 * read the results only after that.
 */
#include "workstation/acquisition/ui/CDlgSelSmpType.h"

#include "platform/IniFile.h"
#include "workstation/casestore/SamplingChoice.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace {

using Store = CSystemSettingStore;

// Looks up a language text; a key that yields an empty text shows the built-in English one, so no
// control is left without a label.
wxString Text(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? fallback : text);
}

} // namespace

CDlgSelSmpType::CDlgSelSmpType(wxWindow* parent, const std::string& programDir)
    : wxDialog(parent, wxID_ANY, Text("IDS_SMP_TITLE", "Select the recording")), m_programDir(programDir)
{
    auto* grid = new wxFlexGridSizer(5, wxSize(6, 6));
    m_cbPace = new wxChoice(this, 1197);
    m_derive = new wxCheckBox(this, 2376, Text("IDS_NC_DERIVEVCG", "Derive X/Y/Z"));
    m_wilson = new wxCheckBox(this, 1239, Text("IDS_NC_WILSON", "Wilson"));
    m_cbWilsonType = new wxChoice(this, 2322);
    m_wilsonTimed = new wxCheckBox(this, 1241, Text("IDS_NC_SAMPLETIME", "Sample Time"));
    m_spinWilson = new wxSpinCtrl(this, 1235, "60", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                  kShortestPartSeconds, kLongestPartSeconds, 60);
    m_btnFirstWilson = new wxButton(this, 2272, "1", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_frank = new wxCheckBox(this, 1240, Text("IDS_NC_FRANK", "Frank"));
    m_cbFrankType = new wxChoice(this, 2324);
    m_frankTimed = new wxCheckBox(this, 1242, Text("IDS_NC_SAMPLETIME", "Sample Time"));
    m_spinFrank = new wxSpinCtrl(this, 1236, "60", wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                 kShortestPartSeconds, kLongestPartSeconds, 60);
    m_btnFirstFrank = new wxButton(this, 2273, "2", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    // The grid has five columns and fills row by row, so the order of this list is the layout:
    // five Wilson controls above five Frank ones.
    for (wxWindow* w : {static_cast<wxWindow*>(m_wilson), static_cast<wxWindow*>(m_cbWilsonType),
                        static_cast<wxWindow*>(m_wilsonTimed), static_cast<wxWindow*>(m_spinWilson),
                        static_cast<wxWindow*>(m_btnFirstWilson), static_cast<wxWindow*>(m_frank),
                        static_cast<wxWindow*>(m_cbFrankType), static_cast<wxWindow*>(m_frankTimed),
                        static_cast<wxWindow*>(m_spinFrank), static_cast<wxWindow*>(m_btnFirstFrank)})
        grid->Add(w, 0, wxALIGN_CENTER_VERTICAL);
    auto* pace = new wxBoxSizer(wxHORIZONTAL);
    pace->Add(new wxStaticText(this, wxID_ANY, Text("IDS_NC_PM", "PM:")), 0, wxALIGN_CENTER_VERTICAL);
    pace->Add(m_cbPace, 0, wxLEFT, 6);
    pace->Add(m_derive, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 16);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(pace, 0, wxALL, 8);
    top->Add(grid, 0, wxALL, 8);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    // Runs once the OK and Cancel buttons exist and before the fit, so the size is measured with
    // their final labels.
    TranslateStockButtons(this);
    SetSizerAndFit(top);

    // The position in this list is the stored value: Accept saves No as "0" and Yes as "1". The
    // dialog opens on No whatever Settings.ini holds.
    m_cbPace->Append(Text("IDS_PACENO", "No"));
    m_cbPace->Append(Text("IDS_PACEYES", "Yes"));
    m_cbPace->SetSelection(0);
    m_cbWilsonType->Append(Text("IDS_TXT_SAMPLE_TYPE1", "12 leads"));
    // The list index is used as wilsonType, so new entries belong at the end. Device type 1 gets
    // only the 12-lead entry.
    if (Store::DeviceType != 1) {
        m_cbWilsonType->Append(Text("IDS_TXT_SAMPLE_TYPE2", "15 leads"));
        m_cbWilsonType->Append(Text("IDS_TXT_SAMPLE_TYPE3", "18 leads"));
    }
    m_cbFrankType->Append(Text("IDS_TXT_SAMPLE_TYPE4", "Frank X/Y/Z"));
    m_cbFrankType->SetSelection(0);

    // Values read from files are brought into range, so a damaged file can
    // never keep a new case from starting; one that cannot be read is told.
    std::string problem;
    const SamplingChoice choice =
        ReadProgramSamplingChoice(programDir, Store::DeviceType, Store::bCalVCG != 0, &problem);
    if (!problem.empty()) {
        WriteLog("recording choice: " + problem);
        wxMessageBox(Text("IDS_TXT_SMPSETTINGS_UNREAD",
                          "The recording settings could not be read; the choice starts from the defaults:") +
                         "\n" + wxString::FromUTF8(problem),
                     "Corvella", wxOK | wxICON_WARNING, parent);
    }
    m_bDeriveVcg = choice.deriveVcg ? 1 : 0;
    m_showWilson = choice.showWilson;
    m_showFrank = choice.showFrank;
    m_showLimitTime = choice.showLimitTime;
    m_derive->SetValue(choice.deriveVcg);
    m_wilson->SetValue(choice.wilson);
    // A stored type can exceed this device's list: with the single 12-lead entry, a stored 2
    // becomes min(2, 0) = 0.
    m_cbWilsonType->SetSelection(std::min<int>(choice.wilsonType, static_cast<int>(m_cbWilsonType->GetCount()) - 1));
    m_wilsonTimed->SetValue(choice.wilsonTimed);
    m_spinWilson->SetValue(choice.wilsonSeconds);
    m_frank->SetValue(choice.frank);
    m_frankTimed->SetValue(choice.frankTimed);
    m_spinFrank->SetValue(choice.frankSeconds);
    for (wxWindow* w : {static_cast<wxWindow*>(m_wilson), static_cast<wxWindow*>(m_wilsonTimed),
                        static_cast<wxWindow*>(m_spinWilson), static_cast<wxWindow*>(m_cbWilsonType)})
        w->Show(m_showWilson);
    for (wxWindow* w :
         {static_cast<wxWindow*>(m_frank), static_cast<wxWindow*>(m_frankTimed), static_cast<wxWindow*>(m_spinFrank),
          static_cast<wxWindow*>(m_cbFrankType), static_cast<wxWindow*>(m_derive)})
        w->Show(m_showFrank);
    // Setting a checkbox from code sends no event, so the enabled states must be worked out here
    // once all the values are in.
    UpdateControls();

    const auto changed = [this](wxCommandEvent&) { UpdateControls(); };
    for (wxCheckBox* box : {m_wilson, m_frank, m_wilsonTimed, m_frankTimed, m_derive})
        box->Bind(wxEVT_CHECKBOX, changed);
    m_btnFirstWilson->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOrder(0); });
    m_btnFirstFrank->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOrder(1); });
    // Handles OK in place of the dialog's default, so a refused choice leaves the window open for
    // correction. EndModal is valid only in a modal run, hence the IsModal test.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (Accept() && IsModal())
                EndModal(wxID_OK);
        },
        wxID_OK);
}

// Deriving X/Y/Z excludes a Frank part: ticking it clears and disables the Frank boxes, and
// unticking it enables the Frank box again but does not restore its tick.
void CDlgSelSmpType::UpdateControls()
{
    const bool derive = m_derive->GetValue();
    m_bDeriveVcg = derive ? 1 : 0;
    if (derive) {
        m_frank->SetValue(false);
        m_frankTimed->SetValue(false);
    }
    const bool wilson = m_wilson->GetValue() && m_showWilson;
    const bool frank = m_frank->GetValue() && m_showFrank && !derive;
    m_wilsonTimed->Enable(wilson);
    m_cbWilsonType->Enable(wilson);
    m_spinWilson->Enable(wilson && m_wilsonTimed->GetValue());
    m_frank->Enable(!derive);
    m_frankTimed->Enable(frank);
    m_cbFrankType->Enable(frank);
    m_spinFrank->Enable(frank && m_frankTimed->GetValue());
    // An order matters only with two parts. With both ticked the "1" and "2" buttons appear;
    // ticking derive then hides them again.
    m_btnFirstWilson->Show(wilson && frank);
    m_btnFirstFrank->Show(wilson && frank);
    // Showing or hiding a window does not move its neighbours; the sizer has to run again.
    Layout();
}

// Takes 0 for Wilson first and 1 for Frank first; OnOrder(1) labels Frank "1" and Wilson "2". The
// value stays when the buttons are hidden, so it gives an order only if both parts are chosen.
void CDlgSelSmpType::OnOrder(int first)
{
    m_nFirstPart = first;
    m_btnFirstWilson->SetLabel(first == 0 ? "1" : "2");
    m_btnFirstFrank->SetLabel(first == 0 ? "2" : "1");
}

// Returns false after telling the user why the choice is refused; the settings file is then not
// written.
bool CDlgSelSmpType::Accept()
{
    SamplingChoice choice;
    choice.wilson = m_wilson->GetValue() && m_showWilson;
    // GetSelection gives -1 when nothing is selected, which becomes the first entry.
    choice.wilsonType = std::max(0, m_cbWilsonType->GetSelection());
    choice.wilsonTimed = m_wilsonTimed->GetValue();
    choice.wilsonSeconds = m_spinWilson->GetValue();
    choice.frank = m_frank->GetValue() && m_showFrank && !m_derive->GetValue();
    choice.frankTimed = m_frankTimed->GetValue();
    choice.frankSeconds = m_spinFrank->GetValue();
    choice.deriveVcg = m_derive->GetValue();
    // The check answers with a language key, empty when the choice is accepted. A key without a
    // text is shown as it is.
    const std::string refused = CheckSamplingChoice(choice);
    if (!refused.empty()) {
        const std::string text = g_language.GetString(refused);
        wxMessageBox(wxString::FromUTF8(text.empty() ? refused : text), "Corvella", wxOK | wxICON_INFORMATION, this);
        return false;
    }
    m_strPace = std::to_string(std::max(0, m_cbPace->GetSelection()));
    // 0 leads means no Wilson part. The seconds below are copied even when no limit is ticked, so
    // they count only together with their timed flag.
    m_nWilsonLeads = choice.wilson ? WilsonLeadCode(choice) : 0;
    m_bWilsonTimed = choice.wilsonTimed ? 1 : 0;
    m_nWilsonSeconds = choice.wilsonSeconds;
    m_bFrank = choice.frank ? 1 : 0;
    m_bFrankTimed = choice.frankTimed ? 1 : 0;
    m_nFrankSeconds = choice.frankSeconds;
    m_bDeriveVcg = choice.deriveVcg ? 1 : 0;
    // The name is appended directly, so the program directory must end with a separator.
    CIniFile ini(m_programDir + "Settings.ini");
    WriteSamplingChoice(ini, choice);
    ini.WriteString("SIGNALS", "PACE", m_strPace);
    return true;
}
