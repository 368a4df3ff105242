// Every screen of the cart, reached by each road a user takes to it (from
// the main menu, from another screen, when the power menu or the screen
// saver closes over it), shows what the same screen shows when it alone
// draws the whole display afresh, outside its live parts. The whole program
// runs on simulated boards; the display is painted over with a colour no
// screen draws just before the last step of a road, so every pixel must be
// drawn again by the screen that shows, not left by a window that went.
// What went wrong: what a closing window uncovered was drawn by whatever
// screen lay under it (the main menu's title strip at x 5 to 7 beside the
// screens at x 8, the archive's colour beside the review) or by nothing
// (black at x 1009 to 1016 after the power menu).
#include "cart/analysis/tests/support/SyntheticCartEcg.h"
#include "cart/desktop/EcgBoardSimulator.h"
#include "cart/desktop/tests/InProcessCart.h"

#include "cart/archive/PatientDatabase.h"
#include "cart/gui/Gui.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/WindowManager.h"
#include "cart/gui/tests/ScreenChecks.h"
#include "cart/shell/StartUp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using screenchecks::kSentinel;
using screenchecks::WaitUntil;

constexpr int kWidth = 1024;
constexpr int kHeight = 600;
constexpr gal_pixel kArchiveBack = MakePixel(0, 0, 64);

using Picture = std::vector<gal_pixel>;

Picture Grab()
{
    Picture p(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p[static_cast<size_t>(y) * kWidth + x] = GetPixel(HDC_SCREEN, x, y);
    return p;
}

void Save(const Picture& p, const std::string& name)
{
    const std::string folder = TEST_ARTIFACTS_DIR;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(WritePng(folder + "/" + name, kWidth, kHeight, p.data(), kWidth)) << name;
}

// A screen as the tests know it: its caption, its place, the colour beside
// it and the parts of it that change with time (screen coordinates).
struct Look {
    const char* name;
    const char* caption;
    int left, right; // the dialog's x extent
    gal_pixel beside;
    std::vector<RECT> live;
};

const Look kMainMenu {"main menu", "TVX-EKG", 0, 1009, PIXEL_black, {{909, 31, 969, 59}, {13, 30, 213, 60}}};
// The heart rate, the status line and the waves.
const Look kRecording {"recording screen", "Gather", 8, 1014, PIXEL_black, {{8, 30, 1014, 482}}};
const Look kArchive {"archive list", "Archive", 8, 1017, kArchiveBack, {}};
const Look kReview {"archive review", "Review", 8, 1017, PIXEL_black, {}};
const Look kReport {"report", "Review", 8, 1017, PIXEL_black, {}};
const Look kFrozen {"frozen review", "Review", 8, 1017, PIXEL_black, {}};

bool IsLive(const Look& look, int x, int y)
{
    for (const RECT& r : look.live)
        if (PtInRect(r, x, y))
            return true;
    return false;
}

// Where a picture differs from another outside the live parts: the count
// and the first place; empty when nowhere.
std::string Differences(const Look& look, const Picture& a, const Picture& b)
{
    int count = 0;
    POINT first {0, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            if (a[i] != b[i] && !IsLive(look, x, y) && count++ == 0)
                first = POINT {x, y};
        }
    if (count == 0)
        return "";
    std::ostringstream out;
    out << count << " pixels differ, the first at (" << first.x << ", " << first.y << ")";
    return out.str();
}

// Where a picture does not show the screen's own colour beside its dialog:
// the count and the first place; empty when it does everywhere.
std::string NotBeside(const Look& look, const Picture& p)
{
    int wrong = 0;
    POINT first {0, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((x < look.left || x >= look.right) && p[static_cast<size_t>(y) * kWidth + x] != look.beside &&
                wrong++ == 0)
                first = POINT {x, y};
    if (wrong == 0)
        return "";
    std::ostringstream out;
    out << wrong << " pixels beside the dialog not in its colour, the first at (" << first.x << ", " << first.y << ")";
    return out.str();
}

// Whether a shown window of the toolkit still waits for its paint.
bool PaintPending()
{
    CWindowManager& wm = CWindowManager::Instance();
    std::lock_guard<std::recursive_mutex> lock(wm.Lock());
    const std::function<bool(HWND)> pending = [&](HWND h) {
        CWindow* w = wm.Find(h);
        if (w == nullptr || !wm.IsShown(h))
            return false;
        if (w->invalid)
            return true;
        for (HWND c : w->children)
            if (pending(c))
                return true;
        return false;
    };
    if (pending(HWND_DESKTOP))
        return true;
    for (HWND h : wm.ZOrder())
        if (pending(h))
            return true;
    return false;
}

// Waits until every paint asked for has ended. Results: false when the
// GUI thread never got there.
bool WaitPaintsDone()
{
    return WaitUntil([] {
        if (PaintPending())
            return false;
        // The GUI thread answers this in its loop only: a paint it had
        // begun is over, and what it did before (a window closed) has asked
        // for its paints.
        SendMessage(HWND_DESKTOP, MSG_NULL, 0, 0);
        return !PaintPending();
    });
}

// Where the sentinel stays outside the live parts: the count and the first
// place; empty when nowhere.
std::string SentinelLeft(const Look& look)
{
    int left = 0;
    POINT first {0, 0};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!IsLive(look, x, y) && GetPixel(HDC_SCREEN, x, y) == kSentinel && left++ == 0)
                first = POINT {x, y};
    if (left == 0)
        return "";
    std::ostringstream out;
    out << left << " pixels not drawn again, the first at (" << first.x << ", " << first.y << ")";
    return out.str();
}

// Results: empty once the paints asked for have ended and left no sentinel
// outside the live parts; what is wrong otherwise.
std::string WaitPainted(const Look& look)
{
    if (!WaitPaintsDone())
        return "paints still pending";
    return SentinelLeft(look);
}

class ScreenRoadsTest;

// The key board's New key.
constexpr uint8_t kKeyNew = 13;

// One road's last step, and the screen it ends on. The step paints the
// sentinel over the display just before the action that brings the screen.
struct Stop {
    const Look* look;
    const char* road;
    std::function<bool(ScreenRoadsTest&)> go;
};

struct Walk {
    const char* name;
    bool storedCase; // the archive holds a case to review
    std::vector<Stop> stops;
};

void PrintTo(const Walk& walk, std::ostream* out)
{
    *out << walk.name;
}

class ScreenRoadsTest : public InProcessCartTest, public ::testing::WithParamInterface<Walk> {
public:
    void SetUp() override
    {
        ASSERT_TRUE(ecg.IsOpen());
        PrepareCart();
        if (HasFatalFailure())
            return;
        SetCartPath(CartPathId::AcquisitionBoard, ecg.SlavePath());
        if (GetParam().storedCase)
            StoreCase();
        ecg.Start();
        StartCart();
    }

    void TearDown() override
    {
        StopCart();
        ecg.Stop();
    }

    // A twelve-second recording in the archive, long enough for a report.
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
        std::snprintf(patient.szName, sizeof patient.szName, "Road Test");
        std::snprintf(patient.szDateTime, sizeof patient.szDateTime, "2024-01-01 10:00:00");
        patient.iSex = 1;
        patient.iAge = 60;
        patient.iNum = 1;
        EXPECT_EQ(SaveNewPatientInfo(&patient), 1);
        CloseDatabase();
    }

    // ---- what a user does ---------------------------------------------------

    void Tap(int x, int y) { touch->Tap(x, y); }

    // The active window once it is a new one with the caption, drawn whole
    // (no sentinel left, no paint pending). Results: false, with a failure,
    // when it did not come.
    bool Arrive(const Look& look, HWND before)
    {
        HWND active = HWND_NULL;
        if (!WaitUntil([&] {
                active = GetActiveWindow();
                return active != HWND_NULL && active != before && GetWindowTextString(active) == look.caption;
            })) {
            ADD_FAILURE() << "no " << look.name << " but \"" << GetWindowTextString(GetActiveWindow()) << "\"";
            return false;
        }
        m_screen = active;
        return true;
    }

    // Brings the screen with an action, the display painted over first.
    bool Bring(const Look& look, const std::function<void()>& action)
    {
        const HWND before = GetActiveWindow();
        screenchecks::PaintSentinel(RECT {0, 0, kWidth, kHeight});
        action();
        return Arrive(look, before);
    }

    // A dialog over the screen (the power menu, the screen saver) is opened,
    // drawn, painted over and closed: the screen must draw it all again.
    bool CloseOver(const Look& look, const char* caption, const std::function<void()>& open,
                   const std::function<void()>& close)
    {
        const HWND screen = m_screen;
        screenchecks::PaintSentinel(RECT {0, 0, kWidth, kHeight});
        open();
        if (!WaitUntil([&] { return GetWindowTextString(GetActiveWindow()) == caption; }) || !WaitPaintsDone()) {
            ADD_FAILURE() << "no " << caption << " over the " << look.name;
            return false;
        }
        // It covers the whole display, black beside it.
        const Look dialog {caption, caption, 0, 1009, PIXEL_black, {}};
        EXPECT_EQ(SentinelLeft(dialog), "") << caption << " over the " << look.name;
        EXPECT_EQ(NotBeside(dialog, Grab()), "") << caption << " over the " << look.name;
        screenchecks::PaintSentinel(RECT {0, 0, kWidth, kHeight});
        close();
        if (!WaitUntil([&] { return GetActiveWindow() == screen; })) {
            ADD_FAILURE() << caption << " did not close over the " << look.name;
            return false;
        }
        m_screen = screen;
        return true;
    }

    bool PowerMenuClosesOver(const Look& look)
    {
        return CloseOver(
            look, "Close", [&] { board.PowerKey(); }, [&] { Tap(411 + 96, 382 + 25); });
    }

    bool ScreenSaverClosesOver(const Look& look)
    {
        // As the input engine asks for it when the cart stood idle.
        return CloseOver(
            look, "ScreenSaver", [&] { sink.SendKeyUpToDesktop(47, 0); }, [&] { Press(5); });
    }

    // The recording screen shows the simulated board's waves.
    static bool WavesShown()
    {
        return WaitUntil([] {
            int green = 0;
            for (int y = 70; y < 470; y += 2)
                for (int x = 60; x < 1000; x += 2)
                    green += GetPixel(HDC_SCREEN, x, y) == PIXEL_green;
            return green > 300;
        });
    }

    // ---- the check ------------------------------------------------------------

    // The screen as the road left it against the same screen drawn afresh
    // over the whole display, and beside the dialog in its own colour.
    void Check(const Look& look, const std::string& road, const std::string& shot)
    {
        const std::string where = std::string(look.name) + ", " + road;
        const std::string left = WaitPainted(look);
        const Picture reached = Grab();
        Save(reached, shot + ".png");
        EXPECT_EQ(left, "") << where;

        screenchecks::PaintSentinel(RECT {0, 0, kWidth, kHeight});
        InvalidateRect(m_screen, nullptr, TRUE);
        const std::string freshLeft = WaitPainted(look);
        EXPECT_EQ(freshLeft, "") << where << ", drawn afresh";
        const Picture fresh = Grab();
        const std::string differences = Differences(look, reached, fresh);
        EXPECT_EQ(differences, "") << where << " against the screen drawn afresh";
        if (!differences.empty() || !freshLeft.empty())
            Save(fresh, shot + "-fresh.png");

        EXPECT_EQ(NotBeside(look, fresh), "") << where;
    }

    void RunWalk(const Walk& walk)
    {
        std::thread driver([&] {
            if (!WaitUntil([] { return GetWindowTextString(GetActiveWindow()) == "Gather"; })) {
                ADD_FAILURE() << "no recording screen at power-on";
            } else {
                m_screen = GetActiveWindow();
                int n = 0;
                for (const Stop& stop : walk.stops) {
                    ++n;
                    if (!stop.go(*this))
                        break;
                    char shot[160];
                    std::snprintf(shot, sizeof shot, "cart-road-%s-%02d", walk.name, n);
                    Check(*stop.look, stop.road, shot);
                }
            }
            // Off with the power key on the main menu: the power menu, then
            // "Turn Off".
            if (GetWindowTextString(GetActiveWindow()) == "Gather")
                Press(kKeyNew);
            if (WaitUntil([] { return GetWindowTextString(GetActiveWindow()) == "TVX-EKG"; })) {
                board.PowerKey();
                if (WaitUntil([] { return GetWindowTextString(GetActiveWindow()) == "Close"; })) {
                    board.PowerKey();
                    return;
                }
            }
            PostQuitMessage(HWND_DESKTOP);
        });
        const char* args[] = {"tavroa"};
        MiniGUIAppMain(1, args);
        driver.join();
    }

    CEcgBoardSimulator ecg;
    HWND m_screen = HWND_NULL;
};

// Places of the screens' controls on the display.
constexpr POINT kMenuArchive {250, 150};
constexpr POINT kArchiveReview {8 + 515 + 58, 543 + 25};
constexpr POINT kArchiveReturn {8 + 888 + 60, 543 + 25};
constexpr POINT kPatientReview {375, 509};
constexpr POINT kReviewReport {8 + 766 + 48, 541 + 25};
constexpr POINT kReviewReturn {8 + 869 + 66, 541 + 25};
constexpr POINT kReportReturn {8 + 861 + 64, 542 + 25};
constexpr POINT kRecordingFreeze {8 + 723 + 66, 541 + 25};

bool Open(ScreenRoadsTest& t, const Look& look, POINT tap)
{
    return t.Bring(look, [&t, tap] { t.Tap(tap.x, tap.y); });
}

// The review of the stored case: the archive's Review button, then Review
// in its patient dialog.
bool OpenReview(ScreenRoadsTest& t)
{
    t.Tap(kArchiveReview.x, kArchiveReview.y);
    if (!WaitUntil([] { return GetWindowTextString(GetActiveWindow()) == "Patient Information"; })) {
        ADD_FAILURE() << "no patient dialog";
        return false;
    }
    return Open(t, kReview, kPatientReview);
}

const Walk kWalks[] = {
    {"menu-archive",
     false,
     {
         {&kMainMenu, "from the recording screen",
          [](ScreenRoadsTest& t) { return t.Bring(kMainMenu, [&t] { t.Press(kKeyNew); }); }},
         {&kMainMenu, "after the power menu", [](ScreenRoadsTest& t) { return t.PowerMenuClosesOver(kMainMenu); }},
         {&kMainMenu, "after the screen saver", [](ScreenRoadsTest& t) { return t.ScreenSaverClosesOver(kMainMenu); }},
         {&kArchive, "from the main menu", [](ScreenRoadsTest& t) { return Open(t, kArchive, kMenuArchive); }},
         {&kArchive, "after the power menu", [](ScreenRoadsTest& t) { return t.PowerMenuClosesOver(kArchive); }},
         {&kArchive, "after the screen saver", [](ScreenRoadsTest& t) { return t.ScreenSaverClosesOver(kArchive); }},
         {&kMainMenu, "from the archive list", [](ScreenRoadsTest& t) { return Open(t, kMainMenu, kArchiveReturn); }},
     }},
    {"review-report",
     true,
     {
         {&kMainMenu, "from the recording screen",
          [](ScreenRoadsTest& t) { return t.Bring(kMainMenu, [&t] { t.Press(kKeyNew); }); }},
         {&kArchive, "from the main menu", [](ScreenRoadsTest& t) { return Open(t, kArchive, kMenuArchive); }},
         {&kReview, "from the archive list", OpenReview},
         {&kReview, "after the power menu", [](ScreenRoadsTest& t) { return t.PowerMenuClosesOver(kReview); }},
         {&kReview, "after the screen saver", [](ScreenRoadsTest& t) { return t.ScreenSaverClosesOver(kReview); }},
         {&kReport, "from the archive review", [](ScreenRoadsTest& t) { return Open(t, kReport, kReviewReport); }},
         {&kReport, "after the power menu", [](ScreenRoadsTest& t) { return t.PowerMenuClosesOver(kReport); }},
         {&kReport, "after the screen saver", [](ScreenRoadsTest& t) { return t.ScreenSaverClosesOver(kReport); }},
         {&kReview, "from the report", [](ScreenRoadsTest& t) { return Open(t, kReview, kReportReturn); }},
         {&kArchive, "from the archive review", [](ScreenRoadsTest& t) { return Open(t, kArchive, kReviewReturn); }},
         {&kMainMenu, "from the archive list after a review and its report",
          [](ScreenRoadsTest& t) { return Open(t, kMainMenu, kArchiveReturn); }},
     }},
    {"recording-frozen",
     false,
     {
         {&kMainMenu, "from the recording screen",
          [](ScreenRoadsTest& t) { return t.Bring(kMainMenu, [&t] { t.Press(kKeyNew); }); }},
         {&kRecording, "from the main menu",
          [](ScreenRoadsTest& t) { return t.Bring(kRecording, [&t] { t.Press(kKeyNew); }); }},
         {&kRecording, "after the power menu", [](ScreenRoadsTest& t) { return t.PowerMenuClosesOver(kRecording); }},
         {&kRecording, "after the screen saver",
          [](ScreenRoadsTest& t) { return t.ScreenSaverClosesOver(kRecording); }},
         {&kFrozen, "from the recording screen",
          [](ScreenRoadsTest& t) {
              if (!ScreenRoadsTest::WavesShown()) {
                  ADD_FAILURE() << "no waves to freeze";
                  return false;
              }
              return Open(t, kFrozen, kRecordingFreeze);
          }},
         {&kFrozen, "after the power menu", [](ScreenRoadsTest& t) { return t.PowerMenuClosesOver(kFrozen); }},
         {&kFrozen, "after the screen saver", [](ScreenRoadsTest& t) { return t.ScreenSaverClosesOver(kFrozen); }},
         {&kRecording, "from the frozen review", [](ScreenRoadsTest& t) { return Open(t, kRecording, kReviewReturn); }},
     }},
};

TEST_P(ScreenRoadsTest, EachScreenMatchesItselfDrawnAfresh)
{
    RunWalk(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Walks, ScreenRoadsTest, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (*c != '-')
                                     name += *c;
                             return name;
                         });

} // namespace
