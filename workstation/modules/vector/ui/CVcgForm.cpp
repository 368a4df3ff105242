/*
 * Runs the loop form: an overview tab and three plane tabs, beside a column that holds either the
 * parameters and report settings or the wave strip and playback controls. The panes point to one
 * shared m_editor and one m_playback, so a boundary moved in one pane reaches the rest through
 * BoundariesChanged(). While a loop plays, m_timer steps m_playback and the visible pane and the
 * strip are redrawn. Load() fills the editor from the case and Save() writes it back with the
 * conclusion. Report pages are drawn from a copy taken by GatherReport().
 */
#include "workstation/modules/vector/ui/CVcgForm.h"

#include "platform/IniFile.h"
#include "workstation/controls/ControlGeometry.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/vector/VcgCaseResults.h"
#include "workstation/modules/vector/ui/CVcgLoopPane.h"
#include "workstation/modules/vector/ui/CVcgWavePane.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/PrintContext.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The column's width where the form has room for it.
constexpr int kColumnWidth_px = 300;
// The room a plane tab takes beside its text (the theme's padding), and
// the strip of tabs beside its tabs.
constexpr int kTabPadding_px = 32;
constexpr int kTabStripEnds_px = 16;

// A key with no text in the current language falls back to the English one, so no label is left
// blank. Either text is read as UTF-8.
wxString VcgText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

wxString GainUnit()
{
    return VcgText("IDC_UNIT_GAIN", "mm/mV");
}

// selection is a position in values, not a gain: {5, 10, 20, 30, 40, 50} with 2 starts on 20.
wxChoice* MakeChoice(wxWindow* parent, int id, const std::vector<int>& values, int selection, bool unit = true)
{
    auto* choice = new wxChoice(parent, id);
    for (int v : values)
        choice->Append(wxString::Format("%d", v) + (unit ? " " + GainUnit() : wxString()));
    choice->SetSelection(selection);
    return choice;
}

// The position in this list is used as the loop code (kVcgLoopP, kVcgLoopQrs, kVcgLoopT,
// kVcgLoopAll) by the loop box and the plane choices, so the order must follow those codes.
wxArrayString LoopNames()
{
    wxArrayString names;
    names.Add(VcgText("IDS_VCG_PLOOP", "P"));
    names.Add(VcgText("IDS_VCG_QRSLOOP", "QRS"));
    names.Add(VcgText("IDS_VCG_TLOOP", "T"));
    names.Add(VcgText("IDS_VCG_ALL", "ALL"));
    return names;
}

} // namespace

CVcgForm::CVcgForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount)
    : CModuleFormView(parent, host, module, leadCount, ModuleFormOptions {true, false, true})
{
    m_timer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTick(); });
    CreateContent();
}

CVcgForm::~CVcgForm()
{
    // No tick may come while the members it uses are being destroyed.
    m_timer.Stop();
}

void CVcgForm::CreateContent()
{
    wxPanel* content = ContentPanel();
    m_tabs = new wxNotebook(content, kIdTabs);
    static const char* const kTabKeys[4] = {"IDS_TXT_192", "IDS_TXT_158", "IDS_TXT_160", "IDS_TXT_159"};
    static const char* const kTabEnglish[4] = {"Overview", "Frontal", "Right sagittal", "Horizontal"};
    for (int tab = 0; tab < 4; ++tab) {
        m_loopPanes[tab] = new CVcgLoopPane(m_tabs, tab);
        m_loopPanes[tab]->SetEditor(&m_editor);
        m_loopPanes[tab]->SetPlayback(&m_playback);
        // For the plane tabs 3.0 matches the entry m_loopGain starts on: position 2, 30 mm/mV,
        // which SetLoopGain() turns into 2 + 1.
        m_loopPanes[tab]->SetGain(tab == 0 ? 2.0 : 3.0);
        m_loopPanes[tab]->onOpenPlane = [this](int plane) { SelectTab(plane); };
        m_loopPanes[tab]->onBoundariesChanged = [this] { BoundariesChanged(); };
        m_tabs->AddPage(m_loopPanes[tab], VcgText(kTabKeys[tab], kTabEnglish[tab]), tab == 0);
    }
    // Bound after the pages are added: the handler uses the buttons and both control panels, which
    // do not exist until further down.
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent&) {
        // A tab change acts as Stop.
        m_timer.Stop();
        m_playback.TabChanged();
        UpdatePlayButtons();
        ShowModeControls();
    });

    m_column = new wxPanel(content, wxID_ANY);
    m_overviewControls = CreateOverviewControls(m_column);
    m_planeControls = CreatePlaneControls(m_column);
    auto* columnSizer = new wxBoxSizer(wxVERTICAL);
    columnSizer->Add(m_overviewControls, 1, wxEXPAND);
    columnSizer->Add(m_planeControls, 1, wxEXPAND);
    m_column->SetSizer(columnSizer);
    m_column->SetMinSize(wxSize(kColumnWidth_px, -1));
    // The parameter list scrolls down in a low column; its columns share
    // its width.
    m_params->SetMinSize(wxSize(1, m_params->GetMinSize().y));
    // Put off until the size event is over, because FitParamColumns() can change the column and
    // lay the form out again. The call is queued on the form, so it is dropped if the form goes
    // first.
    m_params->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        CallAfter([this] { FitParamColumns(); });
        event.Skip();
    });
    // The plane tabs and the parameters' columns beside them.
    SetCommandColumnShare(26);
    // The width at which every tab shows its name: 4 + 16 once, then text plus 32 for each tab.
    // Four names of 60 pixels need 20 + 4 * 92 = 388.
    m_tabsNeed_px = 4 + kTabStripEnds_px; // the notebook's border in the form
    for (size_t tab = 0; tab < m_tabs->GetPageCount(); ++tab)
        m_tabsNeed_px += m_tabs->GetTextExtent(m_tabs->GetPageText(tab)).x + kTabPadding_px;
    content->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // The column's new minimum must be set before the event goes on and the sizer uses it.
        FitColumn(event.GetSize().x);
        event.Skip(); // the sizer lays the form out
    });

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_tabs, 1, wxEXPAND | wxALL, 2);
    sizer->Add(m_column, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
    content->SetSizer(sizer);

    const std::string ini = Host().ProgramFolder() + "Settings.ini";
    // Without an entry the mark is position 1, 2.0 ms. SetTear() needs the choice and all four
    // panes, so it comes after they are made.
    SetTear(GetPrivateProfileInt("VCG", "Tear", 1, ini));
    // Both panels were made visible; this hides the one that does not belong to the first tab.
    ShowModeControls();
}

wxWindow* CVcgForm::CreateOverviewControls(wxWindow* parent)
{
    auto* panel = new wxPanel(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_params = new wxListCtrl(panel, kIdParamList, wxDefaultPosition, wxDefaultSize,
                              wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    m_params->AppendColumn(VcgText("IDS_TXT_012", "Item"), wxLIST_FORMAT_LEFT, 150);
    // The titles follow the plane codes 0, 1, 2 that FillParamList() uses, one column to the right
    // of the item names.
    for (const char* title : {"F", "RS", "H"})
        m_params->AppendColumn(title, wxLIST_FORMAT_RIGHT, 44);
    // The names are consecutive keys from IDS_TXT_193 and must stay in the order of the cells in
    // FillParamList(): row 9 takes IDS_TXT_202 and shows fQrs10. A name without a text shows its
    // key.
    for (int row = 0; row < kParamRows; ++row) {
        const std::string key = "IDS_TXT_" + IntToText(193 + row);
        m_params->InsertItem(row, VcgText(key.c_str(), key.c_str()));
    }
    sizer->Add(m_params, 1, wxEXPAND | wxBOTTOM, 4);

    auto* settings = new wxFlexGridSizer(2, 2, 2, 4);
    m_overviewGain = MakeChoice(panel, kIdOverviewGain, {5, 10, 20, 30, 40, 50}, 2);
    m_tearChoice = new wxChoice(panel, kIdTear);
    // No entry is selected here; SetTear() does that at the end of CreateContent().
    for (const char* mark : {"1.0 ", "2.0 ", "2.5 ", "5.0 "})
        m_tearChoice->Append(wxString(mark) + VcgText("IDC_UNIT_MM", "ms"));
    settings->Add(new wxStaticText(panel, wxID_ANY, VcgText("IDS_VCG_GAIN", "Gain")), 0, wxALIGN_CENTER_VERTICAL);
    settings->Add(m_overviewGain, 1, wxEXPAND);
    settings->Add(new wxStaticText(panel, wxID_ANY, VcgText("IDS_VCG_TEAR", "Time mark")), 0, wxALIGN_CENTER_VERTICAL);
    settings->Add(m_tearChoice, 1, wxEXPAND);
    settings->AddGrowableCol(1);
    sizer->Add(settings, 0, wxEXPAND | wxBOTTOM, 4);
    m_overviewGain->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { SetOverviewGain(e.GetSelection()); });
    // The setting is written here and not in SetTear(), so only a choice by the user goes to the
    // file, not the value just read from it.
    m_tearChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) {
        WritePrivateProfileString("VCG", "Tear", IntToText(e.GetSelection()), Host().ProgramFolder() + "Settings.ini");
        SetTear(e.GetSelection());
    });

    auto* report = new wxStaticBoxSizer(wxVERTICAL, panel, VcgText("IDS_VCG_REPORT", "Report"));
    wxWindow* box = report->GetStaticBox();
    wxArrayString kinds;
    kinds.Add(VcgText("IDS_VCG_WHOLE", "Whole report"));
    kinds.Add(VcgText("IDS_VCG_PLANES", "Plane pages"));
    // The position is the report part: 0 the whole report, 1 the plane pages.
    m_reportKind = new wxRadioBox(box, kIdReportKind, wxString(), wxDefaultPosition, wxDefaultSize, kinds, 2,
                                  wxRA_SPECIFY_COLS | wxNO_BORDER);
    report->Add(m_reportKind, 0, wxEXPAND | wxBOTTOM, 2);
    auto* planes = new wxFlexGridSizer(3, 2, 2, 6);
    // The planes go F, H, RS here, while the parameter columns go F, RS, H. This index is the
    // plane number of SetPlanePrint() and PlaneSelection(), so the two orders must not be mixed.
    static const char* const kPlaneNames[3] = {"F", "H", "RS"};
    for (int p = 0; p < 3; ++p) {
        m_planeChecks[p] = new wxCheckBox(box, kIdPlaneCheck + p, kPlaneNames[p]);
        m_planeChecks[p]->SetValue(true);
        m_planeLoops[p] = new wxChoice(box, kIdPlaneLoop + p, wxDefaultPosition, wxDefaultSize, LoopNames());
        m_planeLoops[p]->SetSelection(kVcgLoopQrs);
        planes->Add(m_planeChecks[p], 0, wxALIGN_CENTER_VERTICAL);
        planes->Add(m_planeLoops[p], 1, wxEXPAND);
    }
    planes->AddGrowableCol(1);
    report->Add(planes, 0, wxEXPAND | wxBOTTOM, 2);
    report->Add(
        new wxStaticText(box, wxID_ANY, VcgText("IDS_VCG_PRINTGAIN", "Plane page gains") + " (" + GainUnit() + ")"), 0,
        wxTOP, 2);
    auto* gains = new wxFlexGridSizer(2, 3, 0, 4);
    // The starting gains are 400 for P, 80 for QRS and 20 for T. PlaneSelection() passes on the
    // position in these lists, so a value added in the middle would shift the ones after it.
    m_gainP = MakeChoice(box, kIdGainP, {100, 200, 400, 800}, 2, false);
    m_gainQrs = MakeChoice(box, kIdGainQrs, {10, 20, 40, 80, 100, 120}, 3, false);
    m_gainT = MakeChoice(box, kIdGainT, {20, 40, 80, 100, 200}, 0, false);
    // The grid fills row by row: the three names make the first row and the three choices the
    // second, in the same order.
    for (const char* name : {"P", "QRS", "T"})
        gains->Add(new wxStaticText(box, wxID_ANY, name));
    for (wxChoice* c : {m_gainP, m_gainQrs, m_gainT})
        gains->Add(c, 1, wxEXPAND);
    for (int i = 0; i < 3; ++i)
        gains->AddGrowableCol(i);
    report->Add(gains, 0, wxEXPAND);
    sizer->Add(report, 0, wxEXPAND);
    panel->SetSizer(sizer);
    return panel;
}

wxWindow* CVcgForm::CreatePlaneControls(wxWindow* parent)
{
    auto* panel = new wxPanel(parent);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_wavePane = new CVcgWavePane(panel);
    m_wavePane->SetEditor(&m_editor);
    m_wavePane->SetPlayback(&m_playback);
    m_wavePane->onBoundariesChanged = [this] { BoundariesChanged(); };
    // The strip reports a new scale so that a running playback starts over with it.
    m_wavePane->onScaleChanged = [this] { RestartPlayback(); };
    sizer->Add(m_wavePane, 1, wxEXPAND | wxBOTTOM, 4);

    m_show = new wxRadioBox(panel, kIdShow, VcgText("IDS_VCG_SHOW", "Loop"), wxDefaultPosition, wxDefaultSize,
                            LoopNames(), 4, wxRA_SPECIFY_COLS);
    m_show->SetSelection(kVcgLoopAll);
    m_show->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent& e) { SetLoopChoice(e.GetSelection()); });
    sizer->Add(m_show, 0, wxEXPAND | wxBOTTOM, 4);

    // Two rows of two: the column stays narrow enough for the plane tabs.
    auto* buttons = new wxGridSizer(2, 2, 2, 2);
    m_play = new wxButton(panel, kIdPlay, VcgText("IDS_VCG_PLAY", "Play"));
    m_pause = new wxButton(panel, kIdPause, VcgText("IDS_VCG_PAUSE", "Pause"));
    m_stop = new wxButton(panel, kIdStop, VcgText("IDS_VCG_STOP", "Stop"));
    m_redraw = new wxButton(panel, kIdRedraw, VcgText("IDS_VCG_REDRAW", "Redraw"));
    for (wxButton* b : {m_play, m_pause, m_stop, m_redraw})
        buttons->Add(b, 0, wxEXPAND);
    m_play->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlay(); });
    m_pause->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPause(); });
    m_stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); });
    m_redraw->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRedraw(); });
    sizer->Add(buttons, 0, wxEXPAND | wxBOTTOM, 4);

    auto* speed = new wxFlexGridSizer(2, 3, 2, 4);
    // The slider and its label both start at 5 by hand, since SetSpeedPosition() is not called
    // here. The label's fixed width keeps the slider from moving when the text grows to "11 x".
    m_speed = new wxSlider(panel, kIdSpeed, 5, 1, 11);
    m_speedLabel = new wxStaticText(panel, kIdSpeedLabel, "5 x", wxDefaultPosition, wxSize(36, -1));
    m_speed->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) { SetSpeedPosition(e.GetInt()); });
    speed->Add(new wxStaticText(panel, wxID_ANY, VcgText("IDS_VCG_PLAYSPEED", "Play speed")), 0,
               wxALIGN_CENTER_VERTICAL);
    speed->Add(m_speed, 1, wxEXPAND);
    speed->Add(m_speedLabel, 0, wxALIGN_CENTER_VERTICAL);
    m_loopGain = new wxChoice(panel, kIdLoopGain);
    // Twenty entries, where position i stands for (i + 1) * 10 mm/mV; the clamp to 19 in
    // SetLoopGain() goes with this count.
    for (int g = 10; g <= 200; g += 10)
        m_loopGain->Append(wxString::Format("%d ", g) + GainUnit());
    m_loopGain->SetSelection(2);
    m_loopGain->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { SetLoopGain(e.GetSelection()); });
    speed->Add(new wxStaticText(panel, wxID_ANY, VcgText("IDS_VCG_LOOPGAIN", "Loop gain")), 0, wxALIGN_CENTER_VERTICAL);
    speed->Add(m_loopGain, 1, wxEXPAND);
    speed->AddSpacer(1);
    speed->AddGrowableCol(1);
    sizer->Add(speed, 0, wxEXPAND);
    panel->SetSizer(sizer);
    return panel;
}

void CVcgForm::ShowModeControls()
{
    const bool plane = CurrentTab() != 0;
    // The panels are switched before FitColumn(), which measures only what is shown, and Layout()
    // comes last to use the new width.
    m_overviewControls->Show(!plane);
    m_planeControls->Show(plane);
    FitColumn(ContentPanel()->GetSize().x);
    ContentPanel()->Layout();
    UpdatePlayButtons();
}

void CVcgForm::FitColumn(int formWidth)
{
    // In a narrow form the column gives way to the plane tabs, so that every
    // tab shows its name, down to what the controls it shows need.
    const int needs = std::max(m_column->GetSizer()->CalcMin().x, m_overviewControls->IsShown() ? m_paramsNeed_px : 0);
    // With a form of 800 and tabs needing 540, the column gets min(300, 260) = 260; if its
    // controls need 280, it gets 280 and the tabs give way.
    const int width = std::max(needs, std::min(kColumnWidth_px, formWidth - m_tabsNeed_px));
    // An unchanged width is not set again.
    if (m_column->GetMinSize().x != width)
        m_column->SetMinSize(wxSize(width, -1));
}

int CVcgForm::CurrentTab() const
{
    const int tab = m_tabs->GetSelection();
    // No selection (wxNOT_FOUND, -1) counts as the overview, so the result can index m_loopPanes.
    return tab < 0 ? 0 : tab;
}

void CVcgForm::SelectTab(int tab)
{
    if (tab >= 0 && tab < 4 && tab != CurrentTab())
        m_tabs->SetSelection(static_cast<size_t>(tab)); // the page-changed event does the rest
}

void CVcgForm::Load()
{
    // Playback is reset before the editor takes the new case, so no step of the old beat carries
    // over.
    m_timer.Stop();
    m_playback.Redraw();
    m_editor.UseCase(CaseState());
    m_editor.Load();
    // A damaged file is only logged here. Loading goes on, and the list and buttons go by the
    // number of samples the editor has.
    if (m_editor.BeatFile() == CCalcVcgPara::BeatFile::Damaged)
        WriteLog("VCG模块: the Frank diagnosis file of case " + Host().CurrentCase().CaseID +
                 " is damaged; the case needs a re-analysis");
    VCG_PARAM stored;
    std::string prompt;
    // A report that cannot be read leaves the conclusion empty, so no text of the case before
    // stays in the form.
    if (!m_editor.LoadReport(stored, prompt))
        prompt.clear();
    SetConclusion(prompt.substr(0, kMaxConclusionChars - 1));
    for (CVcgLoopPane* pane : m_loopPanes)
        pane->SetEditor(&m_editor);
    m_wavePane->SetEditor(&m_editor);
    FillParamList();
    UpdatePlayButtons();
}

bool CVcgForm::Save(std::string* error, CaseSaveOutcome* outcome)
{
    // Ends the ticks before the editor writes; the result, the error text and the outcome are the
    // editor's own.
    m_timer.Stop();
    return m_editor.Save(GetConclusion(), error, outcome);
}

void CVcgForm::FillParamList()
{
    const VCG_PARAM& p = m_editor.Params();
    // Without a beat the cells are blank, so that zeros are not taken for measurements.
    const bool beat = m_editor.SampleCount() > 0;
    // Columns F, RS, H are the plane codes 0, 1, 2.
    for (int code = 0; code < 3; ++code) {
        const auto number = [&](const float* values, int decimals) {
            return beat ? DoubleToText(values[code], decimals) : std::string();
        };
        const auto text = [&](const char(*values)[VCG_PARAM::kRotationSize]) {
            if (!beat)
                return std::string();
            // The text may fill its array without a closing zero, so the length is limited to the
            // array's size.
            const std::string rotation(values[code], strnlen(values[code], VCG_PARAM::kRotationSize));
            const char* key = RotationTextKey(rotation);
            // A rotation without a text key is shown as it is stored.
            return key != nullptr ? VcgText(key, rotation.c_str()).utf8_string() : rotation;
        };
        // The order of these cells is the order of the row names made in CreateOverviewControls();
        // a value added here needs its name at the same place there.
        const std::string cells[kParamRows] = {
            number(p.fQrsMax, 2),     number(p.fPMax, 2),      number(p.fTMax, 2),       number(p.fQrsMaxAngle, 0),
            number(p.fPMaxAngle, 0),  number(p.fTMaxAngle, 0), text(p.szQrsRotation),    text(p.szPRotation),
            text(p.szTRotation),      number(p.fQrs10, 2),     number(p.fQrs10Angle, 0), number(p.fQrs20, 2),
            number(p.fQrs20Angle, 0), number(p.fQrs30, 2),     number(p.fQrs30Angle, 0), number(p.fQrs40, 2),
            number(p.fQrs40Angle, 0), number(p.fQrsTAngle, 0), number(p.fQrsTRatio, 2)};
        // Blank cells are written too, so a case without a beat clears the values of the one
        // before.
        for (int row = 0; row < kParamRows; ++row)
            m_params->SetItem(row, code + 1, wxString::FromUTF8(cells[row]));
    }
    // The new values may be wider than the old ones.
    FitParamColumns();
}

void CVcgForm::FitParamColumns()
{
    // Every column as wide as its title and its values inside the rows'
    // width, the item column taking what is left.
    const int columns = m_params->GetColumnCount();
    // wanted is the width a column would like, least the width below which its text is cut.
    std::vector<int> wanted(static_cast<size_t>(columns), 44), least(static_cast<size_t>(columns), 0);
    for (int c = 0; c < columns; ++c) {
        wxListItem title;
        title.SetMask(wxLIST_MASK_TEXT);
        m_params->GetColumn(c, title);
        int widest = m_params->GetTextExtent(title.GetText()).x;
        for (long row = 0; row < m_params->GetItemCount(); ++row)
            widest = std::max(widest, m_params->GetTextExtent(m_params->GetItemText(row, c)).x);
        least[static_cast<size_t>(c)] = widest + kListCellMargins_px;
    }
    // The rows' window, below the header, less its scroll bar.
    wxWindow* rows = m_params;
    // Picks the tallest child window, which is the rows' window and not the header. A list without
    // child windows is measured itself.
    for (wxWindow* child : m_params->GetChildren())
        if (rows == m_params || child->GetSize().y > rows->GetSize().y)
            rows = child;
    const int width = rows->GetClientSize().x;
    // The column as wide as the list's columns need, its border and scroll
    // bar beside them.
    int need = m_params->GetSize().x - width;
    for (int least_px : least)
        need += least_px;
    // The test ends a circle: a new column width resizes the list, whose size event calls this
    // method again. The second pass finds the same need and lays nothing out.
    if (need != m_paramsNeed_px) {
        m_paramsNeed_px = need;
        FitColumn(ContentPanel()->GetSize().x);
        ContentPanel()->Layout();
    }
    // With rows 280 wide and four columns, the item column asks for 280 - 3 * 44 = 148, or for its
    // own least width if that is more.
    if (columns > 0)
        wanted.front() = std::max(least.front(), width - 44 * (columns - 1));
    const std::vector<int> widths = FitColumnWidths(wanted, least, width);
    for (int c = 0; c < columns; ++c)
        if (m_params->GetColumnWidth(c) != widths[static_cast<size_t>(c)])
            m_params->SetColumnWidth(c, widths[static_cast<size_t>(c)]);
}

std::string CVcgForm::ParamText(int row, int column) const
{
    return m_params->GetItemText(row, column).utf8_string();
}

// Each pane calls this after it has moved a boundary. All four loop panes are redrawn, the hidden
// tabs too, because they show the same editor's boundaries.
void CVcgForm::BoundariesChanged()
{
    FillParamList();
    for (CVcgLoopPane* pane : m_loopPanes)
        pane->Refresh();
    m_wavePane->Refresh();
}

void CVcgForm::UpdatePlayButtons()
{
    const bool beat = m_editor.SampleCount() > 0;
    // Only Play depends on whether a loop is running. Pause and Stop stay enabled with a beat, and
    // their handlers go by what m_playback answers.
    m_play->Enable(beat && !m_playback.Animating());
    m_pause->Enable(beat);
    m_stop->Enable(beat);
    m_redraw->Enable(beat);
}

void CVcgForm::OnPlay()
{
    // A second Play during playback is ignored, so the loop is not thrown back to its start.
    if (m_editor.SampleCount() == 0 || m_playback.Animating())
        return;
    m_playback.Play();
    // The period is read only here.
    m_timer.Start(m_period_ms);
    UpdatePlayButtons();
    m_loopPanes[CurrentTab()]->Refresh();
    m_wavePane->Refresh();
}

void CVcgForm::OnPause()
{
    // When there is nothing to pause, the timer and the buttons are left alone.
    if (!m_playback.Pause())
        return;
    m_timer.Stop();
    UpdatePlayButtons();
}

void CVcgForm::OnStop()
{
    // Asks for no redraw, unlike OnRedraw(), which resets the playback and repaints the pane and
    // the strip.
    if (!m_playback.Stop())
        return;
    m_timer.Stop();
    UpdatePlayButtons();
}

void CVcgForm::OnRedraw()
{
    m_timer.Stop();
    m_playback.Redraw();
    UpdatePlayButtons();
    m_loopPanes[CurrentTab()]->Refresh();
    m_wavePane->Refresh();
}

void CVcgForm::OnTick()
{
    // The end of the run comes from the boundaries as loaded, not from GetBoundaries(), which the
    // report uses.
    const int windowEnd = m_editor.LoadedBoundaries()[CCalcVcgPara::kTOff];
    // A false result means the run is over: the timer stops and Play is enabled again.
    if (!m_playback.Tick(m_editor.SampleCount(), windowEnd)) {
        m_timer.Stop();
        UpdatePlayButtons();
        return;
    }
    m_loopPanes[CurrentTab()]->Refresh();
    m_wavePane->Refresh();
}

void CVcgForm::RestartPlayback()
{
    // A new strip scale during playback starts it again from the first step.
    if (!m_playback.Animating())
        return;
    // Stop and Play together put the playback back to its first step while the timer keeps
    // running. The strip raised the change itself, so only the loop pane is asked to redraw.
    m_playback.Stop();
    m_playback.Play();
    m_loopPanes[CurrentTab()]->Refresh();
}

void CVcgForm::SetSpeedPosition(int position)
{
    position = std::clamp(position, 1, 11);
    // A running timer keeps its old period; the new one counts from the next OnPlay().
    m_period_ms = VcgPlaybackPeriod_ms(position);
    // The slider is set only when the position came from elsewhere or was clamped.
    if (m_speed->GetValue() != position)
        m_speed->SetValue(position);
    m_speedLabel->SetLabel(wxString::Format("%d x", position));
}

void CVcgForm::SetTear(int tear)
{
    // The number may come straight from Settings.ini, so it is brought into the four entries
    // before it is used as a position.
    m_tear = std::clamp(tear, 0, 3);
    m_tearChoice->SetSelection(m_tear);
    for (CVcgLoopPane* pane : m_loopPanes)
        pane->SetTear(m_tear);
}

void CVcgForm::SetOverviewGain(int selection)
{
    m_overviewGain->SetSelection(std::clamp(selection, 0, 5));
    // Only the overview pane takes this gain; the plane tabs have their own in SetLoopGain().
    m_loopPanes[0]->SetGain(VcgOverviewGain(m_overviewGain->GetSelection()));
}

void CVcgForm::SetLoopGain(int selection)
{
    m_loopGain->SetSelection(std::clamp(selection, 0, 19));
    // Position 4 is labelled 50 mm/mV and gives the panes a gain of 5. Tab 0, the overview, is
    // left out.
    for (int tab = 1; tab < 4; ++tab)
        m_loopPanes[tab]->SetGain(m_loopGain->GetSelection() + 1);
}

void CVcgForm::SetLoopChoice(int choice)
{
    m_show->SetSelection(std::clamp(choice, 0, 3));
    // The overview is left out: the choice is for the plane tabs, beside which the loop box is
    // shown.
    for (int tab = 1; tab < 4; ++tab)
        m_loopPanes[tab]->SetLoopChoice(m_show->GetSelection());
}

void CVcgForm::SetPlanePrint(int plane, bool wanted, int loop)
{
    // plane counts F, H, RS as the report's check boxes do. A wrong plane is ignored, while a
    // wrong loop is clamped to the nearest entry.
    if (plane < 0 || plane > 2)
        return;
    m_planeChecks[plane]->SetValue(wanted);
    m_planeLoops[plane]->SetSelection(std::clamp(loop, 0, 3));
}

int CVcgForm::ReportPart() const
{
    // Before the radio box is made the answer is 0, the whole report.
    return m_reportKind != nullptr ? m_reportKind->GetSelection() : 0;
}

void CVcgForm::SetReportPart(int part)
{
    m_reportKind->SetSelection(part == 1 ? 1 : 0);
}

VcgPlaneSelection CVcgForm::PlaneSelection() const
{
    VcgPlaneSelection selection;
    for (int p = 0; p < 3; ++p) {
        const int loop = m_planeLoops[p]->GetSelection();
        // P and T have gains of their own; QRS and ALL share the QRS gain. What is passed on is
        // the position: QRS at its starting gain of 80 goes in as 3.
        const wxChoice* combo = loop == kVcgLoopP ? m_gainP : loop == kVcgLoopT ? m_gainT : m_gainQrs;
        selection.SetPlane(p, m_planeChecks[p]->GetValue(), loop, combo->GetSelection());
    }
    return selection;
}

bool CVcgForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    // The pages are drawn from this copy, so boundaries moved after the job is gathered do not
    // change the report.
    auto data = std::make_shared<VcgPageData>();
    data->sampleCount = m_editor.SampleCount();
    data->x = m_editor.X();
    data->y = m_editor.Y();
    data->z = m_editor.Z();
    std::copy(m_editor.GetBoundaries().begin(), m_editor.GetBoundaries().end(), data->boundaries);
    std::copy(m_editor.Shares(), m_editor.Shares() + CCalcVcgPara::kQuadrantShares, data->shares);
    data->params = m_editor.Params();
    const bool whole = ReportPart() == 0;
    const VcgPlaneSelection planes = PlaneSelection();
    if (!whole && planes.PageCount() == 0) {
        // A PDF without pages is no report.
        error = VcgText("IDS_VCG_NOPLANE", "No plane is chosen for the plane pages.").utf8_string();
        return false;
    }
    // The whole report is one page; otherwise there is one page for each chosen plane.
    job.pageCount = whole ? 1 : planes.PageCount();
    // A plane page's picture is named by its plane (X-Y, X-Z, Z-Y), not by
    // its place among the pages.
    if (const ModuleReportPart* part = job.Part(); !whole && part != nullptr && part->pictureSuffixes.size() == 3)
        for (int page = 1; page <= planes.PageCount(); ++page)
            job.pagePictureSuffixes.push_back(part->pictureSuffixes[static_cast<size_t>(planes.PlaneOfPage(page))]);
    job.aecg = true;
    job.aecgLeadSystem = 1;
    // Built from the job, so the fields above are set first.
    PrintContext context = ModulePageContext(job);
    context.programDir = Host().ProgramFolder();
    const std::string conclusion = job.conclusion;
    const double zoom = VcgOverviewGain(m_overviewGain->GetSelection());
    const int tear = m_tear;
    // Everything is captured by value and the form itself not at all, so the job can be drawn
    // after the form has changed or closed. The shared pointer keeps the beat data alive for as
    // long as the job holds this function.
    job.drawPage = [data, whole, planes, context, conclusion, zoom, tear](CReportDC& dc, const ReportRect& page,
                                                                          int index) {
        CPrint<CReportDC> renderer(context);
        // index counts from 0, while the renderer takes page numbers from 1.
        renderer.DrawVcgWavePage(&dc, page, index + 1, *data, data->sampleCount, whole ? 1 : 0, planes.flags,
                                 planes.zooms, conclusion, zoom, tear);
        return true;
    };
    return true;
}

bool CVcgForm::ConclusionFits(const ModuleReportJob& job) const
{
    const ReportRect page = ModulePageRect(job.paper);
    CRasterSurface dc;
    // The text is measured on a bitmap a fifth of the page's size: a page of 2100 by 2970 needs
    // 420 by 594 pixels. If the bitmap cannot be made, the text counts as fitting, so the report
    // is not held up by the test.
    if (!dc.Create(page.Width() / 5, page.Height() / 5))
        return true;
    dc.SetMapMode(kMapIsotropic);
    // Maps the page's own units onto the small bitmap, so the regions from LayoutPage() can be
    // used as they are.
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    PrintContext context = PrintContextFromStore();
    context.currentCase = job.info;
    CPrint<CReportDC> renderer(context);
    const bool whole = job.part == 0;
    PageRegions regions {};
    // The layout number and the region read from it belong together: 8 with region 18 for the
    // whole report, 7 with region 1 for the plane pages. Change them only as pairs.
    renderer.LayoutPage(whole ? 8 : 7, regions, nullptr, page, 0, 0);
    return renderer.DiagnosisTextFits(&dc, regions[whole ? 18 : 1], job.conclusion, 0) == 1;
}
