#pragma once

// Start-up and shut-down of the workstation, in their fixed order, over a
// host that supplies what lies outside this library (windows, the case
// database, the settings store, the port search). The application object
// is the host; tests pass fakes.
//
// Start-up order:
//  1. log the STAR line              2. one instance only (quiet end)
//  3. log the command line           4. start the graphics library
//  5. program and archive folders, language folder
//  6. default copies of the conclusion files
//  7. import options of Settings.ini [IMPORT_SET]
//  8. open the case database (message and end on failure)
//  9. bring the case table up to date (message and end on failure)
// 10. interface language and last case of Settings.ini
// 11. settings: defaults on first run or version change, then load
// 12. load the language file       13. copies of settings
// 14. temporary, backup and case-filter folders; what unfinished backups
//     left in the backup folder goes
// 15. settle the case database: a damaged or lost one is told and the way
//     back taken (end when a termination signal closed its box)
// 16. automatic database backup when due, of a whole database only
// 17. document templates            18. main frame (end when it fails)
// 19. word-selection dialog         20. on-screen keyboards
// 21. show the main frame           22. start page
// 23. port search
// Shut-down runs after every start-up, also a failed one, and releases
// only what was made: word-selection dialog, port search (waited for up to
// 60 s), graphics library, case database, END line, keyboard program.

#include <cstdint>
#include <string>
#include <vector>

class CRegistryStore;

// What start-up sets up; the application object carries it for the life
// of the program.
struct CAppState {
    std::string m_appDir;     // program folder with a trailing '/'
    std::string m_archiveDir; // m_appDir + "Archive", no trailing '/'
    std::string m_language;   // Settings.ini [INTERFACE_SET] Language
    std::string m_defaultLanguage;
    std::string m_importEcgAdd; // Settings.ini [IMPORT_SET]
    std::string m_importPaceAdd;
    std::string m_importInfoAdd;
    std::string m_hospitalName;
};

// The settings start-up acts on, read from the store after it is loaded.
struct StartupSettings {
    int importSource = 1;     // [FTP] IMPORTSOURCE
    std::string hospitalName; // HospitalName
    std::string savePath;     // SavePath: the backup folder
    int autoBackup = 0;       // AutoBackup
    std::string backupPeriod; // BackupPeiord: whole days, as text
    int autoKeyboard = 0;     // AotoRuanKeyboard
    int floatKeyboard = 0;    // ShowKeyboardFloatWnd
};

// What settling the case database found (step 15).
enum class CaseDatabaseVerdict {
    Whole,     // the automatic backup may copy it
    Untrusted, // damaged or lost, and told: not backed up at this start
    Ended,     // a termination signal closed its box: start-up ends
};

class CStartupHost {
public:
    virtual ~CStartupHost() = default;

    // Results: false when another instance of the program runs.
    virtual bool AcquireSingleInstance() = 0;
    // Results: false when the graphics library cannot start.
    virtual bool StartGraphics() = 0;
    virtual void StopGraphics() = 0;
    // Results: false with `error` set when the case database cannot be opened.
    virtual bool OpenCaseDatabase(std::string& error) = 0;
    // Results: false with `error` set when the case table cannot be brought up to date.
    virtual bool UpgradeCaseTable(std::string& error) = 0;
    virtual void CloseCaseDatabase() = 0;
    // The last opened case becomes the current case.
    virtual void SetCurrentCaseId(const std::string& caseId) = 0;
    // Writes the default settings when the stored version is missing or
    // another, then loads the store; the store's language becomes `language`.
    virtual void LoadSettings(const std::string& language) = 0;
    virtual StartupSettings GetStartupSettings() = 0;
    // Loads the language file of `language`.
    virtual void LoadLanguage(const std::string& language) = 0;
    // Copies settings into the application object.
    virtual void CopySettings() = 0;
    // Backs the case database up into `backupFolder`. Results: true when done.
    virtual bool BackupCaseDatabase(const std::string& backupFolder) = 0;
    // Removes what unfinished backups left in `backupFolder`.
    virtual void RemoveUnfinishedBackups(const std::string& backupFolder) = 0;
    // Tells what start-up found of the case database when it is damaged or
    // made anew, and takes the way back the user chooses. `backupFolder` is
    // "" when none is set.
    virtual CaseDatabaseVerdict SettleCaseDatabase(const std::string& backupFolder) = 0;
    virtual void RegisterDocumentTemplates() = 0;
    // Results: false when the main frame cannot be made.
    virtual bool CreateMainFrame() = 0;
    virtual void CreateWordSelectionDialog() = 0;
    virtual void DestroyWordSelectionDialog() = 0;
    // Results: true when the keyboard program was started.
    virtual bool StartKeyboards(bool autoKeyboard, bool floatKeyboard) = 0;
    // Results: true when a running keyboard program was asked to quit.
    virtual bool StopKeyboards() = 0;
    virtual void ShowMainFrame() = 0;
    virtual void OpenStartPage() = 0;
    // Results: false when the search could not be started.
    virtual bool StartPortSearch() = 0;
    // Results: true when no search runs any more; false when the time ran out.
    virtual bool WaitForPortSearch(int timeout_ms) = 0;
    // Shows a message to the user and waits until it is read (or a
    // termination signal closes it).
    virtual void ShowMessage(const std::string& text) = 0;
};

inline constexpr int kPortSearchWait_ms = 60000;

// Runs start-up. Results: true when the program is to run; false when it
// is to end at once (the caller then still runs RunShutdown).
// `registry` is where the backup time is kept.
bool RunStartup(CStartupHost& host, CAppState& app, const std::vector<std::string>& argv, const std::string& programDir,
                CRegistryStore& registry);

// Runs shut-down.
void RunShutdown(CStartupHost& host);

// Start-up steps with their own rules, for the tests.

// Loads the language Settings.ini names when none is loaded yet: what
// start-up shows before the language step speaks the user's language.
void EnsureStartupLanguage(const std::string& iniPath);

// Results: every argument in double quotes followed by one blank.
std::string FormatCommandLine(const std::vector<std::string>& argv);

// Copies conclusion_cn.sys and conclusion_en.sys to their "_default" names
// where those are missing (the installed files become the defaults).
void MakeConclusionDefaults(const std::string& appDir);

// Reads [INTERFACE_SET] DefaultLanguage and Language of Settings.ini; an
// empty DefaultLanguage becomes "English", an empty Language the default
// language, each written back.
void ReadInterfaceLanguage(const std::string& iniPath, std::string& language, std::string& defaultLanguage);

// Results: the backup folder SavePath names on this machine. An absolute
// path stays; a Windows path ("C:\Backup3") or a relative name becomes the
// folder of its last component inside the program folder; "" when nothing
// usable is left (no name, "." or "..").
std::string ResolveBackupFolder(const std::string& savePath, const std::string& appDir);

// The automatic database backup, when AutoBackup is on:
// 1. due when the backup folder holds no "*.cmg" file, when no backup time
//    is stored, or when at least BackupPeiord whole days have passed since
//    the stored time;
// 2. when due, one backup is made; the time (64-bit seconds) is stored only
//    after the backup succeeded, so a failed backup is tried again at the
//    next start;
// 3. a backup time that cannot be stored is logged and start-up goes on;
// 4. a backup folder that is not an absolute path is never used.
// The time lives in the registry key Setting\Backup\BackupTime, value
// BackupTime; a 4-byte value of older versions is read as well.
// Results: true when a backup was made.
bool RunAutomaticBackup(CStartupHost& host, CRegistryStore& registry, const StartupSettings& settings,
                        std::int64_t now_s);

// Results: whether a backup is due (rule 1).
bool IsBackupDue(bool backupFileExists, bool timeStored, std::int64_t stored_s, std::int64_t now_s,
                 const std::string& periodDays);

inline constexpr const char* kBackupTimeKey = "Setting\\Backup\\BackupTime";
inline constexpr const char* kBackupTimeValue = "BackupTime";
