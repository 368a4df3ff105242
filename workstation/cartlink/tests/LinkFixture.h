#pragma once
// Shared set-up of the link tests: a host whose port list holds only the
// simulators' ports, a private temporary folder, and the messages the link
// shows, collected.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/cartlink/UsbCom.h"
#include "workstation/cartlink/tests/sim/CartSides.h"

namespace linktest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the tests wait for what must come: long enough for a loaded
// two-core machine, well within a test's time limit.
constexpr std::chrono::milliseconds kWaitLimit {15000};

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = temp.Path();
        fs::create_directories(folder / "dev");
        fs::create_directories(folder / "sys");
        host.settings.roots.devRoot = (folder / "dev").string();
        host.settings.roots.sysRoot = (folder / "sys").string();
        host.appDir = folder.string();
        SetProgramFolder(folder.string()); // the link's log lines go to this test's folder
        host.onMessage = [this](const std::string& key, LinkMessageIcon) {
            std::lock_guard<std::mutex> lock(messagesMutex);
            messages.push_back(key);
        };
    }
    void TearDown() override { SetProgramFolder(""); }

    // Starts a simulator with the side and lists its port in the settings.
    cartsim::CCartSimulator& AddCart(std::unique_ptr<cartsim::ICartSide> side)
    {
        sims.push_back(std::make_unique<cartsim::CCartSimulator>());
        cartsim::CCartSimulator& sim = *sims.back();
        EXPECT_TRUE(sim.Ok());
        host.settings.portPaths.push_back(sim.PortPath());
        sim.Start(std::move(side));
        return sim;
    }

    // Runs a port search to its end.
    std::vector<DEVICE_INFO> Search()
    {
        host.StartPortSearch();
        EXPECT_TRUE(host.WaitForPortSearch(30000));
        return host.m_devices.Snapshot();
    }

    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> lock(messagesMutex);
        return messages;
    }

    // Waits until the condition holds or the time runs out.
    static bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = kWaitLimit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    TempFolder temp;
    fs::path folder;
    CCartLinkHost host;
    std::vector<std::unique_ptr<cartsim::CCartSimulator>> sims;
    std::mutex messagesMutex;
    std::vector<std::string> messages;
};

} // namespace linktest
