/*
 * Runs a modal dialog in which the user picks a date on a drawn month calendar and a time in spin
 * boxes, and sets the system clock when OK is clicked. One heap-allocated state hangs on the
 * dialog window from MSG_INITDIALOG to MSG_DESTROY, and the calendar's own window procedure
 * reaches it through its parent. Year, month and day are edited in that state, while an edited
 * time stays in the boxes until OK reads it. Popup pickers report back by message, and the state
 * remembers which field they serve. Until the user edits the time, a timer keeps the boxes in step
 * with the clock.
 */
#include "cart/shell/DateTimeDialog.h"

#include "cart/base/CartLog.h"
#include "cart/base/UiTextTable.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/PopupSelect.h"
#include "cart/shell/SystemClock.h"
#include "cart/shell/ValuePicker.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 491;
constexpr int kHeight = 530;
constexpr int kFocusHolder = 43981;

// The index is tm_mon, 0 to 11, and also the row in the month box and in the popup list.
const char* const kMonthKeys[12] = {"January", "Febuary", "March",     "April",   "May",      "June",
                                    "July",    "August",  "September", "October", "November", "December"};
// The index is both the weekday, with Sunday as 0, and the calendar column.
const char* const kDayKeys[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

struct DateDialogState {
    // tm_mday may exceed the length of the chosen month, so read it through SelectedDay. The time
    // in here is the last one taken from the clock, not what the user entered.
    struct tm date {};
    bool calendarFocus = false;
    // Stops ClockTick from overwriting the user's time; Default clears it again.
    bool timeEdited = false;
    // Shared by the dialog's and the calendar's key handling, so a key sequence is followed across
    // both.
    int keyMark = 0;
    int pickerField = 0; // the field whose picker is open; 0 none
    // The procedure that CalendarProc replaced; messages it does not handle go on to it.
    WNDPROC calendarProc = nullptr;
    bool settingFields = false; // our own changes are no edits
};

// 2024 is a leap year by the first test and 2000 by the last, while 2100 fails both: it divides by
// 100 but not by 400.
bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

void NowOrFallback(struct tm& date)
{
    const time_t now = time(nullptr);
    localtime_r(&now, &date);
    // mktime rewrites the struct it is given, so the test runs on a copy.
    struct tm probe = date;
    if (mktime(&probe) == static_cast<time_t>(-1)) {
        date = {};
        date.tm_year = 2006 - 1900;
        // Months count from 0, so the fallback is 10 November 2006, 01:01:01. The -1 in tm_isdst
        // below leaves it to mktime whether summer time applies.
        date.tm_mon = 10;
        date.tm_mday = 10;
        date.tm_hour = 1;
        date.tm_min = 1;
        date.tm_sec = 1;
        date.tm_isdst = -1;
        mktime(&date);
    }
}

DateDialogState* StateOf(HWND hDlg)
{
    return static_cast<DateDialogState*>(GetWindowUserData(hDlg));
}

// With 31 January selected, a change to February 2025 gives 28, yet tm_mday keeps 31, so going on
// to March shows 31 again. tm_mon must stay within 0 to 11: otherwise DaysInMonth gives 0 and
// std::clamp gets an upper bound below its lower one.
int SelectedDay(const DateDialogState& s)
{
    return std::clamp(s.date.tm_mday, 1, DaysInMonth(s.date.tm_year + 1900, s.date.tm_mon + 1));
}

void RedrawCalendar(HWND hDlg)
{
    InvalidateRect(GetDlgItem(hDlg, IDC_DATE_CALENDAR), nullptr, TRUE);
}

void SetSpin(HWND hDlg, int id, int value)
{
    SendDlgItemMessage(hDlg, id, CB_SETSPINVALUE, static_cast<WPARAM>(value), 0);
}

int Spin(HWND hDlg, int id)
{
    return static_cast<int>(SendDlgItemMessage(hDlg, id, CB_GETSPINVALUE, 0, 0));
}

void SetFields(HWND hDlg, DateDialogState& s)
{
    // While this is set, MSG_COMMAND ignores CBN_SELCHANGE. Without it, filling the time boxes
    // could count as an edit and stop the running clock.
    s.settingFields = true;
    SendDlgItemMessage(hDlg, IDC_DATE_MONTH, CB_SETCURSEL, static_cast<WPARAM>(s.date.tm_mon), 0);
    SetSpin(hDlg, IDC_DATE_YEAR, s.date.tm_year + 1900);
    SetSpin(hDlg, IDC_DATE_HOUR, s.date.tm_hour);
    SetSpin(hDlg, IDC_DATE_MINUTE, s.date.tm_min);
    SetSpin(hDlg, IDC_DATE_SECOND, s.date.tm_sec);
    s.settingFields = false;
    RedrawCalendar(hDlg);
}

void FillTexts(HWND hDlg)
{
    const HWND month = GetDlgItem(hDlg, IDC_DATE_MONTH);
    // Read before the list is emptied, so that a language change keeps the month. With nothing
    // selected yet the box answers with a negative value, which becomes January below.
    const int current = static_cast<int>(SendMessage(month, CB_GETCURSEL, 0, 0));
    SendMessage(month, CB_RESETCONTENT, 0, 0);
    for (const char* key : kMonthKeys)
        SendMessage(month, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(UiText(TextGroup::DateTime, key)));
    SendMessage(month, CB_SETCURSEL, static_cast<WPARAM>(std::max(0, current)), 0);
    // The translated unit is glued to a printf-style format, so hour 7 shows as 07 followed by the
    // unit.
    const std::string hh = std::string("%02d ") + UiText(TextGroup::MainMenu, "HH");
    const std::string mm = std::string("%02d ") + UiText(TextGroup::MainMenu, "MM");
    const std::string ss = std::string("%02d ") + UiText(TextGroup::MainMenu, "SS");
    SendDlgItemMessage(hDlg, IDC_DATE_HOUR, CB_SETSPINFORMAT, 0, reinterpret_cast<LPARAM>(hh.c_str()));
    SendDlgItemMessage(hDlg, IDC_DATE_MINUTE, CB_SETSPINFORMAT, 0, reinterpret_cast<LPARAM>(mm.c_str()));
    SendDlgItemMessage(hDlg, IDC_DATE_SECOND, CB_SETSPINFORMAT, 0, reinterpret_cast<LPARAM>(ss.c_str()));
    SetDlgItemText(hDlg, IDC_DATE_OK, UiText(TextGroup::Buttons, "OK"));
    SetDlgItemText(hDlg, IDC_DATE_DEFAULT, UiText(TextGroup::Buttons, "Default"));
    SetDlgItemText(hDlg, IDC_DATE_CANCEL, UiText(TextGroup::Buttons, "Cancel"));
}

void ClosePicker(HWND hDlg, DateDialogState& s, bool refocus)
{
    if (s.pickerField == 0)
        return;
    const int field = s.pickerField;
    // Cleared before the picker is closed, so a value message that arrives during the closing
    // finds no field and ValueChosen drops it.
    s.pickerField = 0;
    if (field == IDC_DATE_MONTH)
        ClosePopupList(-1);
    else
        CloseValuePicker(GetValuePickerWindow());
    if (refocus)
        FocusControl(hDlg, field);
}

void OpenPicker(HWND hDlg, DateDialogState& s, int field)
{
    // A second click or Enter on the same field closes its picker, which makes the field a toggle.
    if (s.pickerField == field) {
        ClosePicker(hDlg, s, true);
        return;
    }
    // No refocus here: the focus goes to the new field just below, not back to the old one.
    ClosePicker(hDlg, s, false);
    const HWND control = GetDlgItem(hDlg, field);
    FocusControl(hDlg, field);
    int left = 0, top = 0;
    ClientToScreen(control, &left, &top);
    RECT r;
    GetWindowRect(control, &r);
    // Set before the picker is shown, because ValueChosen needs it to know where a value belongs.
    // If showing fails it goes back to 0, or the next click would try to close a picker that is
    // not there.
    s.pickerField = field;
    if (field == IDC_DATE_MONTH) {
        std::vector<std::string> months;
        for (const char* key : kMonthKeys)
            months.emplace_back(UiText(TextGroup::DateTime, key));
        if (ShowPopupList(hDlg, control, months, s.date.tm_mon) == HWND_INVALID)
            s.pickerField = 0;
        return;
    }
    if (field == IDC_DATE_YEAR) {
        // The picker starts at the right edge of the year box and is 40 narrower: a box of 213
        // gives 173, and 20 is the least.
        ShowValuePicker(control, left + RECTW(r), top, std::max(RECTW(r) - 40, 20), kPickYear, 1);
    } else {
        const int kind = field == IDC_DATE_HOUR ? kPickHour : field == IDC_DATE_MINUTE ? kPickMinute : kPickSecond;
        // 978 is a screen position and equals the dialog's left 513 plus the right edge of the
        // seconds box, 318 + 147. Moving the dialog or that box means changing it too.
        ShowValuePicker(control, 978, top, 62, kind, 0);
    }
    if (GetValuePickerWindow() == HWND_NULL)
        s.pickerField = 0;
}

bool IsPickerField(int id)
{
    return id == IDC_DATE_MONTH || id == IDC_DATE_YEAR || id == IDC_DATE_HOUR || id == IDC_DATE_MINUTE ||
           id == IDC_DATE_SECOND;
}

// Takes the picker's answer. A negative value means nothing was chosen; the field is forgotten
// even then, since the picker is done.
void ValueChosen(HWND hDlg, DateDialogState& s, int value)
{
    const int field = s.pickerField;
    s.pickerField = 0;
    if (field == 0 || value < 0)
        return;
    FocusControl(hDlg, field);
    switch (field) {
    case IDC_DATE_MONTH:
        s.date.tm_mon = std::clamp(value, 0, 11);
        s.settingFields = true;
        SendDlgItemMessage(hDlg, IDC_DATE_MONTH, CB_SETCURSEL, static_cast<WPARAM>(s.date.tm_mon), 0);
        s.settingFields = false;
        RedrawCalendar(hDlg);
        break;
    case IDC_DATE_YEAR:
        // tm_year counts from 1900, so 2025 is stored as 125, while the spin box gets the full
        // year.
        s.date.tm_year = value - 1900;
        s.settingFields = true;
        SetSpin(hDlg, IDC_DATE_YEAR, value);
        s.settingFields = false;
        RedrawCalendar(hDlg);
        break;
    default:
        // Hour, minute and second go to the box alone, because Ok reads them from there.
        s.settingFields = true;
        SetSpin(hDlg, field, value);
        s.settingFields = false;
        s.timeEdited = true;
        break;
    }
}

void ClockTick(HWND hDlg, DateDialogState& s)
{
    if (s.timeEdited)
        return;
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // The timer fires far more often than the second changes, so most ticks end here and the boxes
    // are not redrawn for nothing.
    if (local.tm_sec == s.date.tm_sec && local.tm_min == s.date.tm_min && local.tm_hour == s.date.tm_hour)
        return;
    // Day, month and year are left alone, so a running clock does not disturb the date being
    // chosen.
    s.date.tm_sec = local.tm_sec;
    s.date.tm_min = local.tm_min;
    s.date.tm_hour = local.tm_hour;
    s.settingFields = true;
    SetSpin(hDlg, IDC_DATE_HOUR, local.tm_hour);
    SetSpin(hDlg, IDC_DATE_MINUTE, local.tm_min);
    SetSpin(hDlg, IDC_DATE_SECOND, local.tm_sec);
    s.settingFields = false;
}

// The day goes through SelectedDay, so a 31 left over from a longer month fits the chosen one. If
// the time cannot be converted the clock stays as it is; if setting it fails, that is logged and
// the dialog still closes.
void Ok(HWND hDlg, DateDialogState& s)
{
    const time_t t = DateTimeToSet(s.date.tm_year + 1900, s.date.tm_mon, SelectedDay(s), Spin(hDlg, IDC_DATE_HOUR),
                                   Spin(hDlg, IDC_DATE_MINUTE), Spin(hDlg, IDC_DATE_SECOND));
    if (t != static_cast<time_t>(-1)) {
        if (SetSystemClock(t) != 0)
            CART_LOG("the clock was not set\n");
    }
}

void Leave(HWND hDlg, DateDialogState& s, int id)
{
    // The picker goes first, while the dialog it reports to still exists.
    ClosePicker(hDlg, s, false);
    const HWND owner = GetHosting(hDlg);
    if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP)
        SendMessage(owner, MSG_KEYUP, 103, 0);
    EndDialog(hDlg, id);
}

// The order in which the down key moves the focus; the up key runs through it backwards.
const std::vector<int>& Ring()
{
    static const std::vector<int> ring {IDC_DATE_MONTH,   IDC_DATE_YEAR,   IDC_DATE_CALENDAR,
                                        IDC_DATE_HOUR,    IDC_DATE_MINUTE, IDC_DATE_SECOND,
                                        IDC_DATE_DEFAULT, IDC_DATE_OK,     IDC_DATE_CANCEL};
    return ring;
}

void PaintCalendar(HWND hWnd, const DateDialogState& s)
{
    HDC hdc = BeginPaint(hWnd);
    RECT r;
    GetClientRect(hWnd, &r);
    SetBrushColor(hdc, PIXEL_darkgray);
    FillBox(hdc, 0, 0, RECTW(r), kCalendarHeader);
    SetBrushColor(hdc, PIXEL_black);
    FillBox(hdc, 0, kCalendarHeader, RECTW(r), RECTH(r) - kCalendarHeader);
    SetBkMode(hdc, BM_TRANSPARENT);
    for (int d = 0; d < 7; ++d) {
        RECT cell {d * kCalendarCellW, 0, (d + 1) * kCalendarCellW, kCalendarHeader};
        SetTextColor(hdc, d == 0 || d == 6 ? MakePixel(160, 0, 0) : MakePixel(250, 250, 250));
        DrawText(hdc, UiText(TextGroup::DateTime, kDayKeys[d]), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    const int year = s.date.tm_year + 1900;
    const int month = s.date.tm_mon + 1;
    // If the weekday is unknown (-1), the month is drawn as if it began on a Sunday.
    const int first = std::max(0, GetFirstWeekday(year, month));
    const int days = DaysInMonth(year, month);
    const int selected = SelectedDay(s);
    for (int d = 1; d <= days; ++d) {
        // n counts cells from the top left. March 2025 begins on a Saturday, so first is 6: day 1
        // lands in column 6 of row 0, day 2 has n = 7 and opens row 1, and day 31 has n = 36,
        // column 1 of row 5.
        const int n = first + d - 1;
        const int x = (n % 7) * kCalendarCellW;
        const int y = kCalendarHeader + (n / 7) * kCalendarCellH;
        RECT cell {x, y, x + kCalendarCellW, y + kCalendarCellH};
        gal_pixel fill = PIXEL_black, text = PIXEL_lightwhite;
        if (d == selected) {
            fill = s.calendarFocus ? PIXEL_darkblue : PIXEL_darkgray;
            text = s.calendarFocus ? PIXEL_yellow : MakePixel(250, 250, 250);
        }
        SetBrushColor(hdc, fill);
        FillBox(hdc, cell.left, cell.top, RECTW(cell), RECTH(cell));
        if (d == selected && s.calendarFocus) {
            const gal_pixel frames[4] = {MakePixel(0, 200, 120), MakePixel(0, 160, 120), MakePixel(0, 120, 120),
                                         MakePixel(0, 60, 120)};
            for (int k = 0; k < 4; ++k) {
                // Four one-pixel frames, each one pixel further in, make a shaded border. The
                // extra -1 is there because a RECT's right and bottom lie just outside the cell.
                SetPenColor(hdc, frames[k]);
                Rectangle(hdc, cell.left + k, cell.top + k, cell.right - 1 - k, cell.bottom - 1 - k);
            }
        }
        SetTextColor(hdc, text);
        const std::string number = std::to_string(d);
        DrawText(hdc, number.c_str(), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    EndPaint(hWnd, hdc);
}

LRESULT CalendarProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND hDlg = GetParent(hWnd);
    // Null until MSG_INITDIALOG has stored the state and again once MSG_DESTROY has cleared it.
    // Messages to the calendar outside that span get the default handling.
    DateDialogState* s = StateOf(hDlg);
    if (s == nullptr)
        return DefaultControlProc(hWnd, message, wParam, lParam);
    switch (message) {
    case MSG_PAINT:
        PaintCalendar(hWnd, *s);
        return 0;
    // PaintCalendar fills the whole control itself, so erasing it first would just add flicker.
    case MSG_ERASEBKGND:
        return 0;
    case MSG_LBUTTONDOWN: {
        ClosePicker(hDlg, *s, false);
        SetFocus(hWnd);
        const int year = s->date.tm_year + 1900;
        const int month = s->date.tm_mon + 1;
        const int day = CalendarDayAt(LOSWORD(static_cast<uintptr_t>(lParam)), HISWORD(static_cast<uintptr_t>(lParam)),
                                      GetFirstWeekday(year, month), DaysInMonth(year, month));
        // CalendarDayAt can give zero or less for the blank cells, hence the test for day > 0.
        if (day > 0 && day != SelectedDay(*s)) {
            s->date.tm_mday = day;
            InvalidateRect(hWnd, nullptr, TRUE);
        }
        return 0;
    }
    case MSG_KEYUP: {
        const int key = static_cast<int>(LOWORD(wParam));
        const int days = DaysInMonth(s->date.tm_year + 1900, s->date.tm_mon + 1);
        if (key == SCANCODE_CURSORBLOCKLEFT) {
            // Counts from the day on screen, not from the raw tm_mday: a stored 31 shown as 28
            // February moves to 27. The arrows stop at the first and last day and do not change
            // the month.
            s->date.tm_mday = std::max(1, SelectedDay(*s) - 1);
            InvalidateRect(hWnd, nullptr, TRUE);
            return 0;
        }
        if (key == SCANCODE_CURSORBLOCKRIGHT) {
            s->date.tm_mday = std::min(days, SelectedDay(*s) + 1);
            InvalidateRect(hWnd, nullptr, TRUE);
            return 0;
        }
        if (key == 32) {
            ShellCommonKeyUp(hDlg, wParam, lParam, s->keyMark);
            return 0;
        }
        // The dialog had this key first and passed it down to its focused
        // control; handing it back would bounce it between the two for ever.
        break;
    }
    case MSG_SETFOCUS:
    case MSG_KILLFOCUS:
        s->calendarFocus = message == MSG_SETFOCUS;
        InvalidateRect(hWnd, nullptr, TRUE);
        return 0;
    case MSG_GETDLGCODE:
        // The arrows move its day.
        return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTENTER | DLGC_HASSETSEL;
    case 0xd08:
        InvalidateRect(hWnd, nullptr, TRUE);
        return 0;
    // Swallowed so that the edit control underneath does not act on them; the calendar works on
    // key-up.
    case MSG_CHAR:
    case MSG_KEYDOWN:
        return 0;
    default:
        break;
    }
    return s->calendarProc ? s->calendarProc(hWnd, message, wParam, lParam)
                           : DefaultControlProc(hWnd, message, wParam, lParam);
}

// The shared keys come first, and true means the key is done. With false it goes on to
// DefaultDialogProc, which is how the left and right arrows reach a focused calendar.
bool KeyUp(HWND hDlg, DateDialogState& s, WPARAM wParam, LPARAM lParam)
{
    if (ShellCommonKeyUp(hDlg, wParam, lParam, s.keyMark))
        return true;
    const int key = static_cast<int>(LOWORD(wParam));
    switch (key) {
    case 1: {
        const HWND owner = GetHosting(hDlg);
        if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP)
            SendMessage(owner, MSG_KEYUP, 103, 0);
        return true;
    }
    case SCANCODE_ENTER: {
        const int focused = FocusedId(hDlg);
        if (IsPickerField(focused)) {
            OpenPicker(hDlg, s, focused);
            return true;
        }
        return false;
    }
    case SCANCODE_CURSORBLOCKDOWN:
    case SCANCODE_CURSORBLOCKUP:
        // Closed without refocus, or the focus would jump back to the picker's field before the
        // ring moves it on.
        ClosePicker(hDlg, s, false);
        MoveFocusInRing(hDlg, Ring(), key == SCANCODE_CURSORBLOCKDOWN);
        return true;
    default:
        return false;
    }
}

LRESULT DateDialogBoxProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    DateDialogState* s = StateOf(hDlg);
    switch (message) {
    case MSG_INITDIALOG: {
        SetWindowBkColor(hDlg, PIXEL_black);
        s = new DateDialogState;
        SetWindowUserData(hDlg, s);
        NowOrFallback(s->date);
        SendDlgItemMessage(hDlg, IDC_DATE_YEAR, CB_SETSPINFORMAT, 0, reinterpret_cast<LPARAM>("%4d"));
        SendDlgItemMessage(hDlg, IDC_DATE_YEAR, CB_SETSPINRANGE, 1970, 2036);
        SendDlgItemMessage(hDlg, IDC_DATE_HOUR, CB_SETSPINRANGE, 0, 23);
        SendDlgItemMessage(hDlg, IDC_DATE_MINUTE, CB_SETSPINRANGE, 0, 59);
        SendDlgItemMessage(hDlg, IDC_DATE_SECOND, CB_SETSPINRANGE, 0, 59);
        // The month box needs its strings before SetFields can select one of them.
        FillTexts(hDlg);
        SetFields(hDlg, *s);
        // Must come after SetWindowUserData above, as CalendarProc finds its state through the
        // dialog.
        s->calendarProc = SetWindowCallbackProc(GetDlgItem(hDlg, IDC_DATE_CALENDAR), CalendarProc);
        s->calendarFocus = false;
        // Returning 0 from MSG_INITDIALOG keeps this focus; a nonzero result would let the system
        // choose the control.
        FocusControl(hDlg, IDC_DATE_CANCEL);
        SetTimer(hDlg, 1, 50);
        return 0;
    }
    case MSG_TIMER:
    case MSG_CART_CLOCKTICK:
        if (s != nullptr)
            ClockTick(hDlg, *s);
        return 0;
    case MSG_PAINT: {
        HDC hdc = BeginPaint(hDlg);
        DrawSeparator(hdc, 0, kWidth, 470, PIXEL_lightgray);
        DrawDialogFrame(hdc, kWidth, kHeight);
        DrawDialogTitle(hdc, kWidth, UiText(TextGroup::DateTime, "Date And Time"), MakePixel(250, 250, 250));
        EndPaint(hDlg, hdc);
        return 0;
    }
    case MSG_LBUTTONDOWN:
        // A touch outside the fields ends an open picker.
        if (s != nullptr)
            ClosePicker(hDlg, *s, true);
        break;
    case MSG_COMMAND: {
        if (s == nullptr)
            break;
        const int id = static_cast<int>(LOWORD(wParam));
        const int code = static_cast<int>(HIWORD(wParam));
        if (IsPickerField(id)) {
            if (code == CBN_CLICKED) {
                OpenPicker(hDlg, *s, id);
            } else if (code == CBN_SELCHANGE && !s->settingFields) {
                // Month and year change the calendar, so they are stored and redrawn at once. A
                // changed time just stops the clock from overwriting it.
                if (id == IDC_DATE_MONTH) {
                    s->date.tm_mon =
                        std::clamp(static_cast<int>(SendDlgItemMessage(hDlg, id, CB_GETCURSEL, 0, 0)), 0, 11);
                    RedrawCalendar(hDlg);
                } else if (id == IDC_DATE_YEAR) {
                    s->date.tm_year = Spin(hDlg, id) - 1900;
                    RedrawCalendar(hDlg);
                } else {
                    s->timeEdited = true;
                }
            }
            return 0;
        }
        if (code != BN_CLICKED)
            return 0;
        if (id == IDC_DATE_DEFAULT) {
            ClosePicker(hDlg, *s, false);
            NowOrFallback(s->date);
            SetFields(hDlg, *s);
            // Lets the boxes follow the clock again after Default has discarded the user's time.
            s->timeEdited = false;
        } else if (id == IDC_DATE_OK) {
            // Ok reads the spin boxes, so it has to run before Leave ends the dialog.
            Ok(hDlg, *s);
            Leave(hDlg, *s, IDC_DATE_OK);
        } else if (id == IDC_DATE_CANCEL || id == IDCANCEL) {
            Leave(hDlg, *s, IDC_DATE_CANCEL);
        }
        return 0;
    }
    case MSG_CART_VALUE_CHOSEN:
        if (s != nullptr)
            ValueChosen(hDlg, *s, static_cast<int>(lParam));
        return 0;
    case MSG_CART_LANGUAGE_CHANGED:
        FillTexts(hDlg);
        InvalidateRect(hDlg, nullptr, TRUE);
        return 0;
    case MSG_KEYUP:
        if (s != nullptr && KeyUp(hDlg, *s, wParam, lParam))
            return 0;
        break;
    case MSG_DESTROY:
        // The timer and the picker are stopped while the state still exists. The pointer on the
        // window is cleared before the delete, so that later messages see null and not freed
        // memory.
        KillTimer(hDlg, 1);
        if (s != nullptr) {
            ClosePicker(hDlg, *s, false);
            SetWindowUserData(hDlg, nullptr);
            delete s;
        }
        break;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

} // namespace

// Months count from 1 here, unlike tm_mon. A month out of range gives 0, which callers that clamp
// a day must avoid.
int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Gives 0 for Sunday up to 6 for Saturday, or -1 when it cannot tell. Years up to 2036 go through
// mktime; later ones are counted by hand, since a 32-bit time_t runs out in January 2038.
int GetFirstWeekday(int year, int month)
{
    if (year < 1902 || month < 1 || month > 12)
        return -1;
    if (year <= 2036) {
        struct tm date {};
        date.tm_year = year - 1900;
        date.tm_mon = month - 1;
        date.tm_mday = 1;
        date.tm_isdst = -1;
        if (mktime(&date) == static_cast<time_t>(-1)) {
            std::fprintf(stderr, "mktime error\n");
            return -1;
        }
        return date.tm_wday;
    }
    long days = 0;
    for (int y = 2037; y < year; ++y)
        days += IsLeap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m)
        days += DaysInMonth(year, m);
    // 4 is the weekday of 1 January 2037, a Thursday. For March 2038, days is 365 + 31 + 28 = 424,
    // and (4 + 424) % 7 = 1, a Monday.
    return static_cast<int>((4 + days) % 7);
}

// The reverse of the placing in PaintCalendar. With firstWeekday 6, the first cell of the second
// row is cell 7 and gives day 7 - 6 + 1 = 2. Cell 0 gives -5, so a caller must take anything below
// 1 as no day.
int CalendarDayAt(int x, int y, int firstWeekday, int daysInMonth)
{
    if (y < kCalendarHeader || x < 0 || x >= 7 * kCalendarCellW || firstWeekday < 0)
        return 0;
    const int cell = ((y - kCalendarHeader) / kCalendarCellH) * 7 + x / kCalendarCellW;
    const int day = cell - firstWeekday + 1;
    return day > daysInMonth ? 0 : day;
}

time_t DateTimeToSet(int year, int month0, int day, int hour, int minute, int second)
{
    struct tm date {};
    date.tm_year = year - 1900;
    date.tm_mon = month0;
    // month0 counts from 0 and DaysInMonth from 1, hence the + 1. Day 31 in February 2024 becomes
    // 29; without the clamp mktime would roll it over into March.
    date.tm_mday = std::clamp(day, 1, DaysInMonth(year, month0 + 1));
    date.tm_hour = hour;
    date.tm_min = minute;
    date.tm_sec = second;
    // The fields are local time, and -1 leaves it to mktime whether summer time applies on that
    // date.
    date.tm_isdst = -1;
    return mktime(&date);
}

int ShowDateTimeDialog(HWND owner)
{
    const DWORD spin = WS_VISIBLE | WS_TABSTOP | CBS_SPINLIST | CBS_AUTOSPIN | CBS_READONLY;
    // The calendar is declared as a read-only edit control; MSG_INITDIALOG puts CalendarProc in
    // front of it, which does the drawing and the day selection.
    CTRLDATA controls[] = {
        {CTRL_STATIC, 0, 0, 0, 0, 0, kFocusHolder, "", 0, 0},
        {CTRL_COMBOBOX, WS_VISIBLE | WS_TABSTOP | CBS_SPINLIST | CBS_READONLY, 26, 35, 219, 50, IDC_DATE_MONTH, "", 0,
         0},
        {CTRL_COMBOBOX, spin, 251, 35, 213, 50, IDC_DATE_YEAR, "", 0, 0},
        {CTRL_SLEDIT, WS_VISIBLE | WS_TABSTOP | ES_READONLY, kCalendarX, kCalendarY, 439, 304, IDC_DATE_CALENDAR, "", 0,
         0},
        {CTRL_COMBOBOX, spin, 26, 395, 144, 50, IDC_DATE_HOUR, "", 0, 0},
        {CTRL_COMBOBOX, spin, 172, 395, 144, 50, IDC_DATE_MINUTE, "", 0, 0},
        {CTRL_COMBOBOX, spin, 318, 395, 147, 50, IDC_DATE_SECOND, "", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 6, 475, 128, 50, IDC_DATE_DEFAULT, "Default", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 223, 475, 128, 50, IDC_DATE_OK, "OK", 0, 0},
        {CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 357, 475, 128, 50, IDC_DATE_CANCEL, "Cancel", 0, 0},
    };
    DLGTEMPLATE dialog {WS_VISIBLE,    0,
                        513,           65,
                        kWidth,        kHeight,
                        "Date Dialog", nullptr,
                        nullptr,       static_cast<int>(sizeof controls / sizeof controls[0]),
                        controls,      0};
    // Blocks until Leave ends the dialog, then returns IDC_DATE_OK or IDC_DATE_CANCEL. OK is
    // returned even if the clock could not be set.
    return DialogBoxIndirectParam(&dialog, owner, DateDialogBoxProc, 0);
}
