/*
 * Runs a modal on-screen keyboard that edits a caller's text buffer, with optional pinyin entry of
 * Chinese. RunKeyboard builds the controls and a KeyboardState on its stack, and the dialog
 * procedure reaches that state through the window's user data. Button clicks go through Command,
 * which types a key's current label into the text or the syllable field and then looks the
 * syllable up. Painting lays out the candidate page and records what it drew, and later taps and
 * digit keys choose from that record. The buffer is written on OK alone.
 */
#include "cart/shell/Keyboard.h"

#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/PinyinInput.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 735;
constexpr int kHeight = 429;
constexpr int kKeyW = 70;
constexpr int kKeyH = 56;
// Key width plus a gap of 3. Ten keys from x = 4 end at 4 + 9 * 73 + 70 = 731, inside the width of
// 735.
constexpr int kPitch = 73;
constexpr int kRowDigits = 136;
constexpr int kRow1 = 195;
constexpr int kRow2 = 254;
constexpr int kRow3 = 313;
constexpr int kRow4 = 372;
// Ten candidate boxes plus the two page arrows. DrawCandidates stops at ten candidates so that
// slots 10 and 11 stay free for the arrows.
constexpr int kRegions = 12;

// A letter's position in its row string is also its offset from the row's first control id, so the
// strings, the ids and the layout in RunKeyboard must keep the same order.
const char* const kRow1Letters = "qwertyuiop";
const char* const kRow2Letters = "asdfghjkl";
const char* const kRow3Letters = "zxcvbnm";
// Symbols on the digit keys while caps is on, in key order 1 to 9, then 0: index 0 belongs to key
// 1 and index 9 to key 0.
const char* const kShiftedDigits[10] = {".", ":", "_", "*", "@", "\"", "/", "(", ")", ","};

// Everything one keyboard run needs. It lives in RunKeyboard's frame, which outlasts the modal
// dialog, so the window can hold a plain pointer to it.
struct KeyboardState {
    // The caller's buffer: read as the initial text in Open and overwritten on OK. Not owned.
    char* result = nullptr;
    // Largest text length, counted as GetWindowTextLength and UTF-8 string sizes count it; zero or
    // less sets no limit.
    int limit = 0;
    int mode = kKeyboardFull;
    int imeMode = kImeSwitchable;
    bool chinese = false;
    bool caps = false;
    int keyMark = 0;
    CPinyinDictionary dictionary;
    // Set after the first load whatever its outcome, so a missing dictionary file is not tried
    // again at every key.
    bool dictionaryTried = false;
    std::vector<PinyinCandidate> candidates;
    // For each page, the index in candidates of its first entry.
    std::vector<size_t> pages;
    int page = 0;
    // What the bar shows: the candidates' indexes and their regions; regions
    // 10 and 11 are the page arrows.
    std::vector<size_t> shown;
    // Hit boxes of the last paint, in the dialog's client coordinates. An empty box means the slot
    // is unused.
    RECT regions[kRegions] = {};
};

// The open keyboard's window, or HWND_NULL. Open sets it, and each way of closing clears it.
HWND g_keyboard = HWND_NULL;

HWND Item(HWND hDlg, int id)
{
    return GetDlgItem(hDlg, id);
}

void TypeText(HWND hDlg, int field, const std::string& text)
{
    SendMessage(Item(hDlg, field), EM_INSERTTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The first byte of a key's current label.
std::string LabelOf(HWND hDlg, int id)
{
    const std::string label = GetWindowTextString(Item(hDlg, id));
    return label.empty() ? std::string() : label.substr(0, 1);
}

// The labels are not mere decoration: Command types whatever LabelOf reads back from a key, so
// changing them here is what switches the characters typed.
void SetKeyboardCase(HWND hDlg, bool caps)
{
    for (int i = 0; i < 10; ++i) {
        // Key index 0 gives '1', index 8 gives '9' and index 9 gives '0', following the order of
        // the key row.
        char digit[2] = {static_cast<char>(i == 9 ? '0' : '1' + i), 0};
        SetWindowText(Item(hDlg, IDC_KB_DIGIT1 + i), caps ? kShiftedDigits[i] : digit);
    }
    auto label = [&](int id, char c) {
        char text[2] = {static_cast<char>(caps ? c - 'a' + 'A' : c), 0};
        SetWindowText(Item(hDlg, id), text);
    };
    for (int i = 0; kRow1Letters[i]; ++i)
        label(IDC_KB_Q + i, kRow1Letters[i]);
    for (int i = 0; kRow2Letters[i]; ++i)
        label(IDC_KB_A + i, kRow2Letters[i]);
    for (int i = 0; kRow3Letters[i]; ++i)
        label(IDC_KB_Z + i, kRow3Letters[i]);
}

void EnableDigits(HWND hDlg, bool enable)
{
    for (int i = 0; i < 10; ++i)
        EnableWindow(Item(hDlg, IDC_KB_DIGIT1 + i), enable);
}

// Drops the list together with the record of what was painted, so a tap arriving before the
// repaint finds no box that points into the old list. The syllable field is left alone.
void ClearCandidates(HWND hDlg, KeyboardState& s)
{
    s.candidates.clear();
    s.pages.clear();
    s.shown.clear();
    s.page = 0;
    for (RECT& r : s.regions)
        r = RECT {};
    InvalidateRect(hDlg, nullptr, FALSE);
}

void ClearPinyin(HWND hDlg, KeyboardState& s)
{
    SetWindowText(Item(hDlg, IDC_KB_PINYIN), "");
    ClearCandidates(hDlg, s);
}

// Rebuilds the candidates from the syllable field, loading the dictionary on first use. The
// field's text stays as it is; just the copy used for the search is cut to 250 bytes.
void Lookup(HWND hDlg, KeyboardState& s)
{
    if (!s.dictionaryTried) {
        s.dictionary.Load(CartProgramFile(kPinyinMapFile));
        s.dictionaryTried = true;
    }
    std::string syllable = GetWindowTextString(Item(hDlg, IDC_KB_PINYIN));
    if (syllable.size() > 250)
        syllable.resize(250);
    // Clearing first returns to page 0, which must hold before the new pages are stored, as the
    // old page number may lie beyond them. The repaint it asks for arrives as a later message and
    // so sees the new list.
    ClearCandidates(hDlg, s);
    s.candidates = SplitCandidates(s.dictionary.Lookup(syllable));
    s.pages = CandidatePages(s.candidates);
}

// Inserts candidate n of the page when the limit lets it in; the syllable
// and the candidates go either way.
void InsertCandidate(HWND hDlg, KeyboardState& s, size_t n)
{
    // n counts boxes on the painted page, and shown turns it into an index in the whole list. With
    // a limit of 10 and 8 bytes already typed, a character of 3 UTF-8 bytes makes 11 and is left
    // out whole.
    if (n < s.shown.size()) {
        const std::string text = GbkToUtf8(s.candidates[s.shown[n]].gb);
        const int length = GetWindowTextLength(Item(hDlg, IDC_KB_TEXT));
        if (s.limit <= 0 || length + static_cast<int>(text.size()) <= s.limit)
            TypeText(hDlg, IDC_KB_TEXT, text);
    }
    ClearPinyin(hDlg, s);
}

// Paints the current page and, as it goes, rebuilds shown and regions, which Tap and
// InsertCandidate rely on. Any change to the layout here therefore moves the touch targets with
// it.
void DrawCandidates(HWND hDlg, KeyboardState& s, HDC hdc)
{
    const RECT bar {kCandidateBarX, kCandidateBarY, kCandidateBarX + kCandidateBarW, kCandidateBarY + kCandidateBarH};
    SetBrushColor(hdc, PIXEL_lightwhite);
    FillBox(hdc, bar.left, bar.top, RECTW(bar), RECTH(bar));
    SetPenColor(hdc, PIXEL_darkgray);
    Rectangle(hdc, bar.left, bar.top, bar.right - 1, bar.bottom - 1);
    s.shown.clear();
    for (RECT& r : s.regions)
        r = RECT {};
    // No candidates: the bar stays blank, and the page lookup below would have no entry to read.
    if (s.pages.empty())
        return;
    // The bar is divided into 12 cells. A candidate takes one cell per character, and the page
    // arrows take the last two cells.
    const double cell = kCandidateBarW / 12.0;
    const size_t first = s.pages[static_cast<size_t>(s.page)];
    int used = 0;
    SetBkMode(hdc, BM_TRANSPARENT);
    SetTextColor(hdc, PIXEL_black);
    for (size_t i = first; i < s.candidates.size() && s.shown.size() < 10; ++i) {
        // Counts at least one cell, so an entry with no counted characters still gets a box. A
        // one-character entry followed by a two-character one fills cell 0, then cells 1 and 2.
        const int chars = std::max(1, s.candidates[i].chars);
        if (used + chars > kCandidatePageChars)
            break;
        const int left = bar.left + static_cast<int>(used * cell);
        const int right = bar.left + static_cast<int>((used + chars) * cell);
        RECT box {left + 2, bar.top + 4, right - 2, bar.bottom - 4};
        SetPenColor(hdc, MakePixel(200, 200, 200));
        Rectangle(hdc, box.left, box.top, box.right, box.bottom);
        // The tenth box is labelled 0, because the 0 key stands tenth in the digit row and picks
        // it.
        const int number = static_cast<int>(s.shown.size()) + 1;
        const std::string label = std::to_string(number == 10 ? 0 : number) + "." + GbkToUtf8(s.candidates[i].gb);
        DrawText(hdc, label.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        s.regions[s.shown.size()] = box;
        s.shown.push_back(i);
        used += chars;
    }
    if (s.pages.size() > 1) {
        // Slot 10 is the down arrow and slot 11 the up arrow; Tap turns them into next and
        // previous page. They are drawn just when there is more than one page.
        for (int k = 0; k < 2; ++k) {
            const int left = bar.left + static_cast<int>((10 + k) * cell);
            RECT box {left + 2, bar.top + 4, bar.left + static_cast<int>((11 + k) * cell) - 2, bar.bottom - 4};
            SetPenColor(hdc, MakePixel(200, 200, 200));
            Rectangle(hdc, box.left, box.top, box.right, box.bottom);
            DrawText(hdc, k == 0 ? "\xE2\x96\xBC" : "\xE2\x96\xB2", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            s.regions[10 + k] = box;
        }
    }
}

void TurnPage(HWND hDlg, KeyboardState& s, int delta)
{
    const int last = static_cast<int>(s.pages.size()) - 1;
    // Stops at the first and last page instead of wrapping. Without pages last is -1, and the
    // inner max keeps the range valid, giving page 0.
    s.page = std::clamp(s.page + delta, 0, std::max(0, last));
    InvalidateRect(hDlg, nullptr, FALSE);
}

bool LetterKey(int id)
{
    return (id >= IDC_KB_Q && id <= IDC_KB_Q + 9) || (id >= IDC_KB_A && id <= IDC_KB_A + 8) ||
           (id >= IDC_KB_Z && id <= IDC_KB_Z + 6);
}

bool DigitKey(int id)
{
    return id >= IDC_KB_DIGIT1 && id <= IDC_KB_DIGIT1 + 9;
}

// Acts on one clicked key. Keys that return early skip the lookup at the end; typing and backspace
// fall through to it, since they may have changed the syllable.
void Command(HWND hDlg, KeyboardState& s, int id)
{
    if (id == IDC_KB_OK) {
        g_keyboard = HWND_NULL;
        // The copy must come before EndDialog, while the edit field is still there to read. The
        // caller's buffer has to hold kKeyboardTextSize bytes, whatever the limit. Cancel below
        // leaves it untouched.
        GetDlgItemText(hDlg, IDC_KB_TEXT, s.result, kKeyboardTextSize);
        EndDialog(hDlg, IDC_KB_OK);
        return;
    }
    if (id == IDCANCEL) {
        g_keyboard = HWND_NULL;
        EndDialog(hDlg, IDCANCEL);
        return;
    }
    // Caps suspends pinyin without leaving Chinese: letters then go straight into the text as
    // capitals.
    const bool pinyin = s.chinese && !s.caps;
    if (id == IDC_KB_CAPS) {
        s.caps = !s.caps;
        SetKeyboardCase(hDlg, s.caps);
        // In this mode the digit keys are usable just while caps makes them symbols.
        if (s.mode == kKeyboardNoDigits)
            EnableDigits(hDlg, s.caps);
        ClearPinyin(hDlg, s);
        return;
    }
    if (id == IDC_KB_LANGUAGE) {
        if (s.imeMode != kImeSwitchable)
            return;
        s.chinese = !s.chinese;
        SetWindowText(Item(hDlg, IDC_KB_LANGUAGE), s.chinese ? "CN" : "EN");
        if (!s.chinese)
            ClearPinyin(hDlg, s);
        return;
    }
    if (id == IDC_KB_PREVPAGE || id == IDC_KB_NEXTPAGE) {
        TurnPage(hDlg, s, id == IDC_KB_NEXTPAGE ? 1 : -1);
        return;
    }
    if (id == IDC_KB_SPACE) {
        TypeText(hDlg, IDC_KB_TEXT, " ");
        return;
    }
    if (DigitKey(id)) {
        // With candidates listed, a digit picks instead of typing: key 1 gives index 0 and key 0
        // gives index 9. A digit beyond the boxes shown inserts nothing but still clears the
        // syllable.
        if (pinyin && !s.candidates.empty()) {
            InsertCandidate(hDlg, s, static_cast<size_t>(id - IDC_KB_DIGIT1));
            return;
        }
        TypeText(hDlg, IDC_KB_TEXT, LabelOf(hDlg, id));
    } else if (LetterKey(id)) {
        TypeText(hDlg, pinyin ? IDC_KB_PINYIN : IDC_KB_TEXT, LabelOf(hDlg, id));
    } else if (id == IDC_KB_BACKSPACE) {
        // Backspace eats the unfinished syllable first and reaches the text once the syllable is
        // empty. The edit control does the deleting itself on the key-down message; as that is
        // sent, not queued, the lookup below reads the shortened syllable.
        const bool syllable = s.chinese && GetWindowTextLength(Item(hDlg, IDC_KB_PINYIN)) > 0;
        if (syllable)
            ClearCandidates(hDlg, s);
        SendMessage(Item(hDlg, syllable ? IDC_KB_PINYIN : IDC_KB_TEXT), MSG_KEYDOWN, SCANCODE_BACKSPACE, 0);
    } else {
        return;
    }
    if (s.chinese)
        Lookup(hDlg, s);
}

// Finds the painted box under the point. Right and bottom edges are outside the box, and empty
// boxes are skipped.
void Tap(HWND hDlg, KeyboardState& s, int x, int y)
{
    for (int k = 0; k < kRegions; ++k) {
        const RECT& r = s.regions[k];
        if (RECTW(r) <= 0 || x < r.left || x >= r.right || y < r.top || y >= r.bottom || s.candidates.empty())
            continue;
        if (k == 10)
            TurnPage(hDlg, s, 1);
        else if (k == 11)
            TurnPage(hDlg, s, -1);
        else
            InsertCandidate(hDlg, s, static_cast<size_t>(k));
        // Must stop after the first hit: the action may have cleared the regions this loop walks.
        return;
    }
}

// The keys in rows, for moving the focus with the arrow keys.
std::vector<std::vector<int>> KeyRows()
{
    // Mirrors the rows and the left-to-right order that RunKeyboard lays out. A key added there
    // needs an entry here, or the arrow keys cannot reach it.
    std::vector<std::vector<int>> rows(5);
    for (int i = 0; i < 10; ++i)
        rows[0].push_back(IDC_KB_DIGIT1 + i);
    for (int i = 0; i < 10; ++i)
        rows[1].push_back(IDC_KB_Q + i);
    for (int i = 0; i < 9; ++i)
        rows[2].push_back(IDC_KB_A + i);
    rows[3].push_back(IDC_KB_LANGUAGE);
    for (int i = 0; i < 7; ++i)
        rows[3].push_back(IDC_KB_Z + i);
    rows[3].push_back(IDC_KB_BACKSPACE);
    rows[4] = {IDC_KB_PREVPAGE, IDC_KB_NEXTPAGE, IDC_KB_CAPS, IDC_KB_SPACE, IDC_KB_OK};
    return rows;
}

// Arrow keys walk the keys: left and right along the row (wrapping), up and
// down to the nearest enabled key of the next row (wrapping over the rows).
bool MoveKeyFocus(HWND hDlg, int key)
{
    const int focused = FocusedId(hDlg);
    if (focused == IDC_KB_TEXT && (key == SCANCODE_CURSORBLOCKLEFT || key == SCANCODE_CURSORBLOCKRIGHT))
        return false; // the field moves its caret
    const auto rows = KeyRows();
    // Starting point when the focus is on none of the keys, as in the text field: the OK key, last
    // in the bottom row.
    int row = 4, column = 4;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto at = std::find(rows[r].begin(), rows[r].end(), focused);
        if (at != rows[r].end()) {
            row = static_cast<int>(r);
            column = static_cast<int>(at - rows[r].begin());
        }
    }
    auto usable = [&](int id) { return IsWindowEnabled(Item(hDlg, id)) && IsWindowVisible(Item(hDlg, id)); };
    if (key == SCANCODE_CURSORBLOCKLEFT || key == SCANCODE_CURSORBLOCKRIGHT) {
        const auto& keys = rows[static_cast<size_t>(row)];
        const int n = static_cast<int>(keys.size());
        for (int step = 1; step <= n; ++step) {
            // The left case adds n * step before subtracting step, so the remainder is never taken
            // of a negative number. From column 0 of 10, step 1 gives 9 and step 2 gives 18 % 10 =
            // 8. Step n comes back to the starting key.
            const int c = (column + (key == SCANCODE_CURSORBLOCKRIGHT ? step : n * step - step)) % n;
            if (usable(keys[static_cast<size_t>(c)])) {
                FocusControl(hDlg, keys[static_cast<size_t>(c)]);
                return true;
            }
        }
        return true;
    }
    RECT from {};
    GetWindowRect(Item(hDlg, rows[static_cast<size_t>(row)][static_cast<size_t>(column)]), &from);
    const int x = (from.left + from.right) / 2;
    for (int step = 1; step <= 5; ++step) {
        // Same wrap over the five rows: up from row 0 gives (0 + 5 - 1) % 5 = 4. A row without a
        // usable key is passed over.
        const int r = (row + (key == SCANCODE_CURSORBLOCKDOWN ? step : 5 * step - step)) % 5;
        int best = -1, bestDistance = 1 << 30;
        for (int id : rows[static_cast<size_t>(r)]) {
            if (!usable(id))
                continue;
            RECT to {};
            GetWindowRect(Item(hDlg, id), &to);
            // Compares horizontal centres. Going down from W, centred at 112, A at 74 is 38 away
            // and S at 147 is 35 away, so S gets the focus. On a tie the key further left wins.
            const int distance = std::abs((to.left + to.right) / 2 - x);
            if (distance < bestDistance) {
                best = id;
                bestDistance = distance;
            }
        }
        if (best >= 0) {
            FocusControl(hDlg, best);
            return true;
        }
    }
    return true;
}

// Prepares the controls once they exist. The limit is set before the initial text goes in, so that
// it is in force for that text too.
void Open(HWND hDlg, KeyboardState& s)
{
    g_keyboard = hDlg;
    const HWND text = Item(hDlg, IDC_KB_TEXT);
    if (s.limit > 0)
        SendMessage(text, EM_LIMITTEXT, static_cast<WPARAM>(s.limit), 0);
    SendMessage(text, EM_INSERTTEXT, 0, reinterpret_cast<LPARAM>(s.result));
    s.caps = false;
    SetKeyboardCase(hDlg, false);
    if (s.mode == kKeyboardNumbers) {
        // Walks the id range and skips ids that have no control. Backspace stays enabled so that a
        // number can be corrected.
        for (int id = IDC_KB_Q; id <= IDC_KB_SPACE; ++id) {
            const HWND key = Item(hDlg, id);
            if (key != HWND_NULL && key != HWND_INVALID && id != IDC_KB_BACKSPACE)
                EnableWindow(key, FALSE);
        }
    } else if (s.mode == kKeyboardNoDigits) {
        EnableDigits(hDlg, false);
    }
    // Pinyin needs both the Chinese interface language and a caller that allows switching.
    // Otherwise the mode is forced to English, which also makes the language key do nothing in
    // Command.
    if (std::strcmp(g_Settings.language, "Chinese") == 0 && s.imeMode == kImeSwitchable) {
        s.chinese = true;
        SetWindowText(Item(hDlg, IDC_KB_LANGUAGE), "CN");
    } else {
        s.imeMode = kImeEnglishOnly;
        s.chinese = false;
        SetWindowText(Item(hDlg, IDC_KB_LANGUAGE), "EN");
    }
    s.page = 0;
    FocusControl(hDlg, IDC_KB_OK);
}

LRESULT KeyboardDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until MSG_INITDIALOG has stored the pointer, hence the checks in the cases below.
    auto* s = static_cast<KeyboardState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        s = reinterpret_cast<KeyboardState*>(lParam);
        SetWindowUserData(hDlg, s);
        Open(hDlg, *s);
        // Returning 0 tells the dialog code to keep the focus that Open put on OK.
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 0, 0, kWidth - 1, kHeight - 1);
        if (s != nullptr)
            DrawCandidates(hDlg, *s, hdc);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_LBUTTONDOWN:
    // The second of two quick taps arrives as a double click; handling it alike keeps it from
    // being lost.
    case MSG_LBUTTONDBLCLK:
        if (s != nullptr)
            Tap(hDlg, *s, LOSWORD(static_cast<uintptr_t>(lParam)), HISWORD(static_cast<uintptr_t>(lParam)));
        return 0;
    case MSG_COMMAND:
        // Cancel is accepted with whatever notification code it carries. The two edit fields are
        // filtered out below, as their notifications are not key presses.
        if (s != nullptr && (HIWORD(wParam) == BN_CLICKED || LOWORD(wParam) == IDCANCEL)) {
            const int id = static_cast<int>(LOWORD(wParam));
            if (id != IDC_KB_TEXT && id != IDC_KB_PINYIN)
                Command(hDlg, *s, id);
        }
        return 0;
    case MSG_KEYUP: {
        if (s == nullptr)
            break;
        const int key = static_cast<int>(LOWORD(wParam));
        if (key >= 2 && key <= 8) {
            // Battery reports belong to the keyboard's owner.
            const HWND owner = GetHosting(hDlg);
            if (owner != HWND_NULL && owner != HWND_INVALID)
                SendMessage(owner, MSG_KEYUP, wParam, lParam);
            return 0;
        }
        if (ShellCommonKeyUp(hDlg, wParam, lParam, s->keyMark))
            return 0;
        if (key == SCANCODE_CURSORBLOCKUP || key == SCANCODE_CURSORBLOCKDOWN || key == SCANCODE_CURSORBLOCKLEFT ||
            key == SCANCODE_CURSORBLOCKRIGHT) {
            // False means the text field has the focus and the key is left or right; the message
            // then goes on to the default handling.
            if (MoveKeyFocus(hDlg, key))
                return 0;
        }
        break;
    }
    case MSG_CHAR:
        // A number takes digits alone: the key board's E, P and M type
        // nothing into it.
        if (s != nullptr && s->mode == kKeyboardNumbers && (wParam < '0' || wParam > '9'))
            return 0;
        break;
    case MSG_DESTROY:
        if (g_keyboard == hDlg)
            g_keyboard = HWND_NULL;
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// Lets other code find the open keyboard; HWND_NULL when there is none.
HWND GetKeyboardWindow()
{
    return g_keyboard;
}

// Blocks until the keyboard closes. The text must be a terminated string on entry, as it is shown
// for editing.
int RunKeyboard(HWND owner, char* text, int limit, int mode, int imeMode, bool masked)
{
    std::vector<CTRLDATA> controls;
    const DWORD key = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    const DWORD echo = WS_VISIBLE | WS_TABSTOP | (masked ? ES_PASSWORD : 0);
    controls.push_back({CTRL_SLEDIT, echo, 1, 4, 726, 51, IDC_KB_TEXT, "", 0, 0});
    controls.push_back({CTRL_SLEDIT, WS_VISIBLE, 4, 55, 726, 25, IDC_KB_PINYIN, "", 0, 0});
    // Digit and letter keys start without captions; Open fills them in through SetKeyboardCase.
    for (int i = 0; i < 10; ++i)
        controls.push_back({CTRL_BUTTON, key, 4 + i * kPitch, kRowDigits, kKeyW, kKeyH, IDC_KB_DIGIT1 + i, "", 0, 0});
    for (int i = 0; i < 10; ++i)
        controls.push_back({CTRL_BUTTON, key, 4 + i * kPitch, kRow1, kKeyW, kKeyH, IDC_KB_Q + i, "", 0, 0});
    for (int i = 0; i < 9; ++i)
        controls.push_back({CTRL_BUTTON, key, 39 + i * kPitch, kRow2, kKeyW, kKeyH, IDC_KB_A + i, "", 0, 0});
    controls.push_back({CTRL_BUTTON, key, 4, kRow3, kKeyW, kKeyH, IDC_KB_LANGUAGE, "CN", 0, 0});
    for (int i = 0; i < 7; ++i)
        controls.push_back({CTRL_BUTTON, key, 77 + i * kPitch, kRow3, kKeyW, kKeyH, IDC_KB_Z + i, "", 0, 0});
    // Wide keys cover whole pitches: 143 is two keys and one gap, and the 289 of the space bar is
    // four keys and three gaps, which keeps the right edge at 731.
    controls.push_back({CTRL_BUTTON, key, 588, kRow3, 143, kKeyH, IDC_KB_BACKSPACE, "Bkspace", 0, 0});
    controls.push_back({CTRL_BUTTON, key, 4, kRow4, kKeyW, kKeyH, IDC_KB_PREVPAGE, "-", 0, 0});
    controls.push_back({CTRL_BUTTON, key, 77, kRow4, kKeyW, kKeyH, IDC_KB_NEXTPAGE, "=", 0, 0});
    controls.push_back({CTRL_BUTTON, key, 150, kRow4, 143, kKeyH, IDC_KB_CAPS, "Caps", 0, 0});
    controls.push_back({CTRL_BUTTON, key, 296, kRow4, 289, kKeyH, IDC_KB_SPACE, "Space", 0, 0});
    controls.push_back({CTRL_BUTTON, key, 588, kRow4, 143, kKeyH, IDC_KB_OK, "OK", 0, 0});
    // Takes the count and address of the controls, so all of them must have been added by now; a
    // later push_back could move the array.
    DLGTEMPLATE dialog {WS_VISIBLE,      0,
                        kKeyboardX,      kKeyboardY,
                        kWidth,          kHeight,
                        "Input Dialog",  nullptr,
                        nullptr,         static_cast<int>(controls.size()),
                        controls.data(), 0};
    KeyboardState state;
    state.result = text;
    state.limit = limit;
    state.mode = mode;
    // A hidden text is typed letter by letter: no syllable shows in clear.
    state.imeMode = masked ? kImeEnglishOnly : imeMode;
    const int result = DialogBoxIndirectParam(&dialog, owner, KeyboardDlgProc, reinterpret_cast<LPARAM>(&state));
    g_keyboard = HWND_NULL;
    // Any result other than OK, a failure to open the dialog included, is reported as cancel.
    return result == IDC_KB_OK ? IDC_KB_OK : IDCANCEL;
}
