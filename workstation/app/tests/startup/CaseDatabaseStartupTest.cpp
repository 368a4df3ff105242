// The program started on a case database as testers left it: a damaged
// index once gave an empty case list with no word, a lost database was made
// anew beside its case folders with no word, a killed backup's temporary
// stayed in the backup folder, and a termination signal did not end the
// program while a start-up box was shown. Each test reads the program log
// and the boxes start-up showed.
#include "platform/ChildProcess.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/DyingWithTest.h"
#include "platform/tests/TempFolder.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/tests/support/WorkstationStart.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/DatabaseRestore.h"
#include "workstation/casestore/NewCase.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/ScreenGrab.h"

#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

wxIMPLEMENT_APP_NO_MAIN(CQuillon2App);

namespace fs = std::filesystem;

namespace {

constexpr int kPageBytes = 4096;

std::string CaseId(int n)
{
    char id[16];
    std::snprintf(id, sizeof id, "%07d", n);
    return id;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A box's text with its line breaks (the box wraps its lines) as blanks.
std::string OnOneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank || (!line.empty() && line.back() != ' '))
            line += blank ? ' ' : c;
    }
    return line;
}

// A program folder as an installation has it: language files, settings of
// this version, the automatic backup on into a folder of the test.
class ProgramFolder {
public:
    ProgramFolder()
    {
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name == "Language" || entry.path().extension() == ".jpg")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini",
                              "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=English\n");
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        EXPECT_TRUE(registry.SetDword("Setting\\Backup", "AutoBackup", 1));
        EXPECT_TRUE(registry.SetString("Setting\\Backup", "SavePath", Backup()));
        fs::create_directories(Backup());
    }

    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }
    std::string Backup() const { return m_folder / "backup"; }
    std::string Database() const { return m_folder / "CaseManage.db"; }
    std::string Log() const { return TempFolder::ReadFile(m_folder / "log/Log.txt"); }

    // Cases 1 .. count with their raw files; every tenth soft-deleted.
    void AddCases(int count)
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, Dir() + "/")) << db.GetLastError();
        CADOTransaction tx(db);
        for (int n = 1; n <= count; ++n) {
            CASE_INFO record = MakeCase(CaseId(n), "Patient " + std::to_string(n));
            record.CaseBeDelete = n % 10 == 0 ? 1 : 0;
            ASSERT_TRUE(InsertCase(db, record));
            MakeCaseFolder(CaseId(n));
        }
        ASSERT_TRUE(tx.Commit());
    }
    void MakeCaseFolder(const std::string& id)
    {
        fs::create_directories(m_folder / ("Archive/" + id));
        TempFolder::WriteFile(m_folder / ("Archive/" + id + "/" + CaseMember::kRaw[kWilsonLeads]),
                              std::string(64, '\0'));
    }
    // Writes `count` pseudo-random bytes at `offset` of the database.
    void Damage(long offset, int count)
    {
        std::mt19937 random(99);
        std::string bytes(static_cast<size_t>(count), '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::fstream file(Database(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(bytes.data(), count);
        ASSERT_TRUE(file.good());
    }
    std::vector<std::string> BackupFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Backup()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempFolder m_folder;
};

// The boxes start-up shows: each is let show, pictured, kept as text and
// answered from its own loop (or, with `signal`, closed by a termination
// signal raised there).
class StartupBoxes : public wxModalDialogHook {
public:
    explicit StartupBoxes(std::string picture = "", bool signal = false)
        : m_picture(std::move(picture)), m_signal(signal)
    {
        Register();
    }
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override
    {
        const auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (box == nullptr)
            return wxID_OK;
        // The generic box enters twice: as itself and as a dialog.
        if (m_open[dialog]++ > 0)
            return wxID_NONE;
        texts.push_back(OnOneLine(box->GetMessage().utf8_string()));
        const bool question = (box->GetMessageDialogStyle() & wxYES_NO) != 0;
        // The pictures of later boxes are numbered.
        std::string picture = m_picture;
        if (!picture.empty() && texts.size() > 1)
            picture.insert(picture.rfind('.'), "_" + std::to_string(texts.size()));
        dialog->CallAfter([this, dialog, question, picture] {
            if (!picture.empty())
                SaveWindowPicture(dialog, picture);
            if (m_signal)
                std::raise(SIGTERM);
            else
                dialog->EndModal(question ? wxID_YES : wxID_OK);
        });
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        if (--m_open[dialog] <= 0)
            m_open.erase(dialog);
    }

private:
    std::map<wxDialog*, int> m_open;
    std::string m_picture;
    bool m_signal;
};

// Starts the application object on the program folder. The window library
// starts once per process: CTest runs each test in a process of its own.
bool StartApplication(const ProgramFolder& program)
{
    if (!EnterWorkstation(program.Dir(), program.Config())) {
        ADD_FAILURE() << "no display (run the window tests under xvfb-run)";
        return false;
    }
    return wxGetApp().CallOnInit();
}

// Closes the main frame from the main loop, as Exit does, and shuts down.
void CloseApplication()
{
    CQuillon2App& app = wxGetApp();
    app.CallAfter([&app] {
        if (CMainFrame* frame = app.GetMainFrame())
            frame->Close(true);
        else
            app.ExitMainLoop();
    });
    app.OnRun();
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}

} // namespace

// The tester's damage: 4,096 random bytes at offset 16,384 of CaseManage.db,
// a page of the CaseManage_Deleted index. The rows were whole, yet the case
// list came up empty with no box and no log line.
TEST(CaseDatabaseStartup, DamagedIndexIsToldAndEveryCaseListed)
{
    ProgramFolder program;
    program.AddCases(30);
    program.Damage(16384, kPageBytes);
    StartupBoxes boxes("startup_database_rebuilt.png");
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    ASSERT_NE(app.m_startFrame, nullptr);
    std::vector<std::string> live;
    for (int n = 1; n <= 30; ++n)
        if (n % 10 != 0)
            live.push_back(CaseId(n));
    EXPECT_EQ(app.m_startFrame->ListedCaseIds(), live);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(Contains(boxes.texts[0], "The case database is damaged (Page 5")) << boxes.texts[0];
    EXPECT_TRUE(Contains(boxes.texts[0], "rebuilt from the 30 cases")) << boxes.texts[0];
    CloseApplication();
    const std::string log = program.Log();
    EXPECT_TRUE(Contains(log, "CaseManage.db is damaged: Page 5")) << log;
    EXPECT_TRUE(Contains(log, "rebuilt from its 30 rows")) << log;
    EXPECT_TRUE(Contains(log, "-----------------------------------------------------------END")) << log;
}

// A damaged page of the case table itself: the newest backup is offered
// (here in Chinese), Yes restores it and its cases are listed.
TEST(CaseDatabaseStartup, DamagedTableIsRestoredFromTheNewestBackupWhenAsked)
{
    ProgramFolder program;
    TempFolder::WriteFile(program.Dir() + "/Settings.ini",
                          "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=Chinese\n");
    program.AddCases(200);
    ASSERT_EQ(BackupCaseDatabase(program.Dir(), program.Backup(), "cmg240102", 0), 1);
    int rootPage = 0;
    {
        CADODatabase db;
        CADOParameter page;
        ASSERT_TRUE(db.Open(program.Database(), CADODatabase::OpenMode::ReadOnly));
        ASSERT_TRUE(db.ExecuteScalar("SELECT rootpage FROM sqlite_master WHERE name = 'CaseManage'", {}, page));
        rootPage = static_cast<int>(page.AsInteger());
    }
    program.Damage(static_cast<long>(rootPage - 1) * kPageBytes, kPageBytes);
    StartupBoxes boxes("startup_database_restore_cn.png");
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    ASSERT_NE(app.m_startFrame, nullptr);
    EXPECT_EQ(app.m_startFrame->ListedCaseIds().size(), 180u);
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(Contains(boxes.texts[0], "病例表本身已损坏")) << boxes.texts[0];
    EXPECT_TRUE(Contains(boxes.texts[0], "现在恢复最新的数据库备份（24-01-02，200个病例）吗？")) << boxes.texts[0];
    EXPECT_TRUE(Contains(boxes.texts[1], "已恢复24-01-02的数据库备份：共200个病例。")) << boxes.texts[1];
    CloseApplication();
    EXPECT_TRUE(Contains(program.Log(), "backup cmg240102 restored, 200 cases")) << program.Log();
}

// A missing CaseManage.db is made anew beside the case folders of Archive:
// said with their number, and Yes lists them again as cases; this start
// makes no automatic backup (it could replace today's backup of the lost
// database with one of the empty).
TEST(CaseDatabaseStartup, DatabaseMadeAnewBesideCaseFoldersIsTold)
{
    ProgramFolder program;
    for (int n = 1; n <= 4; ++n)
        program.MakeCaseFolder(CaseId(n));
    StartupBoxes boxes("startup_database_anew.png");
    ASSERT_TRUE(StartApplication(program));
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(Contains(boxes.texts[0], "The case database file was missing and has been made anew, without cases. "
                                         "The Archive folder holds 4 case folders that are not listed."))
        << boxes.texts[0];
    EXPECT_FALSE(Contains(boxes.texts[0], "DataBase Resume")) << boxes.texts[0];
    EXPECT_TRUE(Contains(boxes.texts[0], "List their recordings again as cases")) << boxes.texts[0];
    EXPECT_EQ(boxes.texts[1], "4 of the 4 case folders are listed again as cases.");
    EXPECT_EQ(wxGetApp().m_startFrame->ListedCaseIds(),
              (std::vector<std::string> {CaseId(1), CaseId(2), CaseId(3), CaseId(4)}));
    CloseApplication();
    EXPECT_TRUE(Contains(program.Log(), "Archive holds 4 case folders that it does not list")) << program.Log();
    EXPECT_TRUE(program.BackupFiles().empty());
}

// A kill during the start-up backup left its 0-byte temporary copy and the
// engine's journal in the backup folder; the next start removes them and
// makes its backup.
TEST(CaseDatabaseStartup, WhatAKilledBackupLeftGoesAtTheNextStart)
{
    ProgramFolder program;
    program.AddCases(3);
    const pid_t killed = ::fork();
    if (killed == 0)
        ::_exit(0);
    ::waitpid(killed, nullptr, 0);
    const std::string temp = ".cmg261215.cmg." + std::to_string(killed) + ".tmp";
    TempFolder::WriteFile(program.Backup() + "/" + temp, "");
    TempFolder::WriteFile(program.Backup() + "/" + temp + "-journal", "");
    StartupBoxes boxes;
    ASSERT_TRUE(StartApplication(program));
    EXPECT_TRUE(boxes.texts.empty());
    CloseApplication();
    const std::vector<std::string> files = program.BackupFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].substr(0, 3) + files[0].substr(9), "cmg.cmg");
    EXPECT_EQ(files[1].substr(9), ".cmgi");
    EXPECT_TRUE(Contains(program.Log(), "removed 2 files that unfinished database backups left")) << program.Log();
}

// A termination signal while a start-up box is shown closes the program as
// Exit does: the box ends, the database is closed and the log ends.
TEST(CaseDatabaseStartup, TerminationSignalClosesAStartUpBox)
{
    ProgramFolder program;
    program.MakeCaseFolder(CaseId(1));
    StartupBoxes boxes("", true);
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    EXPECT_EQ(app.OnRun(), 0); // no main loop
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
    const std::string log = program.Log();
    EXPECT_TRUE(Contains(log, "termination signal")) << log;
    EXPECT_EQ(log.substr(log.size() - 5), "END\r\n");
}

// The tester's case, in the real program: the box "Cannot connect to the
// case database." did not end on a termination signal (10 s, 4 of 4).
TEST(CaseDatabaseStartup, TerminationSignalEndsTheProgramAtTheCannotConnectBox)
{
    ProgramFolder program;
    // A folder in the database's place: no damage to set aside, so the box.
    fs::create_directories(program.Database());
    for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name == "Corvella" || entry.path().extension() == ".so")
            fs::copy(entry.path(), fs::path(program.Dir()) / name);
    }
    // The child keeps its settings, lock and log in the test's folder.
    setenv("XDG_CONFIG_HOME", (program.Dir() + "/config").c_str(), 1);
    CChildProcess child;
    ASSERT_TRUE(child.Start(DyingWithTest({program.Dir() + "/Corvella"})));
    bool boxShown = false;
    for (int i = 0; i < 1200 && !boxShown; ++i) {
        boxShown = Contains(program.Log(), "case database not opened");
        if (!boxShown)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(boxShown) << program.Log();
    ::kill(child.Pid(), SIGTERM);
    int exitCode = -1;
    const bool ended = child.Wait(30000, &exitCode);
    if (!ended)
        child.Stop();
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(exitCode, 0);
    const std::string log = program.Log();
    EXPECT_TRUE(Contains(log, "termination signal")) << log;
    EXPECT_EQ(log.substr(log.size() - 5), "END\r\n");
}

// A kill left a case folder in the stage of the two-rename exchange while
// the database was lost: the folder stayed missing until a start with a
// whole database. It comes back at the first start.
TEST(CaseDatabaseStartup, CaseFolderLeftInAStageComesBackWithANewDatabase)
{
    ProgramFolder program;
    program.MakeCaseFolder(CaseId(1));
    fs::create_directories(program.Dir() + "/Archive/~analysis-" + CaseId(2) + "-AbC123");
    fs::rename(program.Dir() + "/Archive/" + CaseId(1),
               program.Dir() + "/Archive/~analysis-" + CaseId(2) + "-AbC123/old");
    program.MakeCaseFolder(CaseId(3));
    StartupBoxes boxes;
    ASSERT_TRUE(StartApplication(program));
    CloseApplication();
    EXPECT_TRUE(fs::exists(program.Dir() + "/Archive/" + CaseId(2) + "/" + CaseMember::kRaw[kWilsonLeads]));
    EXPECT_FALSE(fs::exists(program.Dir() + "/Archive/~analysis-" + CaseId(2) + "-AbC123"));
    EXPECT_TRUE(Contains(program.Log(), "case folder 0000002 was left in a stage")) << program.Log();
}

// A recording the program died in was set aside with no box: the patient
// was simply missing, and New Patient offered the same number again.
TEST(CaseDatabaseStartup, SetAsideRecordingIsToldAndItsNumberNotOfferedAgain)
{
    ProgramFolder program;
    program.AddCases(2);
    program.MakeCaseFolder(CaseId(3));
    TempFolder::WriteFile(program.Dir() + "/Archive/" + CaseId(3) + "/~recording", "ecg.kdx\n");
    TempFolder::WriteFile(program.Dir() + "/Archive/~recording-" + CaseId(3), CaseId(3));
    StartupBoxes boxes("startup_unsaved_recording.png");
    ASSERT_TRUE(StartApplication(program));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(Contains(boxes.texts[0], "The program ended during the recording of case 0000003, before it was "
                                         "saved. The recording is kept, not as a case, in " +
                                             program.Dir() + "/Archive/UnsavedRecordings/0000003-"))
        << boxes.texts[0];
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, program.Dir() + "/"));
    std::string next, error;
    ASSERT_TRUE(NextCaseId(db, program.Dir() + "/Archive/", "", next, error)) << error;
    EXPECT_EQ(next, CaseId(4));
    db.Close();
    CloseApplication();
}
