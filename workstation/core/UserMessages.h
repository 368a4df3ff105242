#pragma once

// The user messages through which worker threads and dialogs report to the
// workstation's windows. The numbers are kept from the stored protocol of
// the program: a wx event carries its number as its id, so a window binds a
// message by its number. Engine code never touches a window: it posts
// through the sink the main frame installs (PostMainWindowMessage).

#include <cstdint>
#include <functional>
#include <string>

inline constexpr int WM_USER_BASE = 1024;
inline constexpr int WM_CASELIST_COLUMNS = 1025;  // the case list's columns changed
inline constexpr int WM_TOUCHPADLET_CLOSE = 1124; // to the on-screen keyboard program
inline constexpr int WM_TOUCHPADLET_OWNER = 1125;
inline constexpr int WM_SAMPLE_END = 1135;      // a recording part ended
inline constexpr int WM_SHOW_HELP = 1136;       // to the start page frame
inline constexpr int WM_AUTOIMPORT = 1912;      // start or stop the automatic import
inline constexpr int WM_OUTBAR_NOTIFY = 2042;   // outlook-bar item clicked
inline constexpr int WM_STATUS_PROGRESS = 2061; // progress bar and status text
inline constexpr int WM_QUICKPRINT = 2067;      // quick-print request to the start view
inline constexpr int WM_SHOW_CASEINFO = 2579;   // to the start page frame
inline constexpr int WM_UPGRADE = 10046;        // open the firmware-upgrade dialog

// One message: its number, its two parameters and, where the message
// carries a text (WM_STATUS_PROGRESS code 2), an owned copy of the text, so
// the message may be posted rather than sent.
struct UserMessage {
    int number = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
    std::string text;
};

// Where messages for the main window go. The main frame installs it while
// it exists; with none installed a posted message is dropped. Any thread
// may post; the sink queues the message for the interface thread.
using UserMessageSink = std::function<void(const UserMessage&)>;
void SetMainWindowSink(UserMessageSink sink);

// Results: true when a sink took the message; false when none is installed.
bool PostMainWindowMessage(const UserMessage& message);
bool PostMainWindowMessage(int number, std::intptr_t wParam, std::intptr_t lParam);

// WM_STATUS_PROGRESS operation codes (wParam).
enum StatusProgressOp : int {
    kProgressShow = 0,    // lParam: a show command, 0 hides
    kProgressRange = 1,   // lParam: low 16 bits lower limit, high 16 bits upper limit
    kProgressText = 2,    // the message pane shows the message's text
    kProgressOffset = 3,  // move the position by lParam (signed)
    kProgressSetPos = 4,  // set the position to lParam
    kProgressStepIt = 5,  // advance the position by the step
    kProgressSetStep = 6, // set the step to lParam
};

// A WM_STATUS_PROGRESS message taken apart.
struct StatusProgressCommand {
    enum class Kind { Show, Hide, Range, Text, Offset, SetPos, StepIt, SetStep, Ignore };
    Kind kind = Kind::Ignore;
    int value = 0;    // Offset, SetPos, SetStep
    int lower = 0;    // Range
    int upper = 0;    // Range
    std::string text; // Text
};

// Results: the command a WM_STATUS_PROGRESS message asks for; Ignore for an
// operation code outside 0 .. 6. The range limits are unsigned 16-bit.
StatusProgressCommand DecodeStatusProgress(const UserMessage& message);

// Shorthands for workers: post WM_STATUS_PROGRESS with the code and value,
// or code 2 with a copy of the text. Results as PostMainWindowMessage.
bool PostStatusProgress(int op, std::intptr_t value);
bool PostStatusText(const std::string& text);
// Results: the lParam of a range from lower to upper (16 bits each).
std::intptr_t MakeProgressRange(int lower, int upper);

// WM_SAMPLE_END's lParam: high 16 bits 1 to go on with the recording
// sequence, low 16 bits the part that ended (0 Wilson, 1 Frank leads).
struct SampleEnd {
    bool goOn = false;
    int part = 0;
};
SampleEnd DecodeSampleEnd(std::intptr_t lParam);
std::intptr_t MakeSampleEnd(bool goOn, int part);
