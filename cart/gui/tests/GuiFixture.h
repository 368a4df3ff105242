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

    CScriptedInput m_input;
};
