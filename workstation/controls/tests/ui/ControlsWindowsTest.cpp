// The workstation's controls as windows, under a virtual display: a few
// behaviour checks per control, and one dialog holding every control,
// saved as build/test-artifacts/controls.png.
#include "workstation/controls/ui/CColorPicker.h"
#include "workstation/controls/ui/CComboGridCtrl.h"
#include "workstation/controls/ui/CCtrlEx.h"
#include "workstation/controls/ui/CDirectoryPicker.h"
#include "workstation/controls/ui/CDlgLoding.h"
#include "workstation/controls/ui/CFileNameEdit.h"
#include "workstation/controls/ui/CGlossaryCombo.h"
#include "workstation/controls/ui/CMyTabCtrl.h"
#include "workstation/controls/ui/CResizableDialog.h"
#include "workstation/controls/ui/CSkinHeadCtrl.h"
#include "workstation/controls/ui/CSplitterWndEx.h"
#include "workstation/controls/ui/CTransParentButton.h"
#include "workstation/controls/ui/CWordTreeCtr.h"
#include "workstation/controls/ui/CXPButton.h"
#include "workstation/controls/ui/ClistCtrlEx.h"

#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/CPictureImage.h"
#include "workstation/core/tests/support/TestLanguage.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Lets queued events and CallAfter calls run.
void Pump(int rounds = 5)
{
    // One pass is not enough when a handler queues more work: an event posted while the pending
    // ones run may wait for a later round. Within a round, ProcessPendingEvents handles queued
    // events and wxYield then lets the toolkit deliver its own.
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }
}

// Tests compare the controls' messages with these values, so a changed text here needs the same
// change in the expectations. IDS_FILE_SYS gives the name under which the dictionary test writes
// its term file.
const char* const kTestTexts = "[STRING]\n"
                               "IDS_FILE_SYS=terms.sys\n"
                               "IDS_TXT_455=Range: \n"
                               "IDS_TXT_456=Digits only\n"
                               "IDC_CONTEXT_SELECT=Select first\n"
                               "IDS_TXT_CONTENT_CANTNULL=Empty\n"
                               "IDS_TXT_TERMFILE_NOTSAVED=Not saved\n";

// Takes over the constructors of the control it wraps and replaces its message hook, so a
// complaint lands in the vector. A modal box would stop the test until someone closed it.
template <class Base>
class Recording : public Base {
public:
    using Base::Base;
    std::vector<std::string> messages;

protected:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
};

// A frame that takes the controls of one test and goes with it.
class TestFrame {
public:
    TestFrame() : m_frame(new wxFrame(nullptr, wxID_ANY, "test", wxDefaultPosition, wxSize(600, 400))) {}
    // Destroying the frame also deletes its child windows. Controls created with new under this
    // frame therefore belong to it and must not be deleted by the test.
    ~TestFrame() { m_frame->Destroy(); }
    wxFrame* operator->() const { return m_frame; }
    wxFrame* Get() const { return m_frame; }

private:
    wxFrame* m_frame;
};

} // namespace

// The range used to be checked on every keystroke, so "20" in a range from
// 10 could never be typed: its first digit was refused.
TEST(RangeEdit, KeystrokesKeepDigitsAndTheRangeIsCheckedWhenLeft)
{
    // Locals go in reverse order: the frame with its controls first, then the language, and the
    // folder last.
    TempFolder folder;
    TestLanguage language(folder, kTestTexts);
    TestFrame frame;
    auto* edit = new Recording<CCtrlEx>(frame.Get(), wxID_ANY);
    // The bounds are passed high first on purpose; the message expected further down reads "10 ~
    // 200", so the control has to put them in order itself.
    edit->SetRange(200, 10);
    edit->AppendText("2");
    edit->AppendText("0");
    EXPECT_TRUE(edit->messages.empty());
    // 20 lies within 10 to 200, so the check passes, and "20" becomes the text that later failures
    // fall back to.
    EXPECT_TRUE(edit->CheckRange());
    // A non-digit is refused as it arrives, without waiting for CheckRange: "20a" turns back into
    // "20" and one message is shown.
    edit->AppendText("a");
    ASSERT_EQ(edit->messages.size(), 1u);
    EXPECT_EQ(edit->messages[0], "Digits only");
    EXPECT_EQ(edit->GetValue(), "20");
    // The digit itself is accepted and makes "201". Only the range check finds that it exceeds
    // 200, reports the bounds and puts "20" back.
    edit->AppendText("1");
    EXPECT_FALSE(edit->CheckRange());
    EXPECT_EQ(edit->messages.back(), "Range: 10 ~ 200");
    EXPECT_EQ(edit->GetValue(), "20");

    // A digit string past the int range neither wraps into the range nor
    // crashes.
    edit->SetValue("4294967306");
    // 4294967306 is 2^32 + 10. Cut to 32 bits it would become 10, which is inside the range, so
    // the check must notice the overflow before it compares.
    EXPECT_FALSE(edit->CheckRange());
    EXPECT_EQ(edit->GetValue(), "20");

    // No SetRange call here: without a range, a string of 30 digits passes, although it fits no
    // built-in integer type. The digit filter still applies, so "-" is refused.
    auto* free = new Recording<CCtrlEx>(frame.Get(), wxID_ANY);
    free->SetValue("123456789012345678901234567890");
    EXPECT_TRUE(free->CheckRange());
    free->AppendText("-");
    EXPECT_EQ(free->GetValue(), "123456789012345678901234567890");
    // Clearing the box is allowed, but the empty text does not replace the remembered one, as the
    // next refusal shows.
    free->SetValue("");
    free->AppendText("x"); // the text from before the clearing comes back
    EXPECT_EQ(free->GetValue(), "123456789012345678901234567890");
}

// A pasted "/" or "../x" used to pass the filter and became a path.
TEST(FileNameEdit, TypedAndPastedSeparatorsAreRefused)
{
    TestFrame frame;
    auto* edit = new CFileNameEdit(frame.Get(), wxID_ANY);
    // The key event is built by hand and given to the handler directly. A skipped event goes on to
    // the default handling that inserts the character; one that is not skipped ends here, so the
    // colon is never typed.
    wxKeyEvent colon(wxEVT_CHAR);
    colon.m_uniChar = ':';
    colon.m_keyCode = ':';
    edit->OnChar(colon);
    EXPECT_FALSE(colon.GetSkipped());
    wxKeyEvent letter(wxEVT_CHAR);
    letter.m_uniChar = 'a';
    letter.m_keyCode = 'a';
    edit->OnChar(letter);
    EXPECT_TRUE(letter.GetSkipped());

    // Pasted text reaches the control without key events, so it is cleaned after the change.
    // Refused characters are dropped and the rest stays: "../x" loses its slash and keeps both
    // dots, which is why the name needs the separate check below.
    const std::pair<std::string, std::string> pastes[] = {{"a:b", "ab"}, {"/", ""}, {"../x", "..x"}, {"a|b?", "ab"}};
    for (const auto& [pasted, kept] : pastes) {
        edit->SetValue(wxString::FromUTF8(pasted));
        EXPECT_EQ(edit->GetFileName(), kept) << pasted;
    }
    edit->SetValue("..x");
    // The character filter lets dots through, so IsAcceptableName has to turn down "..x" and ".."
    // itself.
    EXPECT_FALSE(edit->IsAcceptableName());
    edit->SetValue("..");
    EXPECT_FALSE(edit->IsAcceptableName());
    edit->SetValue("Filter 1");
    EXPECT_TRUE(edit->IsAcceptableName());
}

TEST(ColorPicker, PaletteGridLinesGiveNoColourAndAClickInsideChooses)
{
    TestFrame frame;
    auto* panel = new wxPanel(frame.Get());
    auto* picker = new CColorPicker(panel, 1234, wxPoint(10, 10));
    frame->Show();
    std::vector<int> notices;
    // Button events travel up from a control to its parent, so binding on the panel catches the
    // picker's notices.
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& event) { notices.push_back(event.GetId()); });
    picker->SetColor(MakeColourRef(1, 2, 3));
    Pump();
    // SetColor sends a notice too. It is the first in the count, and the totals checked below
    // include it.
    ASSERT_EQ(notices.size(), 1u);

    picker->OpenPalette();
    CColorPalette* palette = picker->GetPalette();
    ASSERT_NE(palette, nullptr);
    picker->OpenPalette(); // a second press while open does nothing
    EXPECT_EQ(picker->GetPalette(), palette);

    palette->OnPointerMove(wxPoint(25, 15)); // cell (2, 1)
    EXPECT_EQ(palette->GetHoverIndex(), 21);
    EXPECT_EQ(palette->GetCurrentColour(), PaletteCellColour(2, 1));
    // Four pixels right of the last point, still in the same row, the pointer is on the line
    // between cells. The hover index becomes -1, meaning no cell.
    palette->OnPointerMove(wxPoint(29, 15)); // grid line
    EXPECT_EQ(palette->GetHoverIndex(), -1);
    // Hovering only previews a colour. Once the pointer is off the cells, the current colour is
    // again the one the picker had when the palette opened.
    palette->OnPointerMove(wxPoint(50, 130)); // bottom bar: back to the start
    EXPECT_EQ(palette->GetCurrentColour(), MakeColourRef(1, 2, 3));

    // The release of the press that opened it chooses nothing.
    palette->OnPointerUp(wxPoint(25, 15));
    // Events are pumped before the palette is looked up, so a close that was queued would have
    // taken effect by the time of the check.
    Pump();
    EXPECT_NE(picker->GetPalette(), nullptr);
    // A choice takes a press and a release that both happen in the palette. The release above had
    // no press of its own there and so left it open.
    palette->OnPointerDown(wxPoint(25, 15));
    palette->OnPointerUp(wxPoint(25, 15));
    Pump();
    EXPECT_EQ(picker->GetPalette(), nullptr);
    EXPECT_EQ(picker->GetColor(), PaletteCellColour(2, 1));
    // Two notices so far: one from SetColor and one from this choice.
    EXPECT_EQ(notices.size(), 2u);

    // Choosing the colour it has closes without a notice; so does cancelling.
    picker->OpenPalette();
    picker->GetPalette()->OnPointerDown(wxPoint(25, 15));
    picker->GetPalette()->OnPointerUp(wxPoint(25, 15));
    Pump();
    picker->OpenPalette();
    // False as the second argument marks a cancel, so the colour passed with it does not count as
    // a choice and no notice follows.
    picker->PaletteDone(0, false);
    Pump();
    EXPECT_EQ(notices.size(), 2u);

    picker->Disable();
    picker->OpenPalette();
    EXPECT_EQ(picker->GetPalette(), nullptr);
}

namespace {

// A job that runs until the test lets it end.
struct HeldJob {
    // The flags are atomic because two threads use them: the worker sets started and reads
    // release, the test does the reverse. The plain result is set before the job begins.
    std::atomic<bool> release {false};
    std::atomic<bool> started {false};
    bool result = true;
    WaitJobServices Services()
    {
        WaitJobServices services;
        // The job captures this object by pointer, so the HeldJob must outlive the worker. The
        // loop ends only when release is set; a test that forgets it leaves the thread running.
        services.mergeDatabase = [this](const std::string&, const std::string&) {
            started = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return result;
        };
        return services;
    }
};

} // namespace

// Enter or Escape used to end the dialog while the job ran; the worker then
// wrote into a dialog that was gone.
TEST(WaitDialog, KeysAndCloseWaitForTheJob)
{
    HeldJob job;
    job.result = false; // a failed merge reports failure
    auto* dialog = new CDlgLoding(kWaitJobMergeDatabase, "a/", "b/", nullptr, job.Services(), "");
    dialog->Show();
    // The dialog is shown without a modal loop, and the job is begun by this direct call, so the
    // test can go on while the job is held.
    dialog->OnLoadingStart(kWaitJobMergeDatabase);
    // The checks below mean something only once the worker is inside the job. This loop also
    // relies on the job running on another thread, since a held job on this one would never return
    // here.
    while (!job.started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(dialog->IsJobRunning());

    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
        // Dialogs see keys first through the char hook event. Leaving it unskipped swallows the
        // key, so the default handling, which closes a dialog on Escape or presses its default
        // button on Enter, is not reached.
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        dialog->GetEventHandler()->ProcessEvent(press);
        EXPECT_FALSE(press.GetSkipped()) << key;
    }
    // Close returns false when the dialog vetoes the close event, as it must while the worker
    // still needs it.
    EXPECT_FALSE(dialog->Close());
    EXPECT_TRUE(dialog->IsJobRunning());

    job.release = true;
    // The end of the job is noticed by handling events, so the wait has to pump and not just
    // sleep. It gives up after 200 rounds of at least 5 ms, about a second, so that a hang shows
    // as a failure.
    for (int i = 0; i < 200 && dialog->IsJobRunning(); ++i) {
        Pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(dialog->IsJobRunning());
    // The job returned false, and the dialog turns that into the return code 0.
    EXPECT_EQ(dialog->GetReturnCode(), 0);
    dialog->Destroy();
}

TEST(WaitDialog, ModalRunReturnsTheJobsResult)
{
    TempFolder folder;
    WaitJobServices services;
    // Stands in for the port search: a preferred port of 0 gives 3, any other comes back
    // unchanged. Both dialogs below use the same settings file, so the second can start from what
    // the first one stored.
    services.findPort = [](int preferred) { return preferred == 0 ? 3 : preferred; };
    {
        CDlgLoding dialog(kWaitJobPortSearch, "", "", nullptr, services, folder / "Settings.ini");
        EXPECT_EQ(dialog.ShowModal(), 3);
    }
    {
        CDlgLoding dialog(kWaitJobPortSearch, "", "", nullptr, services, folder / "Settings.ini");
        EXPECT_EQ(dialog.ShowModal(), 3); // found again, now as the preferred port
    }
    // An unknown job ends the dialog with an error instead of leaving it open.
    CDlgLoding unknown(9, "", "", nullptr, services, "");
    EXPECT_EQ(unknown.ShowModal(), kWaitJobError);
}

// Colours set by row index used to stay on that index through inserts.
TEST(ValueList, ColoursFollowRowsAndCellEditsReachTheParent)
{
    TestFrame frame;
    auto* panel = new wxPanel(frame.Get());
    auto* list = new ClistCtrlEx(panel, 100, wxPoint(0, 0), wxSize(400, 200));
    list->AppendColumn("Item", wxLIST_FORMAT_LEFT, 100);
    list->AppendColumn("Value", wxLIST_FORMAT_LEFT, 100);
    list->AppendColumn("Unit", wxLIST_FORMAT_LEFT, 100);
    list->InsertRow(0, "HR");
    list->InsertRow(1, "PR");
    list->SetCellText(1, 1, "160");
    // The colour is set on the "PR" row while it has index 1. Inserting "QRS" at the top moves
    // "PR" to 2 and "HR" to 1, so the colour must be found at 2 and no longer at 1.
    list->SetItemColor(1, 1, 0x0000FF, true);
    list->InsertRow(0, "QRS");
    EXPECT_EQ(list->GetCellText(2, 1), "160");
    EXPECT_EQ(list->GetItemColor(2, 1).enabled, 1);
    EXPECT_EQ(list->GetItemColor(1, 1).enabled, 0);
    // The list is shown and its events are handled first, so that cells have their place on screen
    // before an editor is put over one or a point is tested.
    frame->Show();
    Pump();

    std::vector<std::tuple<long, int, std::string, bool>> edits;
    panel->Bind(wxEVT_LIST_END_LABEL_EDIT, [&](wxListEvent& event) {
        // The event lives only as long as the handler runs, so its values are copied out for the
        // checks.
        edits.emplace_back(event.GetIndex(), event.GetColumn(), event.GetLabel().utf8_string(),
                           event.IsEditCancelled());
    });
    // Row 9 and column 5 do not exist. Both calls give no editor, and neither adds an event: the
    // count below is 1.
    EXPECT_EQ(list->EditCell(9, 1), nullptr);
    EXPECT_EQ(list->EditCell(0, 5), nullptr);
    wxTextCtrl* editor = list->EditCell(2, 1);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetId(), ClistCtrlEx::kEditorId);
    EXPECT_EQ(editor->GetValue(), "160");
    editor->SetValue("150");
    // Enter is simulated by sending the event that the text box would raise. The edits are read
    // after pumping, in case the editor finishes through a queued call.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, editor->GetId());
    editor->GetEventHandler()->ProcessEvent(enter);
    Pump();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], std::make_tuple(2L, 1, std::string("150"), false));

    // A hit right of the last column is no cell.
    wxRect row;
    ASSERT_TRUE(list->GetItemRect(0, row));
    int column = -1;
    // The three columns are 100 wide each, so x = 150 falls in column 1 (100 to 199). x = 350 is
    // past the last column's end at 300, yet still inside the 400 wide list, and gives -1. The y
    // comes from the row's rectangle, as the header's height is not fixed here.
    EXPECT_EQ(list->HitTestCell(wxPoint(150, row.y + row.height / 2), &column), 0);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(list->HitTestCell(wxPoint(350, row.y + row.height / 2), &column), -1);
}

// List 2250 opens cell editors in its first ten rows only (rows 0 to 9);
// every other list opens them in any row.
TEST(ValueList, TheTenRowListEditsRowsZeroToNine)
{
    struct Case {
        int id;
        int row;
        bool opens;
    };
    const Case cases[] = {
        {ClistCtrlEx::kTenRowListId, 0, true},
        {ClistCtrlEx::kTenRowListId, 9, true},
        {ClistCtrlEx::kTenRowListId, 10, false},
        {ClistCtrlEx::kTenRowListId, 11, false},
        {100, 10, true},
    };
    for (const Case& c : cases) {
        // A new frame and list for each case keep an editor opened by one case out of the next.
        TestFrame frame;
        auto* list = new ClistCtrlEx(frame.Get(), c.id, wxPoint(0, 0), wxSize(300, 400));
        list->AppendColumn("Item", wxLIST_FORMAT_LEFT, 100);
        list->AppendColumn("Value", wxLIST_FORMAT_LEFT, 100);
        // Twelve rows are filled so that rows 10 and 11 really exist. The refusal there then comes
        // from the ten-row rule and not from a missing row.
        for (int row = 0; row < 12; ++row) {
            list->InsertRow(row, "item " + std::to_string(row));
            list->SetCellText(row, 1, std::to_string(row));
        }
        frame->Show();
        Pump();
        // The row is scrolled into view before its rectangle is asked for, since the click point
        // is computed from where the cell stands now.
        list->EnsureVisible(c.row);
        list->SetItemState(c.row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        Pump();
        wxRect cell;
        ASSERT_TRUE(list->GetSubItemRect(c.row, 1, cell)) << c.row;
        // The click lands 10 pixels inside the cell's left edge and at half its height, clear of
        // the borders.
        list->OnCellClick(cell.GetPosition() + wxPoint(10, cell.height / 2), c.row);
        EXPECT_EQ(list->GetCellEditor() != nullptr, c.opens) << "list " << c.id << ", row " << c.row;
    }
}

TEST(SkinHeader, SortArrowAndHeight)
{
    TestFrame frame;
    auto* header = new CSkinHeadCtrl(frame.Get());
    header->SetColumns({{"Name", 100}, {"Date", 80}, {"Size", 60}});
    header->SetSortArrow(2, true);
    EXPECT_EQ(header->GetSortColumn(), 2);
    // -1 stands for no sorted column and takes the arrow away.
    header->SetSortArrow(-1, true);
    EXPECT_EQ(header->GetSortColumn(), -1);
    // The best width is the sum of the columns, 100 + 80 + 60 = 240; 20 is the height before
    // SetHeight has been called.
    EXPECT_EQ(header->GetBestSize(), wxSize(240, 20));
    // A height of 0 must not be taken over as it is, or the header would vanish.
    header->SetHeight(0);
    EXPECT_GT(header->GetHeaderHeight(), 0);
}

namespace {

class StepView : public wxPanel, public CStepKeyTarget {
public:
    explicit StepView(wxWindow* parent) : wxPanel(parent) {}
    // Notes just the key, so the test can tell which steps the tab control asked for and in which
    // order.
    void OnStepKey(int key, int) override { keys.push_back(key); }
    std::vector<int> keys;
};

} // namespace

TEST(TabControl, ArrowsStepTheViewAndSwitchTabs)
{
    TestFrame frame;
    auto* view = new StepView(frame.Get());
    // The tab control gets its step target through its parent: the view is passed here as a
    // window, and the test makes no other link between the two.
    auto* tabs = new CMyTabCtrl(view, wxID_ANY);
    for (const char* caption : {"One", "Two", "Three"})
        (new CPropertyPagePro(tabs, 200, caption))->AddTo(tabs);
    EXPECT_EQ(tabs->GetPageText(1), "Two");
    tabs->SetSelection(0);
    // Down moves to the next tab and is not passed to the view; the view's list below holds only
    // the steps for Right and Left.
    EXPECT_TRUE(tabs->RemapKey(WXK_DOWN, 1));
    EXPECT_EQ(tabs->GetSelection(), 1);
    EXPECT_TRUE(tabs->RemapKey(WXK_RIGHT, 1));
    EXPECT_TRUE(tabs->RemapKey(WXK_LEFT, 1));
    // Right arrives at the view as 'N' and Left as 'P', not as the key codes that were pressed.
    EXPECT_EQ(view->keys, (std::vector<int> {'N', 'P'}));

    // The frame is no CStepKeyTarget, so Right has nowhere to go and RemapKey returns false to say
    // that it did not use the key.
    auto* plain = new CMyTabCtrl(frame.Get(), wxID_ANY);
    EXPECT_FALSE(plain->RemapKey(WXK_RIGHT, 1));
}

TEST(ResizableDialog, MinimumSizeKeysAndAnchors)
{
    auto* dialog = new CResizableDialog(nullptr, wxID_ANY, "resizable", wxSize(300, 200));
    auto* list = new wxListBox(dialog, 50, wxPoint(10, 40), wxSize(280 - 10, 100));
    // The list's top left corner is tied to that of the dialog and its bottom right corner to the
    // dialog's bottom right. Growing the dialog therefore stretches the list without moving it.
    // The anchor is set before InitDialog runs.
    dialog->AnchorControl(50, kAnchorTopLeft, kAnchorBottomRight);
    dialog->InitDialog();
    EXPECT_TRUE(dialog->IsInitialised());
    // The size at initialisation becomes the lower limit, so a user can enlarge the dialog but not
    // shrink it below its first layout.
    EXPECT_EQ(dialog->GetMinSize(), dialog->GetSize());
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key;
        dialog->GetEventHandler()->ProcessEvent(press);
        EXPECT_FALSE(press.GetSkipped());
    }
    const wxSize client = dialog->GetClientSize();
    const wxRect before = list->GetRect();
    dialog->SetClientSize(client.x + 100, client.y + 50);
    // The layout is asked for directly, so the check does not depend on when the size event
    // arrives. 100 more in width and 50 in height go fully to the list, and its x stays.
    dialog->ArrangeControls();
    const wxRect after = list->GetRect();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.width, before.width + 100);
    EXPECT_EQ(after.height, before.height + 50);
    // The test added only the list box, so a window with this id has to come from the dialog
    // itself.
    EXPECT_TRUE(dialog->FindWindow(CResizableDialog::kCloseId) != nullptr);
    dialog->Destroy();
}

TEST(DirectoryPicker, CancelKeepsThePathAndOnlyFoldersAnswer)
{
    struct Scripted : CDirectoryPicker {
        Scripted() : CDirectoryPicker("Backup folder") {}
        bool ok = false;
        std::string answer;
        bool RunDialog(wxWindow*, const std::string&, std::string& chosen) override
        {
            // The answer is written even when the dialog reports a cancel. Browse has to go by the
            // return value and leave m_path alone.
            chosen = answer;
            return ok;
        }
    };
    TempFolder folder;
    Scripted picker;
    picker.m_path = "before";
    EXPECT_EQ(picker.Browse(), 0);
    EXPECT_EQ(picker.m_path, "before");
    picker.ok = true;
    // This time the dialog says yes, but the folder does not exist, so Browse still answers 0.
    picker.answer = folder / "missing";
    EXPECT_EQ(picker.Browse(), 0);
    picker.answer = folder.Path();
    EXPECT_EQ(picker.Browse(), 1);
    EXPECT_EQ(picker.m_path, folder.Path());
}

TEST(TermDictionaryWindows, ComboCountsAndEditorSaves)
{
    TempFolder folder;
    TestLanguage language(folder, kTestTexts);
    const std::string program = folder.Path() + "/";
    // Each line holds a term, a fixed middle part and its use count. The two lines end
    // differently, and both must load.
    TempFolder::WriteFile(program + "terms.sys", "A|Times:|5\r\nB|Times:|7\n");
    TestFrame frame;
    auto* combo = new CGlossaryCombo(frame.Get(), wxID_ANY, program);
    EXPECT_TRUE(combo->LoadGlossary());
    ASSERT_EQ(combo->GetCount(), 2u);
    EXPECT_EQ(combo->GetSelectedText(), "");
    // -1 means that no entry is chosen: nothing is counted and the call returns false.
    EXPECT_FALSE(combo->CountUse(-1));
    // Entry 1 is "B" in file order. Its count goes from 7 to 8, it moves to the front, and it
    // stays the selected text.
    EXPECT_TRUE(combo->CountUse(1));
    EXPECT_EQ(combo->GetString(0), "B");
    EXPECT_EQ(combo->GetSelectedText(), "B");

    auto* editor = new Recording<CEditTermDlg>(frame.Get(), program);
    ASSERT_EQ(editor->GetListBox()->GetCount(), 2u);
    // Nothing is selected in the editor's list yet, so the move only leads to the request to
    // select first.
    editor->OnMove(CEditTermDlg::kMoveTopId);
    EXPECT_EQ(editor->messages.back(), "Select first");
    editor->GetTermEdit()->SetValue("   ");
    editor->OnAdd();
    EXPECT_EQ(editor->messages.back(), "Empty");
    // Blanks around a term are cut before it is added, and the box then shows the trimmed text. A
    // term of blanks alone counts as empty, as just checked.
    editor->GetTermEdit()->SetValue("  C  ");
    editor->OnAdd();
    EXPECT_EQ(editor->GetTermEdit()->GetValue(), "C");
    // No selection is made in between, so OnAdd must leave the new term selected for this move to
    // work.
    editor->OnMove(CEditTermDlg::kMoveTopId);
    EXPECT_EQ(editor->GetListBox()->GetString(0), "C");
    EXPECT_TRUE(editor->OnOK());
    editor->Destroy();

    // The combo's own save keeps the editor's work and its own use of B.
    EXPECT_TRUE(combo->SaveGlossary());
    // The save has to merge, since the file changed after the combo loaded it. "C" and its place
    // at the top come from the editor, 8 for "B" is the 7 from the file plus the combo's one use,
    // and "A" keeps its 5.
    EXPECT_EQ(TempFolder::ReadFile(program + "terms.sys"), "C|Times:|6\r\nB|Times:|8\r\nA|Times:|5\r\n");

    // An editor over a damaged file cannot save over it.
    TempFolder::WriteFile(program + "terms.sys", "x|Times:|" + std::string(300, '1'));
    // The use count in the file has 300 digits, which the editor treats as damage. OnOK then
    // returns false and says so, where a save would have replaced the file with what little was
    // read.
    auto* damaged = new Recording<CEditTermDlg>(frame.Get(), program);
    EXPECT_FALSE(damaged->OnOK());
    EXPECT_EQ(damaged->messages.back(), "Not saved");
    damaged->Destroy();
}

TEST(PhraseTree, TicksMovesDropsAndSaves)
{
    TempFolder folder;
    TestLanguage language(folder, kTestTexts);
    const std::string path = folder / "phrases.xml";
    // The mod='0' on "BA" makes it a fixed entry; "A" and "C" lack the attribute and are not
    // fixed. The text "BA" contains "A", which the tick check relies on.
    TempFolder::WriteFile(path, "<WORD><Data><Item val='BA' mod='0'><Item val='child'/></Item><Item val='A'/>"
                                "<Item val='C'/></Data></WORD>");
    TestFrame frame;
    auto* tree = new Recording<CWordTreeCtr>(frame.Get(), wxID_ANY);
    tree->LoadWordFile(path, 1, 0);
    wxTreeItemIdValue cookie;
    const wxTreeItemId ba = tree->GetFirstChild(tree->GetRootItem(), cookie);
    const wxTreeItemId a = tree->GetNextChild(tree->GetRootItem(), cookie);
    ASSERT_TRUE(ba.IsOk() && a.IsOk());
    EXPECT_TRUE(tree->IsFixed(ba));
    EXPECT_FALSE(tree->IsFixed(a));

    // Unticking "A" used to remove "A" from inside "BA" too.
    tree->ToggleTick(ba);
    // "A" is ticked and unticked again. Only "BA" remains, followed by the line end that closes
    // each ticked text.
    tree->ToggleTick(a);
    tree->ToggleTick(a);
    EXPECT_EQ(tree->GetClickedText(), "BA\r\n");
    // The reset clears the collected text and the ticks together. Item ids taken earlier are used
    // again afterwards, so it must keep the items and not rebuild them.
    tree->ResetTree();
    EXPECT_EQ(tree->GetClickedText(), "");
    EXPECT_FALSE(tree->IsTicked(ba));

    // A drop without a target moves nothing.
    EXPECT_FALSE(tree->DropOn(a, wxTreeItemId()));
    EXPECT_FALSE(tree->DropOn(wxTreeItemId(), a));

    tree->SetCurrentItem(wxTreeItemId());
    tree->RunCommand(CWordTreeCtr::ID_MOVE_UP);
    EXPECT_EQ(tree->messages.back(), "Select first");
    tree->SetCurrentItem(a);
    // Moves "A" above "BA", giving A, BA, C. The child of "BA" has to stay with it.
    tree->RunCommand(CWordTreeCtr::ID_MOVE_TOP);
    PhraseDocument doc = tree->ToDocument();
    ASSERT_EQ(doc.items.size(), 3u);
    EXPECT_EQ(doc.items[0].text, "A");
    EXPECT_EQ(doc.items[1].text, "BA");
    EXPECT_EQ(doc.items[1].children.size(), 1u);

    // Dropping a branch on its own child copies it after the child.
    const wxTreeItemId baNow = tree->GetNextSibling(tree->GetFirstChild(tree->GetRootItem(), cookie));
    wxTreeItemIdValue inner;
    const wxTreeItemId child = tree->GetFirstChild(baNow, inner);
    // A branch cannot be moved into itself, so here the drop makes a copy: the children of "BA"
    // become "child" and a new "BA", while the original stays where it was.
    EXPECT_TRUE(tree->DropOn(baNow, child));
    doc = tree->ToDocument();
    ASSERT_EQ(doc.items[1].children.size(), 2u);
    EXPECT_EQ(doc.items[1].children[1].text, "BA");

    // Renaming to blanks deletes the entry.
    EXPECT_FALSE(tree->FinishLabelEdit(tree->GetFirstChild(tree->GetRootItem(), cookie), "   "));
    // The top level was A, BA, C. The blank name removed the first, "A", and two are left.
    EXPECT_EQ(tree->ToDocument().items.size(), 2u);

    ASSERT_TRUE(tree->SaveWordFile());
    PhraseDocument saved;
    ASSERT_EQ(ReadPhraseFile(path, saved), PhraseFileStatus::Ok);
    // Reading the file back and comparing it with the tree shows that order and nesting, including
    // the copied branch, survive the save.
    EXPECT_EQ(saved.items, tree->ToDocument().items);

    // A save that cannot create its file says so.
    tree->LoadWordFile(folder / "no/such/phrases.xml", 0, 1);
    EXPECT_FALSE(tree->SaveWordFile());
}

// The tree of a phrase file it could not read, with its answer to "save
// over it?".
class AnsweringTree : public CWordTreeCtr {
public:
    using CWordTreeCtr::CWordTreeCtr;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = false;

protected:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // Keeps the question for the checks and returns the answer set beforehand, where a real box
    // would wait for a click. The default is No, so nothing is overwritten unless a test asks for
    // it.
    bool AskYesNo(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
};

// The program folder of a test (its log below it), then the one before.
class ProgramFolderOf {
public:
    explicit ProgramFolderOf(const TempFolder& folder) { SetProgramFolder(folder.Path()); }
    ~ProgramFolderOf() { SetProgramFolder(""); }
    // Copying is ruled out because the destructor changes a program-wide setting: a copy that went
    // first would take the folder away from the one still in use.
    ProgramFolderOf(const ProgramFolderOf&) = delete;
    ProgramFolderOf& operator=(const ProgramFolderOf&) = delete;
};

// A phrase file with one bare "&" showed an empty tree without a word, and
// Save turned its 29 phrases into an empty <Data/>. The load tells why (a
// box and the log, the parser's words); Save asks first, No writes
// nothing, Yes keeps a copy of the file beside it before writing.
TEST(PhraseTree, AFileItCannotReadIsToldAndNotSavedOverUnasked)
{
    TempFolder folder;
    // Declared after the folder, so it is undone before the folder is removed. The log checked
    // below is written under it.
    const ProgramFolderOf program(folder);
    const std::string path = folder / "Terms_en.xml";
    const std::string damaged =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WORD><Data>\n<Item val=\"Sinus rhythm\"/>\n"
        "<Item val=\"Nonspecific ST & T changes\"/>\n</Data></WORD>\n";
    TempFolder::WriteFile(path, damaged);
    const std::string reason =
        "the phrase file " + path +
        " cannot be used: not well-formed XML: a \"&\" begins no reference (\"& T changes\"...\"; a "
        "plain & is written &amp;) on line 4";
    TestFrame frame;
    auto* tree = new AnsweringTree(frame.Get(), wxID_ANY);
    tree->LoadWordFile(path, 1, 0);
    ASSERT_EQ(tree->messages.size(), 1u);
    EXPECT_NE(tree->messages[0].find(reason), std::string::npos) << tree->messages[0];
    EXPECT_NE(TempFolder::ReadFile(folder / "log/Log.txt").find(reason), std::string::npos);
    // The tree stays empty after the failed load, so an unasked save would replace the phrases
    // with nothing.
    EXPECT_TRUE(tree->ToDocument().items.empty());

    tree->answer = false;
    EXPECT_FALSE(tree->SaveWordFile());
    ASSERT_EQ(tree->questions.size(), 1u);
    EXPECT_NE(tree->questions[0].find(reason), std::string::npos) << tree->questions[0];
    // After a No the file still has exactly its old bytes.
    EXPECT_EQ(TempFolder::ReadFile(path), damaged);

    tree->answer = true;
    ASSERT_TRUE(tree->SaveWordFile());
    std::vector<std::string> copies;
    // The end of the copy's name is not known beforehand, so the folder is searched for names that
    // start with the fixed part; rfind with position 0 matches at the beginning only.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("Terms_en.xml.unread-", 0) == 0)
            copies.push_back(entry.path().string());
    // One copy after two saves: the refused one made none. The copy holds the damaged text as it
    // was, while the file itself can be read again.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(TempFolder::ReadFile(copies[0]), damaged);
    PhraseDocument saved;
    EXPECT_EQ(ReadPhraseFile(path, saved), PhraseFileStatus::Ok);
    // Once saved, the file holds what the tree shows: no more questions.
    EXPECT_TRUE(tree->SaveWordFile());
    // One question for the No and one for the Yes; the third save added none.
    EXPECT_EQ(tree->questions.size(), 2u);
}

// A missing file starts an empty tree without a word, and a save makes it.
TEST(PhraseTree, AMissingFileIsMadeBySaveWithoutAQuestion)
{
    TempFolder folder;
    const ProgramFolderOf program(folder);
    TestFrame frame;
    auto* tree = new AnsweringTree(frame.Get(), wxID_ANY);
    tree->LoadWordFile(folder / "Terms_en.xml", 1, 0);
    EXPECT_TRUE(tree->messages.empty());
    // With no file there is nothing to lose, so the save goes ahead without asking, unlike for a
    // file that exists but cannot be read.
    EXPECT_TRUE(tree->SaveWordFile());
    EXPECT_TRUE(tree->questions.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "Terms_en.xml"));
}

TEST(PictureHolder, RenderWithoutPictureReportsFalse)
{
    // The PNG handler is needed for writing the image below and is registered only when it is not
    // there yet.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxInitAllImageHandlers();
    CPictureImage picture;
    wxBitmap bitmap(20, 20);
    wxMemoryDC dc(bitmap);
    // With no picture loaded, Render draws nothing and says so by returning false.
    EXPECT_FALSE(picture.Render(dc, wxRect(0, 0, 20, 20)));
    wxImage image(8, 4);
    image.SetRGB(wxRect(0, 0, 8, 4), 10, 200, 10);
    wxMemoryOutputStream out;
    ASSERT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    // The encoded image is copied out of the stream into one block, since LoadFromMemory takes a
    // pointer and a size.
    std::vector<char> bytes(out.GetSize());
    out.CopyTo(bytes.data(), bytes.size());
    ASSERT_TRUE(picture.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_TRUE(picture.Render(dc, wxRect())); // its own size at (0, 0)
    EXPECT_EQ(picture.GetSizeInPixels(), wxSize(8, 4));
}

TEST(Buttons, StatesFollowThePointer)
{
    TestFrame frame;
    auto* flat = new CTransParentButton(frame.Get(), 7, "Play");
    int clicks = 0;
    frame->Bind(
        wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; }, 7);
    // The pointer handlers are called directly, which makes the order of states independent of
    // where the real pointer is.
    flat->OnEnter();
    EXPECT_EQ(flat->GetState(), CTransParentButton::kHover);
    flat->OnPress();
    EXPECT_EQ(flat->GetState(), CTransParentButton::kPressed);
    // True means that the button was let go over the control, and this is what sends the click.
    // The released state then lasts until the pointer leaves.
    flat->OnRelease(true);
    EXPECT_EQ(flat->GetState(), CTransParentButton::kReleased);
    EXPECT_EQ(clicks, 1);
    flat->OnLeave();
    EXPECT_EQ(flat->GetState(), CTransParentButton::kNormal);
    flat->Disable();
    // A disabled button ignores the pointer and stays in its normal state.
    flat->OnEnter();
    EXPECT_EQ(flat->GetState(), CTransParentButton::kNormal);

    auto* xp = new CXPButton(frame.Get(), 8, "Import");
    frame->Bind(
        wxEVT_BUTTON, [&](wxCommandEvent&) { ++clicks; }, 8);
    xp->OnEnter();
    xp->OnPress();
    EXPECT_TRUE(xp->IsHovered() && xp->IsPressed());
    // Let go outside the button, so no click follows. The counter is shared by both buttons and
    // still holds the one click of the first.
    xp->OnRelease(false);
    EXPECT_EQ(clicks, 1);
}

TEST(Splitter, EmptyPaneTakesNoRoom)
{
    TestFrame frame;
    auto* holder = new wxPanel(frame.Get());
    auto* splitter = new CSplitterWndEx(holder);
    auto* wave = new wxPanel(splitter);
    auto* empty = new CEmptyView(splitter);
    splitter->SetSize(0, 0, 400, 300);
    // The sash goes to 300, the full height of the splitter. The upper pane must get all 300
    // pixels and the empty one none, which leaves no room for a visible sash or a minimum pane
    // size.
    splitter->SplitHorizontally(wave, empty, 300);
    frame->Show();
    Pump();
    EXPECT_EQ(wave->GetSize().y, 300);
    EXPECT_EQ(empty->GetSize().y, 0);
    splitter->SetSashPosition(100); // the owner may; the user cannot drag
    EXPECT_EQ(splitter->GetSashPosition(), 100);
}
