// The device-data download dialog with the real case-download library and
// the simulated cart: the case list fills from the library's list file and a
// double-clicked case comes back converted.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/listctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/tests/TempFolder.h"
#include "workstation/cartlink/tests/sim/CaseCartSide.h"
#include "workstation/download/ui/CDlgDownLoadDevData.h"

namespace fs = std::filesystem;

namespace {

// Handles window events until done() is true or the seconds run out. done() is tested after each
// round of events, so a timeout gives false, and a predicate that stays false makes it a plain
// wait.
bool Pump(const std::function<bool()>& done, int seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxYield();
        if (done())
            return true;
        wxMilliSleep(10);
    }
    return false;
}

void SaveScreenshot(wxWindow* window, const std::string& path)
{
    window->Raise();
    window->Refresh();
    window->Update();
    // The predicate never holds, so this spends a full second on events to let the window be drawn
    // before the screen is copied.
    Pump([] { return false; }, 1);
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        // The memory DC must let go of the bitmap before the bitmap is converted, hence the inner
        // block.
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

} // namespace

TEST(DeviceDataDialog, ListsThroughTheLibraryAndConvertsTheChosenCase)
{
    TempFolder temp;
    const std::string work = temp.Path() + "/work/";
    fs::create_directories(work);
    // A stale raw file from an earlier run must not be taken.
    std::ofstream(work + "stale.ecg") << "old";

    cartsim::CCartSimulator sim;
    ASSERT_TRUE(sim.Ok());
    auto side = std::make_unique<cartsim::CCaseCartSide>();
    side->cases.push_back(cartsim::MakeSimCase("0001", "Li Si", "2024-03-01 09:10:00", 2));
    side->cases.push_back(cartsim::MakeSimCase("0002", "Wang Wu", "2024-03-02 09:11:00", 2));
    side->cases[1].fields[4] = std::string("2");
    side->cases[1].fields[10] = std::string("Cardiology");
    // The simulator owns the cart side from here on, so the check at the end reaches the cases
    // through With.
    sim.Start(std::move(side));
    ::setenv("CASEFETCH_COM11", sim.PortPath().c_str(), 1);

    const std::string converted = temp.Path() + "/converted.dat";
    {
        // The last argument, 11, is the port number that belongs to the CASEFETCH_COM11 variable
        // set above, which holds the simulator's port path.
        CDlgDownLoadDevData dialog(nullptr, std::string(PROGRAM_DIR) + "/", work, converted, 2048, 1000.0f / 4.5f, 500,
                                   11);
        dialog.Move(200, 300);
        dialog.Show();
        ASSERT_TRUE(dialog.Start());
        EXPECT_EQ(dialog.Port(), 11);
        // The list fills while events run. Row 1 may be read only once both cases are in, so a
        // timeout ends the test here.
        ASSERT_TRUE(Pump([&] { return dialog.ListedCount() == 2; }, 30));
        auto* list = static_cast<wxListCtrl*>(dialog.FindWindow(1020));
        EXPECT_EQ(list->GetItemText(1, 1), "Wang Wu");
        EXPECT_EQ(list->GetItemText(1, 2), wxString::FromUTF8("女"));
        const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
        fs::create_directories(artifacts);
        SaveScreenshot(&dialog, artifacts + "/download-devdata-list.png");

        // Row 1 is the second case, Wang Wu. The dialog hides itself at the end of the job, and
        // that is what the next wait looks for.
        dialog.DownloadRow(1);
        ASSERT_TRUE(Pump([&] { return !dialog.IsShown(); }, 30));
    }
    // 2 s at 400 Hz becomes 2 s at 500 Hz, 12 channels.
    ASSERT_TRUE(fs::exists(converted));
    // 2 s at 500 Hz are 1000 samples for each channel; with 12 channels of 2-byte samples the file
    // has 24000 bytes.
    EXPECT_EQ(fs::file_size(converted), 1000u * 12 * 2);
    // The library left the case on the cart: the conversion decides.
    sim.With<cartsim::CCaseCartSide>([](cartsim::CCaseCartSide& side) { EXPECT_EQ(side.cases.size(), 2u); });
    sim.Stop();
}
