#pragma once
// The live-acquisition window of one recording part: the frame, the form
// with its panels and controls, and the wave view that owns the link, the
// acquisition thread and the painter. The thread reaches the windows only
// through CallAfter; the painter's picture is copied out on a UI timer.

#include "workstation/acquisition/AcquisitionPart.h"
#include "workstation/acquisition/AcquisitionRules.h"
#include "workstation/acquisition/CDrawWave.h"
#include "workstation/cartlink/SampleSink.h"
#include "workstation/core/ui/CDrawnTexts.h"

#include <wx/bitmap.h>
#include <wx/mdi.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CCollectFView;
class CLiveStripPrinter;
class CHRBandStatic;
class CHRDotStatic;
class CSmpAlarmInfo;
class CSmptimeInfo;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxTextCtrl;

// What the live-acquisition window reads and writes of the program around
// it, handed in by the program's acquisition command: the windows know no
// application object. The references outlive every window (they are the
// application's own members).
struct AcquisitionWindowContext {
    CADODatabase& database;
    CASE_INFO& currentCase;
    AcquisitionPlan& plan;
    // Made by the first window that needs it; lives until the program ends.
    std::unique_ptr<CCartLinkHost>& cartLink;
    std::string& deviceModel;
    int& busy;            // a recording part runs
    int& acquisitionOpen; // a live-acquisition document exists
    // The filter switches of printing: the form's check states while it
    // prints, the settings otherwise.
    int& printPowerFilter;
    int& printBaseFilter;
    int& printEmgFilter;
    const int& demoPlayback; // 1 the demo recordings stand in for a cart
    std::string programDir;  // ends with '/'
    std::string archiveDir;
    // The program's main frame; null once it is gone.
    std::function<wxMDIParentFrame*()> mainFrame;
    wxMDIParentFrame* MainFrame() const { return mainFrame ? mainFrame() : nullptr; }
    // Translates the main menu again (the acquisition's menu state).
    std::function<void()> translateMainMenu;
};

// Texts into the painter's layers, drawn with the window library's fonts.
class CWxLabelPainter : public ILabelPainter {
public:
    void DrawLabel(CPixelLayer& layer, int x, int y, const std::string& text, uint32_t color, int height,
                   bool bold) override;
    void DrawCentred(CPixelLayer& layer, const PixelRect& box, const std::string& text, uint32_t color,
                     int height) override;
};

class CCollectView : public wxWindow, public ISampleSink, public CDrawnTexts {
public:
    CCollectView(CCollectFView* form, const AcquisitionWindowContext& context, const PartSetup& setup);
    ~CCollectView() override;

    // Commands of the form (the kinds of WM_SAMPLE_NOTIFY for the view).
    void OnSampleNotify(int kind, int low, intptr_t lParam);
    // Starts the acquisition (the view's first timer).
    void StartMonitoring();
    // Exit: ends the part. Results: false when the user chose to stay.
    bool EndPart(bool& goOn);
    int64_t GetDisplayedCount() const;
    bool DataArrived() const;
    void RedrawBackground();
    void ShowStoredStrip(int row, const StripMarks& marks);
    // Copies the painter's picture when it changed (the blit timer).
    void Blit();
    // The text over the waves while no signal has come (waiting, or no
    // cart), wrapped inside the wave area of `size`; the paint's own part.
    void DrawWaitingText(wxDC& dc, const wxSize& size);

    CAcquisitionPart& Part() { return *m_part; }
    CDrawWave& Painter() { return m_draw; }
    int m_nStyle = 0;
    int m_nGain = 1;
    int m_nSpeed = 1;
    bool m_waiting = true;
    bool m_startFailed = false;

    // ISampleSink, on the acquisition thread.
    void PostSampleNotify(int kind, uint16_t low, int32_t lParam) override;
    void PostSampleFull(int32_t lParam) override;
    void PostSampleFailure(const std::string& languageKey) override;
    void OnWarmingUp() override;
    void OnFirstOutput() override;
    void DrawBlock(const int16_t* displayRing, int channels, int64_t displayed, int beatMark,
                   const int* markerRing) override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    CCollectFView* m_form;
    AcquisitionWindowContext m_context;
    PartSetup m_setup;
    CWxLabelPainter m_labels;
    CDrawWave m_draw;
    std::unique_ptr<CAcquisitionPart> m_part;
    std::atomic<int> m_format {0};
    wxTimer m_blitTimer;
    wxBitmap m_bitmap;
    uint64_t m_version = 0;
    std::vector<uint32_t> m_pixels;
    bool m_created = false;
};

class CCollectFView : public wxPanel {
public:
    CCollectFView(wxWindow* parent, const AcquisitionWindowContext& context);
    ~CCollectFView() override;

    // Handlers (public for the tests).
    void OnStart();
    void OnStop();
    void OnExit();
    void OnSpeedChange(int index);
    void OnGainChange(int index);
    void OnStyleChange(int index);
    void OnRecordStrip();
    void OnStripClick(int row);
    // Prints the current strip (mode 0) or the chosen marked strip (mode 1)
    // on the default printer; the page is drawn and handed over off this
    // thread. Results: false when nothing was started.
    bool StartStripPrint(int mode);
    // The end of a strip print, on the window thread: once per print.
    void OnStripPrintDone(int result, const std::string& detail);
    bool Printing() const { return m_printing != 0; }
    // The thread's notices, on the window thread.
    void OnSampleNotify(int kind, int low, intptr_t lParam);
    void OnSampleFull(int lParam);
    void ShowAlarm(int bits, bool active, int kind);

    int m_part = 0;
    int m_leadCount = 0;
    int m_speedIndex = 1;
    int m_gainIndex = 1;
    int m_layout = 0;
    int m_addLead[3] = {1, 6, 10};
    int m_hrHistory[20] = {};
    int m_lastHeartRate = 0;
    int m_hrSound = 0;
    int m_recording = 0;
    int m_firstStart = 1;
    int m_currentPrintAllowed = 0;
    int m_printSeconds = 8;
    int m_stripPrintMode = 0;
    int m_printing = 0;
    int m_printsDone = 0;           // ends handled, for the tests
    std::string m_stripPdfCopy;     // when set, each page is also kept here
    std::string m_lastPrintMessage; // the last message about a print
    int m_alarmBits = 0;
    int m_alarmKind = 0;
    int m_blinkPhase = 0;
    StripMarks m_stripMarks;
    bool m_ended = false;

    CCollectView* m_view = nullptr;
    CSmptimeInfo* m_time = nullptr;
    CHRBandStatic* m_band = nullptr;
    CHRDotStatic* m_dots = nullptr;
    CSmpAlarmInfo* m_alarm = nullptr;
    wxTextCtrl* m_help = nullptr;
    wxChoice* m_channel = nullptr;
    wxChoice* m_style = nullptr;
    wxChoice* m_speed = nullptr;
    wxChoice* m_gain = nullptr;
    wxCheckBox* m_baseFilter = nullptr;
    wxCheckBox* m_pfFilter = nullptr;
    wxCheckBox* m_emgFilter = nullptr;
    wxListCtrl* m_strips = nullptr;
    wxButton* m_recordStrip = nullptr;
    wxButton* m_currentPrint = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_stop = nullptr;
    wxButton* m_exit = nullptr;

private:
    void OnTimer(wxTimerEvent& event);
    void SaveStyle();
    void ShowHistory();
    void TimeLimit();

    AcquisitionWindowContext m_context;
    wxTimer m_clockTimer;
    wxTimer m_blinkTimer;
    wxTimer m_readyTimer;
    wxTimer m_captionTimer;
    bool m_inLimit = false;
    bool m_exiting = false;
    // Holds its own copy of each page's data; waited for before the form
    // goes, so no print outlives the window it reports to.
    std::unique_ptr<CLiveStripPrinter> m_stripPrinter;
};

class CCollectFrm : public wxMDIChildFrame {
public:
    CCollectFrm(wxMDIParentFrame* parent, const AcquisitionWindowContext& context);
    ~CCollectFrm() override;

    CCollectFView* m_pForm = nullptr;
    CCollectView* m_pCollectView = nullptr;

private:
    AcquisitionWindowContext m_context;
};

// Opens the window for the next pending part of the context's plan.
// Results: the frame; null when no part is pending or no window could open.
CCollectFrm* OpenAcquisitionWindow(const AcquisitionWindowContext& context);
// The open acquisition window, null when none is open.
CCollectFrm* CurrentAcquisitionWindow();
