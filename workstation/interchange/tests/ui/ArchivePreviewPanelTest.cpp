/*
 * Checks the preview of a case archive twice: as a bare panel, and inside the chooser that shows
 * it. The first test builds an archive in memory, writes it to a temporary folder and compares the
 * panel's values with the bytes put in. The second lets a timer work the modal chooser while a
 * hook tells it which dialog is open, then reads what the toolkit complained of. StartWindows must
 * succeed before either makes a window.
 */
#include "workstation/core/tests/support/ToolkitComplaints.h"
#include "workstation/interchange/ArchivePreview.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"
#include "workstation/interchange/tests/ui/UiTestSupport.h"
#include "workstation/interchange/ui/CImportDlg.h"

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/sizer.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace interchange_ui;

// Stores v low byte first whatever the host's order: 968 is 0x3C8, so the bytes are C8 03 00 00.
// The string must already hold at + 4 bytes, since nothing here grows it.
void PutInt32(std::string& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

TEST(ArchivePreviewPanel, ShowsTheSelectedArchive)
{
    ASSERT_TRUE(StartWindows()) << "no display (run under xvfb-run)";
    TempFolder temp;
    // Zero filled, so a text shorter than its field ends at a zero byte.
    std::string record(kArchiveCaseRecordBytes, '\0');
    std::memcpy(&record[0], "0000042", 7);
    std::memcpy(&record[11], "王五 Wang Wu", std::strlen("王五 Wang Wu"));
    record[42] = '0';
    std::memcpy(&record[72], "54", 2);
    // 2024 is 0x7E8: E8 goes here and 07 in the next byte.
    record[704] = static_cast<char>(2024 & 0xFF);
    record[705] = static_cast<char>(2024 >> 8);
    record[706] = 3;
    record[708] = 5;
    std::memcpy(&record[724], "11", 2);
    std::string archive(kArchiveHeaderBytes, '\0');
    PutInt32(archive, 0, 968);
    PutInt32(archive, 4, 1);
    std::memcpy(&archive[8], "Case information", 16);
    PutInt32(archive, 40, 968);
    PutInt32(archive, 44, static_cast<int32_t>(kArchiveCaseRecordBytes));
    const std::string path = temp.Path() + "/case.ctb";
    WriteText(path, archive + record);

    wxFrame* frame = nullptr;
    CArchivePreviewPanel* panel = nullptr;
    Script script({
        [&] {
            frame = new wxFrame(nullptr, wxID_ANY, "preview");
            panel = new CArchivePreviewPanel(frame);
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(panel, 1, wxEXPAND);
            frame->SetSizerAndFit(sizer);
            frame->Show();
            // The missing file goes first, while the panel has nothing to show, so the empty value
            // cannot be left over from a good archive.
            EXPECT_FALSE(panel->ShowPreview(temp.Path() + "/missing.ctb"));
            EXPECT_EQ(panel->Value(0), "");
            EXPECT_TRUE(panel->ShowPreview(path));
            return true;
        },
        [&] { return true; },
        [&] {
            EXPECT_EQ(panel->Value(0), "0000042");
            EXPECT_EQ(panel->Value(1), "王五 Wang Wu");
            EXPECT_EQ(panel->Value(2), "Male");
            EXPECT_EQ(panel->Value(4), "2024-03-05");
            EXPECT_EQ(panel->Value(5), "Wilson12+Frank");
            SaveScreenshot(frame, "interchange-archive-preview.png");
            return true;
        },
    });
    script.Start();
    wxTheApp->OnRun();
    // Deletes the panel too, as its child.
    delete frame;
}

} // namespace

namespace {
// Runs during static initialisation, ahead of StartWindows, because the settings library picks its
// backend once, at first use.
const bool kMemorySettings = setenv("GSETTINGS_BACKEND", "memory", 1) == 0;
} // namespace

// The case archives' chooser, its preview pointed at and clicked as a user
// does, draws no complaint from the toolkit (the preview, made at the
// default size, got 20x34 pixels and its list none: the toolkit complained
// of its scroll bars).
TEST(ArchivePreviewPanel, TheChooserWithItsPreviewDrawsNoToolkitComplaint)
{
    ASSERT_TRUE(StartWindows()) << "no display (run under xvfb-run)";
    ASSERT_TRUE(kMemorySettings);
    ToolkitComplaints complaints;
    struct ChooserWatch : wxModalDialogHook {
        wxFileDialog* chooser = nullptr;
        ChooserWatch() { Register(); }
        ~ChooserWatch() override { Unregister(); }
        int Enter(wxDialog* dialog) override
        {
            // Null for a dialog of another kind, which the steps then take as no chooser yet.
            chooser = dynamic_cast<wxFileDialog*>(dialog);
            // wxID_NONE lets the dialog open; another value would become ShowModal's result
            // without showing it.
            return wxID_NONE;
        }
        // Cleared so that no later timer tick touches a dialog that has ended.
        void Exit(wxDialog*) override { chooser = nullptr; }
    } watch;
    wxUIActionSimulator input;
    // Never reset: the first step passes at 6, on the sixth tick with the chooser shown, and the
    // later wait passes at 11, five ticks on.
    int waited = 0;
    int next = 0;
    const std::vector<std::function<bool()>> steps = {
        [&] { return watch.chooser != nullptr && watch.chooser->IsShown() && ++waited > 5; },
        [&] {
            wxWindow* extra = watch.chooser->GetExtraControl();
            EXPECT_NE(extra, nullptr);
            if (extra != nullptr) {
                input.MouseMove(extra->GetScreenRect().GetPosition() + extra->GetSize() / 2);
                input.MouseClick();
            }
            return true;
        },
        [&] { return ++waited > 10; },
        [&] {
            watch.chooser->EndModal(wxID_CANCEL);
            return true;
        },
    };
    wxTimer pace;
    pace.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (next < static_cast<int>(steps.size()) && steps[static_cast<size_t>(next)]())
            ++next;
    });
    // Ends a chooser the steps left open, so the count of steps fails instead of the test hanging.
    wxTimer rescue;
    rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (watch.chooser != nullptr)
            watch.chooser->EndModal(wxID_CANCEL);
    });
    // Started before ShowModal, which blocks; the ticks arrive in its own event loop.
    pace.Start(200);
    rescue.StartOnce(60000);
    // Owned by a window, as the program's choosers are.
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    owner->Show();
    {
        // The scope destroys the chooser before its owner, which would otherwise delete a child
        // that lives on the stack.
        CImportDlg chooser(owner);
        chooser.ShowModal();
    }
    delete owner;
    pace.Stop();
    EXPECT_EQ(next, static_cast<int>(steps.size())) << "step " << next << " never came true";
    EXPECT_EQ(complaints.Text(), "") << "the toolkit complained";
}
