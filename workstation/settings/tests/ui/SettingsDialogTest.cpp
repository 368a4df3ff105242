// The system-settings dialog on a program folder and registry store of the
// test's own; every page is saved to build/test-artifacts/settings-*.png.
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/settings/ui/CDlgFactorySet.h"
#include "workstation/settings/ui/CDlgUserSet.h"
#include "workstation/settings/ui/CEditDiagnose.h"
#include "workstation/settings/ui/CSystemSettingDlg.h"

#include "platform/IniFile.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

using Store = CSystemSettingStore;

// Runs a real event loop for a while, so that the windows draw themselves.
void Settle(int duration_ms = 300)
{
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
    timer.StartOnce(duration_ms);
    loop.Run();
}

void SaveScreenshot(wxWindow* window, const std::string& name)
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(folder);
    // Read from the X server: the toolkit's screen device keeps showing the
    // first picture it took.
    GrabScreenRect(window->GetScreenRect()).SaveFile(wxString::FromUTF8(folder + "/" + name), wxBITMAP_TYPE_PNG);
}

wxTextCtrl* TextOf(CSettingsPagePanel* page, const std::string& field)
{
    return dynamic_cast<wxTextCtrl*>(page->ControlOf(field));
}

class SettingsDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir = m_temp.Path() + "/";
        m_registry = std::make_unique<CRegistryStore>(m_temp / "registry");
        Store::SetStorage(m_dir, m_registry.get());
        Store::RestoreInitialValues();
        g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
        g_language.Load("English");
        m_host.programDir = m_dir;
        m_host.documentsFolder = "/home/u/Documents";
        m_host.defaultLanguage = "English";
        m_host.message = [this](const std::string& text, SettingsNotice kind) {
            m_messages.push_back(text);
            m_notices.push_back(kind);
        };
        m_host.importMode = [this](int mode) { m_importPosts.push_back(mode); };
        m_host.refreshCaseList = [this] { ++m_refreshes; };
        m_host.backupDatabase = [](const std::string&) { return true; };
    }
    void TearDown() override
    {
        Store::SetStorage("", nullptr);
        Store::RestoreInitialValues();
    }

    TempFolder m_temp;
    std::string m_dir;
    std::unique_ptr<CRegistryStore> m_registry;
    SettingsDialogHost m_host;
    std::vector<std::string> m_messages;
    std::vector<SettingsNotice> m_notices;
    std::vector<int> m_importPosts;
    int m_refreshes = 0;
};

// One picture per test: CTest runs each test in a process of its own, and
// the screen of a process shows its first dialog reliably.
class SettingsPagePicture : public SettingsDialogTest, public testing::WithParamInterface<int> {};

TEST_P(SettingsPagePicture, SavedToTheArtifacts)
{
    const int index = GetParam() % 12;
    const bool english = GetParam() < 12;
    Store::HospitalName = "City Hospital";
    Store::PhysicianName[0] = "Li";
    Store::PhysicianPhone[0] = "010-5550123";
    Store::OfficeName[0] = "Cardiology";
    g_language.Load(english ? "English" : "Chinese");
    m_host.restoreDatabase = [](int, const std::string&) {};
    // The tests share one screen: one picture at a time.
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(folder);
    const int lock = open((folder + "/.settings-screen.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    CSystemSettingDlg dialog(nullptr, m_host);
    ASSERT_EQ(dialog.Tree()->GetPageCount(), 12u);
    dialog.Tree()->SetSelection(index);
    dialog.Show();
    Settle(600);
    const auto* page = static_cast<CSettingsPagePanel*>(dialog.Tree()->GetPage(index));
    std::string name = SettingsPageTitle(page->Page());
    for (char& c : name)
        c = c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    SaveScreenshot(&dialog, english ? "settings-" + name + ".png" : "settings-" + name + "-chinese.png");
    dialog.Hide();
    Settle(100);
    close(lock);
}

// Every page in English and in Chinese.
INSTANTIATE_TEST_SUITE_P(Pages, SettingsPagePicture, testing::Range(0, 24));

// OK, then a fresh load, gives back what every page showed; Cancel leaves
// the store as it was saved.
TEST_F(SettingsDialogTest, OkSavesEveryPageAndCancelReloads)
{
    {
        CSystemSettingDlg dialog(nullptr, m_host);
        TextOf(dialog.PageOf(SettingsPage::Hospital), "HospitalName")->ChangeValue("Ward 7");
        TextOf(dialog.PageOf(SettingsPage::Hospital), "CaseIDAdd")->ChangeValue("42");
        TextOf(dialog.PageOf(SettingsPage::Analysis), "Tachycardia")->ChangeValue("120");
        TextOf(dialog.PageOf(SettingsPage::Import), "IP")->ChangeValue("127.0.0.1");
        dynamic_cast<wxCheckBox*>(dialog.PageOf(SettingsPage::Import)->ControlOf("IMPORTMODE"))->SetValue(true);
        dynamic_cast<wxCheckBox*>(dialog.PageOf(SettingsPage::Report)->ControlOf("SmallBk"))->SetValue(false);
        auto* physicians = static_cast<CSettingPhyDlg*>(dialog.PageOf(SettingsPage::Physician));
        ASSERT_EQ(physicians->AppendPhysician("Wu", "555"), ListEditResult::Done);
        ASSERT_EQ(physicians->AppendOffice("ICU"), ListEditResult::Done);
        ASSERT_TRUE(dialog.OnOk());
    }
    EXPECT_EQ(m_importPosts, std::vector<int> {1});
    EXPECT_EQ(m_refreshes, 1);
    Store::RestoreInitialValues();
    Store::LoadSettings();
    EXPECT_EQ(Store::HospitalName, "Ward 7");
    EXPECT_EQ(Store::CaseIDAdd, "42");
    EXPECT_EQ(Store::Tachycardia, 120);
    EXPECT_EQ(Store::IP, "127.0.0.1");
    EXPECT_EQ(Store::IMPORTMODE, 1);
    EXPECT_EQ(Store::SmallBk, 0);
    EXPECT_EQ(Store::PhysicianName[0], "Wu");
    EXPECT_EQ(Store::PhysicianPhone[0], "555");
    EXPECT_EQ(Store::OfficeName[0], "ICU");
    EXPECT_EQ(Store::OfficeNum, 2);

    {
        // OK again without a change posts nothing and refreshes nothing.
        CSystemSettingDlg dialog(nullptr, m_host);
        ASSERT_TRUE(dialog.OnOk());
    }
    EXPECT_EQ(m_importPosts.size(), 1u);
    EXPECT_EQ(m_refreshes, 1);

    {
        CSystemSettingDlg dialog(nullptr, m_host);
        TextOf(dialog.PageOf(SettingsPage::Hospital), "HospitalName")->ChangeValue("Gone");
        dialog.OnDefault();
        EXPECT_EQ(TextOf(dialog.PageOf(SettingsPage::Hospital), "HospitalName")->GetValue(), "Gone");
        EXPECT_EQ(TextOf(dialog.PageOf(SettingsPage::Hospital), "CaseIDAdd")->GetValue(), "");
        EXPECT_EQ(TextOf(dialog.PageOf(SettingsPage::Backup), "SavePath")->GetValue(), m_dir + "Backup");
        dialog.OnCancelPressed();
    }
    EXPECT_EQ(Store::HospitalName, "Ward 7");
    EXPECT_EQ(Store::CaseIDAdd, "42");
}

// OK with an out-of-range field used to save every page anyway.
TEST_F(SettingsDialogTest, AFailedCheckSavesNothingAndKeepsTheDialogOpen)
{
    CSystemSettingDlg dialog(nullptr, m_host);
    TextOf(dialog.PageOf(SettingsPage::Hospital), "HospitalName")->ChangeValue("Not yet");
    TextOf(dialog.PageOf(SettingsPage::Analysis), "Tachycardia")->ChangeValue("301");
    EXPECT_FALSE(dialog.OnOk());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("300"), std::string::npos);
    EXPECT_EQ(Store::HospitalName, "");
    EXPECT_FALSE(PathExists(m_dir + "Settings.ini"));

    TextOf(dialog.PageOf(SettingsPage::Analysis), "Tachycardia")->ChangeValue("300");
    TextOf(dialog.PageOf(SettingsPage::Analysis), "FilterLongRR")->ChangeValue("10000"); // the documented maximum
    TextOf(dialog.PageOf(SettingsPage::Import), "IP")->ChangeValue("10.0.0");
    EXPECT_FALSE(dialog.OnOk());
    EXPECT_EQ(Store::HospitalName, "");
    TextOf(dialog.PageOf(SettingsPage::Import), "IP")->ChangeValue("10.0.0.9");
    EXPECT_TRUE(dialog.OnOk());
    EXPECT_EQ(Store::HospitalName, "Not yet");
    EXPECT_EQ(Store::FilterLongRR, 10000);
}

// Cancel used to delete every signature folder not named in the settings,
// and a chosen picture replaced the old one at once.
TEST_F(SettingsDialogTest, SignaturesChangeOnlyOnOkAndCancelDeletesNothing)
{
    ASSERT_TRUE(MakeDirectoryPath(m_dir + "Physign/Former"));
    TempFolder::WriteFile(m_dir + "Physign/Former/DoctorSign.bmp", "old case signature");
    wxImage picture(8, 4);
    picture.SetRGB(wxRect(0, 0, 8, 4), 10, 20, 30);
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(m_dir + "pick.png"), wxBITMAP_TYPE_PNG));
    Store::PhysicianName[0] = "Li";

    {
        CSystemSettingDlg dialog(nullptr, m_host);
        auto* physicians = static_cast<CSettingPhyDlg*>(dialog.PageOf(SettingsPage::Physician));
        ASSERT_TRUE(physicians->ChooseSignature(m_dir + "pick.png"));
        EXPECT_EQ(physicians->AppendPhysician("../Archive", ""), ListEditResult::Done);
        EXPECT_FALSE(physicians->ChooseSignature(m_dir + "pick.png")); // no folder for that name
        auto* reviewer = static_cast<CSettingDoctorSignDlg*>(dialog.PageOf(SettingsPage::DoctorSign));
        ASSERT_TRUE(reviewer->ChooseSignature(m_dir + "pick.png"));
        EXPECT_FALSE(PathExists(m_dir + "Physign/Li"));
        dialog.OnCancelPressed();
    }
    EXPECT_FALSE(PathExists(m_dir + "Physign/Li"));
    EXPECT_FALSE(PathExists(m_dir + "SHDoctor.bmp"));
    EXPECT_FALSE(PathExists(m_dir + "Archive"));
    EXPECT_EQ(TempFolder::ReadFile(m_dir + "Physign/Former/DoctorSign.bmp"), "old case signature");
    EXPECT_EQ(Store::PhysicianName[1], "");

    {
        CSystemSettingDlg dialog(nullptr, m_host);
        auto* physicians = static_cast<CSettingPhyDlg*>(dialog.PageOf(SettingsPage::Physician));
        ASSERT_TRUE(physicians->ChooseSignature(m_dir + "pick.png"));
        auto* reviewer = static_cast<CSettingDoctorSignDlg*>(dialog.PageOf(SettingsPage::DoctorSign));
        ASSERT_TRUE(reviewer->ChooseSignature(m_dir + "pick.png"));
        ASSERT_TRUE(dialog.OnOk());
    }
    wxImage written;
    ASSERT_TRUE(written.LoadFile(wxString::FromUTF8(m_dir + "Physign/Li/DoctorSign.bmp"), wxBITMAP_TYPE_BMP));
    EXPECT_EQ(written.GetWidth(), 8);
    EXPECT_EQ(Store::DoctorSignPath, m_dir + "SHDoctor.bmp");
    EXPECT_TRUE(PathExists(m_dir + "Physign/Former/DoctorSign.bmp"));
}

TEST_F(SettingsDialogTest, LanguageListIsSortedAndAStrangeNameSelectsNothing)
{
    Store::Language = "Klingon";
    CSystemSettingDlg dialog(nullptr, m_host);
    auto* list = dynamic_cast<wxChoice*>(dialog.PageOf(SettingsPage::Interface)->ControlOf("Language"));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetCount(), 2u);
    EXPECT_EQ(list->GetString(0), "Chinese");
    EXPECT_EQ(list->GetString(1), "English");
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    ASSERT_TRUE(dialog.OnOk());
    EXPECT_EQ(Store::Language, "Klingon");
}

TEST_F(SettingsDialogTest, ConclusionEditorWritesOnlyEditedRows)
{
    std::string original;
    for (int i = 0; i < 11; ++i)
        original += "h" + std::to_string(i) + " \r\n";
    original += "str11=Sinus;\r\nstr12=Two\\nlines;\r\n";
    const std::string path = m_dir + "conclusion_en.sys";
    TempFolder::WriteFile(path, original);
    {
        CEditDiagnose editor(nullptr, path,
                             [this](const std::string& text) { m_host.message(text, SettingsNotice::Warning); });
        ASSERT_EQ(editor.List()->GetItemCount(), 2);
        EXPECT_EQ(editor.List()->GetTextValue(1, 1), "Two\nlines");
        EXPECT_TRUE(editor.Commit());
        EXPECT_EQ(TempFolder::ReadFile(path), original);
        editor.List()->SetTextValue("Sinus rhythm", 0, 1);
        EXPECT_TRUE(editor.Commit());
    }
    std::string expected = original;
    expected.replace(expected.find("str11=Sinus;"), 12, "str11=Sinus rhythm;");
    EXPECT_EQ(TempFolder::ReadFile(path), expected);
}

TEST_F(SettingsDialogTest, ServiceSwitchesWriteOnlyWhenChanged)
{
    {
        CDlgFactorySet factory(nullptr, m_dir);
        factory.Show();
        Settle(300);
        SaveScreenshot(&factory, "settings-factory-switch.png");
        EXPECT_TRUE(factory.Commit());
        EXPECT_FALSE(PathExists(m_dir + "Settings.ini"));
        factory.Box()->SetValue(true);
        EXPECT_TRUE(factory.Commit());
    }
    EXPECT_EQ(Store::ModeSmpTime, 1);
    EXPECT_EQ(CIniFile(m_dir + "Settings.ini").GetString("FACTORY_SET", "ModeSmpTime"), "1");
    {
        CDlgUserSet user(nullptr, m_dir);
        user.Show();
        Settle(300);
        SaveScreenshot(&user, "settings-user-switch.png");
        EXPECT_TRUE(user.Box()->GetValue());
        user.Box()->SetValue(false);
        EXPECT_TRUE(user.Commit());
    }
    EXPECT_EQ(CIniFile(m_dir + "Settings.ini").GetString("USER_SET", "ShowLeadTip"), "0");
}

} // namespace

namespace {

// The import page's test runs off the window's thread and answers there.
TEST_F(SettingsDialogTest, FtpTestAnswersOnTheWindowThread)
{
    CSystemSettingDlg dialog(nullptr, m_host);
    auto* import = static_cast<CSettingImportDlg*>(dialog.PageOf(SettingsPage::Import));
    TextOf(import, "IP")->ChangeValue("127.0.0.1");
    TextOf(import, "PORT")->ChangeValue("1"); // nothing listens on port 1
    ASSERT_TRUE(import->StartFtpTest());
    EXPECT_FALSE(import->StartFtpTest()); // one at a time
    for (int i = 0; i < 60 && m_messages.empty(); ++i)
        Settle(100);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Nothing answers at that address and port.");
}

} // namespace

namespace {

TEST_F(SettingsDialogTest, DependentFieldsFollowTheirSwitches)
{
    Store::UseExe1 = 0;
    Store::UseExe2 = 1;
    Store::PrintPic = 1;
    Store::CreateaEcg = 0;
    Store::PrintTime = 0;
    CSystemSettingDlg dialog(nullptr, m_host);
    CSettingsPagePanel* others = dialog.PageOf(SettingsPage::Others);
    EXPECT_FALSE(others->ControlOf("OutExeFile1")->IsEnabled());
    EXPECT_TRUE(others->ControlOf("OutExeFile2")->IsEnabled());
    EXPECT_TRUE(others->ControlOf("PicRptType")->IsEnabled());
    EXPECT_FALSE(others->ControlOf("aEcgType")->IsEnabled()); // needs both switches
    EXPECT_FALSE(dialog.PageOf(SettingsPage::Print)->ControlOf("PrintTimeType")->IsEnabled());
}

} // namespace

#include "workstation/settings/ui/CDlgAbnormalParamSet.h"

namespace {

// A Windows folder stored by an older installation is no folder here: the
// page shows its counterpart inside the program folder, says so, and OK
// stores that one; a folder of this system stays untouched.
TEST_F(SettingsDialogTest, AWindowsFolderBecomesAFolderOfTheProgramAndIsNamed)
{
    Store::SavePath = "C:\\Backup3";
    Store::PrintSavePath = "/srv/reports";
    {
        CSystemSettingDlg dialog(nullptr, m_host);
        CSettingsPagePanel* backup = dialog.PageOf(SettingsPage::Backup);
        EXPECT_EQ(backup->TextOf("SavePath"), m_dir + "Backup3");
        EXPECT_NE(backup->FolderNoteOf("SavePath").find("C:\\Backup3"), std::string::npos);
        EXPECT_EQ(dialog.PageOf(SettingsPage::Others)->TextOf("PrintSavePath"), "/srv/reports");
        EXPECT_EQ(dialog.PageOf(SettingsPage::Others)->FolderNoteOf("PrintSavePath"), "");
        ASSERT_TRUE(dialog.OnOk());
    }
    EXPECT_EQ(Store::SavePath, m_dir + "Backup3");
    EXPECT_EQ(Store::PrintSavePath, "/srv/reports");

    bool replaced = false;
    EXPECT_EQ(LocalFolderOf("D:\\Reports\\", m_dir, replaced), m_dir + "Reports");
    EXPECT_TRUE(replaced);
    EXPECT_EQ(LocalFolderOf("C:\\", m_dir, replaced), m_dir.substr(0, m_dir.size() - 1));
    EXPECT_TRUE(replaced);
    EXPECT_EQ(LocalFolderOf("", m_dir, replaced), "");
    EXPECT_FALSE(replaced);
}

// A stored folder's note is as wide as its field and has the lines that
// width needs: it never makes the dialog wider or taller, however long the
// stored path, in either language. It kept the width of the page's first
// layout as its least width, and took its lines from a page not laid out
// yet, so a stored path of 200 characters opened the dialog the screen's
// height.
TEST_F(SettingsDialogTest, AFolderNoteNeverEnlargesTheDialog)
{
    std::string longFolder = "D:\\Hospital";
    for (int ward = 1; longFolder.size() < 200; ++ward)
        longFolder += "\\Ward" + std::to_string(ward) + "EcgBackups";
    longFolder.resize(200);
    for (const char* language : {"English", "Chinese"}) {
        ASSERT_GT(g_language.Load(language), 0);
        // The first without a note, the others with one.
        const std::string folders[] = {m_dir + "Backup", "C:\\Backup3", longFolder};
        // What the pages ask of the dialog, and the size the toolkit gives
        // the dialog as it shows.
        std::vector<std::pair<wxSize, wxSize>> asked;
        for (const std::string& folder : folders) {
            Store::SavePath = folder;
            CSystemSettingDlg dialog(nullptr, m_host);
            CSettingsPagePanel* backup = dialog.PageOf(SettingsPage::Backup);
            EXPECT_EQ(backup->FolderNoteOf("SavePath").empty(), folder.front() == '/') << language << " " << folder;
            asked.emplace_back(dialog.Tree()->GetBestSize(), dialog.GetSizer()->ComputeFittingClientSize(&dialog));
        }
        for (size_t i = 1; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].first, asked[0].first)
                << language << " with " << folders[i] << ": the pages ask " << asked[i].first.x << "x"
                << asked[i].first.y << ", without a note " << asked[0].first.x << "x" << asked[0].first.y;
            EXPECT_EQ(asked[i].second, asked[0].second)
                << language << " with " << folders[i] << ": the dialog fits " << asked[i].second.x << "x"
                << asked[i].second.y << ", without a note " << asked[0].second.x << "x" << asked[0].second.y;
        }
    }
    g_language.Load("English");
}

// The manual backup hands the folder the page shows, before OK, to the
// program's backup job on a thread of its own, and tells the result.
TEST_F(SettingsDialogTest, ManualBackupGoesToTheShownFolder)
{
    std::vector<std::string> folders;
    std::thread::id jobThread;
    std::atomic<bool> made {true};
    m_host.backupDatabase = [&](const std::string& folder) {
        folders.push_back(folder);
        jobThread = std::this_thread::get_id();
        return made.load();
    };
    CSystemSettingDlg dialog(nullptr, m_host);
    auto* backup = static_cast<CSettingBackupDlg*>(dialog.PageOf(SettingsPage::Backup));
    TextOf(backup, "SavePath")->ChangeValue(wxString::FromUTF8(m_dir + "chosen"));
    ASSERT_TRUE(backup->StartManualBackup());
    EXPECT_FALSE(backup->StartManualBackup()); // one at a time
    for (int i = 0; i < 100 && backup->IsBackingUp(); ++i)
        Settle(50);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], g_language.GetString("IDS_TXT_361"));
    // A backup made is news, not a warning (it came in a box titled Warning).
    EXPECT_EQ(m_notices[0], SettingsNotice::Done);
    ASSERT_EQ(folders, std::vector<std::string> {m_dir + "chosen"});
    EXPECT_TRUE(PathExists(m_dir + "chosen"));
    EXPECT_NE(jobThread, std::this_thread::get_id());

    // A failed backup is told, not success.
    made = false;
    ASSERT_TRUE(backup->StartManualBackup());
    for (int i = 0; i < 100 && backup->IsBackingUp(); ++i)
        Settle(50);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], g_language.GetString("IDS_TXT_MANUALBK_FAIL"));
    EXPECT_EQ(m_notices[1], SettingsNotice::Warning);
}

// Without a backup job from the program the page offers no Manual BK.
TEST_F(SettingsDialogTest, NoBackupJobNoManualBackup)
{
    m_host.backupDatabase = nullptr;
    CSystemSettingDlg dialog(nullptr, m_host);
    auto* backup = static_cast<CSettingBackupDlg*>(dialog.PageOf(SettingsPage::Backup));
    TextOf(backup, "SavePath")->ChangeValue(wxString::FromUTF8(m_dir + "chosen"));
    EXPECT_EQ(backup->FindWindow(2146), nullptr);
    EXPECT_FALSE(backup->StartManualBackup());
    EXPECT_TRUE(m_messages.empty());
}

// Select File runs the restore on the folder and with the method the page
// shows, before OK.
TEST_F(SettingsDialogTest, SelectFileRestoresFromTheShownFolderWithTheShownMethod)
{
    std::vector<std::pair<int, std::string>> runs;
    m_host.restoreDatabase = [&runs](int method, const std::string& folder) { runs.emplace_back(method, folder); };
    Store::ResumeMode = 1;
    CSystemSettingDlg dialog(nullptr, m_host);
    CSettingsPagePanel* backup = dialog.PageOf(SettingsPage::Backup);
    TextOf(backup, "SavePath")->ChangeValue(wxString::FromUTF8(m_dir + "sets"));
    auto* select = dynamic_cast<wxButton*>(backup->FindWindow(2147));
    ASSERT_NE(select, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, select->GetId());
    click.SetEventObject(select);
    select->ProcessWindowEvent(click);
    dynamic_cast<wxRadioButton*>(backup->ControlOf("ResumeMode"))->SetValue(true);
    select->ProcessWindowEvent(click);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(1, m_dir + "sets"));
    EXPECT_EQ(runs[1].first, 0);
}

// A missing file shows the defaults and OK writes all 60 keys as typed,
// an emptied edit as an empty value, a negative axis bound unchanged.
TEST_F(SettingsDialogTest, ThresholdsDialogWritesEveryKeyAsTyped)
{
    {
        CDlgAbnormalParamSet dialog(nullptr, m_dir);
        EXPECT_EQ(dialog.Edit(0, 0, 0)->GetValue(), "60");
        EXPECT_EQ(dialog.Edit(1, 5, 1)->GetValue(), "460"); // women's upper QT
        EXPECT_EQ(dialog.Edit(0, 7, 0)->GetValue(), "-30");
        dialog.Edit(0, 0, 1)->ChangeValue("");
        dialog.Edit(1, 10, 1)->ChangeValue("2.7");
        ASSERT_TRUE(dialog.OnOk());
    }
    const std::string ini = m_dir + "AbnormalParams.ini";
    EXPECT_EQ(GetPrivateProfileString("MALE", "HRE", "x", ini), "");
    EXPECT_EQ(GetPrivateProfileString("MALE", "PAXISS", "x", ini), "-30");
    EXPECT_EQ(GetPrivateProfileString("FEMALE", "RV5E", "x", ini), "2.7");
    for (const char* section : {"MALE", "FEMALE"})
        for (const auto& measurement : CAbnormalParams::kMeasurements)
            for (const char* key : {measurement.lowKey, measurement.highKey})
                EXPECT_NE(GetPrivateProfileString(section, key, "missing", ini), "missing") << section << key;
    {
        // Cancel writes nothing.
        CDlgAbnormalParamSet dialog(nullptr, m_dir);
        EXPECT_EQ(dialog.Edit(0, 0, 1)->GetValue(), "");
        dialog.Edit(0, 0, 1)->ChangeValue("99");
    }
    EXPECT_EQ(GetPrivateProfileString("MALE", "HRE", "x", ini), "");
}

// One picture per test: a process shows its first dialog reliably.
void SaveThresholdsPicture(const std::string& programDir, bool chinese)
{
    g_language.Load(chinese ? "Chinese" : "English");
    CDlgAbnormalParamSet dialog(nullptr, programDir);
    dialog.Show();
    Settle(600);
    SaveScreenshot(&dialog, chinese ? "settings-reference-ranges-chinese.png" : "settings-reference-ranges.png");
    dialog.Hide();
    Settle(100);
}

TEST_F(SettingsDialogTest, ThresholdsDialogPicture)
{
    SaveThresholdsPicture(m_dir, false);
}

TEST_F(SettingsDialogTest, ThresholdsDialogPictureInChinese)
{
    SaveThresholdsPicture(m_dir, true);
}

// The switches of other subsystems that the interface page does not show
// keep their stored values through OK.
TEST_F(SettingsDialogTest, HiddenInterfaceSwitchesKeepTheirValues)
{
    Store::popsimilardlg = 1;
    Store::getsimilarnum = 0;
    Store::MarkColor = 1;
    Store::SignelReview = 1;
    {
        CSystemSettingDlg dialog(nullptr, m_host);
        CSettingsPagePanel* page = dialog.PageOf(SettingsPage::Interface);
        for (const char* field : {"popsimilardlg", "getsimilarnum", "MarkColor", "SignelReview"}) {
            ASSERT_NE(page->ControlOf(field), nullptr) << field;
            EXPECT_FALSE(page->ControlOf(field)->IsShown()) << field;
        }
        ASSERT_TRUE(dialog.OnOk());
    }
    Store::RestoreInitialValues();
    Store::LoadSettings();
    EXPECT_EQ(Store::popsimilardlg, 1);
    EXPECT_EQ(Store::getsimilarnum, 0);
    EXPECT_EQ(Store::MarkColor, 1);
    EXPECT_EQ(Store::SignelReview, 1);
}

// Every label of every page comes from the language file in both
// languages: no English fallback shows in Chinese, no Chinese in English.
TEST_F(SettingsDialogTest, EveryPageLabelFollowsTheLanguage)
{
    const auto labelsOf = [](wxWindow* page) {
        std::vector<std::string> labels;
        for (wxWindow* child : page->GetChildren()) {
            if (!child->IsShown())
                continue;
            if (dynamic_cast<wxStaticText*>(child) || dynamic_cast<wxCheckBox*>(child) ||
                dynamic_cast<wxRadioButton*>(child) || dynamic_cast<wxButton*>(child))
                labels.push_back(child->GetLabel().utf8_string());
        }
        return labels;
    };
    const auto hasCjk = [](const std::string& text) {
        const wxString wide = wxString::FromUTF8(text);
        for (wxUniChar c : wide)
            if (c.GetValue() >= 0x2E80)
                return true;
        return false;
    };
    for (const bool chinese : {false, true}) {
        g_language.Load(chinese ? "Chinese" : "English");
        CSystemSettingDlg dialog(nullptr, m_host);
        for (size_t page = 0; page < dialog.Tree()->GetPageCount(); ++page)
            for (const std::string& label : labelsOf(dialog.Tree()->GetPage(page))) {
                if (label.empty() || label == "A4" || label == "B5" || label == "...")
                    continue;
                EXPECT_EQ(hasCjk(label), chinese) << "page " << page << ": " << label;
            }
    }
}

} // namespace

// The folder fields took the focus and showed a caret but ignored the keys.
// Each takes a typed folder (blanks around a pasted path dropped); OK
// refuses one that is not there, naming it, saves nothing and stays open.
TEST_F(SettingsDialogTest, AFolderFieldTakesATypedFolderAndOkRefusesOneThatIsNotThere)
{
    const std::string existing = m_temp.Path() + "/ward 7";
    ASSERT_TRUE(MakeDirectoryPath(existing));
    const std::string missing = m_temp.Path() + "/ward 9";
    const struct {
        SettingsPage page;
        const char* field;
        std::string* stored;
    } fields[] = {
        {SettingsPage::Import, "LOCALPATH", &Store::LOCALPATH},
        {SettingsPage::Backup, "SavePath", &Store::SavePath},
        {SettingsPage::Others, "PrintSavePath", &Store::PrintSavePath},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        *f.stored = m_temp.Path();
        m_messages.clear();
        CSystemSettingDlg dialog(nullptr, m_host);
        wxTextCtrl* text = TextOf(dialog.PageOf(f.page), f.field);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->IsEditable());
        text->ChangeValue(wxString::FromUTF8(missing));
        EXPECT_FALSE(dialog.OnOk());
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(missing), std::string::npos) << m_messages[0];
        EXPECT_EQ(*f.stored, m_temp.Path());
        EXPECT_FALSE(PathExists(m_dir + "Settings.ini"));
        // Nothing typed at all is refused too.
        text->ChangeValue("  ");
        EXPECT_FALSE(dialog.OnOk());
        EXPECT_EQ(m_messages.size(), 2u);
        text->ChangeValue(wxString::FromUTF8("  " + existing + "\n"));
        EXPECT_TRUE(dialog.OnOk());
        EXPECT_EQ(*f.stored, existing);
        std::filesystem::remove(m_dir + "Settings.ini");
    }
}

// Keys typed into the import page's local folder, as a user types them,
// reach the field.
TEST_F(SettingsDialogTest, TheLocalFolderTakesTheKeys)
{
    CSystemSettingDlg dialog(nullptr, m_host);
    dialog.ShowPage(SettingsPage::Import);
    wxTextCtrl* text = TextOf(dialog.PageOf(SettingsPage::Import), "LOCALPATH");
    ASSERT_NE(text, nullptr);
    wxUIActionSimulator input;
    std::string shown;
    int step = 0;
    wxTimer pace;
    pace.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!dialog.IsShown())
            return;
        if (step++ == 0) {
            input.MouseMove(text->GetScreenRect().GetPosition() + text->GetSize() / 2);
            input.MouseClick();
            input.Char('A', wxMOD_CONTROL);
            input.Text("/srv/ecg");
            return;
        }
        shown = text->GetValue().utf8_string();
        if (shown == "/srv/ecg" || step > 50)
            dialog.EndModal(wxID_CANCEL);
    });
    dialog.CallAfter([&] { pace.Start(200); });
    dialog.ShowModal();
    EXPECT_EQ(shown, "/srv/ecg");
}
