/*
 * Starts the GUI from a fresh folder: the start fails without a configuration file, succeeds once
 * one is there and is refused while the GUI runs. All steps share one process-wide GUI state, so
 * their order matters.
 */
#include "cart/gui/Gui.h"
#include "cart/gui/ThemeConfig.h"
#include "cart/gui/tests/CartTempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(StartUp, NeedsAConfigurationFile)
{
    CartTempFolder dir;
    GuiOptions options;
    options.programDir = dir.Path();
    options.useFramebufferDevice = false;
    // A configuration in any of these places could let the first start succeed, and the -1
    // expected below would prove nothing.
    if (std::filesystem::exists("MiniGUI.cfg") || std::filesystem::exists("/etc/MiniGUI.cfg") ||
        std::filesystem::exists("/usr/local/etc/MiniGUI.cfg"))
        GTEST_SKIP() << "a configuration file outside the test's folder";
    testing::internal::CaptureStderr();
    EXPECT_EQ(InitGUIWithOptions(options), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("MISC: Can not locate your MiniGUI.cfg file or bad files!\n"),
              std::string::npos);
    EXPECT_FALSE(IsGUIRunning());

    // The program's own configuration, as shipped.
    std::filesystem::create_directories(dir.File("minigui"));
    std::filesystem::copy_file(SOURCE_ROOT_DIR "/resources/cart/minigui/MiniGUI.cfg", dir.File("minigui/MiniGUI.cfg"));
    ASSERT_EQ(InitGUIWithOptions(options), 0);
    EXPECT_TRUE(IsGUIRunning());
    EXPECT_EQ(InitGUIWithOptions(options), -1) << "started once";
    // The test never writes theme.ini, so start-up itself must have created it.
    EXPECT_TRUE(std::filesystem::exists(dir.File("theme.ini")));
    TerminateGUI(0);
    EXPECT_FALSE(IsGUIRunning());
    ResetThemeConfig();
}

} // namespace
