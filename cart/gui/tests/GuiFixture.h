// Starts the toolkit on the test's thread with a scripted input engine and
// no display device, and stops it afterwards.
#pragma once

#include "cart/gui/Gui.h"
#include "cart/gui/ScriptedInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        GuiOptions options;
        options.skipConfigSearch = true;
        options.useFramebufferDevice = false;
        options.input = &m_input;
        options.programDir = SOURCE_ROOT_DIR "/resources/cart";
        ASSERT_EQ(InitGUIWithOptions(options), 0);
    }
    void TearDown() override { TerminateGUI(0); }

    // Where snapshots go: the build tree.
    static std::string SnapshotPath(const std::string& name)
    {
        std::string folder = TEST_OUTPUT_DIR;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        return folder + "/" + name;
    }

    // A visible main window of the test's thread.
    static HWND MakeMainWindow(int x, int y, int w, int h, gal_pixel background = PIXEL_black,
                               WNDPROC proc = DefaultMainWinProc)
    {
        MAINWINCREATE create {};
        create.dwStyle = WS_VISIBLE;
        create.spCaption = "";
        create.MainWindowProc = proc;
        create.lx = x;
        create.ty = y;
        create.rx = x + w;
        create.by = y + h;
        create.iBkColor = background;
        create.hHosting = HWND_DESKTOP;
        return CreateMainWindow(&create);
    }

    CScriptedInput m_input;
};
