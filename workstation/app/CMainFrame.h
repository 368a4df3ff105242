#pragma once

// The workstation's one top-level window: an MDI frame hosting the start
// page and the module windows, with a status bar (message pane, progress
// bar, clock) and the user messages through which workers and dialogs
// report back. It refuses to close while a recording runs.

#include "workstation/core/TypedCodeRing.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/UserMessageEvent.h"

#include <wx/docmdi.h>
#include <wx/timer.h>

class CLanguage;
class wxGauge;

// Status-bar panes.
enum StatusPane : int { kPaneMessage = 0, kPaneProgress = 1, kPaneClock = 2 };

class CMainFrame : public wxDocMDIParentFrame {
public:
    static constexpr int ID_TIMER_CLOCK = 10;
    static constexpr int ID_TIMER_AUTOIMPORT = 50;
    static constexpr int kClockPeriod_ms = 1000;
    static constexpr int kAutoImportPeriod_ms = 10000;
    static constexpr int kProgressPaneWidth_px = 300;
    // The frame shrinks no further than this (or the screen, when smaller):
    // the least at which every module shows its fields and labels whole.
    static constexpr int kMinWidth_px = 940;
    static constexpr int kMinHeight_px = 630;

    // Where the frame opens before it is maximised: the screen's work area.
    static wxRect InitialRect();
    // Results: `rect` moved, and made smaller where it must be, to lie
    // inside `area`.
    static wxRect FitInto(const wxRect& rect, const wxRect& area);

    // `serviceCodes` are the typed codes in their order (TypedCodeRing.h).
    CMainFrame(wxDocManager* manager, std::vector<std::string> serviceCodes, bool autoImport);
    ~CMainFrame() override;

    // A character typed while only the start page is open. Results: true
    // when it completed a service code (whose action has then run).
    bool OnTypedChar(wxChar c);

    // State of the progress bar, for the tests.
    wxGauge* GetProgressBar() const { return m_progress; }
    int ProgressPosition() const { return m_position; }
    int ProgressLower() const { return m_lower; }
    int ProgressUpper() const { return m_upper; }
    int ProgressStep() const { return m_step; }
    bool AutoImportRunning() const { return m_autoImportTimer.IsRunning(); }
    // Writes the time of day into the clock pane.
    void UpdateClock();
    // Greys the close command while a live acquisition is open; the end of
    // the recording part enables it again.
    void GreyCloseButton();
    // The menu bar in `language`: its texts, less the two commands without
    // effect, and the status-bar hints of the items that carry one.
    void TranslateMenus(const CLanguage& language);

private:
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;
    void BuildMenuBar();
    void PlaceProgressBar();
    // The clock's pane as wide as the widest time of day, the bar's
    // margins and the size grip the bar draws into its last pane.
    void SizeClockPane();
    // The panes' widths: the message pane takes what the others leave.
    void SizePanes();
    void ApplyProgress(const StatusProgressCommand& command);
    void SetProgressPosition(int position);

    void OnClose(wxCloseEvent& event);
    void OnFrameSize(wxSizeEvent& event);
    // The restored frame, its window manager's frame included, inside the
    // work area.
    void FitRestoredFrame();
    // The least size on the whole frame, at most the work area.
    void KeepLeastSize();
    void OnTimer(wxTimerEvent& event);
    void OnSampleEnd(CUserMessageEvent& event);
    void OnAutoImportMessage(CUserMessageEvent& event);
    void OnStatusProgress(CUserMessageEvent& event);
    void OnUpgrade(CUserMessageEvent& event);

    wxGauge* m_progress = nullptr;
    int m_clockWidth = 0;
    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    int m_step = 10;
    wxTimer m_clockTimer;
    wxTimer m_autoImportTimer;
    CTypedCodeRing m_typed;
    bool m_closeGreyed = false;
};
