// The whole cart program in the test's process, on simulated devices: the
// path table points at the simulated key and power board and at files of a
// temporary folder, the commands the cart runs (mount, umount, hwclock,
// reboot) are scripts that only note their calls in the folder's "calls",
// shell waits are short, the settings start from their defaults, and the
// input engine (a scripted touch screen, no timer thread) and the toolkit
// (no display device) are started. The test then runs the application's
// main function on its own thread; all of it is put back afterwards.
#pragma once

#include "cart/acquisition/BoardLink.h"
#include "cart/base/tests/CartFolder.h"
#include "cart/desktop/DeviceRoot.h"
#include "cart/desktop/KeyBoardSimulator.h"
#include "cart/desktop/ScriptedTouch.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/Settings.h"
#include "cart/base/UiTextTable.h"
#include "cart/gui/Gui.h"
#include "cart/shell/BatteryAlarm.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/StartUp.h"
#include "cart/shell/ToolkitInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

class InProcessCartTest : public ::testing::Test {
public:
    // A keypad key, and time for the engine to report it down and up.
    void Press(uint8_t key)
    {
        board.PressKey(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

protected:
    void SetUp() override
    {
        PrepareCart();
        if (!HasFatalFailure())
            StartCart();
    }
    void TearDown() override { StopCart(); }

    // The folder with the cart's resources, the path table, the commands
    // and the settings. A test with more to prepare (a simulated board of
    // its own, a stored case) does it between this and StartCart.
    void PrepareCart()
    {
        ASSERT_TRUE(board.IsOpen());
        std::filesystem::copy(SOURCE_ROOT_DIR "/resources/cart", folder.Program(""),
                              std::filesystem::copy_options::recursive);
        board.UseInCartPaths();
        SetCartPath(CartPathId::CpuInfo, folder.Write("cpuinfo", "Processor : ARM926EJ-S\nHardware : SmartARM3250\n"));
        SetCartPath(CartPathId::InputDevices, folder.File("no-input-devices"));
        SetCartPath(CartPathId::InputEventPrefix, folder.File("event"));
        SetCartPath(CartPathId::BacklightDevice, folder.File("no-pwm"));
        SetCartPath(CartPathId::BacklightBrightness, folder.Write("brightness", ""));
        SetCartPath(CartPathId::ThermalHead, folder.File("no-spi"));
        SetCartPath(CartPathId::HelperSocket, folder.File("helper/temp.unix"));
        SetCartPath(CartPathId::SyncPort, folder.File("syncfd"));
        SetCartPath(CartPathId::SyncPortBridge, folder.File("ttyCp2102"));
        SetCartPath(CartPathId::ScsiDevices, folder.Write("scsi", "Attached devices:\n"));
        SetCartPath(CartPathId::Mounts, folder.Write("mounts", "proc /proc proc rw 0 0\n"));
        SetCartPath(CartPathId::UsbMountPoint, folder.File("mnt"));
        SetCartPath(CartPathId::UsbArchiveDir, folder.File("mnt/tavroa_archive") + "/");
        SetCartPath(CartPathId::InternalStorage, folder.Path());
        // This machine's disk fill is not the cart's: a nearly full one
        // would have start-up delete the stored cases.
        SetStorageMeasure(MeasureStorageFolder);

        // Commands the cart may run end up here, never on this machine.
        std::filesystem::create_directories(folder.File("bin"));
        for (const char* name : {"mount", "umount", "hwclock", "reboot"}) {
            const std::string path = folder.File(std::string("bin/") + name);
            std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << folder.File("calls") << "'\n";
            chmod(path.c_str(), 0755);
        }
        m_oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (folder.File("bin") + ":" + *m_oldPath).c_str(), 1);

        SetShellDelayPercent(2);
        SetBatteryAlarmStarter([] {});
        ResetSettings();
    }

    // The input engine and the toolkit.
    void StartCart()
    {
        InputEngineConfig config;
        config.sink = &sink;
        auto scripted = std::make_unique<ScriptedTouch>();
        touch = scripted.get();
        config.touch = std::move(scripted);
        config.startTimerThread = false;
        TheInputEngine().Init(std::move(config));

        SetDesktopPictureHook(DesktopPicturePath);
        GuiOptions options;
        options.skipConfigSearch = true;
        options.useFramebufferDevice = false;
        options.input = &input;
        options.programDir = folder.Program("");
        ASSERT_EQ(InitGUIWithOptions(options), 0);
    }

    // Undoes all of PrepareCart and StartCart, after a failed start too.
    void StopCart()
    {
        TerminateGUI(0);
        SetCommonKeyHandler(nullptr); // start-up installed it
        TheInputEngine().Term();
        SetDesktopPictureHook(nullptr);
        if (m_oldPath)
            setenv("PATH", m_oldPath->c_str(), 1);
        SetShellDelayPercent(100);
        SetBatteryAlarmStarter({});
        SetStorageMeasure({});
        ResetSettings();
        ResetBoardDetection(); // start-up identified the board
        ClearUiTexts();
    }

    CartFolder folder;
    CKeyBoardSimulator board;
    CToolkitInputSink sink;
    CMpc823Input input {TheInputEngine()};
    ScriptedTouch* touch = nullptr;

private:
    static void ResetSettings()
    {
        ResetPlatformDetection();
        g_Settings = DeviceSettings();
        g_DavaSettings = DavaSettings();
        g_BkSettings = BkSettings();
    }

    std::optional<std::string> m_oldPath; // PATH before PrepareCart changed it
};
