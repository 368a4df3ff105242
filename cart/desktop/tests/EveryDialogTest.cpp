// Every dialog of the cart, reached from the main menu by taps and keys as
// a user reaches it, on the whole program with simulated boards:
// - over each one the power key opens the power menu, and "Cancel" brings
//   the dialog back. What went wrong: the sync settings (System Setup, RORO
//   Set) and the Wi-Fi dialogs behind them did nothing with the key, as
//   their procedures never passed it on to the keys common to all dialogs.
//   Each drop-down list and picker on each is opened, and the power key,
//   the screen saver and switch-off act over it too. Down and Up, pressed
//   once more than the dialog has controls, put the focus only on controls
//   a user sees and can use. What went wrong: "Save Over" moved it to its
//   hidden check button, where Enter did nothing. The arrows a dialog gives
//   no meaning of its own move the focus as the toolkit does.
// - every choice of every selector on each shows whole in the closed
//   selector, in English and in Chinese. What went wrong: the recording
//   screen's and the review's Gain selectors cut "10/5 mm/mV" and
//   "20/10mm/mV" on both sides, and the month selector of the date dialog
//   cut the hook of the J of January, June and July.
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/desktop/EcgBoardSimulator.h"
#include "cart/desktop/tests/InProcessCart.h"

#include "cart/archive/PatientDatabase.h"
#include "cart/base/InputCodes.h"
#include "cart/gui/Gui.h"
#include "cart/gui/tests/ScreenChecks.h"
#include "cart/shell/DateTimeDialog.h"
#include "cart/shell/StartUp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using screenchecks::WaitUntil;

// Keys of the key board.
constexpr uint8_t kKeyNew = 13;

// The main menu's items, where a tap opens them.
constexpr POINT kMenuArchive {257, 166};
constexpr POINT kMenuFigure {427, 166};
constexpr POINT kMenuDateTime {87, 336};
constexpr POINT kMenuSystem {257, 336};
constexpr POINT kMenuSample {427, 336};
constexpr POINT kMenuAnalysis {87, 506};
constexpr POINT kMenuPrint {257, 506};
constexpr POINT kMenuAbout {427, 506};

// The power menu's "Cancel".
constexpr POINT kPowerMenuCancel {411 + 96, 382 + 25};

// The manufacturer password the walks type.
constexpr const char* kPassword = "1";

std::string Hex(int id)
{
    char text[16];
    std::snprintf(text, sizeof text, "%#x", id);
    return text;
}

// A step a user takes: a tap on a control of the active dialog (by its
// identifier), a tap on the display, a key, or waiting for a dialog to be
// up before the next step.
struct Step {
    enum class Kind { Control, Point, Key, Await, ControlUntil } kind;
    int id = 0;
    POINT at {0, 0};
    uint8_t key = 0;
    const char* caption = nullptr;
};

Step Tap(int id)
{
    return Step {Step::Kind::Control, id, {0, 0}, 0, nullptr};
}
Step Tap(POINT at)
{
    return Step {Step::Kind::Point, 0, at, 0, nullptr};
}
Step Press(uint8_t key)
{
    return Step {Step::Kind::Key, 0, {0, 0}, key, nullptr};
}
Step Await(const char* caption)
{
    return Step {Step::Kind::Await, 0, {0, 0}, 0, caption};
}
// A tap on a control that does its work only once the program is ready for
// it (Freezing keeps a recording of a second at least), taken again until
// the dialog with the caption is up.
Step TapUntil(int id, const char* caption)
{
    return Step {Step::Kind::ControlUntil, id, {0, 0}, 0, caption};
}

// A dialog: its caption, the steps that open it over the dialog it belongs
// to and that close it again, and the dialogs opened from it.
struct Dialog {
    const char* caption;
    std::vector<Step> open;
    std::vector<Step> close;
    std::vector<Dialog> inner;
};

// The password dialog answered with the password, typed on the on-screen
// keyboard.
std::vector<Step> TypePassword()
{
    return {Await("Input Password"), Tap(2650), Await("Input Dialog"), Tap(0x1133) /* 1 */, Tap(1),
            Await("Input Password"), Tap(2651)};
}

// The About screen's service button, then the password.
std::vector<Step> OpenProject()
{
    std::vector<Step> steps {Tap(8203)};
    for (const Step& step : TypePassword())
        steps.push_back(step);
    return steps;
}

// The About screen's hidden key sequence (Up, Up, Down, Down, Left, Right,
// Left, Right, M, M, then the print key), then the password.
std::vector<Step> OpenManufacturerMenu()
{
    std::vector<Step> steps;
    for (uint8_t key : {5, 5, 6, 6, 7, 8, 7, 8, 11, 11, 2})
        steps.push_back(Press(key));
    for (const Step& step : TypePassword())
        steps.push_back(step);
    return steps;
}

const Dialog kRecords {
    "TVX-EKG",
    {},
    {},
    {
        {"Gather",
         {Press(kKeyNew)},
         {Press(kKeyNew)},
         {
             {"Review", // of the frozen recording
              {TapUntil(0xF009, "Review")},
              {Tap(1)},
              {
                  {"Validate Dialog", {Tap(0xF015)}, {Tap(2)}, {}}, // "Save Over"
              }},
         }},
        {"Archive",
         {Tap(kMenuArchive)},
         {Tap(2)},
         {
             {"Adv Operations", {Tap(0x802)}, {Tap(0x13)}, {}},
             {"Storage Device Dialog", {Tap(0x802), Await("Adv Operations"), Tap(0x12)}, {Tap(2)}, {}},
             {"Select Conditions", {Tap(0x809)}, {Tap(0x2002)}, {}},
             {"Verify Dialog", {Tap(0x80A)}, {Tap(2)}, {}},
             {"Patient Information", {Tap(0x807)}, {Tap(0x2002)}, {}},
             {"Review",
              {Tap(0x807), Await("Patient Information"), Tap(0x2007)},
              {Tap(1)},
              {
                  {"Review", {Tap(0xF012)}, {Tap(2)}, {}}, // the report
              }},
         }},
    },
};

const Dialog kSettings {
    "TVX-EKG",
    {},
    {},
    {
        {"System Setup",
         {Tap(kMenuSystem)},
         {Tap(0x60E)},
         {
             {"Connect Dialog",
              {Tap(0x60C)},
              {Tap(0x617)},
              {
                  {"RouterList Dialog",
                   {Tap(0x615)},
                   {Tap(0x627)},
                   {
                       {"Net Information",
                        {Tap(0x622)},
                        {Tap(0x637)},
                        {
                            {"Advanced Net Information", {Tap(0x635)}, {Tap(0x658)}, {}},
                            {"Search Dialog", {Tap(0x634)}, {Tap(2)}, {}},
                        }},
                   }},
              }},
         }},
        {"Sample Setup",
         {Tap(kMenuSample)},
         {Tap(0xD0B)},
         {
             {"SET Dialog", {Tap(0xD09)}, {Tap(0xA15)}, {}},
         }},
        {"Print Setup",
         {Tap(kMenuPrint)},
         {Tap(0xA0B)},
         {
             {"Adv Print Setup", {Tap(0xA09)}, {Tap(0xA15)}, {}},
             {"Input Dialog", {Tap(0xA07)}, {Tap(1)}, {}},
         }},
        {"Analyze Dialog",
         {Tap(kMenuAnalysis)},
         {Tap(2832)},
         {
             {"Input Dialog", {Tap(2817)}, {Tap(1)}, {}},
         }},
    },
};

const Dialog kService {
    "TVX-EKG",
    {},
    {},
    {
        {"Placement", {Tap(kMenuFigure)}, {Tap(0x2100)}, {}},
        {"Date Dialog", {Tap(kMenuDateTime)}, {Tap(1801)}, {}},
        {"About Dialog",
         {Tap(kMenuAbout)},
         {Tap(2)},
         {
             {"Version Dialog", {Tap(8204)}, {Tap(2)}, {}},
             {"Input Password",
              {Tap(8203)},
              {Tap(2652)},
              {
                  {"Input Dialog", {Tap(2650)}, {Tap(1)}, {}},
              }},
             {"Project",
              OpenProject(),
              {Tap(2)},
              {
                  {"Choose Language", {Tap(0xF015)}, {Tap(61466)}, {}},
                  {"Set Count", {Tap(0xF017)}, {Tap(1)}, {}}, // OK with nothing typed keeps the password
                  {"NetMode",
                   {Tap(0xF032)},
                   {Tap(2)},
                   {
                       {"Choose QTc Print Mode", {Tap(61505)}, {Tap(61496)}, {}},
                   }},
              }},
             {"Manufacturter Set", OpenManufacturerMenu(), {Tap(2)}, {}},
         }},
    },
};

// The arrows (Up, Down, Left, Right) to which a screen gives a meaning of
// its own; a screen not named, and every other arrow, has the toolkit's.
const std::map<std::string, std::string> kOwnArrows = {
    {"TVX-EKG", "UDLR"},       // the menu grid
    {"Gather", "LR"},          // the shown lead group; Up and Down go in the toolkit's order
    {"Review", "LR"},          // a step back and on (the result screen shares the caption, and has none)
    {"Validate Dialog", "UD"}, // "Save Over": between its two buttons
    {"Archive", "UD"},         // the list's selection
    {"Adv Operations", "UDR"}, // the menu's items; Right closes it
    {"System Setup", "UD"},    // the settings dialogs' focus ring
    {"Sample Setup", "UD"},    //
    {"Print Setup", "UD"},     //
    {"Adv Print Setup", "UD"}, //
    {"SET Dialog", "UD"},      //
    {"Analyze Dialog", "UD"},  //
    {"Date Dialog", "UD"},     //
    {"Connect Dialog", "UD"},  //
    {"Net Information", "UD"}, //
    {"Advanced Net Information", "UD"},
    {"RouterList Dialog", "UDLR"}, // the list's selection; the buttons' ring
    {"Search Dialog", "UDLR"},     //
    {"Input Dialog", "UDLR"},      // the on-screen keyboard's keys
    {"About Dialog", "UDLR"},      // its three buttons; the hidden key sequences
    {"Input Password", "UDLR"},    // its three controls; the others go to the screen below
    {"Set Count", "UD"},           //
    {"Choose Language", "UD"},     //
};

struct Walk {
    const char* name;
    const Dialog* root;
    const char* language;
};

void PrintTo(const Walk& walk, std::ostream* out)
{
    *out << walk.name << " in " << walk.language;
}

class EveryDialogTest : public InProcessCartTest, public ::testing::WithParamInterface<Walk> {
public:
    void SetUp() override
    {
        ASSERT_TRUE(ecg.IsOpen());
        PrepareCart();
        if (HasFatalFailure())
            return;
        SetCartPath(CartPathId::AcquisitionBoard, ecg.SlavePath());
        // The Wi-Fi dialogs' commands find no adapter, and nothing of this
        // machine's network is touched.
        for (const char* name : {"ifconfig", "iwlist"}) {
            const std::string path = folder.File(std::string("bin/") + name);
            std::ofstream(path) << "#!/bin/sh\nexit 1\n";
            chmod(path.c_str(), 0755);
        }
        if (std::string(GetParam().language) != "English")
            folder.WriteProgram("settings.ini", std::string("[SETTINGS]\nlanguage=") + GetParam().language + "\n");
        StoreCase();
        ecg.Start();
        StartCart();
        if (HasFatalFailure())
            return;
        // A known manufacturer password; the factory settings beside it are
        // the defaults, so start-up keeps it.
        ASSERT_EQ(WriteBkSettings(BkSettings()), 0);
        ASSERT_EQ(SetManufacturerPassword(kPassword), 0);
    }

    void TearDown() override
    {
        StopCart();
        ecg.Stop();
        g_Passwords = PasswordSettings();
    }

    // A recording in the archive, for the review and its report.
    void StoreCase()
    {
        cartsynth::Options options;
        options.duration_ms = 12000;
        options.beats = cartsynth::RegularBeats(400, 800, options.duration_ms);
        std::filesystem::create_directories(folder.Program("archive"));
        ASSERT_TRUE(cartsynth::WriteEcg(cartsynth::Generate(options), folder.Program("archive/20240101100000")));
        ASSERT_EQ(OpenDatabase(), 0);
        PatientInfo patient {};
        std::snprintf(patient.szID, sizeof patient.szID, "20240101100000");
        std::snprintf(patient.szCaseID, sizeof patient.szCaseID, "P-0100");
        std::snprintf(patient.szName, sizeof patient.szName, "Every Dialog");
        std::snprintf(patient.szDateTime, sizeof patient.szDateTime, "2024-01-01 10:00:00");
        patient.iSex = 1;
        patient.iAge = 60;
        patient.iNum = 1;
        EXPECT_EQ(SaveNewPatientInfo(&patient), 1);
        CloseDatabase();
    }

    // Results: false, with a failure, when a step could not be taken.
    bool Take(const Step& step)
    {
        switch (step.kind) {
        case Step::Kind::Control: {
            const HWND control = GetDlgItem(GetActiveWindow(), step.id);
            if (control == HWND_NULL || control == HWND_INVALID) {
                ADD_FAILURE() << "no control " << step.id << " on \"" << GetWindowTextString(GetActiveWindow()) << "\"";
                return false;
            }
            const RECT r = screenchecks::ScreenRectOf(control);
            touch->Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return true;
        }
        case Step::Kind::Point:
            touch->Tap(step.at.x, step.at.y);
            return true;
        case Step::Kind::Key:
            Press(step.key);
            return true;
        case Step::Kind::ControlUntil: {
            const HWND dialog = GetActiveWindow();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            do {
                if (!Take(Tap(step.id)))
                    return false;
                if (WaitUntil(
                        [&] {
                            const HWND active = GetActiveWindow();
                            return active != dialog && GetWindowTextString(active) == step.caption;
                        },
                        std::chrono::seconds(1)))
                    return true;
            } while (std::chrono::steady_clock::now() < end);
            ADD_FAILURE() << "no \"" << step.caption << "\" from " << Hex(step.id);
            return false;
        }
        case Step::Kind::Await:
            if (screenchecks::WaitForActive(step.caption) == HWND_NULL) {
                ADD_FAILURE() << "no \"" << step.caption << "\" but \"" << GetWindowTextString(GetActiveWindow())
                              << "\"";
                return false;
            }
            return true;
        }
        return false;
    }

    bool TakeAll(const std::vector<Step>& steps)
    {
        for (const Step& step : steps)
            if (!Take(step))
                return false;
        return true;
    }

    // Opens the dialog over the active one, checks it and the dialogs
    // opened from it, and closes it. Results: false, with a failure, when
    // the walk cannot go on.
    bool Visit(const Dialog& dialog, const std::function<void(HWND, const std::string&)>& check,
               const std::string& road)
    {
        const HWND below = GetActiveWindow();
        if (!TakeAll(dialog.open))
            return false;
        HWND shown = HWND_NULL;
        if (!WaitUntil([&] {
                shown = GetActiveWindow();
                return shown != HWND_NULL && shown != below && GetWindowTextString(shown) == dialog.caption;
            })) {
            ADD_FAILURE() << "no \"" << dialog.caption << "\" (" << road << ") but \""
                          << GetWindowTextString(GetActiveWindow()) << "\"";
            return false;
        }
        const std::string here = road + " > " + dialog.caption;
        check(shown, here);
        for (const Dialog& inner : dialog.inner)
            if (!Visit(inner, check, here))
                return false;
        if (!TakeAll(dialog.close))
            return false;
        if (!WaitUntil([&] { return GetActiveWindow() == below; })) {
            ADD_FAILURE() << "\"" << dialog.caption << "\" did not close (" << road << ")";
            return false;
        }
        return true;
    }

    // Runs the program and walks from its main menu, checking each dialog.
    void WalkChecking(const std::function<void(HWND, const std::string&)>& check)
    {
        std::thread driver([&] {
            // Power-on goes straight into a recording; New leaves it.
            if (screenchecks::WaitForActive("Gather") == HWND_NULL) {
                ADD_FAILURE() << "no recording screen at power-on";
            } else {
                Press(kKeyNew);
                const HWND menu = screenchecks::WaitForActive("TVX-EKG");
                if (menu == HWND_NULL) {
                    ADD_FAILURE() << "no main menu";
                } else {
                    check(menu, "main menu");
                    for (const Dialog& dialog : GetParam().root->inner)
                        if (!Visit(dialog, check, "main menu"))
                            break;
                }
            }
            PostQuitMessage(HWND_DESKTOP);
        });
        const char* args[] = {"tavroa"};
        MiniGUIAppMain(1, args);
        driver.join();
    }

    CEcgBoardSimulator ecg;
};

// The date dialog's fields are spin boxes that open a picker of their own
// when tapped.
bool OpensPicker(HWND dialog, HWND control)
{
    const int id = GetDlgCtrlID(control);
    return GetWindowTextString(dialog) == "Date Dialog" &&
           (id == IDC_DATE_MONTH || id == IDC_DATE_YEAR || id == IDC_DATE_HOUR || id == IDC_DATE_MINUTE ||
            id == IDC_DATE_SECOND);
}

// The shown controls of a dialog a tap opens a drop-down list or a picker
// from.
std::vector<HWND> ListOpeners(HWND dialog)
{
    std::vector<HWND> openers;
    for (HWND control : ChildControls(dialog)) {
        if (!IsWindowVisible(control) || !IsWindowEnabled(control))
            continue;
        const bool spin = screenchecks::ControlClass(control) == "combobox" &&
                          (GetWindowStyle(control) & CBS_TYPEMASK) == CBS_SPINLIST;
        if ((screenchecks::SelectorChoices(control).Valid() && !spin) || OpensPicker(dialog, control))
            openers.push_back(control);
    }
    return openers;
}

// The power key, switch-off and the screen saver act over an open list or
// picker as over a dialog. What went wrong: the lists and pickers took
// every key-up for themselves, so the power key was lost while one was
// open, and so were the idle screen saver and switch-off.
class PowerKeyOverEveryDialogTest : public EveryDialogTest {
public:
    // Taps the control and waits for its list or picker to be up and drawn.
    // Results: the pop-up; HWND_NULL, with a failure, when none came.
    HWND OpenFrom(HWND dialog, HWND control, const std::string& what)
    {
        const RECT r = screenchecks::ScreenRectOf(control);
        // Left of a spin box's arrows.
        touch->Tap(r.left + std::min(20, RECTW(r) / 4), (r.top + r.bottom) / 2);
        HWND popup = HWND_NULL;
        if (!WaitUntil(
                [&] {
                    popup = GetActiveWindow();
                    return popup != HWND_NULL && popup != dialog;
                },
                std::chrono::seconds(10)) ||
            !screenchecks::WaitDrawn(popup)) {
            ADD_FAILURE() << "no list or picker from " << what;
            return HWND_NULL;
        }
        EXPECT_EQ(GetWindowTextString(popup), "") << what << " opened a dialog, not a list";
        return popup;
    }

    // Opens a dialog over the pop-up (the power menu, the screen saver),
    // paints over it and closes it: the pop-up comes back as it was and
    // what the dialog covered is drawn again.
    void DialogOverPopup(HWND popup, const char* caption, const std::function<void()>& open,
                         const std::function<void()>& close, const std::string& what, const std::string& shot)
    {
        RECT box {0, 0, 0, 0};
        GetWindowRect(popup, &box);
        const std::vector<gal_pixel> before = screenchecks::GrabScreen(box);
        open();
        HWND over = HWND_NULL;
        if (!WaitUntil(
                [&] {
                    over = GetActiveWindow();
                    return GetWindowTextString(over) == caption;
                },
                std::chrono::seconds(5)) ||
            !screenchecks::WaitDrawn(over)) {
            ADD_FAILURE() << "no \"" << caption << "\" over " << what;
            return;
        }
        RECT covered {0, 0, 0, 0};
        GetWindowRect(over, &covered);
        screenchecks::PaintSentinel(covered);
        close();
        if (!WaitUntil([&] { return GetActiveWindow() == popup; })) {
            ADD_FAILURE() << "\"" << caption << "\" did not bring back " << what;
            return;
        }
        std::string left;
        EXPECT_TRUE(WaitUntil([&] {
            left = screenchecks::SentinelLeft(covered);
            return left.empty();
        })) << "not drawn again after \""
            << caption << "\" over " << what << ": " << left;
        EXPECT_EQ(screenchecks::PixelsChanged(before, screenchecks::GrabScreen(box)), 0)
            << what << " is not whole after \"" << caption << "\"";
        if (!shot.empty()) {
            const std::string folder = TEST_ARTIFACTS_DIR;
            std::filesystem::create_directories(folder);
            EXPECT_TRUE(SaveScreenPng((folder + "/" + shot).c_str())) << shot;
        }
    }

    // As the input engine asks for it when the cart stood idle; the board
    // must get the switch-off command.
    void SwitchOffOver(HWND popup, const std::string& what)
    {
        board.Receive(CKeyBoardSimulator::kPower, 4096, 20);
        sink.SendKeyUpToDesktop(kScanD, 0);
        std::vector<uint8_t> sent;
        const auto switchOff = [&] {
            for (size_t i = 0; i + 1 < sent.size(); ++i)
                if (sent[i] == 0x82 && sent[i + 1] == 0x00)
                    return true;
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!switchOff() && std::chrono::steady_clock::now() < end) {
            const std::vector<uint8_t> more = board.Receive(CKeyBoardSimulator::kPower, 64, 100);
            sent.insert(sent.end(), more.begin(), more.end());
        }
        EXPECT_TRUE(switchOff()) << "no switch-off over " << what;
        EXPECT_EQ(GetActiveWindow(), popup) << what << " went away at the switch-off";
    }

    // Over each list and picker of the dialog in turn.
    void CommonKeysOverLists(HWND dialog, const std::string& where)
    {
        // Keys lost over one list are lost over the others alike: the walk
        // goes on without them once it failed.
        if (HasFailure())
            return;
        int n = 0;
        for (HWND control : ListOpeners(dialog)) {
            const std::string what = "the list of " + Hex(GetDlgCtrlID(control)) + " on " + where;
            const HWND popup = OpenFrom(dialog, control, what);
            if (popup == HWND_NULL)
                continue;
            ++lists;
            char shot[96];
            std::snprintf(shot, sizeof shot, "cart-list-after-power-menu-%s-%02d.png", GetParam().name, ++shots);
            DialogOverPopup(
                popup, "Close", [&] { board.PowerKey(); }, [&] { touch->Tap(kPowerMenuCancel.x, kPowerMenuCancel.y); },
                what, shot);
            // The screen saver over one list or picker of each dialog.
            if (n++ == 0)
                DialogOverPopup(
                    popup, "ScreenSaver", [&] { sink.SendKeyUpToDesktop(kScanV, 0); }, [&] { Press(5); }, what, "");
            SwitchOffOver(popup, what);
            // Esc leaves it on the choice it had.
            sink.SendKeyUpToDesktop(SCANCODE_ESCAPE, 0);
            if (!WaitUntil([&] { return GetActiveWindow() == dialog; })) {
                ADD_FAILURE() << what << " did not close";
                return;
            }
            if (HasFailure())
                return;
        }
    }

    // Down, then Up, each once more than the dialog has controls a user can
    // move to; each key as the desktop hands it to the dialog, answered
    // before the next.
    void ArrowsKeepToShownControls(HWND dialog, const std::string& where)
    {
        int usable = 0;
        for (HWND control : ChildControls(dialog))
            usable +=
                IsWindowVisible(control) && IsWindowEnabled(control) && screenchecks::ControlClass(control) != "static";
        bool moved = false;
        for (const int key : {kScanCursorDown, kScanCursorUp}) {
            for (int i = 0; i <= usable; ++i) {
                const HWND before = GetFocus(dialog);
                PressOn(dialog, key);
                const HWND focus = GetFocus(dialog);
                moved = moved || focus != before;
                if (focus != HWND_NULL && (!IsWindowVisible(focus) || !IsWindowEnabled(focus))) {
                    ADD_FAILURE() << (key == kScanCursorDown ? "Down" : "Up") << " put the focus on "
                                  << (IsWindowVisible(focus) ? "disabled " : "hidden ") << Hex(GetDlgCtrlID(focus))
                                  << " on " << where;
                    return;
                }
            }
        }
        ++arrowed;
        // Up and Down move a list's choice there, or a menu's item.
        static const std::set<std::string> kArrowsMoveNoFocus {"Archive", "Adv Operations", "RouterList Dialog",
                                                               "Search Dialog"};
        EXPECT_TRUE(usable < 2 || moved || kArrowsMoveNoFocus.count(GetWindowTextString(dialog)) > 0)
            << "Down and Up did not move the focus on " << where;
        ToolkitArrows(dialog, where, usable);
    }

    // A key pressed on the dialog: down, then up, each answered before the
    // next.
    static void PressOn(HWND dialog, int key)
    {
        SendMessage(dialog, MSG_KEYDOWN, static_cast<WPARAM>(key), 0);
        SendMessage(dialog, MSG_KEYUP, static_cast<WPARAM>(key), 0);
    }

    // Where the toolkit's arrow moves the focus from `from`: the next (or
    // previous) control a user can reach, in the dialog's order; nowhere
    // past either end, and nowhere when the focused control asks for the
    // key itself.
    static HWND ToolkitTarget(HWND dialog, HWND from, int key)
    {
        if (from != HWND_NULL && (SendMessage(from, MSG_GETDLGCODE, static_cast<WPARAM>(key), 0) & DLGC_WANTARROWS))
            return from;
        std::vector<HWND> order;
        for (HWND control : ChildControls(dialog))
            if ((GetWindowStyle(control) & WS_TABSTOP) && IsWindowVisible(control) && IsWindowEnabled(control))
                order.push_back(control);
        if (key == kScanCursorUp || key == kScanCursorLeft)
            std::reverse(order.begin(), order.end());
        const auto at = std::find(order.begin(), order.end(), from);
        if (at == order.end())
            return order.empty() ? from : order.front();
        return at + 1 == order.end() ? from : *(at + 1);
    }

    // The arrows a dialog does not answer itself are the toolkit's: each
    // press moves the focus as the toolkit does. Down runs to the last
    // control, then Left, Right and Up each run to the other end, so that
    // none is tried only where it has nowhere to go. What went wrong: the delete
    // confirmations, the new-patient dialog and the Project dialog moved
    // no focus at all, and the manufacturer menu and the factory switches
    // went round and round a ring of their own.
    void ToolkitArrows(HWND dialog, const std::string& where, int usable)
    {
        const auto own = kOwnArrows.find(GetWindowTextString(dialog));
        const std::string mine = own == kOwnArrows.end() ? "" : own->second;
        const struct {
            int key;
            char name;
        } arrows[] = {{kScanCursorDown, 'D'}, {kScanCursorLeft, 'L'}, {kScanCursorRight, 'R'}, {kScanCursorUp, 'U'}};
        for (const auto& arrow : arrows) {
            if (mine.find(arrow.name) != std::string::npos)
                continue;
            for (int i = 0; i <= usable; ++i) {
                const HWND before = GetFocus(dialog);
                const HWND expected = ToolkitTarget(dialog, before, arrow.key);
                PressOn(dialog, arrow.key);
                if (GetFocus(dialog) != expected) {
                    ADD_FAILURE() << arrow.name << " moved the focus from " << Hex(GetDlgCtrlID(before)) << " to "
                                  << Hex(GetDlgCtrlID(GetFocus(dialog))) << ", not to " << Hex(GetDlgCtrlID(expected))
                                  << ", on " << where;
                    return;
                }
            }
            ++toolkitArrows;
        }
    }

    int lists = 0;
    int shots = 0;
    int arrowed = 0;
    int toolkitArrows = 0;
};

TEST_P(PowerKeyOverEveryDialogTest, PowerKeyOpensThePowerMenuOverIt)
{
    int dialogs = 0;
    WalkChecking([&](HWND dialog, const std::string& where) {
        ++dialogs;
        board.PowerKey();
        if (!WaitUntil([] { return GetWindowTextString(GetActiveWindow()) == "Close"; }, std::chrono::seconds(10))) {
            ADD_FAILURE() << "no power menu over " << where;
            return;
        }
        ToolkitArrows(GetActiveWindow(), "the power menu over " + where, 4);
        touch->Tap(kPowerMenuCancel.x, kPowerMenuCancel.y);
        EXPECT_TRUE(WaitUntil([&] { return GetActiveWindow() == dialog; }))
            << "the power menu's Cancel did not bring back " << where;
        CommonKeysOverLists(dialog, where);
        ArrowsKeepToShownControls(dialog, where);
    });
    EXPECT_GT(dialogs, 1);
    EXPECT_GT(lists, 0);
    EXPECT_GT(arrowed, 1);
    EXPECT_GT(toolkitArrows, 1);
}

class SelectorsOnEveryDialogTest : public EveryDialogTest {};

// Saves a picture of the dialog with each of its selectors on its widest
// choice (build/test-artifacts/cart-selectors-*.png), then puts them back.
void SnapshotWidestChoices(HWND dialog, const std::string& name)
{
    std::vector<std::pair<HWND, int>> had;
    for (HWND control : ChildControls(dialog)) {
        const screenchecks::SelectorChoices selector(control);
        if (!IsWindowVisible(control) || !selector.Valid())
            continue;
        had.emplace_back(control, selector.Current());
        HDC probe = CreateMemDC(1, 1);
        SelectFont(probe, GetWindowFont(control));
        int widest = 0, widestWidth = -1;
        for (int i = 0; i < selector.Count(); ++i) {
            SIZE extent {0, 0};
            GetTextExtent(probe, selector.Text(i).c_str(), -1, &extent);
            if (extent.cx > widestWidth) {
                widest = i;
                widestWidth = static_cast<int>(extent.cx);
            }
        }
        DeleteMemDC(probe);
        selector.Choose(widest);
        screenchecks::WaitDrawn(control);
    }
    if (had.empty())
        return;
    const std::string folder = TEST_ARTIFACTS_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(SaveScreenPng((folder + "/" + name).c_str())) << name;
    for (const auto& [control, current] : had) {
        screenchecks::SelectorChoices(control).Choose(current);
        screenchecks::WaitDrawn(control);
    }
}

TEST_P(SelectorsOnEveryDialogTest, EveryChoiceOfEverySelectorShowsWhole)
{
    int selectors = 0;
    int shot = 0;
    WalkChecking([&](HWND dialog, const std::string& where) {
        for (HWND control : ChildControls(dialog))
            selectors += IsWindowVisible(control) && screenchecks::SelectorChoices(control).Valid();
        EXPECT_EQ(screenchecks::ChoicesNotWhole(dialog), "") << where << " in " << GetParam().language;
        char name[96];
        std::snprintf(name, sizeof name, "cart-selectors-%s-%s-%02d.png", GetParam().name, GetParam().language, ++shot);
        SnapshotWidestChoices(dialog, name);
    });
    EXPECT_GT(selectors, 0);
}

std::string WalkName(const ::testing::TestParamInfo<Walk>& info)
{
    return std::string(info.param.name) + info.param.language;
}

const Walk kEnglishWalks[] = {
    {"records", &kRecords, "English"},
    {"settings", &kSettings, "English"},
    {"service", &kService, "English"},
};

const Walk kWalks[] = {
    {"records", &kRecords, "English"},   {"records", &kRecords, "Chinese"}, {"settings", &kSettings, "English"},
    {"settings", &kSettings, "Chinese"}, {"service", &kService, "English"}, {"service", &kService, "Chinese"},
};

INSTANTIATE_TEST_SUITE_P(Walks, PowerKeyOverEveryDialogTest, ::testing::ValuesIn(kEnglishWalks), WalkName);
INSTANTIATE_TEST_SUITE_P(Walks, SelectorsOnEveryDialogTest, ::testing::ValuesIn(kWalks), WalkName);

} // namespace
