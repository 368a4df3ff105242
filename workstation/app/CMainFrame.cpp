#include "workstation/app/CMainFrame.h"

#include "workstation/app/CPopDlg.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/ShellArt.h"
#include "workstation/app/StartCommands.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/core/ui/WindowPlacement.h"

#include <wx/accel.h>
#include <wx/datetime.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include <algorithm>

namespace {

// The items the toolkit would otherwise give a stock hint of its own.
struct MenuHint {
    int id;
    const char* key;
    const char* english;
};
constexpr MenuHint kMenuHints[] = {
    {wxID_NEW, "IDS_HINT_NEWPATIENT", "Record the ECG of a new patient"},
    {wxID_EXIT, "IDS_HINT_EXIT", "Close Corvella"},
    {wxID_ABOUT, "IDS_HINT_ABOUT", "Show the program's version"},
};

// A frame of the screen's whole size without a sizing border opened partly
// off the screen under a window manager and could not be made to fit: the
// frame sizes like any other and opens maximised.
constexpr long kFrameStyle = wxDEFAULT_FRAME_STYLE;

// A new text has its pane drawn with the next frame of the toolkit. The
// toolkit's own bar draws the whole main frame at once instead; on the
// clock's tick that caught the page notebook between a module's page being
// added and its layout, and GTK complained of a tab of negative size.
class CFrameStatusBar : public wxStatusBar {
public:
    using wxStatusBar::wxStatusBar;

protected:
    void DoUpdateStatusText(int number) override
    {
        wxRect pane;
        if (GetFieldRect(number, pane))
            RefreshRect(pane);
    }
};

} // namespace

wxRect CMainFrame::InitialRect()
{
    // The work area leaves out the panels of the desktop.
    return wxDisplay(0u).GetClientArea();
}

wxRect CMainFrame::FitInto(const wxRect& rect, const wxRect& area)
{
    wxRect fitted(rect.GetPosition(), wxSize(std::min(rect.width, area.width), std::min(rect.height, area.height)));
    fitted.x = std::max(area.x, std::min(fitted.x, area.GetRight() + 1 - fitted.width));
    fitted.y = std::max(area.y, std::min(fitted.y, area.GetBottom() + 1 - fitted.height));
    return fitted;
}

CMainFrame::CMainFrame(wxDocManager* manager, std::vector<std::string> serviceCodes, bool autoImport)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, "Corvella", InitialRect().GetPosition(), InitialRect().GetSize(),
                          kFrameStyle),
      m_clockTimer(this, ID_TIMER_CLOCK), m_autoImportTimer(this, ID_TIMER_AUTOIMPORT), m_typed(std::move(serviceCodes))
{
    SetIcon(ProgramIcon(32));
    KeepLeastSize();
    BuildMenuBar();

    wxStatusBar* status = CreateStatusBar(3);
    const int styles[] = {wxSB_NORMAL, wxSB_FLAT, wxSB_NORMAL};
    SizeClockPane();
    status->SetStatusStyles(3, styles);
    SetStatusText("00:00:00", kPaneClock);
    m_progress = new wxGauge(status, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_progress->Hide();
    PlaceProgressBar();
    status->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        SizeClockPane();
        PlaceProgressBar();
        event.Skip();
    });

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnFrameSize, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this);
    Bind(EVT_USER_MESSAGE, &CMainFrame::OnSampleEnd, this, WM_SAMPLE_END);
    Bind(EVT_USER_MESSAGE, &CMainFrame::OnAutoImportMessage, this, WM_AUTOIMPORT);
    Bind(EVT_USER_MESSAGE, &CMainFrame::OnStatusProgress, this, WM_STATUS_PROGRESS);
    Bind(EVT_USER_MESSAGE, &CMainFrame::OnUpgrade, this, WM_UPGRADE);

    // Workers anywhere in the program reach this frame through the sink.
    SetMainWindowSink([this](const UserMessage& message) { PostUserMessage(this, message); });

    m_clockTimer.Start(kClockPeriod_ms);
    if (autoImport)
        m_autoImportTimer.Start(kAutoImportPeriod_ms);
}

CMainFrame::~CMainFrame()
{
    SetMainWindowSink(nullptr);
    m_clockTimer.Stop();
    m_autoImportTimer.Stop();
}

wxStatusBar* CMainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name)
{
    auto* bar = new CFrameStatusBar(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
}

void CMainFrame::BuildMenuBar()
{
    // Menu 102; its texts come from section IDR_MAINFRAME_DAVA, and the two
    // commands without action go before it is shown (TranslateMainMenu).
    auto* task = new wxMenu;
    task->Append(wxID_NEW, "&New Patient");
    task->Append(ID_CASE_DOWNLOAD, "Case &Download");
    task->Append(ID_DATABASE_MANAGEMENT, "Data&base Management");
    task->Append(ID_QUICK_PRINT, "Quick &Print");
    task->Append(ID_SYSTEM_SETTINGS, "&System Settings");
    task->Append(ID_LEADS_PLACEMENT, "&Leads Placement");
    task->Append(ID_CHANGE_CASEINFO, "&Change CaseInfo");
    task->Append(ID_SIMILAR_CASES, "&Similar Cases");
    task->Append(ID_IMPORT, "&Import");
    task->AppendSeparator();
    task->Append(wxID_EXIT, "E&xit");
    // The analysis commands: the review, every analysis module (T-wave
    // alternans too, which has no toolbar button) and Reanalyse.
    auto* analysis = new wxMenu;
    analysis->Append(ModuleCommand(40180), "&12-Lead ECG");
    const char* const modules[] = {"&FCG",           "&HFECG", "&QT Dispersion", "H&RV", "&ST Level", "HR&T",
                                   "&Pacemaker ECG", "T&WA",   "SA&ECG",         "&VCG", "TV&CG"};
    for (int i = 0; i < 11; ++i)
        analysis->Append(ModuleCommand(40181 + i), modules[i]);
    analysis->AppendSeparator();
    analysis->Append(ID_REANALYSE, "Re&analyse");
    auto* help = new wxMenu;
    help->Append(wxID_HELP, "&Help");
    help->Append(wxID_ABOUT, "&About Corvella...");
    // The toolkit gives its stock commands hints of its own ("Create a new
    // document", in English whatever the interface's language).
    for (const MenuHint& hint : kMenuHints)
        if (wxMenuItem* item = FindItemInMenuBar(hint.id))
            item->SetHelp(hint.english);
    auto* bar = new wxMenuBar;
    bar->Append(task, "Express &Task");
    bar->Append(analysis, "&Analysis");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
    // F1 opens the help, as the help item does.
    wxAcceleratorEntry helpKey(wxACCEL_NORMAL, WXK_F1, wxID_HELP);
    SetAcceleratorTable(wxAcceleratorTable(1, &helpKey));
}

void CMainFrame::TranslateMenus(const CLanguage& language)
{
    TranslateMainMenuBar(GetMenuBar(), {ID_CHANGE_CASEINFO, ID_SIMILAR_CASES}, language);
    for (const MenuHint& hint : kMenuHints) {
        const std::string text = language.GetString(hint.key);
        if (wxMenuItem* item = FindItemInMenuBar(hint.id))
            item->SetHelp(wxString::FromUTF8(text.empty() ? hint.english : text));
    }
}

void CMainFrame::PlaceProgressBar()
{
    wxStatusBar* status = GetStatusBar();
    wxRect rect;
    // Before the status bar has its size the pane is empty: a gauge sized
    // to it made the toolkit complain on every start.
    if (status == nullptr || m_progress == nullptr || !status->GetFieldRect(kPaneProgress, rect) || rect.width <= 0 ||
        rect.height <= 0)
        return;
    rect.width += 5;
    m_progress->SetSize(rect);
}

void CMainFrame::SizeClockPane()
{
    wxStatusBar* status = GetStatusBar();
    if (status == nullptr)
        return;
    int text = 0;
    for (char d = '0'; d <= '9'; ++d)
        text = std::max(text, status->GetTextExtent(wxString::Format("%c%c:%c%c:%c%c", d, d, d, d, d, d)).x);
    // The grip is as wide as the bar is high; it shows whenever the frame
    // is not maximised, so its room is always kept.
    const int grip = status->HasFlag(wxSTB_SIZEGRIP) ? status->GetClientSize().y : 0;
    const int width = text + 16 + grip;
    if (width == m_clockWidth)
        return;
    m_clockWidth = width;
    SizePanes();
}

void CMainFrame::SizePanes()
{
    wxStatusBar* status = GetStatusBar();
    if (status == nullptr)
        return;
    // The progress pane takes its room only while the bar shows in it: a
    // long hint (ST level's, in a frame at its smallest) keeps it otherwise.
    const bool progress = m_progress != nullptr && m_progress->IsShown();
    const int widths[] = {-1, progress ? kProgressPaneWidth_px : 0, m_clockWidth};
    status->SetStatusWidths(3, widths);
}

void CMainFrame::UpdateClock()
{
    SetStatusText(wxDateTime::Now().Format("%H:%M:%S"), kPaneClock);
}

void CMainFrame::GreyCloseButton()
{
    if (!m_closeGreyed) {
        EnableCloseButton(false);
        m_closeGreyed = true;
    }
}

void CMainFrame::OnTimer(wxTimerEvent& event)
{
    if (event.GetId() == ID_TIMER_CLOCK) {
        UpdateClock();
        return;
    }
    if (event.GetId() != ID_TIMER_AUTOIMPORT)
        return;
    CQuillon2App& app = wxGetApp();
    // A busy program leaves the timer running and tries at the next tick.
    if (app.m_acquisitionOpen != 0 || app.m_curModule != -1 || app.m_reanalysing != 0 ||
        !app.OpenCaseWindowTitle().empty())
        return;
    m_autoImportTimer.Stop();
    app.ImportCaseFolders();
}

void CMainFrame::OnClose(wxCloseEvent& event)
{
    if (wxGetApp().m_busy != 0 && event.CanVeto()) {
        event.Veto(); // silently: the recording must end first
        return;
    }
    event.Skip();
}

void CMainFrame::OnFrameSize(wxSizeEvent& event)
{
    event.Skip();
    CallAfter(&CMainFrame::KeepLeastSize);
    // The window manager restores the size the frame was given before it
    // knew the frame's decorations (they differ while maximised), so the
    // restored frame reached past the screen's edges. Its decorations are
    // known once the size has come.
    if (!IsMaximized() && !IsIconized())
        CallAfter(&CMainFrame::FitRestoredFrame);
}

void CMainFrame::KeepLeastSize()
{
    // The least size is the frame's, its window manager's frame included,
    // so the frame and its status bar still lie on a screen of that size.
    // The toolkit keeps it on the inside until the decorations are known,
    // and, learning them, grows a least size equal to the window's size by
    // them: set again once they are known, it holds the whole frame.
    const wxRect area = WorkAreaOf(this);
    const wxSize least(std::min(kMinWidth_px, area.width), std::min(kMinHeight_px, area.height));
    if (GetMinSize() != least)
        SetMinSize(least);
}

void CMainFrame::FitRestoredFrame()
{
    if (IsMaximized() || IsIconized() || !IsShown())
        return;
    // The frame's rectangle takes in its decorations.
    const wxRect shown = GetRect();
    const wxRect fitted = FitInto(shown, WorkAreaOf(this));
    if (fitted != shown)
        SetSize(fitted);
}

bool CMainFrame::OnTypedChar(wxChar c)
{
    const char stored = c > 0 && c < 0x80 ? static_cast<char>(c) : '\x01';
    switch (m_typed.Add(stored)) {
    case kCodeAbout: {
        CPopDlg dialog(this);
        dialog.ShowModal();
        return true;
    }
    case kCodeUpgrade:
        PostUserMessage(this, WM_UPGRADE);
        return true;
    case kCodeFactory:
        wxGetApp().OpenFactorySettings();
        return true;
    case kCodeUser:
        wxGetApp().OpenUserSettings();
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnSampleEnd(CUserMessageEvent& event)
{
    CQuillon2App& app = wxGetApp();
    app.m_curModule = -1;
    app.m_resampleMode = 0;
    app.ReopenStartPage();
    const SampleEnd end = DecodeSampleEnd(event.LParam());
    if (end.goOn)
        app.RunAcquisitionSequence(end.part);
    // A next part that has begun keeps the program busy until it ends.
    if (app.m_acquisitionOpen == 0) {
        app.m_busy = 0;
        EnableCloseButton(true);
        m_closeGreyed = false;
    }
    event.SetResult(1);
}

void CMainFrame::OnAutoImportMessage(CUserMessageEvent& event)
{
    if (event.WParam() == 1)
        m_autoImportTimer.Start(kAutoImportPeriod_ms);
    else
        m_autoImportTimer.Stop();
    event.SetResult(1);
}

void CMainFrame::OnStatusProgress(CUserMessageEvent& event)
{
    ApplyProgress(DecodeStatusProgress(event.Message()));
    event.SetResult(1);
}

void CMainFrame::ApplyProgress(const StatusProgressCommand& command)
{
    using Kind = StatusProgressCommand::Kind;
    switch (command.kind) {
    case Kind::Show:
        m_progress->Show();
        SizePanes();
        PlaceProgressBar();
        break;
    case Kind::Hide:
        m_progress->Hide();
        SizePanes();
        break;
    case Kind::Range:
        m_lower = command.lower;
        m_upper = command.upper;
        m_progress->SetRange(std::max(1, m_upper - m_lower));
        SetProgressPosition(m_position);
        break;
    case Kind::Text:
        SetStatusText(wxString::FromUTF8(command.text), kPaneMessage);
        break;
    case Kind::Offset:
        SetProgressPosition(m_position + command.value);
        break;
    case Kind::SetPos:
        SetProgressPosition(command.value);
        break;
    case Kind::StepIt: {
        // A step past the upper limit starts again from the lower one.
        int next = m_position + m_step;
        if (next > m_upper)
            next = m_lower + (next - m_upper);
        SetProgressPosition(next);
        break;
    }
    case Kind::SetStep:
        m_step = command.value;
        break;
    case Kind::Ignore:
        break;
    }
}

void CMainFrame::SetProgressPosition(int position)
{
    // Like a progress control, the position stays within the range.
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    m_progress->SetValue(std::clamp(m_position - m_lower, 0, m_progress->GetRange()));
}

void CMainFrame::OnUpgrade(CUserMessageEvent& event)
{
    if (!wxGetApp().RunFirmwareUpgrade())
        wxMessageBox(wxString::FromUTF8(g_language.GetString("IDS_TXT_432")), "Corvella", wxOK | wxICON_INFORMATION,
                     this);
    event.SetResult(1);
}
