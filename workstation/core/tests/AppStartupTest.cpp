/*
 * Checks start-up, shutdown and the automatic backup against a fake host that records the steps by
 * name instead of touching windows or a database. Start runs RunStartup with that host, a
 * temporary program folder and a registry store in a folder of its own; the tests then read the
 * order of calls, the messages, the log file and Settings.ini. Flags on the host make a chosen
 * step fail and have to be set before the run. The fixture redirects the process-wide program
 * folder and language, and resets them after each test.
 */
#include "workstation/core/AppStartup.h"

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Records what start-up asked for, in order; each step can be made to fail.
class FakeHost : public CStartupHost {
public:
    // Arguments are part of the recorded name, so comparing this list checks what was passed as
    // well as the order.
    std::vector<std::string> calls;
    bool instanceFree = true;
    bool graphicsOk = true;
    bool databaseOk = true;
    bool tableOk = true;
    bool frameOk = true;
    bool backupOk = true;
    bool searchEnds = true;
    bool keyboardRuns = false;
    CaseDatabaseVerdict verdict = CaseDatabaseVerdict::Whole;
    StartupSettings settings;
    // Kept apart from calls, so calls.back() still names the step that ended start-up when a
    // message was shown after it.
    std::vector<std::string> messages;
    std::vector<std::string> backupFolders;

    bool AcquireSingleInstance() override { return Call("instance", instanceFree); }
    bool StartGraphics() override { return Call("graphics", graphicsOk); }
    void StopGraphics() override { Call("stop graphics"); }
    bool OpenCaseDatabase(std::string& error) override
    {
        // The text is set even when the step succeeds; only the return value tells the caller that
        // it failed.
        error = "disk gone";
        return Call("database", databaseOk);
    }
    bool UpgradeCaseTable(std::string& error) override
    {
        error = "table is locked";
        return Call("table", tableOk);
    }
    void CloseCaseDatabase() override { Call("close database"); }
    void SetCurrentCaseId(const std::string& caseId) override { Call("case " + caseId); }
    void LoadSettings(const std::string& language) override { Call("settings " + language); }
    // Not recorded in calls, so the expected sequences say nothing about when or how often the
    // settings are read.
    StartupSettings GetStartupSettings() override { return settings; }
    void LoadLanguage(const std::string& language) override { Call("language " + language); }
    void CopySettings() override { Call("copy settings"); }
    bool BackupCaseDatabase(const std::string& folder) override
    {
        // Stored before the result is known, so the size of backupFolders counts attempts, failed
        // ones included.
        backupFolders.push_back(folder);
        return Call("backup", backupOk);
    }
    void RemoveUnfinishedBackups(const std::string& folder) override { Call("unfinished backups " + folder); }
    CaseDatabaseVerdict SettleCaseDatabase(const std::string& folder) override
    {
        Call("settle " + folder);
        return verdict;
    }
    void RegisterDocumentTemplates() override { Call("templates"); }
    bool CreateMainFrame() override { return Call("main frame", frameOk); }
    void CreateWordSelectionDialog() override { Call("word dialog"); }
    void DestroyWordSelectionDialog() override { Call("destroy word dialog"); }
    bool StartKeyboards(bool autoKeyboard, bool floatKeyboard) override
    {
        // The two flags become digits, automatic first: "keyboards 01" means automatic off and
        // floating on.
        Call(std::string("keyboards ") + (autoKeyboard ? "1" : "0") + (floatKeyboard ? "1" : "0"));
        return floatKeyboard;
    }
    bool StopKeyboards() override { return Call("stop keyboards", keyboardRuns); }
    void ShowMainFrame() override { Call("show"); }
    void OpenStartPage() override { Call("start page"); }
    bool StartPortSearch() override { return Call("port search"); }
    bool WaitForPortSearch(int timeout_ms) override
    {
        return Call("wait search " + std::to_string(timeout_ms), searchEnds);
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

private:
    // Records the step and hands back the prepared result, which lets most overrides be a single
    // line. Steps without a flag of their own succeed.
    bool Call(const std::string& name, bool result = true)
    {
        calls.push_back(name);
        return result;
    }
};

class AppStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before any start or log access, so that the code under test works in the
        // temporary folder.
        SetProgramFolder(m_program.Path());
        // Start-up changes this global, and other tests in the same process would otherwise
        // inherit a path into a deleted folder.
        m_savedLanguageDir = g_languageDir;
        std::filesystem::create_directories(m_program / "Language");
        TempFolder::WriteFile(m_program / "Language/English.ini",
                              "[STRING]\nIDS_TXT_FAILTOCONNECTDB=Cannot open the case database.\n");
        TempFolder::WriteFile(m_program / "Language/Chinese.ini",
                              "[STRING]\nIDS_TXT_FAILTOCONNECTDB=无法连接病例数据库。\n");
        // The backup folder starts empty, so a backup is due as soon as a test turns autoBackup
        // on.
        m_host.settings.savePath = m_backup.Path();
        m_host.settings.backupPeriod = "30";
    }
    void TearDown() override
    {
        SetProgramFolder("");
        g_languageDir = m_savedLanguageDir;
        g_language.Load("");
    }

    // The second argument holds a space on purpose: the log has to show where each argument begins
    // and ends.
    bool Start() { return RunStartup(m_host, m_app, {"/opt/Corvella", "a b"}, m_program.Path(), m_registry); }
    std::string Log() const { return TempFolder::ReadFile(m_program / "log/Log.txt"); }
    std::string Ini() const { return TempFolder::ReadFile(m_program / "Settings.ini"); }

    TempFolder m_program;
    TempFolder m_backup;
    TempFolder m_config;
    // Built from m_config's path, so m_config has to stay declared above it; members are
    // initialised in order of declaration.
    CRegistryStore m_registry {m_config.Path()};
    FakeHost m_host;
    CAppState m_app;
    std::string m_savedLanguageDir;
};

} // namespace

TEST_F(AppStartupTest, RunsEveryStepInOrder)
{
    // Both options are on so that their effects, the floating keyboard flag and the backup step,
    // appear in the sequence below.
    m_host.settings.floatKeyboard = 1;
    m_host.settings.autoBackup = 1;
    ASSERT_TRUE(Start());
    // "case " ends in nothing because there is no Settings.ini yet and so no last case. The
    // database is settled before the backup, which lets the verdict hold the backup back.
    const std::vector<std::string> expected = {
        "instance",
        "graphics",
        "database",
        "table",
        "case ",
        "settings English",
        "language English",
        "copy settings",
        "unfinished backups " + m_backup.Path(),
        "settle " + m_backup.Path(),
        "backup",
        "templates",
        "main frame",
        "word dialog",
        "keyboards 01",
        "show",
        "start page",
        "port search",
    };
    EXPECT_EQ(m_host.calls, expected);
    EXPECT_EQ(m_app.m_appDir, m_program.Path() + "/");
    EXPECT_EQ(m_app.m_archiveDir, m_program.Path() + "/Archive");
    EXPECT_EQ(g_languageDir, m_program.Path() + "/Language");
    EXPECT_NE(Log().find("-----------------------------------------------------------STAR\r\n"), std::string::npos);
    EXPECT_NE(Log().find("\"/opt/Corvella\" \"a b\" \r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(m_program / "CaseFilter"));
    EXPECT_FALSE(std::filesystem::exists(m_program / "datatmp")); // IMPORTSOURCE 1

    // Emptied so that the shutdown steps are compared on their own.
    m_host.calls.clear();
    RunShutdown(m_host);
    // The port search gets up to 60 seconds to finish before the graphics and the database are
    // closed.
    EXPECT_EQ(m_host.calls, (std::vector<std::string> {"destroy word dialog", "wait search 60000", "stop graphics",
                                                       "close database", "stop keyboards"}));
    EXPECT_NE(Log().find("-----------------------------------------------------------END\r\n"), std::string::npos);
}

TEST_F(AppStartupTest, SecondInstanceEndsQuietly)
{
    m_host.instanceFree = false;
    EXPECT_FALSE(Start());
    // Shutdown runs even after a refused start, and its closing line is expected in the log after
    // the refusal.
    RunShutdown(m_host);
    EXPECT_TRUE(m_host.messages.empty());
    EXPECT_EQ(m_host.calls.front(), "instance");
    EXPECT_EQ(std::count(m_host.calls.begin(), m_host.calls.end(), "main frame"), 0);
    const std::string log = Log();
    const auto star = log.find("STAR");
    const auto refused = log.find("程序已经运行，本次启动直接退出了。");
    const auto end = log.find("-END");
    ASSERT_NE(star, std::string::npos);
    ASSERT_NE(refused, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Compares positions in the log: the start line, then the refusal, then the end line.
    EXPECT_LT(star, refused);
    EXPECT_LT(refused, end);
}

// The language file loads only after the database opens; the message that
// it cannot be opened must still be in the user's language.
TEST_F(AppStartupTest, DatabaseFailureShowsTheMessageOfTheChosenLanguage)
{
    TempFolder::WriteFile(m_program / "Settings.ini", "[INTERFACE_SET]\nLanguage=Chinese\n");
    m_host.databaseOk = false;
    EXPECT_FALSE(Start());
    // The message is the text from Chinese.ini, an empty line, then the error the host reported.
    EXPECT_EQ(m_host.messages, (std::vector<std::string> {"无法连接病例数据库。\n\ndisk gone"}));
    EXPECT_EQ(m_host.calls.back(), "database");
}

TEST_F(AppStartupTest, TableFailureShowsTheKitsText)
{
    // Unlike the database failure, the host's error text is expected alone, with no translated
    // sentence before it.
    m_host.tableOk = false;
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_host.messages, (std::vector<std::string> {"table is locked"}));
}

TEST_F(AppStartupTest, MainFrameFailureEndsWithoutShowingAnything)
{
    m_host.frameOk = false;
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_host.calls.back(), "main frame");
    EXPECT_TRUE(m_host.messages.empty());
}

TEST_F(AppStartupTest, EmptyInterfaceSectionIsFilledWithEnglish)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app.m_language, "English");
    EXPECT_EQ(m_app.m_defaultLanguage, "English");
    EXPECT_NE(Ini().find("DefaultLanguage=English"), std::string::npos);
    EXPECT_NE(Ini().find("Language=English"), std::string::npos);
}

TEST_F(AppStartupTest, SettingsIniOptionsAndLastCase)
{
    // LastID keeps its leading zeros, so it has to travel as text and not as a number. The import
    // section names no pace folder, and m_importPaceAdd is expected to stay empty.
    TempFolder::WriteFile(m_program / "Settings.ini",
                          "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=Chinese\n"
                          "[OPENCASE]\nLastID=0000042\n[IMPORT_SET]\nECGADD=/mnt/ecg\nINFOADD=/mnt/info\n");
    // With import source 0 the datatmp folder is expected; the run in RunsEveryStepInOrder, which
    // leaves the source at its default, expects none.
    m_host.settings.importSource = 0;
    m_host.settings.hospitalName = "City Hospital";
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app.m_language, "Chinese");
    EXPECT_NE(std::find(m_host.calls.begin(), m_host.calls.end(), "case 0000042"), m_host.calls.end());
    EXPECT_EQ(m_app.m_importEcgAdd, "/mnt/ecg");
    EXPECT_EQ(m_app.m_importPaceAdd, "");
    EXPECT_EQ(m_app.m_importInfoAdd, "/mnt/info");
    EXPECT_EQ(m_app.m_hospitalName, "City Hospital");
    EXPECT_TRUE(std::filesystem::is_directory(m_program / "datatmp"));
    EXPECT_NE(std::find(m_host.calls.begin(), m_host.calls.end(), "settings Chinese"), m_host.calls.end());
}

// A Settings.ini that could not be read was met in silence: the program ran
// on its defaults. It is told, once, naming the file and what is wrong;
// the start goes on, and nothing is written over the file.
TEST_F(AppStartupTest, ASettingsFileThatCannotBeReadIsToldAndLeftAsItIs)
{
    const std::string path = m_program / "Settings.ini";
    const struct Case {
        const char* what;
        // A function rather than data, because each case makes a different kind of object at the
        // same path. An ASSERT inside it leaves only the lambda, not the test.
        std::function<void()> make;
        std::string said;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is a named pipe, not a file"},
        {"over its limit",
         [&] {
             TempFolder::WriteFile(path, "[INTERFACE_SET]\nLanguage=Chinese\n");
             // Grows the file to one byte over the limit without writing that much data; the valid
             // text at its head must not make it acceptable.
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kWholeFileReadLimit + 1)), 0);
         },
         "holds " + std::to_string(kWholeFileReadLimit + 1) + " bytes, more than the " +
             std::to_string(kWholeFileReadLimit) + " bytes such a file may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so the object left by the previous case has to go first.
        std::filesystem::remove(path);
        c.make();
        const auto before = std::filesystem::status(path);
        // Only a regular file has a size to compare; 0 stands for the pipe and skips the size
        // check at the end.
        const uintmax_t size = std::filesystem::is_regular_file(before) ? std::filesystem::file_size(path) : 0;
        m_host.messages.clear();
        // The log keeps growing from case to case, so the search below starts at its present end
        // and cannot find an older entry.
        const size_t logged = Log().size();
        ASSERT_TRUE(Start());
        const std::string said = "the settings file " + path + " " + c.said;
        ASSERT_EQ(m_host.messages.size(), 1u);
        EXPECT_NE(m_host.messages[0].find(said), std::string::npos) << m_host.messages[0];
        EXPECT_NE(Log().find(said, logged), std::string::npos);
        // A pipe replaced by a newly written settings file would show up here as a changed type.
        EXPECT_EQ(std::filesystem::status(path).type(), before.type());
        if (size != 0)
            EXPECT_EQ(std::filesystem::file_size(path), size);
    }
}

// A missing default is copied from the installed file, while an existing one keeps its own
// content.
TEST_F(AppStartupTest, ConclusionDefaultsAreMadeOnceFromTheInstalledFiles)
{
    TempFolder::WriteFile(m_program / "conclusion_cn.sys", "cn installed");
    TempFolder::WriteFile(m_program / "conclusion_en.sys", "en installed");
    TempFolder::WriteFile(m_program / "conclusion_en_default.sys", "en default kept");
    MakeConclusionDefaults(m_program.Path() + "/");
    EXPECT_EQ(TempFolder::ReadFile(m_program / "conclusion_cn_default.sys"), "cn installed");
    EXPECT_EQ(TempFolder::ReadFile(m_program / "conclusion_en_default.sys"), "en default kept");
}

TEST_F(AppStartupTest, PortSearchThatDoesNotEndIsLoggedAndExitGoesOn)
{
    // Shutdown is run without a start before it; a search that times out is logged and must not
    // keep the end line from being written.
    m_host.searchEnds = false;
    RunShutdown(m_host);
    EXPECT_NE(Log().find("ExitInstance 里查找线程超时退出"), std::string::npos);
    EXPECT_NE(Log().find("-END"), std::string::npos);
}

TEST(AutomaticBackup, DueRule)
{
    const std::int64_t day = 86400;
    const std::int64_t now = 1'700'000'000;
    // The stored time is now, which alone would mean not due; the missing backup file outweighs
    // it.
    EXPECT_TRUE(IsBackupDue(false, true, now, now, "30")); // no backup file yet
    EXPECT_TRUE(IsBackupDue(true, false, 0, now, "30"));   // no time stored
    // The limit itself counts as due: 30 days are 2,592,000 seconds, and exactly that many have
    // passed.
    EXPECT_TRUE(IsBackupDue(true, true, now - 30 * day, now, "30"));
    EXPECT_FALSE(IsBackupDue(true, true, now - 30 * day + 3600, now, "30")); // 29 days 23 hours
    EXPECT_FALSE(IsBackupDue(true, true, now + day, now, "30"));             // clock set back
    // Beyond 2038: the time is 64-bit.
    const std::int64_t later = 4'200'000'000;
    // 4,200,000,000 is above 2,147,483,647, so a signed 32-bit time would turn negative and spoil
    // the difference.
    EXPECT_TRUE(IsBackupDue(true, true, later - 31 * day, later, "30"));
}

// The stored defaults are Windows paths; on this machine they name a folder
// inside the program folder, and nothing can lead the backup outside it.
TEST(AutomaticBackup, BackupFolderOnThisMachine)
{
    // The drive and a trailing backslash are dropped and the rest is placed under the program
    // folder, while a path starting with a slash is kept. An empty result means no usable folder,
    // as for a bare drive or a path that climbs upwards.
    const struct {
        const char* stored;
        const char* folder;
    } cases[] = {
        {"C:\\Backup3", "/opt/prog/Backup3"},
        {"C:\\Backup\\", "/opt/prog/Backup"},
        {"Backup", "/opt/prog/Backup"},
        {"/srv/backup", "/srv/backup"},
        {"C:\\..", ""},
        {"C:\\", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveBackupFolder(c.stored, "/opt/prog/"), c.folder) << c.stored;
}

TEST_F(AppStartupTest, BackupOnceWhenDueAndTimeStoredAfterSuccess)
{
    m_host.settings.autoBackup = 1;
    const std::int64_t now = 4'200'000'000; // past the 32-bit range
    // Fresh installation: no backup file, no time: one backup, not two.
    EXPECT_TRUE(RunAutomaticBackup(m_host, m_registry, m_host.settings, now));
    EXPECT_EQ(m_host.backupFolders.size(), 1u);
    std::uint64_t stored = 0;
    // Read back as a 64-bit value, the form in which a new time is expected to be stored.
    ASSERT_TRUE(m_registry.GetQword(kBackupTimeKey, kBackupTimeValue, stored));
    EXPECT_EQ(stored, static_cast<std::uint64_t>(now));

    // A backup file exists and the time is recent: nothing.
    TempFolder::WriteFile(m_backup / "cmg240101.cmg", "x");
    EXPECT_FALSE(RunAutomaticBackup(m_host, m_registry, m_host.settings, now + 86400));
    EXPECT_EQ(m_host.backupFolders.size(), 1u);

    // A failed backup leaves the old time, so the next start tries again.
    m_host.backupOk = false;
    // 40 days make the backup due again, so the false result comes from the failed copy and not
    // from the date.
    EXPECT_FALSE(RunAutomaticBackup(m_host, m_registry, m_host.settings, now + 40 * 86400));
    ASSERT_TRUE(m_registry.GetQword(kBackupTimeKey, kBackupTimeValue, stored));
    EXPECT_EQ(stored, static_cast<std::uint64_t>(now));
    EXPECT_NE(Log().find("automatic database backup"), std::string::npos);
}

TEST_F(AppStartupTest, OldFourByteBackupTimeIsRead)
{
    m_host.settings.autoBackup = 1;
    TempFolder::WriteFile(m_backup / "cmg240101.cmg", "x");
    ASSERT_TRUE(m_registry.SetDword(kBackupTimeKey, kBackupTimeValue, 1'700'000'000u));
    // Not due after one day proves that the 32-bit value was read; had it been ignored, the
    // missing time would have made the backup due at once.
    EXPECT_FALSE(RunAutomaticBackup(m_host, m_registry, m_host.settings, 1'700'000'000 + 86400));
    EXPECT_TRUE(RunAutomaticBackup(m_host, m_registry, m_host.settings, 1'700'000'000 + 30 * 86400));
}

TEST_F(AppStartupTest, RelativeBackupFolderIsNeverUsed)
{
    m_host.settings.autoBackup = 1;
    // Passed on unresolved: a path with a drive letter does not start with a slash, so it counts
    // as relative here.
    m_host.settings.savePath = "C:\\Backup3";
    EXPECT_FALSE(RunAutomaticBackup(m_host, m_registry, m_host.settings, 1'700'000'000));
    EXPECT_TRUE(m_host.backupFolders.empty());
    EXPECT_NE(Log().find("not an absolute path"), std::string::npos);
}

TEST_F(AppStartupTest, BackupOffDoesNothing)
{
    // The backup would otherwise be due, with an empty folder and no stored time, so only the
    // switch holds it back.
    m_host.settings.autoBackup = 0;
    EXPECT_FALSE(RunAutomaticBackup(m_host, m_registry, m_host.settings, 1'700'000'000));
    EXPECT_TRUE(m_host.backupFolders.empty());
}

// A backup time that cannot be stored is logged; start-up goes on.
TEST_F(AppStartupTest, UnwritableBackupTimeDoesNotStopStartUp)
{
    m_host.settings.autoBackup = 1;
    // A plain file stands where the store's path needs a folder, so creating that folder fails
    // whatever the user's rights are.
    TempFolder::WriteFile(m_config / "plain-file", "");
    CRegistryStore blocked(m_config / "plain-file/store"); // its folder can never be made
    // True reports that the backup itself was made, even though its time was not kept.
    EXPECT_TRUE(RunAutomaticBackup(m_host, blocked, m_host.settings, 1'700'000'000));
    EXPECT_EQ(m_host.backupFolders.size(), 1u);
    EXPECT_NE(Log().find("could not be stored"), std::string::npos);
}

// A damaged or lost case database is not backed up at that start: a copy of
// it could replace the same day's backup of the whole one.
TEST_F(AppStartupTest, UntrustedCaseDatabaseIsNotBackedUp)
{
    m_host.settings.autoBackup = 1; // due: the backup folder is empty
    m_host.verdict = CaseDatabaseVerdict::Untrusted;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_host.backupFolders.empty());
    EXPECT_NE(std::find(m_host.calls.begin(), m_host.calls.end(), "start page"), m_host.calls.end());
}

// A termination signal that closes a box of the case database ends start-up
// before any window is made.
TEST_F(AppStartupTest, BoxClosedByTerminationEndsStartUp)
{
    m_host.settings.autoBackup = 1;
    m_host.verdict = CaseDatabaseVerdict::Ended;
    EXPECT_FALSE(Start());
    // Settling is the last call, so neither the document templates nor the main frame were
    // reached.
    EXPECT_EQ(m_host.calls.back(), "settle " + m_backup.Path());
    EXPECT_TRUE(m_host.backupFolders.empty());
}

// Without a usable backup folder nothing is cleaned there and no backup is
// offered for a restore.
TEST_F(AppStartupTest, NoBackupFolderIsHandedOn)
{
    m_host.settings.savePath = "C:\\Backup3";
    ASSERT_TRUE(Start());
    // rfind with position 0 tests for a prefix, so the cleaning step is counted whatever folder it
    // was given.
    EXPECT_EQ(std::count_if(m_host.calls.begin(), m_host.calls.end(),
                            [](const std::string& call) { return call.rfind("unfinished backups", 0) == 0; }),
              0);
    // The database is still settled, but with an empty folder name, which tells the host that
    // there is no backup to offer.
    EXPECT_NE(std::find(m_host.calls.begin(), m_host.calls.end(), "settle "), m_host.calls.end());
}
