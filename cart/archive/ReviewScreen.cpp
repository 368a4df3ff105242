/*
 * Shows the current patient's stored recording as scrolling or playing traces, and prints, reports
 * or saves it from there. RunReview fills a state object from g_Patient and g_Settings, loads the
 * case and opens a modal dialog; buttons, menus, keys and the play timer change that state and ask
 * for a repaint, and the drawing functions only read it. Whoever changes the playing flag from a
 * button or key must call UpdatePlayControls next, which brings the buttons and the timer in line.
 * The position for printing is shared through g_nPrintStart. EndReview is the way out: it removes
 * derived files and also the case itself when a new recording was not kept.
 */
#include "cart/analysis/ui/ResultScreen.h"
#include "cart/archive/ArchiveScreens.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/ShellHooks.h"
#include "cart/gui/GuiControls.h"
#include "cart/printer/LeadGroups.h"
#include "cart/printer/OutsideReport.h"
#include "cart/printer/PrintTask.h"
#include "cart/printer/StoredCaseBuffers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int kIdSpeed = 0xF001;
constexpr int kIdGain = 0xF002;
constexpr int kIdRhythm = 0xF003;
constexpr int kIdFormat = 0xF004;
constexpr int kIdBack = 0xF00D;
constexpr int kIdForward = 0xF00E;
constexpr int kIdPages = 0xF010;
constexpr int kIdPrintStyle = 0xF011;
constexpr int kIdReport = 0xF012;
constexpr int kIdFirstSecond = 0xF013;
constexpr int kIdLastSecond = 0xF014;
constexpr int kIdPlay = 0xF015;
constexpr int kIdPrint = 0xF00C;
constexpr int kPlayTimer = 1;
// MiniGUI counts timer intervals in units of 10 ms, so SetTimer gets this value divided by 10,
// which is 4.
constexpr int kPlayTickMs = 40;

constexpr gal_pixel kStripBlue = MakePixel(0, 0, 160);
constexpr gal_pixel kTitleText = MakePixel(250, 250, 250);

struct ReviewDialogState {
    ReviewState review;
    // Time of the last handled play tick; the sweep moves by the time measured since then, not by
    // the number of ticks.
    std::chrono::steady_clock::time_point lastTick;
    int commonKeyMark = 0;
    // Index into the print style menu, 0 to 14; the default 1 is "Auto 6x2".
    int printStyle = 1;
    // A recording just made on the acquisition screen: kept only when saved
    // or printed here.
    bool newRecording = false;
    // Matters only for a new recording: while it is false, leaving the screen deletes the case.
    bool saved = false;
};

// Print starts the stored-case job of the reviewed case, or stops the one
// that runs.
void PrintReviewedCase(ReviewDialogState& state)
{
    // One button both starts and stops, so a running job is released here and no second one is
    // begun.
    if (GetPrintTask()->printing) {
        ReleasePrintKeyReview();
        return;
    }
    // The ID names the case's files in the archive, so an ID that cannot serve as a plain file
    // name is not printed.
    if (!IsBareName(g_Patient.szID))
        return;
    PrintTask task;
    task.kind = kPrintStoredCase;
    // The layout and its strip length by the record's length: a record too
    // short for the chosen layout prints in a shorter one.
    const StoredPrintChoice choice = ChooseStoredPrint(state.printStyle, state.review.FrameCount());
    // Style and strip length come from the same choice and belong together; taking one from the
    // menu instead would break the pair.
    task.nStyle = choice.style;
    task.nSubDots = choice.subDots;
    CART_LOG("task.nStyle:%d task.nSubDots:%d\n", task.nStyle, task.nSubDots);
    task.speed = state.review.speed;
    task.gain = state.review.gain;
    task.rhythmLead = state.review.rhythmLead;
    // A paced case's print carries the pace marks and, like the live
    // print, no statements; a case holding marks is paced whatever its
    // patient record says.
    task.paceSwitch = g_Patient.iPace != 0 || state.review.HoldsPaceMarks() ? 1 : 0;
    task.storedFilterCode = g_Patient.iFilter;
    task.additionalLeads = state.review.recg ? 1 : 0;
    std::snprintf(task.szID, sizeof task.szID, "%s", g_Patient.szID);
    if (state.newRecording)
        state.saved = true;
    // The fallback prints every group over the same time; the recorder's
    // job reads the settings back from their file when it ends (the USB
    // page has no groups).
    const int syncMode = g_Settings.printsyncmode;
    if (choice.synchronous && g_Settings.printdevice != 1) {
        CART_LOG("printsyncmode:0\n");
        g_Settings.printsyncmode = 0;
    }
    if (!PrintBegin(&task)) {
        // A refused job never ends, so nothing else would bring the setting back; it is restored
        // here.
        g_Settings.printsyncmode = syncMode;
        CART_LOG("print refused: a job runs or the recorder is missing\n");
    }
}

int RowCount(const ReviewState& state)
{
    // Twelve leads stand in two columns of six rows; 3 and 6 leads fill one column with a row for
    // each lead.
    return state.format == 12 ? 6 : state.format;
}

// A trace stays inside the wave area, however tall the wave.
int LevelOf(int baseline, int value, double gain)
{
    // Screen y grows downwards, so positive values are subtracted. With baseline 270, value 100
    // and gain 10 the offset is 9.8, cut to 9, and the level is 261. The limits 61 and 479 are the
    // top and bottom rows of the grid.
    return std::clamp(baseline - static_cast<int>(value * 0.098 * gain / 10.0), 61, 479);
}

int Sample(const ReviewState& state, int frame, int lead, bool negated)
{
    // Frames lie one after another with kFrameLeads values each, so lead 2 of frame 10 is at 10 *
    // kFrameLeads + 2. The caller keeps the frame within the record.
    const int value = state.frames[static_cast<size_t>(frame) * kFrameLeads + static_cast<size_t>(lead)];
    return negated ? -value : value;
}

// One lead's trace over columns [0, columns) starting at frame `start`,
// drawn as the column extremes.
void DrawTrace(HDC hdc, const ReviewState& state, int row, int x0, int baseline, int start, int columns)
{
    bool negated = false;
    // The row on the screen is turned into the stored lead by the lead mode, which also says
    // whether the trace is shown inverted.
    const int lead = ShownLead(row, state.leadMode, &negated);
    const double gain = GainFor(state.gain, lead);
    const int perColumn = FramesPerColumn(state.speed);
    const int count = state.FrameCount();
    SetPenColor(hdc, PIXEL_green);
    for (int k = 0; k < columns; ++k) {
        // Each column stands for a run of frames. With start 100 and 4 frames per column, column 3
        // covers frames 112 to 115.
        const int first = start + k * perColumn;
        // Past the end of the record the trace just stops, so the rest of the row stays blank; an
        // empty record draws nothing.
        if (first >= count)
            break;
        // The last column may hold fewer frames than the others, so its end is cut to the record.
        const int last = std::min(first + perColumn, count);
        int high = Sample(state, first, lead, negated);
        int low = high;
        for (int f = first + 1; f < last; ++f) {
            const int v = Sample(state, f, lead, negated);
            high = std::max(high, v);
            low = std::min(low, v);
        }
        // The extreme farther from zero stands for the column, so a narrow spike survives at slow
        // speeds. On a tie, such as 300 and -300, the lower one is taken.
        const int peak = std::abs(high) > std::abs(low) ? high : low;
        if (k == 0)
            MoveTo(hdc, x0, LevelOf(baseline, high, gain));
        else
            LineTo(hdc, x0 + k, LevelOf(baseline, peak, gain));
        // A column that swings widely through zero shows both extremes. With 400 and -300 the
        // spread is 700, so the line goes to 400 and then back to -300; with 400 and 200 only 400
        // is drawn.
        if (high - low > 500 && (high > 0) != (low > 0))
            LineTo(hdc, x0 + k, LevelOf(baseline, peak == high ? low : high, gain));
        // Pace marks.
        bool paced = false;
        // The pace list may be shorter than the record or empty, so its own size is checked as
        // well.
        for (int f = first; f < last && f < static_cast<int>(state.pace.size()); ++f)
            paced = paced || state.pace[static_cast<size_t>(f)] != 0;
        if (paced) {
            SetPenColor(hdc, PIXEL_lightwhite);
            MoveTo(hdc, x0 + k, 478);
            LineTo(hdc, x0 + k, 469);
            SetPenColor(hdc, PIXEL_green);
            // Drawing the mark moved the pen to the bottom of the area; it goes back to the peak
            // so that the next column's line joins the trace.
            MoveTo(hdc, x0 + k, LevelOf(baseline, peak, gain));
        }
    }
}

void DrawLabels(HDC hdc, const ReviewState& state)
{
    SetBkMode(hdc, BM_TRANSPARENT);
    const int rows = RowCount(state);
    for (int k = 0; k < rows; ++k) {
        // The limit of 20 keeps the label's box, which starts 20 pixels higher, from leaving the
        // top of the screen.
        const int baseline = std::clamp(RowBaseline(k, rows), 20, 479);
        for (int column = 0; column < (state.format == 12 ? 2 : 1); ++column) {
            // The right column continues the numbering, so its first row is row 6; with fewer
            // leads the rows count from the first lead shown.
            const int row = state.format == 12 ? k + 6 * column : state.firstLead + k;
            // A label is 35 pixels wide and ends at 40 or 542, two pixels before its trace starts
            // at 42 or 544.
            const int left = column == 0 ? 5 : 507;
            RECT r {left, baseline - 20, left + 35, baseline};
            // The comparison uses the stored lead, not the row, so the rhythm lead stays green in
            // each lead mode.
            SetTextColor(hdc, ShownLead(row, state.leadMode, nullptr) == state.rhythmLead ? PIXEL_green : PIXEL_yellow);
            DrawText(hdc, LeadName(row, state.leadMode, state.recg), -1, &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        }
    }
}

void DrawWaveArea(HDC hdc, const ReviewState& state)
{
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 5, 61, 1006, 419);
    DrawGrid(hdc, 5, 1010, 61, 479);
    DrawLabels(hdc, state);
    const int rows = RowCount(state);
    const int columns = WindowColumns(state.format);
    // During play the window begins where the current sweep began; otherwise it begins at the
    // viewed position.
    const int start = state.playing ? state.sweepStart : state.viewPos;
    // While playing, the sweep has reached the play position.
    const int shown = state.playing
                          ? std::min(columns, (state.playPos - state.sweepStart) / FramesPerColumn(state.speed) + 1)
                          : columns;
    for (int k = 0; k < rows; ++k) {
        const int baseline = RowBaseline(k, rows);
        if (state.format == 12) {
            DrawTrace(hdc, state, k, 42, baseline, start, shown);
            DrawTrace(hdc, state, k + 6, 544, baseline, start, shown);
        } else {
            DrawTrace(hdc, state, state.firstLead + k, 42, baseline, start, shown);
        }
    }
    // A case that could not be loaded has no frames; the dashes show that the grid is empty on
    // purpose.
    if (state.FrameCount() == 0) {
        RECT r {5, 61, 1010, 480};
        SetTextColor(hdc, PIXEL_lightgray);
        DrawText(hdc, "--", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void DrawFrameAndTitle(HDC hdc, const ReviewState& state)
{
    // The paint covers the whole screen, so nothing of a list or a screen
    // that stood there stays: black above the strip and left of the strip
    // and the waves, and (below) from the row under the waves down.
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 0, 0, 1009, 30);
    FillBox(hdc, 0, 30, 5, 451);
    SetBrushColor(hdc, kStripBlue);
    FillBox(hdc, 5, 30, 1004, 30);
    SetTextColor(hdc, kTitleText);
    SetBkMode(hdc, BM_TRANSPARENT);
    RECT date {5, 30, 306, 59};
    DrawText(hdc, state.dateTime.c_str(), -1, &date, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const std::string position = PositionText(state.ShownPosition(), state.FrameCount());
    RECT where {307, 30, 572, 59};
    DrawText(hdc, position.c_str(), -1, &where, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SetPenColor(hdc, PIXEL_lightwhite);
    MoveTo(hdc, 5, 60);
    LineTo(hdc, 1009, 60);
    MoveTo(hdc, 306, 30);
    LineTo(hdc, 306, 59);
    MoveTo(hdc, 573, 30);
    LineTo(hdc, 573, 59);
    SetBrushColor(hdc, PIXEL_black);
    // The black box covers rows 480 to 599, the ground on which the menus and buttons stand.
    FillBox(hdc, 0, 480, 1009, 120);
    SetPenColor(hdc, PIXEL_lightgray);
    MoveTo(hdc, 5, 481);
    LineTo(hdc, 1009, 481);
    SetPenColor(hdc, PIXEL_lightwhite);
    MoveTo(hdc, 5, 595);
    LineTo(hdc, 1009, 595);
    SetTextColor(hdc, PIXEL_lightgray);
    const struct {
        const char* key;
        RECT r;
    } labels[] = {{"Speed", {15, 487, 77, 538}},  {"Gain", {217, 487, 279, 538}},  {"Rhythm", {15, 541, 77, 592}},
                  {"Show", {217, 541, 279, 592}}, {"Pages", {430, 487, 494, 541}}, {"PrintMode", {621, 487, 719, 541}}};
    // The table holds English keys, which are looked up at each paint, and the rectangle is copied
    // because DrawText takes a pointer to one it may change.
    for (const auto& label : labels) {
        RECT r = label.r;
        DrawText(hdc, ArchiveText(label.key), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void FillMenuItems(HWND hDlg, int id, std::initializer_list<const char*> keys, int current)
{
    // The old items go first, since the menu is filled again each time the format changes the
    // pages and would otherwise grow.
    SendDlgItemMessage(hDlg, id, MBM_RESETCTRL, 0, 0);
    for (const char* key : keys) {
        MENUBUTTONITEM item {ArchiveText(key), 0};
        // Position -1 appends, so the order of the keys gives the item numbers, and these numbers
        // are what the state stores. Reordering a list changes the meaning of the stored values.
        SendDlgItemMessage(hDlg, id, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
    SendDlgItemMessage(hDlg, id, MBM_SETCURITEM, static_cast<WPARAM>(current), 0);
}

void FillPages(HWND hDlg, const ReviewState& state)
{
    // The format is 3, 6 or 12, which gives 4, 2 or 1 pages; kPages has just enough names for the
    // smallest format.
    const int pages = 12 / state.format;
    SendDlgItemMessage(hDlg, kIdPages, MBM_RESETCTRL, 0, 0);
    static const char* const kPages[] = {"Page 1", "Page 2", "Page 3", "Page 4"};
    for (int i = 0; i < pages; ++i) {
        MENUBUTTONITEM item {ArchiveText(kPages[i]), 0};
        SendDlgItemMessage(hDlg, kIdPages, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
    // The division rounds down, so a first lead between two page starts selects the page it lies
    // in: lead 7 with format 3 gives item 2, "Page 3".
    SendDlgItemMessage(hDlg, kIdPages, MBM_SETCURITEM, static_cast<WPARAM>(state.firstLead / state.format), 0);
}

// Brings buttons, timer and playback in line with the playing flag, which the caller sets first.
// It is also run once when the dialog opens.
void UpdatePlayControls(HWND hDlg, ReviewDialogState& state)
{
    ReviewState& review = state.review;
    for (int id : {kIdFirstSecond, kIdBack, kIdForward, kIdLastSecond})
        EnableWindow(GetDlgItem(hDlg, id), !review.playing);
    const bool report = !review.playing && review.CanReport(g_Patient.iPace != 0, g_BkSettings.noanaly == 1);
    EnableWindow(GetDlgItem(hDlg, kIdReport), report);
    EnableWindow(GetDlgItem(hDlg, kIdPlay), state.newRecording || review.CanPlay());
    // For a new recording the play button is the Save button instead, and it stays enabled even if
    // the record could not be played.
    SetDlgItemText(hDlg, kIdPlay, ArchiveText(state.newRecording ? "Save" : (review.playing ? "Stop" : "Start")));
    if (review.playing) {
        review.StartPlayback();
        // The clock starts afresh, so the time spent standing still is not counted as play time at
        // the first tick.
        state.lastTick = std::chrono::steady_clock::now();
        SetTimer(hDlg, kPlayTimer, kPlayTickMs / 10);
    } else {
        KillTimer(hDlg, kPlayTimer);
        review.StopPlayback();
    }
}

void Redraw(HWND hDlg)
{
    // The area ends above the controls, which start at row 487, and nothing is erased first, so
    // playing does not make the screen flicker.
    RECT area {0, 0, 1009, 481};
    InvalidateRect(hDlg, &area, FALSE);
}

} // namespace

ResultScreenInput ReviewReportInput()
{
    // Everything the report needs is copied from the globals at this moment, so g_Patient must
    // still hold the reviewed case.
    ResultScreenInput input;
    input.basePath = GetArchiveDir() + g_Patient.szID;
    input.recordingFile = CaseRecordingPath(GetArchiveDir(), g_Patient.szID);
    input.dateTime = g_Patient.szDateTime;
    input.settings.firstLead = g_Settings.analylead;
    input.settings.bradycardia = g_Settings.analybrady;
    input.settings.tachycardia = g_Settings.analytachg;
    input.settings.arrhythmia = g_Settings.analyarrhythmia != 0;
    // The switch works the other way round: 0 turns the Cornell lines on.
    input.settings.cornellLines = g_BkSettings.cornell == 0;
    input.settings.conclusionFile = ConclusionFilePath();
    input.settings.rhythmConclusionFile = RhythmConclusionFilePath();
    input.patient = {g_Patient.iSex, g_Patient.iAge};
    input.leadMode = g_Settings.leadmode;
    input.language = g_Settings.language;
    input.outsideProgram = g_nGrianlys == 1;
    // The program and its patient data, including race, are filled in only when the outside
    // analysis is chosen.
    if (input.outsideProgram) {
        input.outside = CartOutsideProgram();
        input.outsidePatient = {g_Patient.szID, g_Patient.iSex, g_Patient.iRace, g_Patient.iAge};
    }
    input.text = [](const char* key) { return std::string(ArchiveText(key)); };
    input.commonKey = [](HWND hWnd, int key) {
        // The mark starts at 0 for each key, so nothing is carried over from one key to the next.
        int mark = 0;
        return HandleCommonKeyUp(hWnd, static_cast<WPARAM>(key), 0, mark);
    };
    return input;
}

namespace {

void OpenReport(HWND hDlg)
{
    ShowResultDialog(hDlg, ReviewReportInput());
}

void EndReview(HWND hDlg, ReviewDialogState& state)
{
    // Timer and flag go first, so that no tick moves the sweep while the files are being removed.
    KillTimer(hDlg, kPlayTimer);
    state.review.playing = false;
    // The result is made afresh the next time it is wanted.
    if (IsBareName(g_Patient.szID)) {
        for (const char* extension : {".app", ".qrs", ".tmp"})
            unlink((GetArchiveDir() + g_Patient.szID + extension).c_str());
    }
    if (state.newRecording && !state.saved) {
        CART_LOG("new recording %s not saved: deleted\n", g_Patient.szID);
        // Both halves of the case are removed, the table row and the files; dropping one of the
        // calls would leave the other half behind.
        DeletePatientInfo(g_Patient.szID);
        DeleteCaseFiles(g_Patient.szID);
    }
    // 0 tells the caller that the new recording is gone, 1 that the case still exists.
    EndDialog(hDlg, state.newRecording && !state.saved ? 0 : 1);
}

LRESULT ReviewProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = static_cast<ReviewDialogState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG: {
        state = reinterpret_cast<ReviewDialogState*>(lParam);
        SetWindowUserData(hDlg, state);
        SetWindowBkColor(hDlg, PIXEL_black);
        // Cleared from x 5, so that left of the screen (at x 8) nothing of
        // the screen under it shows.
        SetBrushColor(HDC_SCREEN, PIXEL_black);
        FillBox(HDC_SCREEN, 5, 30, 1044, 600);
        ReviewState& review = state->review;
        // A print starts at the beginning of the record until a step button or key moves the
        // position.
        g_nPrintStart = 0;
        FillMenuItems(hDlg, kIdSpeed, {"5 mm/s", "6.25 mm/s", "10 mm/s", "12.5 mm/s", "25 mm/s", "50 mm/s", "100 mm/s"},
                      review.speed);
        FillMenuItems(hDlg, kIdGain,
                      {"2.5 mm/mV", "5 mm/mV", "10 mm/mV", "20 mm/mV", "40 mm/mV", "10/5 mm/mV", "20/10mm/mV"},
                      review.gain);
        SendDlgItemMessage(hDlg, kIdRhythm, MBM_RESETCTRL, 0, 0);
        for (int row = 0; row < 12; ++row) {
            // The names are taken in lead mode 0 whatever mode is set, and the item number is
            // stored directly as the rhythm lead.
            MENUBUTTONITEM item {LeadName(row, 0, review.recg), 0};
            SendDlgItemMessage(hDlg, kIdRhythm, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        }
        SendDlgItemMessage(hDlg, kIdRhythm, MBM_SETCURITEM, static_cast<WPARAM>(review.rhythmLead), 0);
        // The division maps the formats 3, 6 and 12 to items 0, 1 and 2; the command handler
        // reverses it with a shift.
        FillMenuItems(hDlg, kIdFormat, {"3 Leads", "6 Leads", "12 Leads"}, review.format / 6);
        FillMenuItems(hDlg, kIdPrintStyle,
                      {"Auto 6x2+1", "Auto 6x2", "Auto 4x3+1", "Auto 4x3", "Auto 3x4+1", "Auto 3x4", "Auto 2x6+1",
                       "Auto 2x6", "Auto 1x12", "Rhythm 7", "Rhythm 6", "Rhythm 5", "Rhythm 4", "Rhythm 3", "Rhythm 2"},
                      state->printStyle);
        FillPages(hDlg, review);
        SetDlgItemText(hDlg, kIdReport, ArchiveText("Report"));
        SetDlgItemText(hDlg, kIdPrint, ArchiveText("Print"));
        SetDlgItemText(hDlg, 1, ArchiveText("Return"));
        // The state must be set up before this call, because the buttons are enabled by what the
        // loaded record allows.
        UpdatePlayControls(hDlg, *state);
        SetFocus(GetDlgItem(hDlg, 1));
        return 0;
    }
    case MSG_ERASEBKGND:
        // Reporting the background as erased stops the default fill, since the paint covers the
        // whole area itself.
        return 1;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        if (state != nullptr)
            PaintReviewScreen(hdc, state->review);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_TIMER:
        if (state != nullptr && state->review.playing) {
            const auto now = std::chrono::steady_clock::now();
            const int elapsed =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now - state->lastTick).count());
            // Frames are milliseconds: the sweep runs at the recorded speed.
            state->lastTick = now;
            // After a stall the sweep jumps ahead by one second at most, so a tick that comes 3000
            // ms late counts as 1000.
            state->review.Advance(std::min(elapsed, 1000));
            Redraw(hDlg);
        }
        return 0;
    case MSG_COMMAND: {
        if (state == nullptr)
            break;
        ReviewState& review = state->review;
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == 1 || id == IDCANCEL) {
            EndReview(hDlg, *state);
            return 0;
        }
        if (id == kIdSpeed || id == kIdGain || id == kIdRhythm || id == kIdFormat || id == kIdPages ||
            id == kIdPrintStyle) {
            // The menus send other notifications too; only a changed choice is acted on, and a
            // negative item means that nothing is selected.
            if (code != MBN_CHANGED)
                return 0;
            const int item = static_cast<int>(SendDlgItemMessage(hDlg, id, MBM_GETCURITEM, 0, 0));
            if (item < 0)
                return 0;
            if (id == kIdSpeed)
                review.speed = item;
            else if (id == kIdGain)
                review.gain = item;
            else if (id == kIdRhythm)
                review.rhythmLead = item;
            else if (id == kIdFormat) {
                // Items 0, 1 and 2 give 3, 6 and 12 leads. The first lead goes back to 0 because
                // an old one, such as 9, would run past lead 12 in a wider format.
                review.format = 3 << item;
                review.firstLead = 0;
                FillPages(hDlg, review);
            } else if (id == kIdPages)
                review.firstLead = std::min(item * review.format, 12 - review.format);
            else
                state->printStyle = item;
            // Columns already drawn belong to the old setting, so a running sweep starts again
            // from the beginning of the record.
            if (review.playing)
                review.playPos = review.sweepStart = 0;
            Redraw(hDlg);
            return 0;
        }
        // While the sweep runs, only the play button gets past this point; leaving and the menus
        // were handled above.
        if (review.playing && id != kIdPlay)
            return 0;
        switch (id) {
        case kIdBack:
            review.StepBack();
            // Each button step also moves the start of the next print, which follows the play
            // position and not the viewed one.
            g_nPrintStart = review.playPos;
            break;
        case kIdForward:
            review.StepForward();
            g_nPrintStart = review.playPos;
            break;
        case kIdFirstSecond:
            review.First();
            g_nPrintStart = review.playPos;
            break;
        case kIdLastSecond:
            review.Last();
            g_nPrintStart = review.playPos;
            break;
        case kIdPlay:
            // In a new recording the button saves: the row and the files exist already, so it is
            // enough to mark them as kept.
            if (state->newRecording) {
                state->saved = true;
                const ShellHooks hooks = GetShellHooks();
                if (hooks.showSaved)
                    hooks.showSaved(hDlg);
                return 0;
            }
            if (!review.CanPlay())
                return 0;
            review.playing = !review.playing;
            UpdatePlayControls(hDlg, *state);
            break;
        case kIdReport:
            OpenReport(hDlg);
            break;
        case kIdPrint:
            PrintReviewedCase(*state);
            return 0;
        default:
            return 0;
        }
        Redraw(hDlg);
        return 0;
    }
    case MSG_KEYUP: {
        if (state == nullptr)
            break;
        ReviewState& review = state->review;
        switch (LOWORD(wParam)) {
        // Keys 1 and 18 leave the screen by the same path as the Return button, so an unsaved new
        // recording is deleted here as well.
        case 1:
        case 18:
            CART_LOG("EndReview Dlg\n");
            EndReview(hDlg, *state);
            return 0;
        case 105:
        case 106:
            // As with the buttons, stepping is ignored during play, because the sweep owns the
            // position then.
            if (!review.playing) {
                LOWORD(wParam) == 105 ? review.StepBack() : review.StepForward();
                g_nPrintStart = review.playPos;
                Redraw(hDlg);
            }
            return 0;
        case 44:
        case 46:
            if (!review.playing) {
                review.StepView(LOWORD(wParam) == 44);
                // Only the shown window moves; a print starts where the
                // last button step left it.
                g_nPrintStart = review.playPos;
                Redraw(hDlg);
            }
            return 0;
        case 50:
            // The remainder by 15 matches the number of entries in the style menu, so 14 is
            // followed by 0. Setting the item keeps the menu in step with the key.
            state->printStyle = (state->printStyle + 1) % 15;
            SendDlgItemMessage(hDlg, kIdPrintStyle, MBM_SETCURITEM, static_cast<WPARAM>(state->printStyle), 0);
            return 0;
        case 126:
        case 127:
            // Twelve leads fill the screen, so there is nothing to scroll; in the other formats
            // the leads move by one, not by a page.
            if (review.format != 12) {
                const int moved =
                    std::clamp(review.firstLead + (LOWORD(wParam) == 126 ? 1 : -1), 0, 12 - review.format);
                if (moved != review.firstLead) {
                    review.firstLead = moved;
                    Redraw(hDlg);
                }
            }
            return 0;
        case 47:
            // Playback is stopped first, and the key then goes on to the common handler below
            // instead of ending here.
            if (review.playing) {
                review.playing = false;
                UpdatePlayControls(hDlg, *state);
            }
            break;
        default:
            break;
        }
        if (HandleCommonKeyUp(hDlg, wParam, lParam, state->commonKeyMark))
            return 0;
        break;
    }
    case MSG_DESTROY:
        // The timer is also killed here, so it does not outlive the window however the dialog was
        // closed.
        KillTimer(hDlg, kPlayTimer);
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

void PaintReviewScreen(HDC hdc, const ReviewState& state)
{
    // The frame comes first, because it clears the edges and the strip around the wave area that
    // is drawn next.
    DrawFrameAndTitle(hdc, state);
    DrawWaveArea(hdc, state);
}

LRESULT ReviewDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ReviewProc(hDlg, message, wParam, lParam);
}

namespace {

int RunReview(HWND owner, bool newRecording)
{
    // The object is owned here and lent to the dialog as a plain pointer; it lives on until the
    // modal call has returned.
    auto state = std::make_unique<ReviewDialogState>();
    state->newRecording = newRecording;
    ReviewState& review = state->review;
    review.dateTime = g_Patient.szDateTime;
    review.leadMode = g_Settings.leadmode;
    // The settings are used as menu items and table indexes, so a value outside the seven choices
    // is pulled to the nearest one.
    review.speed = std::clamp(g_Settings.ecgspeed, 0, 6);
    review.gain = std::clamp(g_Settings.ecggain, 0, 6);
    review.rhythmLead = std::clamp(g_Settings.analylead, 0, 11);
    review.format = g_Settings.ecgstyle == 0 ? 3 : (g_Settings.ecgstyle == 1 ? 6 : 12);
    // The setting counts from 1 and the menu from 0: print mode 1 becomes item 0, and 20 becomes
    // the last item, 14. A value of 0 or less gives item 1.
    state->printStyle = g_Settings.printmode > 0 ? std::min(g_Settings.printmode - 1, 14) : 1;
    if (IsBareName(g_Patient.szID)) {
        const std::string base = GetArchiveDir() + g_Patient.szID;
        // The ".recg" file is used only when no ".ecg" file exists; a case with both is opened as
        // ".ecg".
        const bool recg = !StatFileExists((base + ".ecg").c_str()) && StatFileExists((base + ".recg").c_str());
        LoadReviewCase(review, base, recg);
    }
    CART_LOG("dwFileLen:%d\n", review.FrameCount() * 24);
    const DWORD button = WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP;
    const DWORD menu = WS_VISIBLE | WS_TABSTOP;
    // The template below states 14 controls, six menus and eight buttons, and must change together
    // with this table.
    CTRLDATA controls[] = {
        {CTRL_MENUBUTTON, menu, 82, 487, 126, 51, kIdSpeed, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, menu, 294, 487, 130, 51, kIdGain, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, menu, 82, 541, 126, 51, kIdRhythm, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, menu, 294, 541, 130, 51, kIdFormat, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, menu, 494, 487, 125, 51, kIdPages, "", 0, WS_EX_NONE},
        {CTRL_MENUBUTTON, menu, 719, 487, 133, 51, kIdPrintStyle, "", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 433, 541, 59, 51, kIdFirstSecond, "|<", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 492, 541, 59, 51, kIdBack, "<<", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 551, 541, 59, 51, kIdForward, ">>", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 610, 541, 59, 51, kIdLastSecond, ">|", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 669, 541, 97, 51, kIdPlay, "START", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 766, 541, 97, 51, kIdReport, "report", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 869, 487, 133, 51, kIdPrint, "", 0, WS_EX_NONE},
        {CTRL_BUTTON, button, 869, 541, 133, 51, 1, "", 0, WS_EX_NONE},
    };
    DLGTEMPLATE dialog {WS_NONE, WS_EX_NONE, 8, 0, 1009, 600, "Review", nullptr, nullptr, 14, controls, 0};
    return DialogBoxIndirectParam(&dialog, owner, ReviewDlgProc, reinterpret_cast<LPARAM>(state.get()));
}

} // namespace

int ReviewDialog(HWND owner)
{
    RunReview(owner, false);
    // A stored case is never deleted on leaving, so the dialog's result is of no use and the
    // answer is always 1.
    return 1;
}

int ReviewNewRecording(HWND owner)
{
    // The result is passed on, so the caller learns by a 0 that the recording was deleted because
    // it was not kept.
    return RunReview(owner, true);
}
