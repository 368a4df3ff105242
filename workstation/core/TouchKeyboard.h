#pragma once

// On-screen keyboards for tablet PCs. Two independent ways, each switched
// by a setting, both only when the system's touch-keyboard program is
// installed:
// - the touch keyboard opens when an editable text field or combo box gets
//   the focus and closes when it loses it (setting AotoRuanKeyboard);
// - the keyboard program "TouchPadlet" of the program folder is started
//   once at start-up and asked to quit at shut-down (ShowKeyboardFloatWnd).
// Programs are started with an argument vector (platform/ChildProcess.h).
// There is no system-wide hook on Linux: the window layer reports focus
// changes of its own fields through OnFieldFocus / OnFieldFocusLost.

#include "platform/ChildProcess.h"

#include <string>

// The system's touch keyboard; its presence switches both ways on.
inline constexpr const char* kTouchKeyboardProgram = "/usr/bin/onboard";
// The keyboard program of the program folder and its one argument.
inline constexpr const char* kOnScreenKeyboardName = "TouchPadlet";
inline constexpr const char* kOnScreenKeyboardArgument = "NORVANE";

class CTouchKeyboard {
public:
    // touchKeyboard: the system's touch keyboard program; onScreenKeyboard:
    // the path of the keyboard program.
    CTouchKeyboard(std::string touchKeyboard, std::string onScreenKeyboard);
    ~CTouchKeyboard();
    CTouchKeyboard(const CTouchKeyboard&) = delete;
    CTouchKeyboard& operator=(const CTouchKeyboard&) = delete;

    // Start-up. Nothing happens unless the touch keyboard program exists.
    // With `autoKeyboard` focus changes open and close it from now on; with
    // `floatKeyboard` the keyboard program is started.
    // Results: true when the keyboard program was started.
    bool Start(bool autoKeyboard, bool floatKeyboard);

    // Results: whether focus changes open the touch keyboard.
    bool FollowsFocus() const { return m_followFocus; }

    // An editable field got the focus (read-only fields and drop-down lists
    // do not count and are not reported). Starts the touch keyboard unless
    // it is already open. Results: true when it was started.
    bool OnFieldFocus();
    // A field lost the focus: closes the touch keyboard, whatever opened it.
    // Results: true when an open keyboard was closed.
    bool OnFieldFocusLost();

    // Shut-down: asks the keyboard program to quit and closes the touch
    // keyboard. Results: true when the keyboard program was running.
    bool Stop();

private:
    bool TouchKeyboardInstalled() const;

    std::string m_touchKeyboard;
    std::string m_onScreenKeyboard;
    bool m_followFocus = false;
    CChildProcess m_touchProcess;
    CChildProcess m_onScreenProcess;
};
