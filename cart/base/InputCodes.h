// Codes the input engine speaks: toolkit scan codes, key and power board
// packets and commands, swipe keys and the marks carried in key-up messages.
#pragma once

#include <cstdint>

// Toolkit scan codes (the Linux key numbers) used by the cart.
enum InputScanCode : int {
    kScan1 = 2,  // status 0 (low battery); status v gives kScan1 + v
    kScanQ = 16, // status 10: power-off screen
    kScanW = 17, // power key
    kScanE = 18,
    kScanP = 25,
    kScanEnter = 28,
    kScanD = 32, // auto power-off request
    kScanV = 47, // screen-saver request
    kScanM = 50,
    kScanCursorUp = 103,
    kScanCursorLeft = 105,
    kScanCursorRight = 106,
    kScanCursorDown = 108,
    kScanPause = 119,    // swipe right
    kScanLeftWin = 125,  // swipe left
    kScanRightWin = 126, // swipe down
    kScanMenu = 127,     // swipe up
};

inline constexpr int kScanCodeCount = 128;

// Packet types from the key and power board (type byte, value byte).
inline constexpr uint8_t kPacketStatus = 0x81;
inline constexpr uint8_t kPacketPowerKey = 0x82;
inline constexpr uint8_t kPacketKeypad = 0x83;

// SendToKeyBoard codes.
enum BoardCommand : int {
    kBoardPowerOn = 0,
    kBoardSwitchOff = 1,
    kBoardKeyClick = 2,
    kBoardCode3 = 3,
    kBoardSampling = 4,
    kBoardCode5 = 5,
    kBoardAlarmOn = 6,
    kBoardAlarmOff = 7,
    kBoardBacklightRestore = 8,
    kBoardBacklightDim = 9,
};

// SetBacklight levels beyond 0..9.
inline constexpr int kBacklightDim = -5;
inline constexpr int kBacklightRestore = -6;

// Second parameter of the charging animation's own key-up messages.
inline constexpr uint32_t kChargeAnimationMark = 0x88000000u;

// Pointer buttons as the toolkit sees them.
inline constexpr uint16_t kButtonNone = 0;
inline constexpr uint16_t kButtonRight = 1;
inline constexpr uint16_t kButtonMiddle = 2;
inline constexpr uint16_t kButtonLeft = 4;

// Results of WaitInputEvent.
inline constexpr int kInputPointerEvent = 1;
inline constexpr int kInputKeyboardEvent = 2;

// Board platforms (from /proc/cpuinfo).
inline constexpr int kPlatformSmartArm3250 = 1;
inline constexpr int kPlatformRk3308 = 2;
