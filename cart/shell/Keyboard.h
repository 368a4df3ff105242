// The on-screen keyboard: a QWERTY keyboard over the calling dialog with
// an English and a Chinese mode; in Chinese mode letters spell a pinyin
// syllable whose characters the candidate bar offers (PinyinInput.h).
// It edits a copy of a field's text and hands it back only on "OK".
#pragma once

#include "cart/gui/Gui.h"

inline constexpr int kKeyboardTextSize = 256;

// Keyboard modes.
inline constexpr int kKeyboardFull = 0;
inline constexpr int kKeyboardNumbers = 1;
inline constexpr int kKeyboardNoDigits = 2; // digits only while Caps is on

// IME modes.
inline constexpr int kImeSwitchable = 0;
inline constexpr int kImeEnglishOnly = 2;

// Control identifiers of the keyboard.
inline constexpr int IDC_KB_TEXT = 0x1100;
inline constexpr int IDC_KB_PINYIN = 0x1101;
inline constexpr int IDC_KB_DIGIT1 = 0x1133; // "1" .. "0": 0x1133..0x113C
inline constexpr int IDC_KB_Q = 0x1144;      // Q..P: 0x1144..0x114D
inline constexpr int IDC_KB_A = 0x1154;      // A..L: 0x1154..0x115C
inline constexpr int IDC_KB_LANGUAGE = 0x1163;
inline constexpr int IDC_KB_Z = 0x1164; // Z..M: 0x1164..0x116A
inline constexpr int IDC_KB_BACKSPACE = 0x116B;
inline constexpr int IDC_KB_PREVPAGE = 0x1173;
inline constexpr int IDC_KB_NEXTPAGE = 0x1174;
inline constexpr int IDC_KB_CAPS = 0x1175;
inline constexpr int IDC_KB_SPACE = 0x1176;
inline constexpr int IDC_KB_OK = 1;

// Where the candidate bar stands in the keyboard (x, y, w, h).
inline constexpr int kCandidateBarX = 4;
inline constexpr int kCandidateBarY = 83;
inline constexpr int kCandidateBarW = 726;
inline constexpr int kCandidateBarH = 50;
// The keyboard's place on the screen.
inline constexpr int kKeyboardX = 139;
inline constexpr int kKeyboardY = 166;

// Runs the keyboard over owner on text (NUL-terminated, kKeyboardTextSize
// bytes): the text limit in bytes (0 or less: none), a keyboard mode and an
// IME mode. "OK" writes the edited text back into text. A masked keyboard
// (for a password field) shows '*' for every character it holds. Results:
// IDC_KB_OK when "OK" ended it; IDCANCEL otherwise (text unchanged).
int RunKeyboard(HWND owner, char* text, int limit, int mode, int imeMode, bool masked = false);

// The open keyboard; HWND_NULL when none is open.
HWND GetKeyboardWindow();
