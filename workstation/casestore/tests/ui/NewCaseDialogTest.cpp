// The new-case dialog: numbering, refused fields keeping it open, the lead
// choice it hands back and keeps in Settings.ini, the remark page.
#include "platform/AdoDatabase.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/tests/support/MessageBoxTexts.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/casestore/ui/CCaseTabDlg.h"
#include "workstation/core/CLanguage.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh fixture: a temporary program folder with its own Archive and case
// database, the English texts, and a context that the dialog under test is built from. The tests
// call the dialog's handlers and Accept directly instead of running it modally, then read the
// page's members.
class NewCaseDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = folder.Path();
        fs::create_directories(folder / "Archive");
        SetProgramFolder(dir);
        // The language files come from the build's PROGRAM_DIR, since the temporary folder holds
        // none.
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        g_language.Load("English");
        // A fatal failure here makes GoogleTest skip the test body, so no dialog is built on a
        // database that did not open; TearDown still runs.
        ASSERT_TRUE(OpenCaseDatabase(db, dir + "/")) << db.GetLastError();
        context.db = &db;
        context.programDir = dir + "/";
        context.archiveDir = dir + "/Archive";
        // Names and telephones pair up by index. The blank in the middle checks that the list
        // closes the gap: it offers the two names first and one empty entry last.
        context.physicianNames = {"Dr. House", "", "Dr. Grey"};
        context.physicianPhones = {"555-1", "", "555-3"};
        context.officeNames = {"Cardiology"};
        context.customItems.assign(4, std::vector<std::string>(3));
    }
    void TearDown() override { SetProgramFolder(""); }

    // Members are destroyed in reverse order, so the context goes before the database it points
    // to, and the database before the folder that holds its file.
    TempFolder folder;
    std::string dir;
    CADODatabase db;
    NewCaseContext context;
};

TEST_F(NewCaseDialogTest, NumbersAfterTheTableAndHandsBackTheChoice)
{
    // The row must exist before the dialog is built, as the new number follows from the table:
    // 0000017 gives 0000018, with the leading zeros kept.
    ASSERT_TRUE(InsertCase(db, MakeCase("0000017", "Earlier Patient"), dir + "/"));
    MessageBoxTexts messages;
    CCaseTabDlg dialog(nullptr, context);
    std::string error;
    ASSERT_TRUE(dialog.Prepared(error)) << error;
    CCaseInfoDlg& page = *dialog.m_pInfoPage;
    EXPECT_EQ(page.m_caseInfo.CaseID, "0000018");
    EXPECT_EQ(page.m_caseId->GetValue(), "0000018");
    EXPECT_EQ(page.m_physician->GetCount(), 3u) << "two names and the empty entry";
    page.m_name->SetValue("Grace Hopper");
    page.m_age->SetValue("85");
    page.m_wilsonBox->SetValue(true);
    page.m_wilsonList->SetSelection(2);
    page.m_frankBox->SetValue(true);
    // Setting a check box from code sends no event, so the refresh that shows the order buttons
    // for two ticked lead systems is called by hand.
    page.UpdateLeadControls();
    EXPECT_TRUE(page.m_orderWilson->IsShown());
    page.OnOrderButton(1);
    dialog.Show();
    dialog.Raise();
    // Lets pending paint events run, because the picture below is copied from the screen itself.
    wxYield();
    const wxRect rect = dialog.GetScreenRect();
    wxBitmap shot(rect.width, rect.height, 24);
    {
        // The inner scope ends the memory DC before the bitmap is converted; a bitmap still
        // selected into a DC must not be used elsewhere.
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
    fs::create_directories(artifacts);
    shot.ConvertToImage().SaveFile(wxString::FromUTF8(artifacts + "/acquisition-newcase.png"), wxBITMAP_TYPE_PNG);

    ASSERT_TRUE(dialog.Accept());
    EXPECT_TRUE(dialog.m_leadChosen);
    // The list index counts from 0 and the type from 1: selection 2 is handed back as type 3,
    // while Settings.ini keeps the index 2.
    EXPECT_EQ(page.m_wilsonType, 3);
    EXPECT_EQ(page.m_frank, 1);
    EXPECT_EQ(page.m_order, 1);
    EXPECT_EQ(page.m_caseInfo.CaseName, "Grace Hopper");
    EXPECT_EQ(page.m_caseInfo.CaseAge, "85");
    CIniFile ini(dir + "/Settings.ini");
    // The key's spelling must match the one the dialog writes. The default of -1 tells a missing
    // key from a stored 0.
    EXPECT_EQ(ini.GetInt("SIGNALS", "SelWilsonTpye", -1), 2);
    EXPECT_EQ(ini.GetInt("SIGNALS", "SelFrank", -1), 1);
    EXPECT_TRUE(messages.texts.empty());
    dialog.Hide();
}

// Ticking the Frank leads beside the Wilson leads in the open dialog shows
// the order buttons; the lead rows keep their width, so the derive label at
// their end stays whole and inside the page.
TEST_F(NewCaseDialogTest, BothLeadSystemsKeepTheDeriveLabelWhole)
{
    MessageBoxTexts messages;
    CCaseTabDlg dialog(nullptr, context);
    std::string error;
    ASSERT_TRUE(dialog.Prepared(error)) << error;
    CCaseInfoDlg& page = *dialog.m_pInfoPage;
    // The test needs this starting state, Wilson alone with the order buttons hidden, so that the
    // tick below is what brings them up.
    ASSERT_TRUE(page.m_wilsonBox->GetValue());
    ASSERT_FALSE(page.m_frankBox->GetValue());
    ASSERT_FALSE(page.m_orderWilson->IsShown());
    dialog.Show();
    const auto settle = [] { RunEventLoopFor(300); };
    settle();
    const wxSize before = dialog.GetSize();
    // As a click on the box does.
    page.m_frankBox->SetValue(true);
    // SetValue changes the box without notifying anyone, so the event a click would send is built
    // with its source and checked state and handed to the box's handlers.
    wxCommandEvent tick(wxEVT_CHECKBOX, page.m_frankBox->GetId());
    tick.SetEventObject(page.m_frankBox);
    tick.SetInt(1);
    page.m_frankBox->GetEventHandler()->ProcessEvent(tick);
    settle();
    ASSERT_TRUE(page.m_orderWilson->IsShown());
    ASSERT_TRUE(page.m_orderFrank->IsShown());
    EXPECT_EQ(dialog.GetSize(), before) << "the dialog keeps its size";

    const wxRect pageArea(page.GetClientSize());
    for (wxWindow* item : std::initializer_list<wxWindow*> {page.m_deriveBox, page.m_orderWilson, page.m_orderFrank,
                                                            page.m_frankSpin, page.m_wilsonSpin}) {
        const wxRect rect = item->GetRect();
        // A control narrower than its best size would cut off its label.
        EXPECT_GE(rect.width, item->GetBestSize().x) << item->GetLabel();
        EXPECT_TRUE(pageArea.Contains(rect)) << "\"" << item->GetLabel() << "\" spans " << rect.x << ".."
                                             << rect.GetRight() << " of a page " << pageArea.width << " wide";
    }
    // Nothing overlaps: the order buttons sit before the derive label.
    EXPECT_LE(page.m_orderWilson->GetRect().GetRight(), page.m_deriveBox->GetRect().x);

    SaveWindowPicture(&dialog, "newcase-both-lead-systems.png");
    EXPECT_TRUE(messages.texts.empty());
    dialog.Hide();
}

// A refused value keeps the dialog open on it; nothing after it goes stale.
TEST_F(NewCaseDialogTest, RefusedFieldKeepsTheDialogOpen)
{
    MessageBoxTexts messages;
    CCaseTabDlg dialog(nullptr, context);
    CCaseInfoDlg& page = *dialog.m_pInfoPage;
    // ChangeValue sends no text event, so the check made while typing is passed by and the
    // overlong value is still there when Accept looks at it.
    page.m_door->ChangeValue("1234567890123456"); // 16 characters
    page.m_tel->ChangeValue("555-0100");
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(messages.texts.size(), 1u);
    page.m_door->ChangeValue("123");
    EXPECT_TRUE(dialog.Accept());
    // The telephone typed before the refusal is still taken by the second Accept.
    EXPECT_EQ(page.m_caseInfo.CaseTel, "555-0100");
    EXPECT_EQ(page.m_caseInfo.CaseDoorID, "123");
}

TEST_F(NewCaseDialogTest, UnreadableTableGivesNoCaseId)
{
    // Closed before the dialog is built, so the context points to a database that cannot be read
    // and Prepared has to report the error.
    db.Close();
    CCaseTabDlg dialog(nullptr, context);
    std::string error;
    EXPECT_FALSE(dialog.Prepared(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dialog.m_pInfoPage->m_caseInfo.CaseID, "");
}

TEST_F(NewCaseDialogTest, TypingIsCheckedAsItHappens)
{
    CCaseTabDlg dialog(nullptr, context);
    CCaseInfoDlg& page = *dialog.m_pInfoPage;
    // Unlike ChangeValue, SetValue sends a text event, so the page's check runs before the call
    // returns.
    page.m_age->SetValue("42");
    EXPECT_EQ(page.m_caseInfo.CaseAge, "42");
    page.m_age->SetValue("abc");
    EXPECT_EQ(page.m_age->GetValue(), "42") << "a refused age returns to the previous one";
    // The first value is accepted and becomes the one to fall back to when the value with the
    // slash is refused.
    page.m_history->SetValue("A12");
    page.m_history->SetValue("A1/2");
    EXPECT_EQ(page.m_history->GetValue(), "A12");
    // The empty physician entry empties the telephone.
    page.m_physician->SetSelection(0);
    // Selecting from code sends no event either, so the handler is called directly. Entry 0 is Dr.
    // House and brings 555-1; entry 2 is the blank one and clears the number.
    page.OnPhysicianChange();
    EXPECT_EQ(page.m_physicianTel->GetValue(), "555-1");
    page.m_physician->SetSelection(2);
    page.OnPhysicianChange();
    EXPECT_EQ(page.m_physicianTel->GetValue(), "");
}

TEST_F(NewCaseDialogTest, RemarkTermsFitTheLimit)
{
    CCaseTabDlg dialog(nullptr, context);
    CCaseInfoExDlg& ex = *dialog.m_pExPage;
    ex.m_remarkField->ChangeValue(wxString(std::string(245, 'x')));
    ex.OnInsertString(); // no term selected: nothing to add
    // ChangeValue raised no event, so the 245 characters reach m_remark through OnInsertString,
    // which takes over the field's text even when it has no term to add.
    EXPECT_EQ(ex.m_remark.size(), 245u);
    ex.OnClear();
    EXPECT_EQ(ex.m_remarkField->GetValue(), "");
}

} // namespace
