/*
 * Drives the toolkit's controls through window messages and scripted taps, then checks their
 * values, texts, notifications, sizes and pixels. The fixture puts a main window on the screen
 * whose procedure logs the commands that its controls send up, and the tests search that log. Sent
 * messages take effect before the call returns, so their results are checked at once. Taps and
 * posted keys have to be pumped first. The log and the handles that the window procedures need are
 * file globals, reset before use so that one test does not see another's.
 */
#include "cart/gui/ComboBoxControl.h"
#include "cart/gui/ControlDrawing.h"
#include "cart/gui/RangeControls.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/ScreenChecks.h"

#include <vector>

namespace {

// One MSG_COMMAND as its wParam packs it: the control's id in the low word, the notification code
// in the high word.
struct Notice {
    int id;
    int code;
};
// Global because RecordingProc is a plain function with no way to reach the fixture object.
std::vector<Notice> g_notices;

// Commands end here with 0 and do not reach the default procedure; other messages pass through
// unchanged.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_COMMAND) {
        g_notices.push_back({static_cast<int>(LOWORD(wParam)), static_cast<int>(HIWORD(wParam))});
        return 0;
    }
    return DefaultMainWinProc(hwnd, message, wParam, lParam);
}

class ControlsTest : public GuiFixture {
protected:
    // The log is emptied before the window exists, so it holds only what this test's window
    // receives. If the ASSERT fails, gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        GuiFixture::SetUp();
        g_notices.clear();
        m_main = MakeMainWindow(0, 0, 600, 400, PIXEL_black, RecordingProc);
        ASSERT_NE(m_main, HWND_INVALID);
    }
    void TearDown() override
    {
        DestroyMainWindow(m_main);
        GuiFixture::TearDown();
    }
    // The parent stands at (0, 0) of the screen, so tests use the same numbers for a control's
    // place and for the taps on it.
    HWND Make(const char* cls, DWORD style, int id, int x, int y, int w, int h, const char* text = "")
    {
        return CreateWindow(cls, text, WS_VISIBLE | WS_TABSTOP | style, id, x, y, w, h, m_main, 0);
    }
    // Searches the whole log and removes nothing, so an earlier notice also matches. A test that
    // needs a fresh one clears g_notices first.
    bool Noticed(int id, int code) const
    {
        for (const Notice& n : g_notices)
            if (n.id == id && n.code == code)
                return true;
        return false;
    }
    // Hands scripted input on and handles what it caused.
    void Pump()
    {
        // The wait comes first so that the input is already queued when the messages are handled.
        // A failed ASSERT leaves only this helper: the calling test goes on.
        ASSERT_TRUE(m_input.WaitDrained(2000));
        ProcessPendingMessages();
    }
    HWND m_main = HWND_NULL;
};

TEST_F(ControlsTest, EditTakesTypedKeysWithinItsLimit)
{
    HWND edit = Make(CTRL_SLEDIT, 0, 10, 10, 10, 200, 40);
    // The limit counts bytes, not characters, which matters for the three-byte UTF-8 characters
    // below.
    SendMessage(edit, EM_LIMITTEXT, 6, 0);
    // The keys below are posted to the desktop, not to the edit, so the focus decides that the
    // edit receives them.
    SetFocus(edit);
    for (int key : {SCANCODE_4, SCANCODE_0, SCANCODE_7})
        PostMessage(HWND_DESKTOP, MSG_KEYDOWN, static_cast<WPARAM>(key), 0);
    Pump();
    EXPECT_EQ(GetWindowTextString(edit), "407");
    EXPECT_TRUE(Noticed(10, EN_CHANGE));

    // A character that does not fit whole is refused.
    SendMessage(edit, EM_INSERTTEXT, 0, reinterpret_cast<LPARAM>("心")); // 3 bytes: 6 in all
    // The text already fills 6 of 6 bytes; this character would make 9. It is dropped whole, not
    // cut to fit, and EN_MAXTEXT reports it.
    SendMessage(edit, EM_INSERTTEXT, 0, reinterpret_cast<LPARAM>("电"));
    EXPECT_EQ(GetWindowTextString(edit), "407心");
    EXPECT_TRUE(Noticed(10, EN_MAXTEXT));

    // Backspace removes a whole character; the caret never sits inside one.
    SendMessage(edit, MSG_KEYDOWN, SCANCODE_BACKSPACE, 0);
    EXPECT_EQ(GetWindowTextString(edit), "407");
    // With the caret after the "4", the delete key takes the character that follows it: "407"
    // becomes "47".
    SendMessage(edit, EM_SETCARETPOS, 0, 1);
    SendMessage(edit, MSG_KEYDOWN, SCANCODE_REMOVE, 0);
    EXPECT_EQ(GetWindowTextString(edit), "47");

    // Text set by the program: no line breaks, no notification.
    g_notices.clear();
    SetWindowText(edit, "a\nb");
    EXPECT_EQ(GetWindowTextString(edit), "ab");
    EXPECT_TRUE(g_notices.empty());

    // Just enough for "ab" and its terminator; the returned length, 2, leaves the terminator out.
    char small[3];
    EXPECT_EQ(GetWindowText(edit, small, sizeof small), 2);
    SendMessage(edit, EM_SETREADONLY, 1, 0);
    // Sent as a character, past the key translation. Two of six bytes are in use, so only the
    // read-only state can refuse it.
    SendMessage(edit, MSG_CHAR, 'x', 0);
    EXPECT_EQ(GetWindowTextString(edit), "ab");
}

// A key typed into one window is that window's character, even when another
// window comes in front before the character is handled: the cart's E key
// (a new recording) opened the patient dialog, whose ID field then took the
// "e".
HWND g_opened = HWND_NULL;
HWND g_openedEdit = HWND_NULL;

// Opens a second window and moves the focus to its edit while the key-down is still being handled,
// so the key's character comes up only after the front window has changed. The check on g_opened
// makes this happen once: a later E opens nothing more.
LRESULT OpensOnKeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_KEYDOWN && wParam == SCANCODE_E && g_opened == HWND_NULL) {
        MAINWINCREATE create {};
        create.dwStyle = WS_VISIBLE;
        create.spCaption = "";
        create.MainWindowProc = DefaultMainWinProc;
        create.lx = 100;
        create.ty = 100;
        create.rx = 400;
        create.by = 300;
        create.hHosting = HWND_DESKTOP;
        g_opened = CreateMainWindow(&create);
        g_openedEdit = CreateWindow(CTRL_SLEDIT, "", WS_VISIBLE | WS_TABSTOP, 20, 10, 10, 200, 40, g_opened, 0);
        SetFocus(g_openedEdit);
        return 0;
    }
    return DefaultMainWinProc(hwnd, message, wParam, lParam);
}

TEST_F(ControlsTest, TypedCharacterStaysWithTheWindowItWasTypedIn)
{
    // A handle left from an earlier run would keep OpensOnKeyProc from opening its window.
    g_opened = HWND_NULL;
    HWND first = MakeMainWindow(0, 0, 300, 200, PIXEL_black, OpensOnKeyProc);
    ASSERT_EQ(GetActiveWindow(), first);
    PostMessage(HWND_DESKTOP, MSG_KEYDOWN, SCANCODE_E, 0);
    Pump();
    ASSERT_NE(g_opened, HWND_NULL);
    EXPECT_EQ(GetActiveWindow(), g_opened);
    EXPECT_EQ(GetWindowTextString(g_openedEdit), "");

    // Typed while the new window is in front, the key is its own.
    PostMessage(HWND_DESKTOP, MSG_KEYDOWN, SCANCODE_E, 0);
    Pump();
    EXPECT_EQ(GetWindowTextString(g_openedEdit), "e");
    DestroyMainWindow(g_opened);
    DestroyMainWindow(first);
    g_opened = HWND_NULL;
}

TEST_F(ControlsTest, CheckBoxesToggleAndRadioButtonsClearTheirGroup)
{
    HWND check = Make(CTRL_BUTTON, BS_AUTOCHECKBOX, 20, 10, 10, 100, 30);
    // WS_GROUP starts a group that runs until the next control with that style: 21 and 22 belong
    // together, and 23 begins another.
    HWND a = Make(CTRL_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 21, 10, 50, 100, 30);
    HWND b = Make(CTRL_BUTTON, BS_AUTORADIOBUTTON, 22, 10, 90, 100, 30);
    HWND other = Make(CTRL_BUTTON, BS_AUTORADIOBUTTON | WS_GROUP, 23, 10, 130, 100, 30);
    SendMessage(check, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(m_main, 20), BST_CHECKED);
    SendMessage(check, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(m_main, 20), BST_UNCHECKED);

    // Clicked before the other two, so that a click reaching beyond its own group would clear it
    // and show in the check on 23.
    SendMessage(other, BM_CLICK, 0, 0);
    SendMessage(a, BM_CLICK, 0, 0);
    SendMessage(b, BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(m_main, 21), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_main, 22), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(m_main, 23), BST_CHECKED) << "another group";
    // The program's way to choose: within ids 21 to 22 it checks 21 and clears the rest.
    CheckRadioButton(m_main, 21, 22, 21);
    EXPECT_EQ(IsDlgButtonChecked(m_main, 22), BST_UNCHECKED);
    EXPECT_TRUE(Noticed(22, BN_CLICKED));
}

TEST_F(ControlsTest, NotificationCallbackReplacesTheCommand)
{
    // Static because a lambda passed as a plain function pointer cannot capture a local. It
    // outlives the test, hence the clear.
    static std::vector<int> calls;
    calls.clear();
    HWND button = Make(CTRL_BUTTON, BS_PUSHBUTTON, 30, 10, 10, 100, 40, "Go");
    SetNotificationCallback(button, [](HWND, int id, int nc, DWORD) { calls.push_back(id * 100 + nc); });
    m_input.Tap(50, 30);
    Pump();
    ASSERT_EQ(calls.size(), 1u);
    // Id and code are folded into one number, so a single comparison checks both.
    EXPECT_EQ(calls[0], 30 * 100 + BN_CLICKED);
    EXPECT_FALSE(Noticed(30, BN_CLICKED));
}

TEST_F(ControlsTest, SpinBoxStaysInItsRange)
{
    HWND year = Make(CTRL_COMBOBOX, CBS_SPINLIST | CBS_AUTOSPIN, 40, 10, 10, 200, 50);
    SendMessage(year, CB_SETSPINRANGE, 1970, 2036);
    EXPECT_EQ(SendMessage(year, CB_SETSPINVALUE, 2037, 0), CB_ERR) << "refused by its range";
    EXPECT_EQ(SendMessage(year, CB_SETSPINVALUE, 2036, 0), CB_OKAY);
    // A wParam of 0 steps up and 1 steps down. At the top of the range the step up changes
    // nothing, so 2036 stays; the step down then gives 2035.
    SendMessage(year, CB_SPIN, 0, 0);
    EXPECT_EQ(SendMessage(year, CB_GETSPINVALUE, 0, 0), 2036);
    SendMessage(year, CB_SPIN, 1, 0);
    EXPECT_EQ(SendMessage(year, CB_GETSPINVALUE, 0, 0), 2035);
    EXPECT_TRUE(Noticed(40, CBN_SELCHANGE));
    EXPECT_EQ(SendMessage(year, CB_SETSPINFORMAT, 0, reinterpret_cast<LPARAM>("%02d HH")), CB_OKAY);
    EXPECT_EQ(GetWindowTextString(year), "2035 HH");
    // A tap on the upper arrow steps up.
    m_input.Tap(10 + 200 - 5, 10 + 5);
    // The tap is at (205, 15), five pixels in from the right and top edges of a box that spans x
    // 10 to 210 and y 10 to 60.
    Pump();
    EXPECT_EQ(SendMessage(year, CB_GETSPINVALUE, 0, 0), 2036);
}

TEST_F(ControlsTest, SpinFormatsMustPrintOneInteger)
{
    // The format is printed with one integer. "%s" and "%n" would take that integer for a pointer,
    // and "%d %d" would read an argument that was not passed. "%%" prints a percent sign and uses
    // up no argument, so "100%% %d" is accepted.
    struct {
        const char* format;
        bool ok;
    } cases[] = {{"%d", true},     {"%4d", true}, {"%02d HH", true}, {"100%% %d", true}, {"%s", false},
                 {"%d %d", false}, {"%n", false}, {"plain", false},  {"%", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CComboBoxControl::IsIntegerFormat(c.format), c.ok) << c.format;
}

TEST_F(ControlsTest, DropDownListChoosesByTap)
{
    HWND gain = Make(CTRL_COMBOBOX, CBS_DROPDOWNLIST, 50, 10, 10, 200, 40);
    for (const char* text : {"2.5 mm/mV", "5 mm/mV", "10 mm/mV"})
        SendMessage(gain, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Starting on row 0 means that a selection of 2 can come only from the tap.
    SendMessage(gain, CB_SETCURSEL, 0, 0);
    // Tap the field (the list opens under it), then the third row.
    m_input.Tap(50, 30);
    // The second tap needs its own thread, because the dispatch of the first does not return until
    // the list closes. The pause gives the list time to open. The field ends at y 50 and rows are
    // 30 high, so y 125 is the middle of the third row.
    std::thread chooser([this] {
        m_input.WaitDrained(2000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_input.Tap(50, 50 + 2 * 30 + 15);
    });
    // The list runs its own loop inside the tap's handling.
    MSG msg;
    // The count bounds the wait, so a choice that never arrives fails the checks below instead of
    // looping for ever.
    for (int i = 0; i < 200 && SendMessage(gain, CB_GETCURSEL, 0, 0) != 2; ++i) {
        if (PeekMessage(&msg, HWND_NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        } else {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // A std::thread destroyed before it is joined ends the program, and this one uses the
    // fixture's m_input.
    chooser.join();
    EXPECT_EQ(SendMessage(gain, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Noticed(50, CBN_SELCHANGE));
    char text[128];
    SendMessage(gain, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "10 mm/mV");
}

TEST_F(ControlsTest, MenuButtonAndListBoxKeepTheirItems)
{
    HWND mode = Make(CTRL_MENUBUTTON, 0, 60, 10, 10, 200, 40);
    MENUBUTTONITEM usb {"USB", 0}, wifi {"WIFI", 1};
    // An index of -1 appends, and the result is the new item's index: 0, then 1.
    EXPECT_EQ(SendMessage(mode, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&usb)), 0);
    EXPECT_EQ(SendMessage(mode, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&wifi)), 1);
    EXPECT_EQ(SendMessage(mode, MBM_SETCURITEM, 1, 0), MB_OKAY);
    // With two items, index 5 is refused and the selection stays on 1, as the last check on this
    // button confirms.
    EXPECT_EQ(SendMessage(mode, MBM_SETCURITEM, 5, 0), MB_INV_ITEM);
    MENUBUTTONITEM got {};
    SendMessage(mode, MBM_GETITEMDATA, 1, reinterpret_cast<LPARAM>(&got));
    EXPECT_STREQ(got.text, "WIFI");
    EXPECT_EQ(SendMessage(mode, MBM_GETCURITEM, 0, 0), 1);

    HWND list = Make(CTRL_LISTBOX, 0, 61, 10, 60, 200, 100);
    for (int i = 0; i < 20; ++i) {
        std::string item = "case " + std::to_string(i);
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    SetFocus(list);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    // Ten steps down from row 0 reach row 10, which a list 100 pixels high shows only after
    // scrolling.
    for (int i = 0; i < 10; ++i)
        SendMessage(list, MSG_KEYDOWN, SCANCODE_CURSORBLOCKDOWN, 0);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 10);
    EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 0) << "the selection is kept in view";
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 20);
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 99, 0), LB_ERR);
}

// A selector keeps the width its window gave it while its choices fit, and
// widens to the right only when one would be cut; once they fit again it
// takes back its width. At its window's right edge it widens leftwards.
TEST_F(ControlsTest, SelectorsWidenOnlyForAChoiceThatWouldBeCut)
{
    const std::string longChoice = "a choice far too long for a hundred pixels";
    for (const char* cls : {CTRL_MENUBUTTON, CTRL_COMBOBOX}) {
        // Compared as a std::string because comparing two char pointers would compare addresses,
        // not text.
        const bool menu = std::string(cls) == CTRL_MENUBUTTON;
        // The two kinds of selector take their items through different messages; these helpers
        // hide that, so both go through the same checks.
        auto add = [menu](HWND selector, const std::string& text) {
            if (menu) {
                MENUBUTTONITEM item {text.c_str(), 0};
                SendMessage(selector, MBM_ADDITEM, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
            } else {
                SendMessage(selector, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
        };
        auto reset = [menu](HWND selector) { SendMessage(selector, menu ? MBM_RESETCTRL : CB_RESETCONTENT, 0, 0); };
        auto place = [](HWND selector) {
            RECT r {0, 0, 0, 0};
            GetWindowRect(selector, &r);
            return r;
        };

        HWND selector = Make(cls, menu ? 0 : CBS_DROPDOWNLIST, 70, 10, 10, 100, 40);
        add(selector, "A");
        add(selector, "B");
        EXPECT_EQ(RECTW(place(selector)), 100) << cls << ": short choices fit";
        add(selector, longChoice);
        EXPECT_GT(RECTW(place(selector)), 100) << cls;
        EXPECT_EQ(place(selector).left, 10) << cls << ": it widens to the right";
        EXPECT_EQ(screenchecks::ChoicesNotWhole(m_main), "") << cls;
        reset(selector);
        add(selector, "A");
        EXPECT_EQ(RECTW(place(selector)), 100) << cls << ": the width its window gave it";

        // Its right edge is at 590, ten pixels short of the window's 600. The long choice needs
        // more than that, so the left edge has to move below 490.
        HWND atEdge = Make(cls, menu ? 0 : CBS_DROPDOWNLIST, 71, 490, 60, 100, 40);
        add(atEdge, longChoice);
        EXPECT_EQ(place(atEdge).right, 600) << cls << ": it stays in its window";
        EXPECT_LT(place(atEdge).left, 490) << cls;
        EXPECT_EQ(screenchecks::ChoicesNotWhole(m_main), "") << cls;
        // The next pass creates its selectors with the same ids in the same places.
        DestroyWindow(selector);
        DestroyWindow(atEdge);
    }
}

// A screen that paints its whole client area, controls' places included:
// its drawing context does not leave them out.
constexpr gal_pixel kScreenColour = MakePixel(0, 0, 64);

// Fills all 600 by 400 pixels whatever part was invalid, and answers MSG_ERASEBKGND itself so that
// the default procedure does not erase.
LRESULT CoveringProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == MSG_PAINT) {
        HDC hdc = BeginPaint(hwnd);
        SetBrushColor(hdc, kScreenColour);
        FillBox(hdc, 0, 0, 600, 400);
        EndPaint(hwnd, hdc);
        return 0;
    }
    if (message == MSG_ERASEBKGND)
        return 1;
    return DefaultMainWinProc(hwnd, message, wParam, lParam);
}

// What a window paints over, its controls draw again after it. The
// recording and review screens lost their first row of controls after a
// selector's list closed: the list's place and the wave area made one
// invalid rectangle over that row, which the screen painted over while the
// controls there were never asked to paint.
TEST_F(ControlsTest, ControlsUnderWhatTheirWindowPaintsDrawAgain)
{
    HWND screen = MakeMainWindow(0, 0, 600, 400, kScreenColour, CoveringProc);
    ASSERT_NE(screen, HWND_INVALID);
    HWND left = CreateWindow(CTRL_BUTTON, "L", WS_VISIBLE | BS_PUSHBUTTON, 80, 20, 300, 100, 40, screen, 0);
    CreateWindow(CTRL_BUTTON, "R", WS_VISIBLE | BS_PUSHBUTTON, 81, 400, 300, 100, 40, screen, 0);
    // Finishes the first painting, so that the cases below test only repainting.
    ProcessPendingMessages();
    // The right button covers x 400 to 500, y 300 to 340, and neither part touches it. The box
    // around both parts, (0, 0) to (600, 350), does contain it.
    const RECT above {0, 0, 600, 250};
    const RECT aroundLeft {0, 280, 140, 350};
    const struct {
        const char* what;
        std::vector<RECT> parts;
        HWND paintedFirst;
    } cases[] = {
        {"two parts whose box holds the right control", {above, aroundLeft}, HWND_NULL},
        {"a control that drew before the screen", {RECT {0, 0, 600, 400}}, left},
    };
    for (const auto& c : cases) {
        for (const RECT& part : c.parts)
            InvalidateRect(screen, &part, FALSE);
        // Draws the control while its window is still waiting to paint. The window then paints
        // over it, so the control has to draw a second time.
        if (c.paintedFirst != HWND_NULL)
            UpdateWindow(c.paintedFirst, FALSE);
        ProcessPendingMessages();
        // Inside the bevel, away from the caption: the face.
        EXPECT_EQ(GetPixel(HDC_SCREEN, 20 + 8, 300 + 8), kFaceColor) << c.what << ": left";
        EXPECT_EQ(GetPixel(HDC_SCREEN, 400 + 8, 300 + 8), kFaceColor) << c.what << ": right";
        EXPECT_EQ(GetPixel(HDC_SCREEN, 250, 150), kScreenColour) << c.what;
    }
    DestroyMainWindow(screen);
}

TEST_F(ControlsTest, RangeControlsKeepTheirPositionInsideTheRange)
{
    HWND bar = Make(CTRL_PROGRESSBAR, 0, 70, 10, 10, 200, 24);
    SendMessage(bar, PBM_SETRANGE, 100, 0); // taken the other way round
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, 40, 0), 0) << "the old position";
    // Steps of 50 from 40 give 90, then 140, which is held at 100. The change of -250 would give
    // -150 and is held at 0.
    SendMessage(bar, PBM_SETSTEP, 50, 0);
    SendMessage(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 90);
    SendMessage(bar, PBM_STEPIT, 0, 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 100);
    SendMessage(bar, PBM_DELTAPOS, static_cast<WPARAM>(-250), 0);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 0);

    // Trackbar on (10, 50) 220 wide: its track runs from x 10 to 210.
    HWND track = Make(CTRL_TRACKBAR, 0, 71, 10, 50, 220, 40);
    SendMessage(track, TBM_SETRANGE, 0, 10);
    // The tap is 110 pixels into the control, so 100 into a track of 200: half of the range 0 to
    // 10, which is 5. Eight key steps would then make 13 and stop at 10. The later tap, 2 pixels
    // in, lies before the track and gives 0.
    m_input.Tap(10 + 110, 50 + 20);
    Pump();
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 5);
    EXPECT_TRUE(Noticed(71, TBN_CHANGE));
    for (int i = 0; i < 8; ++i)
        SendMessage(track, MSG_KEYDOWN, SCANCODE_CURSORBLOCKRIGHT, 0);
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 10);
    m_input.Tap(10 + 2, 50 + 20);
    Pump();
    EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 0);

    // Scroll bar of 100 items, 10 a page, 200 high with 20-pixel arrows.
    HWND scroll = Make(CTRL_SCROLLBAR, SBS_VERT, 72, 300, 10, 20, 200);
    SendMessage(scroll, SBM_SETRANGE, 0, 99);
    // A page of 10 in the range 0 to 99 makes 90 the highest position, since items 90 to 99 fill
    // the last page.
    SendMessage(scroll, SBM_SETPAGE, 10, 0);
    g_notices.clear();
    m_input.Tap(310, 200); // the down arrow
    Pump();
    EXPECT_EQ(SendMessage(scroll, SBM_GETPOS, 0, 0), 1);
    EXPECT_TRUE(Noticed(72, SB_LINEDOWN));
    // The thumb is still near the top at position 1, so this tap lies below it and moves on by a
    // page: 1 + 10 = 11.
    m_input.Tap(310, 150); // the track below the thumb
    Pump();
    EXPECT_EQ(SendMessage(scroll, SBM_GETPOS, 0, 0), 11);
    SendMessage(scroll, SBM_SETPOS, 500, 0);
    EXPECT_EQ(SendMessage(scroll, SBM_GETPOS, 0, 0), 90) << "the last page ends at the last item";
    m_input.Tap(310, 15); // the up arrow
    Pump();
    EXPECT_EQ(SendMessage(scroll, SBM_GETPOS, 0, 0), 89);

    CRangeValue value;
    value.SetRange(0, 99);
    value.SetPos(90);
    // Page 10, track start 20, track length 160. The thumb takes the page's share of the 100
    // items, 160 * 10 / 100 = 16, and at position 90 it starts at 164 to end at 180. A page of 200
    // exceeds the items, so the length is held to the track's 160.
    const auto thumb = CScrollBarControl::ThumbOf(value, 10, 20, 160);
    EXPECT_EQ(thumb.length, 16);
    EXPECT_EQ(thumb.start + thumb.length, 180) << "the last page puts the thumb at the track's end";
    EXPECT_EQ(CScrollBarControl::ThumbOf(value, 200, 20, 160).length, 160) << "everything fits: the whole track";

    SendMessage(m_main, MSG_PAINT, 0, 0);
    ProcessPendingMessages();
}

} // namespace
