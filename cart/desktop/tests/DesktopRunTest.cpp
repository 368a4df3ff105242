// The real tavroa program on a desktop: started as a child process with a
// device root and an input script, in an SDL window on the X display that
// the tests run under (Xvfb). It goes from the power-on recording to the
// main screen, saves snapshots into the build's test-artifacts folder and
// is switched off with the power key.
#include "cart/desktop/tests/ChildProgram.h"
#include "cart/gui/PngFile.h"
#include "cart/gui/tests/CartTempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    int Lit(int x0, int y0, int x1, int y1, uint32_t background) const
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                lit += At(x, y) != background;
        return lit;
    }
    int Count(int x0, int y0, int x1, int y1, uint32_t colour) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += At(x, y) == colour;
        return count;
    }
};

Picture Load(const std::string& path)
{
    Picture p;
    EXPECT_TRUE(ReadPng(path, &p.width, &p.height, &p.pixels)) << path;
    return p;
}

bool HasXdotool()
{
    return std::system("command -v xdotool > /dev/null 2>&1") == 0;
}

bool HasXvfb()
{
    return std::system("command -v Xvfb > /dev/null 2>&1") == 0;
}

// Runs xdotool on display (":N"; arguments of numbers and fixed words
// only). Results: its output.
std::string Xdotool(const std::string& display, const std::string& args)
{
    std::string output;
    if (FILE* pipe = popen(("DISPLAY=" + display + " xdotool " + args + " 2> /dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// The window of a process. Results: its id; 0 when none came within 20 s.
long WindowOf(const std::string& display, pid_t pid)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const long id =
            std::atol(Xdotool(display, "search --all --pid " + std::to_string(pid) + " --name '^tavroa$'").c_str());
        if (id > 0)
            return id;
        std::this_thread::sleep_for(100ms);
    }
    return 0;
}

bool IsLink(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::symlink;
}

constexpr uint32_t kTitleBlue = 0x0000A0;
constexpr uint32_t kSelected = 0xECF2FC;
constexpr uint32_t kSelectedBand = 0xD6E2F6;

class DesktopRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
            GTEST_SKIP() << "no desktop (run the tests under xvfb-run)";
        std::filesystem::create_directories(TEST_ARTIFACTS_DIR);
    }

    // Runs tavroa on the script. Results: its exit code.
    int RunCart(const std::string& script)
    {
        const std::string file = folder.Write("script.txt", script);
        ChildProgram cart({TAVROA_PROGRAM, "--device-root", folder.File("root"), "--script", file});
        EXPECT_TRUE(cart.Started());
        return cart.Wait(90s);
    }

    static std::string Artifact(const std::string& name) { return std::string(TEST_ARTIFACTS_DIR) + "/" + name; }

    CartTempFolder folder;
};

TEST_F(DesktopRunTest, EnglishMainScreenInTheWindowAndThroughTheArchive)
{
    const std::string screen = Artifact("cart-main-english.png");
    const std::string window = Artifact("cart-main-english-window.png");
    std::filesystem::remove(screen);
    const int code = RunCart("# power-on starts a recording; E leaves it\n"
                             "wait Gather\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "sleep 1000\n"
                             "snapshot " +
                             screen +
                             "\n"
                             "window-snapshot " +
                             window +
                             "\n"
                             "key Right\n"
                             "tap 250 150\n"
                             "wait Archive\n"
                             "key Enter\n"
                             "wait TVX-EKG\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n");
    EXPECT_EQ(code, 0);

    const Picture main = Load(screen);
    ASSERT_EQ(main.width, 1024);
    ASSERT_EQ(main.height, 600);
    EXPECT_EQ(main.At(600, 45), kTitleBlue) << "title bar";
    EXPECT_EQ(main.At(20, 97), kSelected) << "New is highlighted";
    EXPECT_GT(main.Lit(520, 110, 1000, 250, 0x000000), 100) << "the New panel's description";

    // The window shows what the toolkit drew (only the clock may have moved).
    const Picture shown = Load(window);
    ASSERT_EQ(shown.width, 1024);
    ASSERT_EQ(shown.height, 600);
    size_t same = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i)
        same += shown.pixels[i] == main.pixels[i];
    EXPECT_GT(same, shown.pixels.size() * 99 / 100);

    // The archive was made in the device root's program folder, not in the
    // build's.
    EXPECT_TRUE(std::filesystem::exists(folder.File("root/program/settings.ini")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("root/program/archive/patients.db")));
}

TEST_F(DesktopRunTest, PrintDuringTheRecordingComesOutOfTheSimulatedRecorder)
{
    const int code = RunCart("# power-on starts a recording; P prints it in the print mode (4x3+1)\n"
                             "wait Gather\n"
                             "sleep 4000\n"
                             "key P\n"
                             "sleep 26000\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n");
    EXPECT_EQ(code, 0);
    const std::string strip = folder.File("root/paper/strip-001.png");
    ASSERT_TRUE(std::filesystem::exists(strip)) << "the recorder's paper";
    std::filesystem::copy_file(strip, Artifact("cart-print-desktop.png"),
                               std::filesystem::copy_options::overwrite_existing);
    const Picture paper = Load(strip);
    EXPECT_EQ(paper.height, 832);
    // 8 pixels a millimetre along the paper as across it: at 25 mm/s four
    // recorder lines make one pixel column.
    EXPECT_GT(paper.width, 9000 / 4) << "lead-in, three groups with the rhythm strip, the average beats";
    EXPECT_GT(paper.Lit(0, 0, paper.width, 832, 0xFFFFFF), 50000) << "ink";
}

TEST_F(DesktopRunTest, LiveWavesFromTheSimulatedBoardAndFreezingSavesACase)
{
    const std::string screen = Artifact("cart-acquisition-desktop.png");
    std::filesystem::remove(screen);
    const int code = RunCart("# power-on starts a recording on the simulated board\n"
                             "wait Gather\n"
                             "sleep 12000\n"
                             "key F8\n"
                             "wait-pixel 520 45 B40000\n"
                             "sleep 2500\n"
                             "snapshot " +
                             screen +
                             "\n"
                             "tap 797 566\n"
                             "wait Review\n"
                             "tap 725 566\n"
                             "wait Validate Dialog\n"
                             "tap 508 381\n"
                             "wait Review\n"
                             "tap 943 566\n"
                             "wait Gather\n"
                             "sleep 500\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n");
    EXPECT_EQ(code, 0);
    const Picture live = Load(screen);
    ASSERT_EQ(live.width, 1024);
    EXPECT_GT(live.Lit(60, 70, 1000, 470, 0x000000), 3000) << "waves on the acquisition screen";
    EXPECT_EQ(live.At(520, 45), 0xB40000u) << "the electrodes that F8 took off are named in red";

    // Freezing made a case of the recording's files in the archive.
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("root/program/archive"))) {
        if (entry.path().extension() == ".ecg" && entry.path().stem().string().size() == 14) {
            ++cases;
            EXPECT_GE(std::filesystem::file_size(entry.path()), 10000u * 24);
            EXPECT_EQ(std::filesystem::file_size(entry.path()) % 24, 0u);
        }
    }
    EXPECT_EQ(cases, 1);
}

// A frozen recording opens in its review with "Save" in place of "Start";
// leaving without saving leaves nothing of it in the archive.
TEST_F(DesktopRunTest, FrozenRecordingLeftUnsavedIsDeleted)
{
    const std::string screen = Artifact("cart-review-new-recording.png");
    std::filesystem::remove(screen);
    const int code = RunCart("wait Gather\n"
                             "sleep 8000\n"
                             "tap 797 566\n"
                             "wait Review\n"
                             "sleep 1000\n"
                             "snapshot " +
                             screen +
                             "\n"
                             "tap 943 566\n"
                             "wait Gather\n"
                             "sleep 500\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n");
    EXPECT_EQ(code, 0);
    const Picture review = Load(screen);
    ASSERT_EQ(review.width, 1024);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("root/program/archive")))
        files += entry.path().stem().string().size() == 14;
    EXPECT_EQ(files, 0) << "no case file of the unsaved recording is left";
}

// The road of a recording to its analysis: `recording` (steps on the
// acquisition screen), then Freezing saves the case, the archive lists it,
// its review's Report opens the result screen, which analyses the case
// afresh and is saved as `screen`; the cart is then switched off.
std::string ReportRoad(const std::string& recording, const std::string& screen)
{
    return "wait Gather\n" + recording +
           "tap 797 566\n"
           "wait Review\n"
           "tap 725 566\n"
           "wait Validate Dialog\n"
           "tap 508 381\n"
           "wait Review\n"
           "tap 943 566\n"
           "wait Gather\n"
           "sleep 500\n"
           "key E\n"
           "wait TVX-EKG\n"
           "key Right\n"
           "tap 250 150\n"
           "wait Archive\n"
           "tap 581 568\n"
           "wait Patient Information\n"
           "tap 375 509\n"
           "wait Review\n"
           "sleep 1000\n"
           "tap 822 566\n"
           "sleep 3000\n"
           "snapshot " +
           screen +
           "\n"
           "tap 933 567\n"
           "sleep 1000\n"
           "tap 943 566\n"
           "wait Archive\n"
           "tap 956 568\n"
           "wait TVX-EKG\n"
           "key F10\n"
           "wait Close\n"
           "key F10\n";
}

// What the driver prints for a case, and its exit status.
std::string DriverLine(const std::string& base, int* status)
{
    FILE* tool = popen((std::string(CART_ANALYSE_CASE_PROGRAM) + " " + base).c_str(), "r");
    if (tool == nullptr) {
        *status = -1;
        return {};
    }
    char line[8192] = {};
    const bool read = std::fgets(line, sizeof line, tool) != nullptr;
    const int rc = pclose(tool);
    *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return read ? line : "";
}

TEST_F(DesktopRunTest, RecordedCaseOpensInTheResultScreen)
{
    const std::string screen = Artifact("cart-result-after-recording.png");
    std::filesystem::remove(screen);
    const int code = RunCart(ReportRoad("sleep 16000\n", screen));
    EXPECT_EQ(code, 0);

    std::string base;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("root/program/archive")))
        if (entry.path().extension() == ".ecg" && entry.path().stem().string().size() == 14)
            base = (entry.path().parent_path() / entry.path().stem()).string();
    ASSERT_FALSE(base.empty()) << "Freezing saved no case";

    const Picture result = Load(screen);
    ASSERT_EQ(result.width, 1024);
    constexpr uint32_t kWave = 0x00FF00, kText = 0xC0C0C0;
    EXPECT_GT(result.Count(20, 70, 620, 590, kWave), 1500) << "the twelve average beats";
    EXPECT_GT(result.Count(630, 80, 1000, 345, kText), 1000) << "the measurement table";
    EXPECT_GT(result.Count(630, 385, 1000, 430, kText), 60) << "the conclusion under its heading";

    int status = -1;
    const std::string values = DriverLine(base, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(values.find(" HR=72 "), std::string::npos) << values;
    EXPECT_NE(values.find("Sinus rhythm"), std::string::npos) << values;
}

// A recording begun with the electrodes off (the board's LL and V2 for its
// first seconds) keeps that lead-off in its case, and its analysis gives
// no result: no beats, no measurements, no statements. It once showed a
// rate of 216, an axis of -360 and a list of made-up findings.
TEST_F(DesktopRunTest, RecordingBegunWithTheElectrodesOffShowsNoResult)
{
    const std::string screen = Artifact("cart-result-after-lead-off.png");
    std::filesystem::remove(screen);
    const int code = RunCart(ReportRoad("key F8\n"
                                        "sleep 5000\n"
                                        "key F8\n"
                                        "sleep 8000\n",
                                        screen));
    EXPECT_EQ(code, 0);

    std::string base;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("root/program/archive")))
        if (entry.path().extension() == ".ecg" && entry.path().stem().string().size() == 14)
            base = (entry.path().parent_path() / entry.path().stem()).string();
    ASSERT_FALSE(base.empty()) << "Freezing saved no case";
    std::ifstream lostFile(base + ".lost", std::ios::binary);
    const std::string lost((std::istreambuf_iterator<char>(lostFile)), std::istreambuf_iterator<char>());
    int offFrames = 0;
    for (size_t i = 0; i + 1 < lost.size(); i += 2)
        offFrames += (static_cast<uint8_t>(lost[i]) | static_cast<uint8_t>(lost[i + 1]) << 8) == 0x110;
    EXPECT_GT(offFrames, 1000) << "the lead-off is kept with the case";

    const Picture result = Load(screen);
    ASSERT_EQ(result.width, 1024);
    constexpr uint32_t kWave = 0x00FF00, kText = 0xC0C0C0;
    // Twelve empty beats: a flat stub of 20 pixels each.
    EXPECT_LT(result.Count(20, 70, 620, 590, kWave), 400) << "no average beats";
    EXPECT_LT(result.Count(630, 80, 1000, 345, kText), 3500) << "labels without values";
    int status = -1;
    const std::string values = DriverLine(base, &status);
    EXPECT_EQ(status, 2) << values;
    EXPECT_NE(values.find("Error=4"), std::string::npos) << values;
}

// A switch of the storage device ends the archive screen and restarts the
// cart (the device root's "reboot" stands in and notes the call).
TEST_F(DesktopRunTest, StorageSwitchRestartsTheCart)
{
    const int code = RunCart("wait Gather\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "key Right\n"
                             "tap 250 150\n"
                             "wait Archive\n"
                             "tap 74 568\n"
                             "sleep 800\n"
                             "tap 87 468\n"
                             "wait Storage Device Dialog\n"
                             "tap 525 296\n"
                             "tap 386 380\n"
                             "wait TVX-EKG\n"
                             "# the first key lights the dimmed screen\n"
                             "key F10\n"
                             "sleep 300\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n");
    EXPECT_EQ(code, 0);
    EXPECT_NE(folder.Read("root/commands.log").find("reboot"), std::string::npos) << folder.Read("root/commands.log");
    EXPECT_NE(folder.Read("root/program/settings.ini").find("storagedevice=1"), std::string::npos)
        << "the USB archive is in force from the next start";
}

TEST_F(DesktopRunTest, PatientLineTicksAboveTheLiveWaves)
{
    std::filesystem::create_directories(folder.File("root/program"));
    folder.Write("root/program/background.ini", "[BKGROUND]\nshowpatientinfo=1\n");
    // Four looks half a second apart span more than one turn of the clock.
    std::vector<std::string> shots {Artifact("cart-acquisition-patientline.png")};
    for (int i = 1; i < 4; ++i)
        shots.push_back(folder.File("line" + std::to_string(i) + ".png"));
    std::string script = "wait Gather\nsleep 2500\n";
    for (const std::string& shot : shots)
        script += "snapshot " + shot + "\nsleep 500\n";
    script += "key E\nwait TVX-EKG\nkey F10\nwait Close\nkey F10\n";
    std::filesystem::remove(shots[0]);
    EXPECT_EQ(RunCart(script), 0);
    std::vector<Picture> pictures;
    for (const std::string& shot : shots) {
        pictures.push_back(Load(shot));
        ASSERT_EQ(pictures.back().width, 1024) << shot;
    }
    // The screen stands at x 8; the line fills (13, 61)-(1012, 79).
    EXPECT_GT(pictures[0].Count(13, 61, 1012, 79, 0xFFFFFF), 100) << "the date and clock are drawn";
    bool blinked = false;
    for (size_t i = 1; i < pictures.size(); ++i) {
        for (int y = 61; y < 79; ++y)
            for (int x = 13; x < 1012; ++x)
                blinked |= pictures[i].At(x, y) != pictures[i - 1].At(x, y);
    }
    EXPECT_TRUE(blinked) << "the clock's colon blinks from turn to turn";
}

TEST_F(DesktopRunTest, ChineseMainScreen)
{
    std::filesystem::create_directories(folder.File("root/program"));
    folder.Write("root/program/settings.ini", "[SETTINGS]\nlanguage=Chinese\n");
    const std::string screen = Artifact("cart-main-chinese.png");
    std::filesystem::remove(screen);
    const int code = RunCart("wait Gather\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "sleep 1000\n"
                             "snapshot " +
                             screen +
                             "\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n");
    EXPECT_EQ(code, 0);

    const Picture main = Load(screen);
    ASSERT_EQ(main.width, 1024);
    ASSERT_EQ(main.height, 600);
    EXPECT_EQ(main.At(600, 45), kTitleBlue) << "title bar";
    EXPECT_GT(main.Lit(20, 207, 150, 229, kSelectedBand), 30) << "the New caption";
}

// The About screen's hidden sequence typed on the desktop keyboard, as a
// person types it, while the simulated recorder reports its state, then the
// factory password on the on-screen keyboard: the manufacturer menu with its
// Upgrade buttons. What went wrong: the recorder's state reports come as
// key-ups too and reset the sequence at every report, so it never completed.
TEST_F(DesktopRunTest, AboutHiddenSequenceTypedOnTheDesktopKeysOpensTheManufacturerMenu)
{
    const std::string password = Artifact("cart-about-sequence-password.png");
    const std::string menu = Artifact("cart-about-sequence-manufacturer-menu.png");
    std::filesystem::remove(password);
    std::filesystem::remove(menu);
    // The keyboard's digit keys stand in one row from x 143, 73 pixels
    // apart: "1" first, "0" last.
    std::string digits;
    for (const char digit : std::string("407315")) {
        const int column = digit == '0' ? 9 : digit - '1';
        digits += "tap " + std::to_string(143 + 35 + column * 73) + " 330\n";
    }
    const int code = RunCart("wait Gather\n"
                             "key E\n"
                             "wait TVX-EKG\n"
                             "tap 427 506\n"
                             "wait About Dialog\n"
                             "key Up\nkey Up\nkey Down\nkey Down\nkey Left\nkey Right\nkey Left\nkey Right\n"
                             "key M\nkey M\nkey P\n"
                             "wait Input Password\n"
                             "snapshot " +
                             password +
                             "\n"
                             // The field opens the keyboard; its OK, then the dialog's.
                             "tap 506 299\n"
                             "wait Input Dialog\n" +
                             digits +
                             "tap 798 566\n"
                             "wait Input Password\n"
                             "tap 674 299\n"
                             "wait Manufacturter Set\n"
                             "sleep 300\n"
                             "snapshot " +
                             menu +
                             "\n"
                             "tap 858 458\n"
                             "wait About Dialog\n"
                             "key F10\n"
                             "wait Close\n"
                             "key F10\n");
    EXPECT_EQ(code, 0) << "the sequence and the password did not lead to the manufacturer menu";
    const Picture shown = Load(menu);
    ASSERT_EQ(shown.width, 1024) << "no picture of the manufacturer menu";
    // The Upgrade buttons (program, OEM texts, acquisition board): their
    // faces stand on the black pane, their dark captions on the faces.
    const struct {
        const char* name;
        int x, y; // the button's top left on the screen
    } upgrades[] = {{"Upgrade Tvxekg", 564, 213}, {"Upgrade OEM", 762, 213}, {"Upgrade 1298", 762, 323}};
    for (const auto& button : upgrades) {
        EXPECT_EQ(shown.Count(button.x + 4, button.y + 4, button.x + 188, button.y + 10, 0x000000), 0) << button.name;
        EXPECT_GT(shown.Count(button.x + 10, button.y + 12, button.x + 182, button.y + 38, 0x000000), 30)
            << button.name;
    }
}

// Leaving a screen of the main menu brings the highlight back to New, the
// item the right pane presents. What went wrong: System Setup's and Print
// Setup's keys on the way out left About and Figure highlighted.
TEST_F(DesktopRunTest, LeavingAMenuScreenHighlightsNewBesideItsPane)
{
    struct Road {
        const char* caption;
        int x, y; // the item on the menu
        const char* file;
    };
    const Road roads[] = {
        {"System Setup", 257, 336, "cart-main-after-system-setup.png"},
        {"Print Setup", 257, 506, "cart-main-after-print-setup.png"},
        {"Sample Setup", 427, 336, "cart-main-after-sample-setup.png"},
        {"About Dialog", 427, 506, "cart-main-after-about.png"},
    };
    std::string script = "wait Gather\nkey E\nwait TVX-EKG\n";
    for (const Road& road : roads) {
        std::filesystem::remove(Artifact(road.file));
        // Return stands at the right of the bottom row on each of them.
        script += "tap " + std::to_string(road.x) + " " + std::to_string(road.y) + "\nwait " + road.caption +
                  "\ntap 934 565\nwait TVX-EKG\nsleep 300\nsnapshot " + Artifact(road.file) + "\n";
    }
    script += "key F10\nwait Close\nkey F10\n";
    EXPECT_EQ(RunCart(script), 0);
    for (const Road& road : roads) {
        const Picture main = Load(Artifact(road.file));
        ASSERT_EQ(main.width, 1024) << road.caption;
        EXPECT_EQ(main.At(20, 97), kSelected) << "New is highlighted after " << road.caption;
        EXPECT_NE(main.At(358, 439), kSelected) << "About is not highlighted after " << road.caption;
        EXPECT_NE(main.At(358, 99), kSelected) << "Figure is not highlighted after " << road.caption;
    }
}

// The window's own input: keys and a mouse click sent to the window by
// xdotool; the script only waits for the screens and says when they came.
// The pointer is the X server's, so this test has an X server of its own.
TEST_F(DesktopRunTest, WindowKeysAndMouseDriveTheCart)
{
    if (!HasXdotool() || !HasXvfb())
        GTEST_SKIP() << "no xdotool or Xvfb";
    ChildProgram server({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    std::string number;
    ASSERT_TRUE(server.NextLine(number, Clock::now() + 20s)) << "Xvfb gave no display number";
    const std::string display = ":" + number;
    const std::string script = folder.Write("script.txt", "wait Gather\necho gather\nwait TVX-EKG\necho main\n"
                                                          "wait Archive\necho archive\nwait TVX-EKG\necho main\n"
                                                          "wait Close\necho close\n");
    ChildProgram cart({TAVROA_PROGRAM, "--device-root", folder.File("root"), "--script", script}, display);
    ASSERT_TRUE(cart.Started());
    const long window = WindowOf(display, cart.Pid());
    ASSERT_GT(window, 0) << "no tavroa window";
    const std::string target = " --window " + std::to_string(window) + " ";

    ASSERT_TRUE(cart.WaitForLine("gather", 30s));
    Xdotool(display, "key" + target + "e");
    ASSERT_TRUE(cart.WaitForLine("main", 30s)) << "E leaves the recording";
    std::this_thread::sleep_for(500ms);
    Xdotool(display, "key" + target + "F12");
    Xdotool(display, "mousemove" + target + "250 150 click" + target + "1");
    ASSERT_TRUE(cart.WaitForLine("archive", 30s)) << "a click on Archive opens it";
    Xdotool(display, "key" + target + "Return");
    ASSERT_TRUE(cart.WaitForLine("main", 30s)) << "Enter on Return";
    Xdotool(display, "key" + target + "F10");
    ASSERT_TRUE(cart.WaitForLine("close", 30s)) << "the power key opens the power menu";
    Xdotool(display, "key" + target + "F10");
    EXPECT_EQ(cart.Wait(30s), 0) << "the power key again switches off";

    int snapshots = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("root/snapshots"))) {
        Picture p = Load(entry.path().string());
        EXPECT_EQ(p.width, 1024);
        ++snapshots;
    }
    EXPECT_EQ(snapshots, 1) << "F12 saved the screen";
}

// A command line for help, or one the cart does not know, starts nothing: a
// started cart would write its settings and archive and never end.
TEST_F(DesktopRunTest, HelpPrintsUsageAndStartsNothing)
{
    ChildProgram help({TAVROA_PROGRAM, "--help"});
    ASSERT_TRUE(help.Started());
    std::string line;
    ASSERT_TRUE(help.NextLine(line, Clock::now() + 20s));
    EXPECT_EQ(line.rfind("usage: tavroa", 0), 0u) << line;
    EXPECT_EQ(help.Wait(20s), 0);
    for (const char* wrong : {"--bogus", "-x"}) {
        ChildProgram cart({TAVROA_PROGRAM, wrong});
        EXPECT_EQ(cart.Wait(20s), 2) << wrong;
    }
    ChildProgram two({TAVROA_PROGRAM, "115200", "9600"});
    EXPECT_EQ(two.Wait(20s), 2) << "one printer speed at most";
}

// A patient table with damaged pages is kept aside whole, the screen says
// so, and the cart goes on with a new table.
TEST_F(DesktopRunTest, DamagedPatientTableIsKeptAsideAndShown)
{
    std::filesystem::create_directories(folder.File("root/program/archive"));
    const std::string damaged(8192, 'z');
    folder.Write("root/program/archive/patients.db", damaged);
    const std::string screen = Artifact("cart-patient-table-damaged.png");
    std::filesystem::remove(screen);
    EXPECT_EQ(RunCart("wait Confirm Dialog\n"
                      "snapshot " +
                      screen +
                      "\n"
                      "wait Gather\n"
                      "key E\n"
                      "wait TVX-EKG\n"
                      "key F10\n"
                      "wait Close\n"
                      "key F10\n"),
              0);
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("root/program/archive"))) {
        if (entry.path().filename().string().rfind("patients.db.damaged-", 0) == 0) {
            ++kept;
            EXPECT_EQ(folder.Read("root/program/archive/" + entry.path().filename().string()), damaged);
        }
    }
    EXPECT_EQ(kept, 1);
    const Picture notice = Load(screen);
    ASSERT_EQ(notice.width, 1024);
    EXPECT_GT(notice.Count(349, 217, 665, 412, 0xFFFF00), 100) << "the notice's yellow text";
}

// The power menu of any screen switches off: the simulated power board cuts
// the power on the switch-off command, so the program ends, from the archive
// screen as from the main screen.
TEST_F(DesktopRunTest, PowerKeyTwiceOnTheArchiveScreenSwitchesOff)
{
    EXPECT_EQ(RunCart("wait Gather\n"
                      "key E\n"
                      "wait TVX-EKG\n"
                      "key Right\n"
                      "tap 250 150\n"
                      "wait Archive\n"
                      "key F10\n"
                      "wait Close\n"
                      "key F10\n"),
              0);
    EXPECT_FALSE(IsLink(folder.File("root/workstation-sync"))) << "the sync port's far end goes with the cart";
}

// The far end of the sync port stayed after the cart ended, a link to a dead
// pseudo-terminal that a workstation would open. A termination signal ends
// the run as a closed window does, and the link goes with it.
TEST_F(DesktopRunTest, TerminationSignalEndsTheRunAndRemovesTheWorkstationPort)
{
    const std::string port = folder.File("root/workstation-sync");
    const std::string script = folder.Write("script.txt", "wait Gather\nkey E\nwait TVX-EKG\necho main\nwait-file " +
                                                              folder.File("never") + "\n");
    for (const int signal : {SIGTERM, SIGINT}) {
        ChildProgram cart({TAVROA_PROGRAM, "--device-root", folder.File("root"), "--script", script});
        ASSERT_TRUE(cart.Started());
        ASSERT_TRUE(cart.WaitForLine("main", 60s)) << signal;
        ASSERT_TRUE(IsLink(port)) << signal;
        ASSERT_EQ(kill(cart.Pid(), signal), 0);
        EXPECT_EQ(cart.Wait(60s), 0) << signal;
        EXPECT_FALSE(IsLink(port)) << signal;
    }
}

// The X server going away ends the cart as a closed window does: its
// threads stop and it exits with 0 (no abort over a thread left running).
TEST_F(DesktopRunTest, LosingTheDisplayShutsTheCartDownInOrder)
{
    if (!HasXvfb())
        GTEST_SKIP() << "no Xvfb";
    auto server = std::make_unique<ChildProgram>(
        std::vector<std::string> {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    std::string number;
    ASSERT_TRUE(server->NextLine(number, Clock::now() + 20s)) << "Xvfb gave no display number";
    const std::string script = folder.Write("script.txt", "wait Gather\nkey E\nwait TVX-EKG\necho main\nwait-file " +
                                                              folder.File("never") + "\n");
    ChildProgram cart({TAVROA_PROGRAM, "--device-root", folder.File("root"), "--script", script}, ":" + number);
    ASSERT_TRUE(cart.Started());
    ASSERT_TRUE(cart.WaitForLine("main", 60s));
    server.reset();
    EXPECT_EQ(cart.Wait(60s), 0);
    EXPECT_FALSE(IsLink(folder.File("root/workstation-sync")));
}

TEST_F(DesktopRunTest, FailedScriptEndsTheProgram)
{
    // A step that fails at once: the program must end by itself, with the
    // script's code.
    const int code = RunCart("wait Gather\nsnapshot /proc/no-such-folder/screen.png\nkey E\n");
    EXPECT_EQ(code, 3);
}

} // namespace
