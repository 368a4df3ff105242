#include "cart/acquisition/AcquisitionStart.h"

#include "cart/acquisition/GatherView.h"
#include "cart/analysis/BeatDetector.h"
#include "cart/archive/ArchiveScreens.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/GatherWindow.h"
#include "cart/base/InputCodes.h"
#include "cart/base/Settings.h"
#include "cart/base/ShellHooks.h"
#include "cart/base/UiTextTable.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/RecorderLink.h"

#include <algorithm>
#include <cstdio>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

static_assert(kPrintRhythm == kLastPrintRhythm, "the detector knows a rhythm print by the print task's kind");

namespace {

constexpr int kIdSpeed = 0xF001;
constexpr int kIdGain = 0xF002;
constexpr int kIdLead = 0xF003;
constexpr int kIdShow = 0xF004;
constexpr int kIdFreeze = 0xF009;
constexpr int kIdAc = 0xF006;
constexpr int kIdEmg = 0xF007;
constexpr int kIdPrint = 0xF00A;
constexpr int kButtonHeight = 51;

struct GatherScreen {
    GatherView view;
    CSampleThread sampler;
    PatientInfo* patient = nullptr;
    int keyMark = 0;
    int savedArrhythmias = 0;
    LeadOffWait leadOff;
    // The review of a frozen recording is open over the screen.
    bool reviewOpen = false;
    // Where each frame is drawn before it goes to the screen in one piece.
    HDC frame = HDC_INVALID;

    GatherScreen() = default;
    GatherScreen(const GatherScreen&) = delete;
    GatherScreen& operator=(const GatherScreen&) = delete;
    ~GatherScreen()
    {
        if (frame != HDC_INVALID)
            DeleteMemDC(frame);
    }
};

// What changes from frame to frame lies above the controls, which draw
// themselves: a repaint of the view leaves them alone.
constexpr RECT kViewBox {0, 0, kGatherWidth, 482};
// "Save Over" and "Process Over" tell of one event: they stand in the
// status bar for a few seconds, not until the next status.
constexpr int kNoticeTimer = 0x5A;
constexpr unsigned kNoticeTicks = 300; // 1/100 s

GatherScreen& Screen(HWND hDlg)
{
    return *static_cast<GatherScreen*>(GetWindowUserData(hDlg));
}

// Saves what the review ring holds (up to five minutes) as a case and
// enters it in the patient table. The sampling thread holds its review
// writes while the copy runs; the wait for it to take the hold has a
// time-out, so a stopped thread never blocks the screen.
bool SaveRecording(GatherScreen& screen, int frames, int minFrames, PatientInfo* saved = nullptr)
{
    CSampleThread& sampler = screen.sampler;
    sampler.freezeHold = 1;
    const int dots = sampler.Review().FreezeDots();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (sampler.Running() && sampler.Review().FreezeDots() == dots && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    char id[15];
    char dateTime[20];
    MakeCaseId(time(nullptr), id, dateTime);
    const CaseSaveResult result = SaveCaseFromReview(sampler.Review().Folder(), sampler.Review().Offset(), frames,
                                                     minFrames, GetArchiveDir(), id, false);
    sampler.freezeHold = 0;
    if (result != CaseSaveResult::Saved) {
        CART_LOG("case not saved: %d\n", int(result));
        return false;
    }
    PatientInfo record = screen.patient ? *screen.patient : PatientInfo {};
    std::snprintf(record.szID, sizeof record.szID, "%s", id);
    std::snprintf(record.szDateTime, sizeof record.szDateTime, "%s", dateTime);
    GetNextPatientNum(&record);
    if (SaveNewPatientInfo(&record) != 1) {
        // The files are complete; the archive's check of the table would
        // otherwise never list them, so the case is reported as failed but
        // kept for the next start's patient check to judge.
        CART_LOG("patient row of %s not stored\n", id);
        return false;
    }
    if (saved)
        *saved = record;
    if (screen.patient) {
        std::snprintf(screen.patient->szID, sizeof screen.patient->szID, "%s", id);
        std::snprintf(screen.patient->szDateTime, sizeof screen.patient->szDateTime, "%s", dateTime);
    }
    return true;
}

// The print key: starts the live print of the print mode, or stops the one
// that runs. The job records its own case (its ID is the time it started)
// and stores the row for the patient on the screen.
void TogglePrint(GatherScreen& screen)
{
    if (GetPrintTask()->printing) {
        if (GetPrintTask()->nDots == 0)
            StopGatherPrint();
        else
            ReleasePrintKey();
        return;
    }
    const LivePrintChoice choice = ChooseLivePrint(g_Settings.printmode, screen.view.nSpeed);
    PrintTask task;
    task.kind = choice.kind;
    task.nStyle = choice.style;
    task.speed = screen.view.nSpeed;
    task.gain = screen.view.nGain;
    task.rhythmLead = screen.view.nAnalyLead;
    task.nSubDots = choice.subDots;
    task.nDots = choice.dots;
    task.paceSwitch = screen.patient && screen.patient->iPace ? 1 : 0;
    task.filterCode = g_nFilterSwitch.load() & 7;
    char id[15];
    char dateTime[20];
    MakeCaseId(time(nullptr), id, dateTime);
    std::snprintf(task.szID, sizeof task.szID, "%s", id);
    if (screen.patient)
        g_Patient = *screen.patient;
    else
        g_Patient = PatientInfo {};
    std::snprintf(g_Patient.szID, sizeof g_Patient.szID, "%s", id);
    std::snprintf(g_Patient.szDateTime, sizeof g_Patient.szDateTime, "%s", dateTime);
    // The analysis of the job's case reads as much of it as this kind asks.
    g_nLastPrintStyle = task.kind;
    if (!PrintBegin(&task))
        CART_LOG("print refused: a job runs or the recorder is missing\n");
}

// Opens the shell's lead-off pop-up once the electrodes have been off for
// the set time, keeps an open one up to date and closes it when all are on.
// The pop-up is modal: the screen's own messages go on being handled, and
// the screen is not touched after it returns.
void WatchLeadOff(HWND hDlg, GatherScreen& screen, uint16_t status, uint16_t overStatus)
{
    const ShellHooks hooks = GetShellHooks();
    const uint16_t off = ElectrodeWordOf(status);
    const uint16_t over = ElectrodeWordOf(overStatus);
    const bool shown = hooks.leadOffShown && hooks.leadOffShown();
    switch (screen.leadOff.OnLeadState(off, over, shown, screen.reviewOpen, g_Settings.showleadlost,
                                       g_Settings.demo != 0)) {
    case LeadOffWait::Action::Open:
        if (hooks.openLeadOff)
            hooks.openLeadOff(hDlg, off, over);
        break;
    case LeadOffWait::Action::Update:
        if (hooks.updateLeadOff)
            hooks.updateLeadOff(off, over);
        break;
    case LeadOffWait::Action::None:
        break;
    }
}

std::function<void(int)>& KeyBoardLine()
{
    static std::function<void(int)> send;
    return send;
}

void StartSampling(HWND hDlg, GatherScreen& screen)
{
    AcquisitionOptions options;
    if (g_Settings.demo) {
        options.boardKind = 2;
        options.source = CartProgramFile("archive/demo.ecg");
    } else {
        options.boardKind = g_bIsAds1298.load() == 1 ? 1 : 0;
        options.source = CartPath(CartPathId::AcquisitionBoard);
    }
    EnsureRuntimeDir();
    options.reviewFolder = CartPath(CartPathId::RuntimeDir) + "/";
    options.ecgac = g_Settings.ecgac;
    options.ecgemg = g_Settings.ecgemg;
    options.lowpassfilter = g_Settings.lowpassfilter;
    options.paceOn = screen.patient ? screen.patient->iPace : 0;
    options.arrhythmiaWatch = g_Settings.analyarrhythmia && g_Settings.printarrhythmia;
    options.blinAds1298 = g_blinAds1298.load();
    options.heartSound = g_Settings.analyhrsound == 1;
    options.boardCommand = KeyBoardLine();
    options.tachycardia = g_Settings.analytachg;
    options.bradycardia = g_Settings.analybrady;
    options.patientLine = screen.view.patientInfo;
    g_nFilterSwitch = 4 | (g_Settings.ecgac ? 1 : 0) | (g_Settings.ecgemg ? 2 : 0);
    screen.sampler.speedIndex = screen.view.nSpeed;
    if (!screen.sampler.Start(options, [hDlg](unsigned message, uintptr_t w, intptr_t l) {
            PostMessage(hDlg, message, WPARAM(w), LPARAM(l));
        })) {
        screen.view.nStatus = 5; // the board does not answer
    }
}

const char* const kSpeedItems[7] = {"5 mm/s", "6.25 mm/s", "10 mm/s", "12.5 mm/s", "25 mm/s", "50 mm/s", "100 mm/s"};
const char* const kGainItems[7] = {"2.5 mm/mV", "5 mm/mV",    "10 mm/mV",  "20 mm/mV",
                                   "40 mm/mV",  "10/5 mm/mV", "20/10mm/mV"};
const char* const kShowItems[3] = {"3 Leads", "6 Leads", "12 Leads"};
const char* const kLeadItems[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

// A selector (menu button) with its items; item texts are language texts of
// the acquisition menu, except the lead names.
void MakeSelector(HWND hDlg, int id, const char* const* items, int count, bool translate, int current, int x, int y,
                  int w)
{
    HWND selector = CreateWindow(CTRL_MENUBUTTON, "", WS_VISIBLE | WS_TABSTOP, id, x, y, w, 51, hDlg, 0);
    if (selector == HWND_INVALID)
        return;
    for (int i = 0; i < count; ++i) {
        MENUBUTTONITEM item {translate ? UiText(TextGroup::GatherMenu, items[i]) : items[i], DWORD(i)};
        SendMessage(selector, MBM_ADDITEM, WPARAM(-1), LPARAM(&item));
    }
    SendMessage(selector, MBM_SETCURITEM, WPARAM(current), 0);
}

int LeadsOfStyle(int style)
{
    return style == 0 ? 3 : style == 2 ? 12 : 6;
}

void MakeButton(HWND hDlg, int id, const char* text, DWORD style, int x, int y, int w)
{
    CreateWindow(CTRL_BUTTON, text, WS_VISIBLE | WS_TABSTOP | style, id, x, y, w, kButtonHeight, hDlg, 0);
}

// Up and Down, after the toolkit moved the focus by its order from `from`:
// on a board without the baseline reset (any but the ADS131) the layout
// selector and the AC filter are neighbours; with the screen's settings
// locked, Print and Return are, both ways.
void CorrectFocus(HWND hDlg, GatherView& view, int from, bool up)
{
    int to = 0;
    if (g_blIsAds131.load() == 0) {
        if (g_Settings.gathersettingslock == 1)
            to = up && from == kIdAc ? kIdShow : !up && from == kIdShow ? kIdAc : 0;
        else
            to = up && from == kIdPrint ? IDCANCEL : !up && from == IDCANCEL ? kIdPrint : 0;
    }
    const HWND target = to ? GetDlgItem(hDlg, to) : HWND_NULL;
    if (target && IsWindowVisible(target) && IsWindowEnabled(target))
        SetFocus(target);
    const HWND focus = GetFocus(hDlg);
    view.nFocusId = focus ? GetDlgCtrlID(focus) : 0;
}

void SetStatus(HWND hDlg, GatherView& view, int code)
{
    view.nStatus = code;
    KillTimer(hDlg, kNoticeTimer);
    if (code == 6 || code == 7)
        SetTimer(hDlg, kNoticeTimer, kNoticeTicks);
}

LRESULT GatherDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MSG_INITDIALOG: {
        auto* screen = new GatherScreen;
        screen->patient = reinterpret_cast<PatientInfo*>(lParam);
        SetWindowUserData(hDlg, screen);
        SetWindowBkColor(hDlg, PIXEL_black);
        // The display is cleared from its left edge: the screen stands at
        // x 8, and what the menu drew left of it would stay there.
        SetBrushColor(HDC_SCREEN, PIXEL_black);
        FillBox(HDC_SCREEN, 0, 30, 1009, 600);
        GatherView& view = screen->view;
        view.nSpeed = g_Settings.ecgspeed >= 0 && g_Settings.ecgspeed < 7 ? g_Settings.ecgspeed : 4;
        view.nGain = g_Settings.ecggain >= 0 && g_Settings.ecggain < 7 ? g_Settings.ecggain : 2;
        view.nAnalyLead = g_Settings.analylead >= 0 && g_Settings.analylead < 12 ? g_Settings.analylead : 1;
        view.demo = g_Settings.demo != 0;
        view.SetLeads(LeadsOfStyle(g_Settings.ecgstyle));
        view.paced = screen->patient && screen->patient->iPace;
        view.aamiNames = g_BkSettings.indicate == 1;
        view.SetPatientInfo(g_BkSettings.showpatientinfo != 0);
        view.Restart();
        MakeSelector(hDlg, kIdSpeed, kSpeedItems, 7, true, view.nSpeed, 83, 487, 126);
        MakeSelector(hDlg, kIdGain, kGainItems, 7, true, view.nGain, 298, 487, 130);
        MakeSelector(hDlg, kIdLead, kLeadItems, 12, false, view.nAnalyLead, 83, 541, 126);
        MakeSelector(hDlg, kIdShow, kShowItems, 3, true,
                     view.nLeads == 3    ? 0
                     : view.nLeads == 12 ? 2
                                         : 1,
                     298, 542, 130);
        MakeButton(hDlg, kIdAc, UiText(TextGroup::GatherMenu, "AC Filter"), BS_PUSHBUTTON, 443, 487, 127);
        MakeButton(hDlg, kIdEmg, UiText(TextGroup::GatherMenu, "EMG Filter"), BS_PUSHBUTTON, 583, 487, 127);
        MakeButton(hDlg, kIdFreeze, UiText(TextGroup::GatherMenu, "Freezing"), BS_PUSHBUTTON, 723, 541, 133);
        MakeButton(hDlg, kIdPrint, UiText(TextGroup::Buttons, "Print"), BS_PUSHBUTTON, 723, 487, 133);
        MakeButton(hDlg, IDCANCEL, UiText(TextGroup::Buttons, "Return"), BS_PUSHBUTTON, 865, 541, 133);
        StartSampling(hDlg, *screen);
        SetGatherWindow(hDlg);
        return 1;
    }
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        GatherScreen& screen = Screen(hDlg);
        // Every frame repaints the whole screen from black: drawn aside and
        // copied in one piece, the display never shows a half-drawn frame.
        if (screen.frame == HDC_INVALID)
            screen.frame = CreateCompatibleDCEx(hdc, kGatherWidth, kGatherHeight);
        if (screen.frame != HDC_INVALID) {
            SelectFont(screen.frame, GetCurFont(hdc));
            DrawGatherView(screen.frame, screen.view);
            BitBlt(screen.frame, 0, 0, 0, 0, hdc, 0, 0, 0);
        } else {
            DrawGatherView(hdc, screen.view);
        }
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_GATHER_FRAME: {
        GatherScreen& screen = Screen(hDlg);
        if (wParam != 0) {
            screen.view.nHeartRate = int(lParam);
        } else {
            DisplayEntry entry;
            int taken = 0;
            while (screen.sampler.Display().Pop(entry)) {
                screen.view.AddEntry(entry);
                ++taken;
            }
            if (taken)
                screen.view.nWait = -1;
        }
        if (screen.sampler.arrhythmiaSaves.load() > screen.savedArrhythmias) {
            screen.savedArrhythmias = screen.sampler.arrhythmiaSaves.load();
            SetStatus(hDlg, screen.view, SaveRecording(screen, 10000, 10000) ? 6 : 8);
        }
        InvalidateRect(hDlg, &kViewBox, FALSE);
        return 0;
    }
    case MSG_GATHER_LEADSTATE:
        Screen(hDlg).view.leadState = uint16_t(wParam);
        InvalidateRect(hDlg, &kViewBox, FALSE);
        WatchLeadOff(hDlg, Screen(hDlg), uint16_t(wParam), uint16_t(lParam));
        return 0;
    case MSG_GATHER_STATUS:
        if (lParam == kStatusPrintStopped)
            Screen(hDlg).leadOff.seconds = 0;
        SetStatus(hDlg, Screen(hDlg).view, int(wParam));
        InvalidateRect(hDlg, &kViewBox, FALSE);
        return 0;
    case MSG_TIMER:
        if (wParam == WPARAM(kNoticeTimer)) {
            KillTimer(hDlg, kNoticeTimer);
            auto* screen = static_cast<GatherScreen*>(GetWindowUserData(hDlg));
            if (screen && (screen->view.nStatus == 6 || screen->view.nStatus == 7))
                screen->view.nStatus = 0;
            InvalidateRect(hDlg, &kViewBox, FALSE);
            return 0;
        }
        break;
    case MSG_GATHER_INDICATE:
        // The factory dialog switched the electrode naming.
        Screen(hDlg).view.aamiNames = g_BkSettings.indicate == 1;
        InvalidateRect(hDlg, &kViewBox, FALSE);
        return 0;
    case MSG_GATHER_WAIT:
        Screen(hDlg).view.nWait = int(wParam);
        InvalidateRect(hDlg, &kViewBox, FALSE);
        return 0;
    case MSG_GATHER_PATIENTLINE: {
        GatherScreen& screen = Screen(hDlg);
        const time_t now = time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        screen.view.patientLine = BuildPatientLine(local, wParam != 0, screen.patient ? *screen.patient : g_Patient);
        InvalidateRect(hDlg, &kPatientLineBox, FALSE);
        return 0;
    }
    case MSG_GATHER_LEADOFFSECOND: {
        const ShellHooks hooks = GetShellHooks();
        Screen(hDlg).leadOff.Tick(hooks.leadOffShown && hooks.leadOffShown());
        return 0;
    }
    case MSG_KEYUP:
        if (HandleCommonKeyUp(hDlg, wParam, lParam, Screen(hDlg).keyMark))
            return 0;
        if (LOWORD(wParam) == kScanQ) {
            // The low-power state ends the recording; the main screen then
            // shows the power-off screen.
            EndDialog(hDlg, 10);
            return 0;
        }
        if (LOWORD(wParam) == kScanE) {
            EndDialog(hDlg, 1);
            return 0;
        }
        if (LOWORD(wParam) == kScanP) {
            TogglePrint(Screen(hDlg));
            return 0;
        }
        if (LOWORD(wParam) == kScanCursorLeft || LOWORD(wParam) == kScanCursorRight) {
            // The shown group of leads, not the focus.
            GatherView& view = Screen(hDlg).view;
            if (view.StepLeadGroup(LOWORD(wParam) == kScanCursorRight))
                view.Restart();
            InvalidateRect(hDlg, &kViewBox, FALSE);
            return 0;
        }
        if (LOWORD(wParam) == kScanCursorUp || LOWORD(wParam) == kScanCursorDown) {
            const HWND from = GetFocus(hDlg);
            DefaultDialogProc(hDlg, message, wParam, lParam);
            CorrectFocus(hDlg, Screen(hDlg).view, from ? GetDlgCtrlID(from) : 0, LOWORD(wParam) == kScanCursorUp);
            return 0;
        }
        if (LOWORD(wParam) == kPrinterStateKey) {
            Screen(hDlg).view.printerState = int(lParam);
            InvalidateRect(hDlg, &kViewBox, FALSE);
            return 0;
        }
        break;
    case MSG_COMMAND:
        if (HIWORD(wParam) == MBN_CHANGED) {
            // A selector changed: the view restarts its trace and the
            // setting is written back at once.
            GatherScreen& screen = Screen(hDlg);
            GatherView& view = screen.view;
            const int item = int(SendMessage(GetDlgItem(hDlg, LOWORD(wParam)), MBM_GETCURITEM, 0, 0));
            switch (LOWORD(wParam)) {
            case kIdSpeed:
                view.nSpeed = g_Settings.ecgspeed = item;
                screen.sampler.speedIndex = item;
                WriteSettingsKey("ecgspeed", item);
                break;
            case kIdGain:
                view.nGain = g_Settings.ecggain = item;
                WriteSettingsKey("ecggain", item);
                break;
            case kIdLead:
                view.nAnalyLead = g_Settings.analylead = item;
                WriteSettingsKey("analylead", item);
                break;
            case kIdShow:
                g_Settings.ecgstyle = item;
                view.SetLeads(LeadsOfStyle(item));
                WriteSettingsKey("ecgstyle", item);
                break;
            default:
                break;
            }
            view.Restart();
            InvalidateRect(hDlg, &kViewBox, FALSE);
            return 0;
        }
        switch (LOWORD(wParam)) {
        case kIdFreeze: {
            GatherScreen& screen = Screen(hDlg);
            PatientInfo saved {};
            if (!SaveRecording(screen, kReviewFrames, 1000, &saved)) {
                SetStatus(hDlg, screen.view, 8);
                InvalidateRect(hDlg, &kViewBox, FALSE);
                return 0;
            }
            // The frozen recording is stored; its review keeps it only when
            // saved or printed there.
            g_Patient = saved;
            screen.reviewOpen = true;
            screen.sampler.SetReviewOpen(true);
            const int kept = ReviewNewRecording(hDlg);
            // The screen may have ended while the review was up.
            auto* after = static_cast<GatherScreen*>(GetWindowUserData(hDlg));
            if (after == nullptr)
                return 0;
            after->reviewOpen = false;
            after->sampler.SetReviewOpen(false);
            SetStatus(hDlg, after->view, kept == 1 ? 6 : 0);
            InvalidateRect(hDlg, nullptr, FALSE);
            return 0;
        }
        case kIdPrint:
            TogglePrint(Screen(hDlg));
            return 0;
        case kIdAc:
            g_nFilterSwitch ^= 1;
            return 0;
        case kIdEmg:
            g_nFilterSwitch ^= 2;
            return 0;
        case IDOK:
        case IDCANCEL:
            EndDialog(hDlg, 1);
            return 0;
        default:
            break;
        }
        break;
    case MSG_DESTROY: {
        // Ending a recording removes only the review temporaries; a case
        // saved from them stays.
        ClearGatherWindow(hDlg);
        auto* screen = static_cast<GatherScreen*>(SetWindowUserData(hDlg, nullptr));
        if (screen) {
            const ShellHooks hooks = GetShellHooks();
            if (hooks.leadOffShown && hooks.leadOffShown() && hooks.closeLeadOff)
                hooks.closeLeadOff();
            // A print of this recording ends with it.
            ReleasePrintKey();
            StopGatherPrint();
            screen->sampler.Stop();
            screen->sampler.Review().Reset();
            delete screen;
        }
        break;
    }
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

uint16_t ElectrodeWordOf(uint16_t status)
{
    uint16_t word = 0;
    for (int v = 0; v < 6; ++v) {
        if (status & (1u << v))
            word |= uint16_t(1u << (5 - v));
    }
    static constexpr struct {
        unsigned from, to;
    } kLimbs[] = {{6, 7}, {7, 9}, {8, 8}, {9, 6}}; // RA, LA, LL, RL
    for (const auto& limb : kLimbs) {
        if (status & (1u << limb.from))
            word |= uint16_t(1u << limb.to);
    }
    return word;
}

bool LeadOffPopupDue(int offSeconds, int showleadlost, bool demo)
{
    if (demo || showleadlost < 1 || showleadlost > 3)
        return false;
    return offSeconds >= showleadlost * 10;
}

LeadOffWait::Action LeadOffWait::OnLeadState(uint16_t off, uint16_t over, bool popupShown, bool reviewOpen,
                                             int showleadlost, bool demo)
{
    if (off == 0 && over == 0)
        seconds = 0;
    if (popupShown)
        return Action::Update; // all on closes it
    if (reviewOpen || (off == 0 && over == 0) || !LeadOffPopupDue(seconds, showleadlost, demo))
        return Action::None;
    seconds = 0;
    return Action::Open;
}

int StartGatherDialog(HWND owner, PatientInfo* patient)
{
    DLGTEMPLATE dialog {WS_NONE,  WS_EX_NONE, 8,       0, kGatherWidth, kGatherHeight,
                        "Gather", nullptr,    nullptr, 0, nullptr,      0};
    // The 0.01 Hz drift filter opens the band to 0.01 to 300 Hz; the print
    // labels name it while this recording runs.
    g_bWideBand = g_Settings.ecgdft == 7 ? 1 : 0;
    const int result = DialogBoxIndirectParam(&dialog, owner, GatherDlgProc, LPARAM(patient));
    g_bWideBand = 0;
    return result;
}

void SetAcquisitionBoardCommand(std::function<void(int code)> send)
{
    KeyBoardLine() = std::move(send);
}
