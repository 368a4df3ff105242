#include "workstation/core/ui/LanguageWindows.h"

#include "platform/tests/TempFolder.h"
#include "workstation/core/ui/CommandIds.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

class LanguageWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedDir = g_languageDir;
        g_languageDir = m_folder.Path();
        TempFolder::WriteFile(m_folder / "Test.ini",
                              "[IDD_TEST]\n"
                              "CAPTION=Patient\n"
                              "IDC0=&Name:\n"
                              "IDC1=Details<4>\n"
                              "IDC2=ignored for an edit\n"
                              "IDC4=OK\n"
                              "[IDR_MENU]\n"
                              "IDM0=&File\n"
                              "IDM0-0=&New Patient\tCtrl+N\n"
                              "IDM0-2=E&xit\n"
                              "IDM0-3=Recent\n"
                              "IDM0-3-0=First\n"
                              "IDM1=&Help\n"
                              "IDM1-0=&About\n"
                              "[IDR_MAINFRAME_DAVA]\n"
                              "IDM0=Express &Task\n"
                              "IDM0-0=A\nIDM0-1=B\nIDM0-2=C\nIDM0-3=D\nIDM0-4=E\nIDM0-5=F\nIDM0-6=G\nIDM0-7=H\n");
        ASSERT_GT(m_language.Load("Test"), 0);
    }
    void TearDown() override { g_languageDir = m_savedDir; }

    TempFolder m_folder;
    std::string m_savedDir;
    CLanguage m_language;
};

} // namespace

TEST_F(LanguageWindowsTest, DialogChildrenTakeTheirNumberInCreationOrder)
{
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "untranslated");
    auto* label = new wxStaticText(dialog, wxID_ANY, "x");       // IDC0
    auto* box = new wxStaticBox(dialog, wxID_ANY, "x");          // IDC1
    auto* edit = new wxTextCtrl(dialog, wxID_ANY, "typed text"); // IDC2
    auto* panel = new wxPanel(dialog);                           // IDC3, missing key
    auto* inner = new wxButton(panel, wxID_ANY, "inner");        // not numbered
    auto* owned = new wxDialog(dialog, wxID_ANY, "owned");       // top-level: skipped
    auto* ok = new wxButton(dialog, wxID_ANY, "x");              // IDC4

    ASSERT_TRUE(TranslateDialog(dialog, "IDD_TEST", m_language));
    EXPECT_EQ("Patient", dialog->GetTitle());
    EXPECT_EQ("Name:", label->GetLabelText());
    EXPECT_EQ("Deta", box->GetLabel());
    EXPECT_EQ("typed text", edit->GetValue());
    EXPECT_EQ("", panel->GetLabel());
    EXPECT_EQ("inner", inner->GetLabel());
    EXPECT_EQ("owned", owned->GetTitle());
    EXPECT_EQ("OK", ok->GetLabel());

    // A missing section blanks every text.
    ASSERT_TRUE(TranslateDialog(dialog, "IDD_NONE", m_language));
    EXPECT_EQ("", dialog->GetTitle());
    EXPECT_EQ("", ok->GetLabel());

    // A stock button given an empty text shows its stock label, as wx does.
    auto* cancel = new wxButton(dialog, wxID_CANCEL, "x");
    TranslateDialog(dialog, "IDD_NONE", m_language);
    EXPECT_EQ("Cancel", cancel->GetLabelText());
    EXPECT_FALSE(TranslateDialog(nullptr, "IDD_TEST", m_language));
    owned->Destroy();
    dialog->Destroy();
}

// A window drawn as part of another control (a list's header made beside
// the list) is no control of the dialog: the controls after it keep their
// numbers and it keeps its own text.
TEST_F(LanguageWindowsTest, PartsOfControlsTakeNoNumber)
{
    struct Part : wxWindow, CControlPart {
        explicit Part(wxWindow* parent) : wxWindow(parent, wxID_ANY) { SetLabel("part"); }
    };
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "untranslated");
    auto* label = new wxStaticText(dialog, wxID_ANY, "x"); // IDC0
    auto* part = new Part(dialog);                         // not numbered
    auto* box = new wxStaticBox(dialog, wxID_ANY, "x");    // IDC1
    new wxTextCtrl(dialog, wxID_ANY, "typed text");        // IDC2
    new wxPanel(dialog);                                   // IDC3
    auto* ok = new wxButton(dialog, wxID_ANY, "x");        // IDC4

    ASSERT_TRUE(TranslateDialog(dialog, "IDD_TEST", m_language));
    EXPECT_EQ("Name:", label->GetLabelText());
    EXPECT_EQ("part", part->GetLabel());
    EXPECT_EQ("Deta", box->GetLabel());
    EXPECT_EQ("OK", ok->GetLabel());
    dialog->Destroy();
}

TEST_F(LanguageWindowsTest, MenuItemsTakeTheirPositionSeparatorsIncluded)
{
    auto* file = new wxMenu;
    file->Append(100, "new");
    file->AppendSeparator();
    file->Append(101, "exit");
    auto* recent = new wxMenu;
    recent->Append(102, "first");
    file->AppendSubMenu(recent, "recent");
    auto* help = new wxMenu;
    help->Append(103, "about");
    auto* bar = new wxMenuBar;
    bar->Append(file, "file");
    bar->Append(help, "help");

    ASSERT_TRUE(TranslateMenu(bar, "IDR_MENU", m_language));
    EXPECT_EQ("&File", bar->GetMenuLabel(0));
    EXPECT_EQ("&Help", bar->GetMenuLabel(1));
    EXPECT_EQ("New Patient", file->FindItem(100)->GetItemLabelText());
    const std::unique_ptr<wxAcceleratorEntry> accel(file->FindItem(100)->GetAccel());
    ASSERT_NE(nullptr, accel);
    EXPECT_EQ("Ctrl+N", accel->ToString());
    EXPECT_TRUE(file->FindItemByPosition(1)->IsSeparator());
    EXPECT_EQ("Exit", file->FindItem(101)->GetItemLabelText());
    EXPECT_EQ("Recent", file->FindItemByPosition(3)->GetItemLabelText());
    EXPECT_EQ("First", recent->FindItem(102)->GetItemLabelText());
    EXPECT_EQ("About", help->FindItem(103)->GetItemLabelText());

    // A popup menu on its own: its items are the top level.
    auto* popup = new wxMenu;
    popup->Append(200, "x");
    popup->Append(201, "y");
    ASSERT_TRUE(TranslateMenu(popup, "IDR_MENU", m_language));
    EXPECT_EQ("&File", popup->FindItem(200)->GetItemLabel());
    EXPECT_EQ("&Help", popup->FindItem(201)->GetItemLabel());
    delete popup;
    delete bar;
}

TEST_F(LanguageWindowsTest, MainMenuLosesTheCommandsWithoutEffectOnce)
{
    auto* task = new wxMenu;
    for (int number : {57600, 32793, 40180, 40181, 40196, 40182, 40206, 40228}) {
        const int id = number == 57600 ? wxID_NEW : CommandId(number);
        task->Append(id, wxString::Format("%d", number));
    }
    task->AppendSeparator();
    task->Append(wxID_EXIT, "exit");
    auto* bar = new wxMenuBar;
    bar->Append(task, "task");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main");
    frame->SetMenuBar(bar);

    TranslateMainMenuBar(bar, {ID_CHANGE_CASEINFO, ID_SIMILAR_CASES}, m_language);
    ASSERT_EQ(8u, task->GetMenuItemCount());
    EXPECT_EQ(nullptr, task->FindChildItem(ID_CHANGE_CASEINFO));
    EXPECT_EQ(nullptr, task->FindChildItem(ID_SIMILAR_CASES));
    EXPECT_EQ("Express Task", bar->GetMenuLabelText(0));
    EXPECT_EQ("F", task->FindItem(CommandId(40182))->GetItemLabelText());
    EXPECT_EQ("H", task->FindItem(wxID_EXIT)->GetItemLabelText());

    // Again: the separator and Exit, now at position 6 and 7, stay.
    TranslateMainMenuBar(bar, {ID_CHANGE_CASEINFO, ID_SIMILAR_CASES}, m_language);
    EXPECT_EQ(8u, task->GetMenuItemCount());
    EXPECT_TRUE(task->FindItemByPosition(6)->IsSeparator());
    EXPECT_NE(nullptr, task->FindChildItem(wxID_EXIT));
    frame->Destroy();
}

// The review's popup menus used their numbers (40109, 32806 ...) as menu
// ids, past the toolkit's limit: every menu opened logged an "invalid
// itemid" check. The ids stay in range and a choice maps back.
TEST(CommandIds, PopupChoicesMapBackToTheirNumbers)
{
    for (int number : {32767, 32806, 32823, 40040, 40109, 40162, 40173, 52766}) {
        EXPECT_LT(CommandId(number), 0x7fff) << number;
        EXPECT_EQ(CommandNumber(CommandId(number)), number);
        wxMenu menu;
        menu.Append(CommandId(number), "item"); // no check fails
        EXPECT_NE(menu.FindItem(CommandId(number)), nullptr);
    }
    for (int number : {0, 480, 495, 1574, 12766})
        EXPECT_EQ(CommandNumber(CommandId(number)), number);
    EXPECT_EQ(CommandNumber(wxID_NONE), wxID_NONE);
}

namespace {

// A label as the user reads it, without the mnemonic mark of the language
// ("&") or of the toolkit ("_").
wxString ReadLabel(const wxString& label)
{
    wxString read = wxControl::RemoveMnemonics(label);
    read.Replace("_", "");
    return read;
}

} // namespace

// Every button of every style of box in each shipped language reads the
// language's text: the toolkit labelled them in the system's language, and
// a box of the Chinese interface read "OK". A box given labels of its own
// keeps them.
TEST(MessageBoxButtons, EveryStyleSpeaksEachLanguage)
{
    const std::string savedDir = g_languageDir;
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    std::vector<std::string> names;
    ListLanguageFiles(names);
    ASSERT_GE(names.size(), 2u);
    const long styles[] = {wxOK, wxOK | wxCANCEL, wxYES_NO, wxYES_NO | wxCANCEL};
    for (const std::string& name : names) {
        CLanguage language;
        ASSERT_GT(language.Load(name), 0) << name;
        const auto text = [&language](const char* key) {
            return ReadLabel(wxString::FromUTF8(language.GetString(key)));
        };
        for (const long style : styles) {
            SCOPED_TRACE(name + " style " + std::to_string(style));
            wxMessageDialog box(nullptr, "text", "Corvella", style);
            TranslateMessageBoxButtons(box, language);
            if ((style & wxYES_NO) != 0) {
                EXPECT_EQ(ReadLabel(box.GetYesLabel()), text("IDS_TXT_YES"));
                EXPECT_EQ(ReadLabel(box.GetNoLabel()), text("IDS_TXT_NO"));
            } else {
                EXPECT_EQ(ReadLabel(box.GetOKLabel()), text("IDS_BTN_OK"));
            }
            if ((style & wxCANCEL) != 0) {
                EXPECT_EQ(ReadLabel(box.GetCancelLabel()), text("IDS_TXT_CANCEL"));
            }
        }
        wxMessageDialog own(nullptr, "text", "Corvella", wxYES_NO);
        own.SetYesNoLabels("&Delete", "&Keep");
        TranslateMessageBoxButtons(own, language);
        EXPECT_EQ(ReadLabel(own.GetYesLabel()), "Delete");
        EXPECT_EQ(ReadLabel(own.GetNoLabel()), "Keep");
    }
    g_languageDir = savedDir;
}
