/*
 * Runs a modal on-screen keyboard that edits a caller's text buffer. RussianKeyboardDialog builds
 * one button per key and hands a RussianState on its stack to the dialog procedure, which sends
 * clicks to Press and arrow keys to Move. A key is known by its row and column, from which KeyId
 * makes the control id and Current the label, so switching layout or case only relabels the
 * buttons. The text being edited lives in the edit control and reaches the caller's buffer only
 * when OK is pressed. Layout and case are file globals, shared by all openings.
 */
#include "cart/shell/RussianKeyboard.h"

#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/Keyboard.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 711;
constexpr int kHeight = 351;
constexpr int kRows = 5;
// Keys in each row. Loops over a layout must stop here, because the places beyond are null
// pointers. Press finds the layout, caps, Back, space and OK keys by position, so each layout has
// to keep them in the same places.
constexpr int kRowLength[kRows] = {12, 12, 11, 11, 3};

using Layout = std::array<std::array<const char*, 12>, kRows>;

// Russian lower, Russian upper, English lower, English upper.
const Layout kLayouts[4] = {
    {{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "`", "~"},
      {"й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "х", "ъ"},
      {"ф", "ы", "в", "а", "п", "р", "о", "л", "д", "ж", "э", nullptr},
      {"RUS", "я", "ч", "с", "м", "и", "т", "ь", "б", "ю", "Back", nullptr},
      {"caps", "Пробел", "OK", nullptr}}},
    {{{".", ":", "_", "*", "@", "\"", "/", "(", ")", ",", "-", "="},
      {"Й", "Ц", "У", "К", "Е", "Н", "Г", "Ш", "Щ", "З", "Х", "Ъ"},
      {"Ф", "Ы", "В", "А", "П", "Р", "О", "Л", "Д", "Ж", "Э", nullptr},
      {"RUS", "Я", "Ч", "С", "М", "И", "Т", "Ь", "Б", "Ю", "Back", nullptr},
      {"CAPS", "Пробел", "OK", nullptr}}},
    {{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "="},
      {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "[", "]"},
      {"a", "s", "d", "f", "g", "h", "j", "k", "l", ";", "'", nullptr},
      {"ENG", "z", "x", "c", "v", "b", "n", "m", ",", ".", "Back", nullptr},
      {"caps", "Space", "OK", nullptr}}},
    {{{"!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "_", "+"},
      {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}"},
      {"A", "S", "D", "F", "G", "H", "J", "K", "L", ":", "\"", nullptr},
      {"ENG", "Z", "X", "C", "V", "B", "N", "M", "<", ">", "Back", nullptr},
      {"CAPS", "Space", "OK", nullptr}}},
};

// Kept from one opening to the next.
int g_english = 0; // 0 Russian
// Holds 0 or 1, as g_english does, because both are switched with the ! operator; Current relies
// on that for its index.
int g_caps = 0;

// The data of one opening. result points to the caller's buffer and is not owned; limit counts
// bytes, not characters.
struct RussianState {
    char* result = nullptr;
    int limit = 0;
    bool numbersOnly = false;
    int keyMark = 0;
};

// Gives each row its own block of 0x100 ids, so no two keys collide: Back at row 3, column 10 is
// 0x150A, and OK at row 4, column 2 is 0x1602.
int KeyId(int row, int column)
{
    return 0x1200 + 0x100 * row + column;
}

const Layout& Current()
{
    // English with caps gives 2 + 1 = 3, the last layout.
    return kLayouts[(g_english ? 2 : 0) + (g_caps ? 1 : 0)];
}

// Goes by position alone. With caps on, these places carry signs, so a numbers-only opening has to
// switch caps off; the language does not matter, as both lower-case layouts have the digits here.
bool IsDigitKey(int row, int column)
{
    return row == 0 && column < 10;
}

void Relabel(HWND hDlg)
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kRowLength[r]; ++c)
            SetDlgItemText(hDlg, KeyId(r, c), Current()[r][c]);
}

std::string Text(HWND hDlg)
{
    return GetWindowTextString(GetDlgItem(hDlg, IDC_KB_TEXT));
}

void SetText(HWND hDlg, const RussianState& s, std::string text)
{
    // A text over the limit is refused whole, so no character is cut in half. With a limit of 5
    // and two Cyrillic letters (4 bytes) entered, a third would make 6 and is dropped, while a
    // Latin letter still fits.
    if (s.limit > 0 && static_cast<int>(text.size()) > s.limit)
        return;
    SetDlgItemText(hDlg, IDC_KB_TEXT, text.c_str());
}

// The first character of a label, as UTF-8.
std::string FirstCharacter(const char* label)
{
    const std::string text = label;
    if (text.empty())
        return text;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    // The lead byte tells how many bytes the character has: "й" starts with 0xD0, so 2 bytes are
    // taken, while "q" lies below 0xC0 and takes 1.
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.substr(0, length);
}

// Handles the special keys by position first; whatever is left adds a character to the end of the
// text.
void Press(HWND hDlg, RussianState& s, int row, int column)
{
    if (row == 3 && column == 0) {
        g_english = !g_english;
        Relabel(hDlg);
        return;
    }
    if (row == 4 && column == 0) {
        g_caps = !g_caps;
        Relabel(hDlg);
        return;
    }
    if (row == 4 && column == 2) {
        const std::string text = Text(hDlg);
        // Clipped to leave room for the terminator, so the caller's buffer must hold
        // kKeyboardTextSize bytes whatever the limit is.
        std::snprintf(s.result, kKeyboardTextSize, "%s", text.substr(0, kKeyboardTextSize - 1).c_str());
        EndDialog(hDlg, IDC_KB_OK);
        return;
    }
    std::string text = Text(hDlg);
    if (row == 3 && column == 10) {
        // Back: the last character (all of its bytes).
        size_t end = text.size();
        // Steps back over the continuation bytes (10xxxxxx), then the resize drops the lead byte
        // too. For "aй", the bytes 61 D0 B9, end goes from 3 to 2 and the text is cut to 1 byte,
        // "a". An empty text stays empty.
        while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80)
            --end;
        text.resize(end > 0 ? end - 1 : 0);
        // Does not go through SetText, which would refuse a shortened text that is still over the
        // limit.
        SetDlgItemText(hDlg, IDC_KB_TEXT, text.c_str());
        return;
    }
    text += row == 4 && column == 1 ? std::string(" ") : FirstCharacter(Current()[row][column]);
    SetText(hDlg, s, text);
}

// Where the arrow keys move the focus from (row, column).
void Move(const RussianState& s, int key, int& row, int& column)
{
    // Three stops are left here: the digits, Back and OK. Down goes round them in that order and
    // up in reverse, coming back to the digits at column 9, the "0" key. Left and right move only
    // among the digits, where adding 9 modulo 10 is one step back.
    if (s.numbersOnly) {
        const bool digit = IsDigitKey(row, column);
        const bool back = row == 3 && column == 10;
        if (key == SCANCODE_CURSORBLOCKLEFT || key == SCANCODE_CURSORBLOCKRIGHT) {
            if (digit)
                column = (column + (key == SCANCODE_CURSORBLOCKRIGHT ? 1 : 9)) % 10;
            return;
        }
        const bool up = key == SCANCODE_CURSORBLOCKUP;
        if (digit) {
            row = up ? 4 : 3;
            column = up ? 2 : 10;
        } else if (back) {
            row = up ? 0 : 4;
            column = up ? 9 : 2;
        } else {
            row = up ? 3 : 0;
            column = up ? 10 : 9;
        }
        return;
    }
    if (key == SCANCODE_CURSORBLOCKLEFT || key == SCANCODE_CURSORBLOCKRIGHT) {
        const int n = kRowLength[row];
        // Adding n - 1 modulo n steps left without going negative: from column 0 of an 11-key row
        // it lands on column 10.
        column = (column + (key == SCANCODE_CURSORBLOCKRIGHT ? 1 : n - 1)) % n;
        return;
    }
    // The bottom row has three wide keys, so its columns are translated on the way out and in.
    // Columns 0 and 1 lead to caps, 2 to 9 to the space bar, and 10 and 11 to OK. The way back is
    // not exact: down from column 5 reaches the space bar, and up again lands on column 2.
    static const int kFromRow4[3] = {0, 2, 10};
    static const int kIntoRow4[12] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2};
    // Has to happen before row changes, since the table is meant for the column in the bottom row.
    if (row == 4)
        column = kFromRow4[column];
    row = (row + (key == SCANCODE_CURSORBLOCKDOWN ? 1 : kRows - 1)) % kRows;
    if (row == 4)
        column = kIntoRow4[std::min(column, 11)];
    else if (row >= 2 && column == 11)
        column = 10;
}

// Leaves row and column as they were when the id belongs to no key, so a caller can set a default
// beforehand.
bool FindKey(int id, int& row, int& column)
{
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kRowLength[r]; ++c)
            if (KeyId(r, c) == id) {
                row = r;
                column = c;
                return true;
            }
    return false;
}

LRESULT RussianKeyboardProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* s = static_cast<RussianState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG:
        s = reinterpret_cast<RussianState*>(lParam);
        SetWindowUserData(hDlg, s);
        if (s->numbersOnly) {
            // Must come before Relabel, so that the top row shows digits and not signs.
            g_caps = 0;
            for (int r = 0; r < kRows; ++r)
                for (int c = 0; c < kRowLength[r]; ++c) {
                    const bool usable = IsDigitKey(r, c) || (r == 3 && c == 10) || (r == 4 && c == 2);
                    EnableWindow(GetDlgItem(hDlg, KeyId(r, c)), usable);
                }
        }
        Relabel(hDlg);
        if (s->limit > 0)
            SendDlgItemMessage(hDlg, IDC_KB_TEXT, EM_LIMITTEXT, static_cast<WPARAM>(s->limit), 0);
        SetDlgItemText(hDlg, IDC_KB_TEXT, s->result);
        FocusControl(hDlg, KeyId(4, 2));
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        SetPenColor(hdc, PIXEL_lightgray);
        Rectangle(hdc, 0, 0, kWidth - 1, kHeight - 1);
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_COMMAND: {
        // Messages can arrive before MSG_INITDIALOG has stored the state; they go to the default
        // handler.
        if (s == nullptr)
            break;
        const int id = static_cast<int>(LOWORD(wParam));
        if (id == IDC_KB_TEXT) {
            // Passes the focus on to OK, so the edit control never keeps it and the arrow keys
            // start from a key.
            if (HIWORD(wParam) == EN_SETFOCUS)
                FocusControl(hDlg, KeyId(4, 2));
            return 0;
        }
        if (id == IDCANCEL) {
            EndDialog(hDlg, IDCANCEL);
            return 0;
        }
        int row = 0, column = 0;
        if (HIWORD(wParam) == BN_CLICKED && FindKey(id, row, column))
            Press(hDlg, *s, row, column);
        return 0;
    }
    case MSG_KEYDOWN: {
        if (s == nullptr)
            break;
        const int key = static_cast<int>(wParam);
        if (key != SCANCODE_CURSORBLOCKLEFT && key != SCANCODE_CURSORBLOCKRIGHT && key != SCANCODE_CURSORBLOCKUP &&
            key != SCANCODE_CURSORBLOCKDOWN)
            break;
        // OK is the starting point when the focus is on none of the keys.
        int row = 4, column = 2;
        FindKey(FocusedId(hDlg), row, column);
        Move(*s, key, row, column);
        FocusControl(hDlg, KeyId(row, column));
        return 0;
    }
    case MSG_KEYUP:
        if (s != nullptr && ShellCommonKeyUp(hDlg, wParam, lParam, s->keyMark))
            return 0;
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// Offers the movement rules without a dialog; Move reads nothing but numbersOnly from the state.
void RussianKeyMove(bool numbersOnly, int key, int& row, int& column)
{
    RussianState s;
    s.numbersOnly = numbersOnly;
    Move(s, key, row, column);
}

int RussianKeyboardDialog(HWND owner, char* text, int limit, bool numbersOnly, bool masked)
{
    std::vector<CTRLDATA> controls;
    controls.push_back({CTRL_SLEDIT, WS_VISIBLE | (masked ? ES_PASSWORD : 0), 3, 3, 705, 50, IDC_KB_TEXT, "", 0, 0});
    const DWORD key = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    for (int r = 0; r < kRows; ++r) {
        // Keys are 56 high with a gap of 3, hence the step of 59. The last row starts at 292 and
        // ends at 348, 3 short of kHeight.
        const int y = 56 + 59 * r;
        if (r == 4) {
            controls.push_back({CTRL_BUTTON, key, 3, y, 115, 56, KeyId(4, 0), "", 0, 0});
            controls.push_back({CTRL_BUTTON, key, 121, y, 469, 56, KeyId(4, 1), "", 0, 0});
            controls.push_back({CTRL_BUTTON, key, 593, y, 115, 56, KeyId(4, 2), "", 0, 0});
            continue;
        }
        for (int c = 0; c < kRowLength[r]; ++c) {
            // Row 2 is indented and row 3 starts with a key 84 wide, and both end at the same
            // edge: 31 + 590 + 56 = 677 and 90 + 531 + 56 = 677.
            int x = (r == 2 ? 31 : 3) + 59 * c;
            int w = 56;
            if (r == 3) {
                x = c == 0 ? 3 : 90 + 59 * (c - 1);
                w = c == 0 ? 84 : 56;
            }
            controls.push_back({CTRL_BUTTON, key, x, y, w, 56, KeyId(r, c), "", 0, 0});
        }
    }
    // Takes controls.data() only after the last push_back, since a growing vector may move its
    // elements.
    DLGTEMPLATE dialog {WS_VISIBLE,
                        0,
                        151,
                        139,
                        kWidth,
                        kHeight,
                        "Input Dialog",
                        nullptr,
                        nullptr,
                        static_cast<int>(controls.size()),
                        controls.data(),
                        0};
    RussianState state;
    state.result = text;
    state.limit = limit;
    state.numbersOnly = numbersOnly;
    // The keyboard walks its rows itself, on the key-downs: the toolkit's
    // moves would take a second step on the key-ups.
    const BOOL arrows = SetDialogArrowKeys(FALSE);
    const int result = DialogBoxIndirectParam(&dialog, owner, RussianKeyboardProc, reinterpret_cast<LPARAM>(&state));
    // The setting reaches beyond this dialog, so the earlier value is put back however the dialog
    // ended.
    SetDialogArrowKeys(arrows);
    return result == IDC_KB_OK ? IDC_KB_OK : IDCANCEL;
}
