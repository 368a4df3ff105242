/*
 * Fills the hook tables through which lower layers reach dialogs, clock, printing and power, and
 * carries out the two longer services behind the sync hooks. A program update runs on the thread
 * that calls it, while the main screen learns of it by a posted message and follows a shared
 * progress record. Wi-Fi programs run as child processes whose output is collected through a pipe
 * under a time limit. Both install functions only store callbacks, so nothing in them acts until a
 * service calls its hook.
 */
#include "cart/shell/ShellWiring.h"

#include "cart/archive/ArchiveScreens.h"
#include "cart/archive/PatientDatabase.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/CommonKeys.h"
#include "cart/base/InputCodes.h"
#include "cart/base/ShellHooks.h"
#include "cart/gui/Gui.h"
#include "cart/printer/PrintTask.h"
#include "cart/shell/AboutDialogs.h"
#include "cart/shell/ChooseLanguageDialog.h"
#include "cart/shell/CommandRules.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/InputDialog.h"
#include "cart/shell/InputEngine.h"
#include "cart/shell/NotifyPopup.h"
#include "cart/shell/SystemClock.h"
#include "cart/shell/TouchCalibration.h"
#include "cart/sync/ProgramUpdate.h"
#include "cart/sync/SyncLinks.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The print key as the active screen takes it from the board.
constexpr WPARAM kPrintKeyCode = 25;
constexpr LPARAM kSyncKeyFlags = 10;
// The limit is tested before a chunk of up to 4096 bytes is appended, so the text can pass 1048576
// bytes by at most 4095.
constexpr size_t kOutputLimit = 1 << 20;

// Posts rather than sends, so the calling thread does not wait for the screen. Without a key
// target window the message is dropped.
void PostToMainScreen(UINT message, WPARAM wParam, LPARAM lParam)
{
    const HWND main = KeyTargetWindow();
    if (main != HWND_NULL)
        PostMessage(main, message, wParam, lParam);
}

} // namespace

void InstallShellHooks()
{
    ShellHooks hooks;
    hooks.askManufacturerPassword = [](HWND owner) { return ShowPasswordDialog(owner); };
    hooks.showNotice = [](HWND owner, int notice) { ConfirmDialog(owner, notice); };
    hooks.showSaved = [](HWND owner) { ShowValidateDialog(owner); };
    hooks.openLeadOff = [](HWND owner, uint16_t off, uint16_t overload) { ShowNotifyPopup(owner, off, overload); };
    hooks.updateLeadOff = [](uint16_t off, uint16_t overload) { UpdateNotifyPopup(off, overload); };
    hooks.closeLeadOff = [] { CloseNotifyPopup(); };
    hooks.leadOffShown = [] { return g_bNotifyShown.load() != 0; };
    hooks.editField = [](HWND hDlg, int id, int mode, int minimum, int maximum) {
        InputDialog(hDlg, id, mode, minimum, maximum);
    };
    hooks.calibrateTouch = [](HWND owner) { ShowTsCalDialog(owner); };
    hooks.chooseLanguage = [](HWND owner) { ChooseLanguageDialog(owner); };
    hooks.changePassword = [](HWND owner) { ShowSetPasswordDialog(owner); };
    hooks.parameterSettings = [](HWND owner) { ShowSwitchDialog(owner); };
    SetShellHooks(std::move(hooks));
}

void InstallSyncHooks()
{
    cartsync::SyncHooks hooks;
    // Works on a copy because mktime normalises the fields it is given. A tm_isdst of -1 lets the
    // C library decide whether summer time applies on that date. A time that mktime cannot
    // represent is reported as false and the clock stays as it is.
    hooks.setClock = [](const std::tm& localTime) {
        std::tm copy = localTime;
        copy.tm_isdst = -1;
        const time_t t = mktime(&copy);
        return t != static_cast<time_t>(-1) && SetSystemClock(t) == 0;
    };
    // Action 1 reboots and action 2 dims the screen and asks the key board to switch off; other
    // values are only logged.
    hooks.restart = [](int action) {
        if (action == 1) {
            DimAndReboot();
        } else if (action == 2) {
            SetBacklight(kBacklightDim);
            SendToKeyBoard(kBoardSwitchOff);
        } else {
            // No restart script is run on the peer's word; the program the
            // update installed starts with the next power-on.
            CART_LOG("program restart asked by the workstation: at the next start\n");
        }
    };
    hooks.printRunning = [] { return GetPrintTask()->printing != 0; };
    hooks.startTestPrint = [] { StartPrintTest(nullptr); };
    hooks.stopPrint = [] { SetPrintBusy(); };
    hooks.pressPrintKey = [] { PostMessage(HWND_DESKTOP, MSG_KEYUP, kPrintKeyCode, kSyncKeyFlags); };
    hooks.refreshCaseCount = [] { PostToMainScreen(MSG_COMMAND, IDC_CASE_COUNT_CHANGED, 0); };
    hooks.programUpdate = [](cartproto::IByteStream& link, uint32_t size, const std::string& version) {
        return RunProgramUpdate(link, size, version, CartProgramFile("TAVROA_UPDATE"),
                                CartPath(CartPathId::InternalStorage));
    };
    SetSyncServiceHooks(std::move(hooks));
    SetSyncCommandRunner(
        [](const std::vector<std::string>& argv, std::string* output) { return RunWifiCommand(argv, output); });
}

bool RunProgramUpdate(cartproto::IByteStream& link, uint32_t size, const std::string& version,
                      const std::string& packagePath, const std::string& installRoot)
{
    // The transfer stays on the link's thread; the screen only shows what
    // it reports.
    BeginUpdateProgress(version.c_str(), static_cast<int>(size));
    // Posted after the progress record has been started, so a screen that opens on this message
    // finds this update's version and size there.
    PostToMainScreen(MSG_CART_PROGRAM_UPDATE, size, 0);
    const cartsync::UpdateResult result = cartsync::ReceiveProgramUpdate(
        link, size, packagePath, installRoot, [](cartsync::UpdateStage stage, int percent, const std::string& text) {
            // Starting from the failed state means that a stage value outside the switch is shown
            // as a failure, not as progress.
            int shown = kUpdateFailed;
            switch (stage) {
            case cartsync::UpdateStage::Receiving:
                shown = kUpdateReceiving;
                break;
            case cartsync::UpdateStage::Installing:
                shown = kUpdateInstalling;
                break;
            case cartsync::UpdateStage::Done:
                shown = kUpdateDone;
                break;
            case cartsync::UpdateStage::Failed:
                shown = kUpdateFailed;
                break;
            }
            ReportUpdateProgress(shown, percent, text);
        });
    // If the callback has reported no final stage, the outcome is reported here, so the progress
    // record gets its end on success and on failure alike.
    if (!CurrentUpdateProgress().ended)
        ReportUpdateProgress(result.Ok() ? kUpdateDone : kUpdateFailed, 0,
                             result.Ok() ? "update the program end!" : "");
    return result.Ok();
}

// Checks the vector, starts the child with its standard output on a pipe, then alternates between
// asking for its end and reading. Reading while the child runs matters: a pipe holds a limited
// amount, and a child writing more would block until the timeout. The output string is replaced
// only after a normal exit, whatever the exit status, and is cleared when the command is merely
// noted; on -1 it keeps its old content.
int RunWifiCommand(const std::vector<std::string>& argv, std::string* output, int timeoutMs)
{
    if (!IsAllowedWifiCommand(argv)) {
        CART_LOG("refused Wi-Fi command %s\n", argv.empty() ? "" : argv[0].c_str());
        return -1;
    }
    if (NoteInsteadOfRunning(argv)) {
        if (output != nullptr)
            output->clear();
        return 0;
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    // O_CLOEXEC closes both pipe ends in the child at exec. The copy that dup2 places on standard
    // output does not carry the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The relative programs and files of the Wi-Fi code live in the
    // program folder.
    const std::string folder = CartProgramFile("");
    // The actions run in the child before exec, so a program name with a relative path is also
    // resolved from this folder. The parent's own working directory does not change.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    // An ignored SIGPIPE would also be inherited through exec; reset, it ends a child that writes
    // to a closed pipe.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, otherwise the pipe could never report end of file.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        CART_LOG("cannot run %s: %d\n", args[0], spawned);
        return -1;
    }

    // Read until the child ends (a daemon it leaves behind may keep the
    // pipe open), then take what is left in the pipe.
    std::string text;
    // Waits up to waitMs and reads one chunk. False means nothing arrived, the pipe reached its
    // end or an error occurred. Beyond the limit the bytes are still read and then discarded, so
    // the child can go on writing.
    auto take = [&](int waitMs) {
        pollfd wait {pipeFds[0], POLLIN, 0};
        if (poll(&wait, 1, waitMs) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n <= 0)
            return false;
        if (text.size() < kOutputLimit)
            text.append(chunk, static_cast<size_t>(n));
        return true;
    };
    int status = 0;
    bool ended = false;
    // The steady clock keeps the limit independent of changes to the system time, which the
    // setClock hook can make at any moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        // Checked after waitpid, so a child that has already ended counts as ended even when the
        // deadline has passed. The blocking waitpid after the kill collects the child and leaves
        // no zombie. Since ended stays false, the result is -1 whatever status comes back.
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        take(50);
    }
    // A wait of 0 takes only what is already in the pipe. If a daemon keeps the pipe open but
    // writes nothing, poll returns 0 and the loop stops.
    while (ended && take(0)) {
    }
    close(pipeFds[0]);
    if (!ended || !WIFEXITED(status))
        return -1;
    if (output != nullptr)
        *output = std::move(text);
    return WEXITSTATUS(status);
}
