/*
 * Checks the theme settings from file to screen: which configuration file is chosen, how missing
 * theme keys are filled in, how the ECG palette loads, and how edits and buttons are then painted.
 * The file tests work in a temporary folder. The drawing tests create real windows, let the
 * pending messages run and read single pixels back from the screen. Theme values and button skins
 * are shared by the whole process, so tests reset them.
 */
#include "cart/gui/ButtonSkins.h"
#include "cart/gui/ControlDrawing.h"
#include "cart/gui/EcgPalette.h"
#include "cart/gui/EditControl.h"
#include "cart/gui/EtcFile.h"
#include "cart/gui/ThemeConfig.h"
#include "cart/gui/tests/GuiFixture.h"
#include "cart/gui/tests/CartTempFolder.h"

#include <fstream>

namespace {

// Places every candidate inside the test's folder, so no configuration of the machine can take
// part. The last two entries name the same file.
ThemeConfigPaths Paths(const CartTempFolder& dir)
{
    ThemeConfigPaths paths;
    paths.candidates = {dir.File("MiniGUI.cfg"), dir.File("home/.MiniGUI.cfg"), dir.File("opt/minigui/MiniGUI.cfg"),
                        dir.File("opt/minigui/MiniGUI.cfg")};
    paths.themeFile = dir.File("theme.ini");
    return paths;
}

// The candidates are not taken first come, first served: a usable file under opt/minigui, later in
// the list, beats MiniGUI.cfg at its head. A file without gal_engine is passed over, which is why
// the one under home does not win in the first round.
TEST(ThemeConfig, TheCartsOwnConfigurationWinsAndEmptyOnesDoNotCount)
{
    CartTempFolder dir;
    std::filesystem::create_directories(dir.File("opt/minigui"));
    std::filesystem::create_directories(dir.File("home"));
    ThemeConfigPaths paths = Paths(dir);
    std::string chosen;
    EXPECT_FALSE(ReadThemeConfig(paths, &chosen));

    dir.Write("MiniGUI.cfg", "[system]\ngal_engine=shadow\n");
    dir.Write("home/.MiniGUI.cfg", "[system]\nial_engine=MPC823\n"); // no gal_engine
    EXPECT_TRUE(ReadThemeConfig(paths, &chosen));
    EXPECT_EQ(chosen, dir.File("MiniGUI.cfg"));

    dir.Write("opt/minigui/MiniGUI.cfg", "[system]\ngal_engine=shadow\n");
    EXPECT_TRUE(ReadThemeConfig(paths, &chosen));
    EXPECT_EQ(chosen, dir.File("opt/minigui/MiniGUI.cfg"));
}

TEST(ThemeConfig, MissingThemeKeysAreWrittenAsZeroAndOthersKept)
{
    CartTempFolder dir;
    ThemeConfigPaths paths = Paths(dir);
    // Clears values an earlier test may have read, so what follows comes from this folder alone.
    ResetThemeConfig();
    // No theme file at all: created with the three keys.
    ReadThemeConfig(paths, nullptr);
    int value = -1;
    // ETC_OK shows that the key now exists in the file. The variable is overwritten by each call,
    // so the zero checked at the end is that of Clientcode.
    EXPECT_EQ(GetIntValueFromEtcFile(paths.themeFile.c_str(), "machine", "machine_type", &value), ETC_OK);
    EXPECT_EQ(GetIntValueFromEtcFile(paths.themeFile.c_str(), "theme", "theme_mode", &value), ETC_OK);
    EXPECT_EQ(GetIntValueFromEtcFile(paths.themeFile.c_str(), "customer", "Clientcode", &value), ETC_OK);
    EXPECT_EQ(value, 0);

    // A file without [customer] gets Clientcode=0 and keeps its other keys.
    dir.Write("theme.ini", "[machine]\nmachine_type=3\n[theme]\ntheme_mode=1\nextra=x\n");
    ReadThemeConfig(paths, nullptr);
    EXPECT_EQ(GetMachineType(), 3);
    EXPECT_EQ(GetThemeMode(), 1);
    EXPECT_EQ(GetClientCode(), 0);
    // The whole file is compared: the old lines stay as they were, unknown keys included, and the
    // missing section is appended after a blank line.
    EXPECT_EQ(dir.Read("theme.ini"),
              "[machine]\nmachine_type=3\n[theme]\ntheme_mode=1\nextra=x\n\n[customer]\nClientcode=0\n");
    ResetThemeConfig();
}

TEST(ThemeConfig, UnwritableThemeFileLeavesZeros)
{
    CartTempFolder dir;
    ThemeConfigPaths paths = Paths(dir);
    // The parent folders do not exist, so the theme file can be neither read nor created. The
    // reader says so on standard output and the theme mode stays 0.
    paths.themeFile = dir.File("no/such/folder/theme.ini");
    ResetThemeConfig();
    testing::internal::CaptureStdout();
    ReadThemeConfig(paths, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("error cant mkfile theme.ini"), std::string::npos);
    EXPECT_EQ(GetThemeMode(), 0);
}

TEST(EcgPalette, LoadsOnlyAFullFileAtDepthEight)
{
    CartTempFolder dir;
    // A full palette is 256 colours of three bytes each, 768 in all.
    std::string full(768, '\0');
    for (int i = 0; i < 768; ++i)
        full[static_cast<size_t>(i)] = static_cast<char>(i % 256);
    dir.Write("ecg.act", full);
    dir.Write("short.act", full.substr(0, 700));
    GAL_Color colors[256] = {};
    // A marker colour that differs from the file's entry 5, so the checks can tell whether a
    // refused load touched the table.
    colors[5] = GAL_Color {1, 2, 3, 0};

    // The file is good here; the depth of 16 alone makes the load fail.
    EXPECT_EQ(LoadEcgPaletteFrom(dir.File("ecg.act"), colors, 16), -1);
    EXPECT_EQ(colors[5].r, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(LoadEcgPaletteFrom(dir.File("short.act"), colors, 8), -1);
    EXPECT_EQ(LoadEcgPaletteFrom(dir.File("none.act"), colors, 8), -1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\nRead palette file error"), std::string::npos);
    EXPECT_NE(out.find("\nCan not find palette file"), std::string::npos);
    EXPECT_EQ(colors[5].r, 1) << "a short file keeps the defaults";

    EXPECT_EQ(LoadEcgPaletteFrom(dir.File("ecg.act"), colors, 8), 0);
    // Entry 5 starts at byte 5 * 3 = 15, and each byte holds its own index modulo 256, hence 15,
    // 16 and 17.
    EXPECT_EQ(colors[5].r, 15);
    EXPECT_EQ(colors[5].g, 16);
    EXPECT_EQ(colors[5].b, 17);
}

class ThemeDrawTest : public GuiFixture {
protected:
    // Skins and theme values outlast the windows, so they are dropped here, before the base class
    // ends its own part, and the next test starts plain.
    void TearDown() override
    {
        UnloadButtonSkins();
        ResetThemeConfig();
        GuiFixture::TearDown();
    }
    HWND MakeMain() { return MakeMainWindow(0, 0, 400, 300); }
    // Reads what has really been painted, so pending messages have to be processed before each
    // call.
    gal_pixel Screen(int x, int y) { return GetPixel(HDC_SCREEN, x, y); }
};

TEST_F(ThemeDrawTest, SleditFrameFollowsFocusAndTheme)
{
    CartTempFolder dir;
    ThemeConfigPaths paths = Paths(dir);
    dir.Write("theme.ini", "[theme]\ntheme_mode=1\n");
    ReadThemeConfig(paths, nullptr);
    HWND main = MakeMain();
    HWND edit = CreateWindow(CTRL_SLEDIT, "", WS_VISIBLE | WS_TABSTOP, 1, 10, 10, 100, 30, main, 0);
    HWND other = CreateWindow(CTRL_SLEDIT, "", WS_VISIBLE | WS_TABSTOP, 2, 10, 50, 100, 30, main, 0);
    // Moves the focus away from the first edit, so that its unfocused frame is the one on screen.
    SetFocus(other);
    ProcessPendingMessages();
    // The edit's left edge is at x = 10, so x = 10 to 13 at a height inside the box crosses the
    // four frame rings from the outside in.
    for (int i = 0; i < 4; ++i) {
        int count;
        const gal_pixel* plain = CEditControl::FrameColors(false, 1, &count);
        EXPECT_EQ(Screen(10 + i, 20), plain[i]) << "unfocused ring " << i;
    }
    SetFocus(edit);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(10, 20), MakePixel(0, 165, 79));
    EXPECT_EQ(Screen(11, 20), MakePixel(0, 134, 69));
    EXPECT_EQ(Screen(12, 20), MakePixel(0, 102, 59));

    // Any other theme: the teal frame.
    dir.Write("theme.ini", "[theme]\ntheme_mode=0\n");
    ReadThemeConfig(paths, nullptr);
    // Reading the theme again repaints nothing by itself; the edit has to be invalidated before
    // the new colour can show.
    InvalidateRect(edit, nullptr, TRUE);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(10, 20), MakePixel(0, 192, 128));
    DestroyMainWindow(main);
}

TEST_F(ThemeDrawTest, FocusedEditTakesTheThemesWindowElementColour)
{
    CartTempFolder dir;
    ThemeConfigPaths paths = Paths(dir);
    dir.Write("theme.ini", "[theme]\ntheme_mode=1\n");
    ReadThemeConfig(paths, nullptr);
    HWND main = MakeMain();
    HWND edit = CreateWindow(CTRL_EDIT, "", WS_VISIBLE | WS_TABSTOP, 1, 10, 10, 100, 30, main, 0);
    ProcessPendingMessages();
    // The point lies in the middle of the edit's box, well inside the frame, so it shows the
    // background.
    EXPECT_EQ(Screen(60, 25), PIXEL_lightwhite);
    SetFocus(edit);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(60, 25), WindowElementColor(1));
    DestroyMainWindow(main);
}

TEST_F(ThemeDrawTest, SkinnedPushButtonsUseTheirStatesPicture)
{
    HWND main = MakeMain();
    HWND button = CreateWindow(CTRL_BUTTON, "", WS_VISIBLE | BS_PUSHBUTTON, 1, 10, 10, 80, 40, main, 0);
    HWND check = CreateWindow(CTRL_BUTTON, "", WS_VISIBLE | BS_AUTOCHECKBOX | BS_PUSHLIKE, 2, 100, 10, 80, 40, main, 0);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(50, 30), kFaceColor) << "no skins: the frame drawing";

    // The disabled picture does not exist: that state keeps the frame.
    LoadButtonSkins(TEST_DATA_DIR "/skin_normal.bmp", TEST_DATA_DIR "/skin_pushed.bmp", TEST_DATA_DIR "/missing.bmp");
    // The buttons were painted before the skins were loaded, so the main window is invalidated to
    // have them drawn again.
    InvalidateRect(main, nullptr, TRUE);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(50, 30), MakePixel(0, 128, 0));
    EXPECT_EQ(Screen(11, 11), MakePixel(0, 128, 0)) << "stretched over the whole button";
    EXPECT_EQ(Screen(140, 30), MakePixel(0, 128, 0));

    // The two buttons reach the pushed picture by different ways: the plain one through its
    // pressed state, the push-like check box by being checked.
    SendMessage(button, BM_SETSTATE, 1, 0);
    SendMessage(check, BM_SETCHECK, BST_CHECKED, 0); // push-like: selected shows pushed
    ProcessPendingMessages();
    EXPECT_EQ(Screen(50, 30), MakePixel(128, 0, 0));
    EXPECT_EQ(Screen(140, 30), MakePixel(128, 0, 0));

    // The pressed state is taken back first, so that being disabled alone decides the picture.
    // With no picture for that state, the face colour of the frame drawing returns.
    SendMessage(button, BM_SETSTATE, 0, 0);
    EnableWindow(button, FALSE);
    ProcessPendingMessages();
    EXPECT_EQ(Screen(50, 30), kFaceColor);
    DestroyMainWindow(main);
}

} // namespace
