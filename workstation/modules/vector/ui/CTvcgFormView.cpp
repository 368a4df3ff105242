/*
 * Builds the module's form and connects its controls with the wave pane and the loop pane. A
 * control's event goes to its On... method, which changes a pane and then brings the control into
 * line with it; the wave pane answers through callbacks that fill the text fields, the status bar
 * and the log. The modes and the current beat live in the wave pane and are read back from it,
 * while the row choice is kept here and shared with the label column. LoadCase has to load the
 * wave pane first, because the loop pane's files and the beat text come from it.
 */
#include "workstation/modules/vector/ui/CTvcgFormView.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/ButtonLabels.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/vector/TvcgClose.h"
#include "workstation/modules/vector/TvcgLoopPlot.h"
#include "workstation/modules/vector/ui/CTvcgCircle.h"
#include "workstation/modules/vector/ui/CTvcgView.h"
#include "workstation/modules/vector/ui/TvcgTexts.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Store = CSystemSettingStore;

const wxColour kLabelBackground(128, 128, 128);
constexpr int kLabelColumn_px = 40;

// The row names beside the strip, each at its row's centre line.
class CTvcgRowLabels : public wxWindow {
public:
    // The row choice is held by reference, so the form only changes its own member and repaints
    // this column. The referenced int must outlive the window's last paint.
    CTvcgRowLabels(wxWindow* parent, const int& rowSelect)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(kLabelColumn_px, -1), wxBORDER_NONE),
          m_rowSelect(rowSelect)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxBufferedPaintDC dc(this);
            const wxSize size = GetClientSize();
            dc.SetBackground(wxBrush(kLabelBackground));
            dc.Clear();
            dc.SetFont(wxFont(wxFontInfo(10).Bold().FaceName("Times New Roman")));
            dc.SetTextForeground(*wxWHITE);
            dc.DrawText("bpm", 2, 2);
            // Rows share the height below the label band; the lower bound keeps it from going
            // negative in a very low window.
            const int height = std::max(0, size.y - kTvcgLabelBand);
            for (int row = 0; row < kTvcgRows; ++row) {
                if (!TvcgRowShown(row, m_rowSelect))
                    continue;
                const wxString name = wxString::FromUTF8(TvcgRowName(row, Store::FrankStandard != 0));
                const wxSize extent = dc.GetTextExtent(name);
                // The same row choice decides which rows are shown and where their centres lie.
                // The name is centred on that height and ends 3 pixels before the right edge.
                const int y = TvcgRowCentre(kTvcgLabelBand, height, row, m_rowSelect);
                dc.DrawText(name, size.x - 3 - extent.x, y - extent.y / 2);
            }
        });
        // Row centres depend on the height, so a new size needs the whole column painted again.
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            Refresh(false);
            event.Skip();
        });
    }

private:
    const int& m_rowSelect;
};

} // namespace

CTvcgFormView::CTvcgFormView(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module)
    : CModuleFormView(parent, host, module, 3, ModuleFormOptions {false, false, true})
{
    CreateControls();
}

void CTvcgFormView::CreateControls()
{
    wxPanel* content = ContentPanel();
    const auto caption = [content](const char* key, const char* english) {
        return new wxStaticText(content, wxID_ANY, TvcgText(key, english));
    };
    const auto button = [content](int id, const char* key, const char* english) {
        auto* made = new wxButton(content, id, TvcgText(key, english), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        KeepRoomAroundLabel(made);
        return made;
    };
    const auto toggle = [content](int id, const char* key, const char* english) {
        auto* made =
            new wxToggleButton(content, id, TvcgText(key, english), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        KeepRoomAroundLabel(made);
        return made;
    };
    m_speed = new wxChoice(content, kIdSpeed);
    m_gain = new wxChoice(content, kIdGain);
    m_loopGain = new wxChoice(content, kIdLoopGain);
    m_rate = new wxTextCtrl(content, kIdRate, wxString(), wxDefaultPosition, wxSize(48, -1), wxTE_READONLY);
    m_beat = new wxTextCtrl(content, kIdBeat, wxString(), wxDefaultPosition, wxSize(84, -1), wxTE_READONLY);
    wxButton* previous = button(kIdPrevious, "IDS_TVCG_PREVIOUS", "Previous");
    wxButton* next = button(kIdNext, "IDS_TVCG_NEXT", "Next");
    m_ruler = toggle(kIdRuler, "IDS_TVCG_RULER", "Ruler");
    m_edit = toggle(kIdEdit, "IDS_TVCG_EDIT", "Edit");
    m_select = toggle(kIdSelect, "IDS_TVCG_SELECT", "Select");
    // The same button as m_edit, kept as a plain window for LoadCase to enable or disable.
    m_editButton = m_edit;
    // The lists must be filled before a choice can be set. SetSelection sends no event, so the
    // panes are not told of these starting choices (25.0 mm/s, 10 mm/mV, 10 mm/mV); the loop pane
    // starts at gain index 1 by itself.
    FillLists();
    m_speed->SetSelection(1);
    m_gain->SetSelection(1);
    m_loopGain->SetSelection(1);

    // The controls wrap onto a further line when the form is too narrow for one.
    auto* controls = new wxWrapSizer(wxHORIZONTAL);
    const auto add = [controls](wxWindow* w, int gap) { controls->Add(w, 0, wxALIGN_CENTRE_VERTICAL | wxALL, gap); };
    add(caption("IDS_TVCG_SPEED", "Speed:"), 3);
    add(m_speed, 2);
    add(caption("IDS_TVCG_GAIN", "Gain:"), 3);
    add(m_gain, 2);
    add(caption("IDS_TVCG_HR", "HR:"), 3);
    add(m_rate, 2);
    add(caption("IDS_TVCG_BEAT", "Beat:"), 3);
    add(m_beat, 2);
    for (wxWindow* w : {static_cast<wxWindow*>(previous), static_cast<wxWindow*>(next), static_cast<wxWindow*>(m_ruler),
                        static_cast<wxWindow*>(m_edit), static_cast<wxWindow*>(m_select)})
        add(w, 2);
    add(caption("IDS_TVCG_LOOPGAIN", "Loop gain:"), 3);
    add(m_loopGain, 2);

    auto* body = new wxPanel(content, wxID_ANY);
    m_body = body;
    m_labels = new CTvcgRowLabels(body, m_rowSelect);
    m_view = new CTvcgView(body);
    m_loops = new CTvcgCircle(body);
    // Asked at each paint of the loop pane, so the pane keeps no beat number that could go stale.
    m_loops->currentBeat = [this] { return m_view->CurrentBeat(); };
    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    // Only the wave pane has a stretch factor; the labels and the loop pane keep their minimum
    // width, which PlaceLoopPane sets for the latter.
    panes->Add(m_labels, 0, wxEXPAND);
    panes->Add(m_view, 1, wxEXPAND | wxLEFT, 1);
    panes->Add(m_loops, 0, wxEXPAND | wxLEFT, 3);
    body->SetSizer(panes);
    // The loop pane is a third of the height wide: its planes are squares.
    body->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // The width is set first; skipping the event then lets the panel go on with its own
        // layout.
        PlaceLoopPane();
        event.Skip();
    });

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(controls, 0, wxEXPAND | wxALL, 2);
    column->Add(body, 1, wxEXPAND);
    content->SetSizer(column);

    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnSpeed(e.GetSelection()); });
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnGain(e.GetSelection()); });
    m_loopGain->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { OnLoopGain(e.GetSelection()); });
    previous->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrevious(); });
    next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); });
    m_ruler->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnRuler(); });
    m_edit->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnEdit(); });
    m_select->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnSelect(); });
    m_view->onNotify = [this](int kind, int value) { OnViewNotice(kind, value); };
    // The ruler's measurement goes to the status bar.
    m_view->onRuler = [this](const wave::RulerResult& result) {
        SetStatus(wxString::Format("%.0f ms   %.2f mV   %d bpm", result.time_ms, result.amplitude_mV, result.rate));
    };
    // A refused beat insertion or a file a beat edit could not write: the
    // status bar and the log say so.
    m_view->onRefusal = [this](const char* key) { SetStatus(TvcgText(key, "The beat cannot be inserted here.")); };
    m_view->onSaveFailed = [this](const std::vector<std::string>& files) {
        // Each file gets its own log line, while the status bar shows one message for all of them.
        for (const std::string& file : files)
            WriteLog("TVCG模块: cannot write " + file);
        SetStatus(TvcgText("IDS_TVCG_SAVEFAILED", "A file of the beat edit could not be written (see the log)."));
    };
    // The strip's keys work wherever the focus is in the form: scrolling,
    // previous and next beat, and the beat keys in edit mode.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The hook sees a key before the focused control does. A key that was not handed over is
        // skipped, so that it takes its normal way.
        if (!ForwardKey(event))
            event.Skip();
    });
    // The menu is made anew at each click, so its names follow the current lead standard and its
    // check mark the current choice.
    m_labels->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
        wxMenu menu;
        menu.AppendCheckItem(kIdRowX, wxString::FromUTF8(TvcgRowName(0, Store::FrankStandard != 0)));
        menu.AppendCheckItem(kIdRowX + 1, wxString::FromUTF8(TvcgRowName(1, Store::FrankStandard != 0)));
        menu.AppendCheckItem(kIdRowX + 2, wxString::FromUTF8(TvcgRowName(2, Store::FrankStandard != 0)));
        menu.AppendCheckItem(kIdRowX + 3, TvcgText("IDS_TVCG_ALLROWS", "All"));
        menu.Check(kIdRowX + m_rowSelect, true);
        // The four ids are consecutive, so the distance from kIdRowX is the row choice: 40175 -
        // 40173 = 2 shows Z, 40176 gives 3 for all rows.
        menu.Bind(
            wxEVT_MENU, [this](wxCommandEvent& command) { OnRowSelect(command.GetId() - kIdRowX); }, kIdRowX,
            kIdRowX + 3);
        // PopupMenu returns only after the menu has closed, so a local menu lives long enough.
        m_labels->PopupMenu(&menu, event.GetPosition());
    });
}

bool CTvcgFormView::ForwardKey(const wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    const bool moves = code == WXK_PAGEUP || code == WXK_PAGEDOWN || code == WXK_HOME || code == WXK_END ||
                       code == WXK_LEFT || code == WXK_RIGHT || code == WXK_UP || code == WXK_DOWN;
    // Letters count as beat keys only in edit mode; otherwise they stay with the focused control.
    // Key codes of letters are upper case here, whatever the shift state.
    const bool beatKey = m_view->GetEditMode() && code >= 'A' && code <= 'Z';
    // A list or a text the user is typing in keeps its keys.
    wxWindow* focus = wxWindow::FindFocus();
    // When the wave pane has the focus the key reaches it anyway, and handing it over as well
    // would handle it twice.
    if (focus == m_view || (!moves && !beatKey) || focus == m_speed || focus == m_gain || focus == m_loopGain)
        return false;
    // The hook event is copied as a key-down event, the type sent to the wave pane. It is
    // processed at once, so the local copy is enough. True is returned whether or not the pane
    // used the key, and the focused control then does not get it.
    wxKeyEvent key(wxEVT_KEY_DOWN, event);
    key.SetEventObject(m_view);
    m_view->GetEventHandler()->ProcessEvent(key);
    return true;
}

void CTvcgFormView::PlaceLoopPane()
{
    if (m_body == nullptr || m_loops == nullptr)
        return;
    const wxSize body = m_body->GetClientSize();
    // A body of 1200 x 900 gives min(300, 600) = 300 pixels. A narrow one of 400 x 900 gives
    // min(300, 200) = 200, so the loops take no more than half the width, except that 60 is the
    // least.
    const int width = std::max(60, std::min(body.y / 3, body.x / 2));
    // Both size events and LoadCase come here; the layout is redone only when the width really
    // changes.
    if (m_loops->GetMinSize().x != width) {
        m_loops->SetMinSize(wxSize(width, -1));
        m_body->Layout();
    }
}

void CTvcgFormView::FillLists()
{
    // Refilled after a re-analysis too, the choice kept.
    const auto fill = [](wxChoice* list, std::initializer_list<const char*> values, const wxString& unit) {
        // Clear drops the selection, so it is remembered first. Each refill has the same number of
        // entries, which keeps the old index valid. At the first fill nothing is chosen and
        // nothing is restored.
        const int chosen = list->GetSelection();
        list->Clear();
        for (const char* value : values)
            list->Append(wxString(value) + " " + unit);
        if (chosen != wxNOT_FOUND)
            list->SetSelection(chosen);
    };
    const wxString speed = TvcgText("IDC_UNIT_SPEED", "mm/s");
    const wxString gain = TvcgText("IDC_UNIT_GAIN", "mm/mV");
    // The position in a list is the index the panes are given, so the order of the values carries
    // meaning: for the loop gain, entry 2 must stay 20 mm/mV, as SetLoopGain expects.
    fill(m_speed, {"12.5", "25.0", "50.0"}, speed);
    fill(m_gain, {"5", "10", "20"}, gain);
    fill(m_loopGain, {"5", "10", "20"}, gain);
}

void CTvcgFormView::LoadCase()
{
    FillLists();
    // A newly loaded case starts with all rows; the label column sees the change through its
    // reference and is repainted below.
    m_rowSelect = 3;
    // This must come before the lines that follow, which take the file paths, the presence of
    // beats and the beat count from the wave pane.
    m_view->LoadCase(CaseState());
    m_loops->SetFiles(m_view->SamplePath(), m_view->BeatPath());
    m_editButton->Enable(m_view->HasBeats());
    // Empty until the wave pane reports a heart rate. ChangeValue, unlike SetValue, sends no text
    // event.
    m_rate->ChangeValue(wxString());
    m_beat->ChangeValue(BeatText());
    SetStatus(wxString());
    // Brings the three toggle buttons in line with the modes the wave pane has after loading, and
    // gives it the focus.
    ShowModes();
    m_labels->Refresh(false);
    PlaceLoopPane();
}

bool CTvcgFormView::SaveOnClose()
{
    InterpretationSettings interpretation;
    interpretation.Bradycardia = Store::Bradycardia;
    interpretation.Tachycardia = Store::Tachycardia;
    interpretation.SetConclusion = Store::SetConclusion;
    interpretation.PatientSex = Host().CurrentCase().CaseSex;
    // Without a case there is nothing to write, which counts as success.
    if (CaseState() == nullptr)
        return true;
    const TvcgCloseResult result = SaveTvcgOnClose(*CaseState(), m_view->Selection(), interpretation);
    // An error goes before the note on the average: if both are set, only the error is logged.
    if (!result.error.empty())
        WriteLog("TVCG模块: " + result.error);
    else if (result.averageRebuilt)
        WriteLog("TVCG模块: the Frank averaged beat was made again from the beats chosen");
    // The outcome is passed on after success and failure alike; the return value depends on the
    // error text alone.
    TellSaveOutcome(result.outcome, result.error);
    return result.error.empty();
}

void CTvcgFormView::OnSpeed(int index)
{
    m_view->SetSpeedIndex(index);
    // After a user's choice the list already shows the index; after a direct call it does not.
    // SetSelection sends no event, so this cannot call the handler again.
    if (m_speed->GetSelection() != index)
        m_speed->SetSelection(index);
}

void CTvcgFormView::OnGain(int index)
{
    m_view->SetGainIndex(index);
    if (m_gain->GetSelection() != index)
        m_gain->SetSelection(index);
}

void CTvcgFormView::OnLoopGain(int index)
{
    // This gain goes to the loop pane only; the strip's gain is set apart from it in OnGain.
    m_loops->SetLoopGain(index);
    if (m_loopGain->GetSelection() != index)
        m_loopGain->SetSelection(index);
}

void CTvcgFormView::OnPrevious()
{
    // In select mode the labels choose beats: the buttons rest.
    if (!m_view->GetSelectMode())
        m_view->SelectAdjacentBeat(0);
}

void CTvcgFormView::OnNext()
{
    // The argument is the direction: 1 for the next beat, 0 for the previous one.
    if (!m_view->GetSelectMode())
        m_view->SelectAdjacentBeat(1);
}

void CTvcgFormView::OnRuler()
{
    // The mode is toggled in the wave pane and then read back, so the text follows the pane's
    // state. Leaving the mode clears the status bar.
    m_view->ToggleRuler();
    SetStatus(m_view->GetRulerMode() ? TvcgText("IDS_MEASURE_STRING", "Ruler: drag over the waves to measure.")
                                     : wxString());
    ShowModes();
}

void CTvcgFormView::OnEdit()
{
    // LoadCase disables the button when there are no beats; this covers a direct call.
    if (!m_view->HasBeats())
        return;
    m_view->ToggleEdit();
    SetStatus(m_view->GetEditMode() ? TvcgText("IDS_MODIFYQRS_STRING", "Beat keys: N, V, S, L, M, R, O, U, D")
                                    : wxString());
    ShowModes();
}

void CTvcgFormView::OnSelect()
{
    // While this mode is on, OnPrevious and OnNext do nothing.
    m_view->ToggleSelect();
    SetStatus(m_view->GetSelectMode()
                  ? TvcgText("IDS_TVCG_SELECT_STRING",
                             "Select: click a beat label to take it into the Frank average or leave it out; "
                             "Shift-click takes every beat from the last click; right-click for more.")
                  : wxString());
    ShowModes();
}

void CTvcgFormView::ShowModes()
{
    // A click has already flipped the toggle button by itself. Setting all three from the wave
    // pane makes them show its real modes, also where a change of one mode has changed another.
    // SetValue sends no toggle event, so no handler runs again.
    m_ruler->SetValue(m_view->GetRulerMode() != 0);
    m_edit->SetValue(m_view->GetEditMode() != 0);
    m_select->SetValue(m_view->GetSelectMode() != 0);
    // Clicking a button took the focus; giving it back lets the pane receive its keys directly.
    m_view->SetFocus();
}

void CTvcgFormView::SetStatus(const wxString& text)
{
    // Without a main window or a status bar the text is dropped.
    if (wxFrame* main = Host().MainWindow(); main != nullptr && main->GetStatusBar() != nullptr)
        main->SetStatusText(text);
}

void CTvcgFormView::OnRowSelect(int rows)
{
    // Any value outside 0 to 3 shows all rows. The member is set before the repaint because the
    // label column reads it while painting.
    m_rowSelect = rows >= 0 && rows <= 3 ? rows : 3;
    m_view->SetRowSelect(m_rowSelect);
    m_labels->Refresh(false);
}

wxString CTvcgFormView::RateText() const
{
    // Returns the text as shown, so it is empty after LoadCase until a heart rate is reported.
    return m_rate->GetValue();
}

wxString CTvcgFormView::BeatText() const
{
    const int count = m_view->BeatCount();
    if (count <= 0)
        return wxString();
    // The wave pane counts beats from 0 and the text from 1: beat 0 of 12 reads "1/12". With no
    // beats the field stays empty.
    return wxString::Format("%d/%d", m_view->CurrentBeat() + 1, count);
}

void CTvcgFormView::OnViewNotice(int kind, int value)
{
    switch (kind) {
    case CWaveView::kHeartRate:
        m_rate->ChangeValue(wxString::Format("%d", value));
        break;
    case CWaveView::kBeatIndex:
        // The value that comes with the notice is not used; the text is made from the wave pane's
        // current beat and count.
        m_beat->ChangeValue(BeatText());
        break;
    case CWaveView::kSelectionChanged:
        m_beat->ChangeValue(BeatText());
        // The loop pane has to be repainted to fetch the new beat, as it asks for it only while
        // painting.
        m_loops->Refresh(false);
        break;
    default:
        break;
    }
}

bool CTvcgFormView::GatherReport(ModuleReportJob& job, std::string& error)
{
    // An empty or absent recording stops the report here, with the reason left in error for the
    // caller.
    if (m_view == nullptr || m_view->SampleFileLength() == 0) {
        error = "the case has no Frank recording";
        return false;
    }
    PrintContext context = ModulePageContext(job);
    context.programDir = Host().ProgramFolder();
    // The state is taken into local variables now, and the drawing function below captures copies
    // of them. The page therefore keeps the beat, offset and gains of this moment, even if the
    // user moves on before it is drawn, and it holds no pointer to the form.
    const int beat = m_view->CurrentBeat();
    const std::string samples = m_view->SamplePath(), beats = m_view->BeatPath();
    const int64_t start = static_cast<int64_t>(m_view->GetStartOffset());
    const int64_t length = static_cast<int64_t>(m_view->SampleFileLength());
    const int speed = m_view->GetSpeedIndex(), gain = m_view->GetGainIndex(), loopGain = m_loops->LoopGain();
    // Paper shows what the pane shows; the electronic report every row.
    const int rows = MakingElectronicReport() ? 3 : m_view->RowSelect();
    job.pageCount = 1;
    job.aecg = true;
    job.aecgLeadSystem = 1;
    // The same offset goes to the job and to the drawn page, so both start at the same place in
    // the recording.
    job.aecgByteOffset = start;
    job.drawPage = [=](CReportDC& dc, const ReportRect& page, int) {
        // A renderer is made for each drawing from the captured context. The page number is
        // ignored because the job has a single page.
        CPrint<CReportDC> renderer(context);
        renderer.DrawTvcgPage(&dc, page, beat, samples, beats, start, length, speed, gain, loopGain, rows);
        return true;
    };
    return true;
}
