// The settings and service dialogs of the main menu on the toolkit's memory
// screen, driven by scripted keys and taps as the cart's user would; each
// dialog is also saved as a picture in English and Chinese
// (build/test-artifacts/cart-dialog-*.png).
#include "cart/base/tests/CartFolder.h"
#include "cart/desktop/ScriptedTouch.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/ScreenDrawing.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"
#include "cart/printer/RecorderLink.h"
#include "cart/shell/AboutDialogs.h"
#include "cart/shell/AnalyzeDialog.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DateTimeDialog.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/InputDialog.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/Keyboard.h"
#include "cart/shell/NotifyPopup.h"
#include "cart/shell/QTcModeDialog.h"
#include "cart/shell/RussianKeyboard.h"
#include "cart/shell/SettingsDialogs.h"
#include "cart/shell/SystemClock.h"
#include "cart/shell/ToolkitInput.h"
#include "cart/shell/TouchCalibration.h"
#include "cart/shell/UsbDisk.h"
#include "cart/shell/ValuePicker.h"
#include "cart/sync/ui/SyncDialogs.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Centre of a control at (x, y) w x h of a dialog at (dx, dy).
struct Point {
    int x, y;
};
Point Centre(int dx, int dy, int x, int y, int w, int h)
{
    return {dx + x + w / 2, dy + y + h / 2};
}

class DialogScreensTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        SetCommonKeyHandler(ShellCommonKeyUp);
        std::filesystem::copy(SOURCE_ROOT_DIR "/resources/cart", folder.Program(""),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Passwords = PasswordSettings();
        ASSERT_EQ(WriteSettings(g_Settings), 0);
        ASSERT_EQ(WriteBkSettings(g_BkSettings), 0);
        SetShellDelayPercent(2);
        UseLanguage("English");
    }
    void TearDown() override
    {
        SetClockSetter(nullptr);
        SetShellDelayPercent(100);
        g_Settings = DeviceSettings();
        g_BkSettings = BkSettings();
        g_Passwords = PasswordSettings();
        ClearUiTexts();
        SetCommonKeyHandler(nullptr);
        GuiFixture::TearDown();
    }

    void UseLanguage(const char* name)
    {
        std::snprintf(g_Settings.language, sizeof g_Settings.language, "%s", name);
        ASSERT_EQ(LoadLanguage(name), 1);
        GetInfoFromFile();
    }

    static bool WaitActive(const std::string& caption, int timeoutMs = 30000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            const HWND active = GetActiveWindow();
            if (active != HWND_NULL && GetWindowTextString(active) == caption)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "no \"" << caption << "\" window but \"" << GetWindowTextString(GetActiveWindow()) << "\"";
        return false;
    }

    // The text of a control of the active window once it reads `text`, or
    // the last text read when the time runs out: a tap's answer is drawn by
    // the dialog's thread a moment after the tap is taken.
    static std::string WaitItemText(int item, const std::string& text, int timeoutMs = 3000)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string shown = GetWindowTextString(GetDlgItem(GetActiveWindow(), item));
        while (shown != text && Clock::now() < end) {
            std::this_thread::sleep_for(10ms);
            shown = GetWindowTextString(GetDlgItem(GetActiveWindow(), item));
        }
        return shown;
    }

    // Taps and waits until the dialog handled it.
    void TapAt(Point p)
    {
        m_input.Tap(p.x, p.y);
        m_input.WaitDrained(2000);
        std::this_thread::sleep_for(60ms);
    }
    void Key(int code)
    {
        m_input.KeyPress(code);
        m_input.WaitDrained(2000);
        std::this_thread::sleep_for(60ms);
    }

    static std::string Artifact(const std::string& name)
    {
        const std::string dir = ARTIFACT_DIR;
        std::filesystem::create_directories(dir);
        return dir + "/" + name;
    }
    static void Snapshot(const std::string& name)
    {
        std::this_thread::sleep_for(200ms);
        EXPECT_TRUE(SaveScreenPng(Artifact(name).c_str())) << name;
    }

    // Runs open() on this thread while drive() works the dialog from another.
    int Run(const std::function<int()>& open, const std::function<void()>& drive)
    {
        std::atomic<bool> done {false};
        std::thread driver([&] {
            drive();
            done = true;
        });
        const int result = open();
        driver.join();
        // The last key's release must not reach the next dialog.
        ProcessPendingMessages();
        return result;
    }

    int SettingsValue(const char* key)
    {
        int value = -1;
        GetIntValueFromEtcFile(folder.Program("settings.ini").c_str(), "SETTINGS", key, &value);
        return value;
    }
    std::string BkValue(const char* key)
    {
        char value[64] = {};
        GetValueFromEtcFile(folder.Program("background.ini").c_str(), "BKGROUND", key, value, sizeof value);
        return value;
    }

    CartFolder folder;
};

// ---- pictures of every dialog in both languages -----------------------------------

class DialogPicturesTest : public DialogScreensTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DialogPicturesTest, EveryDialogInTheLanguage)
{
    const std::string language = GetParam();
    UseLanguage(language.c_str());
    const std::string suffix = language == "Chinese" ? "-chinese.png" : "-english.png";
    folder.WriteProgram("pinyin.map", "\r\nzhong\t" + Utf8ToGbk("中 种 重 钟 众 ") + "\r\n");
    auto escape = [this] { Key(SCANCODE_ESCAPE); };
    auto picture = [&](const char* caption, const char* name, const std::function<int()>& open,
                       const std::function<void()>& before = {}) {
        Run(open, [&] {
            if (WaitActive(caption)) {
                if (before)
                    before();
                Snapshot(std::string("cart-dialog-") + name + suffix);
                // A picker takes the first Esc (its release chooses).
                if (before && std::string(caption) == "Date Dialog")
                    escape();
            }
            escape();
        });
    };
    picture("Sample Setup", "ecg-display", [] { return ShowEcgDispDialog(HWND_DESKTOP); });
    picture("SET Dialog", "ecg-display-advanced", [] { return ShowAdvEcgDispDialog(HWND_DESKTOP); });
    picture("Print Setup", "print", [] { return ShowPrintDialog(HWND_DESKTOP); });
    picture("Adv Print Setup", "print-advanced", [] { return ShowAdvPrintDialog(HWND_DESKTOP); });
    picture("System Setup", "system", [] { return ShowSystemDialog(HWND_DESKTOP); });
    picture("Analyze Dialog", "analysis", [] { return ShowAnalyzeDialog(HWND_DESKTOP); });
    picture("Date Dialog", "date-time", [] { return ShowDateTimeDialog(HWND_DESKTOP); });
    picture(
        "Date Dialog", "value-picker-year", [] { return ShowDateTimeDialog(HWND_DESKTOP); },
        [this] {
            TapAt({513 + 251 + 60, 65 + 35 + 25});
        });
    picture(
        "Date Dialog", "value-picker-minute", [] { return ShowDateTimeDialog(HWND_DESKTOP); },
        [this] {
            TapAt({513 + 172 + 50, 65 + 395 + 25});
        });
    picture(
        "Date Dialog", "month-list", [] { return ShowDateTimeDialog(HWND_DESKTOP); },
        [this] {
            TapAt({513 + 26 + 60, 65 + 35 + 25});
        });
    picture("Choose QTc Print Mode", "qtc", [] { return ShowQTcModeDialog(HWND_DESKTOP); });
    picture("About Dialog", "about", [] { return ShowAboutDialog(HWND_DESKTOP); });
    picture("Version Dialog", "version", [] { return ShowVersionDialog(HWND_DESKTOP); });
    picture("Input Password", "password", [] { return ShowPasswordDialog(HWND_DESKTOP); });
    picture("Manufacturter Set", "manufacturer", [] { return ShowManufacturerDialog(HWND_DESKTOP); });
    picture("NetMode", "factory-switches", [] { return ShowSwitchDialog(HWND_DESKTOP); });
    picture("", "lead-off", [] { return ShowNotifyPopup(HWND_DESKTOP, 0x200 | 0x004, 0x010); });
    {
        // With a touch screen the calibration shows its first cross.
        CToolkitInputSink sink;
        InputEngineConfig config;
        config.sink = &sink;
        config.touch = std::make_unique<ScriptedTouch>();
        config.startTimerThread = false;
        config.openTslib = false;
        TheInputEngine().Init(std::move(config));
        SetCartPath(CartPathId::TouchCalibration, folder.File("pointercal"));
        picture("TS CAL", "touch-calibration", [] { return ShowTsCalDialog(HWND_DESKTOP); });
        TheInputEngine().Term();
    }
    char text[kKeyboardTextSize] = "ECG";
    picture(
        "Input Dialog", "keyboard", [&] { return RunKeyboard(HWND_DESKTOP, text, 60, kKeyboardFull, kImeSwitchable); },
        [this] {
            // z h o n g: the candidates of the syllable in Chinese mode.
            for (const Point p :
                 {Point {139 + 77 + 35, 166 + 313 + 28}, Point {139 + 39 + 5 * 73 + 35, 166 + 254 + 28},
                  Point {139 + 4 + 8 * 73 + 35, 166 + 195 + 28}, Point {139 + 77 + 5 * 73 + 35, 166 + 313 + 28},
                  Point {139 + 39 + 4 * 73 + 35, 166 + 254 + 28}})
                TapAt(p);
        });
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogPicturesTest, ::testing::Values("English", "Chinese"));

// ---- value picker -------------------------------------------------------------------

std::vector<std::pair<HWND, int>> g_chosen;

LRESULT PickerHostProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_CART_VALUE_CHOSEN) {
        g_chosen.emplace_back(static_cast<HWND>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return DefaultMainWinProc(hWnd, message, wParam, lParam);
}

class ValuePickerTest : public DialogScreensTest {
protected:
    void SetUp() override
    {
        DialogScreensTest::SetUp();
        g_chosen.clear();
        host = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, PickerHostProc);
        field =
            CreateWindow(CTRL_COMBOBOX, "", WS_VISIBLE | CBS_SPINLIST | CBS_AUTOSPIN, 100, 300, 300, 150, 50, host, 0);
        SendMessage(field, CB_SETSPINRANGE, 0, 2036);
    }
    void TearDown() override
    {
        CloseValuePicker(GetValuePickerWindow());
        DestroyMainWindow(host);
        DialogScreensTest::TearDown();
    }
    void Open(int value, int kind)
    {
        SendMessage(field, CB_SETSPINVALUE, static_cast<WPARAM>(value), 0);
        ShowValuePicker(field, 900, 300, kind == kPickYear ? 110 : 62, kind, kind == kPickYear);
        ASSERT_NE(GetValuePickerWindow(), HWND_NULL);
    }
    // Touches cell k of the open picker.
    void TouchCell(int k)
    {
        const RECT r = g_ValuePickerState.cellRects[k];
        SendMessage(GetValuePickerWindow(), MSG_LBUTTONDOWN, 0,
                    static_cast<LPARAM>(MAKELONG((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    }
    static std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (int k = 0; k < g_ValuePickerGrid.cellCount; ++k)
            texts.emplace_back(g_ValuePickerState.cellText[k]);
        return texts;
    }
    HWND host = HWND_NULL;
    HWND field = HWND_NULL;
};

TEST_F(ValuePickerTest, HourPagesByFourAndStopsAtItsEnds)
{
    Open(9, kPickHour);
    EXPECT_EQ(Texts(), (std::vector<std::string> {"Hour", "<<", "8", "9", "10", "11", ">>"}));
    EXPECT_EQ(g_ValuePickerGrid.highlight, 3);
    TouchCell(6);
    EXPECT_EQ(Texts()[2], "12");
    EXPECT_EQ(g_ValuePickerGrid.highlight, 3) << "paging leaves the highlight where it was";
    for (int i = 0; i < 10; ++i)
        TouchCell(6);
    EXPECT_EQ(Texts()[2], "20") << "the hour ends at 20..23";
    for (int i = 0; i < 10; ++i)
        TouchCell(1);
    EXPECT_EQ(Texts()[2], "0");
    TouchCell(0);
    EXPECT_NE(GetValuePickerWindow(), HWND_NULL) << "the label does nothing";
    EXPECT_TRUE(g_chosen.empty());

    // Arrow keys never reach the label; Enter takes the highlighted number.
    const HWND picker = GetValuePickerWindow();
    for (int i = 0; i < 5; ++i)
        SendMessage(picker, MSG_KEYUP, SCANCODE_CURSORBLOCKLEFT, 0);
    EXPECT_EQ(g_ValuePickerGrid.highlight, 1);
    SendMessage(picker, MSG_KEYUP, SCANCODE_CURSORBLOCKRIGHT, 0);
    SendMessage(picker, MSG_KEYUP, SCANCODE_CURSORBLOCKRIGHT, 0);
    SendMessage(picker, MSG_KEYUP, SCANCODE_ENTER, 0);
    ASSERT_EQ(g_chosen.size(), 1u);
    EXPECT_EQ(g_chosen[0].first, picker);
    EXPECT_EQ(g_chosen[0].second, 1);
    EXPECT_EQ(GetValuePickerWindow(), HWND_NULL);
}

TEST_F(ValuePickerTest, MinuteTouchChoosesAndSecondEndsAtFiftyNine)
{
    Open(5, kPickMinute);
    TouchCell(5); // 4 5 6 7
    ASSERT_EQ(g_chosen.size(), 1u);
    EXPECT_EQ(g_chosen[0].second, 7);
    EXPECT_EQ(GetValuePickerWindow(), HWND_NULL);
    Open(58, kPickSecond);
    EXPECT_EQ(Texts()[5], "59");
    TouchCell(6);
    EXPECT_EQ(Texts()[5], "59") << "the last page stays";
}

TEST_F(ValuePickerTest, YearGridPagesBetween1970And2035)
{
    const struct {
        int year;
        int firstYear;
        int highlight;
    } opens[] = {{2024, 2016, 8}, {1972, 1970, 2}, {2030, 2018, 12}, {1978, 1970, 8}};
    for (const auto& o : opens) {
        Open(o.year, kPickYear);
        EXPECT_EQ(g_ValuePickerState.firstYear, o.firstYear) << o.year;
        EXPECT_EQ(g_ValuePickerGrid.highlight, o.highlight) << o.year;
        CloseValuePicker(GetValuePickerWindow());
    }
    EXPECT_TRUE(g_chosen.empty()) << "closing reports nothing";

    Open(2024, kPickYear);
    TouchCell(19);
    EXPECT_EQ(g_ValuePickerState.firstYear, 2018);
    TouchCell(19);
    EXPECT_EQ(g_ValuePickerState.firstYear, 2018) << "the grid ends at 2035";
    EXPECT_EQ(Texts()[17], "2035");
    TouchCell(18);
    EXPECT_EQ(g_ValuePickerState.firstYear, 2000);
    CloseValuePicker(GetValuePickerWindow());
    Open(1988, kPickYear);
    TouchCell(18);
    EXPECT_EQ(g_ValuePickerState.firstYear, 1970);
    TouchCell(18);
    EXPECT_EQ(g_ValuePickerState.firstYear, 1970);
    const HWND picker = GetValuePickerWindow();
    SendMessage(picker, MSG_KEYUP, SCANCODE_CURSORBLOCKUP, 0); // 8 -> 4
    SendMessage(picker, MSG_KEYUP, SCANCODE_CURSORBLOCKUP, 0); // 4 -> 0
    SendMessage(picker, MSG_KEYUP, SCANCODE_CURSORBLOCKUP, 0); // stays
    EXPECT_EQ(g_ValuePickerGrid.highlight, 0);
    TouchCell(2);
    ASSERT_EQ(g_chosen.size(), 1u);
    EXPECT_EQ(g_chosen[0].second, 1972);
}

TEST_F(ValuePickerTest, OverTheFieldItEndsThreePixelsAboveIt)
{
    Open(10, kPickMinute);
    RECT r;
    GetWindowRect(GetValuePickerWindow(), &r);
    EXPECT_EQ(r.bottom, 300 - 3);
    EXPECT_EQ(r.right, 900);
    CloseValuePicker(GetValuePickerWindow());
    Open(2024, kPickYear);
    GetWindowRect(GetValuePickerWindow(), &r);
    EXPECT_EQ(r.top, 300 + 50 + 3);
}

// ---- date and time -----------------------------------------------------------------

TEST_F(DialogScreensTest, ThirtyFirstOfJanuaryThenFebruarySetsTheTwentyNinth)
{
    std::atomic<long long> setTo {0};
    SetClockSetter([&setTo](time_t t) {
        setTo = static_cast<long long>(t);
        return 0;
    });
    const int dx = 513, dy = 65;
    const int result = Run([] { return ShowDateTimeDialog(HWND_DESKTOP); },
                           [&] {
                               if (!WaitActive("Date Dialog"))
                                   return;
                               // Year 2024 from the year picker.
                               TapAt({dx + 251 + 60, dy + 35 + 25});
                               const int first = g_ValuePickerState.firstYear;
                               int cell = 2024 - first;
                               if (cell < 0 || cell > 17) {
                                   ADD_FAILURE() << "2024 not on the first page from " << first;
                                   cell = 0;
                               }
                               const int left = dx + 251 + 213 - 4 * 173;
                               TapAt({left + (cell % 4) * 173 + 86, dy + 35 + 50 + 3 + (cell / 4) * 50 + 25});
                               // January from the month list (three columns of four).
                               TapAt({dx + 26 + 60, dy + 35 + 25});
                               TapAt({dx + 26 + 2 + 35, dy + 35 + 50 + 2 + 20});
                               // Day 31: January 2024 starts on a Monday.
                               const int n = 1 + 30;
                               TapAt({dx + 26 + (n % 7) * 62 + 31, dy + 90 + 42 + (n / 7) * 42 + 21});
                               // February.
                               TapAt({dx + 26 + 60, dy + 35 + 25});
                               TapAt({dx + 26 + 2 + 35, dy + 35 + 50 + 2 + 40 + 20});
                               TapAt(Centre(dx, dy, 223, 475, 128, 50)); // OK
                           });
    EXPECT_EQ(result, IDC_DATE_OK);
    ASSERT_NE(setTo.load(), 0);
    const time_t t = static_cast<time_t>(setTo.load());
    struct tm set {};
    localtime_r(&t, &set);
    EXPECT_EQ(set.tm_year + 1900, 2024);
    EXPECT_EQ(set.tm_mon, 1);
    EXPECT_EQ(set.tm_mday, 29) << "31 January with February chosen is the last day of February";
}

// Each month's name shows whole in its cell of the month list, in both
// languages: the English list cut "September", "November" and "December"
// on both sides. Twelve items make three columns of four rows of 40 pixels
// inside a 2-pixel frame; a name fits when its extent lies inside its cell
// less the highlight's 1-pixel edge, and every pixel of it is on the screen
// (as many as the same name drawn alone with the list's font).
TEST_F(DialogScreensTest, MonthListShowsEveryNameWhole)
{
    const char* const keys[12] = {"January", "Febuary", "March",     "April",   "May",      "June",
                                  "July",    "August",  "September", "October", "November", "December"};
    for (const char* language : {"English", "Chinese"}) {
        UseLanguage(language);
        const int result =
            Run([] { return ShowDateTimeDialog(HWND_DESKTOP); },
                [&] {
                    if (!WaitActive("Date Dialog"))
                        return;
                    const HWND dialog = GetActiveWindow();
                    TapAt({513 + 26 + 60, 65 + 35 + 25});
                    HWND list = HWND_NULL;
                    RECT box {0, 0, 0, 0};
                    const auto end = Clock::now() + 5s;
                    while (Clock::now() < end) {
                        list = GetActiveWindow();
                        if (list != dialog && list != HWND_NULL && GetWindowRect(list, &box) &&
                            GetPixel(HDC_SCREEN, box.right - 1, box.bottom - 1) == MakePixel(0, 128, 128))
                            break;
                        list = HWND_NULL;
                        std::this_thread::sleep_for(10ms);
                    }
                    if (list == HWND_NULL) {
                        ADD_FAILURE() << language << ": no month list";
                        return;
                    }
                    std::this_thread::sleep_for(100ms);
                    Snapshot(std::string("cart-dialog-month-list-whole-") + language + ".png");
                    const int cellWidth = (RECTW(box) - 4) / 3;
                    EXPECT_EQ(RECTH(box), 4 * 40 + 4) << language;
                    HDC listDc = GetClientDC(list);
                    const PLOGFONT font = GetCurFont(listDc);
                    for (int i = 0; i < 12; ++i) {
                        const char* name = UiText(TextGroup::DateTime, keys[i]);
                        SIZE extent {0, 0};
                        GetTextExtent(listDc, name, -1, &extent);
                        EXPECT_LE(extent.cx, cellWidth - 2)
                            << language << ": " << name << " in a cell " << cellWidth << " wide";
                        const RECT cell {box.left + 2 + (i / 4) * cellWidth, box.top + 2 + (i % 4) * 40,
                                         box.left + 2 + (i / 4 + 1) * cellWidth, box.top + 2 + (i % 4 + 1) * 40};
                        if (GetPixel(HDC_SCREEN, cell.left + 3, cell.top + 3) != PIXEL_black)
                            continue; // the highlighted month: its extent alone
                        int shown = 0;
                        for (int y = cell.top; y < cell.bottom; ++y)
                            for (int x = cell.left; x < cell.right; ++x)
                                shown += GetPixel(HDC_SCREEN, x, y) != PIXEL_black;
                        HDC alone = CreateMemDC(600, 40);
                        SelectFont(alone, font);
                        SetBrushColor(alone, PIXEL_black);
                        FillBox(alone, 0, 0, 600, 40);
                        SetBkMode(alone, BM_TRANSPARENT);
                        SetTextColor(alone, PIXEL_lightwhite);
                        RECT wide {0, 0, 600, 40};
                        DrawText(alone, name, -1, &wide, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                        int whole = 0;
                        for (int y = 0; y < 40; ++y)
                            for (int x = 0; x < 600; ++x)
                                whole += GetPixel(alone, x, y) != PIXEL_black;
                        DeleteMemDC(alone);
                        EXPECT_GT(whole, 0) << language << ": " << name;
                        EXPECT_EQ(shown, whole)
                            << language << ": " << name << " shows " << shown << " of its " << whole << " pixels";
                    }
                    ReleaseDC(listDc);
                    Key(SCANCODE_ESCAPE); // the list takes the first
                    Key(SCANCODE_ESCAPE);
                });
        EXPECT_NE(result, IDC_DATE_OK) << language;
    }
}

// A month of the calendar, worked out apart from the dialog: the weekday
// of its first day (0 Sunday) and its length.
struct CalendarMonth {
    int year, month; // month 1..12
    int first, days;
};

CalendarMonth MonthOf(int year, int month)
{
    const std::chrono::year_month ym {std::chrono::year {year}, std::chrono::month {static_cast<unsigned>(month)}};
    return {year, month, static_cast<int>(std::chrono::weekday {std::chrono::sys_days {ym / 1}}.c_encoding()),
            static_cast<int>(static_cast<unsigned>((ym / std::chrono::last).day()))};
}

// Top-left of a day's cell on the screen: the dialog at (513, 65), the
// calendar in it at (26, 90), a 42-pixel weekday row, cells of 62 x 42.
Point DayCell(const CalendarMonth& m, int day)
{
    const int n = m.first + day - 1;
    return {513 + 26 + (n % 7) * 62, 65 + 90 + 42 + (n / 7) * 42};
}

// The days drawn as picked (the focused calendar's dark blue cell), once
// they are just `day`, or what is drawn when the time runs out.
std::vector<int> DaysDrawnPicked(const CalendarMonth& m, int day)
{
    std::vector<int> picked;
    const auto end = Clock::now() + 3s;
    do {
        picked.clear();
        for (int d = 1; d <= m.days; ++d) {
            const Point cell = DayCell(m, d);
            if (GetPixel(HDC_SCREEN, cell.x + 6, cell.y + 6) == PIXEL_darkblue)
                picked.push_back(d);
        }
        if (picked == std::vector<int> {day})
            break;
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < end);
    return picked;
}

// Every day of the month shown on opening, and of the month after the
// month field's up or down arrow, is picked by a tap and drawn picked (the
// up arrow stops at December, the down arrow at January: one of the two
// shows another month whatever today is). The key-ups that reach the
// dialog while the calendar has the focus (a key it has no use for, the
// printer's state reports) are taken without harm, and OK sets the day
// tapped last.
TEST_F(DialogScreensTest, EveryDayOfTheCalendarIsPickedByATap)
{
    std::atomic<long long> setTo {0};
    SetClockSetter([&setTo](time_t t) {
        setTo = static_cast<long long>(t);
        return 0;
    });
    const int dx = 513, dy = 65;
    CalendarMonth shown {};
    const auto pickEveryDay = [&](int arrow) {
        if (!WaitActive("Date Dialog"))
            return;
        const HWND hDlg = GetActiveWindow();
        const auto month0 = [hDlg] {
            return static_cast<int>(SendDlgItemMessage(hDlg, IDC_DATE_MONTH, CB_GETCURSEL, 0, 0));
        };
        const int wanted = std::clamp(month0() + arrow, 0, 11);
        if (arrow != 0)
            TapAt({dx + 26 + 219 - 15, dy + 35 + (arrow > 0 ? 12 : 38)});
        const auto end = Clock::now() + 3s;
        while (month0() != wanted && Clock::now() < end)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(month0(), wanted) << "the month's arrow " << arrow;
        shown = MonthOf(static_cast<int>(SendDlgItemMessage(hDlg, IDC_DATE_YEAR, CB_GETSPINVALUE, 0, 0)), month0() + 1);
        std::vector<int> days;
        for (int d = 1; d <= shown.days; ++d)
            days.push_back(d);
        days.push_back(24); // once more, so OK takes a day other than the last
        for (const int d : days) {
            const Point cell = DayCell(shown, d);
            m_input.Tap(cell.x + 31, cell.y + 21);
            m_input.WaitDrained(2000);
            EXPECT_EQ(DaysDrawnPicked(shown, d), std::vector<int> {d})
                << shown.year << "-" << shown.month << " day " << d;
            m_input.KeyPress(SCANCODE_ENTER);
            m_input.WaitDrained(2000);
            PostPrinterState(kPrinterReady);
        }
        if (arrow < 0)
            Snapshot("cart-dialog-date-time-day-picked-english.png");
        TapAt(Centre(dx, dy, 223, 475, 128, 50)); // OK
    };
    for (const int arrow : {0, +1, -1}) {
        setTo = 0;
        EXPECT_EQ(Run([] { return ShowDateTimeDialog(HWND_DESKTOP); }, [&] { pickEveryDay(arrow); }), IDC_DATE_OK)
            << "arrow " << arrow;
        ASSERT_NE(setTo.load(), 0) << "arrow " << arrow;
        const time_t t = static_cast<time_t>(setTo.load());
        struct tm set {};
        localtime_r(&t, &set);
        EXPECT_EQ(set.tm_year + 1900, shown.year) << "arrow " << arrow;
        EXPECT_EQ(set.tm_mon + 1, shown.month) << "arrow " << arrow;
        EXPECT_EQ(set.tm_mday, 24) << "arrow " << arrow;
    }
}

TEST_F(DialogScreensTest, CancelLeavesTheClockAlone)
{
    bool set = false;
    SetClockSetter([&set](time_t) {
        set = true;
        return 0;
    });
    EXPECT_EQ(Run([] { return ShowDateTimeDialog(HWND_DESKTOP); },
                  [&] {
                      if (WaitActive("Date Dialog"))
                          TapAt(Centre(513, 65, 357, 475, 128, 50));
                  }),
              IDC_DATE_CANCEL);
    EXPECT_FALSE(set);
}

// ---- settings pages -------------------------------------------------------------------

TEST_F(DialogScreensTest, EcgDisplayKeysAndTapsStoreTheChosenItems)
{
    const int dx = 513, dy = 65;
    const int result = Run([] { return ShowEcgDispDialog(HWND_DESKTOP); },
                           [&] {
                               if (!WaitActive("Sample Setup"))
                                   return;
                               Key(SCANCODE_CURSORBLOCKDOWN); // Back -> AC filter
                               Key(SCANCODE_ENTER);           // its list
                               Key(SCANCODE_CURSORBLOCKDOWN);
                               Key(SCANCODE_CURSORBLOCKDOWN);
                               Key(SCANCODE_ENTER); // "60 Hz"
                               // Speed by touch: the list under the selector, row height from the font.
                               TapAt({dx + 185 + 100, dy + 35 + 51 * 7 + 25});
                               Key(SCANCODE_CURSORBLOCKDOWN);
                               Key(SCANCODE_ENTER);                      // 50 mm/s
                               TapAt(Centre(dx, dy, 248, 475, 116, 50)); // OK
                           });
    EXPECT_EQ(result, IDC_ECGDISP_OK);
    EXPECT_EQ(g_Settings.ecgac, 2);
    EXPECT_EQ(SettingsValue("ecgac"), 2);
    EXPECT_EQ(g_Settings.ecgspeed, 5);
    EXPECT_EQ(SettingsValue("ecgspeed"), 5);
    EXPECT_EQ(SettingsValue("ecggain"), 2) << "every key is written, the unchanged ones too";
}

TEST_F(DialogScreensTest, SplitGainAsksForConfirmationBeforeClosing)
{
    g_Settings.ecggain = 5;
    std::atomic<bool> confirmed {false};
    Run([] { return ShowEcgDispDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Sample Setup"))
                return;
            m_input.Tap(513 + 248 + 58, 65 + 475 + 25);
            confirmed = WaitActive("Confirm Dialog");
        });
    EXPECT_TRUE(confirmed.load()) << "the split gain is confirmed before the page closes";
    EXPECT_EQ(SettingsValue("ecggain"), 5);
}

TEST_F(DialogScreensTest, DefaultThenBackStoresNothing)
{
    g_Settings.lamp = 1;
    g_Settings.keysound = 0;
    ASSERT_EQ(WriteSettings(g_Settings), 0);
    EXPECT_EQ(Run([] { return ShowSystemDialog(HWND_DESKTOP); },
                  [&] {
                      if (!WaitActive("System Setup"))
                          return;
                      TapAt(Centre(513, 65, 6, 475, 116, 50));   // Default
                      TapAt(Centre(513, 65, 369, 475, 116, 50)); // Back
                  }),
              IDC_SYSTEM_BACK);
    EXPECT_EQ(g_Settings.lamp, 1);
    EXPECT_EQ(SettingsValue("lamp"), 1);
    EXPECT_EQ(SettingsValue("keysound"), 0);

    EXPECT_EQ(Run([] { return ShowSystemDialog(HWND_DESKTOP); },
                  [&] {
                      if (!WaitActive("System Setup"))
                          return;
                      TapAt(Centre(513, 65, 6, 475, 116, 50));   // Default
                      TapAt(Centre(513, 65, 248, 475, 116, 50)); // OK
                  }),
              IDC_SYSTEM_OK);
    EXPECT_EQ(SettingsValue("lamp"), 5);
    EXPECT_EQ(SettingsValue("keysound"), 1);
    EXPECT_EQ(TheInputEngine().KeySound(), 1) << "the key sound acts at once";
}

TEST_F(DialogScreensTest, SystemPageOpensTheSyncSettingsAndAChangeRestartsTheLink)
{
    g_DavaSettings = DavaSettings();
    ASSERT_EQ(WriteDavaSettings(g_DavaSettings), 0);
    static std::atomic<int> restarts {0};
    restarts = 0;
    const HWND main = MakeMainWindow(0, 0, 1024, 600, PIXEL_black, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == MSG_CART_SWITCH_SYNC && w == 0)
            ++restarts;
        return DefaultMainWinProc(h, m, w, l);
    });
    std::string caption;
    EXPECT_EQ(Run([main] { return ShowSystemDialog(main); },
                  [&] {
                      if (!WaitActive("System Setup"))
                          return;
                      caption = GetWindowTextString(GetDlgItem(GetActiveWindow(), IDC_SYSTEM_SYNC_SETUP));
                      TapAt(Centre(513, 65, 127, 475, 116, 50));
                      if (!WaitActive("Connect Dialog"))
                          return;
                      const HWND connect = GetActiveWindow();
                      SetDlgItemText(connect, cartsync::kConnectPort, "6001");
                      PostMessage(connect, MSG_COMMAND, cartsync::kConnectOk, 0);
                      if (!WaitActive("System Setup"))
                          return;
                      TapAt(Centre(513, 65, 369, 475, 116, 50)); // Back
                  }),
              IDC_SYSTEM_BACK);
    EXPECT_EQ(caption, "RORO Set");
    EXPECT_STREQ(g_DavaSettings.portsync, "6001");
    char port[16] = {};
    GetValueFromEtcFile(folder.Program("settings.ini").c_str(), "RORO", "portsync", port, sizeof port - 1);
    EXPECT_STREQ(port, "6001");
    EXPECT_EQ(restarts.load(), 1) << "the main screen restarts the sync link";
    DestroyMainWindow(main);
    g_DavaSettings = DavaSettings();
}

TEST_F(DialogScreensTest, AdvancedDisplayPageHidesThePaceLeadWithoutTheAds131)
{
    Run([] { return ShowAdvEcgDispDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("SET Dialog"))
                return;
            const HWND page = GetActiveWindow();
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_ADVECG_PACELEAD)));
            Key(SCANCODE_CURSORBLOCKDOWN); // Cancel -> grid
            EXPECT_EQ(FocusedId(page), IDC_ADVECG_GRID);
            Key(SCANCODE_CURSORBLOCKDOWN);
            Key(SCANCODE_CURSORBLOCKDOWN); // lead-off -> lock
            Key(SCANCODE_CURSORBLOCKDOWN); // lock -> Default, skipping the pace lead
            EXPECT_EQ(FocusedId(page), IDC_ADVECG_DEFAULT);
            TapAt(Centre(513, 65, 6, 475, 128, 50));   // Default
            TapAt(Centre(513, 65, 223, 475, 128, 50)); // OK
        });
    EXPECT_EQ(SettingsValue("backgroudsquare"), 1);
    EXPECT_EQ(SettingsValue("gathersettingslock"), 1);
    EXPECT_EQ(SettingsValue("showleadlost"), 0);
}

TEST_F(DialogScreensTest, PrintHospitalIsTypedOnTheKeyboard)
{
    Run([] { return ShowPrintDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Print Setup"))
                return;
            TapAt({513 + 185 + 100, 65 + 35 + 51 * 7 + 25}); // the hospital field
            if (!WaitActive("Input Dialog"))
                return;
            TapAt({139 + 4 + 7 * 73 + 35, 166 + 195 + 28});  // i
            TapAt({139 + 77 + 4 * 73 + 35, 166 + 313 + 28}); // b
            TapAt({139 + 588 + 70, 166 + 372 + 28});         // OK
            WaitActive("Print Setup");
            TapAt(Centre(513, 65, 248, 475, 116, 50)); // OK
        });
    EXPECT_STREQ(g_Settings.hospitaldata, "ib");
    char stored[64] = {};
    GetValueFromEtcFile(folder.Program("settings.ini").c_str(), "SETTINGS", "hospitaldata", stored, sizeof stored);
    EXPECT_STREQ(stored, "ib");
}

// ---- analysis ---------------------------------------------------------------------------

TEST_F(DialogScreensTest, AnalysisOutOfRangeEntriesStoreTheirDefaults)
{
    g_Settings.analypause = 500;
    Run([] { return ShowAnalyzeDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Analyze Dialog"))
                return;
            const HWND dialog = GetActiveWindow();
            EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, IDC_ANALY_PAUSE)), "") << "500 is shown as nothing";
            // Bradycardia 120 with tachycardia 100 turns into 99 at once.
            SetDlgItemText(dialog, IDC_ANALY_BRADY, "");
            SendDlgItemMessage(dialog, IDC_ANALY_BRADY, EM_INSERTTEXT, 0, reinterpret_cast<LPARAM>("120"));
            EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, IDC_ANALY_BRADY)), "99");
            TapAt(Centre(513, 65, 223, 475, 128, 50)); // OK
        });
    EXPECT_EQ(g_Settings.analypause, 2000);
    EXPECT_EQ(SettingsValue("analypause"), 2000);
    EXPECT_EQ(SettingsValue("analybrady"), 99);
    EXPECT_EQ(SettingsValue("analylead"), 10);
}

// A bradycardia limit typed as 0 on the numeric keyboard once stood as
// "0" in its box and OK then kept 60 without a word. The edit's rule makes
// it 1, in the box and in what OK keeps.
TEST_F(DialogScreensTest, BradycardiaZeroFromTheKeyboardBecomesOne)
{
    g_Settings.analybrady = 60;
    g_Settings.analytachg = 100;
    std::string shown;
    Run([] { return ShowAnalyzeDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Analyze Dialog"))
                return;
            const HWND dialog = GetActiveWindow();
            TapAt(Centre(513, 65, 205, 239, 245, 50)); // the bradycardia box
            if (!WaitActive("Input Dialog"))
                return;
            const Point backspace {139 + 588 + 71, 166 + 313 + 28};
            TapAt(backspace);
            TapAt(backspace);
            TapAt({139 + 4 + 9 * 73 + 35, 166 + 136 + 28}); // 0
            TapAt({139 + 588 + 71, 166 + 372 + 28});        // OK
            if (!WaitActive("Analyze Dialog"))
                return;
            shown = GetWindowTextString(GetDlgItem(dialog, IDC_ANALY_BRADY));
            TapAt(Centre(513, 65, 223, 475, 128, 50)); // OK
        });
    EXPECT_EQ(shown, "1");
    EXPECT_EQ(g_Settings.analybrady, 1);
    EXPECT_EQ(SettingsValue("analybrady"), 1);
}

TEST_F(DialogScreensTest, WithoutAnalysisOnlyLeadAndSoundAreShownAndAllKeysAreWritten)
{
    g_BkSettings.noanaly = 1;
    g_Settings.analytachg = 120;
    Run([] { return ShowAnalyzeDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Analyze Dialog"))
                return;
            const HWND dialog = GetActiveWindow();
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ANALY_PAUSE)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ANALY_REVERSAL)));
            RECT r;
            GetWindowRect(GetDlgItem(dialog, IDC_ANALY_HRSOUND), &r);
            EXPECT_EQ(r.top, 86);
            TapAt({513 + 205 + 100, 65 + 137 + 25}); // where the pause edit would be
            EXPECT_EQ(GetWindowTextString(GetActiveWindow()), "Analyze Dialog") << "no keyboard";
            TapAt(Centre(513, 65, 223, 475, 128, 50)); // OK
        });
    EXPECT_EQ(SettingsValue("analytachg"), 120);
    EXPECT_EQ(SettingsValue("handreversed"), 0);
}

// ---- keyboard -----------------------------------------------------------------------------

Point KeyCentre(int x, int y, int w = 70)
{
    return {139 + x + w / 2, 166 + y + 28};
}
Point Letter(char c)
{
    const std::string row1 = "qwertyuiop", row2 = "asdfghjkl", row3 = "zxcvbnm";
    if (row1.find(c) != std::string::npos)
        return KeyCentre(4 + static_cast<int>(row1.find(c)) * 73, 195);
    if (row2.find(c) != std::string::npos)
        return KeyCentre(39 + static_cast<int>(row2.find(c)) * 73, 254);
    return KeyCentre(77 + static_cast<int>(row3.find(c)) * 73, 313);
}
Point Digit(int d)
{
    return KeyCentre(4 + (d == 0 ? 9 : d - 1) * 73, 136);
}
const Point kOk = KeyCentre(588, 372, 143);

TEST_F(DialogScreensTest, KeyboardTypesLatinAndChineseThroughTheInputMethod)
{
    folder.WriteProgram("pinyin.map", "\r\nzhong\t" + Utf8ToGbk("中 种 重 ") + "\r\nzhongguo\t" + Utf8ToGbk("中国 ") +
                                          "\r\nzhong\t" + Utf8ToGbk("钟 ") + "\r\n");
    const struct {
        const char* language;
        int mode;
        std::vector<Point> taps;
        const char* expected;
    } cases[] = {
        {"English", kKeyboardFull, {Letter('a'), Letter('b'), Digit(1)}, "ab1"},
        {"English", kKeyboardNumbers, {Letter('a'), Digit(4), Digit(2)}, "42"},
        // Caps on: the digit row types its symbols.
        {"English", kKeyboardNoDigits, {Digit(1), KeyCentre(150, 372, 143), Digit(1), Letter('q')}, ".Q"},
        // zhong, then the digit 2 takes the second candidate.
        {"Chinese", kKeyboardFull, {Letter('z'), Letter('h'), Letter('o'), Letter('n'), Letter('g'), Digit(2)}, "种"},
        // The fourth candidate comes from the second line of the syllable.
        {"Chinese", kKeyboardFull, {Letter('z'), Letter('h'), Letter('o'), Letter('n'), Letter('g'), Digit(4)}, "钟"},
        // CN/EN switches to Latin letters.
        {"Chinese", kKeyboardFull, {KeyCentre(4, 313), Letter('z'), Letter('h')}, "zh"},
    };
    for (const auto& c : cases) {
        UseLanguage(c.language);
        char text[kKeyboardTextSize] = "";
        const int result = Run([&] { return RunKeyboard(HWND_DESKTOP, text, 20, c.mode, kImeSwitchable); },
                               [&] {
                                   if (!WaitActive("Input Dialog"))
                                       return;
                                   for (const Point& p : c.taps)
                                       TapAt(p);
                                   TapAt(kOk);
                               });
        EXPECT_EQ(result, IDC_KB_OK);
        EXPECT_STREQ(text, c.expected) << c.language << " mode " << c.mode;
    }
}

// A number's keyboard takes digits alone, also once its text box has the
// focus. What went wrong: after a tap on the box the cart's E and P keys
// typed "ep" behind the number ("60ep" in Bradycardia).
TEST_F(DialogScreensTest, NumberKeyboardTypesNoLettersFromTheKeyBoard)
{
    char text[kKeyboardTextSize] = "60";
    const int result = Run([&] { return RunKeyboard(HWND_DESKTOP, text, 20, kKeyboardNumbers, kImeSwitchable); },
                           [&] {
                               if (!WaitActive("Input Dialog"))
                                   return;
                               TapAt({139 + 300, 166 + 4 + 25}); // the text box
                               for (int key : {SCANCODE_E, SCANCODE_P, SCANCODE_M})
                                   Key(key);
                               TapAt({139 + 588 + 71, 166 + 372 + 28}); // OK
                           });
    EXPECT_EQ(result, IDC_KB_OK);
    EXPECT_STREQ(text, "60");
}

TEST_F(DialogScreensTest, RussianKeyboardTypesCyrillicAndWalksItsRows)
{
    // Row 1, key 0 is "й"; the space bar types a space whatever its caption;
    // Back takes a whole character.
    char text[kKeyboardTextSize] = "";
    const int result = Run([&] { return RussianKeyboardDialog(HWND_DESKTOP, text, 20, false); },
                           [&] {
                               if (!WaitActive("Input Dialog"))
                                   return;
                               const Point yi {151 + 3 + 28, 139 + 56 + 59 + 28};
                               const Point space {151 + 121 + 200, 139 + 56 + 59 * 4 + 28};
                               const Point back {151 + 90 + 59 * 9 + 28, 139 + 56 + 59 * 3 + 28};
                               const Point ok {151 + 593 + 57, 139 + 56 + 59 * 4 + 28};
                               for (const Point& p : {yi, yi, back, space, yi})
                                   TapAt(p);
                               TapAt(ok);
                           });
    EXPECT_EQ(result, IDC_KB_OK);
    EXPECT_STREQ(text, "й й");

    const struct {
        bool numbers;
        int key, row, column, toRow, toColumn;
    } moves[] = {
        {false, SCANCODE_CURSORBLOCKDOWN, 4, 1, 0, 2},   {false, SCANCODE_CURSORBLOCKUP, 0, 5, 4, 1},
        {false, SCANCODE_CURSORBLOCKDOWN, 1, 11, 2, 10}, {false, SCANCODE_CURSORBLOCKRIGHT, 4, 2, 4, 0},
        {false, SCANCODE_CURSORBLOCKLEFT, 0, 0, 0, 11},  {true, SCANCODE_CURSORBLOCKRIGHT, 0, 9, 0, 0},
        {true, SCANCODE_CURSORBLOCKUP, 0, 3, 4, 2},      {true, SCANCODE_CURSORBLOCKUP, 3, 10, 0, 9},
        {true, SCANCODE_CURSORBLOCKDOWN, 4, 2, 0, 9},
    };
    for (const auto& m : moves) {
        int row = m.row, column = m.column;
        RussianKeyMove(m.numbers, m.key, row, column);
        EXPECT_EQ(row, m.toRow) << m.row << "," << m.column << " key " << m.key;
        EXPECT_EQ(column, m.toColumn) << m.row << "," << m.column << " key " << m.key;
    }
}

// The Russian keyboard walks its keys on the arrows' key-downs; the
// toolkit's own moves stay off while it is up. What went wrong: each arrow
// took a second step on its key-up, so Down from "OK" and Right typed "2"
// where the key under the focus was "~".
TEST_F(DialogScreensTest, RussianKeyboardTakesOneStepAnArrow)
{
    char text[kKeyboardTextSize] = "";
    const int result = Run([&] { return RussianKeyboardDialog(HWND_DESKTOP, text, 20, false); },
                           [&] {
                               if (!WaitActive("Input Dialog"))
                                   return;
                               // From "OK" (row 4, column 2): Down to row 0, column 10, Right to 11.
                               m_input.KeyPress(SCANCODE_CURSORBLOCKDOWN);
                               m_input.KeyPress(SCANCODE_CURSORBLOCKRIGHT);
                               m_input.KeyPress(SCANCODE_ENTER);
                               EXPECT_TRUE(m_input.WaitDrained(5000));
                               TapAt({151 + 593 + 57, 139 + 56 + 59 * 4 + 28});
                           });
    EXPECT_EQ(result, IDC_KB_OK);
    EXPECT_STREQ(text, "~");
}

TEST_F(DialogScreensTest, PasswordOfEightCharactersStopsAtSeven)
{
    ASSERT_EQ(SetManufacturerPassword("1234567"), 0);
    const struct {
        std::vector<int> digits;
        int expected;
    } cases[] = {{{1, 2, 3, 4, 5, 6, 7, 8}, 1}, {{}, 0}};
    for (const auto& c : cases) {
        const int result = Run([] { return ShowPasswordDialog(HWND_DESKTOP); },
                               [&] {
                                   if (!WaitActive("Input Password"))
                                       return;
                                   if (!c.digits.empty()) {
                                       TapAt({274 + 130 + 100, 192 + 82 + 25}); // the field
                                       if (!WaitActive("Input Dialog"))
                                           return;
                                       for (int d : c.digits)
                                           TapAt(Digit(d));
                                       TapAt(kOk);
                                       WaitActive("Input Password");
                                   }
                                   TapAt({274 + 350 + 50, 192 + 82 + 25}); // OK
                               });
        EXPECT_EQ(result, c.expected);
    }
}

// The manufacturer password never shows in clear: not on the keyboard's
// echo line, not on the standard output.
TEST_F(DialogScreensTest, PasswordStaysHiddenOnTheKeyboardAndOutOfTheLog)
{
    ASSERT_EQ(SetManufacturerPassword("4711"), 0);
    std::atomic<bool> masked {false};
    testing::internal::CaptureStdout();
    const int result = Run([] { return ShowPasswordDialog(HWND_DESKTOP); },
                           [&] {
                               if (!WaitActive("Input Password"))
                                   return;
                               TapAt({274 + 130 + 100, 192 + 82 + 25}); // the field
                               if (!WaitActive("Input Dialog"))
                                   return;
                               for (int d : {4, 7, 1, 1})
                                   TapAt(Digit(d));
                               const HWND echo = GetDlgItem(GetKeyboardWindow(), IDC_KB_TEXT);
                               masked = (GetWindowStyle(echo) & ES_PASSWORD) != 0;
                               Snapshot("cart-dialog-password-keyboard.png");
                               TapAt(kOk);
                               WaitActive("Input Password");
                               TapAt({274 + 350 + 50, 192 + 82 + 25}); // OK
                           });
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1) << "the password typed was taken";
    EXPECT_TRUE(masked) << "the keyboard's echo line shows stars";
    EXPECT_EQ(output.find("4711"), std::string::npos) << output;
}

// ---- factory ------------------------------------------------------------------------------

TEST_F(DialogScreensTest, DriftSwitchOffResetsTheStoredDrift)
{
    g_BkSettings.dft001hz_switch = 1;
    g_Settings.ecgdft = 7;
    Run([] { return ShowSwitchDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("NetMode"))
                return;
            TapAt({513 + 248 + 96, 65 + 147 + 25}); // DFT 0.01HZ off
            TapAt({513 + 248 + 96, 65 + 367 + 25}); // Cancel
        });
    EXPECT_EQ(g_BkSettings.dft001hz_switch, 0);
    EXPECT_EQ(BkValue("dft001hz_switch"), "0");
    EXPECT_EQ(g_Settings.ecgdft, 0);
    EXPECT_EQ(SettingsValue("ecgdft"), 0);
}

TEST_F(DialogScreensTest, QtcChoiceChangesTheSampleAndIsStored)
{
    std::atomic<int> changed {0};
    Run([] { return ShowQTcModeDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Choose QTc Print Mode"))
                return;
            std::this_thread::sleep_for(150ms);
            std::vector<gal_pixel> before;
            for (int x = 513 + 6; x < 513 + 485; ++x)
                before.push_back(GetPixel(HDC_SCREEN, x, 85 + 170));
            Key(SCANCODE_CURSORBLOCKDOWN); // nothing: "Cancel", which has the focus, is the last control
            TapAt({513 + 210 + 96, 85 + 35 + 25});
            Key(SCANCODE_CURSORBLOCKDOWN);
            Key(SCANCODE_ENTER); // Hodges
            std::this_thread::sleep_for(150ms);
            int i = 0;
            for (int x = 513 + 6; x < 513 + 485; ++x)
                changed += GetPixel(HDC_SCREEN, x, 85 + 170) != before[static_cast<size_t>(i++)];
            TapAt(Centre(513, 85, 203, 425, 128, 50)); // OK
        });
    EXPECT_GT(changed.load(), 0) << "the sample QTc follows the formula";
    EXPECT_STREQ(g_BkSettings.QTc_Mode, "0100");
    EXPECT_EQ(BkValue("QTc_Mode"), "0100");
    EXPECT_EQ(SettingsValue("USBPrinttype"), 1) << "the printer type stays";
}

TEST_F(DialogScreensTest, SpiSpeedCyclesThroughItsTenValues)
{
    g_BkSettings.baudrate = 0;
    Run([] { return ShowManufacturerDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Manufacturter Set"))
                return;
            for (int i = 0; i < 10; ++i)
                TapAt({514 + 248 + 96, 66 + 202 + 25});
            EXPECT_EQ(WaitItemText(IDC_MFR_SPI_BAUDRATE, "Spi BaudRate 8.6M"), "Spi BaudRate 8.6M");
            Key(SCANCODE_ESCAPE);
        });
    EXPECT_EQ(g_BkSettings.baudrate, 0);
    EXPECT_EQ(BkValue("baudrate"), "0");
}

TEST_F(DialogScreensTest, ImportCsvAnalysesTheDiskWhileTheMenuWaits)
{
    std::filesystem::create_directories(folder.File("mnt/ecgdata"));
    folder.Write("mnt/ecgdata/short.ecg", std::string(240, '\0'));
    SetCartPath(CartPathId::UsbMountPoint, folder.File("mnt"));
    SetCartPath(CartPathId::Mounts, folder.Write("mounts", "/dev/sdb1 /mnt vfat rw 0 0\n"));
    g_bHasUSB = 1;
    g_bDoMount = 0;
    Run([] { return ShowManufacturerDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Manufacturter Set"))
                return;
            TapAt({514 + 50 + 96, 66 + 312 + 25});
            const auto end = Clock::now() + 20s;
            while (Clock::now() < end && !std::filesystem::exists(folder.File("mnt/result_1.csv")))
                std::this_thread::sleep_for(20ms);
            std::this_thread::sleep_for(300ms);
            Snapshot("cart-manufacturer-batch.png");
            int lit = 0;
            for (int y = 66 + 445; y < 66 + 495; ++y)
                for (int x = 514 + 40; x < 514 + 450; ++x)
                    lit += GetPixel(HDC_SCREEN, x, y) == PIXEL_yellow;
            EXPECT_GT(lit, 50) << "the result is shown where no button covers it";
            Key(SCANCODE_ESCAPE);
        });
    g_bHasUSB = 0;
    g_bDoMount = 0;
    EXPECT_NE(folder.Read("mnt/result_1.csv").find("short,"), std::string::npos);
}

// The panel's text tells how the last upgrade or analysis ended; the next
// action takes it away. What went wrong: "Upgrade Finished." and the like
// stayed on after other actions, as if they had ended so.
TEST_F(DialogScreensTest, ManufacturerMenuDropsTheLastResultAtTheNextAction)
{
    std::filesystem::create_directories(folder.File("mnt/ecgdata"));
    folder.Write("mnt/ecgdata/short.ecg", std::string(240, '\0'));
    SetCartPath(CartPathId::UsbMountPoint, folder.File("mnt"));
    SetCartPath(CartPathId::Mounts, folder.Write("mounts", "/dev/sdb1 /mnt vfat rw 0 0\n"));
    g_bHasUSB = 1;
    g_bDoMount = 0;
    const int before = g_BkSettings.baudrate;
    auto lit = [] {
        int count = 0;
        for (int y = 66 + 445; y < 66 + 495; ++y)
            for (int x = 514 + 40; x < 514 + 450; ++x)
                count += GetPixel(HDC_SCREEN, x, y) == PIXEL_yellow;
        return count;
    };
    auto baudCaption = [] { return GetWindowTextString(GetDlgItem(GetActiveWindow(), IDC_MFR_SPI_BAUDRATE)); };
    bool shown = false, taken = false, dropped = false;
    Run([] { return ShowManufacturerDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Manufacturter Set"))
                return;
            const std::string caption = baudCaption();
            TapAt({514 + 50 + 96, 66 + 312 + 25}); // Import CSV
            // The analysis runs on a thread of its own and the menu takes
            // no command until it has ended and shown its result: a slow
            // machine is still analysing when the next tap comes.
            shown = screenchecks::WaitUntil(
                [&] { return std::filesystem::exists(folder.File("mnt/result_1.csv")) && lit() > 50; });
            const auto end = Clock::now() + 60s;
            while (shown && !taken && Clock::now() < end) {
                TapAt({514 + 248 + 96, 66 + 202 + 25}); // Spi BaudRate
                taken = screenchecks::WaitUntil([&] { return baudCaption() != caption; }, 2s);
            }
            dropped = taken && screenchecks::WaitUntil([&] { return lit() == 0; });
            Snapshot("cart-manufacturer-after-another-action.png");
            Key(SCANCODE_ESCAPE);
        });
    g_bHasUSB = 0;
    g_bDoMount = 0;
    g_BkSettings.baudrate = before;
    EXPECT_TRUE(shown) << "no result of the analysis";
    EXPECT_TRUE(taken) << "the menu took no command after the analysis";
    EXPECT_TRUE(dropped) << "the analysis's result stays after another action";
}

// The service panels keep their buttons inside their frame (32, 112) to
// (457, 436). What went wrong: the factory switches' Cancel stood below it.
TEST_F(DialogScreensTest, ServicePanelsKeepTheirButtonsInsideTheFrame)
{
    const struct {
        const char* caption;
        std::function<int()> open;
    } panels[] = {
        {"NetMode", [] { return ShowSwitchDialog(HWND_DESKTOP); }},
        {"Manufacturter Set", [] { return ShowManufacturerDialog(HWND_DESKTOP); }},
    };
    for (const auto& panel : panels) {
        std::vector<std::string> outside;
        int controls = 0;
        Run(panel.open, [&] {
            if (!WaitActive(panel.caption))
                return;
            const HWND dialog = GetActiveWindow();
            RECT box {};
            GetWindowRect(dialog, &box);
            for (HWND control : ChildControls(dialog)) {
                if (!IsWindowVisible(control))
                    continue;
                ++controls;
                const RECT r = screenchecks::ScreenRectOf(control);
                if (r.left < box.left + 32 || r.top < box.top + 112 || r.right > box.left + 457 ||
                    r.bottom > box.top + 436)
                    outside.push_back(GetWindowTextString(control));
            }
            Key(SCANCODE_ESCAPE);
        });
        EXPECT_GT(controls, 0) << panel.caption;
        EXPECT_TRUE(outside.empty()) << panel.caption << ": \"" << (outside.empty() ? "" : outside[0])
                                     << "\" stands outside the frame";
    }
}

TEST_F(DialogScreensTest, FiveTapsCalibrateTheTouchScreen)
{
    CToolkitInputSink sink;
    InputEngineConfig config;
    config.sink = &sink;
    config.touch = std::make_unique<ScriptedTouch>();
    config.startTimerThread = false;
    config.openTslib = false;
    TheInputEngine().Init(std::move(config));
    const std::string calibration = folder.File("pointercal");
    SetCartPath(CartPathId::TouchCalibration, calibration);
    CalibrationPoint targets[kCalibrationPoints];
    CalibrationTargets(1024, 600, targets);
    const int result = Run([] { return ShowTsCalDialog(HWND_DESKTOP); },
                           [&] {
                               if (!WaitActive("TS CAL"))
                                   return;
                               // A panel that reads 10 pixels too far right.
                               for (const CalibrationPoint& p : targets)
                                   TapAt({static_cast<int>(p.x) + 10, static_cast<int>(p.y)});
                           });
    TheInputEngine().Term();
    EXPECT_EQ(result, 0);
    const TouchCalibrationCoefficients c = ReadTouchCalibration(calibration);
    EXPECT_EQ(c.a[0], 65536);
    EXPECT_EQ(c.a[2], -10 * 65536);
    EXPECT_EQ(c.a[4], 65536);
}

TEST_F(DialogScreensTest, LeadOffPopupColoursEachElectrodeByItsState)
{
    uint8_t states[kElectrodeCount];
    const struct {
        uint16_t off, overload;
        uint8_t first, last;
    } cases[] = {{0x200, 0, 1, 0}, {0, 0x200, 2, 0}, {0x200, 0x200, 1, 0}, {0x001, 0x001, 0, 1}, {0, 0x001, 0, 2}};
    for (const auto& c : cases) {
        ElectrodeStatesFor(c.off, c.overload, states);
        EXPECT_EQ(states[0], c.first) << std::hex << c.off << " " << c.overload;
        EXPECT_EQ(states[9], c.last) << std::hex << c.off << " " << c.overload;
    }

    // The pop-up follows new words and closes when every electrode is on.
    std::atomic<bool> wasShown {false};
    Run([] { return ShowNotifyPopup(HWND_DESKTOP, 0x200, 0); },
        [&] {
            screenchecks::WaitUntil([] { return g_bNotifyShown != 0; });
            wasShown = g_bNotifyShown == 1;
            // The label as the pop-up painted it, however long a busy machine takes.
            EXPECT_TRUE(screenchecks::WaitDrawn(GetActiveWindow())) << "the pop-up is not drawn";
            RECT popup {};
            GetWindowRect(GetActiveWindow(), &popup);
            const gal_pixel red = MakePixel(250, 0, 0);
            int redPixels = 0;
            for (int y = popup.top + 438; y < popup.top + 475; ++y)
                for (int x = popup.left + 172; x < popup.left + 196; ++x)
                    redPixels += GetPixel(HDC_SCREEN, x, y) == red;
            EXPECT_GT(redPixels, 0) << "the first electrode's label is red";
            UpdateNotifyPopup(0, 0);
        });
    EXPECT_TRUE(wasShown.load());
    EXPECT_EQ(g_bNotifyShown.load(), 0);
    EXPECT_EQ(ShowNotifyPopup(HWND_DESKTOP, 0, 0), 0) << "nothing off: nothing shown";
}

// The lead-off pop-up showed a black box with loose labels (its picture was
// not shipped) and its Return button ran off the screen's bottom edge.
TEST_F(DialogScreensTest, LeadOffPopupShowsItsPictureWholeOnTheScreen)
{
    RECT popup {}, button {};
    int skin = 0;
    Run([] { return ShowNotifyPopup(HWND_DESKTOP, 0x200 | 0x004, 0x010); },
        [&] {
            if (!WaitActive(""))
                return;
            const HWND dialog = GetActiveWindow();
            GetWindowRect(dialog, &popup);
            GetWindowRect(GetDlgItem(dialog, IDC_NOTIFY_RETURN), &button);
            Snapshot("cart-dialog-lead-off-whole.png");
            // The figure's skin tone inside the picture's place (30, 50) to (414, 492).
            for (int y = popup.top + 50; y < popup.top + 492; y += 2)
                for (int x = popup.left + 30; x < popup.left + 414; x += 2) {
                    const gal_pixel p = GetPixel(HDC_SCREEN, x, y);
                    skin += p == MakePixel(232, 196, 168);
                }
            PostMessage(dialog, MSG_COMMAND, IDC_NOTIFY_RETURN, 0);
        });
    EXPECT_GE(popup.top, 0);
    EXPECT_LE(popup.bottom, 600) << "the pop-up runs off the screen";
    EXPECT_GE(popup.left, 0);
    EXPECT_LE(popup.right, 1024);
    EXPECT_LE(popup.top + button.bottom, 600) << "the Return button is cut";
    EXPECT_GT(skin, 1000) << "the placement picture is not shown";
}

// The lead-off picture's one button has the focus, so the cart's Enter
// closes it as a tap on "Return" does; its arrows move nothing. What went
// wrong: nothing had the focus and Enter did nothing.
// The lead-off pop-up blanks its label places with six black boxes before
// it writes the names; over its picture (drawn at 30, 50) the boxes may
// take away nothing but black. What went wrong: they cut the label
// panels' borders, the limb panel's at its foot and the chest panel's at
// its right.
TEST_F(DialogScreensTest, LeadOffBoxesTakeNothingFromThePicture)
{
    const RECT boxes[] = {{20, 457, 64, 519},   {250, 350, 288, 412}, {310, 350, 348, 412},
                          {369, 350, 407, 412}, {84, 437, 122, 499},  {166, 437, 204, 499}};
    HDC picture = CreateMemDC(384, 442);
    BITMAP bitmap {};
    ASSERT_EQ(LoadBitmapFromFile(picture, &bitmap, SOURCE_ROOT_DIR "/resources/cart/res-color/placement_lost.bmp"), 0);
    FillBoxWithBitmap(picture, 0, 0, 384, 442, &bitmap);
    UnloadBitmap(&bitmap);
    int covered = 0;
    for (const RECT& box : boxes)
        for (int y = std::max(0, box.top - 50); y < std::min(442, box.bottom - 50); ++y)
            for (int x = std::max(0, box.left - 30); x < std::min(384, box.right - 30); ++x)
                covered += GetPixel(picture, x, y) != PIXEL_black;
    DeleteMemDC(picture);
    EXPECT_EQ(covered, 0) << "pixels of the picture under the black boxes";
}

TEST_F(DialogScreensTest, LeadOffPopupClosesOnEnter)
{
    bool closedByEnter = false;
    Run([] { return ShowNotifyPopup(HWND_DESKTOP, 0x200, 0); },
        [&] {
            if (!WaitActive(""))
                return;
            const HWND popup = GetActiveWindow();
            m_input.KeyPress(SCANCODE_CURSORBLOCKDOWN);
            m_input.KeyPress(SCANCODE_ENTER);
            closedByEnter = screenchecks::WaitUntil([&] { return !IsWindow(popup); }, 10s);
            if (!closedByEnter)
                PostMessage(popup, MSG_COMMAND, IDC_NOTIFY_RETURN, 0);
        });
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(g_bNotifyShown.load(), 0);
}

// Left and Right on the focused calendar move its day; the toolkit's focus
// moves leave the arrows to a control that asks for them.
TEST_F(DialogScreensTest, ArrowsOnTheCalendarMoveItsDay)
{
    HWND focusAfter = HWND_NULL, calendar = HWND_NULL;
    Run([] { return ShowDateTimeDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("Date Dialog"))
                return;
            const HWND dialog = GetActiveWindow();
            calendar = GetDlgItem(dialog, IDC_DATE_CALENDAR);
            const RECT r = screenchecks::ScreenRectOf(calendar);
            TapAt({r.left + kCalendarCellW * 3 + 20, r.top + kCalendarHeader + kCalendarCellH * 2 + 20});
            if (!screenchecks::WaitUntil([&] { return GetFocus(dialog) == calendar; }, 10s))
                ADD_FAILURE() << "a tap does not focus the calendar";
            // Each key as the desktop hands it over, answered before the next.
            for (int key : {SCANCODE_CURSORBLOCKRIGHT, SCANCODE_CURSORBLOCKLEFT, SCANCODE_CURSORBLOCKRIGHT}) {
                SendMessage(dialog, MSG_KEYDOWN, static_cast<WPARAM>(key), 0);
                SendMessage(dialog, MSG_KEYUP, static_cast<WPARAM>(key), 0);
            }
            focusAfter = GetFocus(dialog);
            PostMessage(dialog, MSG_COMMAND, IDC_DATE_CANCEL, 0);
        });
    EXPECT_NE(calendar, HWND_NULL);
    EXPECT_EQ(focusAfter, calendar);
}

// The touch calibration's hint names a key of the cart's key board, and
// that key leaves it. What went wrong: it said "Esc leaves", and the cart
// (and the desktop cart) has no Esc.
TEST_F(DialogScreensTest, TouchCalibrationNamesTheKeyThatLeavesIt)
{
    CToolkitInputSink sink;
    InputEngineConfig config;
    config.sink = &sink;
    config.touch = std::make_unique<ScriptedTouch>();
    config.startTimerThread = false;
    config.openTslib = false;
    TheInputEngine().Init(std::move(config));
    SetCartPath(CartPathId::TouchCalibration, folder.File("pointercal"));
    // The hint as it should read, drawn as the screen draws its line.
    const RECT line {5, 30 + 570 / 2 + 60, 5 + 1004, 30 + 570 / 2 + 100};
    HDC expected = CreateMemDC(RECTW(line), RECTH(line));
    SetBrushColor(expected, PIXEL_black);
    FillBox(expected, 0, 0, RECTW(line), RECTH(line));
    SetBkMode(expected, BM_TRANSPARENT);
    DrawCentredLine(expected, "Touch the centre of the cross. Enter leaves.", RECT {0, 0, RECTW(line), RECTH(line)},
                    PIXEL_lightwhite);
    int differing = -1;
    const int result =
        Run([] { return ShowTsCalDialog(HWND_DESKTOP); },
            [&] {
                if (!WaitActive("TS CAL"))
                    return;
                if (!screenchecks::WaitDrawn(GetActiveWindow()))
                    ADD_FAILURE() << "the calibration screen is not drawn";
                differing = 0;
                for (int y = line.top; y < line.bottom; ++y)
                    for (int x = line.left; x < line.right; ++x)
                        differing += GetPixel(HDC_SCREEN, x, y) != GetPixel(expected, x - line.left, y - line.top);
                Key(SCANCODE_ENTER);
            });
    DeleteMemDC(expected);
    TheInputEngine().Term();
    EXPECT_EQ(differing, 0) << "the hint does not read \"... Enter leaves.\"";
    EXPECT_EQ(result, -1) << "Enter leaves without a calibration";
    EXPECT_FALSE(std::filesystem::exists(folder.File("pointercal")));
}

TEST_F(DialogScreensTest, NoTouchDeviceMeansNoCalibrationAndNoReboot)
{
    SetCartPath(CartPathId::TouchCalibration, folder.File("pointercal"));
    const int result = Run([] { return ShowTsCalDialog(HWND_DESKTOP); },
                           [&] {
                               if (WaitActive("TS CAL"))
                                   Key(SCANCODE_ESCAPE);
                           });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(std::filesystem::exists(folder.File("pointercal")));
}

TEST_F(DialogScreensTest, AboutHiddenSequenceAsksForThePassword)
{
    ASSERT_EQ(SetManufacturerPassword("42"), 0);
    Run([] { return ShowAboutDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("About Dialog"))
                return;
            for (int key : kAboutSequence)
                Key(key);
            Key(25);
            EXPECT_TRUE(WaitActive("Input Password")) << "the manufacturer menu is behind the password";
            Key(SCANCODE_ESCAPE);
            WaitActive("About Dialog");
            TapAt(Centre(513, 65, 357, 475, 128, 50)); // Return
        });
}

} // namespace

namespace {

// Waits (on the driving thread) for a window other than below to come in
// front. Results: it; HWND_NULL when none came.
HWND WaitOver(HWND below)
{
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end) {
        const HWND active = GetActiveWindow();
        if (active != HWND_NULL && active != below)
            return active;
        std::this_thread::sleep_for(10ms);
    }
    return HWND_NULL;
}

bool WaitUntilGone(HWND window)
{
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end) {
        if (!IsWindow(window))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

// The power key over an open drop-down list or picker opens the power menu
// as over a dialog, and its Cancel brings the list back. What went wrong:
// the lists and pickers swallowed every key they had no use for, so the
// key was lost. The table names how each is opened from its dialog.
TEST_F(DialogScreensTest, PowerKeyOverEveryListAndPickerOpensThePowerMenu)
{
    struct Opener {
        const char* dialog;
        std::function<int()> show;
        int downs; // from the first focus to the field
        const char* what;
        const char* file;
    };
    const Opener openers[] = {
        {"Date Dialog", [] { return ShowDateTimeDialog(HWND_DESKTOP); }, 1, "month list", "month-list"},
        {"Date Dialog", [] { return ShowDateTimeDialog(HWND_DESKTOP); }, 2, "year picker", "year-picker"},
        {"Date Dialog", [] { return ShowDateTimeDialog(HWND_DESKTOP); }, 4, "hour picker", "hour-picker"},
        {"Sample Setup", [] { return ShowEcgDispDialog(HWND_DESKTOP); }, 1, "selector's drop-down list",
         "selector-list"},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.what);
        Run(opener.show, [&] {
            if (!WaitActive(opener.dialog))
                return;
            const HWND dialog = GetActiveWindow();
            for (int i = 0; i < opener.downs; ++i)
                Key(SCANCODE_CURSORBLOCKDOWN);
            Key(SCANCODE_ENTER);
            const HWND popup = WaitOver(dialog);
            ASSERT_NE(popup, HWND_NULL) << "no " << opener.what;
            EXPECT_NE(GetWindowTextString(popup), "Close");
            Key(kScanW);
            EXPECT_TRUE(WaitActive("Close")) << "no power menu over the " << opener.what;
            if (GetWindowTextString(GetActiveWindow()) == "Close") {
                Snapshot(std::string("cart-power-menu-over-") + opener.file + ".png");
                TapAt({411 + 96, 382 + 25}); // Cancel
                EXPECT_EQ(WaitOver(HWND_NULL), popup) << "Cancel brings the " << opener.what << " back";
                std::this_thread::sleep_for(200ms);
                Snapshot(std::string("cart-power-menu-cancelled-over-") + opener.file + ".png");
            }
            Key(SCANCODE_ESCAPE);
            if (WaitOver(popup) != dialog)
                ADD_FAILURE() << "the " << opener.what << " did not close";
            Key(SCANCODE_ESCAPE); // leaves the dialog
        });
    }
}

// The power menu's arrows are the toolkit's: they walk its buttons, and
// Enter presses the one with the focus. What went wrong: the arrows moved
// nothing, so Enter could only switch off.
TEST_F(DialogScreensTest, PowerMenuArrowsWalkItsButtons)
{
    const int result = Run([] { return PowerMenuDialog(HWND_DESKTOP); },
                           [&] {
                               if (!WaitActive("Close"))
                                   return;
                               // From "Turn Off": Reboot, Lamp Off, Cancel, and no further.
                               for (int i = 0; i < 4; ++i)
                                   Key(SCANCODE_CURSORBLOCKDOWN);
                               Key(SCANCODE_ENTER);
                           });
    EXPECT_EQ(result, IDCANCEL);
}

// Esc closes the power menu on its key-down; its key-up ends there and does
// not leave the dialog below. What went wrong: the key-up reached System
// Setup, which leaves on Esc's key-up, so one Esc closed both screens.
TEST_F(DialogScreensTest, EscThatClosesThePowerMenuLeavesTheDialogBelowOpen)
{
    bool stayed = false;
    Run([] { return ShowSystemDialog(HWND_DESKTOP); },
        [&] {
            if (!WaitActive("System Setup"))
                return;
            const HWND dialog = GetActiveWindow();
            Key(kScanW);
            if (!WaitActive("Close")) {
                ADD_FAILURE() << "no power menu";
                Key(SCANCODE_ESCAPE);
                return;
            }
            const HWND focus = GetFocus(dialog);
            Key(SCANCODE_ESCAPE);
            // Down moves System Setup's focus: it comes after the Esc's key-up.
            Key(SCANCODE_CURSORBLOCKDOWN);
            stayed = screenchecks::WaitUntil([&] { return !IsWindow(dialog) || GetFocus(dialog) != focus; }) &&
                     IsWindow(dialog);
            if (IsWindow(dialog))
                Key(SCANCODE_ESCAPE);
        });
    EXPECT_TRUE(stayed) << "System Setup left with the power menu's Esc";
}

// "Save Over" has a hidden check button: the arrow keys leave the focus on
// the button a user sees, so Down then Enter closes it.
TEST_F(DialogScreensTest, SaveOverArrowsSkipTheHiddenCheckButton)
{
    const int result = Run([] { return ShowValidateDialog(HWND_DESKTOP); },
                           [&] {
                               if (!WaitActive("Validate Dialog"))
                                   return;
                               const HWND dialog = GetActiveWindow();
                               for (int key : {SCANCODE_CURSORBLOCKDOWN, SCANCODE_CURSORBLOCKUP}) {
                                   Key(key);
                                   const HWND focus = GetFocus(dialog);
                                   EXPECT_TRUE(focus != HWND_NULL && IsWindowVisible(focus))
                                       << "the focus went to a hidden control";
                               }
                               Key(SCANCODE_CURSORBLOCKDOWN);
                               Key(SCANCODE_ENTER);
                               if (!WaitUntilGone(dialog)) {
                                   ADD_FAILURE() << "Down then Enter did not close \"Save Over\"";
                                   TapAt({349 + 95 + 64, 217 + 139 + 25}); // OK
                               }
                           });
    EXPECT_EQ(result, 1);
}
