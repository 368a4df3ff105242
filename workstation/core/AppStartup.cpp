/*
 * Brings the program up and down by calling a CStartupHost in a fixed order, with file, language
 * and backup rules applied between the calls. RunStartup fills CAppState as it goes, and later
 * steps build on it: the program folder gives every other path, and the interface language is
 * handed to the settings and language loading. A step that cannot be done without ends start-up
 * with false, while lesser failures are logged and passed over. The backup runs late, once the
 * settings are loaded and the database has been judged whole. RunShutdown takes no note of how far
 * start-up came, so the host's closing calls must cope with things never made.
 */
#include "workstation/core/AppStartup.h"

#include "platform/IniFile.h"
#include "platform/RegistryStore.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramFiles.h"
#include "workstation/core/ProgramLog.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr const char* kSettingsIni = "Settings.ini";
constexpr const char* kStarLine = "-----------------------------------------------------------STAR";
constexpr const char* kEndLine = "-----------------------------------------------------------END";
constexpr const char* kKeyboardLine =
    "-----------------------------------------------------------NORVANE_TABLET_TOUCHPADLET";
constexpr const char* kAlreadyRunning = "程序已经运行，本次启动直接退出了。";
constexpr const char* kGraphicsFailed = "GdiplusStartup 失败了。。。";
constexpr const char* kSearchTimedOut = "ExitInstance 里查找线程超时退出";
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// Results: the leading decimal number of a text, as the C library reads it.
long long ParsePeriod(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

// Tries Language, then DefaultLanguage, then English. Unlike ReadInterfaceLanguage it writes
// nothing back, and it leaves a language that is already loaded alone.
void EnsureStartupLanguage(const std::string& iniPath)
{
    if (!g_language.Lines().empty())
        return;
    CIniFile ini(iniPath);
    std::string language = ini.GetString("INTERFACE_SET", "Language", "");
    if (language.empty())
        language = ini.GetString("INTERFACE_SET", "DefaultLanguage", "");
    if (language.empty())
        language = "English";
    g_language.Load(language);
}

// For the log only: quotes inside an argument are not escaped, so the line cannot always be split
// back into the same arguments.
std::string FormatCommandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const auto& arg : argv)
        line += "\"" + arg + "\" ";
    return line;
}

void MakeConclusionDefaults(const std::string& appDir)
{
    static const char* const kPairs[][2] = {
        {"conclusion_cn.sys", "conclusion_cn_default.sys"},
        {"conclusion_en.sys", "conclusion_en_default.sys"},
    };
    // An existing default is never replaced, so later edits of the working files do not reach it.
    // The names are appended directly, so appDir must end with '/'.
    for (const auto& pair : kPairs) {
        const std::string target = appDir + pair[1];
        if (!PathExists(target))
            CopyFile(appDir + pair[0], target, true);
    }
}

void ReadInterfaceLanguage(const std::string& iniPath, std::string& language, std::string& defaultLanguage)
{
    CIniFile ini(iniPath);
    defaultLanguage = ini.GetString("INTERFACE_SET", "DefaultLanguage", "");
    language = ini.GetString("INTERFACE_SET", "Language", "");
    // The default has to be settled first, because an empty Language takes its value: with both
    // empty, both become "English" and are written.
    if (defaultLanguage.empty()) {
        defaultLanguage = "English";
        ini.WriteString("INTERFACE_SET", "DefaultLanguage", defaultLanguage);
    }
    if (language.empty()) {
        language = defaultLanguage;
        ini.WriteString("INTERFACE_SET", "Language", language);
    }
}

bool IsBackupDue(bool backupFileExists, bool timeStored, std::int64_t stored_s, std::int64_t now_s,
                 const std::string& periodDays)
{
    if (!backupFileExists || !timeStored)
        return true;
    // A stored time in the future, as after the clock was set back, holds backups off until the
    // clock has passed it. An empty folder or a missing time has already returned true above.
    if (now_s < stored_s)
        return false;
    // The division drops part days: 2 days and 23 hours are 255600 s and count as 2, so a period
    // of "3" is not yet reached.
    const long long days = (now_s - stored_s) / kSecondsPerDay;
    // A period without a leading number reads as 0, which makes a backup due at every start once
    // this line is reached.
    return days >= ParsePeriod(periodDays);
}

// "C:\Backup3\" loses its last backslash, is cut after the remaining one and becomes "Backup3"
// inside appDir.
std::string ResolveBackupFolder(const std::string& savePath, const std::string& appDir)
{
    if (!savePath.empty() && savePath.front() == '/')
        return savePath;
    std::string name = savePath;
    // Trailing separators go first; otherwise the last component of "Backup3/" would be empty.
    while (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    // The colon counts as a separator so that a bare drive leaves no name: "C:\" becomes "C:",
    // then "", and the result is "".
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos)
        name = name.substr(cut + 1);
    if (name.empty() || name == "." || name == "..")
        return "";
    std::string folder = appDir;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + name;
}

bool RunAutomaticBackup(CStartupHost& host, CRegistryStore& registry, const StartupSettings& settings,
                        std::int64_t now_s)
{
    if (settings.autoBackup == 0)
        return false;
    // A relative folder (such as a Windows path from an older installation)
    // would land wherever the program happens to be started.
    if (settings.savePath.empty() || settings.savePath.front() != '/') {
        WriteLog("automatic database backup skipped: the backup folder \"" + settings.savePath +
                 "\" is not an absolute path");
        return false;
    }
    std::string folder = settings.savePath;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::vector<std::string> backups;
    ListFolderFiles(folder, backups, "*.cmg", false);

    bool timeStored = false;
    std::int64_t stored_s = 0;
    std::uint64_t wide = 0;
    std::uint32_t narrow = 0;
    // The 64-bit value is the one written below, so it wins; the 4-byte one is read only when no
    // 64-bit value is found.
    if (registry.GetQword(kBackupTimeKey, kBackupTimeValue, wide)) {
        timeStored = true;
        stored_s = static_cast<std::int64_t>(wide);
    } else if (registry.GetDword(kBackupTimeKey, kBackupTimeValue, narrow)) {
        timeStored = true;
        // The detour through a signed 32-bit type keeps the sign: 0xFFFFFFFF is read as -1, one
        // second before the epoch, not as a time far in the future.
        stored_s = static_cast<std::int32_t>(narrow);
    }
    if (!IsBackupDue(!backups.empty(), timeStored, stored_s, now_s, settings.backupPeriod))
        return false;
    if (!host.BackupCaseDatabase(settings.savePath)) {
        WriteLog("automatic database backup into \"" + settings.savePath + "\" failed");
        return false;
    }
    // The backup itself exists, so the result stays true. The next start then still counts from
    // the old time, or finds none, and may back up again.
    if (!registry.SetQword(kBackupTimeKey, kBackupTimeValue, static_cast<std::uint64_t>(now_s)))
        WriteLog("the time of the automatic database backup could not be stored: " + registry.TakeLoadReport());
    return true;
}

bool RunStartup(CStartupHost& host, CAppState& app, const std::vector<std::string>& argv, const std::string& programDir,
                CRegistryStore& registry)
{
    WriteLog(kStarLine);
    // Comes before the graphics, the folders and the database, so a second instance touches none
    // of them and leaves only log lines.
    if (!host.AcquireSingleInstance()) {
        WriteLog(kAlreadyRunning);
        return false;
    }
    WriteLog(FormatCommandLine(argv));
    if (!host.StartGraphics()) {
        WriteLog(kGraphicsFailed);
        return false;
    }

    app.m_appDir = programDir;
    // Every path below is made by plain appending and relies on this slash.
    if (app.m_appDir.empty() || app.m_appDir.back() != '/')
        app.m_appDir += '/';
    const std::string iniPath = app.m_appDir + kSettingsIni;
    MakeConclusionDefaults(app.m_appDir);
    g_languageDir = app.m_appDir + "Language";
    app.m_archiveDir = app.m_appDir + "Archive";

    {
        CIniFile ini(iniPath);
        app.m_importEcgAdd = ini.GetString("IMPORT_SET", "ECGADD", "");
        app.m_importPaceAdd = ini.GetString("IMPORT_SET", "PACEADD", "");
        app.m_importInfoAdd = ini.GetString("IMPORT_SET", "INFOADD", "");
    }

    std::string error;
    if (!host.OpenCaseDatabase(error)) {
        WriteLog("case database not opened: " + error);
        // The regular language loading comes only after the database steps, so without this call
        // the message text would have no language to come from.
        EnsureStartupLanguage(iniPath);
        // The reason too: a file that is no database is told as damaged.
        host.ShowMessage(g_language.GetString("IDS_TXT_FAILTOCONNECTDB") + (error.empty() ? "" : "\n\n" + error));
        return false;
    }
    if (!host.UpgradeCaseTable(error)) {
        WriteLog("case table not brought up to date: " + error);
        host.ShowMessage(error);
        return false;
    }

    // Must run before LoadSettings and LoadLanguage, which both receive the language it settles.
    ReadInterfaceLanguage(iniPath, app.m_language, app.m_defaultLanguage);
    host.SetCurrentCaseId(CIniFile(iniPath).GetString("OPENCASE", "LastID", ""));

    host.LoadSettings(app.m_language);
    host.LoadLanguage(app.m_language);
    host.CopySettings();
    // A settings file that cannot be read leaves the settings at their
    // defaults, and its writers never write over it: the user is told.
    if (std::string bytes, why;
        ReadProgramFile(ProgramFileKind::Settings, iniPath, bytes, &why) == FileReadResult::Error) {
        WriteLog("settings not read: " + why);
        const std::string text = g_language.GetString("IDS_TXT_SETTINGS_UNREAD");
        host.ShowMessage((text.empty() ? "The settings could not be read; the program uses its defaults and does "
                                         "not save over the file:"
                                       : text) +
                         "\n" + why);
    }

    // Taken only after LoadSettings, as a copy: the folder steps, the backup and the keyboards
    // below all act on these same values.
    const StartupSettings settings = host.GetStartupSettings();
    if (settings.importSource == 0)
        MakeDirectoryPath(app.m_appDir + "datatmp");
    app.m_hospitalName = settings.hospitalName;
    // A relative SavePath is neither created nor cleaned up, and SettleCaseDatabase is given "" as
    // if no folder were set.
    const bool backupFolderUsable = !settings.savePath.empty() && settings.savePath.front() == '/';
    if (backupFolderUsable && !DirectoryExists(settings.savePath))
        MakeDirectoryPath(settings.savePath);
    MakeDirectoryPath(app.m_appDir + "CaseFilter");
    // Leftovers go before the folder is offered to SettleCaseDatabase and before
    // RunAutomaticBackup looks in it for existing backups.
    if (backupFolderUsable)
        host.RemoveUnfinishedBackups(settings.savePath);
    const CaseDatabaseVerdict verdict = host.SettleCaseDatabase(backupFolderUsable ? settings.savePath : "");
    if (verdict == CaseDatabaseVerdict::Ended)
        return false;
    // A damaged or lost database copied now could replace today's backup of
    // the whole one.
    if (verdict == CaseDatabaseVerdict::Whole)
        RunAutomaticBackup(host, registry, settings, static_cast<std::int64_t>(std::time(nullptr)));

    host.RegisterDocumentTemplates();
    if (!host.CreateMainFrame())
        return false;
    host.CreateWordSelectionDialog();
    host.StartKeyboards(settings.autoKeyboard != 0, settings.floatKeyboard != 0);
    host.ShowMainFrame();
    host.OpenStartPage();
    // The program is usable without the search, so a failure here is only logged and start-up
    // still succeeds.
    if (!host.StartPortSearch())
        WriteLog("port search not started");
    return true;
}

// The port search is waited for before the graphics library and the database go, so that it does
// not normally outlive them. When the wait runs out, that is logged and shut-down goes on
// regardless.
void RunShutdown(CStartupHost& host)
{
    host.DestroyWordSelectionDialog();
    if (!host.WaitForPortSearch(kPortSearchWait_ms))
        WriteLog(kSearchTimedOut);
    host.StopGraphics();
    host.CloseCaseDatabase();
    WriteLog(kEndLine);
    // Stopped last, so its line, written only when a running keyboard program was asked to quit,
    // follows the END line in the log.
    if (host.StopKeyboards())
        WriteLog(kKeyboardLine);
}
