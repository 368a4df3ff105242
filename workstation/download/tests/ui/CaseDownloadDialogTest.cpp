// The Case Download dialog against the simulated cart: the list fills, two
// cases download into the store with the texts of the cart's statement
// codes as their remark, and screenshots of both states are kept.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

#include "platform/AdoDatabase.h"
#include "platform/AdoRecordset.h"
#include "platform/tests/TempFolder.h"
#include "workstation/cartlink/demo/DemoSignal.h"
#include "workstation/cartlink/tests/sim/CaseCartSide.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/CLanguage.h"
#include "workstation/download/ui/CCaseDownLoadDlg.h"

namespace fs = std::filesystem;

namespace {

std::string ArtifactFolder()
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(folder);
    return folder;
}

// Copies the pixels from the screen itself, not from the window. The window must therefore be on
// top and fully painted first, or the picture shows whatever covers it.
void SaveScreenshot(wxWindow* window, const std::string& path)
{
    window->Raise();
    window->Refresh();
    window->Update();
    for (wxWindow* child : window->GetChildren()) {
        child->Refresh();
        child->Update();
    }
    // Twenty rounds of idle work and pending events, at least 200 ms in all, give the controls
    // time to paint.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessIdle();
        wxYield();
        wxMilliSleep(10);
    }
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        // The inner block ends the memory DC's hold on the bitmap before the bitmap is converted
        // and saved.
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// Turns the demo recording into cart data by reversing the store's scaling: it thins the frames by
// 2.5 and takes away the 2048 midline and the 1.11111 gain.
cartsim::Bytes CartEcg()
{
    std::vector<int16_t> demo = MakeDemoRecording(12);
    cartsim::Bytes bytes;
    // The positions 0, 2.5, 5, 7.5 are cut to source frames 0, 2, 5, 7. The bound stops the loop
    // before a position can pass the last frame.
    for (size_t o = 0; o * 2.5 + 1 < demo.size() / 12; ++o) {
        size_t i = static_cast<size_t>(o * 2.5);
        for (size_t lead = 0; lead < 12; ++lead) {
            // A demo value of 2048 becomes 0, and 2159 becomes 111 / 1.11111, rounded to 100.
            int16_t s = static_cast<int16_t>(std::lround((demo[i * 12 + lead] - 2048) / 1.11111));
            // Low byte first, then the high byte, whatever the byte order of the machine.
            bytes.push_back(static_cast<uint8_t>(s & 0xFF));
            bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    return bytes;
}

} // namespace

// One screenshot a process: the screen grab of a second one shows the first.
void RunCartDialog(bool download)
{
    TempFolder temp;
    const std::string programDir = temp.Path() + "/";
    fs::create_directories(programDir + "Archive");
    // The conclusion file as installed: nothing else names the statements.
    fs::copy_file(std::string(PROGRAM_DIR) + "/conclusion_en.sys", programDir + "conclusion_en.sys");
    // The language folder is a global, so the old value is kept and put back at the end.
    const std::string savedDir = g_languageDir;
    g_languageDir = std::string(PROGRAM_DIR) + "/Language";
    ASSERT_GT(g_language.Load("English"), 0);
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));

    cartsim::CCartSimulator sim;
    ASSERT_TRUE(sim.Ok());
    cartsim::CaseCartConfig config;
    config.workstationDialect = true;
    auto side = std::make_unique<cartsim::CCaseCartSide>(config);
    const char* names[] = {"Li Si", "Wang Wu", "Zhao Liu", "Chen Qi"};
    for (int i = 0; i < 4; ++i) {
        // The cases get ids 0001 to 0004, dated 1 to 4 March at 09:10 to 09:13. The script below
        // recognises the second by its name.
        cartsim::SimCase c =
            cartsim::MakeSimCase("000" + std::to_string(i + 1), names[i],
                                 "2024-03-0" + std::to_string(i + 1) + " 09:1" + std::to_string(i) + ":00", 1);
        c.fields[5] = std::to_string(40 + 7 * i);
        c.fields[10] = std::string("Cardiology");
        c.fields[19] = std::string("11:22:"); // sinus rhythm, normal QRS axis
        c.ecg = CartEcg();
        c.compress = true;
        side->cases.push_back(c);
    }
    // The simulator takes over the cart side here, so the cases have to be added before this call;
    // side is empty afterwards.
    sim.Start(std::move(side));

    CaseDownloadContext context;
    context.programDir = programDir;
    context.archiveDir = programDir + "Archive";
    context.db = &db;
    context.carts.push_back({sim.PortPath(), 115200, "TAVROY"});
    // No file is created at this path, so no USB archive turns up and the simulated cart is the
    // only source.
    context.mounts.mountsFile = temp.Path() + "/no-mounts";
    {
        CCaseDownLoadDlg dialog(nullptr, context);
        ASSERT_TRUE(dialog.OpenDownloadSource());
        auto* list = static_cast<wxListCtrl*>(dialog.FindWindow(2161));
        ASSERT_NE(list, nullptr);
        // The script runs inside the dialog's own modal loop, so the screen
        // shows what the controls paint.
        int step = 0, ticks = 0;
        bool listed = false, downloaded = false, completed = false;
        int fullBars = 0;
        auto start = std::chrono::steady_clock::now();
        wxTimer timer;
        // The handler is a small state machine: 0 waits for the list, 1 checks it and starts the
        // download, 2 waits for the worker, 3 checks the result. It captures local variables by
        // reference, which holds because they outlive the modal loop and the timer is stopped
        // right after it.
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            ++ticks;
            // Without this limit a stalled transfer would keep ShowModal from returning. Closing
            // early leaves the result flags false, so the checks after the loop fail.
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
                dialog.EndModal(wxID_CANCEL);
                return;
            }
            switch (step) {
            case 0:
                if (!dialog.WorkerRunning() && dialog.ListedCount() == 4) {
                    step = 1;
                    ticks = 0;
                }
                break;
            case 1:
                // Ticks restart with each step and come every 50 ms, so this waits about half a
                // second for the filled list to be painted.
                if (ticks > 10) {
                    listed = list->GetItemCount() == 4 && list->GetItemText(1, 2) == "Wang Wu";
                    if (!download) {
                        SaveScreenshot(&dialog, ArtifactFolder() + "/download-cart-list.png");
                        dialog.EndModal(wxID_OK);
                        return;
                    }
                    // Picks the first and third rows, leaving one between them, so the download
                    // has to follow the selection and not just take the first two.
                    list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                    list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                    // ProcessEvent runs the button's handler at once, inside this call, as a real
                    // click would. The event object is set because a handler may ask which control
                    // sent it.
                    wxCommandEvent click(wxEVT_BUTTON, 2170);
                    click.SetEventObject(dialog.FindWindow(2170));
                    dialog.FindWindow(2170)->GetEventHandler()->ProcessEvent(click);
                    step = 2;
                    ticks = 0;
                }
                break;
            case 2:
                // The few ticks of delay keep a worker that has not started yet from being taken
                // for one that has finished.
                if (ticks > 5 && !dialog.WorkerRunning()) {
                    step = 3;
                    ticks = 0;
                }
                break;
            case 3:
                if (ticks > 10) {
                    // The first column of a downloaded row begins with a ticked box, U+2611.
                    downloaded = list->GetItemText(0).StartsWith(wxString::FromUTF8("\u2611"));
                    // The run ends at 100% with its completion message.
                    for (wxWindow* child : dialog.GetChildren()) {
                        // Adds 1 for each gauge standing at 100; two full bars are expected.
                        if (auto* gauge = dynamic_cast<wxGauge*>(child))
                            fullBars += gauge->GetValue() == 100;
                        if (auto* text = dynamic_cast<wxStaticText*>(child))
                            completed =
                                completed || text->GetLabel() == "Download complete: 2 case(s) in the case store.";
                    }
                    SaveScreenshot(&dialog, ArtifactFolder() + "/download-cart-done.png");
                    dialog.EndModal(wxID_OK);
                }
                break;
            }
        });
        timer.Start(50);
        // Blocks until the script ends the dialog; the timer events arrive through this loop.
        dialog.ShowModal();
        timer.Stop();
        EXPECT_TRUE(listed);
        if (download) {
            EXPECT_TRUE(downloaded);
            EXPECT_TRUE(completed);
            EXPECT_EQ(fullBars, 2);
            // Store ids are given in download order and do not follow the cart's own: cart case
            // 0003 becomes 0000002.
            EXPECT_EQ(dialog.LastCaseId(), "0000002");
            EXPECT_TRUE(fs::exists(programDir + "Archive/0000001/ecg.kdx"));
            EXPECT_TRUE(fs::exists(programDir + "Archive/0000002/ecg.kdx"));
            // The start page lists the remark: the statements' texts, never
            // the cart's codes (lines 12 and 23 of the conclusion file).
            CADORecordset rs(db);
            ASSERT_TRUE(rs.Open("SELECT CaseRemark FROM CaseManage WHERE CaseID = ?", {std::string("0000001")}));
            ASSERT_FALSE(rs.IsEOF());
            std::string remark;
            rs.GetFieldValue("CaseRemark", remark);
            // Each statement's text is followed by a semicolon and a line break, the last one
            // included, in the order of the codes.
            EXPECT_EQ(remark, "Sinus rhythm;\r\nNormal QRS axis;\r\n");
        }
    }
    // The dialog is already destroyed when its block ends, so nothing is using the port when the
    // simulator stops.
    sim.Stop();
    g_languageDir = savedDir;
    g_language.Load("");
}

TEST(CaseDownloadDialog, ListsTheCartsCases)
{
    // Ends at step 1 after the list picture, so the checks on the store are skipped.
    RunCartDialog(false);
}

TEST(CaseDownloadDialog, DownloadsTwoSelectedCasesIntoTheStore)
{
    RunCartDialog(true);
}
