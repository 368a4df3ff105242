/*
 * Runs the cart's program in a desktop window with simulated boards, recorder and touch screen in
 * place of the hardware. RunDesktopCart prepares a device root, starts threads that play the
 * hardware's side, then opens the window, the input engine and the toolkit, and calls the main
 * function on its own thread. Window keys and script steps go through one key handler to the
 * simulators. A closed window, a signal, the power board's switch-off and a failed script all set
 * one quit flag, which a thread turns into quit messages. Shutdown then joins the threads and
 * picks the exit code.
 */
#include "cart/desktop/DesktopCart.h"
#include "cart/shell/SystemClock.h"

#include "cart/desktop/CartScript.h"
#include "cart/desktop/DesktopKeys.h"
#include "cart/desktop/DeviceRoot.h"
#include "cart/desktop/EcgBoardSimulator.h"
#include "cart/desktop/PtyBridge.h"
#include "cart/desktop/ThermalRecorderSimulator.h"
#include "cart/printer/PaperRender.h"
#include "cart/desktop/ScriptedTouch.h"
#include "cart/gui/Gui.h"
#include "cart/gui/SdlDisplayDriver.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartPaths.h"
#include "cart/shell/CommandHelperServer.h"
#include "cart/shell/CommandRules.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/StartUp.h"
#include "cart/shell/ToolkitInput.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The power board's command that cuts the power: 0x82 0x00.
constexpr uint8_t kPowerBoardCommand = 0x82;
constexpr uint8_t kSwitchOffArgument = 0x00;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 600;

// The engine owns its touch source and may drop it; the window's mouse
// keeps pushing into the one the desktop owns.
class CBorrowedTouch : public CTouchSource {
public:
    // Only a reference is kept, so the source must live longer than the engine's use of this
    // wrapper.
    explicit CBorrowedTouch(CTouchSource& source) : m_source(source) {}
    int Descriptors(int fds[2]) const override { return m_source.Descriptors(fds); }
    int Read(TouchSample& sample) override { return m_source.Read(sample); }

private:
    CTouchSource& m_source;
};

// A thread that runs a loop until it is stopped and joined.
class CLoopThread {
public:
    // Joining here means a loop may use by reference whatever was declared before its CLoopThread,
    // on early returns as well.
    ~CLoopThread() { Stop(); }
    template <typename Body>
    void Start(Body body)
    {
        // Cleared so the object can be started again after Stop. Start must not be called while a
        // loop is running: assigning to a joinable std::thread ends the process.
        m_stop = false;
        m_thread = std::thread([this, body] { body(m_stop); });
    }
    void Stop()
    {
        m_stop = true;
        // Not joinable means never started or already joined, so an explicit Stop followed by the
        // destructor's is fine.
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// The write end of the pipe a termination signal is noted in: a signal
// handler can do no more than write it.
std::atomic<int> g_terminationPipe {-1};

void NoteTerminationSignal(int signal)
{
    const int fd = g_terminationPipe.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // The result is dropped because a handler has no way to act on it. The pipe is
        // non-blocking, so a full one cannot hang the handler.
        [[maybe_unused]] const ssize_t written = write(fd, &number, 1);
    }
}

// SIGTERM, SIGINT and SIGHUP end the run as a closed window does, so the
// device root is tidied; a second one ends the process at once.
class CTerminationSignals {
public:
    CTerminationSignals()
    {
        // Without a pipe no handler is installed and the signals keep the action they had; Wait
        // then just sleeps.
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        // Published before the handlers are installed, so a signal that comes at once already
        // finds the pipe.
        g_terminationPipe = m_pipe[1];
        struct sigaction action {};
        action.sa_handler = NoteTerminationSignal;
        // The reset applies to each signal by itself: a second SIGTERM gets the default action,
        // while a SIGINT after the first SIGTERM is still noted.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~CTerminationSignals()
    {
        if (m_pipe[0] < 0)
            return;
        // The old handlers go back before the pipe is closed, so that a late signal does not write
        // to a closed descriptor, or to one reused for something else.
        for (size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &m_previous[i], nullptr);
        g_terminationPipe = -1;
        close(m_pipe[0]);
        close(m_pipe[1]);
    }
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // Results: the signal that came within timeoutMs; 0 for none.
    int Wait(int timeoutMs)
    {
        // Sleeps for the full time so that a caller polling in a loop does not spin.
        if (m_pipe[0] < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        pollfd ready {m_pipe[0], POLLIN, 0};
        unsigned char number = 0;
        // One byte is taken per call, so two different signals are returned by two calls. A poll
        // that is interrupted or fails counts as no signal.
        if (poll(&ready, 1, timeoutMs) > 0 && read(m_pipe[0], &number, 1) == 1)
            return number;
        return 0;
    }

private:
    static constexpr std::array<int, 3> kSignals {SIGTERM, SIGINT, SIGHUP};
    int m_pipe[2] {-1, -1};
    struct sigaction m_previous[kSignals.size()] {};
};

std::string SnapshotName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // The variant with a caller's buffer is needed because snapshots can be asked for from the
    // script's thread as well as the window.
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "screen-%Y%m%d-%H%M%S", &local);
    return name;
}

// Fails only if the file cannot be opened, and then leaves text alone; the caller prints errno for
// that case.
bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// False means just one thing, an option at the end of the line without its value. A word that is
// some other option gives true with taken unchanged.
bool TakeValue(const std::string& word, const char* option, int& i, int argc, char** argv, std::string& value,
               bool& taken, std::string* error)
{
    const std::string name = option;
    if (word == name) {
        if (i + 1 >= argc) {
            if (error)
                *error = name + " needs a value";
            return false;
        }
        // Moves the caller's index onto the value, so its loop does not look at the value as an
        // option.
        value = argv[++i];
        // The equals sign is part of the comparison: --script=a.txt gives a.txt, while --scripts
        // does not match.
        taken = true;
    } else if (word.compare(0, name.size() + 1, name + "=") == 0) {
        value = word.substr(name.size() + 1);
        taken = true;
    }
    return true;
}

} // namespace

bool TakeDesktopOptions(int& argc, char** argv, DesktopCartOptions& options, std::string* error)
{
    // The program's name in argv[0] stays, and words that are not ours are moved down behind it:
    // "cart --script a.txt -x" becomes "cart -x" with argc 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        bool taken = false;
        // Both calls compare the copy in word, so after the first has taken a value and moved i,
        // the second still sees the option's name and not the value.
        if (!TakeValue(word, "--device-root", i, argc, argv, options.deviceRoot, taken, error) ||
            !TakeValue(word, "--script", i, argc, argv, options.script, taken, error))
            return false;
        if (!taken)
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    if (options.deviceRoot.empty()) {
        // The command line wins over the environment. An unset variable gives a null pointer,
        // which must not be assigned to a std::string.
        const char* root = std::getenv(kDeviceRootVariable);
        options.deviceRoot = root ? root : "";
    }
    if (!options.script.empty() && options.deviceRoot.empty()) {
        if (error)
            *error = "--script needs a device root";
        return false;
    }
    return true;
}

// Counts on from the highest number and leaves gaps alone: strip-001.png and strip-007.png lead to
// strip-008.png. A folder that cannot be opened gives strip-001.png.
std::string NextStripFile(const std::string& folder)
{
    int highest = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        int number = 0;
        char tail[8] = "";
        // Up to four characters of the ending are read so that a longer one shows: strip-7.png.bak
        // yields "png." and is not counted.
        if (std::sscanf(name.c_str(), "strip-%d.%4s", &number, tail) == 2 && std::strcmp(tail, "png") == 0)
            highest = std::max(highest, number);
    }
    char name[64];
    std::snprintf(name, sizeof name, "/strip-%03d.png", highest + 1);
    return folder + name;
}

// Gives 0 after a normal end, 1 if something could not start or the main function failed, and 3 if
// the script failed.
int RunDesktopCart(const DesktopCartOptions& options, int argc, char** argv)
{
    // The script is read and checked before anything is set up, so a typing error in it costs no
    // device root and no window.
    std::vector<ScriptStep> steps;
    if (!options.script.empty()) {
        std::string text, error;
        if (!ReadWhole(options.script, text) || !ParseCartScript(text, steps, &error)) {
            std::fprintf(stderr, "tavroa: script %s: %s\n", options.script.c_str(),
                         error.empty() ? std::strerror(errno) : error.c_str());
            return 1;
        }
    }

    const std::string programSource = CartPath(CartPathId::ProgramDir);
    CDeviceRoot root;
    std::string error;
    if (!root.Prepare(options.deviceRoot, programSource, &error)) {
        std::fprintf(stderr, "tavroa: device root: %s\n", error.c_str());
        return 1;
    }
    std::printf("tavroa: device root %s\n", root.Root().c_str());
    std::atomic<bool> quitRequested {false};
    // Declared before the watcher thread, which calls Wait on it, so it is destroyed after that
    // thread has been joined.
    CTerminationSignals signals;
    CLoopThread signalWatcher;
    signalWatcher.Start([&signals, &quitRequested](const std::atomic<bool>& stop) {
        while (!stop) {
            // The 200 ms limit is also the longest the watcher normally takes to see its stop
            // flag.
            if (const int signal = signals.Wait(200)) {
                std::printf("tavroa: signal %d, ending\n", signal);
                std::fflush(stdout);
                quitRequested = true;
            }
        }
    });
    // The workstation beside the cart reaches its sync port here.
    CPtyBridge syncBridge;
    if (syncBridge.Start(root.SyncPort().Master(), root.WorkstationPort().Master()))
        std::printf("tavroa: workstation serial port %s\n", root.WorkstationPortPath().c_str());
    std::fflush(stdout);
    // Setting the clock is noted like the other commands; this machine's
    // clock stays as it is.
    SetClockSetter([](time_t t) {
        return NoteInsteadOfRunning({"settimeofday", std::to_string(static_cast<long long>(t))}) ? 0 : -1;
    });

    // The storage is measured as the device root's folders (rule 7).
    SetStorageMeasure([&root](const std::string& mountPoint, unsigned long long& total, unsigned long long& free) {
        // The USB disk is measured at its own mount point; every other mount point is answered
        // with the figures of the whole device root.
        const bool usbDisk = mountPoint == CartPath(CartPathId::UsbMountPoint);
        return MeasureStorageFolder(usbDisk ? mountPoint : root.Root(), total, free);
    });
    // The measure holds a reference to root. This object is declared after root and so is
    // destroyed before it, which removes the measure on every return path.
    struct StorageMeasureReset {
        ~StorageMeasureReset() { SetStorageMeasure({}); }
    } storageMeasureReset;

    // The command helper of the cart; on a desktop its commands are only
    // noted (CommandRules.h).
    CCommandHelperServer helper;
    // A std::thread still joinable when destroyed ends the process, so each way out from here has
    // to stop the helper and join.
    std::thread helperThread;
    if (helper.Start(CartPath(CartPathId::HelperSocket), geteuid()) == 0)
        helperThread = std::thread([&helper] { helper.Run(); });
    else
        std::fprintf(stderr, "tavroa: no command helper; the USB disk stays unmounted\n");

    // What the cart sends to its boards (key clicks, lamps) is read and
    // dropped, as the boards would; the switch-off command cuts the power,
    // which ends the program as the window's close button does.
    CKeyBoardSimulator& board = root.Board();
    CLoopThread boardReader;
    boardReader.Start([&board, &quitRequested](const std::atomic<bool>& stop) {
        // Kept across reads, so the command is still recognised if 0x82 ends one batch of bytes
        // and 0x00 starts the next.
        uint8_t previous = 0;
        while (!stop) {
            for (const uint8_t byte : board.Receive(CKeyBoardSimulator::kPower, 256, 50)) {
                // The exchange sets the flag and tells whether it was set before, so the message
                // appears once at most and not when the program is already ending.
                if (previous == kPowerBoardCommand && byte == kSwitchOffArgument && !quitRequested.exchange(true)) {
                    std::printf("tavroa: the power board switched the cart off\n");
                    std::fflush(stdout);
                }
                previous = byte;
            }
        }
    });

    // The thermal recorder prints at the paper's speed on the printer board's
    // line and the head; each printed strip lands in ROOT/paper as a PNG
    // once the recorder has been idle for two seconds.
    CThermalRecorderSimulator recorder(board.Device(CKeyBoardSimulator::kPrinter).Master(),
                                       root.ThermalHead().Master());
    recorder.SetPaced(true);
    recorder.Start();
    const std::string paperFolder = root.File("paper");
    CLoopThread paperWriter;
    paperWriter.Start([&recorder, paperFolder](const std::atomic<bool>& stop) {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Waiting for the pause keeps a printout in one picture instead of a new file every
            // 200 ms.
            if (recorder.IdleMs() < 2000)
                continue;
            const CThermalRecorderSimulator::Printed printed = recorder.TakePaper();
            if (printed.lines.empty())
                continue;
            std::error_code ec;
            std::filesystem::create_directories(paperFolder, ec);
            const std::string file = NextStripFile(paperFolder);
            // The lines lie in one flat buffer with 104 entries each, hence the division in the
            // message: 20800 entries are reported as 200 lines.
            if (WritePaperPngToScale(file, printed.lines, printed.linesPerMm))
                std::printf("tavroa: printed %zu lines into %s\n", printed.lines.size() / 104, file.c_str());
            else
                std::fprintf(stderr, "tavroa: cannot write %s\n", file.c_str());
            std::fflush(stdout);
        }
    });

    // The acquisition board streams a synthetic ECG once the cart starts it.
    CEcgBoardSimulator ecgBoard(&root.AcquisitionBoard());
    ecgBoard.Start();
    // These remember what each toggle key last chose. They are atomic because the handler is used
    // by both the window and the script's thread.
    std::atomic<bool> boardLeadOff {false};
    std::atomic<bool> boardPaced {false};
    std::atomic<bool> boardCut {false};

    ScriptedTouch touch;
    const std::string snapshots = root.File("snapshots");
    // The window and the script's key step share this handler, so a scripted key does exactly what
    // a pressed one does.
    auto key = [&](int linuxKey) {
        const DesktopKey action = DesktopKeyOf(linuxKey);
        switch (action.kind) {
        case DesktopKeyKind::Keypad:
            board.PressKey(action.value);
            break;
        case DesktopKeyKind::PowerKey:
            board.PowerKey();
            break;
        case DesktopKeyKind::Status:
            board.ReportStatus(action.value);
            break;
        case DesktopKeyKind::Snapshot: {
            std::error_code ec;
            std::filesystem::create_directories(snapshots, ec);
            const std::string file = snapshots + "/" + SnapshotName() + ".png";
            if (SaveScreenPng(file.c_str()))
                std::printf("tavroa: screen saved as %s\n", file.c_str());
            else
                std::fprintf(stderr, "tavroa: cannot save %s\n", file.c_str());
            std::fflush(stdout);
            break;
        }
        case DesktopKeyKind::EcgBoard: {
            if (action.value == 0) {
                boardLeadOff = !boardLeadOff;
                ecgBoard.SetLeadOff(boardLeadOff ? 0x02 : 0, boardLeadOff ? 0x01 : 0);
            } else if (action.value == 1) {
                boardPaced = !boardPaced;
                ecgBoard.SetPaced(boardPaced);
            } else {
                boardCut = !boardCut;
                ecgBoard.SetCut(boardCut);
            }
            break;
        }
        case DesktopKeyKind::Recorder:
            // Value 0 turns the paper-out state over; any other value makes the recorder busy for
            // a while.
            if (action.value == 0)
                recorder.SetPaperOut(!recorder.PaperOut());
            else
                recorder.SetBusy(2000);
            break;
        case DesktopKeyKind::None:
            break;
        }
    };

    CSdlDisplayDriver display;
    CSdlDisplayDriver::Handlers handlers;
    handlers.pointer = [&touch](int x, int y, bool pressed) { touch.Push(x, y, pressed ? 1 : 0); };
    handlers.key = key;
    handlers.close = [&quitRequested] { quitRequested = true; };
    if (display.Start(kScreenWidth, kScreenHeight, "tavroa", handlers, &error) != 0) {
        std::fprintf(stderr, "tavroa: no desktop window: %s\n", error.c_str());
        // The reader and helper are stopped by hand here; the other loops are joined by their
        // destructors as the function returns.
        boardReader.Stop();
        helper.Stop();
        if (helperThread.joinable())
            helperThread.join();
        return 1;
    }

    CToolkitInputSink sink;
    InputEngineConfig config;
    config.sink = &sink;
    // The engine gets a wrapper it may delete at will, while touch stays alive for the window's
    // pointer handler and the script's taps.
    config.touch = std::make_unique<CBorrowedTouch>(touch);
    config.openTslib = false;
    config.screenWidth = kScreenWidth;
    config.screenHeight = kScreenHeight;
    TheInputEngine().Init(std::move(config));
    CMpc823Input input(TheInputEngine());

    SetDesktopPictureHook(DesktopPicturePath);
    GuiOptions gui;
    gui.width = kScreenWidth;
    gui.height = kScreenHeight;
    gui.programDir = CartPath(CartPathId::ProgramDir);
    gui.input = &input;
    gui.display = &display;
    gui.useFramebufferDevice = false;
    // Stays 1 if the toolkit does not start, so that case is reported as a failure.
    int result = 1;
    std::atomic<bool> scriptFailed {false};
    if (InitGUIWithOptions(gui) == 0) {
        // A closed window or a failed script ends the program the way the
        // cart's own loops end: quit messages until the main function is
        // back (every nested dialog loop takes one).
        std::atomic<bool> mainReturned {false};
        CLoopThread quitter;
        quitter.Start([&](const std::atomic<bool>& stop) {
            while (!stop && !mainReturned) {
                // The flag is never cleared, so a message is posted every 200 ms until the main
                // function has returned, however deeply its dialogs are nested.
                if (quitRequested)
                    PostQuitMessage(HWND_DESKTOP);
                std::this_thread::sleep_for(200ms);
            }
        });
        // Declared after the quitter and run beside the main function, since its steps wait for
        // screens that only appear while that function handles messages.
        CLoopThread script;
        if (!steps.empty()) {
            script.Start([&](const std::atomic<bool>& stop) {
                ScriptActions actions;
                actions.key = key;
                actions.tap = [&touch](int x, int y) { touch.Tap(x, y); };
                actions.snapshot = [](const std::string& file) { return SaveScreenPng(file.c_str()) == TRUE; };
                actions.windowSnapshot = [&display](const std::string& file) { return display.SaveWindowPng(file); };
                actions.activeCaption = [] { return GetWindowTextString(GetActiveWindow()); };
                actions.activeDrawn = [] { return IsWindowDrawn(GetActiveWindow()) == TRUE; };
                actions.pixel = [](int x, int y, uint32_t& rgb) {
                    DWORD colour = 0;
                    if (!GetScreenPixelRgb(x, y, &colour))
                        return false;
                    rgb = colour;
                    return true;
                };
                actions.echo = [](const std::string& text) {
                    std::printf("%s\n", text.c_str());
                    std::fflush(stdout);
                };
                std::string failure;
                // When the main function returns first, the script is stopped and also gives
                // false; the stop test keeps that from counting as a failed script. A script that
                // reaches its end leaves the program running.
                if (!RunCartScript(steps, actions, stop, &failure) && !stop) {
                    std::fprintf(stderr, "tavroa: script %s: %s\n", options.script.c_str(), failure.c_str());
                    scriptFailed = true;
                    quitRequested = true;
                }
            });
        }
        result = MiniGUIAppMain(argc, argv) == 0 ? 0 : 1;
        // Set before the joins, so no more quit messages are begun while the script thread
        // finishes its step.
        mainReturned = true;
        // Both threads call into the toolkit, so they must be joined before TerminateGUI takes it
        // down.
        script.Stop();
        quitter.Stop();
        TerminateGUI(result);
    } else {
        std::fprintf(stderr, "tavroa: the toolkit cannot start\n");
    }
    SetDesktopPictureHook(nullptr);
    // The engine ends before the window is stopped, and the simulated board is read until both are
    // done.
    TheInputEngine().Term();
    display.Stop();
    boardReader.Stop();
    helper.Stop();
    if (helperThread.joinable())
        helperThread.join();
    signalWatcher.Stop();
    root.RemoveWorkstationPort();
    // A failed script overrides the main function's result, so whoever started the run can tell
    // the two apart.
    const int code = scriptFailed ? 3 : result;
    if (display.DisplayLost()) {
        // The program has shut down in order; the X library still holds the
        // lost display's lock, so the libraries' own exit handlers would
        // wait for it for ever.
        std::fflush(nullptr);
        // No destructors of this function run after this call and no buffers are written out,
        // which is why output is flushed just before.
        _exit(code);
    }
    return code;
}
