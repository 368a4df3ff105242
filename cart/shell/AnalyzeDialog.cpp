/*
 * Runs the modal form for the analysis settings. ShowAnalyzeDialog lays out the controls and owns
 * the dialog state; the window procedure fills the controls from g_Settings, corrects typed
 * numbers through the text functions at the end, and on OK reads the controls back, updates
 * g_Settings and writes the settings keys. With noanaly set to 1 the form is shorter, and layout,
 * painting, focus order and saving each branch on that setting, so a new row has to be added to
 * all of them. Texts set by the program are bracketed by the rewriting flag, which keeps the
 * correction rules from running on them.
 */
#include "cart/shell/AnalyzeDialog.h"

#include "cart/base/CartLog.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/InputDialog.h"

#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 491;
constexpr int kHeight = 530;
constexpr int kFocusHolder = 43981;
// The rate and limit boxes, used both for the text limit and for finding the box under a mouse
// click.
constexpr int kEditIds[4] = {IDC_ANALY_PREMATURE, IDC_ANALY_PAUSE, IDC_ANALY_TACHY, IDC_ANALY_BRADY};

// Lives on the stack of ShowAnalyzeDialog and is reached through the window's user data, so it
// lasts exactly as long as the modal dialog.
struct AnalyzeState {
    // Kept between key-ups for ShellCommonKeyUp, which gets each key before this dialog looks at
    // it.
    int keyMark = 0;
    bool rewriting = false; // the callbacks' own text changes
};

// Empty text and text without leading digits give 0, which lies below the lower limit of each box;
// callers rely on this to treat a blank as out of range.
long Value(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

std::string EditText(HWND hDlg, int id)
{
    // Room for six characters and the terminator; the boxes are limited to four, enough for the
    // largest value, 3000.
    char text[7] = {};
    GetDlgItemText(hDlg, id, text, sizeof text);
    return text;
}

bool NoAnalysis()
{
    return g_BkSettings.noanaly == 1;
}

// Runs at start and again after a language change, because the ON and OFF captions are translated.
// It must come before the first SetMenuButtonItem, which needs the items in place.
void InitAnalyzeControls(HWND hDlg)
{
    const bool full = !NoAnalysis();
    for (int id : {IDC_ANALY_PREMATURE, IDC_ANALY_PAUSE, IDC_ANALY_TACHY, IDC_ANALY_BRADY, IDC_ANALY_ARRHYTHMIA,
                   IDC_ANALY_REVERSAL}) {
        const HWND control = GetDlgItem(hDlg, id);
        EnableWindow(control, full);
        ShowWindow(control, full ? SW_SHOW : SW_HIDE);
    }
    // In the short form the sound row moves up to y 86, the place of the hidden premature box;
    // otherwise it stays at 290 as in the template. Paint puts its label in the matching row.
    MoveWindow(GetDlgItem(hDlg, IDC_ANALY_HRSOUND), 205, full ? 290 : 86, 245, 50, TRUE);
    FillMenuButton(hDlg, IDC_ANALY_LEAD, {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"});
    const std::vector<std::string> offOn {UiText(TextGroup::SampleSetup, "OFF", 2),
                                          UiText(TextGroup::SampleSetup, "ON")};
    for (int id : {IDC_ANALY_HRSOUND, IDC_ANALY_ARRHYTHMIA, IDC_ANALY_REVERSAL})
        FillMenuButton(hDlg, id, offOn);
}

void SetButtonTexts(HWND hDlg)
{
    SetDlgItemText(hDlg, IDC_ANALY_DEFAULT, UiText(TextGroup::Buttons, "Default"));
    SetDlgItemText(hDlg, IDC_ANALY_OK, UiText(TextGroup::Buttons, "OK"));
    SetDlgItemText(hDlg, IDC_ANALY_CANCEL, UiText(TextGroup::Buttons, "Cancel"));
}

// A stored value outside the range shows as a blank box. If it stays blank, OK stores the default:
// a stored premature limit of 0 shows nothing and is saved as 78.
void SetEditIfInRange(HWND hDlg, int id, int value, int low, int high)
{
    SetDlgItemText(hDlg, id, value >= low && value <= high ? std::to_string(value).c_str() : "");
}

void Rewrite(HWND hDlg, AnalyzeState& s, int id, const std::string& text)
{
    // Setting an equal text again would only cause another change notice, so a text that already
    // obeys its rule is left alone.
    if (EditText(hDlg, id) == text)
        return;
    // While this is set, MSG_COMMAND ignores EN_CHANGE, so the corrected text is not corrected a
    // second time.
    s.rewriting = true;
    SetDlgItemText(hDlg, id, text.c_str());
    s.rewriting = false;
}

// Only the edited box is rewritten. The two rate boxes read each other's current text as a bound,
// but the other box is never changed from here.
void EditChanged(HWND hDlg, AnalyzeState& s, int id)
{
    const std::string text = EditText(hDlg, id);
    switch (id) {
    case IDC_ANALY_PREMATURE:
        Rewrite(hDlg, s, id, PrematureText(text));
        break;
    case IDC_ANALY_PAUSE:
        Rewrite(hDlg, s, id, PauseText(text));
        break;
    case IDC_ANALY_TACHY:
        Rewrite(hDlg, s, id, TachyText(text, EditText(hDlg, IDC_ANALY_BRADY)));
        break;
    case IDC_ANALY_BRADY:
        Rewrite(hDlg, s, id, BradyText(text, EditText(hDlg, IDC_ANALY_TACHY)));
        break;
    default:
        break;
    }
}

void Ok(HWND hDlg)
{
    g_Settings.analylead = MenuButtonItem(hDlg, IDC_ANALY_LEAD);
    g_Settings.analyhrsound = MenuButtonItem(hDlg, IDC_ANALY_HRSOUND);
    // In the short form these two menus are hidden but were still loaded from g_Settings at start,
    // so reading them back keeps the stored choice.
    g_Settings.analyarrhythmia = MenuButtonItem(hDlg, IDC_ANALY_ARRHYTHMIA);
    g_Settings.handreversed = MenuButtonItem(hDlg, IDC_ANALY_REVERSAL);
    CART_LOG("handreversed:%d \n", g_Settings.handreversed);
    // The limit boxes are hidden in the short form, so the stored limits stay as they are and are
    // written back unchanged below.
    if (!NoAnalysis()) {
        const AnalysisLimits limits =
            AnalysisLimitsFromTexts(EditText(hDlg, IDC_ANALY_PREMATURE), EditText(hDlg, IDC_ANALY_PAUSE),
                                    EditText(hDlg, IDC_ANALY_TACHY), EditText(hDlg, IDC_ANALY_BRADY));
        g_Settings.analypremature = limits.premature;
        g_Settings.analypause = limits.pause;
        g_Settings.analytachg = limits.tachycardia;
        g_Settings.analybrady = limits.bradycardia;
    }
    const struct {
        const char* key;
        int value;
    } keys[] = {
        {"analylead", g_Settings.analylead},
        {"analyhrsound", g_Settings.analyhrsound},
        {"analypremature", g_Settings.analypremature},
        {"analypause", g_Settings.analypause},
        {"analytachg", g_Settings.analytachg},
        {"analybrady", g_Settings.analybrady},
        {"analyarrhythmia", g_Settings.analyarrhythmia},
        {"handreversed", g_Settings.handreversed},
    };
    // The first failed write ends the loop; g_Settings has the new values by then, whatever
    // reaches the file.
    for (const auto& key : keys) {
        if (WriteSettingsKey(key.key, key.value) != 0) {
            CART_LOG("cannot write %s\n", key.key);
            break;
        }
    }
}

// Both ways out, OK and Cancel, go through here. The key-up is sent while the dialog still exists,
// since its hosting window is looked up from it; the desktop and invalid handles get none.
void Leave(HWND hDlg, int id)
{
    const HWND owner = GetHosting(hDlg);
    if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP)
        SendMessage(owner, MSG_KEYUP, 108, 0);
    EndDialog(hDlg, id);
}

// The ring must name only visible controls, in screen order; the short form therefore has its own
// list without the hidden boxes and menus.
void MoveFocus(HWND hDlg, bool down)
{
    if (NoAnalysis()) {
        MoveFocusInRing(hDlg, {IDC_ANALY_LEAD, IDC_ANALY_HRSOUND, IDC_ANALY_DEFAULT, IDC_ANALY_OK, IDC_ANALY_CANCEL},
                        down);
        return;
    }
    MoveFocusInRing(hDlg,
                    {IDC_ANALY_LEAD, IDC_ANALY_PREMATURE, IDC_ANALY_PAUSE, IDC_ANALY_TACHY, IDC_ANALY_BRADY,
                     IDC_ANALY_HRSOUND, IDC_ANALY_ARRHYTHMIA, IDC_ANALY_REVERSAL, IDC_ANALY_DEFAULT, IDC_ANALY_OK,
                     IDC_ANALY_CANCEL},
                    down);
}

void Paint(HWND hDlg)
{
    HDC hdc = BeginPaint(hDlg);
    // The picture sits where the full dialog has its lower labels.
    if (NoAnalysis())
        DrawProgramBitmap(hdc, "res-color/c6_jjj.bmp", 10, 270, 163, 160);
    DrawDialogFrame(hdc, kWidth, kHeight);
    DrawDialogTitle(hdc, kWidth, UiText(TextGroup::AnalysisSetup, "Analysis Setup"));
    DrawSeparator(hdc, 0, kWidth, 470);
    // Labels end at x 200, just left of the controls at 205. Their rows are given by hand and have
    // to follow the control positions in ShowAnalyzeDialog.
    auto label = [&](const char* text, int top, int bottom) { DrawRightLabel(hdc, text, RECT {6, top, 200, bottom}); };
    label(UiText(TextGroup::AnalysisSetup, "Rhythm Lead:"), 35, 85);
    if (NoAnalysis()) {
        label(UiText(TextGroup::AnalysisSetup, "Heartbeat Sound:"), 85, 135);
    } else {
        label(UiText(TextGroup::AnalysisSetup, "Premature(%):"), 85, 135);
        label(UiText(TextGroup::AnalysisSetup, "Pause Time(ms):"), 136, 186);
        label(UiText(TextGroup::AnalysisSetup, "Tachycardia(bpm):"), 186, 236);
        label(UiText(TextGroup::AnalysisSetup, "Bradycardia(bpm):"), 237, 287);
        label(UiText(TextGroup::AnalysisSetup, "Heartbeat Sound:"), 288, 338);
        const std::string arrhythmia = std::string(UiText(TextGroup::PrintSetup, "Arrhythmia")) + ":";
        label(arrhythmia.c_str(), 339, 389);
        label(UiText(TextGroup::PrintSetup, "Limb Lead Reversal:"), 390, 440);
    }
    EndPaint(hDlg, hdc);
}

// The keyboard hands its number back without a change notice: the edit's
// rule applies to it as to a number typed in the box.
void EditOnKeyboard(HWND hDlg, AnalyzeState* s, int id)
{
    InputDialog(hDlg, id, 1, 0, 0);
    // The mouse path calls this without checking the state, hence the null test. A box left empty
    // is not corrected.
    if (s != nullptr && !EditText(hDlg, id).empty())
        EditChanged(hDlg, *s, id);
}

LRESULT AnalyzeDialogBoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until MSG_INITDIALOG has stored the pointer; the command and key cases leave early for
    // that reason.
    auto* s = static_cast<AnalyzeState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        SetWindowBkColor(hDlg, PIXEL_black);
        s = reinterpret_cast<AnalyzeState*>(lParam);
        SetWindowUserData(hDlg, s);
        SetButtonTexts(hDlg);
        InitAnalyzeControls(hDlg);
        SetMenuButtonItem(hDlg, IDC_ANALY_LEAD, g_Settings.analylead);
        SetMenuButtonItem(hDlg, IDC_ANALY_HRSOUND, g_Settings.analyhrsound);
        SetMenuButtonItem(hDlg, IDC_ANALY_ARRHYTHMIA, g_Settings.analyarrhythmia);
        SetMenuButtonItem(hDlg, IDC_ANALY_REVERSAL, g_Settings.handreversed);
        // Without the flag, loading could alter stored values: with both rates stored as 60,
        // filling the bradycardia box would turn it into 59.
        s->rewriting = true;
        SetEditIfInRange(hDlg, IDC_ANALY_PREMATURE, g_Settings.analypremature, 1, 99);
        SetEditIfInRange(hDlg, IDC_ANALY_PAUSE, g_Settings.analypause, 1200, 3000);
        SetEditIfInRange(hDlg, IDC_ANALY_TACHY, g_Settings.analytachg, 1, 250);
        SetEditIfInRange(hDlg, IDC_ANALY_BRADY, g_Settings.analybrady, 1, 250);
        s->rewriting = false;
        for (int id : kEditIds)
            SendDlgItemMessage(hDlg, id, EM_LIMITTEXT, 4, 0);
        s->keyMark = 0;
        FocusControl(hDlg, IDC_ANALY_CANCEL);
        return 0;
    case MSG_PAINT:
        Paint(hDlg);
        return 0;
    case MSG_LBUTTONDOWN:
        if (!NoAnalysis()) {
            // The click position is packed into lParam, x in the low word and y in the high word,
            // both signed.
            const int x = LOSWORD(static_cast<uintptr_t>(lParam));
            const int y = HISWORD(static_cast<uintptr_t>(lParam));
            for (int id : kEditIds) {
                if (PointInControl(hDlg, id, x, y)) {
                    FocusControl(hDlg, id);
                    EditOnKeyboard(hDlg, s, id);
                    return 0;
                }
            }
        }
        break;
    case MSG_COMMAND: {
        if (s == nullptr)
            break;
        const int id = static_cast<int>(LOWORD(wParam));
        const int code = static_cast<int>(HIWORD(wParam));
        // Works as a test for the four edits only while their ids stay consecutive, 2817 to 2820.
        if (id >= IDC_ANALY_PREMATURE && id <= IDC_ANALY_BRADY) {
            // An emptied box is left alone so that a new number can be typed; the flag filters out
            // the dialog's own changes.
            if (code == EN_CHANGE && !s->rewriting && !EditText(hDlg, id).empty())
                EditChanged(hDlg, *s, id);
            else if (code == EN_CLICKED && !NoAnalysis())
                EditOnKeyboard(hDlg, s, id);
            return 0;
        }
        if (code != BN_CLICKED)
            return 0;
        switch (id) {
        case IDC_ANALY_DEFAULT:
            // Item 10, counted from 0, is V5. Default changes the controls only; nothing is stored
            // until OK.
            SetMenuButtonItem(hDlg, IDC_ANALY_LEAD, 10);
            for (int menu : {IDC_ANALY_HRSOUND, IDC_ANALY_ARRHYTHMIA, IDC_ANALY_REVERSAL})
                SetMenuButtonItem(hDlg, menu, 0);
            // The rate rules must not run between these lines: with 150 still in the bradycardia
            // box, setting tachycardia to 100 would be corrected to 151. The four numbers equal
            // the fallbacks in AnalysisLimitsFromTexts.
            s->rewriting = true;
            SetDlgItemText(hDlg, IDC_ANALY_PREMATURE, "78");
            SetDlgItemText(hDlg, IDC_ANALY_PAUSE, "2000");
            SetDlgItemText(hDlg, IDC_ANALY_TACHY, "100");
            SetDlgItemText(hDlg, IDC_ANALY_BRADY, "60");
            s->rewriting = false;
            return 0;
        case IDC_ANALY_OK:
            Ok(hDlg);
            Leave(hDlg, IDC_ANALY_OK);
            return 0;
        case IDC_ANALY_CANCEL:
        case IDCANCEL:
            Leave(hDlg, IDC_ANALY_CANCEL);
            return 0;
        default:
            return 0;
        }
    }
    case MSG_KEYUP: {
        if (s == nullptr)
            break;
        if (ShellCommonKeyUp(hDlg, wParam, lParam, s->keyMark))
            return 0;
        const int key = static_cast<int>(LOWORD(wParam));
        // Key 1 is passed to the owner as two key-ups of 103, and this dialog stays open.
        if (key == 1) {
            const HWND owner = GetHosting(hDlg);
            if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP) {
                SendMessage(owner, MSG_KEYUP, 103, 0);
                SendMessage(owner, MSG_KEYUP, 103, 0);
            }
            return 0;
        }
        // 108 moves the focus forward through the ring, 103 backward.
        if (key == 108 || key == 103) {
            MoveFocus(hDlg, key == 108);
            return 0;
        }
        break;
    }
    case MSG_CART_LANGUAGE_CHANGED:
        SetButtonTexts(hDlg);
        InitAnalyzeControls(hDlg);
        InvalidateRect(hDlg, nullptr, TRUE);
        return 0;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

std::string PrematureText(const std::string& text)
{
    if (text.empty())
        return text;
    const long value = Value(text);
    if (value > 99)
        return "99";
    if (value <= 0)
        return "1";
    // Converting back from the number also drops leading zeros: "07" becomes "7".
    return std::to_string(value);
}

// Clamps to 1200..3000, so "800" becomes "1200" and "4000" becomes "3000".
std::string PauseText(const std::string& text)
{
    if (text.empty())
        return text;
    const long value = Value(text);
    if (value > 3000)
        return "3000";
    if (value < 1200)
        return "1200";
    return std::to_string(value);
}

std::string TachyText(const std::string& text, const std::string& bradyText)
{
    if (text.empty())
        return text;
    const long value = Value(text);
    if (value > 250)
        return "250";
    // Tachycardia is kept from falling below bradycardia: 50 typed against 60 gives 61. At a
    // bradycardia limit of 250 the result stays 250, as one more would leave the range.
    if (!bradyText.empty() && Value(bradyText) > value)
        return bradyText == "250" ? "250" : std::to_string(Value(bradyText) + 1);
    if (value <= 0)
        return "1";
    return std::to_string(value);
}

std::string BradyText(const std::string& text, const std::string& tachyText)
{
    if (text.empty())
        return text;
    const long value = Value(text);
    const long tachy = Value(tachyText);
    // Bradycardia gives way to tachycardia: 120 typed against 100 gives 99. An empty tachycardia
    // box reads as 0 and sets no bound.
    if (tachy > 0 && tachy <= value)
        return std::to_string(tachy - 1);
    if (value > 250)
        return "250";
    if (value <= 0)
        return "1";
    return std::to_string(value);
}

// Checks the texts again on its own, since a box may be blank when OK is pressed; a value out of
// range is replaced by its default, not clamped.
AnalysisLimits AnalysisLimitsFromTexts(const std::string& premature, const std::string& pause, const std::string& tachy,
                                       const std::string& brady)
{
    AnalysisLimits limits {};
    const long p = Value(premature);
    limits.premature = p >= 1 && p <= 99 ? static_cast<int>(p) : 78;
    const long q = Value(pause);
    limits.pause = q >= 1200 && q <= 3000 ? static_cast<int>(q) : 2000;
    const long t = Value(tachy);
    limits.tachycardia = t >= 1 && t <= 250 ? static_cast<int>(t) : 100;
    const long b = Value(brady);
    // Compared with the tachycardia value settled above, not with its text: a blank tachycardia
    // box counts as 100, so a bradycardia of 120 becomes 60.
    limits.bradycardia = b <= 0 || b > limits.tachycardia ? 60 : static_cast<int>(b);
    return limits;
}

int ShowAnalyzeDialog(HWND owner)
{
    const DWORD menu = WS_VISIBLE | WS_TABSTOP;
    const DWORD edit = WS_VISIBLE | WS_TABSTOP | ES_NUMBER;
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    // The eight setting rows are 51 pixels apart, from y 35 to 392.
    CTRLDATA controls[] = {
        {CTRL_STATIC, 0, 0, 0, 0, 0, kFocusHolder, "", 0, 0},
        {CTRL_MENUBUTTON, menu, 205, 35, 245, 50, IDC_ANALY_LEAD, "", 0, 0},
        {CTRL_SLEDIT, edit, 205, 86, 245, 50, IDC_ANALY_PREMATURE, "", 0, 0},
        {CTRL_SLEDIT, edit, 205, 137, 245, 50, IDC_ANALY_PAUSE, "", 0, 0},
        {CTRL_SLEDIT, edit, 205, 188, 245, 50, IDC_ANALY_TACHY, "", 0, 0},
        {CTRL_SLEDIT, edit, 205, 239, 245, 50, IDC_ANALY_BRADY, "", 0, 0},
        {CTRL_MENUBUTTON, menu, 205, 290, 245, 50, IDC_ANALY_HRSOUND, "", 0, 0},
        {CTRL_MENUBUTTON, menu, 205, 341, 245, 50, IDC_ANALY_ARRHYTHMIA, "", 0, 0},
        {CTRL_MENUBUTTON, menu, 205, 392, 245, 50, IDC_ANALY_REVERSAL, "", 0, 0},
        {CTRL_BUTTON, button, 6, 475, 128, 50, IDC_ANALY_DEFAULT, "Default", 0, 0},
        {CTRL_BUTTON, button, 223, 475, 128, 50, IDC_ANALY_OK, "OK", 0, 0},
        {CTRL_BUTTON, button, 357, 475, 128, 50, IDC_ANALY_CANCEL, "Cancel", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE,
                        0,
                        513,
                        65,
                        kWidth,
                        kHeight,
                        "Analyze Dialog",
                        nullptr,
                        nullptr,
                        static_cast<int>(sizeof controls / sizeof controls[0]),
                        controls,
                        0};
    // May live on the stack because the call below returns only after the dialog has ended.
    AnalyzeState state;
    return DialogBoxIndirectParam(&dialog, owner, AnalyzeDialogBoxProc, reinterpret_cast<LPARAM>(&state));
}
