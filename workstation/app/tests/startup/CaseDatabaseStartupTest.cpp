// The program started on a case database as testers left it: a damaged
// index once gave an empty case list with no word, a lost database was made
// anew beside its case folders with no word, a killed backup's temporary
// stayed in the backup folder, a termination signal did not end the
// program while a start-up box was shown, a database another program held
// locked left a blank screen and a database that cannot be written started
// with no word. Each test reads the program log and the boxes or windows
// start-up showed.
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
#include "workstation/casestore/ImportedFileTable.h"
#include "workstation/casestore/NewCase.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/interchange/ImportedFiles.h"

#include <wx/button.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <thread>
#include <tuple>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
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

    void SetLanguage(const std::string& language)
    {
        TempFolder::WriteFile(m_folder / "Settings.ini",
                              "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=" + language + "\n");
    }
    // The program itself, for the roads that need a process of its own.
    void InstallProgram()
    {
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name == "Corvella" || entry.path().extension() == ".so")
                fs::copy(entry.path(), fs::path(Dir()) / name);
        }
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
    // Records case `n` as imported from a document its folder keeps.
    void RecordImport(int n)
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, Dir() + "/"));
        const std::string digest = BytesDigest("document " + std::to_string(n));
        std::string error;
        ASSERT_TRUE(KeepImportedDigest(Dir() + "/Archive/" + CaseId(n), digest, error)) << error;
        ASSERT_TRUE(RememberImportedCase(db, digest, CaseId(n)));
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

// The installed program started on the folder as a process of its own; it
// keeps its settings, lock and log in the folder and dies with the test.
//
// The test holds a connection to the display for as long as the program
// runs. An X server started without -noreset (xvfb-run's) resets when its
// last client leaves and drops every connection still in its setup then:
// a look of the test that closed its connection as the program connected
// left the program with "Unable to initialize GTK+" (the setup takes long
// on a busy machine).
class ProgramProcess {
public:
    explicit ProgramProcess(ProgramFolder& program) : m_display(XOpenDisplay(nullptr))
    {
        program.InstallProgram();
        setenv("XDG_CONFIG_HOME", (program.Dir() + "/config").c_str(), 1);
        startedAt = std::chrono::steady_clock::now();
        started = m_display != nullptr && m_child.Start(DyingWithTest({program.Dir() + "/Corvella"}));
    }
    ~ProgramProcess()
    {
        if (m_child.IsRunning())
            m_child.Stop();
        unsetenv("XDG_CONFIG_HOME");
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;
    pid_t Pid() const { return m_child.Pid(); }
    // Sends the termination signal and waits for the program to end (the
    // time it took is written to the test's output). Results: whether it
    // ended with exit code 0.
    bool EndBySignal()
    {
        const auto sent = std::chrono::steady_clock::now();
        ::kill(m_child.Pid(), SIGTERM);
        int exitCode = -1;
        // Far above the time it takes; below the 60 s after which start-up
        // stops waiting for a locked database by itself.
        const bool ended = m_child.Wait(30000, &exitCode);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
        std::cout << "the program " << (ended ? "ended " : "had not ended ") << took
                  << " ms after the termination signal\n";
        EXPECT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(exitCode, 0);
        return ended && exitCode == 0;
    }

    // The last moment to look at the program's lock wait: it stops waiting
    // by itself 60 s after it began, which is later than its start; what
    // the test does after its look takes a few seconds at most.
    std::chrono::steady_clock::time_point LockWaitLooksEnd() const { return startedAt + std::chrono::seconds(50); }

    bool started = false;
    std::chrono::steady_clock::time_point startedAt;

private:
    Display* m_display;
    CChildProcess m_child;
};

// A look at windows of another process, which may close at any moment: a
// request about a window that is gone fails (BadWindow) and the look takes
// it as not shown, where Xlib's own handler would end the test program.
class XErrorsOfALook {
public:
    explicit XErrorsOfALook(Display* display) : m_display(display), m_previous(XSetErrorHandler(Ignore)) {}
    ~XErrorsOfALook()
    {
        // The errors of requests still under way arrive before the handler
        // goes.
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    XErrorsOfALook(const XErrorsOfALook&) = delete;
    XErrorsOfALook& operator=(const XErrorsOfALook&) = delete;

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }

    Display* m_display;
    XErrorHandler m_previous;
};

// A top-level window of a process as the X server shows it.
struct ShownWindow {
    Window id = 0;
    wxRect rect;
    bool dialog = false;
};

// The property `name` of `window` as 32-bit values; none when the window
// has no such property or is gone.
std::vector<unsigned long> Cardinals(Display* display, Window window, Atom name)
{
    std::vector<unsigned long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 64, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
    }
    return values;
}

// Whether `window` is a window `pid` shows (mapped and viewable), with what
// it is in `shown`. A window that closes meanwhile is not shown.
bool LookAtWindow(Display* display, Window window, pid_t pid, ShownWindow& shown)
{
    const XErrorsOfALook look(display);
    const std::vector<unsigned long> owner = Cardinals(display, window, XInternAtom(display, "_NET_WM_PID", False));
    XWindowAttributes attributes;
    if (owner.size() != 1 || owner[0] != static_cast<unsigned long>(pid) ||
        XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;
    shown = ShownWindow();
    shown.id = window;
    shown.rect = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    for (const unsigned long type : Cardinals(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False)))
        shown.dialog = shown.dialog || type == dialog;
    return true;
}

// The windows `pid` shows, read from the X server.
std::vector<ShownWindow> ShownWindowsOf(pid_t pid)
{
    std::vector<ShownWindow> shown;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return shown;
    Window parent = 0, rootReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            ShownWindow window;
            if (LookAtWindow(display, children[i], pid, window))
                shown.push_back(window);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return shown;
}

// Whether a picture of a window shows something drawn: text dark on a light
// ground. A window that was never drawn is one colour.
bool ShowsText(const wxImage& picture)
{
    int dark = 0, light = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const int luma = (picture.GetRed(x, y) * 3 + picture.GetGreen(x, y) * 6 + picture.GetBlue(x, y)) / 10;
            dark += luma < 80 ? 1 : 0;
            light += luma > 180 ? 1 : 0;
        }
    return dark > 50 && light > picture.GetWidth() * picture.GetHeight() / 4;
}

// Polls `done` every 50 ms until `deadline`, by the clock: on a busy
// machine a look itself takes long. Results: whether it held.
bool PollUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

bool PollUntil(const std::function<bool()>& done, int limit_ms = 30000)
{
    return PollUntil(done, std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms));
}

// Puts a window above every other of the display: the display is shared,
// and a window another program shows (a test beside this one) may lie over
// it.
void RaiseWindow(Window window)
{
    if (Display* display = XOpenDisplay(nullptr)) {
        {
            const XErrorsOfALook look(display);
            XRaiseWindow(display, window);
        }
        XCloseDisplay(display);
    }
}

// Waits until `deadline` for the one dialog `pid` shows to be drawn and
// saves its picture as build/test-artifacts/name. Results: whether it was
// shown and drawn.
bool SaveShownDialog(pid_t pid, const std::string& name, std::chrono::steady_clock::time_point deadline)
{
    wxImage picture;
    const bool drawn = PollUntil(
        [&] {
            const std::vector<ShownWindow> shown = ShownWindowsOf(pid);
            if (shown.size() != 1 || !shown[0].dialog)
                return false;
            // Raised, it is drawn again at its next turn; a later look sees it.
            RaiseWindow(shown[0].id);
            picture = GrabScreenRect(shown[0].rect);
            return ShowsText(picture);
        },
        deadline);
    if (picture.IsOk()) {
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        const std::string artifacts = std::string(PROGRAM_DIR) + "/../test-artifacts";
        fs::create_directories(artifacts);
        EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(artifacts + "/" + name), wxBITMAP_TYPE_PNG));
    }
    return drawn;
}

// Another program's connection holding CaseManage.db locked for writing
// until Release.
class DatabaseLock {
public:
    explicit DatabaseLock(const ProgramFolder& program)
    {
        held = m_db.Open(program.Database(), CADODatabase::OpenMode::ReadWrite) && m_db.Execute("BEGIN EXCLUSIVE");
    }
    void Release() { EXPECT_TRUE(m_db.Execute("ROLLBACK")) << m_db.GetLastError(); }

    bool held = false;

private:
    CADODatabase m_db;
};

// A file the file system lets no one write, not even the superuser.
class ImmutableFile {
public:
    explicit ImmutableFile(std::string path) : m_path(std::move(path)) { made = SetImmutable(true); }
    ~ImmutableFile()
    {
        if (made)
            SetImmutable(false);
    }
    bool made = false;

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string m_path;
};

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
    program.SetLanguage("Chinese");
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
    ProgramProcess child(program);
    ASSERT_TRUE(child.started);
    const bool boxShown = PollUntil([&] { return Contains(program.Log(), "case database not opened"); }, 60000);
    ASSERT_TRUE(boxShown) << program.Log();
    ASSERT_TRUE(child.EndBySignal());
    const std::string log = program.Log();
    EXPECT_TRUE(Contains(log, "termination signal")) << log;
    EXPECT_EQ(log.substr(log.size() - 5), "END\r\n");
}

// A file of four bytes, "<a>]", in the import folder ended the workstation
// (exit 134) some 10 s after it started, at every start while it lay
// there: the automatic import's reading of it threw where nothing caught
// it. The pass sets the file aside, naming it and why, and the program
// goes on until it is told to end.
TEST(CaseDatabaseStartup, AFileNoReaderTakesInTheImportFolderEndsNotTheProgram)
{
    ProgramFolder program;
    const std::string source = program.Dir() + "/import";
    fs::create_directories(source);
    TempFolder::WriteFile(source + "/bracket.aECG", "<a>]");
    TempFolder::WriteFile(program.Dir() + "/Settings.ini",
                          "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=English\n[FTP]\nIMPORTMODE=1\n"
                          "IMPORTSOURCE=1\nLOCALPATH=" +
                              source + "\n");
    ProgramProcess child(program);
    ASSERT_TRUE(child.started);
    // The first pass begins 10 s after the start.
    const std::string said = "Import: file bracket.aECG not taken from the import source: the document ends early: "
                             "the element <a> begun on line 1 is not closed";
    EXPECT_TRUE(PollUntil([&] { return Contains(program.Log(), said); }, 120000)) << program.Log();
    ASSERT_TRUE(child.EndBySignal()) << program.Log();
    EXPECT_EQ(TempFolder::ReadFile(source + "/bracket.aECG"), "<a>]");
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

// The tester's fault: case 0000003's folder removed and the indexes
// CaseManage_CaseID and CaseManage_Deleted emptied; a new patient then took
// number 0000003 again beside the table's own row of it. The start could
// not build the unique index again, logged the engine's words and went on;
// the folder census, reading through the other emptied index, offered every
// listed folder as unlisted, and the start page showed 0000003 as the new
// patient. It is damage, told in a box with the copy kept and the backup
// offered; Yes restores the backup and every case is listed; no folder
// whose number the table holds is offered.
TEST(CaseDatabaseStartup, ACaseTheTableHoldsTwiceIsToldWithTheCopyAndTheBackup)
{
    ProgramFolder program;
    program.AddCases(3);
    ASSERT_EQ(BackupCaseDatabase(program.Dir(), program.Backup(), "cmg240102", 0), 1);
    fs::remove_all(program.Dir() + "/Archive/" + CaseId(3));
    ASSERT_TRUE(EmptyIndexLeaf(program.Database(), "CaseManage_CaseID"));
    ASSERT_TRUE(EmptyIndexLeaf(program.Database(), "CaseManage_Deleted"));
    {
        CADODatabase db;
        ASSERT_TRUE(db.Open(program.Database(), CADODatabase::OpenMode::ReadWrite));
        ASSERT_TRUE(InsertCase(db, MakeCase(CaseId(3), "NEWCOMER")));
    }
    program.MakeCaseFolder(CaseId(3));
    StartupBoxes boxes("startup_database_case_twice.png");
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    ASSERT_NE(app.m_startFrame, nullptr);
    EXPECT_EQ(app.m_startFrame->ListedCaseIds(), (std::vector<std::string> {CaseId(1), CaseId(2), CaseId(3)}));
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(Contains(boxes.texts[0], "The case database is damaged (the case table holds 2 rows of case 0000003, "
                                         "where its index CaseManage_CaseID allows one)."))
        << boxes.texts[0];
    EXPECT_TRUE(Contains(boxes.texts[0], "Its case table holds a case number more than once")) << boxes.texts[0];
    EXPECT_TRUE(Contains(boxes.texts[0], "A copy of the damaged file is kept as " + program.Database() + ".damaged-"))
        << boxes.texts[0];
    EXPECT_TRUE(Contains(boxes.texts[0], "Restore the newest database backup (24-01-02, 3 cases) now?"))
        << boxes.texts[0];
    EXPECT_EQ(boxes.texts[1], "The database backup of 24-01-02 is restored: 3 cases.");
    for (const std::string& text : boxes.texts)
        EXPECT_FALSE(Contains(text, "the database does not list")) << text;
    CloseApplication();
    EXPECT_FALSE(Contains(program.Log(), "UNIQUE constraint failed")) << program.Log();
    EXPECT_EQ(IntegrityVerdict(program.Database()), "ok");
}

namespace {

// An index or a table beside the case table, with or without case
// 0000003's folder.
using EmptiedObject = std::tuple<EmptiableObject, bool>;

// The objects of a database as the program makes it, its record of
// imported files included: one added to the schema later is started on too.
std::vector<EmptiableObject> ObjectsOfTheProgramsDatabase()
{
    TempFolder folder;
    {
        CADODatabase db;
        if (!OpenCaseDatabase(db, folder.Path() + "/") || !InsertCase(db, MakeCase(CaseId(1))) ||
            !RememberImportedCase(db, BytesDigest("document"), CaseId(1)))
            return {};
    }
    return EmptiableObjects(folder / kCaseDatabaseFile);
}

class StartBesideAnEmptiedObject : public testing::TestWithParam<EmptiedObject> {};

} // namespace

// An index or a table beside the case table with its root page replaced by
// a well-formed empty leaf passes the page check. The start builds it again
// without a box, lists every case whose folder is there and tells the one
// whose folder went, offers no folder whose number the table holds, and
// leaves the database whole for the engine's full check.
TEST_P(StartBesideAnEmptiedObject, ListsEveryCaseAndLeavesTheDatabaseWhole)
{
    const auto& [object, missing] = GetParam();
    ProgramFolder program;
    program.AddCases(3);
    for (int n = 1; n <= 3; ++n)
        program.RecordImport(n);
    if (missing)
        fs::remove_all(program.Dir() + "/Archive/" + CaseId(3));
    ASSERT_TRUE(EmptyObject(program.Database(), object));
    StartupBoxes boxes;
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    ASSERT_NE(app.m_startFrame, nullptr);
    const std::vector<std::string> listed = {CaseId(1), CaseId(2), CaseId(3)};
    EXPECT_EQ(app.m_startFrame->ListedCaseIds(),
              std::vector<std::string>(listed.begin(), listed.end() - (missing ? 1 : 0)));
    ASSERT_EQ(boxes.texts.size(), missing ? 1u : 0u);
    if (missing) {
        EXPECT_TRUE(
            Contains(boxes.texts[0], "The database lists 1 case whose folder is missing from Archive: 0000003."))
            << boxes.texts[0];
    }
    CloseApplication();
    EXPECT_FALSE(Contains(program.Log(), "is damaged")) << program.Log();
    EXPECT_EQ(IntegrityVerdict(program.Database()), "ok");
    CADODatabase db;
    ASSERT_TRUE(db.Open(program.Database(), CADODatabase::OpenMode::ReadOnly));
    std::string next, error;
    ASSERT_TRUE(NextCaseId(db, program.Dir() + "/Archive/", "", next, error)) << error;
    EXPECT_EQ(next, CaseId(4));
}

INSTANTIATE_TEST_SUITE_P(EveryIndexAndTable, StartBesideAnEmptiedObject,
                         testing::Combine(testing::ValuesIn(ObjectsOfTheProgramsDatabase()),
                                          testing::Values(false, true)),
                         [](const testing::TestParamInfo<EmptiedObject>& info) {
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) ? "_FolderMissing" : "_FoldersThere");
                         });

// A look at the waiting window after it closed (the lock went) ended the
// test program: Xlib's handler of the request's error (BadWindow for
// X_GetProperty) exits. A window that is gone is one not shown.
TEST(CaseDatabaseStartup, ALookAtAWindowThatClosedFindsItNotShown)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    XSync(display, False);
    ShownWindow shown;
    EXPECT_TRUE(LookAtWindow(display, window, ::getpid(), shown));
    XDestroyWindow(display, window);
    XSync(display, False);
    EXPECT_FALSE(LookAtWindow(display, window, ::getpid(), shown));
    XCloseDisplay(display);
}

// Another program held CaseManage.db locked: the screen stayed blank for
// 15 s before a box, and a termination signal in that wait took 8.2 s. The
// wait shows a window that says what it waits for, in the interface's
// language, and the program ends at a termination signal.
TEST(CaseDatabaseStartup, WaitForALockedDatabaseShowsAWindowAndEndsOnATerminationSignal)
{
    for (const std::string language : {"English", "Chinese"}) {
        SCOPED_TRACE(language);
        ProgramFolder program;
        program.SetLanguage(language);
        program.AddCases(3);
        DatabaseLock lock(program);
        ASSERT_TRUE(lock.held);
        ProgramProcess child(program);
        ASSERT_TRUE(child.started);
        EXPECT_TRUE(
            SaveShownDialog(child.Pid(), "startup-waiting-for-database-" + language + ".png", child.LockWaitLooksEnd()))
            << "no waiting window drawn; log:\n"
            << program.Log();
        EXPECT_TRUE(Contains(program.Log(), "another program holds it; start-up waits")) << program.Log();
        ASSERT_TRUE(child.EndBySignal());
        const std::string log = program.Log();
        EXPECT_TRUE(Contains(log, "stopped waiting at a termination signal")) << log;
        EXPECT_EQ(log.substr(log.size() - 5), "END\r\n");
    }
}

// The lock goes while the waiting window shows: start-up goes on to the
// main frame as on a free database.
TEST(CaseDatabaseStartup, StartUpGoesOnWhenTheLockGoesWhileItWaits)
{
    ProgramFolder program;
    program.AddCases(3);
    DatabaseLock lock(program);
    ASSERT_TRUE(lock.held);
    ProgramProcess child(program);
    ASSERT_TRUE(child.started);
    ASSERT_TRUE(SaveShownDialog(child.Pid(), "startup-waiting-for-database-released.png", child.LockWaitLooksEnd()))
        << program.Log();
    lock.Release();
    // Past the lock nothing bounds the start but the test's own limit.
    const bool mainFrameShown = PollUntil(
        [&] {
            const std::vector<ShownWindow> shown = ShownWindowsOf(child.Pid());
            return shown.size() == 1 && !shown[0].dialog;
        },
        60000);
    EXPECT_TRUE(mainFrameShown) << program.Log();
    ASSERT_TRUE(child.EndBySignal());
    const std::string log = program.Log();
    EXPECT_FALSE(Contains(log, "stopped waiting")) << log;
    EXPECT_FALSE(Contains(log, "case database not opened")) << log;
    EXPECT_EQ(log.substr(log.size() - 5), "END\r\n");
}

// A database file no one may write (as with chattr +i) started with no box
// and no log line, and every new case would have been lost. Start-up tells
// it and the program runs on for looking at the cases.
TEST(CaseDatabaseStartup, DatabaseThatCannotBeWrittenIsToldAtStartUp)
{
    ProgramFolder program;
    program.AddCases(3);
    ImmutableFile immutable(program.Database());
    if (!immutable.made)
        GTEST_SKIP() << "the file system does not let the test make a file immutable";
    StartupBoxes boxes("startup-database-read-only.png");
    ASSERT_TRUE(StartApplication(program));
    CQuillon2App& app = wxGetApp();
    ASSERT_NE(app.m_startFrame, nullptr);
    EXPECT_EQ(app.m_startFrame->ListedCaseIds(), (std::vector<std::string> {CaseId(1), CaseId(2), CaseId(3)}));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(Contains(boxes.texts[0], "The case database " + program.Database() + " cannot be written ("))
        << boxes.texts[0];
    CloseApplication();
    EXPECT_TRUE(Contains(program.Log(), program.Database() + " cannot be written")) << program.Log();
    EXPECT_TRUE(program.BackupFiles().empty());
}

// The waiting window's words are the interface's and shown whole: the class
// library's own ("Elapsed time:", "Cancel") showed in English on a Chinese
// screen.
TEST(CaseDatabaseStartup, WaitingWindowSpeaksTheInterfaceLanguage)
{
    ProgramFolder program;
    program.SetLanguage("Chinese");
    program.AddCases(3);
    DatabaseLock lock(program);
    ASSERT_TRUE(lock.held);
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config())) << "no display";
    std::vector<std::string> labels;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* window = dynamic_cast<wxGenericProgressDialog*>(top);
            if (window == nullptr || !window->IsShown() || !labels.empty())
                continue;
            const wxRect client(window->GetClientSize());
            for (wxWindow* child : window->GetChildren()) {
                const bool label =
                    dynamic_cast<wxStaticText*>(child) != nullptr || dynamic_cast<wxAnyButton*>(child) != nullptr;
                if (!label || !child->IsShown())
                    continue;
                const std::string text = wxControl::RemoveMnemonics(child->GetLabel()).utf8_string();
                labels.push_back(text);
                EXPECT_GE(child->GetSize().x, child->GetBestSize().x) << text << " is cut";
                EXPECT_TRUE(client.Contains(child->GetRect())) << text << " runs past the window's edge";
            }
            lock.Release();
        }
    });
    look.Start(50);
    ASSERT_TRUE(wxGetApp().CallOnInit());
    look.Stop();
    EXPECT_NE(wxGetApp().m_startFrame, nullptr) << "start-up did not go on when the lock went";
    EXPECT_NE(std::find(labels.begin(), labels.end(), "正在等待病例数据库，另一个程序正在使用它……"), labels.end());
    // An English word is two Latin letters in a row (the access key of
    // "取消(C)" is one).
    const auto hasLatinWord = [](const std::string& text) {
        for (size_t i = 1; i < text.size(); ++i)
            if (std::isalpha(static_cast<unsigned char>(text[i - 1])) &&
                std::isalpha(static_cast<unsigned char>(text[i])))
                return true;
        return false;
    };
    for (const std::string& text : labels)
        EXPECT_FALSE(hasLatinWord(text)) << "\"" << text << "\" on the Chinese screen";
    CloseApplication();
}

// Cancel in the lock wait after 17 s said "it was not free after 60
// seconds". The box says the wait was stopped, and after how long.
TEST(CaseDatabaseStartup, ACancelledLockWaitSaysItWasStopped)
{
    ProgramFolder program;
    program.AddCases(3);
    DatabaseLock lock(program);
    ASSERT_TRUE(lock.held);
    ASSERT_TRUE(EnterWorkstation(program.Dir(), program.Config())) << "no display";
    StartupBoxes boxes("startup-lock-wait-cancelled.png");
    bool cancelled = false;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* window = dynamic_cast<wxGenericProgressDialog*>(top);
            auto* cancel = window != nullptr ? dynamic_cast<wxButton*>(window->FindWindow(wxID_CANCEL)) : nullptr;
            if (cancel == nullptr || !window->IsShown() || cancelled)
                continue;
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
            cancelled = true;
        }
    });
    look.Start(50);
    EXPECT_FALSE(wxGetApp().CallOnInit());
    look.Stop();
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string said = "Another program holds the case database; the wait for it was stopped after ";
    const size_t at = boxes.texts[0].find(said);
    ASSERT_NE(at, std::string::npos) << boxes.texts[0];
    // Cancelled as soon as the window showed: well before the 60 s bound.
    const int seconds = std::atoi(boxes.texts[0].c_str() + at + said.size());
    EXPECT_GE(seconds, 0);
    EXPECT_LT(seconds, 60) << boxes.texts[0];
    CQuillon2App& app = wxGetApp();
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
    EXPECT_TRUE(Contains(program.Log(), "start-up stopped waiting when asked")) << program.Log();
}
